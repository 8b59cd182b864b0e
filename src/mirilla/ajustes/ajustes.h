// The crosshair's style and settings: sole owner of "mirilla.json" (its records, read rule, writer and
// lock) and of the flags by which writers reach the crosshair thread. Depends on the toolkit only.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/protegido.h"
#include "nucleo/resultado.h"

namespace zidivur::mirilla {

// The crosshair's style. Lengths are pixels of the crosshair's image.
struct Mirilla {
  std::string forma = "cruz";  // "cruz", "t", "circulo", "punto"; any other text: only the dot, if on
  std::string color = "#2ee6a0";
  std::uint8_t opacidad = 100;  // percent; above 100 draws as 100
  std::uint32_t grosor = 2;
  std::uint32_t largo = 6;
  std::uint32_t separacion = 3;
  std::uint32_t radio = 8;
  bool punto = false;
  std::uint32_t punto_tam = 2;
  std::uint32_t contorno = 1;
  std::string color_contorno = "#000000";
  float dx = 0;  // offset of the centre from the screen's, right
  float dy = 0;  // and down
  bool operator==(const Mirilla&) const = default;
};

struct Guardada {
  std::string nombre;
  Mirilla mirilla;
  std::uint64_t fecha = 0;
  bool operator==(const Guardada&) const = default;
};

// The whole of "mirilla.json".
struct AjustesMirilla {
  bool activa = false;
  Mirilla mirilla;
  std::optional<std::vector<std::string>> juegos;  // null: every game
  std::vector<Guardada> guardadas;
  std::vector<Guardada> anteriores;
  bool operator==(const AjustesMirilla&) const = default;
};

void to_json(json::Valor& j, const Mirilla& m);
void from_json(const json::Valor& j, Mirilla& m);
void to_json(json::Valor& j, const Guardada& g);
void from_json(const json::Valor& j, Guardada& g);
void to_json(json::Valor& j, const AjustesMirilla& a);
void from_json(const json::Valor& j, AjustesMirilla& a);

inline constexpr std::size_t limite_mirilla_json = 4 * 1024 * 1024;

Mirilla mirilla_por_defecto();

// Pure. The text of "mirilla.json" as a record: strict types and ranges, repeated keys refused, records as
// objects or arrays; at most 4 MiB and 64 levels.
Resultado<AjustesMirilla> leer_mirilla(std::string_view texto);
// Pure. The exact file.
std::string texto_mirilla(const AjustesMirilla& a);

std::optional<std::filesystem::path> ruta_mirilla();
// Any thread; blocks (up to 450 ms of retries). Never fails; a file that exists but cannot be used is moved
// aside first, so that no later save replaces it.
AjustesMirilla almacen_mirilla();
// Any thread; blocks. Fails with "sin carpeta de datos", the system's text, or "no se pudo guardar".
Resultado<void> guardar_mirilla(const AjustesMirilla& a);
// Any thread; blocks. Read, change and write under the file's lock, which every writer takes.
Resultado<AjustesMirilla> modificar_mirilla(const std::function<void(AjustesMirilla&)>& cambio);

// Pure. The history rule when the stored style `s` is replaced by `n`: nothing when they are equal or `s` is
// the default style; otherwise `s` goes to the front of `anteriores` (without its older equals), 20 kept.
void registrar_anterior(AjustesMirilla& a, const Mirilla& s, const Mirilla& n, std::uint64_t fecha);
// Pure. Saves `m` under the name (trimmed, its first 40 characters), replacing an entry of exactly that name.
void guardar_con_nombre(AjustesMirilla& a, std::string_view nombre, const Mirilla& m, std::uint64_t fecha);
// Pure. The list is "guardadas" only for that exact text, "anteriores" for any other; a position past the
// end changes nothing.
void borrar_guardada(AjustesMirilla& a, std::string_view lista, std::size_t posicion);
void renombrar_guardada(AjustesMirilla& a, std::string_view lista, std::size_t posicion, std::string_view nombre);

// The style under test while the page edits the crosshair.
Protegido<std::optional<Mirilla>>& mirilla_prueba();
// Set after every save and every change of the style under test; true at start.
std::atomic<bool>& mirilla_releer();
// The hotkey's hide switch; a newly started game clears it.
std::atomic<bool>& mirilla_oculta();

}  // namespace zidivur::mirilla
