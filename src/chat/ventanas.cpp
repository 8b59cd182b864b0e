/*
 * Builds and manages the chat's web views: a bar and one view per service, hosted by the main
 * window when docked or by a free window otherwise. Views are found by label, and their creation,
 * placing and closing happen on the GUI thread, with callers from other threads waiting for it.
 * The active service, the panel state and the docked zone are shared values behind their own
 * locks. Opening a service creates what is missing, records the state, places the views and then
 * tells the page. Logging out empties the service's page before deleting its website data.
 */
#include "chat/ventanas.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <thread>

#include "chat/ajustes.h"
#include "nucleo/direcciones.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "plataforma/gui.h"
#include "plataforma/ventana.h"

namespace zidivur::chat {
namespace {
using plataforma::Rect;

constexpr std::string_view etiqueta_main = "main", etiqueta_chats = "chats", etiqueta_barra = "chats-barra",
                           etiqueta_fondo = "chats-fondo", etiqueta_opciones = "opciones-chat", prefijo = "chat-";
constexpr int alto_barra = 46;
constexpr int margen_libre = 5;


// Guards url_pagina; pagina() hands out a copy, so no caller keeps a reference into the guarded
// string.
std::mutex m_pagina;
std::string url_pagina = "zidivur://localhost/index.html";

std::string pagina() {
  std::lock_guard l(m_pagina);
  return url_pagina;
}

Protegido<bool>& panel_abierto() {
  static Protegido<bool> p{false};
  return p;
}

// The docked rectangle as x, y, width and height, last given by chat_zona. Until the first call it
// is empty and colocar_chats uses a default area.
Protegido<std::optional<std::array<double, 4>>>& zona_chat() {
  static Protegido<std::optional<std::array<double, 4>>> z;
  return z;
}

bool leer_panel() {
  return *panel_abierto().tomar();
}

void fijar_panel(bool abierto) {
  *panel_abierto().tomar() = abierto;
}

std::string activo() {
  return *servicio_activo().tomar();
}

// Matches service views alone: "chats", "chats-barra" and "chats-fondo" have an "s" where the
// prefix has its hyphen, so the windows, the bar and the background fall outside.
bool es_de_chat(std::string_view etiqueta) {
  return etiqueta.starts_with(prefijo);
}

// GUI thread.
std::vector<std::string> cargados_aqui() {
  std::vector<std::string> r;
  for (const auto& v : plataforma::vistas_abiertas())
    if (es_de_chat(v->etiqueta()))
      r.push_back(v->etiqueta().substr(prefijo.size()));
  return r;
}

void emitir_cargados(const std::vector<std::string>& lista) {
  emitir_evento("chat_cargados", json::Valor(lista));
}

void emitir_panel() {
  emitir_evento("chat_panel", json::Valor{{"abierto", leer_panel()}});
}

// The casts drop the fraction, so 244.9 becomes 244.
Rect redondeado(double x, double y, double ancho, double alto) {
  return {static_cast<int>(x), static_cast<int>(y), static_cast<int>(ancho), static_cast<int>(alto)};
}

std::shared_ptr<plataforma::VistaHija> vista_propia(plataforma::Ventana& anfitrion, std::string_view etiqueta,
                                                    std::string_view vista, Rect r) {
  plataforma::OpcionesVista o;
  o.etiqueta = std::string(etiqueta);
  o.url = pagina();
  o.rect = r;
  o.vista = std::string(vista);
  return plataforma::agregar_vista(anfitrion, o);
}

// GUI thread. The free window's rules: resized, it places the views; closed, it hides while the services
// are to stay connected, else it goes and says what is left loaded.
void enganchar_libre(plataforma::Ventana& v) {
  v.al_evento([](plataforma::EventoVentana e) {
    switch (e) {
      case plataforma::EventoVentana::redimensionada:
        colocar_chats();
        mostrar_chat_activo();
        return false;
      case plataforma::EventoVentana::cierre_pedido:
        // The setting is read at each close request, so a change applies to a window that is
        // already open. Returning true keeps the window, hidden with its views still loaded; false
        // lets it close.
        if (leer_ajustes_chat().mantener_al_cerrar) {
          if (auto w = plataforma::buscar_ventana(etiqueta_chats))
            w->ocultar();
          return true;
        }
        // Once the window and its views are gone.
        plataforma::en_hilo_gui([] {
          // Docked service views live in the main window and outlive this one, so they are still
          // reported. Undocked ones went with the free window, hence the empty list.
          emitir_cargados(leer_ajustes_chat().acoplado ? cargados_aqui() : std::vector<std::string>{});
        });
        return false;
      default:
        return false;
    }
  });
}

// GUI thread.
Resultado<void> crear_en_gui(std::string servicio, bool conectar) {
  // The service is chosen in order: the one asked for, the last active one, then Discord.
  if (servicio.empty())
    servicio = activo();
  if (servicio.empty())
    servicio = "discord";
  const auto direccion = direccion_servicio(servicio);
  if (!direccion)
    return fallo(std::string(tr("Servicio desconocido")));
  // The free window is made in either mode; the bar and the service views go to the host picked
  // further down, which depends on the docking setting.
  if (!plataforma::buscar_ventana(etiqueta_chats)) {
    plataforma::OpcionesVentana o;
    o.etiqueta = std::string(etiqueta_chats);
    o.titulo = "Chat · Corvalen ZidiVur";
    o.ancho = 1100;
    o.alto = 780;
    o.min_ancho = 520;
    o.min_alto = 480;
    o.decorada = false;
    o.sin_vista = true;
    o.fondo = {10, 10, 18, 255};
    auto w = plataforma::crear_ventana(o);
    if (!w)
      return fallo("no se pudo crear la ventana");
    const auto tam = w->interior().value_or(Rect{0, 0, 1100, 780});
    if (!vista_propia(*w, etiqueta_fondo, "fondo-chats", {0, 0, tam.ancho, tam.alto}))
      return fallo("no se pudo crear la vista " + std::string(etiqueta_fondo));
    enganchar_libre(*w);
  }
  const bool acoplado = leer_ajustes_chat().acoplado;
  auto anfitrion = plataforma::buscar_ventana(acoplado ? etiqueta_main : etiqueta_chats);
  if (!anfitrion || !anfitrion->viva())
    return fallo(std::string(tr("Sin ventana")));
  // The bar is created once and reused by later services. Its rectangle here is provisional, as is
  // that of the service view; colocar_chats sets the real ones below.
  if (!plataforma::buscar_vista(etiqueta_barra) && !vista_propia(*anfitrion, etiqueta_barra, "barra-chats", {0, 0, 100, alto_barra}))
    return fallo("no se pudo crear la vista " + std::string(etiqueta_barra));
  const std::string etiqueta = std::string(prefijo) + servicio;
  // Without conectar a view that does not exist is not created, yet the service still becomes the
  // active one and the bar is shown.
  if (!plataforma::buscar_vista(etiqueta) && conectar) {
    std::shared_ptr<plataforma::VistaHija> v;
    // An empty address marks a service drawn by the program's own page, which gets the service
    // name as its view. Any other service loads its web address, with navigation filtered by
    // es_url_externa.
    if (direccion->empty()) {
      v = vista_propia(*anfitrion, etiqueta, servicio, {0, 0, 100, 100});
    } else {
      plataforma::OpcionesVista o;
      o.etiqueta = etiqueta;
      o.url = *direccion;
      o.rect = {0, 0, 100, 100};
      o.pagina_propia = false;
      o.permitir = [](std::string_view url) { return es_url_externa(url); };
      v = plataforma::agregar_vista(*anfitrion, o);
    }
    if (!v)
      return fallo("no se pudo crear la vista " + etiqueta);
    // silenciar_servicio reaches existing views only, so a stored mute has to be applied again
    // when the view is created.
    const auto s = leer_ajustes_chat().silenciados;
    if (std::find(s.begin(), s.end(), servicio) != s.end())
      v->silenciar(true);
  }
  // The panel state must be set before emitir_panel below, which reads it back to build the event.
  if (leer_ajustes_chat().acoplado)
    fijar_panel(true);
  *servicio_activo().tomar() = servicio;
  colocar_chats();
  // The bar and the requested service are shown; the other services are hidden but stay loaded, so
  // switching back needs no new view.
  for (const auto& v : plataforma::vistas_abiertas()) {
    if (v->etiqueta() == etiqueta_barra || v->etiqueta() == etiqueta)
      v->mostrar();
    else if (es_de_chat(v->etiqueta()))
      v->ocultar();
  }
  emitir_panel();
  emitir_evento("chat_activo", json::Valor(servicio));
  emitir_cargados(cargados_aqui());
  anfitrion->desminimizar();
  anfitrion->mostrar();
  anfitrion->enfocar();
  if (auto v = plataforma::buscar_vista(etiqueta))
    v->enfocar();
  return {};
}

// GUI thread.
void cerrar_panel_en_gui() {
  for (const auto& v : plataforma::vistas_abiertas())
    if (v->etiqueta() == etiqueta_barra || es_de_chat(v->etiqueta()))
      v->ocultar();
  fijar_panel(false);
  emitir_panel();
}

bool es_ipv4_reservada(std::string_view host) {
  // inet_aton takes every way of writing an IPv4 address that a URL parser may hand on: dotted, shortened
  // ("127.1"), a single integer, octal and hexadecimal parts.
  in_addr a{};
  const std::string h(host);
  // Zero means the text is not an IPv4 address in any notation, which is the normal case for a
  // host name.
  if (::inet_aton(h.c_str(), &a) == 0)
    return false;
  // In host byte order the first part is the top byte: "127.1" and "2130706433" both give
  // 0x7F000001, and shifting by 24 leaves 127. The other reserved value is 0.0.0.0.
  const auto n = ntohl(a.s_addr);
  return (n >> 24) == 127 || n == 0;
}

bool es_ipv6_reservada(std::string_view host) {
  in6_addr a{};
  const std::string h(host);
  if (::inet_pton(AF_INET6, h.c_str(), &a) != 1)
    return false;
  if (IN6_IS_ADDR_LOOPBACK(&a) || IN6_IS_ADDR_UNSPECIFIED(&a))
    return true;
  if (IN6_IS_ADDR_V4MAPPED(&a) || IN6_IS_ADDR_V4COMPAT(&a)) {
    const auto* b = a.s6_addr + 12;
    return b[0] == 127 || (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0);
  }
  return false;
}

}  // namespace

std::optional<std::string> direccion_servicio(std::string_view servicio) {
  if (servicio == "discord")
    return direcciones::direccion(direcciones::Servicio::web_discord) + "/app";
  if (servicio == "steam")
    return direcciones::direccion(direcciones::Servicio::comunidad_steam) + "/chat";
  if (servicio == "teamspeak")
    return std::string();
  return std::nullopt;
}

bool es_url_externa(std::string_view url) {
  const auto dos = url.find(':');
  if (dos == std::string_view::npos)
    return false;  // not an absolute address
  const std::string esquema = texto::minusculas(url.substr(0, dos));
  for (const char* prohibido : {"zidivur", "steamcache", "imagenes", "clips", "file", "ipc", "tauri", "asset"})
    if (esquema == prohibido)
      return false;
  auto resto = url.substr(dos + 1);
  if (!resto.starts_with("//"))
    return true;  // about:blank, data: and the like have no host
  resto.remove_prefix(2);
  // The authority ends at the first of these characters; min turns npos into the full length when
  // there is none.
  auto host = resto.substr(0, std::min(resto.find_first_of("/?#"), resto.size()));
  // The user info has to go before the port is cut off, because "u:p@host" has a colon ahead of
  // the host.
  if (const auto arroba = host.rfind('@'); arroba != std::string_view::npos)
    host.remove_prefix(arroba + 1);
  std::string h;
  // A bracketed IPv6 address contains colons itself, so it is taken up to the bracket and never
  // reaches the port cut below. An unclosed bracket is refused.
  if (host.starts_with('[')) {
    const auto cierre = host.find(']');
    if (cierre == std::string_view::npos)
      return false;
    h = std::string(host.substr(1, cierre - 1));
    return !es_ipv6_reservada(h);
  }
  h = texto::minusculas(host.substr(0, std::min(host.find(':'), host.size())));
  // A host with a final dot names the same host, so "localhost." must compare equal to
  // "localhost".
  while (!h.empty() && h.back() == '.')
    h.pop_back();
  if (h.empty() || h == "localhost" || h.ends_with(".localhost"))
    return false;
  return !es_ipv4_reservada(h);
}

void fijar_url_pagina(std::string url) {
  std::lock_guard l(m_pagina);
  url_pagina = std::move(url);
}

Protegido<std::string>& servicio_activo() {
  static Protegido<std::string> s;
  return s;
}

std::vector<std::string> chats_cargados() {
  return plataforma::en_hilo_gui_y_esperar([] { return cargados_aqui(); });
}

Resultado<void> crear_ventana_chat(std::string servicio, bool conectar) {
  // Capturing by reference works because the call waits until the lambda has run.
  return plataforma::en_hilo_gui_y_esperar([&] { return crear_en_gui(servicio, conectar); });
}

void ventanas_chat() {
  plataforma::en_hilo_gui_y_esperar([] {
    for (const auto& v : plataforma::vistas_abiertas())
      if (es_de_chat(v->etiqueta()))
        v->cerrar();
    cerrar_panel_en_gui();
    if (auto w = plataforma::buscar_ventana(etiqueta_chats))
      w->ocultar();
    // The empty list is sent outright instead of being read from the open views, so it does not
    // depend on when closed views leave that list.
    emitir_cargados({});
  });
}

void colocar_chats() {
  const bool acoplado = leer_ajustes_chat().acoplado;
  Rect r;
  int margen = 0;
  if (acoplado) {
    auto w = plataforma::buscar_ventana(etiqueta_main);
    if (!w || !w->viva())
      return;
    const auto tam = w->interior().value_or(Rect{});
    const auto zona = *zona_chat().tomar();
    // Without a zone the chat takes everything right of the first 244 pixels: a main window 1100
    // wide gives x 244 and width 856.
    r = zona ? redondeado((*zona)[0], (*zona)[1], (*zona)[2], (*zona)[3]) : Rect{244, 0, tam.ancho - 244, tam.alto};
  } else {
    auto w = plataforma::buscar_ventana(etiqueta_chats);
    if (!w || !w->viva())
      return;
    const auto tam = w->interior().value_or(Rect{});
    r = {0, 0, tam.ancho, tam.alto};
    margen = margen_libre;
  }
  // The bar takes the top 46 pixels and the service view the rest, less the margin at the sides
  // and bottom. In a free window of 1100 by 780 the service view gets x 5, y 46, width 1090 and
  // height 729.
  for (const auto& v : plataforma::vistas_abiertas()) {
    if (v->etiqueta() == etiqueta_fondo)
      v->colocar({0, 0, r.ancho, r.alto});
    else if (v->etiqueta() == etiqueta_barra)
      v->colocar({r.x, r.y, r.ancho, alto_barra});
    else if (es_de_chat(v->etiqueta()))
      v->colocar({r.x + margen, r.y + alto_barra, r.ancho - 2 * margen, r.alto - alto_barra - margen});
  }
}

void mostrar_chat_activo() {
  // The resize handler calls this too, so a docked panel the user has closed must not reappear
  // through it.
  if (leer_ajustes_chat().acoplado && !leer_panel())
    return;
  if (auto b = plataforma::buscar_vista(etiqueta_barra))
    b->mostrar();
  if (auto v = plataforma::buscar_vista(std::string(prefijo) + activo()))
    v->mostrar();
}

void silenciar_servicio(const std::string& servicio, bool silencio) {
  plataforma::en_hilo_gui_y_esperar([&] {
    if (auto v = plataforma::buscar_vista(std::string(prefijo) + servicio))
      v->silenciar(silencio);
  });
}

void cerrar_panel_chat() {
  plataforma::en_hilo_gui_y_esperar(cerrar_panel_en_gui);
}

// --- Commands ----------------------------------------------------------------------------------------

Resultado<void> abrir_chats(std::optional<std::string> servicio, std::optional<bool> conectar) {
  return crear_ventana_chat(servicio.value_or(""), conectar.value_or(false));
}

Resultado<std::string> chat_activo() {
  return activo();
}

Resultado<void> chat_cerrar(std::string servicio) {
  return plataforma::en_hilo_gui_y_esperar([&]() -> Resultado<void> {
    if (auto v = plataforma::buscar_vista(std::string(prefijo) + servicio))
      v->cerrar();
    auto lista = cargados_aqui();
    // The closed service is removed by name, so the event is right even if its view is still
    // listed at this point. The active service is left unchanged.
    std::erase(lista, servicio);
    emitir_cargados(lista);
    return {};
  });
}

Resultado<void> chat_desconectar_todo() {
  ventanas_chat();
  return {};
}

Resultado<void> abrir_opciones_chat() {
  return plataforma::en_hilo_gui_y_esperar([]() -> Resultado<void> {
    // There is at most one options window; a second request brings the existing one forward.
    if (auto w = plataforma::buscar_ventana(etiqueta_opciones)) {
      w->desminimizar();
      w->mostrar();
      w->enfocar();
      return {};
    }
    plataforma::OpcionesVentana o;
    o.etiqueta = std::string(etiqueta_opciones);
    o.titulo = std::string(tr("Opciones del chat · Corvalen ZidiVur"));
    o.url = pagina();
    o.vista = "opciones-chats";
    o.ancho = 1000;
    o.alto = 600;
    o.min_ancho = 860;
    o.min_alto = 480;
    o.decorada = false;
    o.fondo = {10, 10, 18, 255};
    auto w = plataforma::crear_ventana(o);
    if (!w)
      return fallo("no se pudo crear la ventana");
    if (auto m = plataforma::monitor_principal()) {
      // The size is scaled before centring: on a work area 1920 wide at scale 1.5 the window takes
      // 1500, so it starts 210 from the left edge. A scale of zero or less counts as 1.
      const double s = m->escala > 0 ? m->escala : 1.0;
      w->mover(static_cast<int>(m->trabajo.x + (m->trabajo.ancho - 1000 * s) / 2),
               static_cast<int>(m->trabajo.y + (m->trabajo.alto - 600 * s) / 2));
    }
    w->mostrar();
    return {};
  });
}

Resultado<void> chat_acoplar(bool acoplado) {
  // The loaded services and the active one are noted first, because closing the views below would
  // lose them. The views are not moved: they are closed and opened again in the other host.
  const auto antes = leer_ajustes_chat();
  const auto cargados = chats_cargados();
  const auto activo_antes = activo();
  if (acoplado != antes.acoplado) {
    plataforma::en_hilo_gui_y_esperar([acoplado] {
      for (const auto& v : plataforma::vistas_abiertas())
        if (v->etiqueta() == etiqueta_barra || es_de_chat(v->etiqueta()))
          v->cerrar();
      fijar_panel(false);
    });
    // This must fall between closing the old views and reopening them, since crear_en_gui reads
    // the setting to choose the host.
    modificar_ajustes_chat([acoplado](AjustesChat& a) { a.acoplado = acoplado; });
    plataforma::en_hilo_gui_y_esperar([acoplado] {
      if (acoplado)
        if (auto w = plataforma::buscar_ventana(etiqueta_chats))
          w->ocultar();
      emitir_panel();
      emitir_evento("chat_acoplado", json::Valor(acoplado));
    });
  }
  // The active service is left for last, because each opening makes its service the active one and
  // hides the others. It loads again only if it was loaded before.
  for (const auto& s : cargados)
    if (s != activo_antes)
      (void)crear_ventana_chat(s, true);
  const bool activo_cargado = std::find(cargados.begin(), cargados.end(), activo_antes) != cargados.end();
  return crear_ventana_chat(activo_antes, activo_cargado);
}

Resultado<json::Valor> chat_integrado() {
  return json::Valor{{"acoplado", leer_ajustes_chat().acoplado}, {"abierto", leer_panel()}};
}

Resultado<void> chat_tapar(bool tapado) {
  // Covering applies to an open docked panel only. The panel state is not changed, so uncovering
  // can bring the same views back.
  if (!leer_ajustes_chat().acoplado || !leer_panel())
    return {};
  plataforma::en_hilo_gui_y_esperar([tapado] {
    for (const auto& etiqueta : {std::string(etiqueta_barra), std::string(prefijo) + activo()})
      if (auto v = plataforma::buscar_vista(etiqueta))
        tapado ? v->ocultar() : v->mostrar();
  });
  return {};
}

Resultado<void> chat_zona(double x, double y, double ancho, double alto) {
  *zona_chat().tomar() = std::array<double, 4>{x, y, ancho, alto};
  // The zone is stored first because colocar_chats reads it from there.
  plataforma::en_hilo_gui_y_esperar(colocar_chats);
  return {};
}

Resultado<void> chat_cerrar_panel() {
  cerrar_panel_chat();
  return {};
}

// --- Logout ------------------------------------------------------------------------------------------

std::vector<std::string> origenes_servicio(std::string_view servicio) {
  if (servicio == "steam")
    return {"https://steamcommunity.com", "https://store.steampowered.com", "https://login.steampowered.com",
            "https://help.steampowered.com", "https://checkout.steampowered.com"};
  if (servicio == "discord")
    return {"https://discord.com", "https://www.discord.com"};
  return {};
}

bool dato_web_coincide(std::string_view nombre, const std::vector<std::string>& hosts) {
  while (nombre.starts_with('.'))
    nombre.remove_prefix(1);
  const std::string n = texto::minusculas(nombre);
  // A name without a dot is refused; otherwise "com" would match every ".com" host through the
  // suffix test. This also covers an empty name.
  if (n.find('.') == std::string::npos)
    return false;
  // With the host "store.steampowered.com", the record "steampowered.com" matches as a parent
  // domain. The reverse does not hold: "cdn.discord.com" does not match the host "discord.com".
  return std::any_of(hosts.begin(), hosts.end(), [&](const std::string& h) { return h == n || h.ends_with("." + n); });
}

Resultado<void> chat_cerrar_sesion(std::string servicio) {
  const auto origenes = origenes_servicio(servicio);
  // Services without web origins, TeamSpeak among them, end here with an error before any view is
  // touched.
  if (origenes.empty())
    return fallo(std::string(tr("Servicio desconocido")));
  const std::string etiqueta = std::string(prefijo) + servicio;
  const auto direccion = direccion_servicio(servicio).value_or("");
  // The service's page is replaced by a blank one first, so it cannot go on using its storage
  // while the data is deleted.
  const bool habia = plataforma::en_hilo_gui_y_esperar([&] {
    auto v = plataforma::buscar_vista(etiqueta);
    if (v)
      v->cargar("about:blank");
    return v != nullptr;
  });
  // The pause is skipped on the GUI thread, where sleeping would stop the main loop that has to
  // load the blank page.
  if (habia && !plataforma::es_hilo_gui())
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the page lets go of its storage
  const bool hay_pagina = plataforma::en_hilo_gui_y_esperar([&] {
    return habia || plataforma::buscar_ventana(etiqueta_main) != nullptr;
  });
  if (!hay_pagina)
    return fallo(std::string(tr("Sin página")));
  std::vector<std::string> hosts;
  for (const auto& o : origenes)
    hosts.push_back(o.substr(std::string_view("https://").size()));
  // Shared with the callback because this function may give up after ten seconds; a late answer
  // then still finds a living promise. The hosts are captured by value for the same reason.
  auto promesa = std::make_shared<std::promise<std::string>>();
  auto futuro = promesa->get_future();
  plataforma::en_hilo_gui([hosts, promesa] {
    plataforma::borrar_datos_web([hosts](std::string_view nombre) { return dato_web_coincide(nombre, hosts); },
                                 [promesa](std::string error) { promesa->set_value(std::move(error)); });
  });
  std::string error;
  if (plataforma::es_hilo_gui()) {
    // Tests drive the GUI thread themselves: the main loop runs while the answer is awaited.
    if (!plataforma::iterar_hasta([&] { return futuro.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000))
      return fallo(std::string(tr("WebKitGTK no respondió")));
  } else if (futuro.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    return fallo(std::string(tr("WebKitGTK no respondió")));
  }
  // An empty text means the deletion succeeded; anything else is the error to return.
  error = futuro.get();
  if (!error.empty())
    return fallo(error);
  // Only a service that was loaded gets its address back. The view is looked up again because it
  // may have been closed during the wait.
  if (habia && !direccion.empty())
    plataforma::en_hilo_gui_y_esperar([&] {
      if (auto v = plataforma::buscar_vista(etiqueta))
        v->cargar(std::string(direccion));
    });
  return {};
}

}  // namespace zidivur::chat
