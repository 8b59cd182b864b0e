/*
 * Brings the stored offers up to date: fetches the list, completes each offer's sheet and images,
 * removes folders that are no longer wanted and announces new offers. The fetched list is written
 * to disk and read back from there, so a failed fetch leaves the earlier list to work from. Sheets
 * marked complete are not rebuilt, and unfinished ones are tried again on the next refresh. An
 * atomic flag lets one refresh run at a time, and the time of the last start, under its own lock,
 * decides when another is due. While the native window reports itself active, work on the offers
 * stops early.
 */
#include "lootqor/refresco.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

#include "catalogo/fichas.h"
#include "contribuir/transporte.h"
#include "imagenes/imagenes.h"
#include "lootqor/obtenido.h"
#include "lootqor/ofertas.h"
#include "nucleo/archivos.h"
#include "nucleo/direcciones.h"
#include "nucleo/http.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "plataforma/aviso.h"
#include "plataforma/puente.h"
#include "portadas/busqueda.h"
#include "requisitos/tiendas.h"

namespace zidivur::lootqor {
namespace fs = std::filesystem;
using namespace archivos;
using namespace texto;
using namespace std::chrono_literals;

namespace {

std::mutex cerrojo_ventana;
std::function<bool()> ventana_nativa;

// The callback runs with the lock held, so it must not call fijar_ventana_nativa. Without a
// callback the window counts as inactive.
bool ventana_nativa_activa() {
  std::lock_guard l(cerrojo_ventana);
  return ventana_nativa && ventana_nativa();
}

struct Trabajo {
  const char* tipo;
  const char* activo;
  std::uint32_t alto;
};
constexpr Trabajo trabajos[] = {{"portada", "library_600x900.jpg", 600}, {"fondo", "library_hero.jpg", 900}};

std::string_view extension_de(std::string_view bytes) {
  const auto t = imagenes::tipo_imagen(bytes);
  if (t == "image/webp")
    return "webp";
  if (t == "image/avif")
    return "avif";
  if (t == "image/png")
    return "png";
  if (t == "image/gif")
    return "gif";
  return "jpg";
}

enum class Imagenes { hechas, sin_respuesta };

// Each kind not yet stored, from the first candidate that answers with an image. An address that gets no
// answer at all stops this offer's image work: the next refresh tries again.
Imagenes descargar_imagenes(const fs::path& carpeta_oferta, const Oferta& o, std::optional<std::uint64_t> appid) {
  for (const auto& t : trabajos) {
    // Images already stored are skipped, so a later attempt fetches only the missing kind.
    if (buscar_portada_guardada(carpeta_oferta, t.tipo))
      continue;
    std::vector<std::string> candidatas;
    if (appid)
      candidatas.push_back(direcciones::direccion(direcciones::Servicio::activos_steam) +
                           "/store_item_assets/steam/apps/" + std::to_string(*appid) + "/" + t.activo);
    // The offer's own picture is the second choice for both kinds, the background included, and
    // the only one without an appid.
    if (o.portada)
      candidatas.push_back(*o.portada);
    for (const auto& url : candidatas) {
      if (!url.starts_with("https://"))
        continue;
      http::Peticion p;
      p.url = url;
      p.conexion = 20s;
      p.total = 20s;
      p.solo_https = true;
      p.limite_cuerpo = maximo_bytes_imagen;
      const auto r = http::enviar(p);
      if (!r)
        return Imagenes::sin_respuesta;
      // An image cut at the cap is not the image: nothing of it is kept.
      if (!r->exito() || r->cortado || !imagenes::tipo_imagen(r->cuerpo))
        continue;
      auto bytes = imagenes::reducir_imagen(r->cuerpo, 1280, t.alto);
      // Judged from the reduced bytes, not from the address, so the extension fits what is
      // written.
      const auto ext = extension_de(bytes);
      escribir_atomico(carpeta_oferta / (std::string(t.tipo) + "." + std::string(ext)), bytes);
      break;
    }
  }
  // Also reached when no candidate gave an image: only a missing answer counts as a failure, so a
  // sheet can be complete without pictures.
  return Imagenes::hechas;
}

void construir_ficha(const fs::path& carpeta_oferta, Ficha& f) {
  crear_carpeta(carpeta_oferta);
  const auto datos = carpeta_datos();
  if (!datos)
    return;
  const Oferta& o = f.oferta;
  if (!f.appid) {
    // A Steam offer's id already carries its appid; only offers with other ids are looked up by
    // title.
    if (o.id.starts_with("steam:"))
      f.appid = appid_de_id(o.id);
    else {
      auto cache = portadas::leer_cache_portadas(*datos);
      f.appid = portadas::buscar_appid_steam(cache, o.nombre);
    }
  }
  bool fallo = false;
  if (f.appid) {
    auto fichas = catalogo::leer_fichas(*datos);
    // A missing description does not mark the sheet as failed, while missing requirements do.
    if (const auto d = catalogo::leer_ficha_steam(fichas, std::to_string(*f.appid))) {
      f.descripcion = d->descripcion;
      f.generos = d->generos;
      f.desarrolladores = d->desarrolladores;
    }
    if (const auto r = requisitos::requisitos_steam(*f.appid)) {
      f.minimo = r->minimo;
      f.recomendado = r->recomendado;
    } else {
      fallo = true;
    }
  }
  // Epic's own requirements are a fallback, used only when Steam gave no level and did not fail.
  // After a failure the next refresh asks Steam again.
  if (!fallo && !f.minimo && !f.recomendado && o.tienda == "Epic Games") {
    const auto e = requisitos::requisitos_epic(o.nombre, portadas::normalizar_titulo(o.nombre));
    if (e.estado == requisitos::NivelesEpic::Estado::encontrado && (e.minimo || e.recomendado)) {
      f.minimo = e.minimo;
      f.recomendado = e.recomendado;
    }
  }
  if (descargar_imagenes(carpeta_oferta, o, f.appid) == Imagenes::sin_respuesta)
    fallo = true;
  // The caller saves the sheet either way, so what was found is kept while an incomplete sheet
  // waits for the next refresh.
  f.completa = !fallo;
}

std::uint64_t tamano_de(const fs::path& carpeta) {
  std::uint64_t total = 0;
  std::error_code ec;
  for (fs::directory_iterator it(carpeta, ec), fin; !ec && it != fin; it.increment(ec)) {
    std::error_code e2;
    const auto n = it->is_regular_file(e2) ? it->file_size(e2) : 0;
    // file_size returns the largest possible number on failure, so the error code decides whether
    // n is added. Subfolders are not counted.
    total += e2 ? 0 : n;
  }
  return total;
}

void limpiar_carpetas(const fs::path& carpeta) {
  // The whole list, ended offers included, because a folder outlives its offer by the grace
  // period.
  const auto todas = leer_ofertas(carpeta);
  const auto ahora = reloj::unix_segundos();
  struct Guardada {
    fs::path ruta;
    std::int64_t fin;
    std::uint64_t tamano;
  };
  std::vector<Guardada> guardadas;
  std::error_code ec;
  for (fs::directory_iterator it(carpeta, ec), fin; !ec && it != fin; it.increment(ec)) {
    std::error_code e2;
    if (!it->is_directory(e2) || it->is_symlink(e2))
      continue;
    const auto nombre = it->path().filename().string();
    const auto o = std::ranges::find_if(todas, [&](const Oferta& x) { return clave_oferta(x) == nombre; });
    const auto fin_o = o == todas.end() ? std::nullopt : fin_oferta(*o);
    if (o == todas.end() || (fin_o && *fin_o + gracia_ofertas_terminadas < ahora)) {
      fs::remove_all(it->path(), e2);
      continue;
    }
    // An offer without an end gets the largest time, so it sorts first and is the last to lose its
    // folder to the limits.
    guardadas.push_back({it->path(), fin_o.value_or(std::numeric_limits<std::int64_t>::max()), tamano_de(it->path())});
  }
  std::ranges::stable_sort(guardadas, [](const Guardada& a, const Guardada& b) { return a.fin > b.fin; });
  std::size_t conservadas = 0;
  std::uint64_t bytes = 0;
  for (const auto& g : guardadas) {
    // The latest ends come first, so the limits fall on the offers that end soonest. A folder that
    // does not fit is removed without ending the loop: with a limit of 100, sizes 60, 50 and 30
    // would keep 60 and 30.
    if (conservadas >= maximo_carpetas_ofertas || bytes + g.tamano > maximo_bytes_ofertas) {
      std::error_code e2;
      fs::remove_all(g.ruta, e2);
      continue;
    }
    ++conservadas;
    bytes += g.tamano;
  }
}

void avisar_nuevas(const fs::path& carpeta, const std::vector<Oferta>& ofertas) {
  std::lock_guard l(cerrojo_vistos());
  const fs::path ruta = carpeta / "vistos.json";
  std::error_code ec;
  // Without this file no notice is shown, but the ids are still recorded, so a first run does not
  // announce the whole list and later runs announce only what was added.
  const bool existia = fs::exists(fs::symlink_status(ruta, ec));
  auto anunciados = leer_lista_json(ruta);
  const auto ajustes = leer_ajustes_lootqor(carpeta);
  std::vector<const Oferta*> nuevas;
  for (const auto& o : ofertas)
    if (es_nueva_oferta(anunciados, ajustes, o))
      nuevas.push_back(&o);
  if (nuevas.empty())
    return;
  if (existia && leer_ajustes_lootqor(carpeta).avisos) {
    std::string cuerpo;
    if (nuevas.size() == 1) {
      cuerpo = rellenar_plantilla(tr("Gratis para quedártelo: {nombre} ({tienda})"),
                                  {{"nombre", nuevas[0]->nombre}, {"tienda", nuevas[0]->tienda}});
    } else {
      std::string nombres;
      // At most four titles are named, while the count in the message covers all.
      for (std::size_t i = 0; i < nuevas.size() && i < 4; ++i)
        nombres += (i ? ", " : "") + nuevas[i]->nombre;
      cuerpo = rellenar_plantilla(tr("{n} juegos gratis nuevos: {nombres}"),
                                  {{"n", std::to_string(nuevas.size())}, {"nombres", nombres}});
    }
    plataforma::mostrar_aviso("LootQor", cuerpo);
  }
  // Recorded even when notices are off, so turning them on does not announce old offers. Offers of
  // hidden stores are not recorded and count as new once the store is shown again.
  for (const auto* o : nuevas)
    anunciados.push_back(o->id);
  // Ids are appended, so the oldest are at the front: of 503, the first 3 go.
  if (anunciados.size() > maximo_ids_vistos)
    anunciados.erase(anunciados.begin(), anunciados.end() - maximo_ids_vistos);
  guardar_lista_json(ruta, anunciados);
}

void refrescar(const fs::path& carpeta) {
  crear_carpeta(carpeta);
  // The stored list is replaced only by an answer that holds an "ofertas" array.
  if (const auto fila = contribuir::consultar_backend("gratis", "datos"); fila && *fila && (*fila)->is_object()) {
    const auto d = (*fila)->find("datos");
    if (d != (*fila)->end() && d->is_object()) {
      const auto o = d->find("ofertas");
      if (o != d->end() && o->is_array())
        escribir_atomico(carpeta / "lista.json", json::compacto(*d));
    }
  }
  // Only ended offers are left out here; those of hidden stores get their sheets too.
  const auto ofertas = quitar_terminadas(leer_ofertas(carpeta), reloj::unix_segundos());
  // Sent before the slow work, so the new list can be shown while the sheets are still being
  // built.
  plataforma::emitir("lootqor", json::Valor(nullptr));
  std::size_t construidas = 0;
  for (const auto& o : ofertas) {
    // Asked before each offer. Leaving the loop still lets the cleaning and the notices below run.
    if (ventana_nativa_activa())
      break;
    const fs::path carpeta_oferta = carpeta / clave_oferta(o);
    Ficha f = leer_ficha_oferta(carpeta_oferta).value_or(Ficha{});
    // Complete sheets also take the offer's current data, such as a changed end date, and are
    // saved again.
    f.oferta = o;
    if (!f.completa) {
      ++construidas;
      construir_ficha(carpeta_oferta, f);
    }
    guardar_ficha_oferta(carpeta_oferta, f);
    if (construidas > 0 && construidas % 4 == 0)
      plataforma::emitir("lootqor", json::Valor(nullptr));
  }
  limpiar_carpetas(carpeta);
  avisar_nuevas(carpeta, ofertas);
  plataforma::emitir("lootqor", json::Valor(nullptr));
  emitir_ofertas_nuevas(carpeta);
}

}  // namespace

std::atomic<bool>& ofertas_actualizando() {
  static std::atomic<bool> a{false};
  return a;
}

UltimaActualizacion& ultima_actualizacion_ofertas() {
  static UltimaActualizacion u;
  return u;
}

void fijar_ventana_nativa(std::function<bool()> activa) {
  std::lock_guard l(cerrojo_ventana);
  ventana_nativa = std::move(activa);
}

// Due when no start is recorded or 900 seconds have passed since the last. The answer can be
// outdated by the time it is used; the exchange in actualizar_ofertas settles who runs.
bool refresco_debido() {
  bool toca = false;
  {
    auto& u = ultima_actualizacion_ofertas();
    std::lock_guard l(u.m);
    toca = !u.inicio || reloj::monotono() - *u.inicio >= 900s;
  }
  return toca && !ofertas_actualizando().load();
}

void actualizar_ofertas() {
  // Testing and raising the flag in one step means that of two simultaneous calls only one goes
  // on.
  if (ofertas_actualizando().exchange(true))
    return;
  // Lowers the flag on every way out, exceptions included. It is declared after the test so that a
  // call turned away does not lower the flag of the one running.
  struct Bajar {
    ~Bajar() { ofertas_actualizando().store(false); }
  } bajar;
  // With the window active the refresh would stop before its offers, so the start is not recorded
  // and another refresh does not have to wait for it.
  if (!ventana_nativa_activa()) {
    auto& u = ultima_actualizacion_ofertas();
    std::lock_guard l(u.m);
    u.inicio = reloj::monotono();
  }
  if (const auto carpeta = carpeta_ofertas())
    refrescar(*carpeta);
}

}  // namespace zidivur::lootqor
