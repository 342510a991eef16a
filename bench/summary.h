// The results of a run, and the summary printed after it: throughput per corpus and method
// with the ratios and targets, calls per second for short texts, and time against text size.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "suite.h"

namespace qhzarn_bench {

// Seconds per iteration of each benchmark that ran, by name; the fastest of its repetitions.
class Measurements {
public:
    void Record(const std::string& name, double seconds);
    void RecordFailure() { failed_ = true; }
    [[nodiscard]] std::optional<double> Seconds(const std::string& name) const;
    [[nodiscard]] bool Failed() const { return failed_; }

private:
    std::map<std::string, double> seconds_;
    bool failed_ = false;
};

// Google Benchmark's console output, keeping every result in measurements as well.
class CollectingReporter final : public benchmark::ConsoleReporter {
public:
    explicit CollectingReporter(Measurements& measurements);
    void ReportRuns(const std::vector<Run>& runs) override;

private:
    Measurements& measurements_;
};

void PrintSummary(const Suite& suite, const Measurements& measurements, std::ostream& out);

}  // namespace qhzarn_bench
