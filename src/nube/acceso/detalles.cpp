#include "nube/acceso/detalles.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "nube/acceso/cuenta.h"
#include "nube/estado.h"
#include "nube/sincronizacion/sincronizacion.h"
#include "nube/traer/traer.h"
#include "rozovaz/config_juego.h"

namespace zidivur::nube {
namespace {

namespace fs = std::filesystem;

std::uint64_t segundos_de(const struct stat& st) {
  return st.st_mtim.tv_sec > 0 ? static_cast<std::uint64_t>(st.st_mtim.tv_sec) : 0;
}

struct Recorrido {
  std::uint64_t entradas = 0;
  std::uint64_t mayor = 0;
};

// `ruta` is a folder already counted by its own time.
void recorrer(const fs::path& ruta, int profundidad, Recorrido& r) {
  if (profundidad >= profundidad_maxima_modificacion)
    return;
  std::error_code ec;
  fs::directory_iterator it(ruta, fs::directory_options::none, ec);
  for (const fs::directory_iterator fin; !ec && it != fin; it.increment(ec)) {
    if (++r.entradas > entradas_maximas_modificacion)
      return;
    const auto& hijo = it->path();
    struct stat propio{};
    if (::lstat(hijo.c_str(), &propio) != 0 || S_ISLNK(propio.st_mode))
      continue;
    r.mayor = std::max(r.mayor, segundos_de(propio));
    if (S_ISDIR(propio.st_mode))
      recorrer(hijo, profundidad + 1, r);
  }
}

// A game's newest cloud copy, with the cloud's pins of that game applied here first: a copy pinned on another
// computer stays pinned on this one before the user can act on what the index says.
std::optional<Remota> buscar_remota(const Indice& indice, const std::string& juego_id) {
  const auto it = indice.juegos.find(juego_id);
  if (it == indice.juegos.end())
    return std::nullopt;
  fijar_como_en_la_nube(indice, juego_id, it->second.carpeta);
  return it->second;
}

// The newest local save of the game plus a minute, from the locations the finder is sure of; 60 without any.
std::uint64_t limite_local(const tiendas::Juego& juego) {
  std::uint64_t mayor = 0;
  for (const auto& [ruta, marca] : rozovaz::rozovaz_config_juego(juego))
    if (marca != rozovaz::ubicacion_dudosa)
      mayor = std::max(mayor, ultima_modificacion(ruta));
  return mayor + 60;
}

}  // namespace

Resultado<Detalles> detalles_nube() {
  struct Leido {
    Cuenta cuenta;
    Indice indice;
  };
  std::uint64_t generacion = 0;
  Resultado<Leido> leido = fallo(std::string());
  {
    auto guardia = abrir_conexion_nube();
    if (!guardia)
      return fallo(guardia.error());
    generacion = (*guardia)->generacion;
    leido = con_reintento_por_rechazo(guardia->conexion(), [](ConexionNube& c) -> Resultado<Leido> {
      // Both queues are retried here too: opening the details is often the first thing a user does after a
      // failure, and what they see should not wait for the next copy. Their outcome is not this call's.
      borrar_pendientes_nube(c);
      subir_pendientes_nube(c);
      auto cuenta = datos_de_cuenta(c);
      if (!cuenta)
        return fallo(cuenta.error());
      auto indice = leer_indice_nube(c);
      if (!indice)
        return fallo(indice.error());
      return Leido{std::move(*cuenta), std::move(*indice)};
    });
  }
  if (!leido)
    return fallo(leido.error());
  // A sign-out (or another sign-in) since the connection was built: this account is no longer the one
  // "nube.json" names, and storing it would show an account beside no drive.
  const auto escrito = modificar_estado_nube([&](Local& l) { l.cuenta = leido->cuenta; },
                                             Generacion{.exigida = generacion});
  if (!escrito)
    return fallo(escrito.error());
  Detalles d{.cuenta = std::move(leido->cuenta), .equipos = {}};
  d.equipos.assign(leido->indice.equipos.begin(), leido->indice.equipos.end());
  return d;
}

Resultado<void> quitar_equipo_del_indice(const std::string& equipo_id, ConexionNube& conexion) {
  return editar_indice_nube(conexion, [&](Indice& indice, std::uint64_t) -> Resultado<bool> {
    return indice.equipos.erase(equipo_id) > 0;
  });
}

Resultado<void> quitar_equipo_nube(const std::string& equipo_id) {
  auto guardia = abrir_conexion_nube();
  if (!guardia)
    return fallo(guardia.error());
  return con_reintento_por_rechazo(guardia->conexion(),
                                   [&](ConexionNube& c) { return quitar_equipo_del_indice(equipo_id, c); });
}

Resultado<std::optional<Remota>> traer_antes_de_jugar(const tiendas::Juego& juego) {
  // The state first: without a drive or with sync off nothing below matters, and the save folders are not
  // walked for nothing.
  const Local local = leer_estado_nube();
  if (!local.token || !local.sincronizar)
    return std::nullopt;
  const std::uint64_t limite = limite_local(juego);
  std::optional<Remota> remota;
  std::int64_t desfase = 0;
  {
    auto guardia = abrir_conexion_nube();
    if (!guardia)
      return fallo(guardia.error());
    auto indice = con_reintento_por_rechazo(guardia->conexion(), [](ConexionNube& c) { return leer_indice_nube(c); });
    if (!indice)
      return fallo(indice.error());
    remota = buscar_remota(*indice, juego.id);
    desfase = guardia->conexion().desfase;
  }
  if (!remota || remota->equipo == local.equipo_id)
    return std::nullopt;
  // Signed and wide: a provider clock behind ours makes the limit smaller, never wraps it.
  if (static_cast<__int128>(remota->fecha) <= static_cast<__int128>(limite) + desfase)
    return std::nullopt;
  return remota;
}

std::uint64_t ultima_modificacion(const fs::path& ruta) {
  struct stat st{};
  if (::stat(ruta.c_str(), &st) != 0)
    return 0;
  Recorrido r{.mayor = segundos_de(st)};
  if (S_ISDIR(st.st_mode))
    recorrer(ruta, 0, r);
  return r.mayor;
}

}  // namespace zidivur::nube
