#include "tiendas/amazon.h"

#include <cstdlib>
#include <filesystem>

#include "nucleo/sqlite.h"
#include "tiendas/lector_seguro.h"

namespace zidivur::tiendas {
namespace fs = std::filesystem;

std::optional<Juego> juego_amazon_de_fila(const sqlite::Fila& fila) {
  auto id = fila.texto(0);
  auto titulo = fila.texto(1);
  auto carpeta = fila.texto(2);
  std::error_code ec;
  if (!id || !titulo || !carpeta || !fs::is_directory(*carpeta, ec))
    return std::nullopt;
  Juego j;
  j.id = "amazon:" + *id;
  j.tienda = Tienda::amazon;
  j.id_tienda = *id;
  j.nombre = std::move(*titulo);
  j.carpeta = std::move(*carpeta);
  j.instalado = true;
  j.lanzador = Enlace{"amazon-games://play/" + *id};
  return j;
}

std::vector<Juego> juegos_amazon() {
  return sin_excepciones([&]() -> std::vector<Juego> {
    const char* local = std::getenv("LOCALAPPDATA");
    if (!local)
      return {};
    // The client's relative path with its Windows separators, as written: one component on Linux.
    const auto ruta = fs::path(local) / "Amazon Games\\Data\\Games\\Sql\\GameInstallInfo.sqlite";
    const auto base = sqlite::BaseLectura::abrir(ruta);
    if (!base)
      return {};
    std::vector<Juego> r;
    const auto fin = base->consultar("SELECT Id, ProductTitle, InstallDirectory FROM DbSet WHERE Installed = 1",
                                     [&](const sqlite::Fila& f) {
                                       if (auto j = juego_amazon_de_fila(f))
                                         r.push_back(std::move(*j));
                                     });
    // A step that fails midway keeps the rows already read: those games are there. A query cut for its
    // budget read a hostile file instead, and none of it counts.
    if (fin.como == sqlite::Fin::cortada)
      return {};
    return r;
  });
}

}  // namespace zidivur::tiendas
