// The native window child's window: the loop's handler and the frame. Each frame hands one share of the input
// to the toolkit, runs the root view, uploads the font atlas when it was baked again, turns the toolkit's
// shapes into meshes, rasterises them on the CPU into the window's framebuffer and shows it whole.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "pintar_cpu/pintar_cpu.h"
#include "plataforma/bucle_nativo.h"
#include "potato_ui/adaptador.h"
#include "potato_ui/cuadro.h"
#include "potato_ui/entrada_imgui.h"
#include "potato_ui/fuentes.h"
#include "potato_ui/vistas.h"

struct ImGuiContext;

namespace zidivur::potato_ui {

// Main thread only. Owns the toolkit's context.
class VentanaNativa {
 public:
  // `raiz` builds one frame (ui_potato or panel_bench_potato over their state).
  VentanaNativa(plataforma::nativa::DescripcionVentana descripcion, std::optional<ArchivosFuentes> archivos,
                std::function<PeticionesVentana(const EntornoVistas&)> raiz);
  ~VentanaNativa();
  VentanaNativa(const VentanaNativa&) = delete;
  VentanaNativa& operator=(const VentanaNativa&) = delete;

  // Adds texts the fonts must cover (the window's own, translated) before the first frame.
  void anadir_textos(std::string_view texto);

  // The loop's handler.
  void manejar(const plataforma::nativa::EventoBucle& evento, plataforma::nativa::Bucle& bucle);

  // How many frames were presented (tests).
  int cuadros_presentados() const { return presentados_; }

 private:
  void presentar_cuadro(plataforma::nativa::Bucle& bucle);
  void hornear(float escala);

  plataforma::nativa::DescripcionVentana descripcion_;
  std::optional<ArchivosFuentes> archivos_;
  std::function<PeticionesVentana(const EntornoVistas&)> raiz_;
  ImGuiContext* contexto_ = nullptr;
  Entrada entrada_;
  EntradaImgui entrada_imgui_;
  Cuadros cuadros_;
  pintar_cpu::AlmacenTexturas texturas_;
  MallasCuadro mallas_;
  FuentesPotato fuentes_;
  Glifos glifos_;
  std::optional<float> escala_horneada_;
  bool rehornear_ = false;
  bool pegar_pedido_ = false;
  double tiempo_anterior_ = 0;
  int presentados_ = 0;
};

}  // namespace zidivur::potato_ui
