// Joining paths as std::filesystem's "/" does, for the paths a search builds by the hundred: the text is
// put together first and split into components once (or never, as text), where every "/" splits the whole
// path again.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace zidivur::rutas {

// base / partes[0] / partes[1] …: the same path, as text.
std::string unir_texto(std::string base, std::initializer_list<std::string_view> partes);

// The same path.
inline std::filesystem::path unir(const std::filesystem::path& base, std::initializer_list<std::string_view> partes) {
  return std::filesystem::path(unir_texto(base.native(), partes));
}
inline std::filesystem::path unir(const std::filesystem::path& base, std::string_view parte) {
  return unir(base, {parte});
}

}  // namespace zidivur::rutas
