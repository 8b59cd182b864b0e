#include "tiendas/descargas.h"

#include <charconv>
#include <cmath>
#include <deque>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "nucleo/proceso.h"
#include "nucleo/reloj.h"
#include "nucleo/tr.h"
#include "tiendas/ajeno_json.h"
#include "tiendas/ankama.h"
#include "tiendas/carpeta_steam.h"
#include "tiendas/epic.h"
#include "tiendas/heroic.h"
#include "tiendas/steam.h"
#include "tiendas/vdf.h"

namespace zidivur::tiendas {
namespace fs = std::filesystem;

json::Valor EstadoDescarga::a_json() const {
  json::Valor r = json::Valor::array();
  r.push_back(estado);
  r.push_back(porcentaje ? json::Valor(*porcentaje) : json::Valor());
  r.push_back(velocidad ? json::Valor(*velocidad) : json::Valor());
  r.push_back(segundos ? json::Valor(*segundos) : json::Valor());
  return r;
}

namespace {

// Steam's flags: any of these bits means a download or an update is under way.
constexpr std::uint32_t bits_activos = 7996672;
constexpr std::uint32_t bit_pausa = 512;
constexpr std::uint32_t bit_pendiente = 2;

// A decimal number as Steam writes its byte counts; anything else counts as absent.
std::optional<double> decimal(std::string_view t) {
  if (t.starts_with('+'))
    t.remove_prefix(1);
  double v = 0;
  const auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // Infinity and NaN are no byte counts; NaN would not even compare.
  if (ec != std::errc() || fin != t.data() + t.size() || t.empty() || !std::isfinite(v))
    return std::nullopt;
  return v;
}

std::optional<float> porcentaje_de(double parte, double total) {
  if (!(total > 0))
    return std::nullopt;
  return static_cast<float>(std::clamp(parte / total * 100.0, 0.0, 100.0));
}

}  // namespace

std::optional<ManifiestoDescarga> leer_manifiesto_descarga(std::string_view texto) {
  LectorVdf l(texto);
  if (!entrar_vdf(l, {"AppState"}))
    return std::nullopt;
  static constexpr std::string_view claves[] = {"appid",        "StateFlags",  "BytesToDownload", "BytesDownloaded",
                                                "BytesToStage", "BytesStaged", "UpdateResult"};
  constexpr int n = static_cast<int>(std::size(claves));
  ManifiestoDescarga m;
  double* numeros[] = {nullptr, nullptr, &m.a_descargar, &m.descargados, &m.a_preparar, &m.preparados, &m.resultado};
  bool vistos[n] = {};
  bool con_appid = false;
  const int estado = l.nivel();
  int faltan = n;
  LectorVdf::Evento e;
  // Each value is the first entry of its key, as a lookup in the tree finds it; an object there counts as
  // absent. Steam writes these keys before the depots, which are not read.
  while (faltan > 0 && l.siguiente(e) && l.nivel() >= estado) {
    if (e.tipo == LectorVdf::Tipo::cierra)
      continue;
    for (int i = 0; i < n; ++i) {
      if (vistos[i] || !igual_clave_vdf(e.clave, claves[i]))
        continue;
      vistos[i] = true;
      --faltan;
      if (e.tipo == LectorVdf::Tipo::par) {
        if (i == 0) {
          // Keyed as the library keys the game ("+900" is steam:900); no number, no game.
          if (const auto id = decimal_u32(e.valor)) {
            m.appid = std::to_string(*id);
            con_appid = true;
          }
        } else if (i == 1) {
          m.banderas = decimal_u32(e.valor).value_or(0);
        } else {
          *numeros[i] = decimal(e.valor).value_or(0);
        }
      }
      break;
    }
    if (e.tipo == LectorVdf::Tipo::abre)
      l.saltar();
  }
  if (!con_appid)
    return std::nullopt;
  return m;
}

std::optional<EstadoDescarga> estado_steam(const ManifiestoDescarga& m) {
  const auto porcentaje = m.a_descargar > 0 ? porcentaje_de(m.descargados, m.a_descargar) : std::nullopt;
  const bool terminada = m.a_descargar > 0 && m.descargados >= m.a_descargar && m.preparados >= m.a_preparar;
  // A finished download whose update failed is not in progress any more, whatever the flags say.
  const bool fallida = terminada && m.resultado != 0;
  if ((m.banderas & bits_activos) != 0 && (m.banderas & bit_pausa) == 0 && !fallida)
    return EstadoDescarga{"actualizando", porcentaje, {}, {}};
  if ((m.banderas & bit_pausa) != 0)
    return EstadoDescarga{"pausa", porcentaje, {}, {}};
  if ((m.banderas & bit_pendiente) != 0)
    return EstadoDescarga{"pendiente", porcentaje && *porcentaje > 0 ? porcentaje : std::nullopt, {}, {}};
  return std::nullopt;
}

namespace {

void poner(json::Valor& r, const std::string& clave, const EstadoDescarga& e) { r[clave] = e.a_json(); }

void pasada_steam(json::Valor& r) {
  const auto raiz = ruta_steam();
  if (!raiz)
    return;
  for (const auto& biblioteca : leer_bibliotecas_steam(*raiz)) {
    CarpetaSteam steamapps(biblioteca / "steamapps");
    if (!steamapps)
      continue;
    while (const char* nombre = steamapps.siguiente()) {
      if (!es_manifiesto(nombre))
        continue;
      const auto texto = steamapps.leer_texto(nombre);
      if (!texto)
        continue;
      const auto m = leer_manifiesto_descarga(*texto);
      if (!m)
        continue;
      if (const auto e = estado_steam(*m))
        poner(r, "steam:" + m->appid, *e);
    }
  }
}

// What one pending Epic install has downloaded so far, and the growth seen over the last calls.
struct Muestras {
  std::deque<std::pair<reloj::Monotono, std::uint64_t>> cola;
  reloj::Monotono marca_tiempo;
  std::uint64_t marca_bytes = 0;
};

struct MuestrasEpic {
  std::mutex m;
  std::unordered_map<std::string, Muestras> apps;
};

MuestrasEpic& muestras_epic() {
  static MuestrasEpic m;
  return m;
}

constexpr auto ventana_muestras = std::chrono::seconds(10);
constexpr std::uint64_t crecimiento_minimo = 1048576;
constexpr double velocidad_minima = 1024;

// The bytes below <install>/.egstore/bps; links are not followed and what cannot be read counts nothing.
std::uint64_t bytes_descargados(const std::string& instalacion) {
  // A relative place would be taken from wherever this process runs: no download folder of the game's.
  if (instalacion.empty() || fs::path(instalacion).is_relative())
    return 0;
  std::uint64_t total = 0;
  std::error_code ec;
  fs::recursive_directory_iterator it(fs::path(instalacion) / ".egstore" / "bps",
                                      fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::error_code e;
    if (!it->is_regular_file(e) || it->is_symlink(e))
      continue;
    const auto n = it->file_size(e);
    if (!e)
      total += n;
  }
  return total;
}

std::uint64_t redondear_segundos(double s) {
  if (!(s > 0))
    return 0;
  const double r = std::round(s);
  if (r >= 18446744073709551616.0)
    return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(r);
}

void pasada_epic(json::Valor& r) {
  const auto carpeta = carpeta_manifiestos_epic();
  if (!carpeta)
    return;
  const auto ahora = reloj::monotono();
  auto& todas = muestras_epic();
  std::lock_guard bloqueo(todas.m);
  std::unordered_set<std::string> vistas;
  std::error_code ec;
  fs::directory_iterator it(*carpeta / "Pending", ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (it->path().extension() != ".item")
      continue;
    const auto v = leer_json_archivo(it->path());
    if (!v || !v->is_object())
      continue;
    const auto* app_v = ajeno::miembro(*v, "AppName");
    const auto* lugar_v = ajeno::miembro(*v, "InstallLocation");
    if (!app_v || !lugar_v)
      continue;
    const auto app = ajeno::texto_o_vacio(app_v);
    const auto lugar = ajeno::texto_o_vacio(lugar_v);
    const bool instalando = ajeno::verdadero(ajeno::miembro(*v, "bIsIncompleteInstall"));
    std::optional<double> total;
    if (instalando)
      if (const auto* t = ajeno::miembro(*v, "InstallSize"); t && t->is_number())
        total = t->get<double>();
    const auto bytes = bytes_descargados(lugar);

    vistas.insert(app);
    auto [pos, nueva] = todas.apps.try_emplace(app);
    auto& s = pos->second;
    if (nueva)
      s.marca_tiempo = ahora;
    s.cola.emplace_back(ahora, bytes);
    while (s.cola.size() > 2 && ahora - s.cola.front().first > ventana_muestras)
      s.cola.pop_front();

    const auto porcentaje = total && *total > 0
                                ? std::optional<float>(static_cast<float>(std::min(bytes / *total * 100.0, 100.0)))
                                : std::nullopt;
    std::optional<double> velocidad;
    const double segundos = std::chrono::duration<double>(ahora - s.cola.front().first).count();
    if (segundos >= 2) {
      const double ritmo = (static_cast<double>(bytes) - static_cast<double>(s.cola.front().second)) / segundos;
      if (ritmo >= velocidad_minima)
        velocidad = ritmo;
    }
    std::optional<std::uint64_t> restante;
    if (total && velocidad)
      if (const auto n = redondear_segundos(std::max(*total - static_cast<double>(bytes), 0.0) / *velocidad); n != 0)
        restante = n;
    if (bytes < s.marca_bytes || bytes - s.marca_bytes >= crecimiento_minimo) {
      s.marca_tiempo = ahora;
      s.marca_bytes = bytes;
    }
    const auto quieto = std::chrono::duration_cast<std::chrono::seconds>(ahora - s.marca_tiempo);
    if (quieto.count() > 14)
      poner(r, "epic:" + app, {"pausa", porcentaje, {}, {}});
    else
      poner(r, "epic:" + app, {instalando ? "instalando" : "actualizando", porcentaje, velocidad, restante});
  }
  std::erase_if(todas.apps, [&](const auto& par) { return !vistas.contains(par.first); });
}

void pasada_ankama(json::Valor& r) {
  const auto zaap = carpeta_zaap();
  if (!zaap)
    return;
  for (const auto& rel : estado_ankama(carpeta_repositorios_ankama(*zaap))) {
    const auto clave = "ankama:" + rel.uid_juego + "-" + rel.nombre_release;
    if (rel.actualizando)
      poner(r, clave, {"actualizando", {}, {}, {}});
    else if (rel.desactualizado)
      poner(r, clave, {"pendiente", {}, {}, {}});
  }
}

template <class F>
void sin_fallar(F&& pasada) noexcept {
  try {
    pasada();
  } catch (...) {
    // A store whose files make a pass throw only leaves its entries out.
  }
}

}  // namespace

json::Valor estados_actualizacion() {
  json::Valor r = json::Valor::object();
  sin_fallar([&] { pasada_steam(r); });
  sin_fallar([&] { pasada_epic(r); });
  sin_fallar([&] { pasada_ankama(r); });
  return r;
}

std::size_t apps_con_muestras_epic() {
  auto& todas = muestras_epic();
  std::lock_guard bloqueo(todas.m);
  return todas.apps.size();
}

Resultado<void> abrir_descargas(std::string_view tienda,
                                const std::function<Resultado<void>(const std::string&)>& abrir_uri) {
  if (tienda == "steam")
    return abrir_uri("steam://open/downloads");
  if (tienda == "epic")
    return abrir_uri("com.epicgames.launcher://library");
  if (tienda == "ankama") {
    const auto programa = buscar_launcher_ankama();
    if (!programa)
      return fallo(std::string(tr("No se encuentra el Ankama Launcher")));
    // A slash in the path keeps the program from being looked up in PATH.
    auto lanzado = proceso::lanzar_separado({.argumentos = {fs::absolute(*programa).string()}});
    if (!lanzado)
      return fallo(lanzado.error());
    return {};
  }
  return fallo(std::string(tr("Enlace no permitido")));
}

}  // namespace zidivur::tiendas
