// Stand-ins until the batteries module joins this one (see baterias_muestra.h).
#include "sensores/baterias_muestra.h"

namespace zidivur::sensores {

std::optional<BateriaEquipo> leer_baterias_sys() {
  return std::nullopt;
}

std::vector<hw::Bateria> listar_baterias() {
  return hw::listar_baterias();
}

json::Valor bateria_a_json(const hw::Bateria& b) {
  json::Valor j = json::Valor::object();
  j["id"] = "";
  j["tipo"] = "otro";
  j["nombre"] = b.nombre;
  j["nivel"] = b.nivel;
  j["cargando"] = b.enchufado;
  j["micro"] = nullptr;
  j["aviso"] = nullptr;
  return j;
}

}  // namespace zidivur::sensores
