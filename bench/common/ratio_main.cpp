#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

#include "ratio.h"

std::vector<std::pair<std::string, std::string>> &BenchRatioPairs() {
  static std::vector<std::pair<std::string, std::string>> pairs;
  return pairs;
}

namespace {

/* Console output as usual, plus the CPU time per iteration of each run
** that finished without an error (a wrong result gives no ratio).  A
** benchmark whose work runs in child processes either adds their processor
** time as the BENCH_CHILD_CPU counter, or measures the processor time
** itself and reports it as manual time, which then stands in for the CPU
** time.  With --benchmark_repetitions the least time of each benchmark
** counts: on a loaded machine the other repetitions measure the load. */
/* Processor time of child processes, in the run's time unit. */
double childCpu(const benchmark::BenchmarkReporter::Run &r) {
  auto c = r.counters.find(BENCH_CHILD_CPU);
  if (c == r.counters.end()) return 0;
  return c->second.value * benchmark::GetTimeUnitMultiplier(r.time_unit);
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !r.error_occurred)
      {
        double t = r.run_name.time_type == "manual_time"
                       ? r.GetAdjustedRealTime()
                       : r.GetAdjustedCPUTime() + childCpu(r);
        auto it = cpu_.find(r.benchmark_name());
        if (it == cpu_.end() || t < it->second) cpu_[r.benchmark_name()] = t;
      }
  }
  std::map<std::string, double> cpu_;
};

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nratio to peer (CPU time, ours / peer; below 1.0 is faster):\n");
  for (const auto &p : BenchRatioPairs()) {
    auto a = reporter.cpu_.find(p.first), b = reporter.cpu_.find(p.second);
    if (a == reporter.cpu_.end() || b == reporter.cpu_.end() || b->second <= 0) continue;
    std::printf("  %-28s / %-28s = %.2f\n", p.first.c_str(), p.second.c_str(), a->second / b->second);
  }
  benchmark::Shutdown();
  return 0;
}
