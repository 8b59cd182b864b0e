// The neighbours' operations whose behaviour is fully known to the shell: JSON lines of the GPU
// children.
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
    if (r.size() == guardadas)
      r.pop_front();
    r.push_back(std::move(llamada));
  });
}
}  // namespace pendientes

namespace replay {
Protegido<std::optional<std::pair<std::string, reloj::Monotono>>>& ultimo_clip() {
  static Protegido<std::optional<std::pair<std::string, reloj::Monotono>>> clip;
  return clip;
}
}  // namespace replay

namespace bench_gpu {

std::string escapar_json(std::string_view texto) {
  std::string r = "\"";
  for (const char c : texto) {
    if (c == '"' || c == '\\') {
      r += '\\';
      r += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      r += ' ';
    } else {
      r += c;
    }
  }
  return r + "\"";
}

void emitir_linea(std::string_view texto) {
  static std::mutex salida;
  std::lock_guard l(salida);
  std::cout << texto << '\n' << std::flush;
}

}  // namespace bench_gpu

}  // namespace zidivur
