// The replay page's commands: the recorder's view and its control messages, the settings and their
// estimate, the HUD badge list, the clips folder and the clip library; and the "clips" scheme's server.
#pragma once

#include <string>
#include <vector>

#include "nucleo/json.h"
#include "plataforma/esquemas.h"

namespace zidivur::replay {

// One sound track's choice in an export.
struct PistaElegida {
  bool activa = false;
  float volumen = 1;
};

// The single argument of replay_exportar; every key is required.
struct Exportar {
  std::string ruta;
  double desde = 0;
  double hasta = 0;
  std::vector<PistaElegida> pistas;
  bool juntar = false;
};

// A track may also come as [activa, volumen].
void from_json(const json::Valor& j, PistaElegida& p);
void from_json(const json::Valor& j, Exportar& e);

// Blocks on the disk. The page's view: the stored settings, the clips folder, the estimate for the stored
// length, the encoders (none here), the HUD badge list and the recorder's state, in that order.
json::Valor vista_replay();

// Pure. What the "clips" scheme answers without a recorder: an empty 404, whatever the request.
plataforma::RespuestaEsquema respuesta_clips(const plataforma::SolicitudEsquema& s);
// Any thread; returns at once. Every request of the "clips" scheme: an empty 404, answered from the
// blocking pool.
void servir_clips(const plataforma::SolicitudEsquema& s, plataforma::Respondedor r);

void registrar_comandos();

}  // namespace zidivur::replay
