// The window's input reaching the toolkit: one frame's share at a time, then applied to its key and button
// states, as the loop will do it.
#include "potato_ui/entrada_imgui.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_stdlib.h>

#include "potato_ui/adaptador.h"
#include "potato_ui/reparto.h"

namespace zidivur::potato_ui {
namespace {

class Formulario : public testing::Test {
 protected:
  void SetUp() override {
    contexto_ = ImGui::CreateContext();
    auto& io = ImGui::GetIO();
    preparar_io(io);
    io.DisplaySize = {400, 300};
    (void)atlas_cpu(*io.Fonts);
    conectar_imgui(io, estado);
    cuadro();  // the controls' places are known from the first frame on
  }
  void TearDown() override { ImGui::DestroyContext(contexto_); }

  // Frames until every pending event has reached the toolkit, and one more.
  void cuadro() {
    do {
      const auto parte = tomar_entrada_cuadro(entrada);
      aplicar_entrada(ImGui::GetIO(), estado, parte.eventos);
      ImGui::GetIO().DeltaTime = 1.0f / 60;
      ImGui::NewFrame();
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({400, 300});
      ImGui::Begin("formulario", nullptr, ImGuiWindowFlags_NoDecoration);
      ImGui::InputText("##texto", &texto);
      campo = centro();
      if (ImGui::Button("Pulsar"))
        ++pulsaciones;
      boton = centro();
      ImGui::End();
      ImGui::Render();
      ++cuadros;
    } while (!entrada.eventos.empty());
  }
  static Punto centro() {
    const auto a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    return {(a.x + b.x) / 2, (a.y + b.y) / 2};
  }
  void clic(Punto p) {
    entrada.eventos.push_back(EventoPunteroMovido{p});
    entrada.eventos.push_back(EventoBoton{p, Boton::primario, true, {}});
    entrada.eventos.push_back(EventoBoton{p, Boton::primario, false, {}});
  }
  // As the window tells it: the modifiers change, then the key goes down and up, then the modifiers again.
  void tecla(Tecla t, Modificadores m = {}) {
    if (m != Modificadores{})
      entrada.eventos.push_back(EventoModificadores{m});
    entrada.eventos.push_back(EventoTecla{t, t, true, false, m});
    entrada.eventos.push_back(EventoTecla{t, t, false, false, m});
    if (m != Modificadores{})
      entrada.eventos.push_back(EventoModificadores{});
  }

  ImGuiContext* contexto_ = nullptr;
  Entrada entrada;
  EntradaImgui estado;
  std::string texto;
  int pulsaciones = 0, cuadros = 0;
  Punto campo, boton;
};

TEST_F(Formulario, UnClicRapidoPulsaAunqueLlegueEnteroEntreDosCuadros) {
  clic(boton);
  clic(boton);
  cuadro();
  EXPECT_EQ(pulsaciones, 2);
}

TEST_F(Formulario, LoEscritoLlegaEnSuOrdenConLasTeclasDeEdicion) {
  clic(campo);
  entrada.eventos.push_back(EventoTexto{"hola"});
  tecla(Tecla::retroceso);
  entrada.eventos.push_back(EventoTexto{"é!"});
  cuadro();
  EXPECT_EQ(texto, "holé!");
}

TEST_F(Formulario, CopiarCortarYPegarPasanPorElPortapapeles) {
  clic(campo);
  entrada.eventos.push_back(EventoTexto{"Celeste"});
  const Modificadores ctrl{.ctrl = true, .comando = true};
  tecla(Tecla::a, ctrl);
  entrada.eventos.push_back(EventoCopiar{});
  cuadro();
  EXPECT_EQ(estado.copiado, "Celeste");
  entrada.eventos.push_back(EventoCortar{});
  cuadro();
  EXPECT_EQ(texto, "");
  entrada.eventos.push_back(EventoPegar{"Portal 2"});
  entrada.eventos.push_back(EventoTexto{"!"});
  cuadro();
  EXPECT_EQ(texto, "Portal 2!");
  // The shortcut's keys went up again: a later character is typed, not taken as Ctrl+something.
  EXPECT_FALSE(ImGui::GetIO().KeyCtrl);
  // A real Ctrl+V: Ctrl stays down after the pasted frame until the window says it is up.
  entrada.eventos.push_back(EventoModificadores{ctrl});
  entrada.eventos.push_back(EventoPegar{"?"});
  cuadro();
  EXPECT_EQ(texto, "Portal 2!?");
  EXPECT_TRUE(ImGui::GetIO().KeyCtrl);
  entrada.eventos.push_back(EventoModificadores{});
  cuadro();
  EXPECT_FALSE(ImGui::GetIO().KeyCtrl);
}

}  // namespace
}  // namespace zidivur::potato_ui
