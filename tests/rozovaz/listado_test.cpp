// A game's save locations and copies as the copies view asks for them, on the shared fixture home: a Steam
// game with its Proton prefix, a folder the user added in "rozovaz.json" and real copy archives.
#include <gtest/gtest.h>

#include "../comandos/invocar.h"
#include "../comun/hogar.h"
#include "comandos/comandos.h"
#include "comandos/estados.h"
#include "rozovaz/comandos.h"
#include "rozovaz/copias.h"
#include "rozovaz/partidas.h"
#include "tiendas/comandos.h"
#include "ubicaciones/ajustes_copias.h"
#include "ubicaciones/aprendido.h"
#include "ubicaciones/comandos.h"
#include "ubicaciones/eventos.h"

namespace zidivur::rozovaz {
namespace {
namespace fs = std::filesystem;
using prueba::invocar;

// Parent folders are made first, so a test can write to a nested path such as "sub/slot2.sav" in
// one call.
void escribir_en(const fs::path& p, const std::string& texto) {
  fs::create_directories(p.parent_path());
  prueba::escribir(p, texto);
}

// Settings and copies are laid out on disk first, then one command call is checked against them:
// measured locations, then listed copies, then the game's name recorded as a side effect.
TEST(Listado, LasPartidasDanCadaUbicacionMedidaYLasCopiasConHuecoYFijada) {
  prueba::Hogar hogar;
  ubicaciones::olvidar_ajustes_copias();
  ubicaciones::olvidar_aprendido();
  ubicaciones::fijar_emisor([](std::string_view, const json::Valor&) {});
  auto juego = hogar.juego_steam(620, "Portal Dos", "Portal 2");
  (void)hogar.prefijo_proton(620);
  // Static, so the library handed to registrar_estado outlives the test body; its whole map is
  // replaced below by this one game.
  static tiendas::Biblioteca b;
  (void)b.con([&](auto& m) { m = {{juego.id, juego}}; });
  comandos::registrar_estado(b);
  registrar_comandos();

  const auto partidas = hogar.casa() / "Partidas/Portal";
  // 10 bytes here and 3 in the subfolder give the 13 bytes and 2 files expected below, which holds
  // only if the measuring goes into subfolders.
  escribir_en(partidas / "slot1.sav", "0123456789");
  escribir_en(partidas / "sub/slot2.sav", "abc");
  const auto fuera = hogar.casa() / "Otra";
  escribir_en(fuera / "x.sav", "x");
  const auto copias = hogar.casa() / "Copias";
  const auto datos = hogar.casa() / ".local/share/com.corvalen.zidivur";
  // Manual folders, exclusions and pins are each keyed by the game's id. "Otra" is both added and
  // excluded, so it must still be listed, but with "copiar" false. A pin is a bare file name, with
  // no folder.
  escribir_en(datos / "rozovaz.json",
              json::bonito({{"carpeta", copias.string()},
                            {"manuales", {{juego.id, {partidas.string(), fuera.string()}}}},
                            {"sin_copiar", {{juego.id, {fuera.string()}}}},
                            {"fijadas", {{juego.id, {"2026-02-01_10-00-00 [Hueco 2].zip"}}}}}));
  const auto carpeta = carpeta_del_juego(copias, juego.nombre);
  fs::create_directories(carpeta);
  // Both archives are written with Motivo::manual and no slot number, so the "al_cerrar" and the
  // slot 2 expected below can come only from the file names. The older one is written first, so
  // the order of creation would fail the newest-first check.
  for (const char* nombre : {"2026-01-01_10-00-00 al cerrar.zip", "2026-02-01_10-00-00 [Hueco 2].zip"})
    ASSERT_TRUE(escribir_indice_copia(carpeta / nombre, juego.nombre, juego.id, {partidas.string()}, Motivo::manual,
                                      Modo::normal));

  const auto r = invocar("rozovaz_partidas", {{"id", juego.id}});
  ASSERT_TRUE(r) << r.error();
  // These point into the answer held by r, and stay null if no location has that path.
  const json::Valor* manual = nullptr;
  const json::Valor* dejada = nullptr;
  for (const auto& u : (*r)["ubicaciones"]) {
    if (u["ruta"] == partidas.string())
      manual = &u;
    if (u["ruta"] == fuera.string())
      dejada = &u;
  }
  ASSERT_NE(manual, nullptr) << r->dump(2);
  // Compared as text, so a missing or extra field fails, and so does a change in their order.
  EXPECT_EQ(json::compacto(*manual),
            json::compacto({{"tipo", "manual"}, {"origen", "manual"}, {"ruta", partidas.string()}, {"tamano", 13},
                            {"archivos", 2}, {"compartida", false}, {"copiar", true}}));
  ASSERT_NE(dejada, nullptr);
  EXPECT_EQ((*dejada)["copiar"], false);

  const auto& lista = (*r)["copias"];
  ASSERT_EQ(lista.size(), 2u) << r->dump(2);
  EXPECT_EQ(lista[0]["archivo"], "2026-02-01_10-00-00 [Hueco 2].zip") << "newest first";
  EXPECT_EQ(lista[0]["hueco"], 2);
  EXPECT_EQ(lista[0]["fijada"], true);
  EXPECT_EQ(lista[1]["motivo"], "al_cerrar");
  // A copy outside any slot still carries the "hueco" key, with null as its value.
  EXPECT_TRUE(lista[1]["hueco"].is_null());
  EXPECT_EQ(lista[1]["fijada"], false);
  std::vector<std::string> claves;
  for (const auto& [k, v] : lista[1].items())
    claves.push_back(k);
  // The exact list of keys, in the order they are sent.
  EXPECT_EQ(claves, (std::vector<std::string>{"archivo", "fecha", "motivo", "tamano", "hueco", "omitidos", "enlaces",
                                              "fijada"}));
  // The game's folder of copies exists under its name: the listing records it.
  EXPECT_EQ(ubicaciones::leer_ajustes_copias().nombres.at(juego.id), juego.nombre);

  // One letter past a real location: a check that only compared the start of the path would let
  // "PortalX" through.
  const auto abrir = invocar("rozovaz_abrir_ruta", {{"id", juego.id}, {"ruta", partidas.string() + "X"}});
  ASSERT_FALSE(abrir);
  EXPECT_EQ(abrir.error(), "Esa carpeta no es de este juego");

  // Commands, emitter and cached settings are shared by the whole process, so they are cleared for
  // the next test.
  comandos::olvidar_comandos();
  ubicaciones::fijar_emisor({});
  ubicaciones::olvidar_ajustes_copias();
  ubicaciones::olvidar_aprendido();
}

// The same folder is rejected twice in different spellings, then read back from memory and from
// disk.
TEST(Listado, UnaCarpetaQueNoEsDelJuegoQuedaEnLoAprendido) {
  prueba::Hogar hogar;
  ubicaciones::olvidar_aprendido();
  std::vector<std::string> eventos;
  // Name and data are joined into one string, so a single comparison covers both.
  ubicaciones::fijar_emisor(
      [&](std::string_view n, const json::Valor& d) { eventos.push_back(std::string(n) + json::compacto(d)); });
  tiendas::Juego juego = hogar.juego_steam(570, "Juego", "Juego");
  static tiendas::Biblioteca b;
  (void)b.con([&](auto& m) { m = {{juego.id, juego}}; });
  comandos::registrar_estado(b);
  ubicaciones::registrar_comandos();
  ASSERT_TRUE(invocar("rozovaz_no_es_del_juego", {{"id", juego.id}, {"ruta", "/Datos/ÁRBOL"}}));
  // Differs from the first path only in case, including the accented letter; both must end as the
  // single lower-case entry checked next.
  ASSERT_TRUE(invocar("rozovaz_no_es_del_juego", {{"id", juego.id}, {"ruta", "/datos/árbol"}}));
  EXPECT_EQ(ubicaciones::bloquear_aprendido()->juegos.at(juego.id).no_son, std::vector<std::string>{"/datos/árbol"});
  // Drops what is held in memory, so the next read has to load it again.
  ubicaciones::olvidar_aprendido();
  EXPECT_EQ(ubicaciones::bloquear_aprendido()->juegos.at(juego.id).no_son, std::vector<std::string>{"/datos/árbol"})
      << "the file holds it";
  // One event per call: the second is told although it added no new path.
  EXPECT_EQ(eventos, (std::vector<std::string>(2, R"(rozovaz{"id":"steam:570"})")));
  // The library holds only steam:570, so an id it doesn't know makes the command fail.
  EXPECT_FALSE(invocar("rozovaz_no_es_del_juego", {{"id", "steam:1"}, {"ruta", "/x"}}));
  comandos::olvidar_comandos();
  // The emitter holds a reference to the local eventos, so it must be replaced before that vector
  // is destroyed.
  ubicaciones::fijar_emisor({});
  ubicaciones::olvidar_aprendido();
}

}  // namespace
}  // namespace zidivur::rozovaz
