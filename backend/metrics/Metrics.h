// What the servers count and measure, for an operator's collector: counters (with labels, such as a
// refusal's reason), gauges read when they are scraped (connections, live rooms), and histograms of
// times (action to answer, a bot's decision), written out in the Prometheus text format (0.0.4).
//
// One registry serves a process (every role it runs); a metric is made once and then updated
// without a lock from any thread. A gauge's reader and a health check belong to an object that
// may go away: the handle returned for them removes them when it is destroyed.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace backend::metrics {

// Label names and values, in the order given ({{"reason", "too many joins"}}).
using Labels = std::vector<std::pair<std::string, std::string>>;

class CCounter {
public:
    void Add(std::uint64_t qwBy = 1) { m_qwValue.fetch_add(qwBy, std::memory_order_relaxed); }
    std::uint64_t Value() const { return m_qwValue.load(std::memory_order_relaxed); }

private:
    std::atomic<std::uint64_t> m_qwValue{0};
};

class CHistogram {
public:
    // Upper bounds of the buckets, in the histogram's unit, rising; +Inf is added.
    explicit CHistogram(std::vector<double> bounds);
    void Observe(double dValue);
    struct tagSnapshot {
        std::vector<double> bounds;
        std::vector<std::uint64_t> counts;  // cumulative, one per bound, then +Inf
        double dSum = 0;
    };
    tagSnapshot Snapshot() const;

private:
    std::vector<double> m_bounds;
    std::unique_ptr<std::atomic<std::uint64_t>[]> m_counts;  // per bucket (not cumulative), +Inf last
    std::atomic<std::uint64_t> m_qwSumNanos{0};              // the sum, in billionths of the unit
};

// Milliseconds from a tenth of one to ten seconds: what a player feels of an answer or a decision.
std::vector<double> MillisecondBuckets();

// Removes a gauge reader or a health check when it goes.
class CRegistration {
public:
    CRegistration() = default;
    explicit CRegistration(std::function<void()> remove) : m_remove(std::move(remove)) {}
    ~CRegistration() {
        if (m_remove) m_remove();
    }
    CRegistration(CRegistration&& other) noexcept : m_remove(std::exchange(other.m_remove, {})) {}
    CRegistration& operator=(CRegistration&& other) noexcept {
        if (this != &other) {
            if (m_remove) m_remove();
            m_remove = std::exchange(other.m_remove, {});
        }
        return *this;
    }
    CRegistration(const CRegistration&) = delete;
    CRegistration& operator=(const CRegistration&) = delete;

private:
    std::function<void()> m_remove;
};

class CRegistry {
public:
    // The metric of that name and labels, made at the first call; the help text of a name is its
    // first caller's. The reference stays valid as long as the registry.
    CCounter& Counter(const std::string& strName, const std::string& strHelp, const Labels& labels = {});
    CHistogram& Histogram(const std::string& strName, const std::string& strHelp, const std::vector<double>& bounds,
                          const Labels& labels = {});
    // A gauge read at every scrape; several readers of one name and labels add up (two game
    // servers in one process report their connections together).
    [[nodiscard]] CRegistration Gauge(const std::string& strName, const std::string& strHelp,
                                      std::function<double()> read, const Labels& labels = {});
    // A check /healthz runs: empty when healthy, else what is wrong.
    [[nodiscard]] CRegistration HealthCheck(const std::string& strWhat, std::function<std::string()> check);

    // Every metric in the text format, names in order.
    std::string Exposition() const;
    // The problems of the failing checks, "what: problem" each; empty when all are well.
    std::vector<std::string> Problems() const;

private:
    enum class Kind { Counter, Gauge, Histogram };
    struct tagFamily {
        Kind kind;
        std::string strHelp;
        std::map<std::string, std::unique_ptr<CCounter>> counters;      // by label text
        std::map<std::string, std::unique_ptr<CHistogram>> histograms;  // by label text
        std::map<std::string, std::map<std::uint64_t, std::function<double()>>> gauges;
    };
    tagFamily& Family(const std::string& strName, Kind kind, const std::string& strHelp);

    mutable std::mutex m_mutex;
    std::map<std::string, tagFamily> m_families;
    std::map<std::uint64_t, std::pair<std::string, std::function<std::string()>>> m_checks;
    std::uint64_t m_qwNextID = 1;
};

// The registry of this process.
CRegistry& Registry();

// "{a=\"b\",c=\"d\"}" with the values escaped as the text format wants; "" without labels.
std::string LabelText(const Labels& labels);

}  // namespace backend::metrics
