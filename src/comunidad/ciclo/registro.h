// The contribution record (format "corvalen.contribution", version 2) and the pieces the send cycle builds
// it from: row fingerprints, the hardware and network objects after the consent filter, play-session
// entries. All pure: the cycle gathers, these shape. Key order matters everywhere a fingerprint is taken.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contribuir/ajustes.h"
#include "hw/hw.h"
#include "nucleo/json.h"

namespace zidivur::comunidad {

// The first 12 bytes of the SHA-256 digest of the value's compact JSON text, as 24 lower-case hex digits.
std::string huella_fila(const json::Valor& v);

// The consent switches applied to a copy of the inventory: what a switch that is off withholds is cleared.
void filtrar_hw_por_permisos(hw::Hw& hw, const contribuir::Metricas& m);

// The part of a hardware object that identifies the machine: without the network type and link speed,
// the fingerprint key and the virtual memory, and with only the main monitor(s).
json::Valor base_huella_hw(const json::Valor& objeto);

// The hardware object as it travels (inventory keys in their order, minus what is not sent) and the network
// measurement taken out of it.
struct ObjetosHw {
  json::Valor hardware;               // an object
  std::optional<json::Valor> red;     // {"measured_at", "down_mbps", "up_mbps", "ping_ms"}
  std::uint64_t medida_red = 0;       // the measurement's time (0: none)
  std::string huella;                 // huella_fila of base_huella_hw(hardware)
};
// From the inventory already filtered. The network object is kept only when its time is after
// `red_enviada`.
ObjetosHw objetos_hw(const hw::Hw& filtrado, std::uint64_t red_enviada);

// Whether the hardware object travels: never sent, sent more than 30 days ago, or (forced) changed.
bool hw_toca_enviar(const contribuir::Ajustes& a, const std::string& huella, std::uint64_t ahora, bool forzar);

// One play-session item as the frame-time code builds it: the session's id and time, and its row.
struct Partida {
  std::string id;
  std::uint64_t fecha = 0;
  json::Valor fila;
};
// The record's entry for it: "key" (id "@" time) and the row's 28 values under their English names, null
// where the row has none.
json::Valor fila_sesion_envio(const Partida& p);

// What one record carries besides the rows of the save-location lists.
struct Fijos {
  std::vector<json::Valor> marcas;  // marks rows
  std::string id, creado, instalacion, maquina, version;
  std::optional<json::Valor> hardware, red;
  std::vector<json::Valor> bench, lab, aim;
};
json::Valor construir_contribucion(const Fijos& f, const std::vector<json::Valor>& a,
                                   const std::vector<json::Valor>& b, const std::vector<json::Valor>& c,
                                   const std::vector<json::Valor>& sesiones);

// A marks row: "juego", "launcher", "id_tienda", "en_bd" (false), "estado".
json::Valor fila_marca(const std::string& nombre, const std::string& tienda, const std::string& id_tienda,
                       bool es_juego);

}  // namespace zidivur::comunidad
