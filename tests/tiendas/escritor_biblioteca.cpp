// A stand-in for the program in the test of writers killed mid-write. "escribir" writes the saved library
// over and over, as a scan does; "arrancar" runs the start's data-folder step and then reads the library,
// answering by its exit code whether the library is whole.
#include <cstdio>
#include <string>
#include <string_view>

#include "nucleo/archivos.h"
#include "tiendas/biblioteca.h"

using namespace zidivur;

int main(int argc, char** argv) {
  if (argc != 2)
    return 2;
  const auto datos = archivos::carpeta_datos();
  if (!datos)
    return 2;
  const std::string_view modo = argv[1];
  if (modo == "escribir") {
    std::vector<tiendas::Juego> juegos(2000);
    for (std::size_t i = 0; i < juegos.size(); ++i) {
      auto& j = juegos[i];
      j.id = "steam:" + std::to_string(i);
      j.tienda = tiendas::Tienda::steam;
      j.id_tienda = std::to_string(i);
      j.nombre = "Juego con un nombre bastante largo número " + std::to_string(i);
      j.lanzador = tiendas::Enlace{"steam://rungameid/" + j.id_tienda};
    }
    std::puts("listo");
    std::fflush(stdout);
    // Every write differs from the last: an unchanged library is not written again.
    for (std::uint64_t n = 0;; ++n) {
      juegos[0].minutos_tienda = n;
      tiendas::guardar_biblioteca(*datos, juegos);
    }
  }
  if (modo == "arrancar") {
    archivos::preparar_carpeta_datos();
    const auto juegos = tiendas::leer_biblioteca(*datos);
    return juegos && juegos->size() == 2000 ? 0 : 1;
  }
  return 2;
}
