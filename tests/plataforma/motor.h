// Helpers for tests that drive a real WebKit webview on the GUI thread (under Xvfb).
#pragma once

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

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

// Runs the body of an async JavaScript function in the page and returns what it returns, as text.
inline std::string js(plataforma::Ventana& v, const std::string& cuerpo) {
  struct Estado {
    bool hecho = false;
    std::string resultado;
  } e;
  webkit_web_view_call_async_javascript_function(
      WEBKIT_WEB_VIEW(v.webview()), cuerpo.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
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
