// The working state of one lab run, shared by its phases (the files of src/bench/lab), and the phases.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <exception>
#include <thread>
#include <type_traits>

#include "medidas/correr.h"
#include "bench/lab/prueba.h"
#include "nucleo/hilos.h"

namespace zidivur::bench {

struct Ejecucion {
  Ejecucion(const hw::Hw& h, const Opciones& op, const MundoPrueba& mundo) : hw(h), o(op), m(mundo) {}

  const hw::Hw& hw;
  const Opciones o;
  const MundoPrueba& m;
  std::uint32_t r = 1;
  std::uint32_t hilos = 1;
  Lab lab;
  EntornoBench entorno;
  Topologia topo;
  Avances av;
  std::shared_ptr<Compartido> comp = std::make_shared<Compartido>();
  hilos::Unible muestreo;
  bool servicio_disponible = false;
  std::uint64_t errores_cpu = 0;
  std::optional<std::string> fase_calor;  // where the processor's heat stop happened
  bool parada_calor_gpu = false;

  void progreso(std::string_view fase, double avance) const;
  void anotar(std::string id, std::span<const double> muestras, std::string unidad, bool menos_mejor = false);
  void fila(std::string nombre, std::string valor);
  // The user's cancel: the flag is set and the heat guard did not set it.
  bool cancelada() const;
  bool parada() const;  // the cancel flag, whoever set it
  // The first phase that finds the heat stop set is where it happened.
  void notar_calor(std::string_view fase);
  // Stops the sensor thread and waits for it; nothing when it does not run.
  void parar_muestreo();
};

// Each phase of the run. A failure text ends the run (a cancel, a measuring thread that failed).
void preparar(Ejecucion& e);
Resultado<void> fases_cpu(Ejecucion& e);
Resultado<void> fase_latencia(Ejecucion& e);
void resumen_sensores_cpu(Ejecucion& e);
Resultado<void> fase_memoria(Ejecucion& e);
void tras_memoria(Ejecucion& e);
void fin_prueba(Ejecucion& e);

// f on a thread of its own, waited for: what it returns, or the failure of the thread (one that could not
// start, or that threw), as the measuring runners word it.
template <class F>
Resultado<std::invoke_result_t<F&>> en_hilo_propio(F f) {
  using T = std::invoke_result_t<F&>;
  std::optional<T> valor;
  std::exception_ptr fallo_hilo;
  try {
    std::thread t([&] {
      try {
        valor.emplace(f());
      } catch (...) {
        fallo_hilo = std::current_exception();
      }
    });
    t.join();
  } catch (...) {
    fallo_hilo = std::current_exception();
  }
  if (fallo_hilo)
    return fallo(medidas::motivo_de_fallo(fallo_hilo));
  return std::move(*valor);
}

// "Prueba cancelada", translated.
std::string texto_cancelada();

}  // namespace zidivur::bench
