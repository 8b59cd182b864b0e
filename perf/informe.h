// The console report of a benchmark with manual time, which also keeps each run's measured time by function
// name (in the benchmark's own unit), for the ratios printed after it, and the benchmarks whose measurement
// failed: a program with one of those prints no figure and ends with status 1 (see sin_figuras).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "mediana.h"

namespace zidivur::perf {

// The console report that also keeps what failed to measure (SkipWithError), with its reason, in the order
// reported. A benchmark with a report of its own derives from it and calls its ReportRuns.
class ConFallos : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs)
      if (r.error_occurred)
        fallidas_.push_back(r.run_name.function_name + ": " + r.error_message);
  }
  const std::vector<std::string>& fallidas() const { return fallidas_; }

 private:
  std::vector<std::string> fallidas_;
};

class Informe : public ConFallos {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConFallos::ReportRuns(runs);
    for (const auto& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !r.error_occurred)
        tiempos_[r.run_name.function_name].push_back(r.GetAdjustedRealTime());
  }
  // The median of the function's repetitions; 0 when it did not run.
  double mediana(const std::string& funcion) const {
    const auto it = tiempos_.find(funcion);
    return it == tiempos_.end() ? 0 : perf::mediana(it->second);
  }

 private:
  std::map<std::string, std::vector<double>> tiempos_;
};

// After the runs: when a measurement failed, says which on stderr and gives the status the program ends with
// (1), before any figure is printed; nothing when all were measured.
inline std::optional<int> sin_figuras(const ConFallos& informe) {
  if (informe.fallidas().empty())
    return std::nullopt;
  for (const auto& f : informe.fallidas())
    std::fprintf(stderr, "sin medida, y sin cifras: %s\n", f.c_str());
  benchmark::Shutdown();
  return 1;
}

}  // namespace zidivur::perf
