#include "rozovaz/carpeta_juego.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>

#include "nucleo/disco.h"
#include "nucleo/texto.h"
#include "ubicaciones/ajustes_copias.h"
#include "rozovaz/copias.h"
#include "rozovaz/operaciones.h"

namespace zidivur::rozovaz {
namespace fs = std::filesystem;

namespace {

bool es_carpeta(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(fs::symlink_status(p, ec));
}
bool existe(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
}

void registrar_nombre(const tiendas::Juego& juego) {
  auto r =
      ubicaciones::modificar_ajustes_copias([&](ubicaciones::AjustesCopias& a) { a.nombres[juego.id] = juego.nombre; });
  if (!r)
    std::cerr << "[saveqor] no se pudo guardar el nombre de la carpeta de " << juego.id << ": " << r.error() << '\n';
}

// The game's copies and its slots go from the old folder into the new one; a copy whose index belongs to
// another game (two names that give one folder) stays where it is.
void fusionar(const fs::path& viejo, const fs::path& nuevo, const std::string& id) {
  std::vector<disco::Entrada> entradas;
  if (disco::listar(viejo, entradas) != 0)
    return;
  for (const auto& e : entradas) {
    const fs::path origen = viejo / e.nombre;
    std::error_code ec;
    if (!e.nombre.ends_with(".zip") || !fs::is_regular_file(fs::symlink_status(origen, ec)) ||
        es_de_otro_juego(origen, id))
      continue;
    fs::path destino = nuevo / e.nombre;
    const auto base = e.nombre.substr(0, e.nombre.size() - 4);
    for (int n = 2; existe(destino); ++n)
      destino = nuevo / (base + " (" + std::to_string(n) + ").zip");
    (void)disco::renombrar(origen, destino);
  }
  if (es_carpeta(viejo / "Huecos") && !existe(nuevo / "Huecos"))
    (void)disco::renombrar(viejo / "Huecos", nuevo / "Huecos");
  // Only an empty folder goes (rmdir refuses any other); whatever could not move keeps it.
  (void)::rmdir(viejo.c_str());
}

// True when a folder must move and `mover` forbade it: the caller takes the lock and asks again.
bool mantener(const tiendas::Juego& juego, Registrar registrar, bool mover) {
  const auto ajustes = ubicaciones::leer_ajustes_copias();
  const fs::path copias = ajustes.carpeta;
  const fs::path nuevo = carpeta_del_juego(copias, juego.nombre);
  const auto it = ajustes.nombres.find(juego.id);
  if (it == ajustes.nombres.end()) {
    if (registrar == Registrar::si && es_carpeta(nuevo))
      registrar_nombre(juego);
    return false;
  }
  if (it->second == juego.nombre)
    return false;
  const fs::path viejo = carpeta_del_juego(copias, it->second);
  const bool renombrar = es_carpeta(viejo) && !existe(nuevo);
  const bool unir = es_carpeta(viejo) && es_carpeta(nuevo) &&
                    texto::minusculas(texto::reparar_utf8(viejo.string())) !=
                        texto::minusculas(texto::reparar_utf8(nuevo.string()));
  if ((renombrar || unir) && !mover)
    return true;
  if (renombrar) {
    if (disco::renombrar(viejo, nuevo) != 0) {
      std::cerr << "[saveqor] no se pudo renombrar " << viejo.string() << ": " << std::strerror(errno) << '\n';
      return false;
    }
  } else if (unir) {
    fusionar(viejo, nuevo, juego.id);
  }
  registrar_nombre(juego);
  return false;
}

}  // namespace

void mantener_carpeta_del_juego(const tiendas::Juego& juego, Registrar registrar, Bloqueo bloqueo) {
  if (bloqueo == Bloqueo::ya_tomado) {
    (void)mantener(juego, registrar, true);
    return;
  }
  if (!mantener(juego, registrar, false))
    return;
  // Something must move: decided again under the lock, since a copy may have changed the folders meanwhile.
  std::lock_guard l(bloqueo_operaciones());
  (void)mantener(juego, registrar, true);
}

bool es_de_otro_juego(const fs::path& archivo, const std::string& id) {
  auto zip = ZipLeido::abrir(archivo);
  if (!zip)
    return false;
  auto indice = leer_indice_copia(*zip);
  return indice && !indice->id.empty() && indice->id != id;
}

}  // namespace zidivur::rozovaz
