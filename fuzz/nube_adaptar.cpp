// The index rewrite of a copy brought from the drive: the archive's "corvalen.json" is another computer's
// text. The input's first line lists this computer's save locations (separated by "|"), the second its
// Windows profile (empty: unset), the rest is the index.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nube/traer/adaptar.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
  std::string_view texto(reinterpret_cast<const char*>(datos), n);
  const auto linea = [&] {
    const auto fin = texto.find('\n');
    const auto l = texto.substr(0, fin);
    texto.remove_prefix(fin == std::string_view::npos ? texto.size() : fin + 1);
    return l;
  };
  std::vector<std::string> ubicaciones;
  for (auto l = linea(); !l.empty();) {
    const auto corte = l.find('|');
    ubicaciones.emplace_back(l.substr(0, corte));
    l.remove_prefix(corte == std::string_view::npos ? l.size() : corte + 1);
  }
  std::optional<std::string> perfil;
  if (const auto p = linea(); !p.empty())
    perfil = std::string(p);
  auto r = zidivur::nube::adaptar_indice(texto, ubicaciones, perfil);
  // A rewritten index is read back by the restore: it must be JSON that reads again.
  if (r && *r && !zidivur::nube::adaptar_indice(**r, ubicaciones, perfil))
    __builtin_trap();
  return 0;
}
