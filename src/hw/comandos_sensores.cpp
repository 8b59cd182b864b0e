#include "hw/comandos_sensores.h"

#include <chrono>

#include "comandos/comandos.h"
#include "hw/refresco.h"
#include "nucleo/reloj.h"
#include "nucleo/tareas.h"
#include "sensores/comandos.h"
#include "sensores/instalacion.h"
#include "sensores/servicio.h"

namespace zidivur::hw {
namespace {

using namespace std::chrono_literals;

// A freshly installed service starts on its first connection; the socket may not be enabled yet.
constexpr int esperas_servicio_nuevo = 20;
constexpr auto pausa_servicio_nuevo = 250ms;

sensores::EstadoSensores estado_para_la_pagina() {
  // A hidden or minimised window keeps polling: it gets the last status without a question to the service.
  if (!sensores::estado_ventana_principal())
    if (auto kept = sensores::ultimo_estado_sensores())
      return *kept;
  return sensores::sensores_compatibles();
}

Resultado<sensores::EstadoSensores> activar() {
  if (auto r = sensores::instalar_servicio_sensores("--instalar"); !r)
    return std::unexpected(r.error());
  for (int i = 0; i < esperas_servicio_nuevo; ++i) {
    if (sensores::leer_servicio_sensores())
      break;
    reloj::dormir(pausa_servicio_nuevo);
  }
  return sensores::sensores_compatibles();
}

Resultado<sensores::EstadoSensores> quitar() {
  if (auto r = sensores::instalar_servicio_sensores("--desinstalar"); !r)
    return std::unexpected(r.error());
  return sensores::sensores_compatibles();
}

Resultado<json::Valor> a_json(const Resultado<sensores::EstadoSensores>& r) {
  if (!r)
    return std::unexpected(r.error());
  return json::Valor(*r);
}

}  // namespace

tareas::Tarea<Resultado<json::Valor>> sensores_avanzados() {
  co_return json::Valor(co_await tareas::en_bloqueante(estado_para_la_pagina));
}

tareas::Tarea<Resultado<json::Valor>> sensores_avanzados_activar() {
  auto r = co_await tareas::en_bloqueante(activar);
  // The inventory's memory timings come from the service: read them again now that it answers.
  if (r)
    lanzar_refresco_hw();
  co_return a_json(r);
}

tareas::Tarea<Resultado<json::Valor>> sensores_avanzados_quitar() {
  co_return a_json(co_await tareas::en_bloqueante(quitar));
}

void registrar_comandos_sensores() {
  comandos::registrar<"sensores_avanzados">(sensores_avanzados);
  comandos::registrar<"sensores_avanzados_activar">(sensores_avanzados_activar);
  comandos::registrar<"sensores_avanzados_quitar">(sensores_avanzados_quitar);
}

}  // namespace zidivur::hw
