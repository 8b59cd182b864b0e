// The real child on the virtual display, its input piped as the parent will write it: what it answers to
// real clicks and keys, how it ends, and screenshots of its three faces (kept in the build folder).
#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros (None, Bool) would break its templates.
#include "../comun/arbol.h"
#include "x11_prueba.h"
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "nucleo/proceso.h"
#include "ventana_prueba.h"

namespace zidivur::potato_ui {
namespace {
using namespace std::chrono_literals;
using Reloj = std::chrono::steady_clock;
using prueba::cerrar_como_el_gestor;
using prueba::salida_de;

const double escala = [] {
  const char* s = std::getenv("GDK_SCALE");
  return s && *s ? std::atof(s) : 1.0;
}();


// The child as the parent will hold it: a line at a time in, a line at a time out.
class Hijo {
 public:
  explicit Hijo(std::vector<std::string> args) {
    args.insert(args.begin(), {ZIDIVUR_PROGRAMA, "--potato-ui"});
    auto h = proceso::Hijo::lanzar({.argumentos = std::move(args)});
    EXPECT_TRUE(h) << (h ? "" : h.error());
    if (h)
      hijo_.emplace(std::move(*h));
  }
  void enviar(const std::string& linea) { EXPECT_TRUE(hijo_ && hijo_->escribir(linea + "\n")); }
  void cerrar_entrada() { hijo_->cerrar_entrada(); }
  // The next line of the child's output, or nothing within the limit.
  std::optional<std::string> linea(std::chrono::milliseconds limite) {
    const auto fin = Reloj::now() + limite;
    for (;;) {
      if (const auto p = pendiente_.find('\n'); p != std::string::npos) {
        auto l = pendiente_.substr(0, p);
        pendiente_.erase(0, p + 1);
        return l;
      }
      const auto queda = std::chrono::duration_cast<std::chrono::milliseconds>(fin - Reloj::now());
      if (queda <= 0ms)
        return std::nullopt;
      const auto parte = hijo_->leer(queda);
      if (!parte)
        return std::nullopt;
      pendiente_ += *parte;
    }
  }
  // The exit status once the child ended within the limit.
  std::optional<int> fin(std::chrono::milliseconds limite) {
    const auto hasta = Reloj::now() + limite;
    while (Reloj::now() < hasta) {
      if (const auto estado = hijo_->terminado())
        return WIFEXITED(*estado) ? WEXITSTATUS(*estado) : 128 + WTERMSIG(*estado);
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }

  // The child's window on the display once it is mapped, found by its title; empty when the child ended or
  // no window came.
  // Generous: a child started on two busy cores takes seconds to load its fonts and map its window.
  std::string ventana(const std::string& titulo) {
    const auto hasta = Reloj::now() + 60s;
    while (Reloj::now() < hasta) {
      const auto id = salida_de("xdotool search --onlyvisible --name '^" + titulo + "$' 2>/dev/null | head -1");
      if (!id.empty())
        return id;
      if (!hijo_)
        return {};
      if (const auto estado = hijo_->terminado()) {
        ADD_FAILURE() << "the child ended (wait status " << *estado << ") before its window " << titulo
                      << " appeared";
        return {};
      }
      std::this_thread::sleep_for(50ms);
    }
    ADD_FAILURE() << "no window titled " << titulo;
    return {};
  }

 private:
  std::optional<proceso::Hijo> hijo_;
  std::string pendiente_;
};

// A click at a point of the window, in points.
void clic(const std::string& id, ImVec2 p) {
  prueba::clic(id, p, escala);
}


prueba::Captura capturar(const std::string& id, const std::string& nombre) {
  return prueba::capturar(id, nombre, escala);
}

// Where the controls land: the same view laid out without a window, with the same fonts.
std::map<std::string, ImVec2> sitios(std::vector<JuegoPotato> juegos, std::vector<std::string> jugando,
                                     bool abrir_salida = false) {
  Ventana v;
  auto estado = std::make_shared<EstadoPotato>();
  aplicar(*estado, Mensaje{std::move(juegos), std::move(jugando), std::nullopt});
  AppPotato app{estado};
  app.salir_abierto = abrir_salida;
  auto raiz = [&] { return ui_potato(app, v.entorno); };
  for (int i = 0; i < 3; ++i)
    v.cuadro(raiz);
  return v.sitios;
}

const std::string lista =
    R"({"juegos":[{"id":"steam:1","nombre":"Celeste","tienda":"steam","tienda_nombre":"Steam","color":"#66c0f4","ultima_vez":50},)"
    R"({"id":"steam:2","nombre":"Portal 2","tienda":"steam","tienda_nombre":"Steam","color":"#66c0f4","ultima_vez":40}],)"
    R"("jugando":["steam:2"]})";
const std::vector<JuegoPotato> juegos = {{"steam:1", "Celeste", "steam", "Steam", "#66c0f4", 50},
                                         {"steam:2", "Portal 2", "steam", "Steam", "#66c0f4", 40}};
const std::string sufijo = escala == 1.0 ? "" : "_x2";

TEST(HijoPotato, JugarContestaConElJuegoYElQueYaSeJuegaNoContesta) {
  Hijo h({});
  h.enviar(lista);
  const auto id = h.ventana("Corvalen ZidiVur · RAROVU VAVE");
  ASSERT_FALSE(id.empty());
  const auto s = sitios(juegos, {"steam:2"});
  const auto c = capturar(id, "potato_lista" + sufijo);
  EXPECT_EQ(c.ancho, static_cast<int>(1180 * escala));
  EXPECT_EQ(c.alto, static_cast<int>(760 * escala));
  EXPECT_EQ(c.en({s.at("jugar steam:1").x - 33, s.at("jugar steam:1").y}), 0x2ee6a0u);
  clic(id, s.at("jugar steam:2"));
  EXPECT_EQ(h.linea(700ms), std::nullopt);
  clic(id, s.at("jugar steam:1"));
  EXPECT_EQ(h.linea(5s), R"({"lanzar":"steam:1"})");
  // The parent's input ends: the window closes within a frame.
  h.cerrar_entrada();
  EXPECT_EQ(h.fin(10s), 0);
}

TEST(HijoPotato, ElDialogoDeSalidaSoloContestaConSuBotonYElCierreDelGestorLoTermina) {
  Hijo h({"--temporal"});
  h.enviar(lista);
  const auto id = h.ventana("Corvalen ZidiVur · RAROVU VAVE");
  ASSERT_FALSE(id.empty());
  const auto s = sitios(juegos, {"steam:2"});
  const auto dialogo = sitios(juegos, {"steam:2"}, true);
  // The dialog's confirm button shows whether the dialog is open: a click that opens or closes it waits for
  // the frame that shows so, as the next click must land on what that frame draws.
  const auto testigo = dialogo.at("confirmar");
  const auto cerrado = prueba::pixel(id, testigo, escala);
  clic(id, s.at("salir"));
  ASSERT_TRUE(prueba::esperar_pixel(id, testigo, cerrado, true, escala, 30s));
  (void)capturar(id, "potato_dialogo" + sufijo);
  // The open dialog as a mouse opened it: a key press later shows the keyboard's focus frame, which the
  // mouse's next opening does not.
  const auto abierto = prueba::pixel(id, testigo, escala);
  // Through the server's input (XTEST), as a keyboard would: a key sent to the window directly is synthetic,
  // and the window ignores synthetic presses.
  (void)std::system(("xdotool windowfocus --sync " + id + " key Escape").c_str());
  std::this_thread::sleep_for(250ms);
  clic(id, s.at("salir"));
  clic(id, {20, 700});  // beside the dialog
  clic(id, s.at("salir"));
  clic(id, dialogo.at("cancelar"));
  ASSERT_TRUE(prueba::esperar_pixel(id, testigo, abierto, true, escala, 30s));
  EXPECT_EQ(h.linea(700ms), std::nullopt);
  clic(id, s.at("salir"));
  ASSERT_TRUE(prueba::esperar_pixel(id, testigo, abierto, false, escala, 30s));
  clic(id, dialogo.at("confirmar"));
  EXPECT_EQ(h.linea(5s), R"({"salir":true})");
  // The window manager's close ends the child, the dialog open or not.
  clic(id, s.at("salir"));
  cerrar_como_el_gestor(id);
  EXPECT_EQ(h.fin(10s), 0);
}

TEST(HijoPotato, LaVentanaDelBenchYSuCancelarDeUnaSolaVez) {
  Hijo h({"--bench"});
  h.enviar(R"({"bench":{"fase":"ram","avance":0.5}})");
  const auto id = h.ventana("Corvalen ZidiVur · BenchQor");
  ASSERT_FALSE(id.empty());
  Ventana v;
  BenchVentana bench{std::make_shared<EstadoPotato>()};
  ImGui::GetIO().DisplaySize = {480, 230};
  v.cuadro([&] { return panel_bench_potato(bench, v.entorno); });
  const auto cancelar = v.sitio("cancelar");
  const auto c = capturar(id, "potato_bench" + sufijo);
  EXPECT_EQ(c.ancho, static_cast<int>(480 * escala));
  clic(id, cancelar);
  EXPECT_EQ(h.linea(5s), R"({"bench_cancelar":true})");
  h.enviar(R"({"bench":{"fase":"ram","avance":0.75}})");
  clic(id, cancelar);
  EXPECT_EQ(h.linea(700ms), std::nullopt);
}

}  // namespace
}  // namespace zidivur::potato_ui
