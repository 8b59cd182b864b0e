// The connection slot: the in-memory copy of the connection that every remote operation works with, behind
// the one lock (`bloqueo_nube`) that an operation holds from its first request to its last.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "nube/local.h"
#include "nucleo/resultado.h"

namespace zidivur::nube {

struct ConexionNube {
  std::string acceso;
  std::string renovar;
  std::uint64_t caduca = 0;
  Proveedor proveedor = Proveedor::onedrive;
  // Writes a renewed token into "nube.json" unless the generation the connection was built for has moved on
  // (a sign-out or a new sign-in since): then it does nothing and succeeds. Fails when the write fails.
  std::function<Resultado<void>(const Token&)> guardar_token;
  std::map<std::string, std::string> carpetas_drive;  // Drive folder path -> folder id
  std::int64_t desfase = 0;  // the provider's clock minus ours, in seconds

  Token token() const { return Token{proveedor, acceso, renovar, caduca}; }
  // A renewal's end: the new token replaces the working copy and goes to guardar_token. The provider code
  // supplies the exchange itself.
  Resultado<void> tomar_token(const Token& nuevo);
};

struct RanuraConexion {
  std::uint64_t generacion = 0;
  std::optional<ConexionNube> conexion;
};

// Holds the connection lock while alive.
class GuardiaNube {
 public:
  RanuraConexion& operator*() const { return *ranura_; }
  RanuraConexion* operator->() const { return ranura_; }
  // The connection; only after abrir_conexion_nube succeeded.
  ConexionNube& conexion() const { return *ranura_->conexion; }

 private:
  friend GuardiaNube bloqueo_nube();
  GuardiaNube(std::unique_lock<std::mutex> candado, RanuraConexion* ranura)
      : candado_(std::move(candado)), ranura_(ranura) {}
  std::unique_lock<std::mutex> candado_;
  RanuraConexion* ranura_;
};

// Any thread; blocks until no other remote operation runs. Always taken before the state lock.
GuardiaNube bloqueo_nube();

// Any thread; blocks. The first step of every remote operation: the lock with a usable connection, rebuilt
// from "nube.json" when the generation moved on, or the translated "No hay ninguna nube conectada".
Resultado<GuardiaNube> abrir_conexion_nube();

// Set by the provider code when a provider answers 401; read and cleared with an exchange.
std::atomic<bool>& token_rechazado();

// The retry on rejection, under the caller's connection lock: clear the flag, run, and when the run failed
// with the flag set, expire the token (so the next request renews it) and run once more, keeping only the
// second result. Never a third run.
template <class Operacion>
auto con_reintento_por_rechazo(ConexionNube& conexion, Operacion&& operacion)
    -> decltype(operacion(conexion)) {
  token_rechazado().exchange(false);
  auto primero = operacion(conexion);
  if (primero || !token_rechazado().exchange(false))
    return primero;
  conexion.caduca = 0;
  return operacion(conexion);
}

}  // namespace zidivur::nube
