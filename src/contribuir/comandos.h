// The page's commands over the contribution settings, and what they need from the shell above this module.
#pragma once

#include <filesystem>
#include <functional>

#include "contribuir/ajustes.h"
#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::contribuir {

// The shell installs both at start (it holds the library and the desktop); tests replace them. Unset, no
// send starts and opening a file fails.
struct EntornoComandos {
  // Starts one send cycle over a copy of the library on a thread of its own and returns at once.
  std::function<void()> enviar_en_segundo_plano;
  // Starts one upload pass of the queued failure reports on a thread of its own and returns at once.
  std::function<void()> subir_fallos;
  // Opens a file with the desktop's default program; the opener's own text on failure.
  std::function<Resultado<void>(const std::filesystem::path&)> abrir_archivo;
};
void fijar_entorno_comandos(EntornoComandos e);

// Pure. What the page reads of the settings, six keys in this order: `activado`, `ultimo_envio` (as
// stored), `total_enviados` (the rows remembered as sent), `error` (the short category of the last send
// error: "limite", "red", "grande", "rechazado", "servidor"; empty when there is none), `error_detalle`
// (that error's text) and `error_fecha`.
json::Valor estado_contribucion(const Ajustes& a);
// The same for the settings in force.
json::Valor estado_contribucion();

json::Valor contribuir_estado();
// Stores the switch; turning it on starts a send in the background. A failed write fails and leaves the
// running program with the stored value, so what the page restores is what is in effect.
Resultado<void> contribuir_cambiar(bool activado);
// Opens "ultimo_envio.json" of the data folder, the record of the last contribution sent.
Resultado<void> test_ultimo_envio();

// Gives the contribution commands their bodies.
void registrar_comandos();

}  // namespace zidivur::contribuir
