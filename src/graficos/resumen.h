// A game's graphics settings as its own settings file says them, in one record that every engine reader
// fills and the page, the settings editor and the frame-rate sessions receive.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "nucleo/json.h"

namespace zidivur::graficos {

struct ResumenGraficos {
  std::string motor;                             // the reader's engine label
  std::string origen;                            // the file read (or, for Wine's registry, the key)
  std::optional<std::string> calidad;            // "bajo", "medio", "alto" or "ultra"
  std::optional<float> calidad_media;            // 0 to 3, to the hundredth
  std::optional<std::string> resolucion;         // width "x" height, as the file writes them
  std::optional<std::string> pantalla;           // "completa", "sin bordes" or "ventana"
  std::optional<std::uint32_t> limite_fps;       // 0: the cap is off
  std::optional<bool> vsync;
  std::optional<std::string> escalado;           // "DLSS (calidad)"
  std::optional<std::uint32_t> escala_render;    // percent
  std::optional<std::string> generacion_frames;  // the technique that is on
  bool generacion_leida = false;                 // whether the file has a frame-generation setting at all
  std::optional<bool> trazado_rayos;
  std::map<std::string, std::string> detalles;   // per setting, byte order of the names
  std::vector<std::string> generaciones;         // techniques the file mentions
  bool operator==(const ResumenGraficos&) const = default;
};

// The fifteen keys in the record's order: absent values as null, a level that is not finite as null,
// "generaciones" left out when empty. Written compact, like every reply.
json::Valor a_json(const ResumenGraficos& r);

// A summary with only the engine and the file set, as every reader starts.
ResumenGraficos resumen_vacio(std::string motor, std::string_view origen);

// What every reader returns: the summary only when it found a quality or a resolution.
std::optional<ResumenGraficos> si_tiene_calidad_o_resolucion(ResumenGraficos r);

}  // namespace zidivur::graficos
