// What the copies hand to cloud sync once their local work is done. Cloud sync sits above the copies, so it
// installs its runs here at start-up; every hand-off is also recorded (newest 256 kept), so the copies' own
// tests, which install nothing, see what would have been sent.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/resultado.h"

namespace zidivur::tiendas {
struct Juego;
}  // namespace zidivur::tiendas

namespace zidivur::rozovaz::nube {

// The runs cloud sync starts for each hand-off; each returns at once. An empty member hands nothing over.
struct Entregas {
  std::function<void(const std::string& id, const std::string& nombre, const std::string& ruta,
                     const std::vector<std::string>& fijadas)>
      sincronizar;
  std::function<void(const std::string& id, const std::string& archivo, bool fijar)> fijar;
  std::function<void(const tiendas::Juego& juego, std::optional<std::uint32_t> hueco_borrado)> lanzar;
  // Whether a token is stored.
  std::function<bool()> conectada;
  // Installs the game's newer cloud slots.
  std::function<Resultado<void>(const tiendas::Juego& juego)> traer;
};
// Any thread; once at start-up (tests may install again or install an empty set).
void instalar(Entregas entregas);

// Any thread; returns at once. A new ordinary copy: its full path and the game's pinned copies.
void sincronizar_nube(const std::string& id, const std::string& nombre, const std::string& ruta,
                      const std::vector<std::string>& fijadas);
// Any thread; returns at once. A copy was pinned or unpinned.
void fijar_en_nube(const std::string& id, const std::string& archivo, bool fijar);
// Any thread; returns at once. Start the game's cloud synchronisation (after a restore or a slot change).
void lanzar_sincronizacion(const tiendas::Juego& juego, std::optional<std::uint32_t> hueco_borrado);

// Any thread. Whether a drive is connected: what cloud sync answers once installed, else what a test set.
bool unidad_conectada();
void fijar_unidad_conectada(bool conectada);
// Any thread; blocks. Installs the game's newer cloud slots. Recorded ("traer_huecos steam:1"); answers the
// failure a test set, else what cloud sync answers once installed, else success.
Resultado<void> traer_huecos(const tiendas::Juego& juego);
void fijar_fallo_traer(std::optional<std::string> mensaje);

// Any thread; blocks on the copy settings. The copies another computer pinned (the cloud index's list for
// the game, or none) become pinned here when their file exists in the game's folder `carpeta` of the
// copies folder; saves the settings and emits "rozovaz" {"id"} only when something new was pinned. A
// `carpeta` that is not a single folder name does nothing.
void registrar_carpeta_juego(const std::optional<std::vector<std::string>>& fijadas, const std::string& id,
                             std::string_view carpeta);

// The recorded hand-offs, oldest first ("sincronizar_nube steam:1 /…/x.zip"); tests forget them.
std::vector<std::string> entregas();
void olvidar_entregas();

}  // namespace zidivur::rozovaz::nube
