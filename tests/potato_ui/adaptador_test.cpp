#include "potato_ui/adaptador.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include "ventana_prueba.h"

namespace zidivur::potato_ui {
namespace {

// One frame of the list, rasterised at `ppp` pixels per point into a framebuffer of the display's size.
struct Dibujo {
  std::uint32_t ancho, alto;
  std::vector<std::uint32_t> pixeles;
  float ppp;
  std::uint32_t en(ImVec2 p) const {
    const auto x = static_cast<std::uint32_t>(p.x * ppp), y = static_cast<std::uint32_t>(p.y * ppp);
    return pixeles[static_cast<std::size_t>(y) * ancho + x];
  }
};

Dibujo dibujar(Ventana& v, AppPotato& app, float ppp) {
  auto raiz = [&] { return ui_potato(app, v.entorno); };
  v.cuadro(raiz);
  pintar_cpu::AlmacenTexturas texturas;
  const auto atlas = atlas_cpu(*ImGui::GetIO().Fonts);
  const pintar_cpu::ActualizacionTextura poner{id_atlas, {atlas.ancho, atlas.alto, atlas.pixeles}, std::nullopt};
  pintar_cpu::actualizar_texturas(texturas, std::span(&poner, 1));
  MallasCuadro mallas;
  preparar_mallas(*ImGui::GetDrawData(), mallas);
  const auto tam = ImGui::GetIO().DisplaySize;
  Dibujo d{static_cast<std::uint32_t>(tam.x * ppp), static_cast<std::uint32_t>(tam.y * ppp), {}, ppp};
  d.pixeles.assign(static_cast<std::size_t>(d.ancho) * d.alto, 0);
  pintar_cpu::rasterizar_mallas(texturas, mallas.primitivas, d.pixeles, d.ancho, d.alto, ppp);
  return d;
}

// The list drawn on the CPU: the background, a card's fill, the play button's green beside its black label,
// the same at twice the pixels per point.
TEST(AdaptadorPotato, LaListaSeDibujaEnSuSitioAUnaYDosVecesLaEscala) {
  Ventana v;
  auto estado = std::make_shared<EstadoPotato>();
  aplicar(*estado, Mensaje{std::vector<JuegoPotato>{{"steam:1", "Celeste", "steam", "Steam", "#1b2838", 50}},
                           std::nullopt, std::nullopt});
  AppPotato app{estado};
  for (const float ppp : {1.0f, 2.0f}) {
    SCOPED_TRACE(ppp);
    const auto d = dibujar(v, app, ppp);
    const auto boton = v.sitio("jugar steam:1");
    EXPECT_EQ(d.en({3, 3}), 0x0b0b0fu);
    EXPECT_EQ(d.en({boton.x - 33, boton.y}), 0x2ee6a0u);  // inside the 74-point button, left of its label
    EXPECT_EQ(d.en({boton.x - 74 / 2 - 6 - 100, boton.y - 12}), 0x131319u);  // the card's fill above the name
    // Somewhere in the label a pixel is dark: the text is drawn from the atlas, black on green.
    bool oscuro = false;
    for (float x = boton.x - 10; x < boton.x + 10; x += 0.5f)
      oscuro = oscuro || (d.en({x, boton.y}) & 0xff) < 0x40;
    EXPECT_TRUE(oscuro);
  }
}

TEST(AdaptadorPotato, CadaOrdenEsUnaMallaConSusIndicesDe32BitsYElAtlasPremultiplicado) {
  ImGuiContext* c = ImGui::CreateContext();
  auto& io = ImGui::GetIO();
  io.DisplaySize = {200, 100};
  preparar_io(io);
  const auto atlas = atlas_cpu(*io.Fonts);
  for (const auto& p : atlas.pixeles)
    ASSERT_TRUE(p.r == p.a && p.g == p.a && p.b == p.a);
  ImGui::NewFrame();
  ImGui::SetNextWindowPos({0, 0});
  ImGui::SetNextWindowSize({200, 100});
  ImGui::Begin("v");
  // More than 65,536 vertices in one list: the toolkit splits them with vertex offsets.
  auto* dl = ImGui::GetWindowDrawList();
  for (int i = 0; i < 20000; ++i)
    dl->AddRectFilled({0, 0}, {1, 1}, IM_COL32(255, 0, 0, 128));
  ImGui::End();
  ImGui::Render();
  MallasCuadro m;
  preparar_mallas(*ImGui::GetDrawData(), m);
  std::size_t triangulos = 0;
  bool con_desplazamiento = false;
  for (const auto& p : m.primitivas)
    if (const auto* malla = std::get_if<pintar_cpu::Malla>(&p.forma)) {
      triangulos += malla->indices.size() / 3;
      for (const auto i : malla->indices)
        ASSERT_LT(i, malla->vertices.size());
      con_desplazamiento = con_desplazamiento || malla->vertices.data() != m.vertices.data();
    }
  EXPECT_GE(triangulos, 40000u);
  EXPECT_TRUE(con_desplazamiento);
  // Half-transparent red, premultiplied.
  EXPECT_EQ(m.vertices.back().color, (pintar_cpu::Color8{128, 0, 0, 128}));
  ImGui::DestroyContext(c);
}

}  // namespace
}  // namespace zidivur::potato_ui
