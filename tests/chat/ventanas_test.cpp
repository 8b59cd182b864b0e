// The chat's web views on a real display: the views each page draws, docking and undocking, their places,
// what a service's page may not reach, and the logout of one service. One process, one GUI thread.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <mutex>

#include "../nucleo/temporal.h"
#include "../plataforma/motor.h"
#include "../plataforma/principal.h"
#include "app/general.h"
#include "app/inicio.h"
#include "app/ventana_principal.h"
#include "chat/ajustes.h"
#include "chat/ventanas.h"
#include "chat/voz.h"
#include "teamspeak/teamspeak.h"
#include "contexto/contexto.h"
#include "nucleo/tr.h"
#include "plataforma/esquemas.h"
#include "plataforma/gui.h"
#include "plataforma/ventana.h"

namespace zidivur::chat {
namespace {
namespace fs = std::filesystem;
using prueba::js;
using plataforma::Rect;

// The services' pages in these tests: documents of their own, no network, that the guard lets through.
const std::string pagina_discord = "data:text/html,<title>discord</title>discord";
const std::string pagina_steam = "data:text/html,<title>steam</title>steam";

// A view that has not started its first load is not loading either, so the address is checked too;
// without it a wait could end before there is a page.
bool cargada(void* vista) {
  return !webkit_web_view_is_loading(WEBKIT_WEB_VIEW(vista)) && webkit_web_view_get_uri(WEBKIT_WEB_VIEW(vista));
}

// Records events in place of their delivery to the views. It takes no lock, so it suits events
// emitted on the thread that reads the list. Setting an empty emitter, as the destructor does,
// restores the delivery.
struct Eventos {
  std::vector<std::pair<std::string, json::Valor>> lista;
  Eventos() {
    fijar_emisor([this](std::string_view n, const json::Valor& d) { lista.emplace_back(std::string(n), d); });
  }
  ~Eventos() { fijar_emisor({}); }
  std::vector<json::Valor> de(std::string_view nombre) const {
    std::vector<json::Valor> r;
    for (const auto& [n, d] : lista)
      if (n == nombre)
        r.push_back(d);
    return r;
  }
};

// The variables are members, so they are set before SetUp creates the window and the views read
// the test pages' addresses and the temporary folders. The process is shared by the tests, so
// state kept outside the fixture has to be reset by hand.
class VentanasChat : public testing::Test {
 protected:
  prueba::CarpetaTemporal casa;
  prueba::Variable datos{"XDG_DATA_HOME", (casa / "datos").string()};
  prueba::Variable config{"XDG_CONFIG_HOME", (casa / "config").string()};
  prueba::Variable discord{"ZIDIVUR_DIR_WEB_DISCORD", pagina_discord};
  prueba::Variable steam{"ZIDIVUR_DIR_COMUNIDAD_STEAM", pagina_steam};
  std::shared_ptr<plataforma::Ventana> principal;

  // The caches are forgotten first, so that the settings are read from the new folder. The wait
  // for the size does not fail the test when the display gives another one; tests that measure
  // take the real size from interior().
  void SetUp() override {
    fs::create_directories(casa / "datos" / "com.corvalen.zidivur");
    app::general_olvidar_cache();
    olvidar_ajustes_chat();
    *servicio_activo().tomar() = "";
    principal = app::crear_ventana_principal();
    app::enganchar_ventana_principal();
    principal->mostrar();
    principal->redimensionar(1400, 860);
    plataforma::iterar_hasta([&] { auto i = principal->interior(); return i && i->ancho == 1400 && i->alto == 860; }, 5000);
  }
  // The views close before the windows that hold them. The condition that is never true then runs
  // the loop for 50 ms, so that pending destruction finishes before the next test creates windows
  // with the same names.
  void TearDown() override {
    for (const auto& v : plataforma::vistas_abiertas())
      v->cerrar();
    for (const char* e : {"chats", "opciones-chat", "main"})
      if (auto w = plataforma::buscar_ventana(e))
        w->destruir();
    plataforma::iterar_hasta([] { return false; }, 50);
    olvidar_ajustes_chat();
  }
  // Changes just the stored setting and moves no view, so it is called before the chats open;
  // chat_acoplar is what moves those already open.
  void acoplado(bool si) {
    modificar_ajustes_chat([si](AjustesChat& a) { a.acoplado = si; });
  }
};

TEST_F(VentanasChat, SinArgumentosAbreDiscordSinCargarloYCadaVistaSabeQueDibujar) {
  Eventos ev;
  ASSERT_TRUE(abrir_chats(std::nullopt, std::nullopt));
  EXPECT_EQ(ev.de("chat_activo"), std::vector<json::Valor>{"discord"});
  EXPECT_EQ(ev.de("chat_cargados"), std::vector<json::Valor>{json::Valor::array()});
  EXPECT_TRUE(chats_cargados().empty());
  auto barra = plataforma::buscar_vista("chats-barra");
  ASSERT_TRUE(barra);
  EXPECT_TRUE(barra->visible());
  EXPECT_EQ(barra->anfitrion(), principal) << "docked by default";

  // The main page starts the client at its mount (no key here: "sin_teamspeak"); then a channel is known.
  ASSERT_TRUE(plataforma::iterar_hasta([] { auto r = ts_estado(); return r && !r->is_null(); }, 20000));
  {
    // Written straight into the last known state, without an event, so the panel can show this
    // channel only by asking for the state when it starts.
    auto e = teamspeak::solo_estado("conectado");
    e.servidor = "Servidor";
    e.canal = "Sala";
    **teamspeak::ultimo_estado_teamspeak().bloquear() = e;
  }
  ASSERT_TRUE(abrir_chats("teamspeak", true));
  ASSERT_TRUE(abrir_opciones_chat());
  auto fondo = plataforma::buscar_vista("chats-fondo");
  auto ts = plataforma::buscar_vista("chat-teamspeak");
  auto opciones = plataforma::buscar_ventana("opciones-chat");
  ASSERT_TRUE(fondo && ts && opciones);
  // The label of a view or window and the name its page receives differ: chats-barra draws
  // barra-chats. The load is awaited first, since the name is read from the page's own window
  // object.
  for (auto [vista, nombre] : {std::pair{barra->webview(), "barra-chats"}, std::pair{fondo->webview(), "fondo-chats"},
                               std::pair{ts->webview(), "teamspeak"}, std::pair{opciones->webview(), "opciones-chats"}}) {
    ASSERT_TRUE(plataforma::iterar_hasta([v = vista] { return cargada(v); }, 20000)) << nombre;
    EXPECT_EQ(js(vista, "return window.__VISTA__"), nombre);
  }
  EXPECT_EQ(js(ts->webview(), "return typeof window.webkit?.messageHandlers?.zidivur"), "object") << "own views have the bridge";
  // Each draws its screen: the panel the channel known at its start, then the one the event "teamspeak"
  // brings; the bar its tabs.
  EXPECT_TRUE(plataforma::iterar_hasta([&] { return js(ts->webview(), "return document.body.innerText").find("Servidor · Sala") != std::string::npos; }, 20000))
      << js(ts->webview(), "return document.body.innerText + ' ' + await window.webkit.messageHandlers.zidivur.postMessage(JSON.stringify({c: 'ts_estado', a: {}}))");
  // The recorder has been taking the events until now. With an empty emitter the next one reaches
  // the views.
  fijar_emisor({});
  auto e = teamspeak::solo_estado("conectado");
  e.servidor = "Otro";
  e.canal = "Sala";
  emitir_evento("teamspeak", json::Valor(e));
  EXPECT_TRUE(plataforma::iterar_hasta([&] { return js(ts->webview(), "return document.body.innerText").find("Otro · Sala") != std::string::npos; }, 20000));
  EXPECT_TRUE(plataforma::iterar_hasta([&] { return js(barra->webview(), "return document.body.innerText").find("Steam Chat") != std::string::npos; }, 20000))
      << js(barra->webview(), "return document.body.innerHTML.slice(0, 500)");
  // The service's name is checked even when a load is asked for, and the error is the translated
  // text.
  EXPECT_EQ(abrir_chats("telegram", true).error(), tr("Servicio desconocido"));
}

// The bar is a view over the main window: it calls commands through the bridge, gets the events, and its
// window requests go to the window that holds it.
TEST_F(VentanasChat, LasVistasPropiasLlamanComandosYRecibenEventos) {
  ASSERT_TRUE(abrir_chats("steam", false));
  auto barra = plataforma::buscar_vista("chats-barra");
  ASSERT_TRUE(plataforma::iterar_hasta([&] { return cargada(barra->webview()); }, 20000));
  // The bridge takes one JSON text with the command in c and its arguments in a, and its reply is
  // JSON text too, with ok and the value in v.
  const std::string post =
      "const post = (c, a = {}) => window.webkit.messageHandlers.zidivur.postMessage(JSON.stringify({c, a})).then(JSON.parse);";
  EXPECT_EQ(js(barra->webview(), post + "return JSON.stringify(await post('chat_activo'));"), R"({"ok":true,"v":"steam"})");
  const auto consultas = js(barra->webview(), post + "return JSON.stringify(await post('plataforma:ventana_consultas'));");
  EXPECT_NE(consultas.find(R"("titulo":"Corvalen ZidiVur")"), std::string::npos) << consultas;
  // Puts a recorder where the page receives its events, so the page no longer handles them itself.
  // It has to be in place before the service changes below, or the event would be missed.
  js(barra->webview(), "window.__recibidos = []; window.__zidivur = { evento: (n, d) => window.__recibidos.push(n) }; return 1;");
  fijar_emisor({});
  ASSERT_TRUE(abrir_chats("discord", false));
  ASSERT_TRUE(plataforma::iterar_hasta([&] { return js(barra->webview(), "return window.__recibidos.join(',')").find("chat_activo") != std::string::npos; }, 10000));
}

TEST_F(VentanasChat, DesacoplarCierraYVuelveAAbrirLosServiciosEnLaVentanaLibreConElActivoElUltimo) {
  ASSERT_TRUE(abrir_chats("discord", true));
  ASSERT_TRUE(abrir_chats("steam", true));
  EXPECT_FALSE(plataforma::buscar_vista("chat-discord")->visible());
  EXPECT_TRUE(plataforma::buscar_vista("chat-steam")->visible());
  // Held across the change, because a later search by label finds the new view and not this one.
  auto discord_antes = plataforma::buscar_vista("chat-discord");
  Eventos ev;
  ASSERT_TRUE(chat_acoplar(false));
  EXPECT_FALSE(discord_antes->viva()) << "closed and made anew";
  std::vector<std::string> orden;
  // Of the panel events just one that comes before anything else is kept, which shows that the
  // panel closes first. The services then reopen with the active one last, so that it ends up
  // active again.
  for (const auto& [n, d] : ev.lista)
    if (n == "chat_acoplado" || n == "chat_activo" || (n == "chat_panel" && orden.empty()))
      orden.push_back(n + " " + json::compacto(d));
  EXPECT_EQ(orden, (std::vector<std::string>{R"(chat_panel {"abierto":false})", "chat_acoplado false", R"(chat_activo "discord")",
                                             R"(chat_activo "steam")"}));
  auto chats = plataforma::buscar_ventana("chats");
  ASSERT_TRUE(chats);
  EXPECT_TRUE(chats->visible());
  for (const char* e : {"chat-discord", "chat-steam", "chats-barra"})
    EXPECT_EQ(plataforma::buscar_vista(e)->anfitrion(), chats) << e;
  EXPECT_FALSE(leer_ajustes_chat().acoplado);

  // And back: the free window hides, the services live in the main window again.
  ASSERT_TRUE(chat_acoplar(true));
  EXPECT_FALSE(chats->visible());
  EXPECT_EQ(plataforma::buscar_vista("chat-steam")->anfitrion(), principal);
  auto cargados = chats_cargados();
  // The order of the loaded services is no part of what is checked here.
  std::sort(cargados.begin(), cargados.end());
  EXPECT_EQ(cargados, (std::vector<std::string>{"discord", "steam"}));
}

TEST_F(VentanasChat, LasVistasOcupanLaZonaAcopladaOLaVentanaLibre) {
  ASSERT_TRUE(abrir_chats("discord", true));
  const auto tam = principal->interior().value();
  auto barra = plataforma::buscar_vista("chats-barra");
  auto discord = plataforma::buscar_vista("chat-discord");
  auto fondo = plataforma::buscar_vista("chats-fondo");
  // Worked out from the size the window really got; the docked area starts at x = 244 and takes
  // the rest of the width.
  const int w = tam.ancho - 244;
  EXPECT_EQ(barra->rect().x, 244);
  EXPECT_EQ(barra->rect().ancho, w);
  EXPECT_EQ(barra->rect().alto, 46);
  EXPECT_EQ(discord->rect().y, 46);
  EXPECT_EQ(discord->rect().alto, tam.alto - 46);
  // The literal numbers hold just for the requested size: 1400 - 244 = 1156 and 860 - 46 = 814.
  if (tam.ancho == 1400 && tam.alto == 860) {
    EXPECT_EQ(w, 1156);
    EXPECT_EQ(discord->rect().alto, 814);
  }
  // What GTK lays out is that rectangle: the overlay keeps each child in a window of its own at its place.
  auto colocada = [&] {
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(discord->webview()), &a);
    // This w is the GDK window and hides the width of the same name outside. Until there is one
    // the position stays at -1, -1, so the wait below goes on.
    GdkWindow* w = gtk_widget_get_parent_window(GTK_WIDGET(discord->webview()));
    int x = -1, y = -1;
    if (w)
      gdk_window_get_position(w, &x, &y);
    return Rect{x, y, a.width, a.height};
  };
  // The result is not checked, because the expectations that follow report the real numbers if the
  // layout never arrives.
  plataforma::iterar_hasta([&] { auto r = colocada(); return r.x == 244 && r.ancho == w; }, 5000);
  EXPECT_EQ(colocada().x, 244);
  EXPECT_EQ(colocada().y, 46);
  EXPECT_EQ(colocada().ancho, w);
  EXPECT_EQ(colocada().alto, tam.alto - 46);

  // The bar takes the top 46 of the zone and the service the rest: y = 50 + 46 = 96 and height 700
  // - 46 = 654.
  ASSERT_TRUE(chat_zona(300, 50, 400, 700));
  EXPECT_EQ(barra->rect().x, 300);
  EXPECT_EQ(barra->rect().y, 50);
  EXPECT_EQ(barra->rect().ancho, 400);
  EXPECT_EQ(discord->rect().y, 96);
  EXPECT_EQ(discord->rect().alto, 654);
  // A zone lower than the bar would leave 20 - 46 = -26 for the service, so the height stops at 1.
  ASSERT_TRUE(chat_zona(0, 0, 3, 20));
  EXPECT_EQ(discord->rect().ancho, 3);
  EXPECT_EQ(discord->rect().alto, 1) << "never 0 nor negative";

  ASSERT_TRUE(chat_acoplar(false));
  auto chats = plataforma::buscar_ventana("chats");
  const auto libre = chats->interior().value();
  // Looked up again because undocking closes service views and makes new ones; the old pointer
  // would give the place of a closed view.
  barra = plataforma::buscar_vista("chats-barra");
  discord = plataforma::buscar_vista("chat-discord");
  EXPECT_EQ(fondo->rect().ancho, libre.ancho);
  EXPECT_EQ(fondo->rect().alto, libre.alto);
  EXPECT_EQ(barra->rect().ancho, libre.ancho);
  EXPECT_EQ(discord->rect().x, 5);
  EXPECT_EQ(discord->rect().y, 46);
  // In the free window the service leaves 5 at the left, the right and the bottom: 10 off the
  // width, and 46 + 5 = 51 off the height.
  EXPECT_EQ(discord->rect().ancho, libre.ancho - 10);
  EXPECT_EQ(discord->rect().alto, libre.alto - 51);
}

TEST_F(VentanasChat, UnServicioNoLlegaAlPuenteNiALosEsquemasNiALaMaquina) {
  ASSERT_TRUE(abrir_chats("discord", true));
  auto discord = plataforma::buscar_vista("chat-discord");
  ASSERT_TRUE(plataforma::iterar_hasta([&] { return cargada(discord->webview()); }, 20000));
  // The address before the attempts; a refused navigation has to leave it as it is.
  const std::string aqui = discord->uri();
  EXPECT_EQ(aqui.rfind("data:", 0), 0u) << aqui;
  EXPECT_EQ(js(discord->webview(), "return typeof window.webkit?.messageHandlers?.zidivur"), "undefined");
  EXPECT_EQ(js(discord->webview(), "return typeof window.__VISTA__"), "undefined");
  // The application's schemes answer nothing to it: an image of one never reaches its handler.
  static int pedidas = 0;
  // A scheme is registered for the whole process, so a second run of this test must not register
  // it again. The counter is static because the handler outlives the test.
  static bool registrado = false;
  if (!registrado) {
    plataforma::registrar_esquema("pruebachat", [](const plataforma::SolicitudEsquema&, plataforma::Respondedor r) {
      ++pedidas;
      r.responder({.estado = 404});
    });
    registrado = true;
  }
  // Loading and failing both end the promise, so the counter is read after the request is over and
  // a zero is not just an early look.
  EXPECT_EQ(js(discord->webview(), "return await new Promise((listo) => { const i = new Image(); i.onload = i.onerror = "
                                   "() => listo('hecho'); i.src = 'pruebachat://localhost/a.png'; document.body.append(i); });"),
            "hecho");
  EXPECT_EQ(pedidas, 0);
  for (const char* url : {"http://localhost:9/", "http://127.0.0.1:9/", "http://[::1]:9/", "http://[::ffff:127.0.0.1]:9/",
                          "http://0.0.0.0:9/", "http://2130706433:9/", "http://localhost.:9/", "zidivur://localhost/index.html",
                          "file:///etc/hostname"}) {
    // The wait lets the attempt settle. It would also pass if the page had been replaced, so the
    // comparison of the address is what proves the refusal.
    discord->cargar(url);
    ASSERT_TRUE(plataforma::iterar_hasta([&] { return cargada(discord->webview()); }, 20000)) << url;
    EXPECT_EQ(discord->uri(), aqui) << url;
  }
  // A page's window.open opens nothing.
  js(discord->webview(), "window.open('data:text/html,otra'); return 1;");
  // There is no event to wait for when nothing should happen, so the loop simply runs for 200 ms
  // to give a new window time to appear.
  plataforma::iterar_hasta([] { return false; }, 200);
  EXPECT_EQ(plataforma::ventanas_abiertas().size(), 2u) << "main and chats only";
}

TEST_F(VentanasChat, SilenciarUnServicioCargadoLoCallaYElSilencioSeAplicaAlCrearlo) {
  // Set before the view exists: Steam's mute comes from the settings when its view is made,
  // Discord's from the later call on a view already loaded.
  modificar_ajustes_chat([](AjustesChat& a) { a.silenciados = {"steam"}; });
  ASSERT_TRUE(abrir_chats("steam", true));
  ASSERT_TRUE(abrir_chats("discord", true));
  EXPECT_TRUE(plataforma::buscar_vista("chat-steam")->silenciada());
  EXPECT_FALSE(plataforma::buscar_vista("chat-discord")->silenciada());
  silenciar_servicio("discord", true);
  EXPECT_TRUE(plataforma::buscar_vista("chat-discord")->silenciada());
}

TEST_F(VentanasChat, CerrarLaVentanaLibreLaOcultaOLaDestruyeSegunLosAjustes) {
  // The setting has to change before the chats open, so that the views are created in the free
  // window.
  acoplado(false);
  ASSERT_TRUE(abrir_chats("discord", true));
  auto chats = plataforma::buscar_ventana("chats");
  chats->cerrar();
  EXPECT_TRUE(chats->viva());
  EXPECT_FALSE(chats->visible());
  EXPECT_TRUE(plataforma::buscar_vista("chat-discord")) << "still signed in";
  // The same close now takes the other path: with the default the window hid and kept its views,
  // without it the window and its views are destroyed.
  modificar_ajustes_chat([](AjustesChat& a) { a.mantener_al_cerrar = false; });
  // Created after the service was opened, so the list holds just what the second close emits.
  Eventos ev;
  chats->cerrar();
  plataforma::iterar_hasta([&] { return !ev.de("chat_cargados").empty(); }, 5000);
  EXPECT_FALSE(chats->viva());
  EXPECT_FALSE(plataforma::buscar_vista("chat-discord"));
  EXPECT_EQ(ev.de("chat_cargados"), std::vector<json::Valor>{json::Valor::array()});
}

// Cookies under the services' real domain names, set in the store every view shares.
void poner_galleta(const char* dominio) {
  WebKitWebsiteDataManager* m = webkit_web_view_get_website_data_manager(
      WEBKIT_WEB_VIEW(plataforma::buscar_ventana("main")->webview()));
  SoupCookie* c = soup_cookie_new("sesion", "1", dominio, "/", 3600);
  bool hecho = false;
  // The cookie is added asynchronously. The callback cannot capture, so it gets the flag through
  // its pointer, and the loop runs until it is set; a fetch made afterwards then finds the cookie.
  webkit_cookie_manager_add_cookie(webkit_website_data_manager_get_cookie_manager(m), c, nullptr,
                                   +[](GObject*, GAsyncResult*, gpointer p) { *static_cast<bool*>(p) = true; }, &hecho);
  // The call does not take over the cookie, so it is released here.
  soup_cookie_free(c);
  ASSERT_TRUE(plataforma::iterar_hasta([&] { return hecho; }, 10000));
}

// Lists the domains that have cookies in the shared store, sorted so that a test can compare them
// with a fixed list. It runs the loop until the fetch answers, which also gives other pending work
// a chance to finish.
std::vector<std::string> nombres_de_datos() {
  struct Estado {
    bool hecho = false;
    std::vector<std::string> nombres;
  } e;
  WebKitWebsiteDataManager* m = webkit_web_view_get_website_data_manager(
      WEBKIT_WEB_VIEW(plataforma::buscar_ventana("main")->webview()));
  webkit_website_data_manager_fetch(
      m, WEBKIT_WEBSITE_DATA_COOKIES, nullptr,
      +[](GObject* o, GAsyncResult* r, gpointer p) {
        auto* est = static_cast<Estado*>(p);
        GList* l = webkit_website_data_manager_fetch_finish(WEBKIT_WEBSITE_DATA_MANAGER(o), r, nullptr);
        for (GList* x = l; x; x = x->next)
          est->nombres.emplace_back(webkit_website_data_get_name(static_cast<WebKitWebsiteData*>(x->data)));
        // The caller owns both the list and its entries; the names were copied out above.
        g_list_free_full(l, reinterpret_cast<GDestroyNotify>(webkit_website_data_unref));
        est->hecho = true;
      },
      &e);
  // An EXPECT and not an ASSERT, since an ASSERT returns without a value and this function has to
  // return one.
  EXPECT_TRUE(plataforma::iterar_hasta([&] { return e.hecho; }, 10000));
  std::sort(e.nombres.begin(), e.nombres.end());
  return e.nombres;
}

TEST_F(VentanasChat, CerrarSesionBorraSoloLosDatosDeEseServicio) {
  for (const char* d : {"steamcommunity.com", ".steampowered.com", "discord.com"})
    poner_galleta(d);
  // The cookie set for .steampowered.com is listed without its dot. The logout therefore has to
  // match the parent domain of the service's hosts and not just their full names.
  ASSERT_EQ(nombres_de_datos(), (std::vector<std::string>{"discord.com", "steamcommunity.com", "steampowered.com"}));
  // Steam not loaded: its data goes through the main window's view, and nothing is navigated.
  ASSERT_TRUE(chat_cerrar_sesion("steam"));
  EXPECT_EQ(nombres_de_datos(), (std::vector<std::string>{"discord.com"}));
  EXPECT_EQ(chat_cerrar_sesion("teamspeak").error(), tr("Servicio desconocido"));
  // Loaded: the view goes blank, and after the removal back to the service.
  ASSERT_TRUE(abrir_chats("discord", true));
  auto discord = plataforma::buscar_vista("chat-discord");
  ASSERT_TRUE(chat_cerrar_sesion("discord"));
  EXPECT_TRUE(nombres_de_datos().empty());
  // The blank page in between is loaded too, so the wait also asks for a data: address, which only
  // the service's page has here.
  ASSERT_TRUE(plataforma::iterar_hasta([&] { return cargada(discord->webview()) && discord->uri().rfind("data:", 0) == 0; }, 20000));
  EXPECT_TRUE(chat_cerrar_sesion("steam")) << "nothing to remove is no failure";
}

}  // namespace
}  // namespace zidivur::chat

// A main of its own in place of the one gtest supplies; the runner's result becomes the exit
// status, so failed tests reach the caller.
int main(int argc, char** argv) {
  return zidivur::prueba::correr_con_la_pagina(argc, argv);
}
