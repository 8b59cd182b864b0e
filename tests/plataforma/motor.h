// Helpers for tests that drive a real WebKit webview on the GUI thread (under Xvfb).
#pragma once

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <memory>
#include <string>

#include "plataforma/gui.h"
#include "plataforma/ventana.h"

namespace zidivur::prueba {

inline std::shared_ptr<plataforma::Ventana> abrir(const std::string& etiqueta, const std::string& url,
                                                  bool propia = true) {
  plataforma::OpcionesVentana o;
  o.etiqueta = etiqueta;
  o.titulo = etiqueta;
  o.pagina_propia = propia;
  auto v = plataforma::crear_ventana(o);
  auto* vista = WEBKIT_WEB_VIEW(v->webview());
  bool cargada = false;
  const auto id = g_signal_connect(vista, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer p) {
                                     if (e == WEBKIT_LOAD_FINISHED)
                                       *static_cast<bool*>(p) = true;
                                   }),
                                   &cargada);
  v->cargar(url);
  v->mostrar();
  EXPECT_TRUE(plataforma::iterar_hasta([&] { return cargada; }, 20000)) << url;
  g_signal_handler_disconnect(vista, id);
  return v;
}

// Watches one load of a webview from now on: committed, finished, or failed and why. A negative check (a
// navigation that must not happen) then waits for the load's own end instead of a fixed time.
class Carga {
 public:
  explicit Carga(plataforma::Ventana& v) : vista_(WEBKIT_WEB_VIEW(g_object_ref(v.webview()))) {
    ids_[0] = g_signal_connect(vista_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent e, gpointer p) {
                                 auto* c = static_cast<Carga*>(p);
                                 if (e == WEBKIT_LOAD_COMMITTED)
                                   c->confirmada_ = true;
                                 if (e == WEBKIT_LOAD_FINISHED)
                                   c->terminada_ = true;
                               }),
                               this);
    ids_[1] = g_signal_connect(vista_, "load-failed",
                               G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent, char*, GError* error, gpointer p) -> gboolean {
                                 auto* c = static_cast<Carga*>(p);
                                 c->codigo_ = error->code;
                                 c->mensaje_ = error->message;
                                 return FALSE;
                               }),
                               this);
  }
  ~Carga() {
    for (const auto id : ids_)
      g_signal_handler_disconnect(vista_, id);
    g_object_unref(vista_);
  }
  Carga(const Carga&) = delete;
  Carga& operator=(const Carga&) = delete;

  bool terminada() const { return terminada_; }  // WebKit ends every load, failed or not, with FINISHED
  bool confirmada() const { return confirmada_; }
  std::string descripcion() const { return mensaje_.empty() ? "sin error" : mensaje_ + " (" + std::to_string(codigo_) + ")"; }

 private:
  WebKitWebView* vista_;
  gulong ids_[2] = {};
  bool confirmada_ = false;
  bool terminada_ = false;
  int codigo_ = 0;
  std::string mensaje_;
};

// Collects what GLib's g_printerr writes while alive (the shell announces refusals there), and still
// writes it to standard error. One at a time, on the GUI thread.
class MensajesDeError {
 public:
  MensajesDeError() {
    activos() = this;
    anterior_ = g_set_printerr_handler(+[](const char* texto) {
      if (auto* m = activos())
        m->texto_ += texto;
      std::fputs(texto, stderr);
    });
  }
  ~MensajesDeError() {
    g_set_printerr_handler(anterior_);
    activos() = nullptr;
  }
  MensajesDeError(const MensajesDeError&) = delete;
  MensajesDeError& operator=(const MensajesDeError&) = delete;

  bool contiene(const std::string& parte) const { return texto_.find(parte) != std::string::npos; }

 private:
  static MensajesDeError*& activos() {
    static MensajesDeError* m = nullptr;
    return m;
  }
  GPrintFunc anterior_ = nullptr;
  std::string texto_;
};

// Runs the body of an async JavaScript function in the page of `vista` (a WebKitWebView) and returns what it
// returns, as text ("" for undefined and null).
inline std::string js(void* vista, const std::string& cuerpo) {
  struct Estado {
    bool hecho = false;
    std::string resultado;
  } e;
  webkit_web_view_call_async_javascript_function(
      WEBKIT_WEB_VIEW(vista), cuerpo.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* o, GAsyncResult* r, gpointer p) {
        auto* est = static_cast<Estado*>(p);
        GError* error = nullptr;
        JSCValue* valor = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(o), r, &error);
        if (error) {
          est->resultado = std::string("ERROR: ") + error->message;
          g_error_free(error);
        } else if (valor) {
          if (jsc_value_is_undefined(valor) || jsc_value_is_null(valor)) {
            est->resultado = "";
          } else {
            char* t = jsc_value_to_string(valor);
            est->resultado = t;
            g_free(t);
          }
          g_object_unref(valor);
        }
        est->hecho = true;
      },
      &e);
  EXPECT_TRUE(plataforma::iterar_hasta([&] { return e.hecho; }, 20000)) << cuerpo;
  return e.resultado;
}

inline std::string js(plataforma::Ventana& v, const std::string& cuerpo) { return js(v.webview(), cuerpo); }

// Waits until the page's script returns a non-empty text.
inline std::string esperar(plataforma::Ventana& v, const std::string& expresion, int limite_ms = 15000) {
  std::string r;
  plataforma::iterar_hasta(
      [&] {
        r = js(v, "return " + expresion + ";");
        return !r.empty();
      },
      limite_ms);
  return r;
}

}  // namespace zidivur::prueba
