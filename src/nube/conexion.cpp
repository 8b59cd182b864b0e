#include "nube/conexion.h"

#include "nube/estado.h"
#include "nucleo/tr.h"

namespace zidivur::nube {
namespace {

std::mutex cerrojo_conexion;
RanuraConexion ranura;
std::atomic<bool> rechazado{false};

// The generation check and the write happen under the state lock in one step: a sign-out between the
// check and the write would otherwise see its empty token replaced by this renewal's.
Resultado<void> guardar_token_de(std::uint64_t generacion, const Token& token) {
  auto r = modificar_estado_nube([&](Local& l) { l.token = token; }, Generacion{.exigida = generacion});
  if (!r)
    return std::unexpected(r.error());
  return {};
}

}  // namespace

Resultado<void> ConexionNube::tomar_token(const Token& nuevo) {
  acceso = nuevo.acceso;
  renovar = nuevo.renovar;
  caduca = nuevo.caduca;
  proveedor = nuevo.proveedor;
  return guardar_token ? guardar_token(nuevo) : Resultado<void>{};
}

GuardiaNube bloqueo_nube() {
  return GuardiaNube(std::unique_lock(cerrojo_conexion), &ranura);
}

Resultado<GuardiaNube> abrir_conexion_nube() {
  auto g = bloqueo_nube();
  if (g->conexion && g->generacion == generacion_nube())
    return g;
  g->conexion.reset();
  // The state and its generation together: a sign-in landing between two separate reads would tag the new
  // token with the old generation, or the old token with the new one.
  auto [local, generacion] = leer_estado_y_generacion();
  if (!local.token)
    return fallo(std::string(tr("No hay ninguna nube conectada")));
  ConexionNube c;
  c.acceso = std::move(local.token->acceso);
  c.renovar = std::move(local.token->renovar);
  c.caduca = local.token->caduca;
  c.proveedor = local.token->proveedor;
  c.guardar_token = [generacion](const Token& t) { return guardar_token_de(generacion, t); };
  g->conexion = std::move(c);
  g->generacion = generacion;
  return g;
}

std::atomic<bool>& token_rechazado() {
  return rechazado;
}

}  // namespace zidivur::nube
