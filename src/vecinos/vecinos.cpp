/*
 * Keeps a bounded in-memory log of text lines in one function-local static: anotar appends,
 * llamadas hands out a copy, olvidar_llamadas empties it.
 */
#include "vecinos/vecinos.h"

#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>

#include "nucleo/archivos.h"
#include "nucleo/protegido.h"
#include "nucleo/tr.h"

namespace zidivur {

namespace pendientes {
namespace {
constexpr std::size_t guardadas = 256;
Protegido<std::deque<std::string>>& registro() {
  static Protegido<std::deque<std::string>> r;
  return r;
}
}  // namespace

std::vector<std::string> llamadas() {
  return registro().con([](auto& r) { return std::vector<std::string>(r.begin(), r.end()); }).value_or(std::vector<std::string>{});
}
void olvidar_llamadas() {
  (void)registro().con([](auto& r) { r.clear(); });
}
void anotar(std::string llamada) {
  (void)registro().con([&](auto& r) {
    // Dropping the oldest before the push holds the log at 256: the 257th entry pushes out the
    // first.
    if (r.size() == guardadas)
      r.pop_front();
    r.push_back(std::move(llamada));
  });
}
}  // namespace pendientes

}  // namespace zidivur
