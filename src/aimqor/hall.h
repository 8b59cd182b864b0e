// The aim view's settings file ("aimqor_ajustes.json": setup sharing and the view's own display settings),
// the hall of fame the backend publishes, and the sharing state the page and the community rows go by.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "nucleo/json.h"
#include "nucleo/reloj.h"
#include "nucleo/resultado.h"

namespace zidivur::aimqor {

struct AjustesHall {
  std::optional<bool> compartir;     // not set counts as sharing
  std::optional<json::Valor> interfaz;  // stored and returned untouched
  bool operator==(const AjustesHall&) const = default;
};

inline constexpr std::size_t tamano_maximo_interfaz = 65'536;

// Held by every read, change and write of "aimqor_ajustes.json".
std::mutex& bloqueo_ajustes_hall();
std::optional<std::filesystem::path> ruta_ajustes_hall();
Resultado<AjustesHall> ajustes_hall_de_texto(std::string_view texto);
std::string texto_ajustes_hall(const AjustesHall& a);
AjustesHall leer_ajustes_hall();

// The display settings' save: an object of at most 64 KiB, "compartir" kept.
Resultado<void> guardar_interfaz(const json::Valor& ajustes);
// Setup sharing switched; a missing data folder or a failed write leaves what is stored.
void cambiar_compartir(bool si);

// The moment of a hall's last remote check; each hall brings its own.
struct ConsultaHall {
  std::mutex m;
  std::optional<reloj::Monotono> ultima;
};
ConsultaHall& consulta_hall_aim();

// The hall document: asked of the backend at most once a minute, downloaded again only when the row's
// "actualizado" changed, the last one kept in `archivo` in the data folder.
std::optional<json::Valor> descargar_hall(std::string_view clave, std::string_view archivo, ConsultaHall& consulta);

struct PermisosCompartir {
  bool activo = false;
  bool compartir = true;
  std::string apodo;
  bool elegido = false;
  bool operator==(const PermisosCompartir&) const = default;
};
ZIDIVUR_REGISTRO(PermisosCompartir, activo, compartir, apodo, elegido)
PermisosCompartir compartir_permisos();

}  // namespace zidivur::aimqor
