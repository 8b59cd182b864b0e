#include "potato_ui/apariencia.h"

#include <imgui.h>

#include <atomic>

namespace zidivur::potato_ui {
namespace {
std::atomic<bool> plus_activo{false};
std::atomic<bool> temporal_activo{false};

ImVec4 opaco(int r, int g, int b) {
  return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f, 1.0f};
}
}  // namespace

OpcionesPotato leer_opciones_potato(const std::vector<std::string>& argumentos) {
  OpcionesPotato o;
  for (const auto& a : argumentos) {
    if (!o.idioma && a.starts_with("--idioma="))
      o.idioma = a.substr(9);
    o.plus = o.plus || a == "--plus";
    o.temporal = o.temporal || a == "--temporal";
    o.bench = o.bench || a == "--bench";
  }
  return o;
}

void fijar_modos(const OpcionesPotato& opciones) {
  plus_activo = opciones.plus;
  temporal_activo = opciones.temporal;
}
bool modo_plus() {
  return plus_activo.load();
}
bool modo_temporal() {
  return temporal_activo.load();
}

const char* etiqueta_modo(bool plus) {
  return plus ? "RAROVU VAVE+" : "RAROVU VAVE";
}

CaraPotato cara_potato(const OpcionesPotato& opciones) {
  if (opciones.bench)
    return {"Corvalen ZidiVur \u00b7 BenchQor", 480, 230, std::nullopt, false};
  return {std::string("Corvalen ZidiVur \u00b7 ") + etiqueta_modo(opciones.plus), 1180, 760, std::pair{520, 360},
          true};
}

void aplicar_apariencia(ImGuiStyle& estilo) {
  ImGui::StyleColorsDark(&estilo);
  // Windows are filled with the darker tone, child panels and pop-ups with the lighter one, and text
  // fields and other wells sit on the lightest.
  estilo.Colors[ImGuiCol_WindowBg] = opaco(11, 11, 15);
  estilo.Colors[ImGuiCol_ChildBg] = opaco(19, 19, 25);
  estilo.Colors[ImGuiCol_PopupBg] = opaco(19, 19, 25);
  estilo.Colors[ImGuiCol_FrameBg] = opaco(21, 21, 28);
  estilo.ItemSpacing = {8.0f, 6.0f};
  estilo.FramePadding = {10.0f, 5.0f};
}

}  // namespace zidivur::potato_ui
