// The clip recorder's settings: sole owner of "vividirov.json" (its record, read rule, limits and writer),
// the rule that finds the clips folder and the size estimate the page shows while the user edits.
// Depends on the toolkit only, so the settings bundle below the page commands can go through it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::replay {

// One hot key: Windows virtual-key code and modifier bits (Alt 1, Ctrl 2, Shift 4, Win 8), as the page
// picks them; the recorder that would register them is not part of this program.
struct Tecla {
  std::uint32_t mods = 0;
  std::uint32_t vk = 0;
  std::string texto;
  bool operator==(const Tecla&) const = default;
};

struct AjustesReplay {
  bool activo = false;
  std::optional<std::vector<std::string>> juegos;  // null: every game
  std::uint32_t segundos = 30;
  std::map<std::string, std::uint32_t> por_juego;  // written in ascending byte order of the ids
  std::string calidad = "normal";
  double mbps = 0.0;
  bool qp_constante = true;
  bool pistas_separadas = true;
  bool hud_en_grabacion = true;
  std::string resolucion = "nativa";
  std::string formato = "auto";
  std::string codificador = "grafica";
  std::string contenedor = "mkv";
  std::uint32_t fps = 60;
  bool audio_juego = true;
  bool audio_discord = true;
  bool audio_micro = true;
  bool audio_resto = true;
  bool micro_limpio = true;
  bool en_disco = false;
  std::optional<std::string> carpeta;
  Tecla tecla{1, 121, "Alt + F10"};
  Tecla tecla_grabar{1, 120, "Alt + F9"};
  Tecla tecla_pausa{1, 119, "Alt + F8"};
  bool grabar_siempre = false;
  std::vector<std::string> grabar_siempre_juegos;
  bool operator==(const AjustesReplay&) const = default;
};

// What one clip of these settings costs.
struct CalculoReplay {
  std::uint32_t ancho = 0;
  std::uint32_t alto = 0;
  std::uint32_t fps = 0;
  std::string formato;
  double mbps = 0;
  std::optional<std::uint32_t> qp;
  double max_mbps = 0;
  double mbps_normal = 0;
  std::uint32_t pistas = 0;
  std::uint32_t segundos = 0;
  double mb_clip = 0;
  double mb_memoria = 0;
  double ram_libre = 0;  // nothing here measures free memory
  bool operator==(const CalculoReplay&) const = default;
};

// Every key of a Tecla is required; a missing key of the settings keeps its default, an unknown one is
// ignored, a wrong type anywhere refuses the whole record.
void to_json(json::Valor& j, const Tecla& t);
void from_json(const json::Valor& j, Tecla& t);
void to_json(json::Valor& j, const AjustesReplay& a);
void from_json(const json::Valor& j, AjustesReplay& a);
void to_json(json::Valor& j, const CalculoReplay& c);

inline constexpr std::size_t limite_vividirov_json = 1024 * 1024;

// Pure. The file's text as the record: at most 1 MiB and 32 levels, repeated keys and text after the
// object refused.
Resultado<AjustesReplay> leer_texto_ajustes_replay(std::string_view texto);
// Pure. The exact file: two-space indent, the record's order.
std::string texto_ajustes_replay(const AjustesReplay& a);

// "vividirov.json" in the data folder; nothing without one.
std::optional<std::filesystem::path> ruta_ajustes_replay();
// Any thread; blocks (up to 450 ms of retries). Never fails: no data folder, no file or a file that cannot
// be used all give the defaults; a file that exists but cannot be used is moved aside first, so that the
// next save does not replace what the user kept there. No cache.
AjustesReplay leer_ajustes_replay();

// Pure. The limits a save applies: `segundos` into 5 … 86,400, `por_juego` entries under 5 s dropped,
// `fps` 60 from 31 on, else 30. Nothing else is touched.
AjustesReplay limitar_ajustes_replay(AjustesReplay a);
// Any thread; blocks. Applies the limits and writes the whole file. Fails with "sin carpeta de datos",
// the system's text for a folder that cannot be made, or "no se pudo guardar" (untranslated).
Resultado<void> guardar_ajustes_replay(const AjustesReplay& a);
// Any thread; blocks. Read, change and write under the file's lock, which every save takes too (the
// settings bundle applies its copy through here). The change may leave by an exception: nothing is
// written and the exception goes on.
Resultado<AjustesReplay> modificar_ajustes_replay(const std::function<void(AjustesReplay&)>& cambio);

// Reads the user-dirs file. The folder the clips live in: `carpeta` as stored when it holds more than
// blanks; else "VividiRov" in the desktop's videos folder; else "VividiRov" in TMPDIR (or /tmp). Not created.
std::filesystem::path carpeta_clips(const AjustesReplay& a);

// Pure. The estimate for these settings and a clip of `segundos`, neither limited.
CalculoReplay estimar_tamano_clip(const AjustesReplay& a, std::uint32_t segundos);

}  // namespace zidivur::replay
