// A toolkit context with the window's fonts and look and no window: tests run the roots frame by frame and
// click where the roots said their controls landed.
#pragma once

#include <imgui.h>

#include <map>
#include <string>
#include <vector>

#include "potato_ui/adaptador.h"
#include "potato_ui/apariencia.h"
#include "potato_ui/vistas.h"

namespace zidivur::potato_ui {

// Positions in the toolkit's KeysDown array, tied to its Escape and Enter through KeyMap. A test
// passes them to `tecla`.
inline constexpr int tecla_escape = 1, tecla_intro = 2;

// The callbacks in `entorno` hold `this`, so the object must stay where it was built. Tests set
// `ahora` by hand and read `respuestas` and the recorded positions after a frame.
class Ventana {
 public:
  Ventana() {
    contexto_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(contexto_);
    auto& io = ImGui::GetIO();
    preparar_io(io);
    io.DisplaySize = {1180, 760};
    io.KeyMap[ImGuiKey_Escape] = tecla_escape;
    io.KeyMap[ImGuiKey_Enter] = tecla_intro;
    // If the fonts are not found or not baked, FontDefault stays unset and the toolkit uses its
    // own choice.
    const auto archivos = elegir_fuentes("es");
    if (archivos && fuentes_.hornear(*io.Fonts, *archivos, glifos_, 1.0f))
      io.FontDefault = fuentes_.fuente(tamano_cuerpo, false);
    unsigned char* pixeles = nullptr;
    int ancho = 0, alto = 0;
    // Called for its effect, not its pixels: it builds the font atlas, which has to exist before
    // the first NewFrame.
    io.Fonts->GetTexDataAsRGBA32(&pixeles, &ancho, &alto);
    aplicar_apariencia(ImGui::GetStyle());
    entorno.responder = [this](const json::Valor& v) { respuestas.push_back(json::compacto(v)); };
    entorno.ahora = [this] { return ahora; };
    entorno.fuentes = &fuentes_;
    entorno.glifos = &glifos_;
    entorno.situar = [this](std::string_view n, const ImVec2& a, const ImVec2& b) {
      sitios[std::string(n)] = {(a.x + b.x) / 2, (a.y + b.y) / 2};
      rectangulos[std::string(n)] = {a, b};
    };
  }
  ~Ventana() { ImGui::DestroyContext(contexto_); }

  template <class Raiz>
  PeticionesVentana cuadro(Raiz&& raiz) {
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    // Cleared before the root runs, so a control that was not drawn in the latest frame cannot be
    // found.
    sitios.clear();
    rectangulos.clear();
    const auto r = raiz();
    ImGui::Render();
    return r;
  }
  template <class Raiz>
  void clic(const ImVec2& donde, Raiz&& raiz) {
    auto& io = ImGui::GetIO();
    // Three frames: the pointer arrives, the button goes down, the button comes up. The toolkit
    // samples the button once per frame, so press and release cannot share one.
    io.MousePos = donde;
    cuadro(raiz);
    io.MouseDown[0] = true;
    cuadro(raiz);
    io.MouseDown[0] = false;
    cuadro(raiz);
  }
  template <class Raiz>
  void tecla(int indice, Raiz&& raiz) {
    auto& io = ImGui::GetIO();
    io.KeysDown[indice] = true;
    cuadro(raiz);
    io.KeysDown[indice] = false;
    cuadro(raiz);
  }
  ImVec2 sitio(const std::string& nombre) {
    // A missing name fails the test but does not stop it; the lookup then inserts and returns (0,
    // 0).
    EXPECT_TRUE(sitios.contains(nombre)) << nombre;
    return sitios[nombre];
  }

  // A control's corners (top left, bottom right).
  std::pair<ImVec2, ImVec2> rectangulo(const std::string& nombre) {
    EXPECT_TRUE(rectangulos.contains(nombre)) << nombre;
    return rectangulos[nombre];
  }

  EntornoVistas entorno;
  Reloj::time_point ahora{};
  std::vector<std::string> respuestas;
  std::map<std::string, ImVec2> sitios;
  std::map<std::string, std::pair<ImVec2, ImVec2>> rectangulos;

 private:
  ImGuiContext* contexto_;
  Glifos glifos_;
  FuentesPotato fuentes_;
};

}  // namespace zidivur::potato_ui
