// A console reporter that also keeps each benchmark's round times, so a program can print its ratios from the
// medians of interleaved rounds.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "mediana.h"

namespace zidivur::perf {

class InformeMedianas : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs)
      if (r.run_type == Run::RT_Iteration && r.iterations > 0 && !r.error_occurred)
        ms_[r.run_name.function_name].push_back(r.GetAdjustedRealTime());
  }
  // The median of the rounds of that benchmark, 0 when it did not run.
  double mediana_de(const std::string& nombre) const {
    const auto it = ms_.find(nombre);
    return it == ms_.end() ? 0 : mediana(it->second);
  }

 private:
  std::map<std::string, std::vector<double>> ms_;
};

}  // namespace zidivur::perf
