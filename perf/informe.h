// The console report of a benchmark with manual time, which also keeps each run's measured time by function
// name (in the benchmark's own unit), for the ratios printed after it.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "mediana.h"

namespace zidivur::perf {

class Informe : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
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

}  // namespace zidivur::perf
