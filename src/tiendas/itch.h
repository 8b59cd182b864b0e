// The itch app's installed games ("caves") from its "butler.db", each started through its executable.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "nucleo/json.h"
#include "tiendas/juego.h"

namespace zidivur::sqlite {
class BaseLectura;
}

namespace zidivur::tiendas {

struct CuevaItch {
  std::string id;
  std::string titulo;
  std::optional<std::string> portada;
  std::string clasificacion;
  std::optional<std::string> carpeta_instalacion;
  std::optional<std::string> veredicto;  // JSON
  std::optional<std::int64_t> segundos_jugados;
  std::optional<std::string> ultimo_uso;
};

// Under $APPDATA only (the app's Windows layout); nothing without it.
std::vector<Juego> juegos_itch();
// Rows whose columns are not of the expected types are skipped.
std::vector<CuevaItch> leer_cuevas_itch(const sqlite::BaseLectura& base);
// The game, or nothing when the cave is not a game, has no name, no base folder or nothing to start.
std::optional<Juego> juego_itch(const CuevaItch& cueva);

// The "path" of the candidate to launch: the shallowest Windows one. Nothing when the verdict names none.
const std::string* ruta_elegida_itch(const json::Valor& veredicto);
bool es_candidato_windows(const json::Valor& candidato);
// The shallowest Windows candidate among `resto`, else `mejor`; ties keep the earlier one.
const json::Valor* elegir_candidato_itch(std::span<const json::Valor> resto, std::uint64_t profundidad_mejor,
                                         const json::Valor* mejor);

// A candidate's relative path joined to the base, only when it stays under the base after lexical
// normalisation (an absolute path or ".." would start another program) and names a regular file.
std::optional<std::filesystem::path> ruta_candidato(const std::filesystem::path& base, const std::string& relativa);

// RFC 3339, else the first 19 characters as "YYYY-MM-DD HH:MM:SS" in UTC.
std::optional<std::int64_t> leer_ultimo_uso_itch(std::string_view texto);

}  // namespace zidivur::tiendas
