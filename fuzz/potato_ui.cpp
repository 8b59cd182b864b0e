// The lightweight window's channel: the lines of a pipe, the child's reading of its parent's messages and the
// parent's reading of the child's requests. The first two bytes choose the line limit and how the stream is
// cut into reads; the rest is the stream.
#include <sys/types.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/texto.h"
#include "potato_ui/lineas.h"
#include "potato_ui/protocolo.h"

namespace {

using namespace zidivur;
using namespace zidivur::potato_ui;

// The framing as written down, on the whole stream at once.
std::vector<std::string> lineas_esperadas(std::string_view flujo, std::size_t limite) {
  std::vector<std::string> lineas;
  while (!flujo.empty()) {
    const auto salto = flujo.find('\n');
    std::string linea(flujo.substr(0, salto));
    flujo.remove_prefix(salto == std::string_view::npos ? flujo.size() : salto + 1);
    if (!texto::utf8_valido(linea))
      break;
    if (salto != std::string_view::npos && !linea.empty() && linea.back() == '\r')
      linea.pop_back();
    if (linea.size() <= limite)
      lineas.push_back(std::move(linea));
  }
  return lineas;
}

std::vector<std::string> lineas_leidas(std::string_view flujo, std::size_t limite, unsigned semilla) {
  std::size_t pos = 0;
  unsigned n = 0;
  LectorLineas lector(
      [&](char* destino, std::size_t maximo) -> ssize_t {
        const std::size_t paso = 1 + (semilla * ++n) % 17;
        const auto cuantos = std::min({paso, maximo, flujo.size() - pos});
        std::memcpy(destino, flujo.data() + pos, cuantos);
        pos += cuantos;
        return static_cast<ssize_t>(cuantos);
      },
      limite);
  std::vector<std::string> lineas;
  std::string linea;
  while (lector.siguiente(linea))
    lineas.push_back(linea);
  return lineas;
}

bool finito(const Mensaje& m) {
  return !m.bench || std::isfinite(m.bench->avance);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  if (tam < 2)
    return 0;
  const std::size_t limite = 1 + datos[0] % 64;
  const unsigned semilla = datos[1];
  const std::string_view flujo(reinterpret_cast<const char*>(datos + 2), tam - 2);

  // Cut into reads of any size, with a small limit, the reader finds the lines the rule finds.
  if (lineas_leidas(flujo, limite, semilla) != lineas_esperadas(flujo, limite))
    __builtin_trap();

  for (const auto& linea : lineas_leidas(flujo, largo_maximo_linea, semilla)) {
    (void)leer_peticion(linea);
    const auto mensaje = leer_mensaje(linea);
    if (!mensaje || !finito(*mensaje))
      continue;
    // What the child accepted, written as the parent writes it, reads back the same.
    const auto vuelta = leer_mensaje(json::compacto(json::Valor(*mensaje)));
    if (!vuelta || !(*vuelta == *mensaje))
      __builtin_trap();
  }
  return 0;
}
