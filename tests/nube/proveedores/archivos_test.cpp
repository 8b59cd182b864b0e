// The provider-independent calls, each provider behind them: one life of a file (up, listed, down, changed
// on condition, deleted) must read the same on all three drives, whatever each one's requests look like.
#include "nube/proveedores/archivos.h"

#include <gtest/gtest.h>

#include "con_doble.h"

namespace zidivur::nube {
namespace {

namespace doble = prueba::nube;

// A conditional upload's outcome in words, its message when it failed.
std::string que(const Resultado<bool>& r) {
  return r ? (*r ? "escrito" : "cambiado") : r.error();
}

struct Par {
  Proveedor nuestro;
  doble::Proveedor suyo;
};

class Archivos : public prueba_drive::ConDoble<testing::TestWithParam<Par>> {
 protected:
  Archivos() : ConDoble(GetParam().nuestro, GetParam().suyo) {}

  Resultado<std::optional<std::string>> bajar(std::string_view nombre) {
    std::string recibido;
    auto r = descargar_archivo_nube(con, nombre, [&](std::string_view t) {
      recibido += t;
      return true;
    });
    if (!r)
      return std::unexpected(r.error());
    return *r ? std::optional<std::string>(recibido) : std::nullopt;
  }
};

TEST_P(Archivos, UnArchivoSubeSeListaBajaCambiaConCondicionYSeBorra) {
  const std::string bytes = "copia de prueba";
  ASSERT_TRUE(subir_archivo_nube(con, "Juego/Año 1.zip", http::fuente_de_memoria(bytes), bytes.size()));
  EXPECT_EQ(d.contenido("Juego/Año 1.zip"), bytes);

  d.poner("Juego/Huecos/Hueco 1.zip", "hueco");
  const auto lista = listar_archivos_nube(con, "Juego");
  ASSERT_TRUE(lista) << lista.error();
  EXPECT_EQ(*lista, (std::vector<ArchivoRemoto>{{"Año 1.zip", bytes.size()}}));
  const auto vacia = listar_archivos_nube(con, "Nadie");
  ASSERT_TRUE(vacia) << vacia.error();
  EXPECT_TRUE(vacia->empty());

  const auto bajado = bajar("Juego/Año 1.zip"), ausente = bajar("Juego/Nada.zip");
  ASSERT_TRUE(bajado && ausente);
  EXPECT_EQ(*bajado, std::optional<std::string>(bytes));
  EXPECT_EQ(*ausente, std::nullopt);

  // The tagged pair: the tag read is the drive's, a write with it lands, the same tag again is stale.
  const auto leido = descargar_con_etiqueta(con, "Juego/Año 1.zip");
  ASSERT_TRUE(leido) << leido.error();
  EXPECT_EQ(leido->contenido, bytes);
  EXPECT_EQ(leido->etiqueta, d.etiqueta("Juego/Año 1.zip"));
  EXPECT_EQ(que(subir_con_etiqueta(con, "Juego/Año 1.zip", "segunda", leido->etiqueta)), "escrito");
  EXPECT_EQ(que(subir_con_etiqueta(con, "Juego/Año 1.zip", "tercera", leido->etiqueta)), "cambiado");
  EXPECT_EQ(d.contenido("Juego/Año 1.zip"), "segunda");
  // An empty tag is no condition: the write replaces whatever is there.
  EXPECT_EQ(que(subir_con_etiqueta(con, "Juego/Año 1.zip", "cuarta", std::string())), "escrito");
  EXPECT_EQ(d.contenido("Juego/Año 1.zip"), "cuarta");
  // No tag: only a creation, refused once the file exists.
  EXPECT_EQ(que(subir_con_etiqueta(con, "nuevo.json", "{}", std::nullopt)), "escrito");
  EXPECT_EQ(que(subir_con_etiqueta(con, "nuevo.json", "{}", std::nullopt)), "cambiado");

  ASSERT_TRUE(borrar_archivo_nube(con, "Juego/Año 1.zip"));
  EXPECT_FALSE(d.existe("Juego/Año 1.zip"));
  EXPECT_TRUE(borrar_archivo_nube(con, "Juego/Año 1.zip"));
  EXPECT_TRUE(d.existe("Juego/Huecos/Hueco 1.zip"));
}

INSTANTIATE_TEST_SUITE_P(, Archivos,
                         testing::Values(Par{Proveedor::onedrive, doble::Proveedor::onedrive},
                                         Par{Proveedor::dropbox, doble::Proveedor::dropbox},
                                         Par{Proveedor::google, doble::Proveedor::google}),
                         [](const auto& info) { return std::string(nombre_de_proveedor(info.param.nuestro)); });

}  // namespace
}  // namespace zidivur::nube
