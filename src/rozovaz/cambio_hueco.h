// Save slots as the user sees them: whether a game's saves can be put in slots, the switch between slots in
// its three modes, and the slot commands of the page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/resultado.h"
#include "nucleo/tareas.h"
#include "rozovaz/huecos.h"
#include "ubicaciones/seguro.h"
#include "tiendas/juego.h"

namespace zidivur::tiendas {
class Biblioteca;
}  // namespace zidivur::tiendas

namespace zidivur::rozovaz {

enum class ModoCambio { normal, vacio, copia };
// "vacio", "copia"; anything else a plain switch.
ModoCambio modo_de_cambio(std::string_view modo);

inline constexpr std::uint32_t maximo_huecos = 10;

struct EstadoHuecos {
  std::uint32_t activo = 1;
  std::vector<Hueco> lista;
  std::optional<std::string> aviso;
  std::uint32_t maximo = maximo_huecos;
};
json::Valor a_json(const EstadoHuecos& estado);

// The journal's actions bound to one game: its destination check, and registry and archive work through
// its own prefix.
AccionesHuecos acciones_del_juego(const tiendas::Juego& juego, const ubicaciones::DestinosDelJuego& destinos);

// The paths whose content makes up the game's saves for slots, or why its saves cannot be put in slots.
Resultado<std::vector<std::string>> comprobar_hueco_posible(const tiendas::Juego& juego,
                                                            const std::vector<std::string>& rutas);
// The `original` of every part of a copy archive, each through the destination check.
Resultado<std::vector<std::string>> destinos_de_copia(const std::filesystem::path& archivo,
                                                      const ubicaciones::DestinosDelJuego& destinos);

// The callers hold bloqueo_operaciones. Blocking.
EstadoHuecos estado_huecos(const tiendas::Juego& juego);
Resultado<void> cambiar_hueco(const tiendas::Juego& juego, std::uint32_t n, ModoCambio modo);
Resultado<void> renombrar_hueco(const tiendas::Juego& juego, std::uint32_t n, std::string_view nombre);
Resultado<void> borrar_hueco(const tiendas::Juego& juego, std::uint32_t n);
// A slot name as the user typed it: trimmed, control characters dropped, at most 40 characters.
std::string limpiar_nombre_de_hueco(std::string_view nombre);

tareas::Tarea<Resultado<json::Valor>> huecos_estado(tiendas::Biblioteca& biblioteca, std::string id);
tareas::Tarea<Resultado<void>> huecos_cambiar(tiendas::Biblioteca& biblioteca, std::string id, std::uint32_t n,
                                              std::string modo);
tareas::Tarea<Resultado<void>> huecos_renombrar(tiendas::Biblioteca& biblioteca, std::string id, std::uint32_t n,
                                                std::string nombre);
tareas::Tarea<Resultado<void>> huecos_borrar(tiendas::Biblioteca& biblioteca, std::string id, std::uint32_t n);
void registrar_comandos_huecos();

}  // namespace zidivur::rozovaz
