/*
 * Joins the public database refresh to the shell: the thread and the command both give the
 * ubicaciones functions the data folder and the same callbacks.
 */
#include "app/bd_publica.h"

#include "app/ajustes_remotos.h"
#include "app/estados.h"
#include "bench/estado.h"
#include "comandos/comandos.h"
#include "nucleo/archivos.h"
#include "potato/banderas.h"
#include "potato/lanzador.h"
#include "sesiones/vigilante.h"
#include "ubicaciones/bd_hilo.h"

namespace zidivur::app {

bd_publica::VecinosBd vecinos_bd_publica() {
  // Each callback reads its state when it is called, so a game started after this function returns
  // is still seen.
  bd_publica::VecinosBd v;
  v.direccion_remota_bd = [] { return direccion_remota(servicio_remoto::bd); };
  v.juego_en_marcha = [] { return sesiones::hay_juego_en_marcha(); };
  v.lab_en_curso = [] { return bench::prueba_en_curso.load(); };
  return v;
}

void hilo_bd_publica() {
  ubicaciones::hilo_bd_publica(archivos::carpeta_datos(), vecinos_bd_publica());
}

tareas::Tarea<Resultado<json::Valor>> test_bd_publica() {
  // The folder and the callbacks are prepared inside the lambda, on the blocking pool.
  co_return co_await tareas::en_bloqueante(
      [] { return ubicaciones::tarea_test_bd_publica(archivos::carpeta_datos(), vecinos_bd_publica()); });
}

void registrar_comandos_bd_publica() {
  comandos::registrar<"test_bd_publica">(test_bd_publica);
}

}  // namespace zidivur::app
