// The data folder, the data-file read rule and the atomic write that every data file goes through.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "nucleo/json.h"

namespace zidivur::archivos {

inline constexpr std::string_view identificador = "com.corvalen.zidivur";

// The home folder: $HOME, else the user database; nullopt when neither knows one.
std::optional<std::filesystem::path> carpeta_personal();
// $XDG_DATA_HOME (when absolute) or ~/.local/share, plus the application identifier. Not created here.
std::optional<std::filesystem::path> carpeta_datos();
// The same under $XDG_CONFIG_HOME or ~/.config; holds only the window state.
std::optional<std::filesystem::path> carpeta_configuracion();
// The data folder, created 0700 when missing; nullopt when it cannot be resolved or created.
std::optional<std::filesystem::path> carpeta_datos_creada();
// A file directly in the data folder.
std::optional<std::filesystem::path> ruta_datos(std::string_view nombre);

enum class Permisos {
  normales,  // 0666 before the umask
  privados,  // 0600: the file holds secrets (tokens, keys)
};

// Any thread; blocks (fsync, up to 300 ms of retries). Creates missing parent folders (the data folder
// itself 0700), writes a temporary file beside the target, flushes it, renames it over the target and
// flushes the folder, so the new name survives a power cut. Every step goes through nucleo/disco. False
// when any step failed: before the rename the target is left as it was and no temporary file behind;
// when only the folder's flush failed the new content is in place but not known to be durable. After a
// failure errno holds the failing step's error (0 when the path is refused for this run).
bool escribir_atomico(const std::filesystem::path& destino, std::string_view bytes,
                      Permisos permisos = Permisos::normales);

// The whole file as one JSON value (member order kept), in one attempt; nullopt for any failure. For files
// that are not ours to move aside; our own data files go through leer_json_datos.
std::optional<json::Valor> leer_objeto_json(const std::filesystem::path& ruta);

// What a read of a data file found. Missing, unreadable and damaged are told apart because only a
// missing file may be replaced by defaults: the other two still hold someone's data.
enum class Estado {
  leido,
  falta,
  ilegible,  // it exists but could not be read, also after the retries (EIO, EACCES, a folder in its place)
  danado,    // read whole, but not UTF-8 (callers add: not their record)
};

struct Lectura {
  Estado estado = Estado::falta;
  std::string texto;   // leido: the whole file
  std::string motivo;  // ilegible, danado: why, for the "[datos] " line
};

enum class Reintentos {
  si,  // a failed read is tried again three times, 150 ms apart
  no,  // for the GUI thread, which must not sleep: one read
};

// Any thread; blocks (up to 450 ms of retries). The read rule's first half: a missing file answers at once;
// any other read failure is retried three times 150 ms apart; invalid UTF-8 is damaged, not retried.
Lectura leer_texto_con_reintentos(const std::filesystem::path& ruta, Reintentos reintentos = Reintentos::si);

// Moves a damaged or unreadable file aside (a rename: its exact bytes stay) and says so on standard error:
// "[datos] <ruta> dañado: <motivo>". The default quarantine name appends ".dañado" to the whole name; when
// that name (or `apartado`) is taken, the first free "<name> (n).dañado" is used, so no older quarantined file
// is ever replaced. When it cannot be moved, escribir_atomico refuses that path for the rest of the run, so the owner keeps its
// state in memory and nothing overwrites the file. True when the file was moved.
bool apartar_danado(const std::filesystem::path& ruta, std::string_view motivo,
                    std::optional<std::filesystem::path> apartado = std::nullopt);

// True when this run must not write over the path (see apartar_danado).
bool escritura_vetada(const std::filesystem::path& ruta);

// True when apartar_danado moved the path aside in this run. What stands there now (nothing, or a file its
// owner wrote afresh) is not what the user kept there: a reader that compares it with an earlier agreement
// counts it as unreadable until the next start, not as removed or changed.
bool apartado_en_esta_sesion(const std::filesystem::path& ruta);
// Tests: a new run, with nothing moved aside yet.
void olvidar_apartados();

// The read rule for a data file that is one free JSON value: nullopt when missing; unreadable, damaged or
// not JSON: moved aside and nullopt.
std::optional<json::Valor> leer_json_datos(const std::filesystem::path& ruta, Reintentos reintentos = Reintentos::si);

// The read rule with the owner's parser (text -> Resultado<T>): `si_falta` when the file is missing;
// unreadable, damaged or refused by the parser: moved aside and nullopt.
template <class T, class Parser>
std::optional<T> leer_con_regla(const std::filesystem::path& ruta, Parser&& parsear, std::optional<T> si_falta,
                                std::optional<std::filesystem::path> apartado = std::nullopt) {
  auto l = leer_texto_con_reintentos(ruta);
  switch (l.estado) {
    case Estado::falta:
      return si_falta;
    case Estado::ilegible:
    case Estado::danado:
      apartar_danado(ruta, l.motivo, std::move(apartado));
      return std::nullopt;
    case Estado::leido:
      break;
  }
  auto r = parsear(std::string_view(l.texto));
  if (!r) {
    apartar_danado(ruta, r.error(), std::move(apartado));
    return std::nullopt;
  }
  return std::optional<T>(std::move(*r));
}

// The read rule for a record: defaults when missing; defaults and quarantine when unreadable or damaged.
template <class T>
T leer_registro(const std::filesystem::path& ruta, T defecto = T{},
                std::optional<std::filesystem::path> apartado = std::nullopt) {
  auto r = leer_con_regla<T>(
      ruta, [](std::string_view texto) { return json::leer_registro<T>(texto); }, std::nullopt, std::move(apartado));
  return r ? std::move(*r) : std::move(defecto);
}

// The program's temporary files of atomic writes that a process left behind when it died mid-write, in
// one folder: "<name>.<pid>.<n>.tmp" older than this process (or than `antes_de`, Unix seconds), whose
// writer is gone (no such process, or one started after the file was written). Returns how many were
// removed.
std::size_t quitar_temporales_huerfanos(const std::filesystem::path& carpeta,
                                        std::optional<std::int64_t> antes_de = std::nullopt);
// The same for one file's own temporaries, "<file>.<pid>.<n>.tmp" beside it, whenever they were written: for
// folders that are not the program's, where a temporary of another name is not its to remove.
std::size_t quitar_temporales_de(const std::filesystem::path& archivo);

// First thing at start, before the toolkit or WebKit touch the folder: the data folder exists with 0700
// (also when someone else created it wider), and the orphaned temporary files in it and in the
// configuration folder are removed.
void preparar_carpeta_datos();

}  // namespace zidivur::archivos
