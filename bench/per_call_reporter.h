// What the estimator benchmarks share: Google Benchmark's defaults for a
// busy machine, and a reporter that keeps each benchmark's time per call
// for the ratios printed at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

// Keeps every run's time per call: the real time of one iteration over
// `callsPerIteration` calls.
class PerCallReporter : public benchmark::ConsoleReporter {
public:
    // Colours only for a terminal: a file or a pipe gets plain text.
    explicit PerCallReporter(std::size_t callsPerIteration)
        : ConsoleReporter(isatty(fileno(stdout)) ? OO_ColorTabular : OO_Tabular), callsPerIteration_(callsPerIteration)
    {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            // With repetitions, the median stands for the benchmark.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Iteration || median) {
                nanosecondsPerCall[run.run_name.str()] =
                    run.GetAdjustedRealTime() / static_cast<double>(callsPerIteration_);
            }
        }
    }

    std::map<std::string, double> nanosecondsPerCall;

private:
    std::size_t callsPerIteration_;
};

// Google Benchmark's command line with the defaults of these benchmarks put
// first, so that the user's own options still win: repetitions in random
// order with medians reported, which keeps a busy machine from deciding
// the ratios. False when an option was not understood.
inline bool initializeBenchmarksForABusyMachine(int argc, char** argv)
{
    static char repetitions[] = "--benchmark_repetitions=5";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
    static char minTime[] = "--benchmark_min_time=0.1";
    static std::vector<char*> arguments;
    arguments.assign(argv, argv + argc);
    arguments.insert(arguments.begin() + 1, {repetitions, interleave, aggregatesOnly, minTime});
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());
    return !benchmark::ReportUnrecognizedArguments(count, arguments.data());
}
