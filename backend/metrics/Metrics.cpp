#include "backend/metrics/Metrics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace backend::metrics {

namespace {

// The text format's number: integers without a fraction, others with enough digits.
std::string Number(double dValue) {
    if (std::isnan(dValue)) return "NaN";
    if (std::isinf(dValue)) return dValue > 0 ? "+Inf" : "-Inf";
    char szText[64];
    if (dValue == std::floor(dValue) && std::fabs(dValue) < 1e15)
        std::snprintf(szText, sizeof(szText), "%.0f", dValue);
    else
        std::snprintf(szText, sizeof(szText), "%.9g", dValue);
    return szText;
}

// The help text escaped: backslash and line feed.
std::string HelpText(const std::string& strHelp) {
    std::string text;
    for (char c : strHelp) {
        if (c == '\\') text += "\\\\";
        else if (c == '\n') text += "\\n";
        else text += c;
    }
    return text;
}

// The labels with one more ("le") put after them.
std::string WithLabel(const std::string& strLabels, const std::string& strName, const std::string& strValue) {
    const std::string extra = strName + "=\"" + strValue + "\"";
    if (strLabels.empty()) return "{" + extra + "}";
    return strLabels.substr(0, strLabels.size() - 1) + "," + extra + "}";
}

}  // namespace

std::string LabelText(const Labels& labels) {
    if (labels.empty()) return {};
    std::string text = "{";
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (i != 0) text += ",";
        text += labels[i].first + "=\"";
        for (char c : labels[i].second) {
            if (c == '\\') text += "\\\\";
            else if (c == '"') text += "\\\"";
            else if (c == '\n') text += "\\n";
            else text += c;
        }
        text += "\"";
    }
    return text + "}";
}

// ---- histograms -----------------------------------------------------------------------------------

CHistogram::CHistogram(std::vector<double> bounds)
    : m_bounds(std::move(bounds)), m_counts(new std::atomic<std::uint64_t>[m_bounds.size() + 1]) {
    std::sort(m_bounds.begin(), m_bounds.end());
    for (std::size_t i = 0; i <= m_bounds.size(); ++i) m_counts[i].store(0, std::memory_order_relaxed);
}

void CHistogram::Observe(double dValue) {
    const std::size_t nBucket =
        static_cast<std::size_t>(std::lower_bound(m_bounds.begin(), m_bounds.end(), dValue) - m_bounds.begin());
    m_counts[nBucket].fetch_add(1, std::memory_order_relaxed);
    if (dValue > 0) m_qwSumNanos.fetch_add(static_cast<std::uint64_t>(dValue * 1e9), std::memory_order_relaxed);
}

CHistogram::tagSnapshot CHistogram::Snapshot() const {
    tagSnapshot snapshot;
    snapshot.bounds = m_bounds;
    std::uint64_t qwRunning = 0;
    for (std::size_t i = 0; i <= m_bounds.size(); ++i) {
        qwRunning += m_counts[i].load(std::memory_order_relaxed);
        snapshot.counts.push_back(qwRunning);
    }
    snapshot.dSum = static_cast<double>(m_qwSumNanos.load(std::memory_order_relaxed)) / 1e9;
    return snapshot;
}

std::vector<double> MillisecondBuckets() {
    return {0.1, 0.25, 0.5, 1, 2.5, 5, 10, 25, 50, 100, 250, 500, 1000, 2500, 10000};
}

// ---- the registry ---------------------------------------------------------------------------------

CRegistry::tagFamily& CRegistry::Family(const std::string& strName, Kind kind, const std::string& strHelp) {
    auto [it, bNew] = m_families.try_emplace(strName);
    if (bNew) {
        it->second.kind = kind;
        it->second.strHelp = strHelp;
    }
    return it->second;
}

CCounter& CRegistry::Counter(const std::string& strName, const std::string& strHelp, const Labels& labels) {
    std::lock_guard lock(m_mutex);
    auto& slot = Family(strName, Kind::Counter, strHelp).counters[LabelText(labels)];
    if (!slot) slot = std::make_unique<CCounter>();
    return *slot;
}

CHistogram& CRegistry::Histogram(const std::string& strName, const std::string& strHelp,
                                 const std::vector<double>& bounds, const Labels& labels) {
    std::lock_guard lock(m_mutex);
    auto& slot = Family(strName, Kind::Histogram, strHelp).histograms[LabelText(labels)];
    if (!slot) slot = std::make_unique<CHistogram>(bounds);
    return *slot;
}

CRegistration CRegistry::Gauge(const std::string& strName, const std::string& strHelp, std::function<double()> read,
                               const Labels& labels) {
    std::lock_guard lock(m_mutex);
    const std::uint64_t qwID = m_qwNextID++;
    const std::string strLabels = LabelText(labels);
    Family(strName, Kind::Gauge, strHelp).gauges[strLabels][qwID] = std::move(read);
    // The reader is removed under the lock a scrape holds while it reads: once the registration
    // has gone, its reader is never called again.
    return CRegistration([this, strName, strLabels, qwID] {
        std::lock_guard lock(m_mutex);
        m_families[strName].gauges[strLabels].erase(qwID);
    });
}

CRegistration CRegistry::HealthCheck(const std::string& strWhat, std::function<std::string()> check) {
    std::lock_guard lock(m_mutex);
    const std::uint64_t qwID = m_qwNextID++;
    m_checks[qwID] = {strWhat, std::move(check)};
    return CRegistration([this, qwID] {
        std::lock_guard lock(m_mutex);
        m_checks.erase(qwID);
    });
}

std::string CRegistry::Exposition() const {
    std::lock_guard lock(m_mutex);
    std::string text;
    for (const auto& [strName, family] : m_families) {
        const char* pszType = family.kind == Kind::Counter ? "counter" : family.kind == Kind::Gauge ? "gauge" : "histogram";
        std::string lines;
        for (const auto& [strLabels, pCounter] : family.counters)
            lines += strName + strLabels + " " + Number(static_cast<double>(pCounter->Value())) + "\n";
        for (const auto& [strLabels, readers] : family.gauges) {
            if (readers.empty()) continue;
            double dSum = 0;
            for (const auto& [qwID, read] : readers) dSum += read();
            lines += strName + strLabels + " " + Number(dSum) + "\n";
        }
        for (const auto& [strLabels, pHistogram] : family.histograms) {
            const CHistogram::tagSnapshot s = pHistogram->Snapshot();
            for (std::size_t i = 0; i < s.bounds.size(); ++i)
                lines += strName + "_bucket" + WithLabel(strLabels, "le", Number(s.bounds[i])) + " " +
                         Number(static_cast<double>(s.counts[i])) + "\n";
            lines += strName + "_bucket" + WithLabel(strLabels, "le", "+Inf") + " " +
                     Number(static_cast<double>(s.counts.back())) + "\n";
            lines += strName + "_sum" + strLabels + " " + Number(s.dSum) + "\n";
            lines += strName + "_count" + strLabels + " " + Number(static_cast<double>(s.counts.back())) + "\n";
        }
        if (lines.empty()) continue;  // a gauge whose readers have all gone
        text += "# HELP " + strName + " " + HelpText(family.strHelp) + "\n";
        text += "# TYPE " + strName + " " + pszType + "\n";
        text += lines;
    }
    return text;
}

std::vector<std::string> CRegistry::Problems() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> problems;
    for (const auto& [qwID, check] : m_checks) {
        const std::string strProblem = check.second();
        if (!strProblem.empty()) problems.push_back(check.first + ": " + strProblem);
    }
    return problems;
}

CRegistry& Registry() {
    // Never destroyed: servers torn down at exit may still count on it.
    static CRegistry* pRegistry = new CRegistry();
    return *pRegistry;
}

}  // namespace backend::metrics
