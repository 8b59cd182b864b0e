// One reader per engine: each turns the decoded text of its settings file (and `origen`, the text naming
// that file) into a graphics summary, or nothing when it found neither a quality nor a resolution. They
// read no file unless said, keep nothing between calls and never fail.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graficos/resumen.h"

namespace zidivur::graficos {

// --- Unreal Engine 4/5: GameUserSettings.ini and its Engine.ini ---
std::optional<ResumenGraficos> leer_graficos_unreal(std::string_view texto, std::string_view origen);
// Completes an upscaler or a frame generation that the summary lacks from Engine.ini's "r." lines.
void nombre_escalado(ResumenGraficos& r, std::string_view engine_ini);
// This thread's local application-data folder joined with Marvel/Saved (where that game keeps its
// benchmark reports), or nothing without that folder.
std::optional<std::filesystem::path> carpeta_marvel();

// --- Unreal Engine 3: the [SystemSettings] section ---
std::optional<ResumenGraficos> leer_graficos_ue3(std::string_view texto, std::string_view origen);

// --- Source: video.txt, and cs2_machine_convars.vcfg beside it (read here for the newer keys) ---
std::optional<ResumenGraficos> leer_graficos_cs2(std::string_view texto, std::string_view origen);
// The same with the machine file's text handed in (nothing: the file could not be read).
std::optional<ResumenGraficos> leer_graficos_source(std::string_view texto, std::string_view origen,
                                                    const std::optional<std::string>& convars);
inline constexpr std::string_view nombre_convars = "cs2_machine_convars.vcfg";

// --- RAGE: settings.xml ---
std::optional<ResumenGraficos> leer_graficos_rage(std::string_view texto, std::string_view origen);

// --- REDengine 4: UserSettings.json ---
std::optional<ResumenGraficos> leer_graficos_redengine4(std::string_view texto, std::string_view origen);
// "FSR3" gives "FSR 3.1", "XESS" gives "XeSS"…
std::string nombre_escalado_red(std::string_view valor);

// --- REDengine 3: user.settings, dx12user.settings ---
std::optional<ResumenGraficos> leer_graficos_redengine3(std::string_view texto, std::string_view origen);
// Blocks on the disk. The newer of the folder's two settings files ("user.settings" on a tie), or nothing.
std::optional<std::filesystem::path> archivo_redengine3(const std::filesystem::path& carpeta);

// --- Dunia: GamerProfile.xml ---
std::optional<ResumenGraficos> leer_graficos_dunia(std::string_view texto, std::string_view origen);

// --- Unity: player preferences in Wine's user.reg or in the native "prefs" file ---
struct Preferencia {
  std::string nombre;
  std::optional<std::uint32_t> numero;  // absent when the stored value is no 32-bit unsigned integer
  bool operator==(const Preferencia&) const = default;
};
// The values of the first key "Software\<empresa>\<producto>" (ASCII case ignored) of a user.reg text, or
// nothing when the key is not there.
std::optional<std::vector<Preferencia>> preferencias_user_reg(std::string_view texto, std::string_view empresa,
                                                               std::string_view producto);
// The int preferences of a native "prefs" text, in document order.
std::vector<Preferencia> preferencias_prefs(std::string_view texto);
std::optional<ResumenGraficos> leer_graficos_unity(std::string_view origen, const std::vector<Preferencia>& prefs);
// Blocks on the disk. The game's preferences, in its prefix's user.reg when this thread has a Windows
// profile folder and the key is there, else in the native prefs file, which a company or product that could
// step out of its folder ("", ".", "..", or holding "/" or NUL) never names.
std::optional<ResumenGraficos> leer_registro_wine(std::string_view empresa, std::string_view producto);

}  // namespace zidivur::graficos
