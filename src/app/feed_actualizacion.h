// The release feed of our AppImage updater (format in docs/actualizador.md): its strict reader, this build's
// platform keys and the version token of a package's trusted comment. Nothing here touches the network.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nucleo/resultado.h"

namespace zidivur::app::actualizador {

// The key under which the feed lists this build's package, then the one also accepted in its place.
#if defined(__aarch64__)
inline constexpr std::string_view clave_plataforma = "linux-aarch64";
inline constexpr std::string_view clave_plataforma_alternativa = "linux-aarch64-appimage";
#else
inline constexpr std::string_view clave_plataforma = "linux-x86_64";
inline constexpr std::string_view clave_plataforma_alternativa = "linux-x86_64-appimage";
#endif

// A feed is a few hundred bytes; anything past this is not one.
inline constexpr std::size_t limite_feed = 1024 * 1024;

struct EntradaFeed {
  std::string url;
  std::string firma;  // Base64 of the whole signature file, as the feed carries it
  bool operator==(const EntradaFeed&) const = default;
};

struct Feed {
  std::string version;
  std::string notas;                 // empty when the feed has none
  std::optional<std::string> fecha;  // "pub_date", kept as written
  std::vector<std::pair<std::string, EntradaFeed>> plataformas;  // in the feed's order
  bool operator==(const Feed&) const = default;
};

// Any thread. Strict: one object, no repeated member, every known member of its type, `version` and
// `platforms` present; unknown members are ignored. At most `limite_feed` bytes and a shallow nesting.
Resultado<Feed> leer_feed(std::string_view texto);

// This build's entry: under its own key, else under the alternative one; nullptr when neither is listed.
const EntradaFeed* entrada_de_esta_plataforma(const Feed& feed);

// Whether the trusted comment holds the token "version:<version>" among its blank-separated tokens (spaces
// and tabs), so a package signed for one version cannot be offered as another.
bool comentario_nombra_version(std::string_view comentario, std::string_view version);

}  // namespace zidivur::app::actualizador
