// The small vocabulary every settings reader turns its engine's words into: quality levels and their word,
// upscaler names and modes, frame-generation names; and the number reading they all share. Pure functions.
//
// Numbers go through std::from_chars and std::to_chars only: GTK sets a locale whose decimal mark is a comma
// for most of our languages, and the games' files always write a point.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graficos/resumen.h"

namespace zidivur::graficos {

using Entrada = std::pair<std::string, std::string>;  // (key, value), as a file gives them

// --- Numbers ---------------------------------------------------------------------------------------

// The whole text as a 32-bit float: optional sign ("+" too), digits, fraction, exponent; "inf" and "nan"
// as the ordinary conversion reads them. No white space is skipped.
std::optional<float> leer_f32(std::string_view texto);
// One optional "+", then decimal digits only, within 32 bits.
std::optional<std::uint32_t> leer_u32(std::string_view texto);
// The same in hexadecimal (either case).
std::optional<std::uint32_t> leer_u32_hex(std::string_view texto);
// Nearest whole number, halves away from zero, as an unsigned 32-bit count: below 0 (and NaN) gives 0,
// from 2^32 on gives 4294967295.
std::uint32_t redondear_cuenta(float v);
// Toward zero, with the same saturation.
std::uint32_t truncar_cuenta(float v);
// To the hundredth, halves away from zero, still a 32-bit float: 2.625 gives 2.63.
float centesimas(float v);
// Shortest decimal form without exponent and without a trailing ".0": 2 gives "2", 1.5 gives "1.5".
std::string decimal_corto(float v);

// --- Quality ---------------------------------------------------------------------------------------

// Letters and digits only (Unicode classes), lower-cased: "Very High" gives "veryhigh".
std::string palabra_normalizada(std::string_view texto);
// The general preset words: low 0, medium 1, high 2, veryhigh 2.4, ultra/optimal/ultrahigh 3.
std::optional<float> normalizar_calidad(std::string_view palabra);
// Unreal's preset words, where "very high" is the top.
std::optional<float> nivel_preset_unreal(std::string_view palabra);
// Below 0.75 "bajo", below 1.6 "medio", below 2.5 "alto", else "ultra".
std::string_view palabra_nivel(float nivel);
// Sets calidad_media (to the hundredth) and calidad (the word of the unrounded level).
void poner_nivel(ResumenGraficos& r, float nivel);
// The average of the levels, summed in list order in 32-bit floats, put with poner_nivel; an empty list
// changes nothing. True when it changed the summary.
bool resumir_niveles(ResumenGraficos& r, std::span<const float> niveles);

// --- Upscalers and frame generation ----------------------------------------------------------------

// Trimmed, stripped of double quotes at both ends, lower-cased.
std::string valor_limpio(std::string_view valor);
// "", "0", "none", "off", "false" or "disabled" (of a cleaned value).
bool es_apagado(std::string_view limpio);
// "DLSS", "FSR" or "XeSS" named by a lower-cased key.
std::optional<std::string_view> tecnologia_escalado(std::string_view clave_minusculas);
// The Spanish label of a mode text (already cleaned): "ultra rendimiento", "equilibrado", "DLAA"…
std::optional<std::string_view> modo_escalado(std::string_view modo);
// The upscaler the entries name: the first entry with a mode label wins; among entries that only switch
// one on, the last.
std::optional<std::string> escalado_de_entradas(std::span<const Entrada> entradas);

struct Generacion {
  enum class Estado { nada, apagada, encendida };
  Estado estado = Estado::nada;
  std::string nombre;  // when encendida
};
// The frame generation the entries name, given the summary's upscaler (its brand names a generic switch).
Generacion generacion_de_entradas(std::span<const Entrada> entradas, const std::optional<std::string>& escalado);
// An on result sets generacion_frames and generacion_leida; a seen-off one only generacion_leida.
void aplicar_generacion(ResumenGraficos& r, const Generacion& g);

}  // namespace zidivur::graficos
