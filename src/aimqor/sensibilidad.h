// The mouse sensitivity that eight games keep in their settings files on this machine, one value per game
// from its newest file. Files are only read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/json.h"

namespace zidivur::aimqor {

struct Sensibilidad {
  std::string juego;  // "cs2", "rust", "valorant", "thefinals", "marvelrivals", "fortnite", "apex", "cod"
  double sens = 0;
  std::optional<double> sens_v;  // Marvel Rivals only
  std::uint64_t fecha = 0;       // the file's modification time, Unix seconds; 0 unknown
  bool operator==(const Sensibilidad&) const = default;
};
// sens_v is left out when there is none.
json::Valor a_json(const Sensibilidad& s);

// A settings file is far smaller than this; a bigger one is not read.
inline constexpr std::size_t tamano_maximo_ajustes = 1u << 20;

// The sub-folders of a folder, in listing order (links followed); empty when it cannot be listed.
std::vector<std::filesystem::path> listar_usuarios_steam(const std::filesystem::path& carpeta);
// The file as UTF-8: UTF-16 LE after an FF FE mark (a trailing odd byte dropped, lone surrogates U+FFFD),
// else UTF-8 with invalid sequences replaced. Nothing when unreadable or over the size cap.
std::optional<std::string> leer_texto_utf16(const std::filesystem::path& ruta);
// The same decoding for bytes already read.
std::string decodificar_texto(std::string_view bytes);

// The games' reading rules on a decoded text.
std::optional<double> leer_sens_cs2(std::string_view texto);
std::optional<double> valor_tras_prefijo(std::string_view texto, std::string_view clave);
std::optional<double> valor_ini(std::string_view texto, std::string_view clave);
std::optional<double> leer_sens_fortnite(std::string_view texto);
std::optional<double> valor_json_marvel(std::string_view texto, std::string_view clave);
std::optional<double> leer_sens_thefinals(std::string_view texto);
std::optional<double> leer_sens_cod(std::string_view texto);

// Call of Duty's settings files under a "players" folder, `profundidad` levels down at most.
std::vector<std::filesystem::path> archivos_cod(const std::filesystem::path& carpeta, int profundidad);

std::vector<Sensibilidad> importar_sensibilidades();

}  // namespace zidivur::aimqor
