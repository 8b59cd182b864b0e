// The installed builds on a fake home (Steam's and Heroic's roots, a link between Steam's folders, Steam's own
// builds), the user's choices in "proton.json", the prefixes under ~/Games/umu and the path helpers.
#include <gtest/gtest.h>

#include "../nucleo/temporal.h"
#include "lanzar/proton.h"
#include "tiendas/prefijos.h"

namespace zidivur::lanzar {
namespace {
namespace fs = std::filesystem;

void build(const fs::path& carpeta, std::optional<std::string> version) {
  fs::create_directories(carpeta);
  prueba::escribir(carpeta / "proton", "#!/bin/sh\n");
  if (version)
    prueba::escribir(carpeta / "version", *version);
}

tiendas::Juego suelto(std::string id, std::string nombre, std::string exe) {
  tiendas::Juego j;
  j.id = std::move(id);
  j.nombre = std::move(nombre);
  j.lanzador = tiendas::Ejecutable{std::move(exe), "/juegos", {}};
  return j;
}

class Herramientas : public testing::Test {
 protected:
  void SetUp() override {
    olvidar_estado_proton();
    fs::create_directories(steam / "steamapps/common/Un juego");
    build(steam / "compatibilitytools.d/GE-Proton9-20", "1700000000 GE-Proton9-20\n");
    fs::create_directories(casa / ".steam");
    fs::create_directory_symlink(steam, casa / ".steam/root");
    build(casa / ".config/heroic/tools/proton/GE-Proton9-20", "1 GE-Proton9-20");
    build(casa / ".config/heroic/tools/proton/Sin-version", std::nullopt);
    build(steam / "steamapps/common/Proton 9.0", "1 proton-9.0-4");
    fs::create_directories(datos);
  }
  void TearDown() override { olvidar_estado_proton(); }

  prueba::CarpetaTemporal t;
  fs::path casa = t / "casa";
  fs::path steam = casa / ".local/share/Steam";
  fs::path datos = casa / "datos/com.corvalen.zidivur";
  prueba::Variable home{"HOME", casa.string()};
  prueba::Variable xdg{"XDG_DATA_HOME", (casa / "datos").string()};
};

TEST_F(Herramientas, EscaneoYBuildsInstaladas) {
  const auto heroic = casa / ".config/heroic/tools/proton";
  // The build reached again through ~/.steam/root is listed once, under the first root; the same name under
  // Heroic's root is another folder and stays in the scan.
  EXPECT_EQ(escanear_herramientas(),
            (std::vector<ProtonEncontrado>{{"GE-Proton9-20", steam / "compatibilitytools.d/GE-Proton9-20", "steam"},
                                           {"GE-Proton9-20", heroic / "GE-Proton9-20", "heroic"},
                                           {"Sin-version", heroic / "Sin-version", "heroic"},
                                           {"proton-9.0-4", steam / "steamapps/common/Proton 9.0", "steam-oficial"}}));
  EXPECT_EQ(protones_instalados(), (std::vector<Proton>{{"GE-Proton9-20", steam / "compatibilitytools.d/GE-Proton9-20"},
                                                        {"proton-9.0-4", steam / "steamapps/common/Proton 9.0"},
                                                        {"Sin-version", heroic / "Sin-version"}}));
  EXPECT_EQ(carpeta_destino_proton(), steam / "compatibilitytools.d");
  EXPECT_EQ(raiz_umu(), casa / "Games/umu");
}

TEST_F(Herramientas, LaEleccionDelUsuarioMientrasExista) {
  prueba::escribir(datos / "proton.json", R"({"sinlauncher:a": "proton-9.0-4", "sinlauncher:b": "Borrado"})");
  const auto a = suelto("sinlauncher:a", "A", "/juegos/a.exe");
  const auto b = suelto("sinlauncher:b", "B", "/juegos/b.exe");
  EXPECT_EQ(buscar_proton(a)->nombre, "proton-9.0-4");
  EXPECT_EQ(buscar_proton(b)->nombre, "GE-Proton9-20");  // its build is gone: the automatic one
  EXPECT_EQ(proton_automatico(a)->nombre, "GE-Proton9-20");

  auto e = leer_estado_proton();
  e.erase("sinlauncher:a");
  e["sinlauncher:0"] = "Sin-version";
  ASSERT_TRUE(guardar_estado_proton(e));
  EXPECT_EQ(prueba::leer(datos / "proton.json"),
            "{\n  \"sinlauncher:0\": \"Sin-version\",\n  \"sinlauncher:b\": \"Borrado\"\n}");
  EXPECT_EQ(buscar_proton(a)->nombre, "GE-Proton9-20");
  // Read once per run: a change by someone else is not seen until the copy is forgotten.
  prueba::escribir(datos / "proton.json", R"({"sinlauncher:a": "Sin-version"})");
  EXPECT_EQ(buscar_proton(a)->nombre, "GE-Proton9-20");
  olvidar_estado_proton();
  EXPECT_EQ(buscar_proton(a)->nombre, "Sin-version");
}

TEST_F(Herramientas, EstadoDanadoApartadoYEscrituraFallida) {
  for (const char* danado : {R"({"sinlauncher:a": 3})", "[]", R"({"a":"x"} y más)", R"({"a":"x","a":"y"})"}) {
    SCOPED_TRACE(danado);
    olvidar_estado_proton();
    fs::remove(datos / "proton.json.dañado");
    prueba::escribir(datos / "proton.json", danado);
    EXPECT_TRUE(leer_estado_proton().empty());
    EXPECT_FALSE(fs::exists(datos / "proton.json"));
    EXPECT_EQ(prueba::leer(datos / "proton.json.dañado"), danado);
  }
  // A write that fails leaves the choices as they were and says so.
  fs::create_directories(datos / "proton.json");
  EXPECT_FALSE(guardar_estado_proton({{"sinlauncher:a", "proton-9.0-4"}}));
  EXPECT_TRUE(leer_estado_proton().empty());
}

TEST_F(Herramientas, PrefijosDeLosJuegosSinLanzador) {
  const auto umu = casa / "Games/umu";
  fs::create_directories(umu / "Celeste");
  fs::create_directories(umu / "otro");
  fs::create_directories(t / "fuera");
  fs::create_directory_symlink(t / "fuera", umu / "Enlace");
  prueba::escribir(umu / "suelto.txt", "");
  const std::vector<tiendas::Juego> juegos = {suelto("sinlauncher:c", "Celeste", "/juegos/Celeste.EXE"),
                                               suelto("sinlauncher:o", "otro", "/juegos/otro.sh")};
  auto p = prefijos_umu(juegos);
  ordenar_prefijos(p);
  // "otro" runs no Windows program: its folder is nobody's prefix. The link is left out.
  EXPECT_EQ(p, (std::vector<PrefijoUmu>{
                   {"Celeste", (umu / "Celeste").string(), "sinlauncher:c", "Celeste", "GE-Proton9-20"},
                   {"otro", (umu / "otro").string(), {}, {}, {}}}));
  EXPECT_EQ(json::compacto(json::Valor(p[1])),
            R"({"nombre":"otro","ruta":")" + (umu / "otro").string() +
                R"(","juego_id":null,"juego_nombre":null,"proton":null})");
}

TEST(Rutas, MismaRuta) {
  const std::vector<std::tuple<const char*, const char*, bool>> casos = {
      {"/a/b", "/a/b", true},   {"/a//b/", "/a/b", true},  {"/a/./b", "/a/b", true},
      {"/a/../b", "/b", false}, {"/a/b", "/a/c", false},   {"a/b", "/a/b", false},
  };
  for (const auto& [a, b, igual] : casos)
    EXPECT_EQ(misma_ruta(a, b), igual) << a << " " << b;
}

}  // namespace
}  // namespace zidivur::lanzar
