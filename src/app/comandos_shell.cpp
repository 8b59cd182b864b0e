/*
 * Holds the bodies of the page commands that act on the shell itself: settings, language, links,
 * windows, power and restart. Work on windows and the tray goes through en_hilo_gui_y_esperar,
 * which runs a lambda on the GUI thread and waits for its result, so the lambdas may capture
 * locals by reference. Changes to the settings go through general_modificar, and its error is
 * passed on to the page. Addresses from the page must pass enlace_permitido before they are
 * opened.
 */
#include "app/comandos_shell.h"

#include <malloc.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <sstream>

#include "app/autoarranque.h"
#include "app/configuracion.h"
#include "app/eleccion.h"
#include "app/estados.h"
#include "app/general.h"
#include "app/ventana_principal.h"
#include "comandos/comandos.h"
#include "contexto/contexto.h"
#include "nucleo/archivos.h"
#include "nucleo/direcciones.h"
#include "nucleo/hilos.h"
#include "nucleo/proceso.h"
#include "nucleo/raices.h"
#include "nucleo/reloj.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "plataforma/abridor.h"
#include "plataforma/aplicacion.h"
#include "plataforma/bandeja.h"
#include "plataforma/estado_ventanas.h"
#include "plataforma/gui.h"
#include "plataforma/ventana.h"
#include "sesiones/vigilante.h"
#include "contribuir/ajustes.h"
#include "contribuir/transporte.h"
#include "fps/servicio.h"
#include "contribuir/ciclo.h"
#include "replay/ajustes/estado.h"

namespace zidivur::app {
namespace {

namespace fs = std::filesystem;

using comandos::Llamante;
using plataforma::en_hilo_gui_y_esperar;

struct Url {
  std::string esquema, anfitrion, ruta;
  bool usuario = false;
};

std::optional<Url> partir_url(std::string_view u) {
  const auto esq = u.find("://");
  if (esq == std::string_view::npos)
    return std::nullopt;
  Url r;
  r.esquema = std::string(u.substr(0, esq));
  auto resto = u.substr(esq + 3);
  const auto fin = resto.find_first_of("/?#");
  auto autoridad = resto.substr(0, fin);
  r.ruta = fin == std::string_view::npos ? std::string("/") : std::string(resto.substr(fin));
  if (r.ruta.front() != '/')
    r.ruta.insert(r.ruta.begin(), '/');
  r.usuario = autoridad.find('@') != std::string_view::npos;
  for (auto& c : r.esquema)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  r.anfitrion = std::string(autoridad);
  for (auto& c : r.anfitrion)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

// --- Bodies ---

json::Valor general_estado() {
  const auto g = general_leer();
  json::Valor r = json::Valor::object();
  r["bandeja"] = g.bandeja;
  // Taken from the autostart entry on disk, not from the stored settings; when its folder cannot
  // be found it reads as false.
  r["con_windows"] = autoarranque::activo().value_or(false);
  r["bienvenida"] = g.bienvenida;
  r["potato_al_iniciar"] = g.potato_al_iniciar;
  r["potato_plus"] = g.potato_plus;
  r["discord"] = g.discord;
  r["potato_al_jugar"] = g.potato_al_jugar;
  r["cerrar_ventana_al_jugar"] = g.cerrar_ventana_al_jugar;
  r["cerrar_chat_al_jugar"] = g.cerrar_chat_al_jugar;
  return r;
}

Resultado<void> cmd_configuracion_interfaz(json::Valor ajustes) {
  return configuracion_interfaz(ajustes);
}

// The presence code is woken only after the new value is stored; a failed save returns before
// that.
Resultado<void> discord_cambiar(bool activo) {
  if (auto g = general_modificar([activo](General& x) { x.discord = activo; }); !g)
    return std::unexpected(g.error());
  sesiones::despertar_presencia();
  return {};
}

Resultado<void> idioma_cambiar(std::string codigo) {
  const auto antes = std::string(idioma::idioma_actual());
  idioma::fijar_idioma(codigo);
  // Read back instead of trusting codigo, so what is compared and stored is the language really in
  // use after the change.
  const auto ahora = std::string(idioma::idioma_actual());
  if (ahora != antes)
    en_hilo_gui_y_esperar([] {
      if (auto b = plataforma::buscar_bandeja("zidivur"))
        b->fijar_menu(menu_bandeja());
    });
  // Compared with the stored value, not with antes: a language already in use but not yet stored
  // is still saved, and an equal one costs no write.
  if (general_leer().idioma != ahora)
    if (auto g = general_modificar([&ahora](General& x) { x.idioma = ahora; }); !g)
      return std::unexpected(g.error());
  return {};
}

// The order matters: bienvenida is set only after the contribution steps succeed, so an error
// there leaves the welcome unfinished. A failure in the last call comes after the flag is already
// stored.
Resultado<void> bienvenida_terminar(bool con_windows, bool contribuir, Biblioteca& biblioteca) {
  if (auto r = contribuir::contribuir_activar(contribuir); !r)
    return r;
  if (contribuir) {
    auto juegos = tiendas::copiar_juegos_json(biblioteca);
    if (!juegos)
      return fallo(juegos.error());
    contribuir::bucle_contribuir(std::move(*juegos), true);
  }
  const auto g = general_modificar([](General& x) { x.bienvenida = true; });
  if (!g)
    return std::unexpected(g.error());
  // The page sends no tray choice here, so the stored bandeja is handed back as it is.
  return general_cambiar(g->bandeja, con_windows);
}

Resultado<void> test_bienvenida() {
  if (auto g = general_modificar([](General& x) { x.bienvenida = false; }); !g)
    return std::unexpected(g.error());
  return {};
}

Resultado<void> abrir_datos() {
  const auto datos = archivos::carpeta_datos();
  if (!datos)
    return fallo("No se encuentra la carpeta de datos de ZidiVur");
  return en_hilo_gui_y_esperar([&] { return plataforma::abrir_carpeta(*datos); });
}

Resultado<void> abrir_web(std::string url) {
  if (!enlace_permitido(url, enlaces_permitidos()))
    return fallo(std::string(tr("Enlace no permitido")));
  return en_hilo_gui_y_esperar([&] { return plataforma::abrir_direccion(url); });
}

// The page opens its links by asking for them here, so an address pointed elsewhere by its environment
// variable moves the link and the allow-list of abrir_web together.
json::Valor enlaces_web() {
  using direcciones::Servicio;
  // Keep these in step with enlaces_permitidos, including the "/" added to the web address; a link
  // listed only here would be refused by abrir_web.
  return {{"web", direcciones::direccion(Servicio::web) + "/"},
          {"donar", direcciones::direccion(Servicio::donar)},
          {"patrocinio", direcciones::direccion(Servicio::patrocinio)},
          {"comunidad", direcciones::direccion(Servicio::comunidad)}};
}

// Gives null both when there is no data folder and when the file cannot be read, so the page has
// one empty case to handle.
json::Valor caja_dia() {
  const auto ruta = archivos::ruta_datos("caja_suerte.json");
  if (!ruta)
    return nullptr;
  return archivos::leer_json_datos(*ruta).value_or(nullptr);
}

Resultado<void> caja_dia_guardar(json::Valor dia) {
  if (const auto ruta = archivos::ruta_datos("caja_suerte.json");
      ruta && !archivos::escribir_atomico(*ruta, json::compacto(dia)))
    return fallo(texto_no_guardado());
  return {};
}

Resultado<void> play_qor_enfocar(const Llamante& l) {
  return en_hilo_gui_y_esperar([&]() -> Resultado<void> {
    // Looked up on the GUI thread by the caller's own name, so the command acts on the window that
    // asked; one already gone gives an error.
    auto v = plataforma::buscar_ventana(l.ventana);
    if (!v)
      return fallo("window not found");
    v->enfocar();
    return {};
  });
}

Resultado<void> ventana_pantalla_completa(bool activa, const Llamante& l) {
  return en_hilo_gui_y_esperar([&]() -> Resultado<void> {
    auto v = plataforma::buscar_ventana(l.ventana);
    if (!v)
      return fallo("window not found");
    v->fijar_pantalla_completa(activa);
    return {};
  });
}

void memoria_soltar() {
  auto& b = banderas();
  if (b.ventana_oculta.load())
    return;
  // fetch_add returns the old count, so adding 1 gives this call's own number. If this call gets 6
  // and another change makes it 7 within the 1.5 seconds, the thread of 6 does nothing, and a
  // burst of calls ends in one trim.
  const auto cuenta = b.cambios_ventana_oculta.fetch_add(1) + 1;
  hilos::lanzar("soltar", [cuenta] {
    reloj::dormir(std::chrono::milliseconds(1500));
    // Only while the window stayed as it was: give freed heap pages back to the system.
    if (banderas().cambios_ventana_oculta.load() == cuenta)
      malloc_trim(0);
  });
}

// Answers null or a pair: the view, then its detail, with null in second place when the view has
// none.
json::Valor vista_al_volver() {
  auto v = tomar_vista_pendiente();
  if (!v)
    return nullptr;
  json::Valor detalle = v->second ? json::Valor(*v->second) : json::Valor();
  return json::Valor::array({v->first, detalle});
}

bool cmd_puede_suspender() {
  return puede_suspender();
}

Resultado<void> sistema_energia(std::string accion) {
  // The page's word only selects a row, and the systemctl verb comes from this table. An unknown
  // word is refused before anything is saved or stopped.
  static constexpr std::pair<std::string_view, std::string_view> acciones[] = {
      {"cerrar", ""}, {"apagar", "poweroff"}, {"suspender", "suspend"}, {"reiniciar", "reboot"}};
  const auto it = std::find_if(std::begin(acciones), std::end(acciones), [&](auto& a) { return a.first == accion; });
  if (it == std::end(acciones))
    return fallo("acción desconocida: " + accion);
  // Suspending keeps the process and its windows alive, so only the other actions need the window
  // state stored first.
  if (accion != "suspender") {
    en_hilo_gui_y_esperar(plataforma::guardar_estado_ventanas);
    plataforma::terminar_guardado_ventanas();  // stored before the system goes down
  }
  if (accion == "cerrar") {
    en_hilo_gui_y_esperar([] { plataforma::salir(0); });
    return {};
  }
  auto r = proceso::ejecutar({.argumentos = {"systemctl", std::string(it->second)}});
  if (!r)
    return std::unexpected(r.error());
  if (r->exito())
    return {};
  // A failed suspend gets a fixed, translated message; the other actions report what systemctl
  // wrote to its error output.
  if (accion == "suspender")
    return fallo(std::string(tr("Este PC no deja suspenderse")));
  std::string error;
  for (std::size_t pos = 0; pos < r->error.size();) {
    std::size_t antes = pos;
    const char32_t c = texto::siguiente_caracter(r->error, pos);
    // A replacement character read from a single byte of 0x80 or more marks a byte that is not
    // valid UTF-8, and it is written out as U+FFFD. A real U+FFFD takes three bytes and is copied
    // as it stands. So the bytes 61 FF 62 become "a", U+FFFD, "b", and the message stays valid
    // text.
    if (c == U'\uFFFD' && pos == antes + 1 && static_cast<unsigned char>(r->error[antes]) >= 0x80)
      error += "\uFFFD";
    else
      error.append(r->error, antes, pos - antes);
  }
  return fallo(std::string(texto::recortar(error)));
}

// Never answers: once the restart is asked for, the bridge holds every answer back (inicio.cpp).
void reiniciar_zidivur() {
  // The frame-rate session and the replay are closed first, because nothing in this process runs
  // on after the restart.
  fps::registrar_sesion_fps();
  replay::detener_replay();
  en_hilo_gui_y_esperar([] {
    // Saved in the same GUI-thread step, before the restart is requested, while the windows still
    // exist.
    plataforma::guardar_estado_ventanas();
    plataforma::reiniciar();
  });
}

Resultado<int> test_borrar_caches() {
  const auto datos = archivos::carpeta_datos();
  if (!datos)
    return fallo("No se encuentra la carpeta de datos de ZidiVur");
  int borrados = 0;
  for (const char* n : {"portadas.json", "fichas.json", "requisitos.json", "bd_publica.json", "CorvalenZidiVur.db",
                        "corvalen_bd.json", "clasificacion.json", "fps_comunidad.json", "hardware_comunidad.json"}) {
    std::error_code ec;
    // A missing file and a failed removal both count as 0 and do not stop the loop; with three of
    // these files present and removable the answer is 3.
    borrados += fs::remove(*datos / n, ec) ? 1 : 0;
  }
  return borrados;
}

std::string version_app() {
  return std::string(contexto::Identidad{}.version);
}

}  // namespace

std::vector<std::string> enlaces_permitidos() {
  using direcciones::Servicio;
  return {direcciones::direccion(Servicio::web) + "/", direcciones::direccion(Servicio::donar),
          direcciones::direccion(Servicio::patrocinio), direcciones::direccion(Servicio::comunidad)};
}

namespace {
// The path, query and fragment of an address as written ("" when it has none).
std::string_view ruta_de(std::string_view url) {
  const auto inicio = url.find("://");
  if (inicio == std::string_view::npos)
    return {};
  const auto resto = url.substr(inicio + 3);
  const auto corte = resto.find_first_of("/?#");
  // Unlike partir_url, adds no "/": a prefix without a path yields "", which every path on that
  // host starts with, while a prefix ending in "/" needs the address to have that slash too.
  return corte == std::string_view::npos ? std::string_view() : resto.substr(corte);
}
}  // namespace

bool enlace_permitido(std::string_view url, const std::vector<std::string>& prefijos) {
  const auto u = partir_url(url);
  if (!u || u->usuario)
    return false;
  for (const auto& p : prefijos) {
    const auto q = partir_url(p);
    // Scheme and host first, exactly: a byte prefix would let "https://site.com.other.net" through.
    if (q && q->esquema == u->esquema && q->anfitrion == u->anfitrion && ruta_de(url).starts_with(ruta_de(p)))
      return true;
  }
  return false;
}

// The kernel lists the sleep states it supports as separate words, such as "freeze mem disk".
// Reading word by word matches "mem" exactly, and a file that cannot be opened gives false.
bool puede_suspender() {
  std::ifstream f(raices::sys() / "power" / "state");
  std::string palabra;
  while (f >> palabra)
    if (palabra == "mem")
      return true;
  return false;
}

// The bodies above are local to this file, so the page reaches them only through the names given
// here; a new body needs its own line.
void registrar_comandos_de_la_shell() {
  comandos::registrar<"general_estado">(general_estado);
  comandos::registrar<"general_cambiar">(general_cambiar);
  comandos::registrar<"configuracion_interfaz">(cmd_configuracion_interfaz);
  comandos::registrar<"configuracion_exportar">(configuracion_exportar);
  comandos::registrar<"configuracion_importar">(configuracion_importar);
  comandos::registrar<"discord_cambiar">(discord_cambiar);
  comandos::registrar<"idioma_cambiar">(idioma_cambiar);
  comandos::registrar<"bienvenida_terminar">(bienvenida_terminar);
  comandos::registrar<"test_bienvenida">(test_bienvenida);
  comandos::registrar<"abrir_datos">(abrir_datos);
  comandos::registrar<"abrir_web">(abrir_web);
  comandos::registrar<"enlaces_web">(enlaces_web);
  comandos::registrar<"caja_dia">(caja_dia);
  comandos::registrar<"caja_dia_guardar">(caja_dia_guardar);
  comandos::registrar<"reiniciar_zidivur">(reiniciar_zidivur);
  comandos::registrar<"sistema_energia">(sistema_energia);
  comandos::registrar<"puede_suspender">(cmd_puede_suspender);
  comandos::registrar<"play_qor_enfocar">(play_qor_enfocar);
  comandos::registrar<"ventana_pantalla_completa">(ventana_pantalla_completa);
  comandos::registrar<"memoria_soltar">(memoria_soltar);
  comandos::registrar<"vista_al_volver">(vista_al_volver);
  comandos::registrar<"test_borrar_caches">(test_borrar_caches);
  comandos::registrar<"version_app">(version_app);
  comandos::registrar<"comandos_sin_cuerpo">(comandos::sin_cuerpo);
  registrar_comandos_de_eleccion();
}

}  // namespace zidivur::app
