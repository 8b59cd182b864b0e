#include "plataforma/puente.h"

#include <fnmatch.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>

#include "nucleo/memoria.h"
#include "plataforma/gui.h"
#include "plataforma/interno.h"
#include "plataforma/ventana.h"

namespace zidivur::plataforma {
namespace {

ManejadorLlamadas& manejador() {
  static ManejadorLlamadas m;
  return m;
}

std::vector<Permiso>& permisos() {
  static std::vector<Permiso> p;
  return p;
}

DatosApp& datos_app() {
  static DatosApp d;
  return d;
}

std::string& origen_propio() {
  static std::string o;
  return o;
}

std::string sobre_valor(const json::Valor& v) {
  json::Valor sobre = json::Valor::object();
  sobre["ok"] = true;
  sobre["v"] = v;
  return json::compacto(sobre);
}

// A name echoed back in an error: a hostile page must not get megabytes mirrored to it. Cut at a
// character boundary, 100 characters at most.
std::string nombre_eco(std::string_view nombre) {
  std::size_t caracteres = 0, i = 0;
  for (; i < nombre.size(); ++i)
    if ((static_cast<unsigned char>(nombre[i]) & 0xC0) != 0x80 && ++caracteres > 100)
      break;
  return std::string(nombre.substr(0, i));
}

std::string no_encontrado(std::string_view nombre) {
  return "Command " + nombre_eco(nombre) + " not found";
}

// The envelope {"c": name, "a": {args}}, read strictly: a text cut by a NUL, a repeated member (two
// names, of which each side might believe a different one) or a nesting deeper than the JSON reader
// allows is no message.
std::optional<json::Valor> leer_mensaje(JSCValue* valor) {
  if (!jsc_value_is_string(valor))
    return std::nullopt;
  std::unique_ptr<GBytes, decltype(&g_bytes_unref)> bytes{jsc_value_to_string_as_bytes(valor), g_bytes_unref};
  if (!bytes)
    return std::nullopt;
  gsize tam = 0;
  const auto* datos = static_cast<const char*>(g_bytes_get_data(bytes.get(), &tam));
  const std::string_view texto(datos ? datos : "", datos ? tam : 0);
  if (texto.find('\0') != std::string_view::npos)
    return std::nullopt;
  auto mensaje = json::parsear_estricto(texto);
  if (!mensaje || !mensaje->is_object())
    return std::nullopt;
  const auto c = mensaje->find("c");
  if (c == mensaje->end() || !c->is_string())
    return std::nullopt;
  return std::move(*mensaje);
}

std::string sobre_error(std::string_view texto) {
  json::Valor sobre = json::Valor::object();
  sobre["ok"] = false;
  sobre["e"] = std::string(texto);
  return json::compacto(sobre);
}

// GUI thread. The context the answers are made in, the bridge's own for the whole process. The context of
// a page message is WebKit's, shared and let go after a while unused: were the bridge to keep it until a
// late answer (a lab run answers a minute after its page is gone), the bridge would be the last holder
// and tear a whole JavaScript machine down itself.
JSCContext* contexto_respuestas() {
  static JSCContext* c = jsc_context_new();
  return c;
}

struct Grandes {
  std::mutex m;
  std::map<std::string, std::pair<std::string, std::chrono::steady_clock::time_point>, std::less<>> guardadas;
};

Grandes& grandes() {
  static Grandes& g = *new Grandes;
  return g;
}

}  // namespace

std::string guardar_respuesta_grande(std::string sobre) {
  // 128 random bits: only the page the reply went to knows the name.
  static std::mutex m_azar;
  std::uint64_t partes[2];
  {
    std::lock_guard l(m_azar);
    static std::random_device azar;
    for (auto& p : partes)
      p = (std::uint64_t{azar()} << 32) ^ azar();
  }
  char nombre[33];
  std::snprintf(nombre, sizeof nombre, "%016llx%016llx", static_cast<unsigned long long>(partes[0]),
                static_cast<unsigned long long>(partes[1]));
  auto& g = grandes();
  const auto ahora = std::chrono::steady_clock::now();
  std::lock_guard l(g.m);
  // A page that went away before fetching its answer leaves it behind: kept two minutes at most.
  std::erase_if(g.guardadas, [&](const auto& e) { return ahora - e.second.second > std::chrono::minutes(2); });
  g.guardadas.insert_or_assign(nombre, std::pair{std::move(sobre), ahora});
  return nombre;
}

std::optional<std::string> tomar_respuesta_grande(std::string_view nombre) {
  auto& g = grandes();
  std::lock_guard l(g.m);
  const auto i = g.guardadas.find(nombre);
  if (i == g.guardadas.end())
    return std::nullopt;
  auto sobre = std::move(i->second.first);
  g.guardadas.erase(i);
  return sobre;
}

struct Respuesta::Estado {
  WebKitScriptMessageReply* respuesta;
  // The calling page's view, weakly: an answer to a view that is gone is dropped. Read and let go on the
  // GUI thread only, so that no other thread ever holds the view's last reference.
  GWeakRef* vista;
  std::atomic<bool> hecha{false};

  Estado(WebKitScriptMessageReply* r, WebKitWebView* v)
      : respuesta(webkit_script_message_reply_ref(r)), vista(new GWeakRef) {
    g_weak_ref_init(vista, v);
  }

  ~Estado() {
    auto* r = respuesta;
    auto* v = vista;
    const bool pendiente = !hecha.exchange(true);
    auto soltar = [r, v, pendiente] {
      if (pendiente)
        entregar(r, v, sobre_error("El comando terminó sin respuesta."));
      webkit_script_message_reply_unref(r);
      g_weak_ref_clear(v);
      delete v;
    };
    if (es_hilo_gui())
      soltar();
    else
      en_hilo_gui(std::move(soltar));
  }

  // GUI thread.
  static void entregar(WebKitScriptMessageReply* r, GWeakRef* vista, const std::string& sobre) {
    auto* v = g_weak_ref_get(vista);
    if (!v)
      return;  // the page went; WebKit settles the reply on its own when it is let go
    // Replies of this size and smaller came back whole a thousand times over; 200 KiB ones ended the process.
    constexpr std::size_t mayor_respuesta = 64 * 1024;
    const std::string aviso = sobre.size() > mayor_respuesta
                                  ? R"({"ok":true,"r":")" + guardar_respuesta_grande(sobre) + R"("})"
                                  : std::string();
    JSCValue* valor = jsc_value_new_string(contexto_respuestas(), aviso.empty() ? sobre.c_str() : aviso.c_str());
    webkit_script_message_reply_return_value(r, valor);
    g_object_unref(valor);
    g_object_unref(v);
  }

  void enviar(std::string sobre, const std::shared_ptr<Estado>& yo) {
    if (hecha.exchange(true))
      return;
    auto entrega = [yo, sobre = std::move(sobre)]() mutable {
      entregar(yo->respuesta, yo->vista, sobre);
      // An answer this large (a whole library) leaves as much again freed behind it: the values it was
      // built from, on the threads that built them.
      constexpr std::size_t grande = 256 * 1024;
      if (sobre.size() >= grande) {
        std::string().swap(sobre);
        memoria::soltar_libre_pronto();
      }
    };
    if (es_hilo_gui())
      entrega();
    else
      en_hilo_gui(std::move(entrega));
  }
};

void Respuesta::valor(const json::Valor& v) const {
  e_->enviar(sobre_valor(v), e_);
}

void Respuesta::error(std::string_view texto) const {
  e_->enviar(sobre_error(texto), e_);
}

bool Respuesta::respondida() const {
  return e_->hecha.load();
}

void fijar_manejador_llamadas(ManejadorLlamadas m) {
  manejador() = std::move(m);
}

void fijar_permisos(std::vector<Permiso> p) {
  permisos() = std::move(p);
}

bool permitido(std::string_view ventana, std::string_view operacion) {
  const std::string v(ventana);
  for (const auto& p : permisos()) {
    bool ventana_si = false;
    for (const auto& patron : p.ventanas)
      ventana_si = ventana_si || fnmatch(patron.c_str(), v.c_str(), 0) == 0;
    if (!ventana_si)
      continue;
    for (const auto& op : p.operaciones)
      if (op == operacion)
        return true;
  }
  return false;
}

void fijar_datos_app(DatosApp datos) {
  datos_app() = std::move(datos);
}

void fijar_origen_propio(std::string origen) {
  origen_propio() = std::move(origen);
}

bool es_pagina_propia(std::string_view uri) {
  if (uri.starts_with("zidivur://localhost/") || uri == "zidivur://localhost")
    return true;
  const auto& o = origen_propio();
  return !o.empty() && (uri == o || (uri.starts_with(o) && uri.substr(o.size()).starts_with("/")));
}

namespace {

json::Valor rect_json(const Rect& r) {
  return json::Valor{{"x", r.x}, {"y", r.y}, {"ancho", r.ancho}, {"alto", r.alto}};
}

json::Valor monitor_json(const Monitor& m) {
  return json::Valor{{"geometria", rect_json(m.geometria)}, {"trabajo", rect_json(m.trabajo)}, {"escala", m.escala}};
}

// The window queries in one answer: title, state, outer frame (physical pixels), inner size (logical),
// its monitor, every monitor and the desktop's theme.
json::Valor consultas(const Ventana& v) {
  json::Valor r = json::Valor::object();
  r["titulo"] = v.titulo();
  r["visible"] = v.visible();
  r["enfocada"] = v.enfocada();
  r["maximizada"] = v.maximizada();
  r["minimizada"] = v.minimizada();
  r["pantalla_completa"] = v.pantalla_completa();
  const auto marco = v.marco();
  r["marco"] = marco ? rect_json(*marco) : json::Valor();
  const auto interior = v.interior();
  r["interior"] = interior ? json::Valor{{"ancho", interior->ancho}, {"alto", interior->alto}} : json::Valor();
  const auto m = v.monitor();
  r["monitor"] = m ? monitor_json(*m) : json::Valor();
  json::Valor todos = json::Valor::array();
  for (const auto& x : monitores())
    todos.push_back(monitor_json(x));
  r["monitores"] = std::move(todos);
  r["tema"] = tema_oscuro() ? "oscuro" : "claro";
  return r;
}

// The shell's own page operations: the application's identity and requests on the calling window. The
// permission tables gate each one.
bool operacion_ventana(Ventana& v, std::string_view op, const json::Valor& args, json::Valor& resultado,
                       std::string& error) {
  if (op == "app_nombre") resultado = datos_app().nombre;
  else if (op == "app_version") resultado = datos_app().version;
  else if (op == "app_identificador") resultado = datos_app().identificador;
  else if (op == "ventana_consultas") resultado = consultas(v);
  else if (op == "ventana_cerrar") v.cerrar();  // the window's close rule decides, as for its own button
  else if (op == "ventana_minimizar") v.minimizar();
  else if (op == "ventana_alternar_maximizar") v.alternar_maximizar();
  else if (op == "ventana_arrastrar") v.empezar_arrastre();
  else if (op == "ventana_esta_maximizada") resultado = v.maximizada();
  else if (op == "ventana_esta_pantalla_completa") resultado = v.pantalla_completa();
  else if (op == "ventana_enfocar") v.enfocar();
  else if (op == "ventana_mostrar") v.mostrar();
  else if (op == "ventana_desminimizar") v.desminimizar();
  else if (op == "ventana_pantalla_completa") {
    const auto it = args.find("activa");
    if (it == args.end() || !it->is_boolean()) {
      error = "invalid args `activa` for command `plataforma:ventana_pantalla_completa`";
      return true;
    }
    v.fijar_pantalla_completa(it->get<bool>());
  } else if (op == "ventana_redimensionar_arrastrando") {
    static constexpr std::string_view nombres[] = {"norte", "sur", "este", "oeste",
                                                   "noreste", "noroeste", "sureste", "suroeste"};
    const auto it = args.find("borde");
    for (std::size_t i = 0; it != args.end() && it->is_string() && i < std::size(nombres); ++i)
      if (it->get_ref<const std::string&>() == nombres[i]) {
        v.empezar_redimension(static_cast<Borde>(i));
        return true;
      }
    error = "invalid args `borde` for command `plataforma:ventana_redimensionar_arrastrando`";
  } else {
    return false;
  }
  return true;
}

void atender(const std::string& etiqueta, JSCValue* valor, WebKitScriptMessageReply* r) {
  // The caller is a window's own view or a child view over a window, whose window requests go to its host.
  auto ventana = buscar_ventana(etiqueta);
  auto hija = ventana ? nullptr : buscar_vista(etiqueta);
  if (hija)
    ventana = hija->anfitrion();
  auto* vista = static_cast<WebKitWebView*>(hija ? hija->webview() : ventana ? ventana->webview() : nullptr);
  const std::string uri = hija ? hija->uri() : ventana ? ventana->uri() : "";
  auto estado = std::make_shared<Respuesta::Estado>(r, vista);
  Respuesta respuesta(estado);
  // The bridge only serves the application's own page: a view that navigated elsewhere loses it.
  if (!ventana || !vista || !es_pagina_propia(uri)) {
    respuesta.error("Origen no permitido");
    return;
  }
  auto mensaje = leer_mensaje(valor);
  if (!mensaje) {
    respuesta.error("Mensaje no válido");
    return;
  }
  Llamada llamada{(*mensaje)["c"].get<std::string>(), json::Valor::object(), etiqueta, respuesta};
  if (auto a = mensaje->find("a"); a != mensaje->end() && a->is_object())
    llamada.args = std::move(*a);

  constexpr std::string_view prefijo = "plataforma:";
  if (std::string_view(llamada.nombre).starts_with(prefijo)) {
    const auto op = std::string_view(llamada.nombre).substr(prefijo.size());
    if (!permitido(etiqueta, op)) {
      respuesta.error("Operación no permitida en esta ventana: " + nombre_eco(op));
      return;
    }
    json::Valor resultado;
    std::string error;
    if (!operacion_ventana(*ventana, op, llamada.args, resultado, error))
      respuesta.error(no_encontrado(llamada.nombre));
    else if (!error.empty())
      respuesta.error(error);
    else
      respuesta.valor(resultado);
    return;
  }
  if (!manejador() || !manejador()(llamada))
    respuesta.error(no_encontrado(llamada.nombre));
}

}  // namespace

void instalar_puente(WebKitUserContentManager* gestor, const std::string& etiqueta) {
  webkit_user_content_manager_register_script_message_handler_with_reply(gestor, "zidivur", nullptr);
  auto* copia = new std::string(etiqueta);
  g_signal_connect_data(gestor, "script-message-with-reply-received::zidivur",
                        G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* v, WebKitScriptMessageReply* r,
                                       gpointer p) -> gboolean {
                          // A call whose handling threw is answered by its last copy going away.
                          protegido("puente", [p, v, r] { atender(*static_cast<std::string*>(p), v, r); });
                          return TRUE;
                        }),
                        copia, +[](gpointer p, GClosure*) { delete static_cast<std::string*>(p); },
                        GConnectFlags{});
}

void emitir(std::string_view nombre, const json::Valor& datos) {
  std::string js = "window.__zidivur&&window.__zidivur.evento(" + json::compacto(json::Valor(std::string(nombre))) +
                   "," + json::compacto(datos) + ")";
  en_hilo_gui([js = std::move(js)] {
    for (auto& v : ventanas_abiertas())
      if (v->pagina_propia() && es_pagina_propia(v->uri()) && permitido(v->etiqueta(), "eventos"))
        v->evaluar(js);
    for (auto& v : vistas_abiertas())
      if (v->pagina_propia() && es_pagina_propia(v->uri()) && permitido(v->etiqueta(), "eventos"))
        v->evaluar(js);
  });
}

}  // namespace zidivur::plataforma
