// DiskQor: what the game libraries take on disk. One path measured, the cache "diskqor.json", the mount
// table and its labels, the state the view draws, a run over every library folder and the breakdown of one
// folder.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/resultado.h"
#include "tiendas/juego.h"

namespace zidivur::discos {

// What the walk needs from above this module. The shell installs them at start (a game from the session
// watcher, a lab run from the bench, the events to every webview); without an emitter the events go nowhere.
// Tests replace them.
struct EntornoDisco {
  std::function<bool()> juego_en_curso;
  std::function<bool()> prueba_lab_en_curso;
  std::function<void(std::string_view, const json::Valor&)> emitir;
};
void fijar_entorno_disco(EntornoDisco e);
EntornoDisco entorno_disco();
// Any thread: the event to every webview (or to the test's emitter).
void emitir_disco(std::string_view nombre, const json::Valor& datos);
// A game or a lab run is going on.
bool ocupado_disco(const EntornoDisco& e);

// The three sums of one measured path.
struct Sumas {
  std::uint64_t bytes = 0;
  std::uint64_t en_disco = 0;  // per file min(size, 512 × allocated blocks)
  std::uint64_t archivos = 0;
  bool operator==(const Sumas&) const = default;
};

struct Medida {
  std::uint64_t bytes = 0;
  std::uint64_t en_disco = 0;
  std::uint64_t archivos = 0;
  std::uint64_t fecha = 0;  // Unix seconds
  bool operator==(const Medida&) const = default;
};
json::Valor a_json(const Medida& m);

// Any thread; blocks (the walk, and 2 s steps while a game or a lab run goes on). The top path is followed
// when it is a link; links below it are neither followed nor counted. Nothing when `parar` was found set
// before a folder was opened. A path that cannot be read measures (0, 0, 0).
std::optional<Sumas> medir_carpeta(const std::filesystem::path& ruta, const std::atomic<bool>& parar);

// Pure. "\" as "/", full Unicode lower case, one "/" at the end: equal keys name one folder, and a proper
// prefix is a folder that holds the other.
std::string clave_carpeta(std::string_view ruta);

// --- The cache -------------------------------------------------------------------------------------------

using Medidas = std::map<std::string, Medida>;
std::optional<std::filesystem::path> ruta_medidas_disco();
// Pure. A JSON object of Medida (all four members required), not nested deeper than its shape nor larger
// than 64 MiB; the parse error's text otherwise.
Resultado<Medidas> leer_texto_medidas(std::string_view texto);
std::string texto_medidas(const std::vector<std::pair<std::string, Medida>>& medidas);
// Missing: empty. Unreadable or damaged: moved aside as ".dañado", empty.
Medidas leer_medidas_disco();
// Pure. Each folder loses the raw figures of the cached folders directly inside it (those not inside
// another one that is inside it), each sum saturating at 0.
Medidas netear_medidas(const Medidas& medidas);

// --- Mount table ----------------------------------------------------------------------------------------

struct Montaje {
  std::string punto;
  std::string dispositivo;
  bool operator==(const Montaje&) const = default;
};
// Pure. A line whose device starts with "/dev/", its mount point's octal escapes undone.
std::optional<Montaje> parsear_linea_montaje(std::string_view linea);
// ZIDIVUR_RAIZ_PROC/self/mounts, read whole each call; empty when it cannot be read.
std::vector<Montaje> leer_puntos_montaje();
std::string etiqueta_montaje(std::string_view punto);
std::string etiqueta_disco(std::string_view ruta);

// --- The state ------------------------------------------------------------------------------------------

struct DiscoMontado {
  std::string letra;
  std::uint64_t total = 0;
  std::uint64_t libre = 0;
};
struct JuegoDisco {
  std::string id;
  std::string carpeta;
  std::optional<Medida> medida;
};
struct Resto {
  std::string ruta;
  std::string nombre;
  bool steam = false;
  std::optional<Medida> medida;
};
struct BibliotecaDisco {
  std::string ruta;
  std::string disco;
  std::vector<JuegoDisco> juegos;
  std::vector<Resto> restos;
};
struct EstadoDiscos {
  std::vector<DiscoMontado> discos;
  std::vector<BibliotecaDisco> bibliotecas;
  bool midiendo = false;
};
json::Valor a_json(const EstadoDiscos& e);

// A library folder and its games' folders (id, folder), as the view groups them.
struct Grupo {
  std::string ruta;
  std::vector<std::pair<std::string, std::string>> juegos;
};
// Any thread; blocks (one metadata read per game). Installed games with an existing folder, grouped by the
// folder that holds theirs.
std::vector<Grupo> agrupar_por_biblioteca(const std::vector<tiendas::Juego>& juegos);

// Any thread; blocks (the cache, one listing per library, the mount table). Never fails.
EstadoDiscos medir_disco(const std::vector<tiendas::Juego>& juegos);

// Any thread; blocks for the whole run (up to four walkers). The translated "DiskQor ya está midiendo"
// while another run goes on.
Resultado<EstadoDiscos> medir_bibliotecas(const std::vector<tiendas::Juego>& juegos);
bool midiendo_bibliotecas();
// Any thread: the run in progress stops at its next folder.
void parar_bibliotecas();

// --- Breakdown of one folder ----------------------------------------------------------------------------

struct ParteCarpeta {
  std::string ruta;
  std::string nombre;
  bool carpeta = false;
  std::uint64_t bytes = 0;
  std::uint64_t en_disco = 0;
  std::uint64_t archivos = 0;
};
json::Valor a_json(const std::vector<ParteCarpeta>& partes);

// Any thread; blocks. Every entry directly inside the folder (links left out) measured with its sub-tree,
// largest first; a newer breakdown stops this one, which returns what it finished.
std::vector<ParteCarpeta> medir_dentro(const std::string& carpeta);
// Any thread: stops the breakdown that owns the slot, if any.
void parar_dentro();
// Tests: whether a breakdown owns the slot.
bool hay_dentro_en_curso();

}  // namespace zidivur::discos
