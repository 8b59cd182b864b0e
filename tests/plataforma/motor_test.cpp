// The embedded page in a real webview: policy, bridge, events and who may use the bridge.
#include <gtest/gtest.h>

#include <atomic>
#include <unistd.h>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <spawn.h>

#include "../comun/arbol.h"
#include "../comun/puente_js.h"
#include "../nucleo/servidor.h"
#include "../nucleo/temporal.h"
#include "app/estados.h"
#include "app/general.h"
#include "app/inicio.h"
#include "app/ventana_principal.h"
#include "comandos/comandos.h"
#include "contexto/contexto.h"
#include "motor.h"
#include "principal.h"
#include "nucleo/tareas.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "plataforma/abridor.h"
#include "plataforma/aplicacion.h"
#include "plataforma/bandeja.h"
#include "plataforma/estado_ventanas.h"
#include "plataforma/puente.h"
#include "potato/banderas.h"

namespace zidivur::prueba {
// A shared state of the test's own, declared as a module declares its state.
struct Contador {
  std::atomic<int> n{0};
};
}  // namespace zidivur::prueba

template <>
inline constexpr std::string_view zidivur::comandos::nombre_estado<zidivur::prueba::Contador> = "contador";

namespace zidivur {
namespace {

std::atomic<bool> liberar{false};

int contar(int paso, prueba::Contador& c, const comandos::Llamante& l) {
  if (l.ventana != "main")
    throw std::runtime_error("llamante inesperado: " + l.ventana);
  return c.n += paso;
}

std::string lenta() {
  // Answers only once the page holds a later call's answer: shows that answers are not kept in order.
  while (!liberar.load())
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return "lenta";
}

std::string rapida() {
  return "rapida";
}

// Called by the page once it has the fast answer. Were the fast body to release the slow one itself, the
// slow answer could overtake the fast one on its way to the page.
void soltar_lenta() {
  liberar = true;
}

// A command that answers only when the test lets it, holding no thread meanwhile: many can be pending.
std::atomic<bool> soltar_tardias{false};
std::atomic<int> tardias_en_curso{0}, tardias_hechas{0};

tareas::Tarea<std::string> tardia() {
  ++tardias_en_curso;
  while (!soltar_tardias.load())
    co_await tareas::esperar(std::chrono::milliseconds(5));
  ++tardias_hechas;
  co_return "tardia";
}

// A large answer, as a library or the lab's history is: 8,700 times a text of 23 characters, one of them
// outside ASCII (200 KB).
constexpr int veces_grande = 8700;
std::string grande() {
  std::string r;
  for (int i = 0; i < veces_grande; ++i)
    r += "Juego de prueba número ";
  return r;
}

void emitir_desde_otro_hilo() {
  tareas::lanzar([] { plataforma::emitir("prueba_evento", json::Valor{{"desde", "trabajador"}}); });
}

class Motor : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    using comandos::Modo;
    comandos::declarar_extra("prueba_lenta", Modo::asincrono, {});
    comandos::declarar_extra("prueba_rapida", Modo::sincrono, {});
    comandos::declarar_extra("prueba_emitir", Modo::sincrono, {});
    comandos::registrar_extra("prueba_lenta", lenta);
    comandos::registrar_extra("prueba_rapida", rapida);
    comandos::declarar_extra("prueba_soltar", Modo::sincrono, {});
    comandos::registrar_extra("prueba_soltar", soltar_lenta);
    comandos::registrar_extra("prueba_emitir", emitir_desde_otro_hilo);
    comandos::declarar_extra("prueba_grande", Modo::asincrono, {});
    comandos::registrar_extra("prueba_grande", grande);
    comandos::declarar_extra("prueba_tardia", Modo::asincrono, {});
    comandos::registrar_extra("prueba_tardia", tardia);
    comandos::declarar_extra("prueba_contar", Modo::sincrono, {{"paso", comandos::Tipo::entero}});
    comandos::registrar_extra("prueba_contar", contar);
    static prueba::Contador contador;
    comandos::registrar_estado(contador);
  }
};

// The application's own folders in a temporary home, with these general settings.
struct CasaTemporal {
  prueba::CarpetaTemporal t;
  prueba::Variable datos{"XDG_DATA_HOME", (t / "datos").string()};
  prueba::Variable config{"XDG_CONFIG_HOME", (t / "config").string()};
  explicit CasaTemporal(const std::string& general = "{}") {
    std::filesystem::create_directories(t / "datos" / "com.corvalen.zidivur");
    prueba::escribir(t / "datos" / "com.corvalen.zidivur" / "general.json", general);
    app::general_olvidar_cache();
  }
  ~CasaTemporal() { app::general_olvidar_cache(); }
  std::filesystem::path estado_ventanas() const { return t / "config" / "com.corvalen.zidivur" / ".window-state.json"; }
};

// The main window as the setup step leaves it: created, placed, shown with its page, its rule attached.
// Without `colocar`, as it is made again on return from the lightweight window: not placed first.
std::shared_ptr<plataforma::Ventana> abrir_principal(bool colocar = true) {
  auto v = app::crear_ventana_principal();
  if (colocar)
    app::colocar_primera_vez();
  app::enganchar_ventana_principal();
  bool cargada = false;
  const auto id = g_signal_connect(WEBKIT_WEB_VIEW(v->webview()), "load-changed",
                                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer p) {
                                     if (e == WEBKIT_LOAD_FINISHED)
                                       *static_cast<bool*>(p) = true;
                                   }),
                                   &cargada);
  app::mostrar_ventana_principal();
  EXPECT_TRUE(plataforma::iterar_hasta([&] { return cargada; }, 20000));
  g_signal_handler_disconnect(WEBKIT_WEB_VIEW(v->webview()), id);
  return v;
}

const std::string post_js = std::string(prueba::abrir_respuesta_js) +
    "const post = (c, a = {}) => window.webkit.messageHandlers.zidivur.postMessage(JSON.stringify({c, a}))"
    ".then(abrirRespuesta).then(JSON.parse);";

TEST_F(Motor, LaPaginaPropiaRespondeConSuVersionYTraeLaPolitica) {
  auto v = prueba::abrir("main", "zidivur://localhost/");
  EXPECT_EQ(prueba::esperar(*v, "document.querySelector('[data-prueba=version]')?.textContent"), "26.11.0-beta.6");
  // An inline script is refused by the policy; an inline style is applied.
  const auto r = prueba::js(*v, R"~(
    const s = document.createElement('script');
    s.textContent = 'window.__enLinea = 1;';
    document.body.appendChild(s);
    const d = document.createElement('div');
    d.setAttribute('style', 'color: rgb(1, 2, 3)');
    document.body.appendChild(d);
    return JSON.stringify([window.__enLinea === undefined, getComputedStyle(d).color]);)~");
  EXPECT_EQ(r, R"~([true,"rgb(1, 2, 3)"])~");
  v->destruir();
}

TEST_F(Motor, LaRutaSinExtensionYUnaRutaDesconocidaSirvenLaPagina) {
  for (const auto* url : {"zidivur://localhost/index", "zidivur://localhost/assets/x.js"}) {
    auto v = prueba::abrir("main", url);
    EXPECT_EQ(prueba::esperar(*v, "document.querySelector('[data-prueba=version]')?.textContent"), "26.11.0-beta.6")
        << url;
    EXPECT_EQ(prueba::js(*v, "return document.contentType;"), "text/html") << url;
    v->destruir();
  }
}

TEST_F(Motor, LosErroresLleganConSuTextoExacto) {
  auto v = prueba::abrir("main", "zidivur://localhost/");
  const auto r = prueba::js(*v, R"~(
    const post = (c, a) => window.webkit.messageHandlers.zidivur.postMessage(JSON.stringify({c, a})).then(JSON.parse);
    return JSON.stringify([await post('no_existe', {}), await post('discord_cambiar', {}), await post('listar_juegos ', {})]);)~");
  EXPECT_EQ(r, R"~([{"ok":false,"e":"Command no_existe not found"},)~"
               R"~({"ok":false,"e":"invalid args `activo` for command `discord_cambiar`: command discord_cambiar missing required key activo"},)~"
               R"~({"ok":false,"e":"Command listar_juegos  not found"}])~");
  v->destruir();
}

TEST_F(Motor, LosMensajesHostilesSeRechazanYElPuenteSigueRespondiendo) {
  auto v = prueba::abrir("main", "zidivur://localhost/");
  const auto r = prueba::js(*v, R"~(
    const crudo = (texto) => window.webkit.messageHandlers.zidivur.postMessage(texto).then(JSON.parse);
    const hondo = '['.repeat(60000) + ']'.repeat(60000);
    const r = [];
    r.push(await crudo('{"c":"prueba_lenta","a":{"x":' + hondo + '}}'));
    r.push(await crudo('{"c":"prueba_rapida","a":{}}\u0000{"c":"prueba_emitir"}'));
    r.push(await crudo('{"c":"prueba_rapida","c":"prueba_emitir","a":{}}'));
    r.push(await crudo(JSON.stringify({c: 'x'.repeat(5000), a: {}})));
    r.push(await crudo(JSON.stringify({c: 'ñ'.repeat(150), a: {}})));
    r.push(await crudo(JSON.stringify({c: 'prueba_rapida', a: {}})));
    return JSON.stringify(r);)~");
  const std::string invalido = R"({"ok":false,"e":"Mensaje no válido"})";
  std::string enes;
  for (int i = 0; i < 100; ++i)
    enes += "ñ";
  EXPECT_EQ(r, "[" + invalido + "," + invalido + "," + invalido + R"(,{"ok":false,"e":"Command )" +
                   std::string(100, 'x') + R"( not found"},{"ok":false,"e":"Command )" + enes +
                   R"( not found"},{"ok":true,"v":"rapida"}])");
  v->destruir();
}

TEST_F(Motor, UnComandoYUnEstadoPropiosDeLaPruebaSeLlamanPorElPuente) {
  auto v = prueba::abrir("main", "zidivur://localhost/");
  const auto r = prueba::js(*v, R"~(
    const post = (a) => window.webkit.messageHandlers.zidivur.postMessage(JSON.stringify({c: 'prueba_contar', a}));
    return JSON.stringify([await post({paso: 2}), await post({paso: 3}), await post({})]);)~");
  EXPECT_EQ(r, R"~(["{\"ok\":true,\"v\":2}","{\"ok\":true,\"v\":5}",)~"
               R"~("{\"ok\":false,\"e\":\"invalid args `paso` for command `prueba_contar`: command prueba_contar missing required key paso\"}"])~");
  v->destruir();
}

TEST_F(Motor, UnaLlamadaAsincronaPuedeResponderDespuesDeUnaSincronaPosterior) {
  liberar = false;
  auto v = prueba::abrir("main", "zidivur://localhost/");
  const auto r = prueba::js(*v, R"~(
    const orden = [];
    const post = (c) => window.webkit.messageHandlers.zidivur.postMessage(JSON.stringify({c, a: {}}))
        .then(JSON.parse).then((s) => orden.push(s.v));
    await Promise.all([post('prueba_lenta'), post('prueba_rapida').then(() =>
        window.webkit.messageHandlers.zidivur.postMessage(JSON.stringify({c: 'prueba_soltar', a: {}})))]);
    return JSON.stringify(orden);)~");
  EXPECT_EQ(r, R"~(["rapida","lenta"])~");
  v->destruir();
}

// Large answers one after another, as a page switching views asks for them: each arrives whole and the
// process is still there after them all. Left off while it fails: within the 20 answers the process aborts in
// WebKit's allocator ("pas panic: deallocation did fail", inside webkit_script_message_reply_return_value),
// whichever context the answer is made in; with WebKit on the system allocator (Malloc=1) it passes.
TEST_F(Motor, RespuestasGrandesSeguidasLleganEnterasYElProcesoSigue) {
  auto v = prueba::abrir("main", "zidivur://localhost/");
  const auto r = prueba::js(*v, std::string(post_js) + R"~(
    const largos = [];
    for (let i = 0; i < 20; ++i) largos.push((await post('prueba_grande')).v.length);
    return JSON.stringify(largos);)~");
  std::string esperado;
  for (int i = 0; i < 20; ++i)
    esperado += (i ? "," : "") + std::to_string(veces_grande * 23);
  EXPECT_EQ(r, "[" + esperado + "]");
  v->destruir();
}

// The JavaScript context WebKit hands the page's messages in: the one its values come back in.
JSCContext* contexto_de_los_mensajes(plataforma::Ventana& v) {
  JSCValue* valor = nullptr;
  webkit_web_view_evaluate_javascript(
      WEBKIT_WEB_VIEW(v.webview()), "1", -1, nullptr, nullptr, nullptr,
      +[](GObject* o, GAsyncResult* r, gpointer p) {
        *static_cast<JSCValue**>(p) = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(o), r, nullptr);
      },
      &valor);
  EXPECT_TRUE(plataforma::iterar_hasta([&] { return valor != nullptr; }, 20000));
  if (!valor)
    return nullptr;
  auto* c = JSC_CONTEXT(g_object_ref(jsc_value_get_context(valor)));
  g_object_unref(valor);
  return c;
}

// A window destroyed while its calls are pending, their answers coming long after (a lab run takes away the
// page that started it). That context is WebKit's, shared, and let go once unused for a while: the bridge
// keeping it until the answers come would make the bridge its last holder, tearing a JavaScript machine down
// with them. Answers to the view that is gone are dropped, and the process still serves the next window.
TEST_F(Motor, UnaVentanaDestruidaConLlamadasPendientesNoSeLlevaElProceso) {
  soltar_tardias = false;
  tardias_en_curso = 0;
  tardias_hechas = 0;
  auto v = prueba::abrir("pendientes", "zidivur://localhost/");
  v->evaluar(std::string(post_js) + "for (let i = 0; i < 50; ++i) post('prueba_tardia');");
  ASSERT_TRUE(plataforma::iterar_hasta([] { return tardias_en_curso.load() == 50; }, 20000)) << tardias_en_curso.load();
  GWeakRef contexto;
  {
    auto* c = contexto_de_los_mensajes(*v);
    ASSERT_NE(c, nullptr);
    g_weak_ref_init(&contexto, c);
    g_object_unref(c);
  }
  v->destruir();
  v.reset();
  // Nothing but the pending calls could still hold it.
  auto* retenido = g_weak_ref_get(&contexto);
  EXPECT_EQ(retenido, nullptr) << "50 pending calls keep the page's JavaScript context";
  if (retenido)
    g_object_unref(retenido);
  g_weak_ref_clear(&contexto);
  soltar_tardias = true;
  ASSERT_TRUE(plataforma::iterar_hasta([] { return tardias_hechas.load() == 50; }, 20000));
  // The answers reach the GUI thread after their bodies end; a round trip through a new page comes after them.
  auto otra = prueba::abrir("pendientes", "zidivur://localhost/");
  EXPECT_EQ(prueba::js(*otra, std::string(post_js) + "return JSON.stringify(await post('prueba_rapida'));"),
            R"~({"ok":true,"v":"rapida"})~");
  otra->destruir();
}

TEST_F(Motor, UnEventoEmitidoDesdeOtroHiloLlegaALaPagina) {
  auto v = prueba::abrir("main", "zidivur://localhost/");
  prueba::esperar(*v, "document.querySelector('[data-prueba=version]')?.textContent");
  prueba::js(*v, "await window.webkit.messageHandlers.zidivur.postMessage(JSON.stringify({c: 'prueba_emitir', a: {}}));");
  EXPECT_EQ(prueba::esperar(*v, "document.querySelector('[data-prueba=evento]')?.textContent"),
            R"~({"desde":"trabajador"})~");
  v->destruir();
}

TEST_F(Motor, UnaPaginaDeOtroOrigenNoTienePuente) {
  prueba::Servidor s;
  s.http.Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<!doctype html><title>ajena</title>", "text/html");
  });
  s.arrancar();
  // A window made for remote pages has no handler at all.
  auto ajena = prueba::abrir("chat-ajeno", s.base() + "/", false);
  EXPECT_EQ(prueba::js(*ajena, "return String(typeof window.webkit?.messageHandlers?.zidivur);"), "undefined");
  ajena->destruir();
  // A window of the own page refuses to navigate to the remote page and keeps its own page. WebKit starts
  // no load for a refused navigation, so the test waits for the refusal itself: the window's policy
  // handler announces it on the error channel as it says no.
  auto propia = prueba::abrir("main", "zidivur://localhost/");
  prueba::Carga carga(*propia);
  prueba::MensajesDeError mensajes;
  propia->cargar(s.base() + "/");
  ASSERT_TRUE(plataforma::iterar_hasta(
      [&] { return mensajes.contiene("[plataforma] navegación rechazada: " + s.base() + "/"); }, 20000));
  EXPECT_FALSE(carga.confirmada());
  EXPECT_TRUE(propia->uri().starts_with("zidivur://localhost/")) << propia->uri();
  // The refusal is the window's: the same page in a remote window loads.
  auto otra = prueba::abrir("chat-ajeno", "about:blank", false);
  prueba::Carga permitida(*otra);
  otra->cargar(s.base() + "/");
  ASSERT_TRUE(plataforma::iterar_hasta([&] { return permitida.terminada(); }, 20000));
  EXPECT_TRUE(permitida.confirmada()) << permitida.descripcion();
  otra->destruir();
  propia->destruir();
}

TEST_F(Motor, LasOperacionesDeVentanaSiguenLasTablasDePermisos) {
  auto chat = prueba::abrir("chats-fondo", "zidivur://localhost/");
  const auto r = prueba::js(*chat, R"~(
    const post = (c) => window.webkit.messageHandlers.zidivur.postMessage(JSON.stringify({c, a: {}})).then(JSON.parse);
    return JSON.stringify([(await post('plataforma:ventana_mostrar')).ok, (await post('plataforma:ventana_esta_maximizada')).ok,
                           (await post('version_app')).v]);)~");
  EXPECT_EQ(r, R"~([false,true,"26.11.0-beta.6"])~");
  chat->destruir();
  // Showing, focusing, restoring and full screen belong to the main window alone.
  for (const char* op : {"ventana_mostrar", "ventana_enfocar", "ventana_desminimizar", "ventana_pantalla_completa",
                         "ventana_esta_pantalla_completa"}) {
    EXPECT_TRUE(plataforma::permitido("main", op)) << op;
    for (const char* otra : {"chat-teamspeak", "chats-barra", "chats-fondo", "opciones-chat"})
      EXPECT_FALSE(plataforma::permitido(otra, op)) << otra << ": " << op;
  }
}

// The virtual display has no window manager to do full screen: the window is laid over its monitor by hand, says it
// is full screen, and goes back to where it was.
TEST_F(Motor, LaPantallaCompletaSinGestorDeVentanasCubreElMonitorYVuelve) {
  auto principal = prueba::abrir("main", "zidivur://localhost/");
  principal->redimensionar(1200, 700);
  ASSERT_TRUE(plataforma::iterar_hasta([&] { return principal->interior()->ancho == 1200; }, 5000));
  const auto monitor = principal->monitor();
  ASSERT_TRUE(monitor);
  principal->fijar_pantalla_completa(true);
  EXPECT_TRUE(plataforma::iterar_hasta([&] { return principal->interior()->ancho == monitor->geometria.ancho; }, 5000));
  EXPECT_EQ(principal->interior()->alto, monitor->geometria.alto);
  EXPECT_TRUE(principal->pantalla_completa());
  principal->fijar_pantalla_completa(false);
  EXPECT_TRUE(plataforma::iterar_hasta([&] { return principal->interior()->ancho == 1200; }, 5000));
  EXPECT_EQ(principal->interior()->alto, 700);
  EXPECT_FALSE(principal->pantalla_completa());
  principal->destruir();
}

TEST_F(Motor, ElEstadoDeLasVentanasSeGuardaSalvoElDeOpcionesChat) {
  prueba::CarpetaTemporal t;
  prueba::Variable c("XDG_CONFIG_HOME", t.ruta().string());
  auto principal = prueba::abrir("main", "zidivur://localhost/");
  auto opciones = prueba::abrir("opciones-chat", "zidivur://localhost/");
  principal->redimensionar(1200, 700);
  plataforma::iterar_hasta([&] { return principal->interior()->ancho == 1200; }, 5000);
  plataforma::guardar_estado_ventanas();
  plataforma::terminar_guardado_ventanas();
  auto guardado = json::parsear(prueba::leer(t / "com.corvalen.zidivur" / ".window-state.json"));
  ASSERT_TRUE(guardado);
  EXPECT_TRUE(guardado->contains("main"));
  EXPECT_FALSE(guardado->contains("opciones-chat"));
  EXPECT_EQ((*guardado)["main"]["ancho"], 1200);
  principal->destruir();
  opciones->destruir();
  // A new main window comes back at the stored size.
  auto otra = app::crear_ventana_principal();
  EXPECT_EQ(otra->interior()->ancho, 1200);
  otra->destruir();
}

TEST_F(Motor, LasOperacionesDeLaAplicacionYLasConsultasDeVentanaResponden) {
  auto v = prueba::abrir("main", "zidivur://localhost/");
  const auto r = prueba::js(*v, std::string(post_js) + R"~(
    const v = async (c) => (await post(c)).v;
    return JSON.stringify([await v('plataforma:app_nombre'), await v('plataforma:app_version'),
                           await v('plataforma:app_identificador')]);)~");
  EXPECT_EQ(r, R"~(["Corvalen ZidiVur","26.11.0-beta.6","com.corvalen.zidivur"])~");
  auto consultas = json::parsear(prueba::js(*v, std::string(post_js) +
                                                    "return JSON.stringify(await post('plataforma:ventana_consultas'));"));
  ASSERT_TRUE(consultas);
  ASSERT_EQ((*consultas)["ok"], true) << json::compacto(*consultas);
  const auto& c = (*consultas)["v"];
  EXPECT_EQ(c["titulo"], "main");
  EXPECT_EQ(c["visible"], true);
  EXPECT_EQ(c["maximizada"], false);
  EXPECT_EQ(c["interior"]["ancho"], v->interior()->ancho);
  EXPECT_GE(c["monitores"].size(), 1u);
  EXPECT_EQ(c["monitor"]["trabajo"]["ancho"], plataforma::monitor_principal()->trabajo.ancho);
  EXPECT_TRUE(c["tema"] == "claro" || c["tema"] == "oscuro") << c["tema"];
  v->destruir();
  // A window that the tables do not name may call none of them.
  auto fuera = prueba::abrir("sin-tabla", "zidivur://localhost/");
  EXPECT_EQ(prueba::js(*fuera, std::string(post_js) + "return (await post('plataforma:app_version')).e;"),
            "Operación no permitida en esta ventana: app_version");
  fuera->destruir();
}

// The page's own close button sends plataforma:ventana_cerrar: it follows the main window's close rule.
TEST_F(Motor, CerrarDesdeLaPaginaSigueLaReglaDeCierre) {
  {
    CasaTemporal casa(R"({"bandeja": true})");
    auto v = abrir_principal();
    app::fijar_ventana_oculta(false);
    EXPECT_EQ(prueba::js(*v, std::string(post_js) + "return JSON.stringify(await post('plataforma:ventana_cerrar'));"),
              R"~({"ok":true,"v":null})~");
    EXPECT_TRUE(v->viva());
    EXPECT_FALSE(v->visible());
    EXPECT_EQ(plataforma::buscar_ventana("main"), v);
    EXPECT_TRUE(app::banderas().ventana_oculta.load());
    plataforma::terminar_guardado_ventanas();
    EXPECT_TRUE(std::filesystem::exists(casa.estado_ventanas()));  // taken before hiding
    v->destruir();
  }
  {
    // Without the tray the window goes (and with the last one, the application); its place is kept.
    CasaTemporal casa(R"({"bandeja": false})");
    auto v = abrir_principal();
    v->evaluar(std::string(post_js) + "post('plataforma:ventana_cerrar');");
    EXPECT_TRUE(plataforma::iterar_hasta([] { return plataforma::buscar_ventana("main") == nullptr; }, 10000));
    EXPECT_FALSE(v->viva());
    plataforma::terminar_guardado_ventanas();
    auto guardado = json::parsear(prueba::leer(casa.estado_ventanas()));
    ASSERT_TRUE(guardado);
    EXPECT_TRUE(guardado->contains("main"));
  }
  // A window without a close rule is simply closed.
  auto chat = prueba::abrir("chats-fondo", "zidivur://localhost/");
  chat->evaluar(std::string(post_js) + "post('plataforma:ventana_cerrar');");
  EXPECT_TRUE(plataforma::iterar_hasta([] { return plataforma::buscar_ventana("chats-fondo") == nullptr; }, 10000));
}

TEST_F(Motor, SoloUnClicIzquierdoAlSoltarEnLaBandejaMuestraLaVentana) {
  CasaTemporal casa;
  auto v = app::crear_ventana_principal();
  using plataforma::AccionBandeja;
  using plataforma::BotonBandeja;
  struct Caso {
    BotonBandeja boton;
    AccionBandeja accion;
    bool muestra;
  };
  const Caso casos[] = {
      {BotonBandeja::izquierdo, AccionBandeja::pulsado, false}, {BotonBandeja::izquierdo, AccionBandeja::doble, false},
      {BotonBandeja::derecho, AccionBandeja::soltado, false},   {BotonBandeja::central, AccionBandeja::soltado, false},
      {BotonBandeja::izquierdo, AccionBandeja::soltado, true},
  };
  for (const auto& c : casos) {
    v->ocultar();
    app::al_icono_bandeja({c.boton, c.accion});
    EXPECT_EQ(v->visible(), c.muestra) << static_cast<int>(c.boton) << "/" << static_cast<int>(c.accion);
  }
  v->destruir();
}

// The tray icon is on screen only where a desktop shows it: not with no StatusNotifier watcher and no system
// tray (the test's display and bus have neither), and yes once a watcher with a host takes it.
TEST_F(Motor, LaBandejaSoloEstaALaVistaDondeUnEscritorioLaMuestra) {
  auto bandeja = plataforma::crear_bandeja("prueba-vista", "Prueba", "", nullptr);
  ASSERT_TRUE(bandeja);
  bandeja->fijar_menu({{"abrir", "Abrir"}});  // the library offers an item only once it has a menu
  // Long enough for the library to look for a watcher and fall back to its X11 icon.
  plataforma::iterar_hasta([] { return false; }, 500);
  EXPECT_FALSE(bandeja->a_la_vista());
  int tubo[2];
  ASSERT_EQ(::pipe2(tubo, O_CLOEXEC), 0);
  posix_spawn_file_actions_t acciones;
  posix_spawn_file_actions_init(&acciones);
  posix_spawn_file_actions_adddup2(&acciones, tubo[1], 1);
  const std::string guion = ZIDIVUR_BANDEJA_SIMULADA;
  char* args[] = {const_cast<char*>(guion.c_str()), nullptr};
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, guion.c_str(), &acciones, nullptr, args, environ), 0);
  posix_spawn_file_actions_destroy(&acciones);
  ::close(tubo[1]);
  char listo[6] = {};
  EXPECT_EQ(::read(tubo[0], listo, 5), 5);  // "listo": the watcher owns its name
  ::close(tubo[0]);
  auto con_anfitrion = plataforma::crear_bandeja("prueba-vista-2", "Prueba", "", nullptr);
  ASSERT_TRUE(con_anfitrion);
  con_anfitrion->fijar_menu({{"abrir", "Abrir"}});
  EXPECT_TRUE(plataforma::iterar_hasta([&] { return con_anfitrion->a_la_vista(); }, 10000));
  // The icons go before their watcher: a watcher gone under a live icon makes it fall back to an X11 icon of its
  // own, which the next test would meet.
  con_anfitrion.reset();
  bandeja.reset();
  plataforma::iterar_hasta([] { return false; }, 200);
  ::kill(pid, SIGTERM);
  ::waitpid(pid, nullptr, 0);
  plataforma::iterar_hasta([] { return false; }, 200);
}

// An address no program on the desktop opens: the error names what is missing, in the user's language, not the
// library's English "Operation not supported".
TEST_F(Motor, UnaDireccionSinProgramaDiceQueFalta) {
  const auto r = plataforma::abrir_direccion("zidivur-sin-programa://algo");
  ASSERT_FALSE(r);
  // In the language an earlier test left (the process's tables are shared).
  EXPECT_EQ(r.error(), texto::rellenar_plantilla(tr("No hay ningún programa que abra los enlaces «{esquema}:». ¿Está "
                                                   "instalado el programa que los usa?"),
                                                {{"esquema", "zidivur-sin-programa"}}));
  EXPECT_EQ(r.error().find("Operation not supported"), std::string::npos);
}

// Without a StatusNotifier host (none runs on the test's bus) the tray icon is an X11 icon: its clicks
// reach the application, and the left button no longer opens the menu.
TEST_F(Motor, ElIconoX11DeLaBandejaAvisaDeLosClics) {
  std::vector<std::pair<plataforma::BotonBandeja, plataforma::AccionBandeja>> vistos;
  auto bandeja = plataforma::crear_bandeja("prueba-clics", "Prueba", "", nullptr,
                                           [&](const plataforma::EventoBandeja& e) { vistos.emplace_back(e.boton, e.accion); });
  GtkWidget* icono = nullptr;
  plataforma::iterar_hasta(
      [&] {
        GList* todas = gtk_window_list_toplevels();
        for (GList* l = todas; l; l = l->next)
          if (std::string_view(G_OBJECT_TYPE_NAME(l->data)) == "GtkTrayIcon")
            icono = GTK_WIDGET(l->data);
        g_list_free(todas);
        return icono != nullptr;
      },
      10000);
  ASSERT_NE(icono, nullptr);
  struct Caso {
    GdkEventType tipo;
    guint boton;
    const char* senal;
  };
  for (const auto& c : {Caso{GDK_BUTTON_PRESS, 1, "button-press-event"}, Caso{GDK_BUTTON_RELEASE, 1, "button-release-event"},
                        Caso{GDK_BUTTON_RELEASE, 3, "button-release-event"}}) {
    GdkEvent* e = gdk_event_new(c.tipo);
    e->button.button = c.boton;
    e->button.window = GDK_WINDOW(g_object_ref(gdk_get_default_root_window()));  // freed with the event
    gboolean atendido = FALSE;
    g_signal_emit_by_name(icono, c.senal, e, &atendido);
    gdk_event_free(e);
  }
  using plataforma::AccionBandeja;
  using plataforma::BotonBandeja;
  const decltype(vistos) esperado = {{BotonBandeja::izquierdo, AccionBandeja::pulsado},
                                     {BotonBandeja::izquierdo, AccionBandeja::soltado},
                                     {BotonBandeja::derecho, AccionBandeja::soltado}};
  EXPECT_EQ(vistos, esperado);
}

// The minimum width comes from the work area of the window's monitor, known once the window is realised:
// 1004 on a 1024-wide screen, never more than 1124.
TEST_F(Motor, ElAnchoMinimoSaleDelAreaDeTrabajoDelMonitor) {
  CasaTemporal casa;
  const auto m = plataforma::monitor_principal();
  ASSERT_TRUE(m);
  const int esperado = std::min(1124, static_cast<int>(m->trabajo.ancho / m->escala) - 20);
  if (m->geometria.ancho == 1024) {
    EXPECT_EQ(esperado, 1004);
  }
  auto v = abrir_principal();
  v->redimensionar(500, 400);
  plataforma::iterar_hasta([&] { return v->interior()->ancho == esperado && v->interior()->alto == 600; }, 5000);
  EXPECT_EQ(v->interior()->ancho, esperado);
  EXPECT_EQ(v->interior()->alto, 600);
  v->destruir();
}

// A window state stored on a larger screen: the window comes back inside this screen's work area, its own
// buttons on screen, and while the user leaves it there the file keeps the larger screen's geometry.
TEST_F(Motor, ElAnchoMinimoYLaVentanaDeUnaPantallaMayorCabenEnEsta) {
  CasaTemporal casa;
  const auto m = plataforma::monitor_principal();
  ASSERT_TRUE(m);
  const int tx = static_cast<int>(m->trabajo.x / m->escala), ty = static_cast<int>(m->trabajo.y / m->escala);
  const int tw = static_cast<int>(m->trabajo.ancho / m->escala), th = static_cast<int>(m->trabajo.alto / m->escala);
  const int ancho = tw + 742, alto = th + 254;
  std::filesystem::create_directories(casa.estado_ventanas().parent_path());
  const std::string guardado = R"({"main": {"ancho": )" + std::to_string(ancho) + R"(, "alto": )" +
                               std::to_string(alto) + R"(, "x": 77, "y": 41, "maximizada": false}})";
  prueba::escribir(casa.estado_ventanas(), guardado);
  auto v = abrir_principal();
  const auto dentro = [&] {
    const auto r = v->interior();
    return r && r->x >= tx && r->y >= ty && r->x + r->ancho <= tx + tw && r->y + r->alto <= ty + th;
  };
  EXPECT_TRUE(plataforma::iterar_hasta(dentro, 5000)) << v->interior()->x << "," << v->interior()->y << " "
                                                       << v->interior()->ancho << "x" << v->interior()->alto;
  // The page's own buttons (close among them) lie within the window.
  EXPECT_EQ(prueba::esperar(*v, "(() => { const m = document.querySelector('main'); if (!m) return '';"
                                "  const fuera = [...document.querySelectorAll('button')].filter((e) =>"
                                "    e.getBoundingClientRect().right > window.innerWidth + 0.5).length;"
                                "  return 'fuera ' + fuera; })()"),
            "fuera 0");
  plataforma::guardar_estado_ventanas();
  plataforma::terminar_guardado_ventanas();
  auto leido = json::parsear(prueba::leer(casa.estado_ventanas()));
  ASSERT_TRUE(leido);
  EXPECT_EQ((*leido)["main"]["ancho"], ancho);
  EXPECT_EQ((*leido)["main"]["alto"], alto);
  EXPECT_EQ((*leido)["main"]["x"], 77);
  // Moved by the user: that place is the one stored from then on.
  v->mover((tx + 5) * static_cast<int>(m->escala), (ty + 5) * static_cast<int>(m->escala));
  plataforma::iterar_hasta([&] { return v->interior()->x == tx + 5; }, 5000);
  plataforma::guardar_estado_ventanas();
  plataforma::terminar_guardado_ventanas();
  leido = json::parsear(prueba::leer(casa.estado_ventanas()));
  ASSERT_TRUE(leido);
  EXPECT_LE((*leido)["main"]["ancho"].get<int>(), tw);
  v->destruir();
}

// The main window made again on the way back from the lightweight window (no first placement): on a 1024-wide
// screen it still narrows to the work area less 20, and the page fits it, its window buttons included.
TEST_F(Motor, ElAnchoMinimoValeTambienParaLaVentanaHechaDeNuevo) {
  CasaTemporal casa;
  const auto m = plataforma::monitor_principal();
  ASSERT_TRUE(m);
  const int esperado = app::ancho_minimo(m);
  auto v = abrir_principal(false);
  v->redimensionar(500, 400);
  plataforma::iterar_hasta([&] { return v->interior()->ancho == esperado; }, 5000);
  EXPECT_EQ(v->interior()->ancho, esperado);
  // Nothing the page draws lies beyond the window's right edge.
  EXPECT_EQ(prueba::esperar(*v, "(() => { const m = document.querySelector('main');"
                                "  if (!m || window.innerWidth !== " + std::to_string(esperado) + ") return '';"
                                "  const fuera = [m, ...m.querySelectorAll('button')].filter((e) =>"
                                "    e.getBoundingClientRect().right > window.innerWidth + 0.5).length;"
                                "  return 'fuera ' + fuera; })()"),
            "fuera 0");
  v->destruir();
}

TEST_F(Motor, AlSalirSeGuardaElEstadoDeLasVentanasVisibles) {
  CasaTemporal casa;
  std::filesystem::create_directories(casa.estado_ventanas().parent_path());
  prueba::escribir(casa.estado_ventanas(), "[1, 2");  // damaged: moved aside, not overwritten
  auto principal = abrir_principal();
  auto oculta = prueba::abrir("chats", "zidivur://localhost/");
  oculta->ocultar();
  EXPECT_FALSE(app::al_evento_app(plataforma::EventoApp::saliendo));
  auto guardado = json::parsear(prueba::leer(casa.estado_ventanas()));
  ASSERT_TRUE(guardado);
  EXPECT_TRUE(guardado->contains("main"));
  EXPECT_FALSE(guardado->contains("chats"));
  EXPECT_EQ(prueba::leer(casa.estado_ventanas().string() + ".dañado"), "[1, 2");
  // The last window gone keeps the process only while something stands in for the main window.
  EXPECT_FALSE(app::al_evento_app(plataforma::EventoApp::salida_pedida));
  potato::banderas().potato_temporal = true;
  EXPECT_TRUE(app::al_evento_app(plataforma::EventoApp::salida_pedida));
  potato::banderas().potato_temporal = false;
  principal->destruir();
  oculta->destruir();
}

// Runs last (its suite is defined last): once a restart is asked for, the process answers no page call.
TEST(Reinicio, ReiniciarZidivurGuardaElEstadoYNuncaResponde) {
  CasaTemporal casa;
  auto v = abrir_principal();
  v->evaluar(std::string(post_js) +
             "window.__resuelta = false; post('reiniciar_zidivur').finally(() => { window.__resuelta = true; });");
  EXPECT_TRUE(plataforma::iterar_hasta([] { return plataforma::reiniciando(); }, 10000));
  plataforma::terminar_guardado_ventanas();
  EXPECT_TRUE(std::filesystem::exists(casa.estado_ventanas()));
  // An answer would have been sent while the command ran; this later round trip to the page comes after it.
  EXPECT_EQ(prueba::js(*v, "return String(window.__resuelta);"), "false");
  v->destruir();
}

}  // namespace
}  // namespace zidivur

int main(int argc, char** argv) {
  return zidivur::prueba::correr_con_la_pagina(argc, argv);
}
