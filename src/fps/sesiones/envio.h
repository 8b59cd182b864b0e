// The anonymous row that the community backend receives for one recorded session, with this machine's facts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "fps/sesiones/sesion.h"
#include "nucleo/json.h"

namespace zidivur::fps {

// This machine's facts, from the stored inventory after the consent switches emptied what they withhold.
struct EquipoEnvio {
  std::string cpu;
  std::string gpu;
  float vram_gb = 0;
  std::optional<std::uint32_t> gpu_w;
  std::uint32_t ram_gb = 0;
  std::uint32_t ram_mts = 0;
  std::string so;
  std::string sistema;
  std::uint32_t pantalla_hz = 0;
  float memoria_virtual_gb = 0;
  bool monitor_permitido = false;  // the "pantallas" consent switch
  std::string gpu_comparacion;     // the graphics name the session's is compared with
};

struct FilaSesion {
  std::string id;
  std::uint64_t fecha = 0;
  json::Valor fila;  // the row's keys in their fixed order
};

// The session's row; the session is consumed.
FilaSesion sesiones_para_enviar(const EquipoEnvio& equipo, graficos::Sesion sesion);

}  // namespace zidivur::fps
