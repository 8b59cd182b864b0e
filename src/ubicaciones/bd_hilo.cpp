// The thread "bd_publica" and the blocking steps of the commands that refresh the public database.
#include "ubicaciones/bd_hilo.h"

#include <iostream>

#include "nucleo/reloj.h"
#include "nucleo/tr.h"
#include "ubicaciones/bd_carga.h"
#include "bd_publica/descarga.h"

namespace zidivur::ubicaciones {
namespace {

using namespace std::chrono_literals;

bool ocupado(const bd_publica::VecinosBd& v) {
  return (v.juego_en_marcha && v.juego_en_marcha()) || (v.lab_en_curso && v.lab_en_curso());
}

}  // namespace

void paso_bd_publica(const std::filesystem::path& datos, const bd_publica::VecinosBd& v, bool& forzar) {
  if (ocupado(v))
    return;
  const auto resultado = bd_publica::refrescar_bd_publica(datos, forzar, v);
  if (resultado)
    forzar = false;
  if (resultado == true && !ocupado(v))
    cargar_bd_publica(datos);
}

void hilo_bd_publica(std::optional<std::filesystem::path> datos, bd_publica::VecinosBd v) {
  if (!datos)
    return;
  cargar_bd_publica(*datos);
  bool forzar = true;
  while (true) {
    paso_bd_publica(*datos, v, forzar);
    reloj::dormir(60s);
  }
}

Resultado<json::Valor> tarea_test_bd_publica(const std::optional<std::filesystem::path>& datos,
                                             const bd_publica::VecinosBd& v) {
  if (!datos)
    return fallo(std::string(tr("No se encuentra la carpeta de datos de ZidiVur")));
  bool guardado = true;
  const auto resultado = bd_publica::refrescar_bd_publica(*datos, true, v, &guardado);
  cargar_bd_publica(*datos);
  if (!guardado)
    return fallo(std::string(tr("No se pudieron guardar los cambios en el disco.")));
  json::Valor r = json::Valor::object();
  r["nombre"] = bd_publica::nombre_bd_publica(*datos);
  r["cambiada"] = resultado == true;
  return r;
}

NovedadesBd tarea_novedades_bd(const std::optional<std::filesystem::path>& datos, const bd_publica::VecinosBd& v) {
  if (!datos)
    return {};
  const auto resultado = bd_publica::refrescar_bd_publica(*datos, true, v);
  if (resultado == true)
    cargar_bd_publica(*datos);
  return {resultado, bd_publica::nombre_bd_publica(*datos)};
}

}  // namespace zidivur::ubicaciones
