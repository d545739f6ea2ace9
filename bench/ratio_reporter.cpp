/*
 * Shows the usual console report while keeping one time per benchmark name, then prints a table
 * that sets the paired benchmarks side by side. ReportRuns fills the map as results arrive and
 * Finalize only reads it, so Finalize must come after the last report. A pair's names must equal
 * the registered benchmark names, or its row is left out.
 */
#include "bench/ratio_reporter.h"

#include <cstdio>
#include <utility>

namespace seq::bench {

namespace {

// Brings times to one unit, so that benchmarks registered with different units can be compared:
// 2.5 microseconds become 2500.
double to_ns(double value, benchmark::TimeUnit unit) {
    switch (unit) {
    case benchmark::kNanosecond: return value;
    case benchmark::kMicrosecond: return value * 1e3;
    case benchmark::kMillisecond: return value * 1e6;
    case benchmark::kSecond: return value * 1e9;
    }
    return value;
}

}  // namespace

RatioReporter::RatioReporter(std::vector<BenchPair> pairs, std::string csv_path)
    : ConsoleReporter(OO_Tabular), pairs_(std::move(pairs)), csv_path_(std::move(csv_path)) {}

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.error_occurred) continue;
        // The function name carries no aggregate suffix such as "_median", so it matches the names
        // in the pairs.
        const std::string name = run.run_name.function_name;
        const double ns = to_ns(run.GetAdjustedRealTime(), run.time_unit);
        // With repetitions the median stands for the benchmark; a single
        // run stands for itself.
        if (run.run_type == Run::RT_Aggregate) {
            if (run.aggregate_name == "median") median_ns_[name] = ns;
        } else if (run.repetitions <= 1) {
            // With nine repetitions the nine single runs match neither branch, and only their
            // median is stored.
            median_ns_[name] = ns;
        }
    }
}

void RatioReporter::Finalize() {
    std::FILE* csv = csv_path_.empty() ? nullptr : std::fopen(csv_path_.c_str(), "w");
    // A CSV file that cannot be opened costs only the file; the table is still printed.
    if (!csv_path_.empty() && !csv) std::fprintf(stderr, "cannot write %s\n", csv_path_.c_str());
    if (csv) std::fprintf(csv, "measure,ours_us,theirs_us,ratio\n");

    std::printf("\n%-34s %12s %12s %14s\n", "median times, same run", "ours (us)", "stb (us)",
                "stb / ours");
    for (const BenchPair& pair : pairs_) {
        const auto ours = median_ns_.find(pair.ours);
        const auto theirs = median_ns_.find(pair.theirs);
        // A benchmark that was filtered out or failed has no entry, so its pair is skipped.
        if (ours == median_ns_.end() || theirs == median_ns_.end()) continue;
        // Above 1 means ours is faster: 300 us against our 100 us gives 3.00x.
        const double ratio = theirs->second / ours->second;
        std::printf("%-34s %12.1f %12.1f %13.2fx\n", pair.label.c_str(), ours->second / 1e3,
                    theirs->second / 1e3, ratio);
        if (csv)
            std::fprintf(csv, "%s,%.3f,%.3f,%.3f\n", pair.label.c_str(), ours->second / 1e3,
                         theirs->second / 1e3, ratio);
    }
    if (csv) std::fclose(csv);
    std::fflush(stdout);
}

}  // namespace seq::bench
