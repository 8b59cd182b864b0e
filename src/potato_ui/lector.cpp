#include "potato_ui/lector.h"

#include <exception>
#include <utility>

#include "nucleo/hilos.h"
#include "potato_ui/lineas.h"

namespace zidivur::potato_ui {

void aplicar(EstadoPotato& estado, Mensaje mensaje) {
  // Parsed and built before the lock; under it the parts only move in.
  std::lock_guard candado(estado.m);
  if (mensaje.juegos)
    estado.juegos = std::move(mensaje.juegos);
  if (mensaje.jugando)
    estado.jugando = std::move(*mensaje.jugando);
  if (mensaje.bench)
    estado.bench = std::move(*mensaje.bench);
}

FotoLista foto_lista(EstadoPotato& estado) {
  std::lock_guard candado(estado.m);
  return {estado.juegos, estado.jugando, estado.entrada_cerrada};
}

FotoBench foto_bench(EstadoPotato& estado) {
  std::lock_guard candado(estado.m);
  return {estado.bench, estado.entrada_cerrada};
}

void leer_mensajes_potato(std::shared_ptr<EstadoPotato> estado, Despertar despertar, int entrada) {
  // A failure inside (memory running out) ends the reading like a read error: a window left without its
  // reader would otherwise stay open for good. It is then passed on to the thread's report.
  std::exception_ptr fallo;
  try {
    LectorLineas lineas(entrada);
    std::string linea;
    while (lineas.siguiente(linea)) {
      auto mensaje = leer_mensaje(linea);
      if (!mensaje)
        continue;
      aplicar(*estado, std::move(*mensaje));
      // After the lock is released: the window's frame takes the same lock to copy the state.
      despertar();
    }
  } catch (...) {
    fallo = std::current_exception();
  }
  {
    std::lock_guard candado(estado->m);
    estado->entrada_cerrada = true;
  }
  despertar();
  if (fallo)
    std::rethrow_exception(fallo);
}

bool lanzar_lector_potato(std::shared_ptr<EstadoPotato> estado, Despertar despertar) {
  return hilos::lanzar("potato_lector", [estado = std::move(estado), despertar = std::move(despertar)] {
    leer_mensajes_potato(estado, despertar);
  });
}

}  // namespace zidivur::potato_ui
