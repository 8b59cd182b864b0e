#include "hw/comandos.h"

#include <utility>

#include "comandos/comandos.h"
#include "hw/comandos_sensores.h"
#include "hw/hw.h"
#include "hw/refresco.h"
#include "nucleo/tr.h"

namespace zidivur::hw {
namespace {

json::Valor a_json(const std::optional<Hw>& hw) {
  return hw ? json::Valor(*hw) : json::Valor();
}

}  // namespace

Resultado<json::Valor> hw_estado() {
  return a_json(hw_guardado());
}

Resultado<void> hw_refrescar() {
  lanzar_refresco_hw();
  return {};
}

Resultado<json::Valor> hw_panel(std::string codigo, std::string panel) {
  // A record stored in "hw.json" but not read yet this run is loaded first: otherwise the choice would reach
  // neither it nor the file, and the page would be answered the old panel.
  (void)hw_guardado();
  Paneles elegidos;
  std::optional<std::string> previo;  // the choice the code had before, to put back
  if (auto r = modificar_paneles([&](Paneles& p) {
        if (auto it = p.find(codigo); it != p.end())
          previo = it->second;
        if (panel.empty())
          p.erase(codigo);
        else
          p.insert_or_assign(codigo, panel);
        elegidos = p;
        return true;
      });
      !r)
    return std::unexpected(r.error());
  bool guardado = true;
  {
    auto slot = slot_hw().tomar();
    if (*slot) {
      auto antes = **slot;
      aplicar_paneles(**slot, elegidos);
      // The slot mirrors the file: a record the file could not take is not kept.
      if (!escribir_hw_json(**slot)) {
        **slot = std::move(antes);
        guardado = false;
      }
    }
  }
  if (!guardado) {
    // A failed choice leaves no trace: "paneles.json" gets the code's old choice back, or the next refresh
    // would show the one the page was told had failed. Unless another choice for it came meanwhile.
    (void)modificar_paneles([&](Paneles& p) {
      const auto it = p.find(codigo);
      if (panel.empty() ? it != p.end() : it == p.end() || it->second != panel)
        return false;
      if (previo)
        p.insert_or_assign(codigo, *previo);
      else
        p.erase(codigo);
      return true;
    });
    return fallo(std::string(tr("No se pudieron guardar los cambios en el disco.")));
  }
  return a_json(hw_guardado());
}

void registrar_comandos() {
  comandos::registrar<"hw_estado">(hw_estado);
  comandos::registrar<"hw_refrescar">(hw_refrescar);
  comandos::registrar<"hw_panel">(hw_panel);
  registrar_comandos_sensores();
}

}  // namespace zidivur::hw
