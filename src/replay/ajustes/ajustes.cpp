/*
 * Keeps the replay settings in a JSON file and works out what a clip made with them would weigh.
 * Reading starts from a default AjustesReplay and falls back to it when there is no path or no
 * usable result, so callers of leer_ajustes_replay get settings and not an error. Saving passes
 * through limitar_ajustes_replay, and both ways of writing use the one mutex of this process.
 * estimar_tamano_clip stands apart: it only computes from the values it is given and touches
 * neither the file nor the lock.
 */
#include "replay/ajustes/ajustes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "nucleo/archivos.h"
#include "nucleo/campos.h"
#include "nucleo/carpetas_usuario.h"
#include "nucleo/texto.h"

namespace zidivur::replay {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t profundidad_maxima = 32;

// A std::mutex is not recursive: code that already holds it must not call guardar_ajustes_replay,
// which would wait for itself.
std::mutex& cerrojo_ajustes() {
  static std::mutex m;
  return m;
}

// Halves away from zero, as the page rounds its own figures.
double redondo(double x) {
  return std::round(x);
}

// A picture height as the page stores it ("1080", "+720"); "nativa" and anything else read as nothing.
std::optional<std::uint32_t> altura_de(std::string_view texto) {
  if (!texto.empty() && texto.front() == '+')
    texto.remove_prefix(1);
  if (texto.empty() || texto.front() < '0' || texto.front() > '9')
    return std::nullopt;
  std::uint32_t v = 0;
  const auto [fin, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), v);
  // The whole text has to be the number: "1080p" leaves a "p" over and gives nothing, as does a
  // figure too large for 32 bits.
  if (ec != std::errc() || fin != texto.data() + texto.size())
    return std::nullopt;
  return v;
}

// The quality presets by their stored name, read once per estimate: the page asks on every keystroke.
enum Calidad { baja, normal, alta, ultra, personalizada };
// Bits per pixel, indexed by Calidad, so both tables must keep the order of the enum. The last
// entry serves a custom quality with no bitrate set and equals the one for `normal`.
constexpr double factor_de[] = {0.08, 0.16, 0.27, 0.4, 0.16};
constexpr std::uint32_t qp_de[] = {28, 23, 20, 16, 23};

Calidad calidad_de(std::string_view c) {
  if (c == "baja")
    return baja;
  if (c == "alta")
    return alta;
  if (c == "ultra")
    return ultra;
  if (c == "personalizada")
    return personalizada;
  return normal;  // "normal" and any other text
}

}  // namespace

void to_json(json::Valor& j, const Tecla& t) {
  j = json::Valor::object();
  j["mods"] = t.mods;
  j["vk"] = t.vk;
  j["texto"] = t.texto;
}

void from_json(const json::Valor& j, Tecla& t) {
  json::exigir_objeto(j);
  // Starts from an empty key so that no earlier value survives. The numbers below are positions in
  // the list of names, and all three fields are required here, unlike in the settings.
  t = Tecla{};
  const campos::Campos c(j, {"mods", "vk", "texto"});
  c.exigir(0, t.mods);
  c.exigir(1, t.vk);
  c.exigir(2, t.texto);
}

void to_json(json::Valor& j, const AjustesReplay& a) {
  j = json::Valor::object();
  j["activo"] = a.activo;
  campos::escribir_campo_juegos(j, a.juegos);
  j["segundos"] = a.segundos;
  // Created before the loop so that a map with no games is still written, as an empty object.
  j["por_juego"] = json::Valor::object();
  for (const auto& [id, s] : a.por_juego)
    j["por_juego"][id] = s;
  j["calidad"] = a.calidad;
  j["mbps"] = a.mbps;
  j["qp_constante"] = a.qp_constante;
  j["pistas_separadas"] = a.pistas_separadas;
  j["hud_en_grabacion"] = a.hud_en_grabacion;
  j["resolucion"] = a.resolucion;
  j["formato"] = a.formato;
  j["codificador"] = a.codificador;
  j["contenedor"] = a.contenedor;
  j["fps"] = a.fps;
  j["audio_juego"] = a.audio_juego;
  j["audio_discord"] = a.audio_discord;
  j["audio_micro"] = a.audio_micro;
  j["audio_resto"] = a.audio_resto;
  j["micro_limpio"] = a.micro_limpio;
  j["en_disco"] = a.en_disco;
  j["carpeta"] = a.carpeta;
  j["tecla"] = a.tecla;
  j["tecla_grabar"] = a.tecla_grabar;
  j["tecla_pausa"] = a.tecla_pausa;
  j["grabar_siempre"] = a.grabar_siempre;
  j["grabar_siempre_juegos"] = a.grabar_siempre_juegos;
}

void from_json(const json::Valor& j, AjustesReplay& a) {
  json::exigir_objeto(j);
  a = AjustesReplay{};
  const campos::Campos c(
      j, {"activo",      "juegos",       "segundos",     "por_juego",   "calidad",         "mbps",
          "qp_constante", "pistas_separadas", "hud_en_grabacion", "resolucion", "formato",   "codificador",
          "contenedor",  "fps",          "audio_juego",  "audio_discord", "audio_micro",   "audio_resto",
          "micro_limpio", "en_disco",    "carpeta",      "tecla",       "tecla_grabar",    "tecla_pausa",
          "grabar_siempre", "grabar_siempre_juegos"});
  // Each number is a position in the list above: 13 is "fps". A name inserted in the middle shifts
  // all those after it, so a new field belongs at the end. What `leer` leaves untouched keeps the
  // default set above.
  c.leer(0, a.activo);
  c.leer(1, a.juegos);
  c.leer(2, a.segundos);
  c.leer(3, a.por_juego);
  c.leer(4, a.calidad);
  c.leer(5, a.mbps);
  c.leer(6, a.qp_constante);
  c.leer(7, a.pistas_separadas);
  c.leer(8, a.hud_en_grabacion);
  c.leer(9, a.resolucion);
  c.leer(10, a.formato);
  c.leer(11, a.codificador);
  c.leer(12, a.contenedor);
  c.leer(13, a.fps);
  c.leer(14, a.audio_juego);
  c.leer(15, a.audio_discord);
  c.leer(16, a.audio_micro);
  c.leer(17, a.audio_resto);
  c.leer(18, a.micro_limpio);
  c.leer(19, a.en_disco);
  c.leer(20, a.carpeta);
  c.leer(21, a.tecla);
  c.leer(22, a.tecla_grabar);
  c.leer(23, a.tecla_pausa);
  c.leer(24, a.grabar_siempre);
  c.leer(25, a.grabar_siempre_juegos);
}

void to_json(json::Valor& j, const CalculoReplay& c) {
  j = json::Valor::object();
  j["ancho"] = c.ancho;
  j["alto"] = c.alto;
  j["fps"] = c.fps;
  j["formato"] = c.formato;
  j["mbps"] = c.mbps;
  j["qp"] = c.qp;
  j["max_mbps"] = c.max_mbps;
  j["mbps_normal"] = c.mbps_normal;
  j["pistas"] = c.pistas;
  j["segundos"] = c.segundos;
  j["mb_clip"] = c.mb_clip;
  j["mb_memoria"] = c.mb_memoria;
  j["ram_libre"] = c.ram_libre;
}

Resultado<AjustesReplay> leer_texto_ajustes_replay(std::string_view texto) {
  return campos::leer_documento<AjustesReplay>(texto, limite_vividirov_json, profundidad_maxima);
}

std::string texto_ajustes_replay(const AjustesReplay& a) {
  return json::bonito(json::Valor(a));
}

std::optional<fs::path> ruta_ajustes_replay() {
  return archivos::ruta_datos("vividirov.json");
}

AjustesReplay leer_ajustes_replay() {
  const auto ruta = ruta_ajustes_replay();
  if (!ruta)
    return {};
  auto leido = archivos::leer_con_regla<AjustesReplay>(*ruta, leer_texto_ajustes_replay, AjustesReplay{});
  return leido ? std::move(*leido) : AjustesReplay{};
}

// Works on a copy: 3 seconds become 5, and 100,000 become 86,400, one day. A per-game length under
// 5 is dropped rather than raised. Only two frame rates come out: 30 or less gives 30, and 31 or
// more gives 60, so 45 ends as 60.
AjustesReplay limitar_ajustes_replay(AjustesReplay a) {
  a.segundos = std::clamp<std::uint32_t>(a.segundos, 5, 86'400);
  std::erase_if(a.por_juego, [](const auto& e) { return e.second < 5; });
  a.fps = a.fps >= 31 ? 60 : 30;
  return a;
}

Resultado<void> guardar_ajustes_replay(const AjustesReplay& a) {
  std::lock_guard l(cerrojo_ajustes());
  return campos::escribir_documento(ruta_ajustes_replay(), texto_ajustes_replay(limitar_ajustes_replay(a)));
}

Resultado<AjustesReplay> modificar_ajustes_replay(const std::function<void(AjustesReplay&)>& cambio) {
  return campos::modificar_documento<AjustesReplay>(cerrojo_ajustes(), leer_ajustes_replay, cambio,
                                                    [](const AjustesReplay& a) {
                                                      return campos::escribir_documento(
                                                          ruta_ajustes_replay(), texto_ajustes_replay(a));
                                                    });
}

fs::path carpeta_clips(const AjustesReplay& a) {
  // Trimming only decides whether the folder counts as set, so blanks alone do not; the path is
  // then built from the text as stored. An empty TMPDIR is likewise taken as unset. Nothing is
  // created on disk here.
  if (a.carpeta && !texto::recortar(*a.carpeta).empty())
    return fs::path(*a.carpeta);
  if (auto videos = carpetas_usuario::carpeta_de_usuario("VIDEOS"))
    return *videos / "VividiRov";
  const char* tmp = std::getenv("TMPDIR");
  return fs::path(tmp && *tmp ? tmp : "/tmp") / "VividiRov";
}

CalculoReplay estimar_tamano_clip(const AjustesReplay& a, std::uint32_t segundos) {
  const auto leida = altura_de(a.resolucion);
  // 1080 is the ceiling and also the value for "nativa" or unreadable text: "720" gives 1280x720,
  // "1440" gives 1920x1080.
  std::uint32_t alto = leida && *leida < 1080 ? *leida : 1080;
  std::uint32_t ancho = static_cast<std::uint32_t>(redondo(alto * 1920.0 / 1080.0));
  // Clearing the lowest bit makes both sides even, as 4:2:0 video needs: 480 lines give a width of
  // 853, which becomes 852.
  ancho &= ~1u;
  alto &= ~1u;
  const double pixeles = double(ancho) * double(alto) * double(a.fps);

  const auto calidad = calidad_de(a.calidad);
  const double q = factor_de[calidad];
  const double techo = redondo(std::clamp(0.8 * pixeles / 1'000'000, 10.0, 150.0));
  const bool propia = calidad == personalizada;
  // At 1920x1080 and 60 fps there are 124,416,000 pixels a second, so `techo` is 100 and `normal`
  // gives 19,906,560 bits. A custom 200 is cut to that ceiling and 0.5 is raised to 1; a custom
  // quality with 0 takes the preset formula.
  const double bits = propia && a.mbps > 0 ? std::trunc(std::min(techo, std::max(a.mbps, 1.0)) * 1'000'000)
                                           : std::trunc(std::clamp(q * pixeles, 2'000'000.0, 100'000'000.0));

  std::optional<std::uint32_t> qp;
  if (a.qp_constante && !propia)
    qp = qp_de[calidad];

  const std::uint32_t fuentes = unsigned(a.audio_juego) + unsigned(a.audio_discord) + unsigned(a.audio_micro) +
                                unsigned(a.audio_resto);
  // Three sources make three separate tracks or a single mixed one; with no source there is no
  // track, and no audio in the total.
  const std::uint32_t pistas = a.pistas_separadas ? fuentes : (fuentes > 0 ? 1 : 0);
  const double total = bits + 160'000.0 * pistas;

  CalculoReplay c;
  c.ancho = ancho;
  c.alto = alto;
  c.fps = a.fps;
  c.formato = "h264";
  c.mbps = bits / 1'000'000;
  c.qp = qp;
  c.max_mbps = techo;
  // Uses the factor of `normal` whatever quality is chosen, as a figure to compare with: 20 in the
  // example above.
  c.mbps_normal = redondo(std::trunc(std::clamp(0.16 * pixeles, 2'000'000.0, 100'000'000.0)) / 1'000'000);
  c.pistas = pistas;
  c.segundos = segundos;
  // The factor 0.125 turns bits into bytes. With 20,066,560 bits a second, one audio track
  // included, 30 seconds come to about 75.2 MB; the memory figure counts two seconds more and adds
  // 8, about 88.3.
  c.mb_clip = total * segundos * 0.125 / 1'000'000;
  c.mb_memoria = (double(segundos) + 2) * total * 0.125 / 1'000'000 + 8;
  c.ram_libre = 0;
  return c;
}

}  // namespace zidivur::replay
