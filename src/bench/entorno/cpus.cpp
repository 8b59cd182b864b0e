/*
 * Turns the kernel's processor list text into sorted numbers. cpus_en_linea reads the file and
 * hands its text to leer_lista_cpus, which cuts it at commas, trims the pieces and reads their
 * numbers through numero. No error is reported: an unreadable file or piece adds no processors, so
 * the caller sees a shorter or empty list.
 */
#include "bench/entorno/cpus.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

#include "nucleo/raices.h"
#include "sensores/linux/archivos.h"

namespace zidivur::bench {
namespace {

std::string_view recortar(std::string_view t) {
  const auto es_blanco = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  while (!t.empty() && es_blanco(t.front()))
    t.remove_prefix(1);
  while (!t.empty() && es_blanco(t.back()))
    t.remove_suffix(1);
  return t;
}

std::optional<std::uint32_t> numero(std::string_view t) {
  t = recortar(t);
  if (t.starts_with('+'))
    t.remove_prefix(1);
  std::uint32_t n = 0;
  const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  // from_chars stops at the first character that is not a digit, so "3x" leaves p short of the end
  // and is refused, as is a number past 32 bits.
  if (t.empty() || ec != std::errc() || p != t.data() + t.size())
    return std::nullopt;
  return n;
}

}  // namespace

std::vector<std::uint32_t> leer_lista_cpus(std::string_view texto) {
  std::vector<std::uint32_t> r;
  texto = recortar(texto);
  while (!texto.empty()) {
    const auto coma = texto.find(',');
    const auto pieza = recortar(texto.substr(0, coma));
    texto = coma == std::string_view::npos ? std::string_view() : texto.substr(coma + 1);
    if (pieza.empty())
      continue;
    if (const auto guion = pieza.find('-'); guion != std::string_view::npos) {
      const auto desde = numero(pieza.substr(0, guion));
      const auto hasta = numero(pieza.substr(guion + 1));
      if (!desde || !hasta || *desde > *hasta)
        continue;
      // A kernel list never spans more than a few thousand processors: a bound keeps a wild text cheap.
      const std::uint64_t fin = std::min<std::uint64_t>(*hasta, std::uint64_t{*desde} + 4096);
      // The counter has 64 bits because a 32-bit one would wrap to 0 after 4294967295 and never
      // pass a fin of that value.
      for (std::uint64_t c = *desde; c <= fin; ++c)
        r.push_back(static_cast<std::uint32_t>(c));
    } else if (const auto n = numero(pieza)) {
      r.push_back(*n);
    }
  }
  std::sort(r.begin(), r.end());
  // unique drops only neighbouring repeats, hence the sort first: "2,0-2" gives 2,0,1,2, then
  // 0,1,2,2, then 0,1,2.
  r.erase(std::unique(r.begin(), r.end()), r.end());
  return r;
}

std::vector<std::uint32_t> cpus_en_linea() {
  const auto t = sensores::leer_archivo_texto(raices::sys() / "devices" / "system" / "cpu" / "online");
  return t ? leer_lista_cpus(*t) : std::vector<std::uint32_t>{};
}

}  // namespace zidivur::bench
