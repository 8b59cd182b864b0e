// The sensor service's program as the tests run it: the same modes, with two things the installed program never
// takes from outside. ZIDIVUR_SENSORES_CPU ("fabricante:familia:modelo", hexadecimal) stands for this machine's
// processor, so that every case runs on any machine; ZIDIVUR_SENSORES_VIGILANCIA ("cada:limite", seconds)
// shortens the watchdog's 10 s and 121 s.
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "servicio-sensores/programa.h"

namespace {

std::pair<std::uint32_t, std::uint32_t> dos_numeros(std::string_view t, int base) {
  std::uint32_t a = 0, b = 0;
  const auto dos_puntos = t.find(':');
  std::from_chars(t.data(), t.data() + std::min(dos_puntos, t.size()), a, base);
  if (dos_puntos != std::string_view::npos)
    std::from_chars(t.data() + dos_puntos + 1, t.data() + t.size(), b, base);
  return {a, b};
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zidivur::servicio_sensores;
  Sistema s;
  if (const char* v = std::getenv("ZIDIVUR_SENSORES_CPU")) {
    const std::string_view t(v);
    const auto dos_puntos = t.find(':');
    Procesador p;
    p.fabricante = std::string(t.substr(0, dos_puntos));
    if (dos_puntos != std::string_view::npos)
      std::tie(p.familia, p.modelo) = dos_numeros(t.substr(dos_puntos + 1), 16);
    s.procesador = [p] { return p; };
  }
  if (const char* v = std::getenv("ZIDIVUR_SENSORES_VIGILANCIA")) {
    const auto [cada, limite] = dos_numeros(v, 10);
    s.vigilancia = std::chrono::seconds(cada);
    s.inactividad = std::chrono::seconds(limite);
  }
  return principal(argc, argv, s);
}
