// A console reporter that also keeps each benchmark's median time and, at
// the end, prints how pairs of benchmarks compare: "ours" beside "theirs",
// measured in the same run. The pairs can go to a CSV file as well.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace seq::bench {

struct BenchPair {
    std::string label;   // what the row says: "load_picture raw 24-bit"
    std::string ours;    // benchmark names
    std::string theirs;
};

class RatioReporter final : public benchmark::ConsoleReporter {
public:
    RatioReporter(std::vector<BenchPair> pairs, std::string csv_path);

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    std::vector<BenchPair> pairs_;
    std::string csv_path_;
    std::map<std::string, double> median_ns_;  // by benchmark name
};

}  // namespace seq::bench
