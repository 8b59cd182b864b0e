// How a game should run on this PC: the expected frame rate from the user's own sessions, the community's
// figures in the public database and the store's requirements, in that order of trust. Nothing here is sent
// anywhere: an estimate refers to this machine alone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bd_publica/reglas.h"
#include "fps/sesiones/sesion.h"
#include "hw/hw.h"
#include "nucleo/json.h"
#include "requisitos/requisitos.h"

namespace zidivur::comunidad {

// --- Small rules shared by the estimate and the options -----------------------------------------------

// FPS at a level over FPS at "alto": bajo 1.6, medio 1.3, alto 1.0, ultra 0.8, anything else 1.0.
float factor_calidad(std::string_view calidad);
inline constexpr std::string_view calidades[] = {"bajo", "medio", "alto", "ultra"};
// Width × height of "1920x1080" (each side trimmed, read as a float); nothing without an "x" or a number.
std::optional<float> pixeles_resolucion(std::string_view resolucion);
// The same text when it is one of the four level names.
std::optional<std::string> calidad_conocida(const std::optional<std::string>& calidad);
// Frame generation was detected, or the settings name one.
bool es_generacion_frames(const graficos::Sesion& s);
// The letters and digits of a name, each lower-cased on its own (language-neutral); the rest dropped.
std::string normalizar_alfanumerico(std::string_view texto);

// The larger and smaller of two floats, the other one when either is not a number.
float mayor_f(float a, float b);
float menor_f(float a, float b);
// Rounded half away from zero and saturated to 0 … 4294967295 (not a number gives 0).
std::uint32_t r(float x);

// --- The estimate -----------------------------------------------------------------------------------

struct OpcionGeneracion {
  std::string nombre;
  std::uint32_t veces = 0;
  float factor = 0;
  bool operator==(const OpcionGeneracion&) const = default;
};

struct Opciones {
  std::optional<std::string> escalado;
  std::vector<OpcionGeneracion> generacion;
  bool tiene_rayos = false;
  std::optional<float> rayos;
  bool operator==(const Opciones&) const = default;
};

struct EstimacionCalidad {
  std::string calidad;
  std::uint32_t fps = 0;
  std::optional<std::uint32_t> gpu, cpu;
  bool operator==(const EstimacionCalidad&) const = default;
};

struct Estimacion {
  std::uint32_t fps = 0, fps_1_bajo = 0, fps_min = 0, fps_max = 0;
  std::string resolucion, calidad, fuente;
  std::uint32_t equipos = 0, partidas = 0;
  bool misma_gpu = false;
  std::vector<EstimacionCalidad> por_calidad;
  std::optional<std::uint32_t> fps_gpu, fps_cpu;
  std::string limita;
  bool limita_seguro = false;
  std::optional<float> gpu_uso_pct;
  bool sobrado = false;
  std::uint32_t pantalla_hz = 0;
  bool cpu_puntera = false;
  std::optional<float> ram_usada_gb, vram_usada_gb;
  bool ram_corta = false, vram_corta = false;
  std::optional<std::string> escalado;
  bool trazado_rayos = false;
  Opciones opciones;
  // For the options, not written: the community's frame-generation gain (1 … 4) and ray-tracing cost
  // (0.15 … 1), and whether any community row of the game ran with ray tracing.
  std::optional<float> factor_generacion, factor_rayos;
  bool comunidad_con_rayos = false;
};

// Every key always written, in order; absent values and non-finite floats as null.
json::Valor a_json(const Estimacion& e);

// What one source contributes.
struct EstimacionParcial {
  std::optional<std::string> calidad, resolucion, escalado;
  std::optional<float> gpu, cpu, proporcion_1_bajo;
  std::uint32_t equipos = 0;
  float margen = 0;
  bool trazado_rayos = false, misma_gpu = false, sobrado = false;
  std::uint32_t partidas = 0;
  std::optional<float> gpu_uso;
  bool cuello_medido = false;
};

// The minimum and recommended levels of a game, either one possibly missing.
using ParRequisitos = std::pair<std::optional<requisitos::Req>, std::optional<requisitos::Req>>;

// Blocks. The game's sessions of "fps.json", newest first, as graficos::sesiones_fps_juego gives them; the
// parsed file is kept while its identity holds (a file that changed in the last two seconds is read again), so
// asking for every game of a library parses it once.
std::vector<graficos::Sesion> sesiones_guardadas(std::string_view id);

// The sources, for tests and the options. `sesiones` newest first.
std::optional<EstimacionParcial> fuente_tuyas(const hw::Hw& hw, const std::vector<graficos::Sesion>& sesiones);
std::optional<float> suelo_limitado(const hw::Hw& hw, const std::vector<graficos::Sesion>& sesiones,
                                    std::string_view resolucion);
// The game's entry: the first whose keys hold `id` or "nombre:" + its normalised name.
const bd_publica::JuegoComunidad* entrada_comunidad(const std::vector<bd_publica::JuegoComunidad>& cache,
                                                    std::string_view id, std::string_view nombre);

// What the community figures give for this machine.
struct Comunidad {
  EstimacionParcial parcial;
  std::optional<float> factor_generacion, factor_rayos;
  bool con_rayos = false;
};
Comunidad fuente_comunidad(const hw::Hw& hw, const bd_publica::JuegoComunidad& juego, std::string_view resolucion);
EstimacionParcial fuente_requisitos(const hw::Hw& hw, const ParRequisitos& par, std::string_view resolucion);

// The whole estimate over given inputs (no file, no lock): `cache` nothing while the database is not loaded.
std::optional<Estimacion> estimar_con(const hw::Hw& hw, const std::vector<graficos::Sesion>& sesiones,
                                      const std::vector<bd_publica::JuegoComunidad>* cache, std::string_view id,
                                      std::string_view nombre, const std::optional<ParRequisitos>& par);

// Blocks (reads "hw.json" once per process and "fps.json"). The stored inventory, the game's sessions and the
// community cache under its shared lock for the whole estimate; nothing without a stored inventory or a
// usable figure.
std::optional<Estimacion> estimar_fps(std::string_view id, std::string_view nombre,
                                      const std::optional<ParRequisitos>& par);

}  // namespace zidivur::comunidad
