/*
** Checks and ratio reporting shared by the benchmarks that time ours
** against a peer in the same run (link the object library bench_ratio,
** which also supplies main).  A benchmark registers pairs (ours, peer)
** by name with BENCH_RATIO; after the run, the main program prints one
** table of ours / peer for each pair (below 1.0 is faster than the peer),
** each side's time the least processor time over the repetitions
** (--benchmark_repetitions): on a shared machine the other repetitions
** measure the load.
**
** Every benchmark checks its result against the peer's (or a reference)
** and reports a disagreement through BenchCheck (or SkipWithError).  A
** failed check gives no ratio: the program names each failed check and
** ends with status 1.
**
** Processor time is the benchmark's CPU time.  A benchmark that runs
** programs as child processes either adds their processor time (seconds,
** averaged per iteration) as the user counter BENCH_CHILD_CPU, or
** measures it itself and reports it as manual time, which then stands in
** for the CPU time.
**
** A benchmark that needs inputs made (or options of its own read) before
** the run registers a setup with BENCH_SETUP; a setup that fails ends the
** program with status 1 before anything is timed.
*/
#ifndef BENCH_COMMON_RATIO_H
#define BENCH_COMMON_RATIO_H

#include <benchmark/benchmark.h>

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
  static BenchRatioRegistrar BENCH_RATIO_CAT(bench_ratio_, __COUNTER__)(ours, peer)

/* Fails the benchmark's check with what when ok is false; returns ok. */
inline bool BenchCheck(benchmark::State &st, bool ok, const char *what) {
  if (!ok) st.SkipWithError(what);
  return ok;
}

/* Setup and teardown around the run: setup gets the arguments the
** benchmark library left (its own options removed) and returns false
** when the inputs could not be made. */
typedef bool (*BenchSetupFn)(int argc, char **argv);
typedef void (*BenchTeardownFn)();
struct BenchSetupRegistrar {
  BenchSetupRegistrar(BenchSetupFn setup, BenchTeardownFn teardown);
};
#define BENCH_SETUP(setup, teardown) static BenchSetupRegistrar bench_setup_(setup, teardown)

#endif
