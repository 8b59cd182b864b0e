// Steam's text key-value format (libraryfolders.vdf, appmanifest_*.acf, localconfig.vdf, …): a lenient
// reader that never fails, and a case-insensitive key lookup.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zidivur::tiendas {

struct ValorVdf;
using EntradaVdf = std::pair<std::string, ValorVdf>;

struct ValorVdf {
  // Text, or an ordered list of entries (repeated keys all kept, in file order).
  std::variant<std::string, std::vector<EntradaVdf>> v = std::vector<EntradaVdf>{};

  bool es_texto() const { return v.index() == 0; }
  const std::string* texto() const { return std::get_if<std::string>(&v); }
  const std::vector<EntradaVdf>* objeto() const { return std::get_if<std::vector<EntradaVdf>>(&v); }
};

// The whole text as a tree; the root is always an object. Objects deeper than 64 levels are flattened
// into the levels above them, so hostile input cannot recurse without bound.
ValorVdf parsear_vdf(std::string_view texto);

// The value of the first entry whose key equals `clave` with ASCII letters folded; nullptr when there is
// none or `v` is text.
const ValorVdf* buscar_vdf(const ValorVdf& v, std::string_view clave);

// Follows a path of keys; nullptr when a step is missing.
const ValorVdf* buscar_vdf(const ValorVdf& v, std::initializer_list<std::string_view> ruta);

// The text at a path of keys, when there is text there.
const std::string* texto_vdf(const ValorVdf& v, std::initializer_list<std::string_view> ruta);

}  // namespace zidivur::tiendas
