// Keeping the public game database current: the signed manifest, the download, its verification and its
// installation as "CorvalenZidiVur.db"; sole owner of that file, of its ".db.tmp" and of "bd_publica.json".
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::bd_publica {

inline constexpr std::string_view archivo_estado_bd = "bd_publica.json";
inline constexpr std::string_view archivo_temporal_bd = "CorvalenZidiVur.db.tmp";
inline constexpr std::uint64_t tamano_maximo_bd = 67'108'864;

struct Manifest {
  std::string url;
  std::string sha256;
  std::uint64_t size = 0;
  std::int64_t version = 0;
  std::string firma;   // the whole text of a minisign signature file
  std::string nombre;  // "BD-1.2.3"
};

// A manifest read strictly: one object, no repeated member, "url", "sha256", "size" (unsigned 64-bit) and
// "version" (signed 64-bit) required, "firma" and "nombre" texts when present. Nothing otherwise.
std::optional<Manifest> leer_manifest(std::string_view cuerpo);
// Blocks (one https GET, 15 s, no redirects). Nothing on any failure, without a message.
std::optional<Manifest> obtener_manifest(const std::string& direccion);
// The four signed lines: context, version, lower-case digest, size.
std::string mensaje_firmado(const Manifest& m, std::string_view contexto);
// "BD-" and three groups of one to four ASCII digits separated by points.
bool nombre_aceptado(std::string_view nombre);

// The verifying key (the text of a minisign public-key file): the environment variable ZIDIVUR_BD_CLAVE
// when set, else the build's; Base64 either way. Nothing when it does not decode.
std::optional<std::string> clave_bd();
// The signed message's first line (the build's ZIDIVUR_BD_CONTEXTO).
std::string_view contexto_bd();

struct EstadoBd {
  std::int64_t version = 0;
  std::string nombre;
  std::uint64_t comprobado = 0;  // Unix seconds of the last check
};
// The state in `datos`; defaults when missing (a damaged file is moved aside).
EstadoBd leer_estado_bd(const std::filesystem::path& datos);
// The installed file's label: its name, else "v" and the version with at least three digits, else "".
std::string nombre_bd_publica(const std::filesystem::path& datos);

// What the refresh asks of other modules.
struct VecinosBd {
  std::function<std::optional<std::string>()> direccion_remota_bd;  // the remote settings' "bd", ending in "/"
  std::function<bool()> juego_en_marcha;
  std::function<bool()> lab_en_curso;
};

// Blocks (network, up to minutes): background threads and the blocking pool only. Checks the manifest
// sources and installs a newer verified file. Yes: a new file was installed; no: nothing new (not due,
// nothing newer, or the check failed after a manifest was read); nothing: no source answered. Problems go
// to standard error as "[bd_publica] " lines and into the state file. One refresh at a time in the process.
// `estado_guardado`, when given, says whether the state file could be written.
std::optional<bool> refrescar_bd_publica(const std::filesystem::path& datos, bool forzar, const VecinosBd& v,
                                         bool* estado_guardado = nullptr);

// Steps 11 to 14 of a refresh: writes `cuerpo` to the temporary file, flushed to disk, checks that it is a
// database with a text meta.version and renames it over the installed file, then flushes the folder.
// On failure the temporary file is gone and the installed file untouched; the error is the line's text.
Resultado<void> instalar_bd(const std::filesystem::path& datos, std::string_view cuerpo);
// Whether the file opens read-only as SQLite and its meta.version is a text; the error says why not.
Resultado<void> comprobar_bd(const std::filesystem::path& archivo);

// For the tests of an interrupted install: called at each write step with its name.
void fijar_punto_de_instalacion(void (*punto)(std::string_view paso));

}  // namespace zidivur::bd_publica
