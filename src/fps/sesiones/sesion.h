// The stored frame-rate sessions: the record of one measured play session and "fps.json", their list (sole
// reader and writer of the file), with the lock every read-change-write holds. The recorder appends to it, the
// frame-rate commands and the community code read it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::graficos {

// Hardware-error counts of a session; a missing key reads as 0.
struct Whea {
  std::uint32_t total = 0, procesador = 0, memoria = 0, pcie = 0, driver = 0;
  bool operator==(const Whea&) const = default;
};

// One measured session, fields in the file's key order.
struct Sesion {
  std::string id;       // the library id (store tag, ":", store id)
  std::string nombre;   // the game's name
  std::uint64_t fecha = 0;     // Unix seconds
  std::uint64_t segundos = 0;  // counted frame time, whole seconds
  std::uint64_t frames = 0;
  float fps_media = 0, fps_mediana = 0, fps_1_bajo = 0;  // one decimal
  std::uint64_t tirones = 0;                              // counted frames above 50 ms
  std::optional<float> gpu_uso_pct;
  std::optional<std::string> cuello;  // "limite", "gpu" or "cpu"; only with gpu_uso_pct
  std::optional<std::uint32_t> ram_max_pct, virtual_max_pct;
  std::optional<float> vram_max_gb, cpu_temp_max, gpu_temp_max, ram_temp_max;
  bool generacion_detectada = false;
  bool generacion_desconocida = false;
  std::optional<json::Valor> graficos;  // the game's graphics summary at the time, any JSON value
  bool enviada = false;
  std::optional<std::string> monitor;
  std::string gpu, cpu, sistema;
  std::optional<Whea> whea;
  bool operator==(const Sesion&) const;
};

// The five counts as an object, in their order.
json::Valor a_json(const Whea& w);
// The session as one object of the file's keys, in order (floats in their shortest form, non-finite as null).
json::Valor a_json(const Sesion& s);
// The compact object, appended to `salida`; false when it cannot be written (a text that is not UTF-8).
bool serializar_sesion_fps(const Sesion& s, std::string& salida);
// One object: unknown keys skipped; a repeated key, a wrong type or a missing required key is refused.
Resultado<Sesion> sesion_de_json(const json::Valor& v);
// The file's text: an array of sessions, nothing but white space after it; the first refused session refuses
// the whole text.
Resultado<std::vector<Sesion>> leer_texto_sesiones(std::string_view texto);

// At most this many sessions are kept; the oldest go first.
inline constexpr std::size_t max_sesiones = 1000;

// Blocks (up to 450 ms of retries). The stored list, oldest first: empty without a data folder or a file; an
// unreadable or damaged file is moved aside as ".dañado" and reads as empty.
std::vector<Sesion> leer_sesiones_fps();
// Blocks. Writes the whole list through the atomic write; nothing without a data folder. False when nothing
// was stored.
bool guardar_sesiones_fps(const std::vector<Sesion>& sesiones);
// Held by every read-change-write of "fps.json", from the read to the end of the write. Plain readers do not.
std::mutex& bloqueo_fps_json();

// The stored sessions of one library game, newest first.
std::vector<Sesion> sesiones_fps_juego(std::string_view id);

}  // namespace zidivur::graficos
