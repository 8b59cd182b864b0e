// The neighbours' operations whose behaviour is fully known to the shell: JSON lines of the GPU
// children, UUIDs and the installation id of a contribution settings file.
#include "vecinos/vecinos.h"

#include <sodium.h>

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

namespace contribuir {

std::string nuevo_uuid() {
  if (sodium_init() < 0)
    return {};
  unsigned char b[16];
  randombytes_buf(b, sizeof b);
  b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);  // version 4
  b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);  // RFC 4122 variant
  static constexpr char hex[] = "0123456789abcdef";
  std::string r;
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10)
      r += '-';
    r += hex[b[i] >> 4];
    r += hex[b[i] & 15];
  }
  return r;
}

std::optional<std::string> instalacion_de(const std::string& ruta) {
  auto v = archivos::leer_objeto_json(ruta);
  if (!v || !v->is_object())
    return std::nullopt;
  const auto it = v->find("instalacion");
  if (it == v->end() || !it->is_string())
    return std::nullopt;
  return it->get<std::string>();
}

}  // namespace contribuir
}  // namespace zidivur
