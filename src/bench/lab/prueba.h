// One complete lab run (`pasar_prueba_lab`): preparation, the processor phases, core-to-core latency, the
// memory phase, the graphics phases and the end, gathered into one `Lab`. It runs on the calling thread for
// tens of seconds to minutes; the multi-thread tests and the sensor sampling start threads of their own,
// all ended before it returns. Everything it asks of the machine and of the program goes through
// MundoPrueba, so tests script the runners, the sensors and the clock of the sensor thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "bench/entorno/entorno.h"
#include "bench/entorno/topologia.h"
#include "bench/lab/corredores.h"
#include "bench/lab/datos.h"
#include "bench/historial.h"
#include "bench/lab/opciones.h"
#include "bench/lab/sensores_lab.h"
#include "hw/hw.h"
#include "nucleo/resultado.h"
#include "sensores/datos.h"

namespace zidivur::bench {

// What the graphics phases get from the run and give back to its end. The graphics benchmark fills it in;
// until then the seam records nothing.
struct ContextoGpu {
  std::uint32_t r = 1;
  double base = 0;    // B: where the graphics part starts on the bar
  double escena = 0;  // D: one scene run's width
  const hw::Hw* hw = nullptr;
  Lab* lab = nullptr;
  const std::atomic<bool>* cancelar = nullptr;
  std::function<void(std::string_view fase, double avance)> progreso;
  std::function<Dato(std::string, std::span<const double>, std::string, bool)> anotar;
};
struct SalidaGpu {
  bool parada_calor_escena = false;  // the scene phase ended at its own heat stop: the run is not valid
};
// A failure text fails the run (no Vulkan, a child that hangs, …); "Prueba cancelada" after a cancel.
using FaseGpu = std::function<Resultado<SalidaGpu>(ContextoGpu&)>;

struct MundoPrueba {
  Corredores corredores;
  FuentesSensores sensores;
  std::function<EntornoBench()> entorno;
  std::function<Topologia()> topologia;
  std::function<std::optional<sensores::Datos>()> servicio;
  std::function<std::optional<std::string>()> perfil;
  std::function<std::string()> instrucciones;
  std::function<bool()> hay_juego;
  std::function<void(std::string_view, float)> progreso;
  FaseGpu gpu;
};
// The machine's and the measurement library's; the shell's parts (the game test, the progress event) are
// filled by the caller.
MundoPrueba mundo_real();

// The run, or a Spanish message already translated ("Prueba cancelada", "Cierra el juego antes de pasar la
// prueba", a measuring thread's failure, the graphics phases' failures).
Resultado<Lab> pasar_prueba_lab(const hw::Hw& hw, const Opciones& opciones, const MundoPrueba& mundo);

// The process priority for the run: raised to normal (nice 0) when it was lower, and given back after.
void prioridad_prueba(bool subir);

}  // namespace zidivur::bench
