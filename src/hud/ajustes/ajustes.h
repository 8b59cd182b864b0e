// The metrics HUD's settings: sole owner of "hud.json" (its records, read rule, writer, lock and the two
// lists of looks) and of the flags by which writers reach the HUD thread. Depends on the toolkit only, so
// the batteries and the tray can read the names the user gave devices.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/guardados.h"
#include "nucleo/json.h"
#include "nucleo/protegido.h"
#include "nucleo/resultado.h"

namespace zidivur::hud {

// One metric row of a look.
struct Elemento {
  std::string id;  // "fps", "cpu", "ram", "gpu", "vram", "hora", "bateria", "portatil", "placa", "replay", …
  bool activo = true;
  std::string etiqueta;
  std::string color = "#ffffff";
  std::vector<std::string> datos;  // which values of the group are shown
  bool operator==(const Elemento&) const = default;
};

// One battery device that the user chose for the battery row, with the name to show for it.
struct Pila {
  std::string id;  // the device's id as the battery listing gives it
  std::string nombre;
  bool activo = false;
  bool operator==(const Pila&) const = default;
};

// One look of the HUD. A missing key takes the default look's value.
struct Hud {
  std::vector<Elemento> elementos;
  std::string posicion = "arriba_izq";
  std::int32_t margen_x = 12;
  std::int32_t margen_y = 12;
  bool horizontal = false;
  std::uint32_t tam = 16;
  // A font every Linux desktop has (and the one the page's preview falls back to): Windows' Segoe UI is none.
  std::string fuente = "DejaVu Sans";
  bool negrita = true;
  std::string color_valor = "#ffffff";
  std::string color_fondo = "#07080f";
  std::uint8_t fondo = 55;
  bool sombra = true;
  std::uint32_t intervalo_ms = 1000;
  bool ocultar_sin_datos = false;
  std::vector<Pila> baterias;
  std::int32_t radio = -1;
  std::uint8_t opacidad_texto = 100;
  bool operator==(const Hud&) const = default;
};

// A look kept under a name ("guardados") or replaced by another ("anteriores", no name).
struct Guardado {
  std::string nombre;
  Hud hud;
  std::uint64_t fecha = 0;  // Unix seconds when the entry was made
  bool operator==(const Guardado&) const = default;
};

// The default look: the ten rows below, the first five and "replay" on.
Hud aspecto_por_defecto();

// The whole of "hud.json".
struct Ajustes {
  bool activo = false;
  Hud hud = aspecto_por_defecto();
  std::optional<std::vector<std::string>> juegos;  // null: every game
  bool siempre = false;
  std::string pantalla;
  std::vector<Guardado> guardados;   // newest first, no two with one name
  std::vector<Guardado> anteriores;  // newest first, at most 20, no two equal looks
  bool operator==(const Ajustes&) const = default;
};

void to_json(json::Valor& j, const Elemento& e);
void from_json(const json::Valor& j, Elemento& e);
void to_json(json::Valor& j, const Pila& p);
void from_json(const json::Valor& j, Pila& p);
void to_json(json::Valor& j, const Hud& h);
void from_json(const json::Valor& j, Hud& h);
void to_json(json::Valor& j, const Guardado& g);
void from_json(const json::Valor& j, Guardado& g);
void to_json(json::Valor& j, const Ajustes& a);
void from_json(const json::Valor& j, Ajustes& a);

inline constexpr std::size_t anteriores_maximos = guardados::anteriores_maximos;
inline constexpr std::size_t limite_hud_json = 4 * 1024 * 1024;

// Pure. Appends, switched off and in the default order, every default row whose id the look lacks.
Hud completar_elementos(Hud h);

// Pure. The text of "hud.json" as a record: strict types and ranges, repeated keys refused, records as
// objects or as arrays of their values; at most 4 MiB and 64 levels. The looks are returned as stored.
Resultado<Ajustes> leer_hud(std::string_view texto);
// Pure. The exact file: two-space indent, every key, no line end after the closing brace.
std::string texto_hud(const Ajustes& a);

// "hud.json" in the data folder; nothing without a data folder.
std::optional<std::filesystem::path> ruta_hud();
// Any thread; blocks (up to 450 ms of retries). Never fails: missing, unreadable or damaged all give the
// defaults, and a file that exists but cannot be used is moved aside first, so that no later save
// replaces it. The current look comes back completed.
Ajustes almacen_hud();
// Any thread; blocks. Writes the whole document. Fails with "sin carpeta de datos", the system's text for a
// folder that cannot be made, or "no se pudo guardar".
Resultado<void> escribir_hud_json(const Ajustes& a);
// Any thread; blocks. Read, change and write under the file's lock, which every writer of "hud.json" takes.
// The change may leave by an exception: nothing is written and the exception goes on.
Resultado<Ajustes> modificar_hud(const std::function<void(Ajustes&)>& cambio);

// Pure. The history rule when the stored look `s` is replaced by `n`: nothing when they are equal or `s` is
// the default look; otherwise `s` goes to the front of `anteriores` (without its older equals), 20 kept.
void registrar_anterior(Ajustes& a, const Hud& s, const Hud& n, std::uint64_t fecha);
// Pure. A name as stored: blanks trimmed at both ends, then its first 40 characters.
std::string nombre_guardado(std::string_view nombre);
// Pure. Saves `h` under the name (as nombre_guardado gives it), replacing an entry of exactly that name.
void guardar_con_nombre(Ajustes& a, std::string_view nombre, const Hud& h, std::uint64_t fecha);
// Pure. The list is "guardados" only for that exact text, "anteriores" for any other; a position past the
// end changes nothing.
void borrar_guardado(Ajustes& a, std::string_view lista, std::size_t posicion);
void renombrar_guardado(Ajustes& a, std::string_view lista, std::size_t posicion, std::string_view nombre);

// Pure. The REC row of a look: a copy of its first "replay" row, else a new one, switched off.
Elemento insignia_grabacion(const std::vector<Elemento>& elementos);

// Any thread; reads the file. The battery entries of the current look.
std::vector<Pila> pilas_del_aspecto();

// Set after every write of the current look and every change of the look under test: the HUD thread
// reads the file again at once. True at start.
std::atomic<bool>& hud_releer();
// The look under test while the page edits the HUD; the thread copies it each cycle.
Protegido<std::optional<Hud>>& hud_prueba();
// The hotkey's hide switch; a newly started game clears it.
std::atomic<bool>& hud_oculto();

}  // namespace zidivur::hud
