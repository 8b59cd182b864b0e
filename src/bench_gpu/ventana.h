// The window mode's life: its event loop on the main thread, the state its handlers share, the window's
// events, and the frame step of the measured run.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "bench_gpu/corrida.h"
#include "bench_gpu/protocolo.h"

namespace zidivur::bench_gpu {

struct Renderizador;

struct EnlaceLectura {
  std::shared_ptr<CanalAvisos> canal;
  std::thread hilo;
  std::shared_ptr<std::vector<TiempoFotograma>> registros;
  std::uint64_t enviados = 0;
  std::shared_ptr<std::atomic<std::uint64_t>> completados;
  std::shared_ptr<std::atomic<bool>> colgada;
};

struct EstadoBench {
  std::shared_ptr<Renderizador> r;
  bool terminado = false;  // a final line has been written
  std::optional<Reloj::time_point> inicio, ultima_oferta;
  float ultimo_avance = 0;
  std::uint32_t hueco = 0;
  std::optional<EnlaceLectura> lectura;
};

// A window event, as the handler needs it.
struct EventoVentana {
  enum class Tipo { redimensionada, cerrar, tecla, otro } tipo = Tipo::otro;
  std::uint32_t ancho = 0, alto = 0;  // redimensionada: the inner size in physical pixels
  bool escape = false, pulsada = false;  // tecla
};

// Main thread. A pure function of the event over the state: a new size goes to the preview thread's cell,
// a close or Escape writes {"cancelada":true} once; `salir` asks the loop to end.
void evento_ventana_bench(EstadoBench& e, const EventoVentana& ev, const Sumidero& lineas, bool& salir);

// Main thread, once per loop turn: one frame of the run, or its end.
void medir_pasadas(EstadoBench& e, const ArgumentosGpu& argumentos, const Sumidero& lineas, bool& salir);

// The window mode: returns when the run has ended (the caller ends the process).
void ejecutar_bench_gpu();

}  // namespace zidivur::bench_gpu
