// The figures a benchmark prints from its rounds: the median (the upper one of an even count) and the fastest.
#pragma once

#include <algorithm>
#include <vector>

namespace zidivur::perf {

inline double mediana(std::vector<double> v) {
  if (v.empty())
    return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

inline double minimo(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

}  // namespace zidivur::perf
