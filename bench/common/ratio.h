/*
** Ratio reporting shared by the benchmarks that time ours against a peer
** in the same run (link the object library bench_ratio, which also
** supplies main).  A benchmark registers pairs
** (ours, peer) by name with BENCH_RATIO; after the run, the main program
** prints ours / peer per CPU time for each pair (processor time a
** benchmark measured itself and reported as manual time, for work done
** in child processes; below 1.0 is faster
** than the peer).
**
** A benchmark that runs programs as child processes adds their processor
** time (seconds, averaged per iteration) as the user counter
** BENCH_CHILD_CPU; the table counts it with the benchmark's own CPU time.
*/
#ifndef BENCH_COMMON_RATIO_H
#define BENCH_COMMON_RATIO_H

#include <string>
#include <utility>
#include <vector>

std::vector<std::pair<std::string, std::string>> &BenchRatioPairs();

#define BENCH_CHILD_CPU "child_cpu_s"

struct BenchRatioRegistrar {
  BenchRatioRegistrar(const char *ours, const char *peer) { BenchRatioPairs().emplace_back(ours, peer); }
};

#define BENCH_RATIO_CAT2(a, b) a##b
#define BENCH_RATIO_CAT(a, b) BENCH_RATIO_CAT2(a, b)
#define BENCH_RATIO(ours, peer) \
  static BenchRatioRegistrar BENCH_RATIO_CAT(bench_ratio_, __LINE__)(ours, peer)

#endif
