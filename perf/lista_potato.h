// One frame of the native window's game list as the toolkit makes it: the real view over 2,000 games in five
// stores, its fonts baked at the frame's scale, tessellated and turned into the rasteriser's meshes.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pintar_cpu/pintar_cpu.h"
#include "potato_ui/adaptador.h"
#include "potato_ui/apariencia.h"
#include "potato_ui/fuentes.h"
#include "potato_ui/vistas.h"

namespace zidivur::perf {

namespace pc = pintar_cpu;

// A frame's meshes and atlas, copied out of the toolkit (cairo draws from this).
struct Fotograma {
  std::uint32_t ancho = 0, alto = 0;
  float ppp = 1;
  pc::IdTextura atlas = potato_ui::id_atlas;
  std::uint32_t ancho_atlas = 0, alto_atlas = 0;
  std::vector<pc::Color8> pixeles_atlas;
  // One per draw command, in drawing order.
  struct Capa {
    pc::Recorte recorte;
    std::vector<pc::Vertice> vertices;
    std::vector<std::uint32_t> indices;
  };
  std::vector<Capa> capas;

  std::vector<pc::Primitiva> primitivas() const {
    std::vector<pc::Primitiva> p;
    for (const auto& c : capas)
      p.push_back({c.recorte, pc::Malla{atlas, c.vertices, c.indices}});
    return p;
  }
  std::size_t triangulos() const {
    std::size_t n = 0;
    for (const auto& c : capas)
      n += c.indices.size() / 3;
    return n;
  }
};

// The list window with its toolkit context; teselar() makes one frame.
class ListaPotato {
 public:
  ListaPotato(float ppp, int juegos) : ppp_(ppp) {
    contexto_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(contexto_);  // a second context is not made current by its creation
    auto& io = ImGui::GetIO();
    potato_ui::preparar_io(io);
    io.DisplaySize = {1180, 760};
    io.DisplayFramebufferScale = {ppp, ppp};
    potato_ui::aplicar_apariencia(ImGui::GetStyle());
    static const char* tiendas[][3] = {{"steam", "Steam", "#66c0f4"}, {"gog", "GOG", "#b84bff"},
                                       {"epic", "Epic Games", "#ffffff"}, {"ea", "EA app", "#ff4747"},
                                       {"sinlauncher", "Sin launcher", "#8a93b2"}};
    std::vector<potato_ui::JuegoPotato> lista;
    for (int i = 0; i < juegos; ++i) {
      const auto* t = tiendas[i % 5];
      lista.push_back({std::string(t[0]) + ":" + std::to_string(i),
                       "Juego " + std::to_string(i) + " — Edición completa del año", t[0], t[1], t[2],
                       i % 3 ? std::optional<std::uint64_t>(1'700'000'000u + i) : std::nullopt});
      glifos_.anadir(lista.back().nombre);
    }
    for (const auto texto : potato_ui::textos_potato())
      glifos_.anadir(texto);
    if (const auto archivos = potato_ui::elegir_fuentes("es"); archivos)
      (void)fuentes_.hornear(*io.Fonts, *archivos, glifos_, ppp);
    io.FontDefault = fuentes_.fuente(potato_ui::tamano_cuerpo, false);
    io.FontGlobalScale = 1.0f / ppp;
    atlas_ = potato_ui::atlas_cpu(*io.Fonts);
    auto estado = std::make_shared<potato_ui::EstadoPotato>();
    potato_ui::aplicar(*estado, potato_ui::Mensaje{std::move(lista), std::vector<std::string>{"steam:0"}, {}});
    app_.estado = estado;
    entorno_.fuentes = &fuentes_;
    teselar();  // the first frames lay the windows out
    teselar();
  }
  ~ListaPotato() { ImGui::DestroyContext(contexto_); }

  // One frame of the toolkit: the view, its tessellation, its meshes.
  const potato_ui::MallasCuadro& teselar() {
    ImGui::SetCurrentContext(contexto_);
    ImGui::GetIO().DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    (void)potato_ui::ui_potato(app_, entorno_);
    ImGui::Render();
    potato_ui::preparar_mallas(*ImGui::GetDrawData(), mallas_);
    return mallas_;
  }

  const potato_ui::AtlasCpu& atlas() const { return atlas_; }
  std::uint32_t ancho() const { return static_cast<std::uint32_t>(1180 * ppp_); }
  std::uint32_t alto() const { return static_cast<std::uint32_t>(760 * ppp_); }

  // The last frame, copied out.
  Fotograma fotograma() const {
    Fotograma f{ancho(), alto(), ppp_, potato_ui::id_atlas, atlas_.ancho, atlas_.alto, atlas_.pixeles, {}};
    for (const auto& p : mallas_.primitivas)
      if (const auto* m = std::get_if<pc::Malla>(&p.forma))
        f.capas.push_back({p.recorte, {m->vertices.begin(), m->vertices.end()}, {m->indices.begin(), m->indices.end()}});
    return f;
  }

 private:
  float ppp_;
  ImGuiContext* contexto_ = nullptr;
  potato_ui::FuentesPotato fuentes_;
  potato_ui::Glifos glifos_;
  potato_ui::AtlasCpu atlas_;
  potato_ui::AppPotato app_;
  potato_ui::EntornoVistas entorno_;
  potato_ui::MallasCuadro mallas_;
};

}  // namespace zidivur::perf
