#include "plataforma/esquemas.h"

#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "plataforma/gui.h"
#include "plataforma/interno.h"

namespace zidivur::plataforma {
namespace {

// Answers to scheme requests reach the GUI thread in batches, below the priority of drawing: a page that
// asks for hundreds of images at once gets them without the window missing frames. One idle source drains
// the queue in slices of a few milliseconds.
struct Lotes {
  std::mutex m;
  std::deque<std::function<void()>> pendientes;
  bool programado = false;
};

Lotes& lotes() {
  static Lotes& l = *new Lotes;
  return l;
}

gboolean drenar_lotes(gpointer) {
  auto& l = lotes();
  const auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(4);
  for (;;) {
    std::function<void()> f;
    {
      std::lock_guard g(l.m);
      if (l.pendientes.empty()) {
        l.programado = false;
        return G_SOURCE_REMOVE;
      }
      f = std::move(l.pendientes.front());
      l.pendientes.pop_front();
    }
    protegido("esquema", f);
    if (std::chrono::steady_clock::now() >= fin)
      return G_SOURCE_CONTINUE;
  }
}

void en_gui_por_lotes(std::function<void()> f) {
  auto& l = lotes();
  {
    std::lock_guard g(l.m);
    l.pendientes.push_back(std::move(f));
    if (l.programado)
      return;
    l.programado = true;
  }
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, drenar_lotes, nullptr, nullptr);
}

}  // namespace

struct Respondedor::Estado {
  WebKitURISchemeRequest* solicitud;
  std::atomic<bool> respondido{false};

  explicit Estado(WebKitURISchemeRequest* s) : solicitud(static_cast<WebKitURISchemeRequest*>(g_object_ref(s))) {}
  ~Estado() {
    auto* s = solicitud;
    const bool pendiente = !respondido.exchange(true);
    en_gui_por_lotes([s, pendiente] {
      if (pendiente)
        entregar(s, RespuestaEsquema{.estado = 500});
      g_object_unref(s);
    });
  }

  static void entregar(WebKitURISchemeRequest* s, const RespuestaEsquema& r) {
    GBytes* bytes = r.estatico.data() ? g_bytes_new_static(r.estatico.data(), r.estatico.size())
                                      : g_bytes_new(r.cuerpo.data(), r.cuerpo.size());
    const auto largo = static_cast<gint64>(g_bytes_get_size(bytes));
    GInputStream* flujo = g_memory_input_stream_new_from_bytes(bytes);
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* resp = webkit_uri_scheme_response_new(flujo, largo);
    g_object_unref(flujo);
    webkit_uri_scheme_response_set_status(resp, static_cast<guint>(r.estado), nullptr);
    if (!r.tipo.empty())
      webkit_uri_scheme_response_set_content_type(resp, r.tipo.c_str());
    SoupMessageHeaders* cab = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [n, v] : r.cabeceras)
      soup_message_headers_append(cab, n.c_str(), v.c_str());
    if (!r.tipo.empty())
      soup_message_headers_replace(cab, "Content-Type", r.tipo.c_str());
    webkit_uri_scheme_response_set_http_headers(resp, cab);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(s, resp);
    g_object_unref(resp);
  }
};

void Respondedor::responder(RespuestaEsquema r) const {
  if (e_->respondido.exchange(true))
    return;
  auto e = e_;
  auto entrega = [e, r = std::move(r)] { Estado::entregar(e->solicitud, r); };
  if (es_hilo_gui())
    entrega();
  else
    en_gui_por_lotes(std::move(entrega));
}

std::pair<std::string, std::optional<std::string>> ruta_y_consulta(std::string_view uri) {
  // scheme://host/path?query — only path and query matter.
  auto resto = uri;
  if (const auto esq = resto.find("://"); esq != std::string_view::npos) {
    resto.remove_prefix(esq + 3);
    const auto barra = resto.find_first_of("/?");
    resto = barra == std::string_view::npos ? std::string_view() : resto.substr(barra);
  } else if (const auto dos = resto.find(':'); dos != std::string_view::npos) {
    resto.remove_prefix(dos + 1);
  }
  if (const auto almohadilla = resto.find('#'); almohadilla != std::string_view::npos)
    resto = resto.substr(0, almohadilla);
  std::optional<std::string> consulta;
  if (const auto q = resto.find('?'); q != std::string_view::npos) {
    consulta = std::string(resto.substr(q + 1));
    resto = resto.substr(0, q);
  }
  std::string ruta = resto.empty() ? "/" : std::string(resto);
  return {ruta, consulta};
}

void marcar_ajena(WebKitWebView* vista) {
  g_object_set_data(G_OBJECT(vista), "zidivur-ajena", GINT_TO_POINTER(1));
}

bool es_ajena(WebKitWebView* vista) {
  return vista && g_object_get_data(G_OBJECT(vista), "zidivur-ajena") != nullptr;
}

static void atender_esquema(WebKitURISchemeRequest* s, const ManejadorEsquema& manejador) {
  // An outside page (a chat service) reaches none of the application's content.
  if (es_ajena(webkit_uri_scheme_request_get_web_view(s))) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "no permitido");
    webkit_uri_scheme_request_finish_error(s, error);
    g_error_free(error);
    return;
  }
  SolicitudEsquema sol;
  sol.uri = webkit_uri_scheme_request_get_uri(s);
  const char* metodo = webkit_uri_scheme_request_get_http_method(s);
  sol.metodo = metodo ? metodo : "GET";
  auto [ruta, consulta] = ruta_y_consulta(sol.uri);
  sol.ruta = std::move(ruta);
  sol.consulta = std::move(consulta);
  if (SoupMessageHeaders* cab = webkit_uri_scheme_request_get_http_headers(s)) {
    SoupMessageHeadersIter it;
    soup_message_headers_iter_init(&it, cab);
    const char *n, *v;
    while (soup_message_headers_iter_next(&it, &n, &v))
      sol.cabeceras.emplace_back(n, v);
  }
  // An answer left unsent when the handler throws is given as an empty 500 by the last copy.
  manejador(sol, Respondedor(std::make_shared<Respondedor::Estado>(s)));
}

void registrar_esquema(const std::string& nombre, ManejadorEsquema manejador, bool pagina) {
  auto compartido = std::make_shared<ManejadorEsquema>(std::move(manejador));
  con_contexto_web([nombre, compartido, pagina](WebKitWebContext* ctx) {
    auto* m = new ManejadorEsquema(std::move(*compartido));
    // The page's scheme also hands out the bridge's large answers, each once.
    if (pagina)
      *m = [propio = std::move(*m)](const SolicitudEsquema& s, Respondedor r) {
        if (!s.ruta.starts_with(ruta_respuestas)) {
          propio(s, std::move(r));
          return;
        }
        auto sobre = tomar_respuesta_grande(std::string_view(s.ruta).substr(ruta_respuestas.size()));
        r.responder({.estado = sobre ? 200 : 404,
                     .tipo = sobre ? "application/json; charset=utf-8" : "",
                     .cabeceras = {{"Cache-Control", "no-store"}},
                     .cuerpo = sobre ? std::move(*sobre) : std::string()});
      };
    webkit_web_context_register_uri_scheme(
        ctx, nombre.c_str(),
        +[](WebKitURISchemeRequest* s, gpointer datos) {
          protegido("esquema", [s, datos] { atender_esquema(s, *static_cast<ManejadorEsquema*>(datos)); });
        },
        m, +[](gpointer p) { delete static_cast<ManejadorEsquema*>(p); });
    WebKitSecurityManager* seg = webkit_web_context_get_security_manager(ctx);
    webkit_security_manager_register_uri_scheme_as_secure(seg, nombre.c_str());
    if (pagina)
      webkit_security_manager_register_uri_scheme_as_cors_enabled(seg, nombre.c_str());
  });
}

}  // namespace zidivur::plataforma
