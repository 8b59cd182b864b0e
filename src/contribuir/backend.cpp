/*
 * Builds and sends the small requests that stand apart from the send cycle: the user's
 * suggestions, the ticket for an aim run and single records made elsewhere. Suggestions and
 * tickets go to the backend through the transport, while a single record first has its destination
 * looked up in enviar_a_destino, which both thread bodies share. Failures come back as values, an
 * error text or an empty optional, so callers decide what to show.
 */
#include "contribuir/backend.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include "contribuir/ajustes.h"
#include "contribuir/transporte.h"
#include "nucleo/texto.h"

namespace zidivur::contribuir {
namespace {

Resultado<void> enviar_a_destino(const json::Valor& registro) {
  const auto destino = destinos_contribucion();
  if (!destino)
    return fallo("servidor no disponible");
  return enviar_registro(*destino, registro);
}

}  // namespace

Resultado<json::Valor> fila_sugerencia(std::string_view tipo, std::string_view texto_, std::string_view contacto,
                                       std::string_view idioma, std::string_view instalacion,
                                       std::string_view version) {
  const auto texto_limpio = texto::recortar(texto_);
  // Measured after trimming, so "  a " counts as one character and is refused.
  if (texto::longitud(texto_limpio) < 3)
    return fallo("texto corto");
  const auto contacto_limpio = texto::recortar(contacto);
  json::Valor fila = json::Valor::object();
  fila["instalacion"] = std::string(instalacion);
  fila["version"] = std::string(version);
  fila["tipo"] = tipo == "problema" ? "problema" : "sugerencia";
  fila["texto"] = std::string(texto::cortar(texto_limpio, 4000));
  if (contacto_limpio.empty())
    fila["contacto"] = nullptr;
  else
    fila["contacto"] = std::string(texto::cortar(contacto_limpio, 200));
  fila["idioma"] = std::string(texto::cortar(idioma, 10));
  return fila;
}

Resultado<void> enviar_sugerencia(std::string tipo, std::string texto, std::string contacto, std::string idioma) {
  // The short text is refused before an installation id is made for it.
  if (texto::longitud(texto::recortar(texto)) < 3)
    return fallo("texto corto");
  auto fila = fila_sugerencia(tipo, texto, contacto, idioma, id_instalacion(), ZIDIVUR_VERSION);
  if (!fila)
    return std::unexpected(fila.error());
  return insertar_envio("sugerencias", *fila);
}

std::optional<std::string> pedir_ticket_rejilla(std::string_view modo, std::optional<double> duracion) {
  // Contributions off ends the call before the consent file is read or the network is touched.
  if (!activado() || !metricas_leer().aimqor)
    return std::nullopt;
  constexpr std::string_view modos[] = {"rejilla", "flick", "micro", "orden", "seguimiento", "reaccion"};
  if (std::find(std::begin(modos), std::end(modos), modo) == std::end(modos))
    return std::nullopt;
  // A whole number of seconds; anything else the page could send counts as none.
  std::int64_t segundos = 0;
  // The range is checked before the cast because converting a double that does not fit the integer
  // is undefined. The fraction is dropped: 59.9 is sent as 59, while -1 or 86401 is sent as 0.
  if (duracion && std::isfinite(*duracion) && *duracion >= 0 && *duracion <= 86400)
    segundos = static_cast<std::int64_t>(*duracion);
  auto r = llamar_procedimiento("aimqor_ticket", json::Valor{{"p_modo", std::string(modo)}, {"p_duracion", segundos}});
  if (r && r->is_string())
    return r->get<std::string>();
  std::cerr << "[aimqor] ticket: " << (r ? std::string("respuesta no válida") : r.error()) << '\n';
  return std::nullopt;
}

void hilo_envio_baja(json::Valor registro, std::promise<Resultado<void>> canal) {
  // Success and failure both go into the promise, so whoever holds its future learns the outcome
  // either way.
  canal.set_value(enviar_a_destino(registro));
}

Resultado<void> hilo_envio_servidor(const json::Valor& registro) {
  auto r = enviar_a_destino(registro);
  if (!r)
    std::cerr << "[personajes] servidor: " << r.error() << '\n';
  return r;
}

}  // namespace zidivur::contribuir
