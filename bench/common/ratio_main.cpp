/*
 * Supplies main for the benchmarks that link bench_ratio: pair and setup registrations made during
 * static initialization are stored here, main runs the optional setup, then every benchmark
 * through RatioReporter, which keeps the least time per benchmark and each failed check. It then
 * prints ours / peer for each registered pair, runs the teardown and returns 1 if any check
 * failed.
 */
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

#include "ratio.h"

std::vector<std::pair<std::string, std::string>> &BenchRatioPairs() {
  // A function-local static, so BENCH_RATIO registrars in other files can add pairs during static
  // initialization whatever the order.
  static std::vector<std::pair<std::string, std::string>> pairs;
  return pairs;
}

namespace {

BenchSetupFn gSetup;
BenchTeardownFn gTeardown;

/* Processor time of child processes, in the run's time unit. */
double childCpu(const benchmark::BenchmarkReporter::Run &r) {
  auto c = r.counters.find(BENCH_CHILD_CPU);
  if (c == r.counters.end()) return 0;
  // The counter is in seconds; e.g. 0.004 with a millisecond unit gives 4, matching the run's
  // other times.
  return c->second.value * benchmark::GetTimeUnitMultiplier(r.time_unit);
}

/* Console output as usual; keeps the least processor time per iteration
** of each benchmark over its repetitions, and every failed check. */
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &r : runs) {
      if (r.run_type != Run::RT_Iteration) continue;
      if (r.error_occurred) {
        failed_.emplace(r.benchmark_name(), r.error_message);
        continue;
      }
      // No iterations means no time per iteration to keep.
      if (r.iterations == 0) continue;
      double t = r.run_name.time_type == "manual_time" ? r.GetAdjustedRealTime()
                                                      : r.GetAdjustedCPUTime() + childCpu(r);
      auto it = cpu_.find(r.benchmark_name());
      // The minimum over repetitions is kept, so a repetition slowed by load is ignored.
      if (it == cpu_.end() || t < it->second) cpu_[r.benchmark_name()] = t;
    }
  }
  std::map<std::string, double> cpu_;
  std::map<std::string, std::string> failed_;
};

}  // namespace

BenchSetupRegistrar::BenchSetupRegistrar(BenchSetupFn setup, BenchTeardownFn teardown) {
  // Only one setup is kept; a later registration replaces it.
  gSetup = setup;
  gTeardown = teardown;
}

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  // Runs after Initialize, so setup sees the arguments without the library's own options.
  if (gSetup && !gSetup(argc, argv)) {
    std::fprintf(stderr, "check failed: the benchmark's inputs could not be made\n");
    if (gTeardown) gTeardown();
    return 1;
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (gTeardown) gTeardown();
  std::printf("\nratio to peer (least processor time over repetitions, ours / peer; below 1.0 is faster):\n");
  for (const auto &p : BenchRatioPairs()) {
    auto a = reporter.cpu_.find(p.first), b = reporter.cpu_.find(p.second);
    // A zero peer time would make the ratio meaningless, so it is treated as not run.
    if (a == reporter.cpu_.end() || b == reporter.cpu_.end() || b->second <= 0) {
      bool failed = reporter.failed_.count(p.first) || reporter.failed_.count(p.second);
      std::printf("  %-36s / %-36s   %s\n", p.first.c_str(), p.second.c_str(), failed ? "check failed" : "not run");
      continue;
    }
    std::printf("  %-36s / %-36s = %.2f\n", p.first.c_str(), p.second.c_str(), a->second / b->second);
  }
  benchmark::Shutdown();
  for (const auto &f : reporter.failed_)
    std::fprintf(stderr, "check failed: %s: %s\n", f.first.c_str(), f.second.c_str());
  return reporter.failed_.empty() ? 0 : 1;
}
