// The offers view's commands, and what only they use: the store-application links, the stores present on
// this machine and the items of the list.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lootqor/ofertas.h"
#include "nucleo/json.h"
#include "requisitos/niveles.h"
#include "tiendas/juego.h"

namespace zidivur::lootqor {

// (store id, address) to open the offer in the store's own application.
std::optional<std::pair<std::string, std::string>> enlace_oferta(const Oferta& o);
std::vector<std::string> lanzadores_presentes();

// "recomendado", "minimo", "no" or "sin_datos" for this PC, without a sheet or an inventory "sin_datos".
std::string nivel_ficha(const std::optional<Ficha>& f, const std::optional<requisitos::PuntosEquipo>& pc);

// The list's items, sorted: not obtained first, then by end (none last), then by lower-cased title.
json::Valor items_ofertas(const std::filesystem::path& carpeta, const std::vector<std::string>& lanzadores,
                          const std::vector<tiendas::Juego>& juegos, const std::optional<requisitos::PuntosEquipo>& pc);

// lootqor_marcar's body: the user's word against what the library shows.
Resultado<void> marcar_oferta(const std::filesystem::path& carpeta, std::string_view clave, bool obtenido,
                              const std::vector<tiendas::Juego>& juegos);
void cambiar_ajustes(const std::filesystem::path& carpeta, std::optional<bool> avisos,
                     std::optional<std::string> abrir_en, std::optional<std::vector<std::string>> ocultas);
void marcar_vistas(const std::filesystem::path& carpeta);

void registrar_comandos();

}  // namespace zidivur::lootqor
