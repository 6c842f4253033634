// The operators' port, seen by cpp-httplib's client over loopback TCP: every metric in the text
// format a Prometheus scraper reads (counters with labels, gauges read at the scrape and summed,
// histograms with cumulative buckets), gauges and checks gone with their owners, /healthz 200 or 503
// with the problems, and counts that stay exact when many threads update them.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>
#include <vector>

#include "backend/http/AdminServer.h"
#include "backend/metrics/Metrics.h"

namespace {

using backend::metrics::CRegistration;
using backend::metrics::CRegistry;

TEST(Metrics, TheExpositionIsTheTextFormatWithHelpTypeLabelsAndBuckets) {
    CRegistry registry;
    registry.Counter("tarnwick_refusals_total", "Client messages refused", {{"reason", "too many joins"}}).Add(3);
    registry.Counter("tarnwick_refusals_total", "Client messages refused", {{"reason", "a \"quoted\"\\reason"}}).Add();
    std::atomic<int> nConnections{7};
    const CRegistration first = registry.Gauge("tarnwick_connections", "Open connections", [&] { return nConnections.load(); });
    const CRegistration second = registry.Gauge("tarnwick_connections", "Open connections", [] { return 2.0; });
    auto& answer = registry.Histogram("tarnwick_answer_ms", "Action to answer\nin ms", {1, 5, 10});
    for (double d : {0.5, 1.0, 4.0, 7.0, 50.0}) answer.Observe(d);

    EXPECT_EQ(registry.Exposition(),
              "# HELP tarnwick_answer_ms Action to answer\\nin ms\n"
              "# TYPE tarnwick_answer_ms histogram\n"
              "tarnwick_answer_ms_bucket{le=\"1\"} 2\n"
              "tarnwick_answer_ms_bucket{le=\"5\"} 3\n"
              "tarnwick_answer_ms_bucket{le=\"10\"} 4\n"
              "tarnwick_answer_ms_bucket{le=\"+Inf\"} 5\n"
              "tarnwick_answer_ms_sum 62.5\n"
              "tarnwick_answer_ms_count 5\n"
              "# HELP tarnwick_connections Open connections\n"
              "# TYPE tarnwick_connections gauge\n"
              "tarnwick_connections 9\n"
              "# HELP tarnwick_refusals_total Client messages refused\n"
              "# TYPE tarnwick_refusals_total counter\n"
              "tarnwick_refusals_total{reason=\"a \\\"quoted\\\"\\\\reason\"} 1\n"
              "tarnwick_refusals_total{reason=\"too many joins\"} 3\n");
}

TEST(Metrics, AGaugeOrACheckGoesWithItsRegistration) {
    CRegistry registry;
    {
        const CRegistration gauge = registry.Gauge("tarnwick_rooms_live", "Live rooms", [] { return 4.0; });
        const CRegistration check = registry.HealthCheck("store", [] { return std::string("cannot be written"); });
        EXPECT_NE(registry.Exposition().find("tarnwick_rooms_live 4\n"), std::string::npos);
        EXPECT_EQ(registry.Problems(), std::vector<std::string>{"store: cannot be written"});
    }
    EXPECT_EQ(registry.Exposition(), "");
    EXPECT_TRUE(registry.Problems().empty());
}

TEST(Metrics, CountsFromManyThreadsAreExact) {
    CRegistry registry;
    auto& counter = registry.Counter("tarnwick_actions_total", "Actions");
    auto& histogram = registry.Histogram("tarnwick_answer_ms", "Answers", backend::metrics::MillisecondBuckets());
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                counter.Add();
                histogram.Observe(0.3);
                if (i % 1000 == 0) (void)registry.Exposition();  // a scrape meanwhile
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(counter.Value(), 80000u);
    const auto snapshot = histogram.Snapshot();
    EXPECT_EQ(snapshot.counts.back(), 80000u);
    EXPECT_EQ(snapshot.counts[1], 0u);  // 0.3 is over the bounds 0.1 and 0.25, within 0.5
    EXPECT_EQ(snapshot.counts[2], 80000u);
    EXPECT_NEAR(snapshot.dSum, 24000, 1e-3);
}

TEST(AdminServer, ServesMetricsAndHealthOnTheLoopbackAddress) {
    CRegistry registry;
    registry.Counter("tarnwick_hands_total", "Hands played").Add(12);
    std::atomic<bool> bStoreBad{false};
    const CRegistration check = registry.HealthCheck("store", [&] { return bStoreBad ? std::string("read-only") : std::string(); });
    backend::CAdminServer admin(registry);
    ASSERT_TRUE(admin.Start());
    httplib::Client client("127.0.0.1", admin.GetPort());

    auto metrics = client.Get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_EQ(metrics->status, 200);
    EXPECT_EQ(metrics->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
    EXPECT_NE(metrics->body.find("tarnwick_hands_total 12\n"), std::string::npos) << metrics->body;

    auto health = client.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 200);
    EXPECT_EQ(health->body, "ok\n");
    bStoreBad = true;
    health = client.Get("/healthz");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 503);
    EXPECT_EQ(health->body, "store: read-only\n");

    auto other = client.Get("/faces/1.png");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 404);
    admin.Stop();
}

}  // namespace
