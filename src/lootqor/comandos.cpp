/*
 * Answers the offers view: lists the stored offers, gives their details, opens them, records which
 * ones the user has and keeps the view's settings. The command bodies find the offers folder and
 * gather the library, the launchers present and the PC's scores, then hand them to functions that
 * take all of it as arguments. Settings, marks and seen offers are separate stored data, each with
 * its own lock, held from the read to the save. An offer is named by its key and looked up again
 * at each use, so a key from an old list can fail.
 */
#include "lootqor/comandos.h"

#include <algorithm>
#include <set>
#include <thread>

#include "comandos/comandos.h"
#include "comunidad/fps/estimar.h"
#include "imagenes/imagenes.h"
#include "lootqor/obtenido.h"
#include "lootqor/refresco.h"
#include "nucleo/archivos.h"
#include "nucleo/tareas.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "plataforma/abridor.h"
#include "requisitos/comandos/comandos.h"
#include "tiendas/biblioteca.h"
#include "tiendas/comandos.h"
#include "tiendas/lutris.h"
#include "tiendas/ankama.h"
#include "tiendas/steam.h"

namespace zidivur::lootqor {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using texto::minusculas;

namespace {

constexpr std::string_view anfitrion_steam = "store.steampowered.com";
constexpr std::string_view anfitrion_epic = "store.epicgames.com";

// "620/abc" gives "620"; text that does not begin with a digit gives an empty string, which
// callers treat as no id.
std::string digitos_iniciales(std::string_view t) {
  std::size_t n = 0;
  while (n < t.size() && t[n] >= '0' && t[n] <= '9')
    ++n;
  return std::string(t.substr(0, n));
}

// The part after the first occurrence of `marca`, up to the next one.
std::optional<std::string_view> tras(std::string_view t, std::string_view marca) {
  const auto p = t.find(marca);
  if (p == std::string_view::npos)
    return std::nullopt;
  auto resto = t.substr(p + marca.size());
  // Without a second mark, find returns npos and substr keeps everything to the end.
  return resto.substr(0, resto.find(marca));
}

// Works on a copy of the games. When the library in memory gives no answer or holds no games, the
// one saved on the disk is used; without that either, the result is empty.
std::vector<tiendas::Juego> juegos_de_biblioteca(tiendas::Biblioteca& b) {
  auto copia = b.con([](const auto& mapa) {
    std::vector<tiendas::Juego> r;
    for (const auto& [id, j] : mapa)
      r.push_back(j);
    return r;
  });
  if (copia && !copia->empty())
    return std::move(*copia);
  if (const auto datos = archivos::carpeta_datos())
    if (auto g = tiendas::leer_biblioteca(*datos))
      return std::move(*g);
  return {};
}

// Compares recomputed keys over leer_ofertas, not over the ofertas_con_ajustes that the list
// shows, so finding an offer does not depend on the settings.
std::optional<Oferta> oferta_listada(const fs::path& carpeta, std::string_view clave) {
  for (auto& o : leer_ofertas(carpeta))
    if (clave_oferta(o) == clave)
      return std::move(o);
  return std::nullopt;
}

json::Valor ajustes_json(const AjustesOfertas& a) {
  return json::Valor(a);
}

json::Valor lootqor_lista(tiendas::Biblioteca& biblioteca) {
  const auto carpeta = carpeta_ofertas();
  if (!carpeta)
    return json::Valor::array();
  // The refresh runs on a detached thread, so the list is answered from what is stored without
  // waiting for the refresh to end.
  if (refresco_debido())
    std::thread(actualizar_ofertas).detach();
  return items_ofertas(*carpeta, lanzadores_presentes(), juegos_de_biblioteca(biblioteca), requisitos::puntos_guardados());
}

json::Valor lootqor_detalle(std::string carpeta_oferta) {
  // The argument becomes part of a path below, so it has to pass as a slug before being joined to
  // the folder.
  if (!imagenes::slug_valido(carpeta_oferta))
    return nullptr;
  const auto carpeta = carpeta_ofertas();
  if (!carpeta)
    return nullptr;
  const auto f = leer_ficha_oferta(*carpeta / carpeta_oferta);
  if (!f)
    return nullptr;
  json::Valor r = json::Valor::object();
  r["minimo"] = f->minimo;
  r["recomendado"] = f->recomendado;
  r["nivel"] = nivel_ficha(f, requisitos::puntos_guardados());
  // The offer is not a library game: no key of its own, so only its title can find community figures.
  const auto e = comunidad::estimar_fps("", f->oferta.nombre, comunidad::ParRequisitos{f->minimo, f->recomendado});
  r["estimacion"] = e ? comunidad::a_json(*e) : json::Valor(nullptr);
  return r;
}

tareas::Tarea<Resultado<json::Valor>> lootqor_abrir(std::string clave, bool en_app, bool recordar) {
  const auto carpeta = carpeta_ofertas();
  if (!carpeta)
    co_return fallo("sin carpeta");
  // The lambda captures by reference. That works because the parameters and locals live in the
  // coroutine's frame, which stays alive while this await is pending.
  const auto resultado = co_await tareas::en_bloqueante([&]() -> Resultado<void> {
    const auto o = oferta_listada(*carpeta, clave);
    if (!o)
      return fallo(std::string(tr("Esta oferta ya no está")));
    std::string direccion;
    if (en_app) {
      // The application's address is used only if that store's launcher is present; otherwise
      // `direccion` stays empty and the web link below takes over.
      const auto enlace = enlace_oferta(*o);
      const auto presentes = lanzadores_presentes();
      if (enlace && std::ranges::find(presentes, enlace->first) != presentes.end())
        direccion = enlace->second;
    }
    if (direccion.empty()) {
      // Only an https link is passed to the desktop. The check covers the offer's own link;
      // application addresses start with a scheme fixed in enlace_oferta.
      if (!o->enlace.starts_with("https://"))
        return fallo(std::string(tr("Enlace no permitido")));
      direccion = o->enlace;
    }
    if (recordar) {
      // Saves what was asked for, not what was used: with `en_app` set and no launcher, "app" is
      // stored although the web page opens. It happens before opening, so a failure to open does
      // not undo it.
      std::lock_guard l(cerrojo_ajustes());
      auto a = leer_ajustes_lootqor(*carpeta);
      a.abrir_en = en_app ? "app" : "web";
      guardar_ajustes_lootqor(*carpeta, a);
    }
    return plataforma::abrir_direccion(direccion);
  });
  if (!resultado)
    co_return std::unexpected(resultado.error());
  co_return json::Valor(nullptr);
}

json::Valor lootqor_ajustes() {
  const auto carpeta = carpeta_ofertas();
  return ajustes_json(carpeta ? leer_ajustes_lootqor(*carpeta) : AjustesOfertas{});
}

void lootqor_cambiar(std::optional<bool> avisos, std::optional<std::string> abrir_en,
                     std::optional<json::Valor> ocultas) {
  const auto carpeta = carpeta_ofertas();
  if (!carpeta)
    return;
  // No list means leave the hidden stores as they are, while a list without strings clears them.
  // Elements that are not strings are dropped.
  std::optional<std::vector<std::string>> lista;
  if (ocultas) {
    lista.emplace();
    for (const auto& e : *ocultas)
      if (e.is_string())
        lista->push_back(e.get<std::string>());
  }
  cambiar_ajustes(*carpeta, avisos, std::move(abrir_en), std::move(lista));
}

Resultado<void> lootqor_marcar(std::string clave, bool obtenido, tiendas::Biblioteca& biblioteca) {
  const auto carpeta = carpeta_ofertas();
  if (!carpeta)
    return fallo("sin carpeta");
  return marcar_oferta(*carpeta, clave, obtenido, juegos_de_biblioteca(biblioteca));
}

std::int64_t lootqor_nuevos() {
  const auto carpeta = carpeta_ofertas();
  return carpeta ? leer_vistas(*carpeta) : 0;
}

void lootqor_visto() {
  if (const auto carpeta = carpeta_ofertas())
    marcar_vistas(*carpeta);
}

tareas::Tarea<Resultado<json::Valor>> lootqor_actualizar() {
  // Unlike lootqor_lista, this waits for the refresh to end. An exception from the work becomes
  // the command's error instead of leaving the coroutine.
  try {
    co_await tareas::en_bloqueante([] { tarea_actualizar_comprobar(); });
  } catch (const std::exception& e) {
    co_return fallo(e.what());
  }
  co_return json::Valor(nullptr);
}

tareas::Tarea<Resultado<json::Valor>> lootqor_comprobar(std::string clave) {
  const auto carpeta = carpeta_ofertas();
  if (!carpeta)
    co_return fallo("sin carpeta");
  try {
    // `clave` is a by-value parameter, so the reference captured here lasts until the check has
    // finished.
    co_return json::Valor(co_await tareas::en_bloqueante([&] { return comprobar_ofertas(*carpeta, clave); }));
  } catch (const std::exception& e) {
    co_return fallo(e.what());
  }
}

}  // namespace

std::optional<std::pair<std::string, std::string>> enlace_oferta(const Oferta& o) {
  if (o.tienda == "Steam") {
    std::string appid;
    if (o.id.starts_with("steam:"))
      appid = digitos_iniciales(std::string_view(o.id).substr(6));
    else if (const auto t = tras(o.enlace, std::string(anfitrion_steam) + "/app/"))
      appid = digitos_iniciales(*t);
    if (appid.empty())
      return std::nullopt;
    return std::pair<std::string, std::string>("steam", "steam://store/" + appid);
  }
  if (o.tienda == "Epic Games") {
    const std::string inicio = "https://" + std::string(anfitrion_epic) + "/";
    if (!o.enlace.starts_with(inicio))
      return std::nullopt;
    // The slash put back in front lets "/p/" match when it comes right after the host: "p/juego"
    // becomes "/p/juego". With a language before it, "es/p/juego?x=1" leaves "juego?x=1".
    const std::string resto = "/" + o.enlace.substr(inicio.size());
    const auto t = tras(resto, "/p/");
    if (!t)
      return std::nullopt;
    // Keeps letters, digits, "_" and "-", so "juego?x=1" ends as "juego" and no query reaches the
    // application's address. The cast matters because isalnum is undefined for negative char
    // values.
    std::size_t n = 0;
    while (n < t->size() && (std::isalnum(static_cast<unsigned char>((*t)[n])) || (*t)[n] == '_' || (*t)[n] == '-'))
      ++n;
    if (n == 0)
      return std::nullopt;
    return std::pair<std::string, std::string>("epic", "com.epicgames.launcher://store/p/" + std::string(t->substr(0, n)));
  }
  return std::nullopt;
}

// These ids are compared with the first half of enlace_oferta's result, so both must spell a store
// alike. Lutris counts only when it has at least one game.
std::vector<std::string> lanzadores_presentes() {
  std::vector<std::string> r;
  if (tiendas::ruta_steam())
    r.push_back("steam");
  if (!tiendas::juegos_lutris().empty())
    r.push_back("lutris");
  if (tiendas::buscar_launcher_ankama())
    r.push_back("ankama");
  return r;
}

std::string nivel_ficha(const std::optional<Ficha>& f, const std::optional<requisitos::PuntosEquipo>& pc) {
  if (!f || !pc)
    return "sin_datos";
  // Only the two requirement blocks are filled in; the other fields of the entry keep their
  // defaults.
  requisitos::Entrada e;
  e.minimo = f->minimo;
  e.recomendado = f->recomendado;
  return std::string(requisitos::nivel_requisitos(*pc, e));
}

json::Valor items_ofertas(const fs::path& carpeta, const std::vector<std::string>& lanzadores,
                          const std::vector<tiendas::Juego>& juegos, const std::optional<requisitos::PuntosEquipo>& pc) {
  // The lock covers just the reading of the marks. The sheets and images below are read without
  // it, from this copy.
  const auto marcas = [&] {
    std::lock_guard l(cerrojo_marcas());
    return leer_marcas_ofertas(carpeta);
  }();
  struct Item {
    json::Valor j;
    bool obtenido;
    std::optional<std::int64_t> fin;
    // The lower-case title, computed once per item instead of at every comparison.
    std::string orden;
  };
  std::vector<Item> items;
  for (const auto& o : ofertas_con_ajustes(carpeta)) {
    const auto clave = clave_oferta(o);
    const fs::path carpeta_oferta = carpeta / clave;
    const auto f = leer_ficha_oferta(carpeta_oferta);
    const auto tienda = std::string(id_tienda_oferta(o.tienda));
    const auto enlace = enlace_oferta(o);
    const bool detectado = en_biblioteca_tienda(o, f ? f->appid : std::nullopt, juegos);
    const auto marca = marcas.find(clave_marca_oferta(o));
    // A mark by the user overrides detection both ways: a stored false shows a detected game as
    // not obtained. Both values go to the view.
    const bool obtenido = marca != marcas.end() ? marca->second : detectado;
    const auto fin = fin_oferta(o);
    json::Valor j = json::Valor::object();
    j["carpeta"] = clave;
    j["nombre"] = o.nombre;
    j["tienda"] = tienda;
    j["tienda_nombre"] = o.tienda;
    j["fin"] = fin;
    j["fuente"] = o.fuente;
    j["generos"] = f ? f->generos : std::vector<std::string>{};
    j["desarrolladores"] = f ? f->desarrolladores : std::vector<std::string>{};
    j["descripcion"] = f ? f->descripcion : std::string();
    j["nivel"] = nivel_ficha(f, pc);
    const auto imagenes = imagenes_guardadas(carpeta_oferta);
    const auto ruta = [&](const std::optional<std::string>& n) {
      return n ? json::Valor("_gratis/" + clave + "/" + *n) : json::Valor(nullptr);
    };
    j["portada"] = ruta(imagenes.portada);
    j["fondo"] = ruta(imagenes.fondo);
    j["en_app"] = enlace && std::ranges::find(lanzadores, enlace->first) != lanzadores.end();
    j["obtenido"] = obtenido;
    j["detectado"] = detectado;
    j["vigilable"] = tienda_vigilable(tienda);
    items.push_back({std::move(j), obtenido, fin, minusculas(o.nombre)});
  }
  std::ranges::stable_sort(items, [](const Item& a, const Item& b) {
    if (a.obtenido != b.obtenido)
      return !a.obtenido;
    // Ends of 5, none and 3 come out as 3, 5, none. If just one item lacks an end, the other goes
    // first; two without an end compare equal and go on to the title.
    if (a.fin != b.fin) {
      if (!a.fin || !b.fin)
        return a.fin.has_value();
      return *a.fin < *b.fin;
    }
    return a.orden < b.orden;
  });
  json::Valor r = json::Valor::array();
  for (auto& i : items)
    r.push_back(std::move(i.j));
  return r;
}

Resultado<void> marcar_oferta(const fs::path& carpeta, std::string_view clave, bool obtenido,
                              const std::vector<tiendas::Juego>& juegos) {
  const auto o = oferta_listada(carpeta, clave);
  if (!o)
    return fallo(std::string(tr("Esta oferta ya no está")));
  const auto f = leer_ficha_oferta(carpeta / clave_oferta(*o));
  const bool detectado = en_biblioteca_tienda(*o, f ? f->appid : std::nullopt, juegos);
  // Detection is finished before locking. The lock then spans read, change and save, so two marks
  // made at once cannot overwrite each other.
  std::lock_guard l(cerrojo_marcas());
  auto marcas = leer_marcas_ofertas(carpeta);
  poner_marca_oferta(marcas, clave_marca_oferta(*o), obtenido, detectado);
  guardar_marcas_ofertas(carpeta, marcas);
  return {};
}

void cambiar_ajustes(const fs::path& carpeta, std::optional<bool> avisos, std::optional<std::string> abrir_en,
                     std::optional<std::vector<std::string>> ocultas) {
  {
    // The inner block frees the lock before the new offers are announced. Only the values given
    // are changed; the rest are written back as read.
    std::lock_guard l(cerrojo_ajustes());
    auto a = leer_ajustes_lootqor(carpeta);
    if (avisos)
      a.avisos = *avisos;
    // An empty text is accepted along with "web" and "app"; another value is ignored and the
    // stored one stays.
    if (abrir_en && (abrir_en->empty() || *abrir_en == "web" || *abrir_en == "app"))
      a.abrir_en = *abrir_en;
    if (ocultas) {
      std::vector<std::string> v;
      // Entries over 20 bytes are skipped and the first 20 that fit are kept. The limit applies
      // before repeats are removed, so repeats use up places.
      for (auto& e : *ocultas)
        if (e.size() <= 20 && v.size() < 20)
          v.push_back(std::move(e));
      // unique removes only neighbouring repeats, so it needs the sort: steam, epic, steam becomes
      // epic, steam.
      std::ranges::sort(v);
      v.erase(std::unique(v.begin(), v.end()), v.end());
      a.ocultas = std::move(v);
    }
    guardar_ajustes_lootqor(carpeta, a);
  }
  emitir_ofertas_nuevas(carpeta);
}

void marcar_vistas(const fs::path& carpeta) {
  {
    std::lock_guard l(cerrojo_vistas());
    auto vistas = leer_lista_json(carpeta / "vistas.json");
    // The set answers whether an id was seen; the vector keeps the order of arrival, which the
    // trimming below depends on.
    std::set<std::string> ya(vistas.begin(), vistas.end());
    bool nuevas = false;
    for (const auto& o : ofertas_con_ajustes(carpeta))
      if (ya.insert(o.id).second) {
        vistas.push_back(o.id);
        nuevas = true;
      }
    if (nuevas) {
      // New ids go at the back, so cutting from the front forgets the oldest: with three over the
      // limit, the first three go.
      if (vistas.size() > maximo_ids_vistos)
        vistas.erase(vistas.begin(), vistas.end() - maximo_ids_vistos);
      guardar_lista_json(carpeta / "vistas.json", vistas);
    }
  }
  // Announced even when no id was new, and outside the lock.
  emitir_ofertas_nuevas(carpeta);
}

void registrar_comandos() {
  comandos::registrar<"lootqor_lista">(lootqor_lista);
  comandos::registrar<"lootqor_detalle">(lootqor_detalle);
  comandos::registrar<"lootqor_abrir">(lootqor_abrir);
  comandos::registrar<"lootqor_ajustes">(lootqor_ajustes);
  comandos::registrar<"lootqor_cambiar">(lootqor_cambiar);
  comandos::registrar<"lootqor_marcar">(lootqor_marcar);
  comandos::registrar<"lootqor_nuevos">(lootqor_nuevos);
  comandos::registrar<"lootqor_visto">(lootqor_visto);
  comandos::registrar<"lootqor_actualizar">(lootqor_actualizar);
  comandos::registrar<"lootqor_comprobar">(lootqor_comprobar);
}

}  // namespace zidivur::lootqor
