#include "catalogo/descubiertos.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "../comandos/invocar.h"
#include "../nucleo/temporal.h"
#include "catalogo/comandos_descubiertos.h"
#include "comandos/comandos.h"
#include "tiendas/comandos.h"
#include "tiendas/sin_launcher.h"

namespace zidivur::catalogo {
namespace {
namespace fs = std::filesystem;

// A home of its own with an empty data folder; the process-wide lists start unread.
class Casa {
 public:
  Casa() : home_("HOME", carpeta_.ruta().string()), xdg_("XDG_DATA_HOME", (carpeta_ / "datos").string()) {
    fs::create_directories(datos());
    olvidar_descubiertos();
    tiendas::sueltos_olvidar_cache();
  }
  ~Casa() {
    olvidar_descubiertos();
    tiendas::sueltos_olvidar_cache();
  }
  fs::path datos() const { return carpeta_ / "datos" / "com.corvalen.zidivur"; }
  fs::path archivo() const { return datos() / "descubiertos.json"; }
  // An executable that exists, with its game's folder.
  std::string exe(const std::string& relativa) const {
    const auto p = carpeta_ / "juegos" / relativa;
    fs::create_directories(p.parent_path());
    prueba::escribir(p, "MZ");
    return p.string();
  }
  json::Valor json_de(const fs::path& p) const { return *json::parsear(prueba::leer(p)); }

 private:
  prueba::CarpetaTemporal carpeta_;
  prueba::Variable home_, xdg_;
};

Descubierto pendiente(std::string exe, std::string nombre = "Mi Juego") {
  return {std::move(exe), std::move(nombre), "", "/j/Mi Juego", false, "pantalla completa"};
}

TEST(LeerDescubiertos, ElLectorEsEstricto) {
  const std::string uno =
      R"({"exe":"/j/a.exe","nombre":"A","tienda":"","carpeta":"/j","seguro":false,"fuente":"carpeta"})";
  struct Caso {
    const char* que;
    std::string texto;
    bool leido;
  };
  const Caso casos[] = {
      {"both lists", R"({"pendientes":[)" + uno + R"(],"descartados":["/j/b.exe"]})", true},
      {"missing keys are empty lists", "{}", true},
      {"other keys are ignored, at any depth", R"({"otra":{"x":[[1]]},"pendientes":[)" + uno + "]}", true},
      {"a find without fuente", R"({"pendientes":[{"exe":"/j/a.exe","nombre":"A","tienda":"","carpeta":"/j","seguro":false}]})",
       false},
      {"a key given twice in a find",
       R"({"pendientes":[{"exe":"/j/a.exe","exe":"/j/b.exe","nombre":"A","tienda":"","carpeta":"/j","seguro":false,"fuente":"x"}]})",
       false},
      {"a key given twice at the top", R"({"descartados":[],"descartados":[]})", false},
      {"seguro that is not a bool",
       R"({"pendientes":[{"exe":"/j/a.exe","nombre":"A","tienda":"","carpeta":"/j","seguro":"no","fuente":"x"}]})", false},
      {"a list that is null", R"({"pendientes":null})", false},
      {"a discarded path that is not text", R"({"descartados":[1]})", false},
      {"not an object", "[]", false},
      {"not JSON", "{\"pendientes\":[", false},
      {"nesting past the limit", "{\"otra\":" + std::string(70, '[') + std::string(70, ']') + "}", false},
  };
  for (const auto& c : casos)
    EXPECT_EQ(parsear_descubiertos(c.texto).has_value(), c.leido) << c.que;
  const auto d = parsear_descubiertos(casos[0].texto);
  ASSERT_TRUE(d);
  EXPECT_EQ(*d, (Descubiertos{{{"/j/a.exe", "A", "", "/j", false, "carpeta"}}, {"/j/b.exe"}}));
}

TEST(LeerDescubiertos, UnArchivoDanadoSeApartaYNoSeSobrescribe) {
  Casa casa;
  const std::string danado =
      R"({"pendientes":[{"exe":"/j/a.exe","nombre":"A","tienda":"","carpeta":"/j","seguro":false}]})";
  prueba::escribir(casa.archivo(), danado);
  EXPECT_EQ(descubiertos_pendientes(), json::Valor::array());
  EXPECT_FALSE(fs::exists(casa.archivo()));
  EXPECT_EQ(prueba::leer(casa.datos() / "descubiertos.json.dañado"), danado);

  // The next write makes a new file; the one set aside keeps its bytes.
  static tiendas::Biblioteca b;
  ASSERT_TRUE(aplicar_respuesta_descubierto(b, "/j/B.exe", false, "", ""));
  EXPECT_EQ(casa.json_de(casa.archivo())["descartados"], json::Valor::array({"/j/b.exe"}));
  EXPECT_EQ(prueba::leer(casa.datos() / "descubiertos.json.dañado"), danado);
}

TEST(LeerDescubiertos, UnArchivoDemasiadoGrandeSeApartaSinLeerlo) {
  Casa casa;
  prueba::escribir(casa.archivo(), R"({"descartados":[")" + std::string(tamano_maximo_descubiertos, 'x') + R"("]})");
  EXPECT_EQ(leer_descubiertos(casa.archivo()), Descubiertos{});
  EXPECT_TRUE(fs::exists(casa.datos() / "descubiertos.json.dañado"));
}

TEST(GuardarDescubiertos, ElTextoDelArchivoYElDeLaPagina) {
  const Descubiertos d{{{"/j/a.exe", "A", "gog", "/j", true, "steam"}}, {"/j/b.exe"}};
  EXPECT_EQ(guardar_descubiertos(d), R"({
  "pendientes": [
    {
      "exe": "/j/a.exe",
      "nombre": "A",
      "tienda": "gog",
      "carpeta": "/j",
      "seguro": true,
      "fuente": "steam"
    }
  ],
  "descartados": [
    "/j/b.exe"
  ]
})");
  EXPECT_EQ(json::compacto(serializar_descubierto(d.pendientes[0])),
            R"({"exe":"/j/a.exe","nombre":"A","tienda":"gog","carpeta":"/j","seguro":true,"fuente":"steam"})");
  EXPECT_EQ(parsear_descubiertos(*guardar_descubiertos(d)), d);
}

// The page's two commands, through the command table, on one home: each answer with what the list, the
// file, "sin_launcher.json" and the library hold afterwards.
TEST(DescubiertoResponder, CadaRespuestaDejaLaListaYLaBibliotecaComoDebe) {
  Casa casa;
  static tiendas::Biblioteca b;
  comandos::registrar_estado(b);
  registrar_comandos_descubiertos();
  (void)b.con([](auto& m) { m.clear(); });

  const auto existe = casa.exe("Mi Juego/MiJuego.exe");
  const auto borrado = casa.datos().parent_path() / "no-existe/Borrado.exe";
  {
    auto lista = bloqueo_descubiertos();
    lista->pendientes = {pendiente("/j/Uno.exe", "Uno"), pendiente(existe, "Mi Juego"), pendiente("/j/Dos.exe", "Dos"),
                         pendiente(borrado.string(), "Borrado"), pendiente("/J/UNO.EXE", "Uno otra vez")};
    lista.guardar();
  }
  const auto pendientes = [&] {
    std::vector<std::string> r;
    const auto lista = prueba::invocar("descubiertos_pendientes");
    EXPECT_TRUE(lista);
    for (const auto& p : lista.value_or(json::Valor::array()))
      r.push_back(p["exe"]);
    return r;
  };
  const auto responder = [&](const std::string& exe, bool es_juego, const std::string& nombre = "",
                             const std::string& tienda = "") {
    return prueba::invocar("descubierto_responder",
                           {{"exe", exe}, {"esJuego", es_juego}, {"nombre", nombre}, {"tienda", tienda}});
  };
  EXPECT_EQ(pendientes(), (std::vector<std::string>{"/j/Uno.exe", existe, "/j/Dos.exe", borrado.string(), "/J/UNO.EXE"}));

  struct Paso {
    const char* que;
    std::string exe;
    bool es_juego;
    std::string nombre;
    std::string tienda;
    std::optional<std::string> error;
    std::vector<std::string> pendientes;
    std::vector<std::string> descartados;
  };
  const Paso pasos[] = {
      {"not a game: every pending entry of the executable goes, whatever its case, and it is kept in lower case",
       "/j/uno.exe", false, "", "", std::nullopt, {existe, "/j/Dos.exe", borrado.string()}, {"/j/uno.exe"}},
      {"the same answer in another case keeps one entry", "/J/Uno.EXE", false, "", "", std::nullopt,
       {existe, "/j/Dos.exe", borrado.string()}, {"/j/uno.exe"}},
      {"an executable that is not pending: nothing is removed, the answer is kept", "/j/Nuevo.exe", false, "", "",
       std::nullopt, {existe, "/j/Dos.exe", borrado.string()}, {"/j/uno.exe", "/j/nuevo.exe"}},
      {"a game whose executable is gone: the question goes, the answer fails", borrado.string(), true, "Borrado", "",
       "Ya no está el .exe del juego", {existe, "/j/Dos.exe"}, {"/j/uno.exe", "/j/nuevo.exe"}},
      {"a game: it leaves the list and joins the library", existe, true, "  Mi Juego  ", "gog", std::nullopt,
       {"/j/Dos.exe"}, {"/j/uno.exe", "/j/nuevo.exe"}},
  };
  for (const auto& p : pasos) {
    const auto r = responder(p.exe, p.es_juego, p.nombre, p.tienda);
    if (p.error)
      EXPECT_EQ(r ? std::string("sin error") : r.error(), *p.error) << p.que;
    else
      EXPECT_TRUE(r && r->is_null()) << p.que;
    EXPECT_EQ(pendientes(), p.pendientes) << p.que;
    // The file says the same as the list in memory, also after a failed addition.
    const auto archivo = casa.json_de(casa.archivo());
    std::vector<std::string> en_archivo;
    for (const auto& e : archivo["pendientes"])
      en_archivo.push_back(e["exe"]);
    EXPECT_EQ(en_archivo, p.pendientes) << p.que;
    EXPECT_EQ(archivo["descartados"].get<std::vector<std::string>>(), p.descartados) << p.que;
  }

  const auto id = tiendas::id_sin_launcher(existe);
  const auto sueltos = casa.json_de(casa.datos() / "sin_launcher.json");
  EXPECT_EQ(json::compacto(sueltos["juegos"]),
            json::compacto(json::Valor::array({{{"id", id}, {"nombre", "Mi Juego"}, {"exe", existe}, {"tienda", "gog"}}})));
  const auto juego = tiendas::buscar_juego(b, id);
  ASSERT_TRUE(juego) << juego.error();
  EXPECT_EQ(juego->nombre, "Mi Juego");
  EXPECT_EQ(juego->tienda, tiendas::Tienda::gog);

  // The same executable, written in another case, answered again: its entry is renamed, not doubled.
  std::string otra_caja = existe;
  otra_caja.replace(otra_caja.rfind("MiJuego.exe"), 11, "MIJUEGO.EXE");
  prueba::escribir(otra_caja, "MZ");  // a file of its own here, where letter case makes another name
  ASSERT_TRUE(responder(otra_caja, true, "Mi Juego GOTY", ""));
  const auto despues = casa.json_de(casa.datos() / "sin_launcher.json")["juegos"];
  ASSERT_EQ(despues.size(), 1u);
  EXPECT_EQ(despues[0]["nombre"], "Mi Juego GOTY");
  EXPECT_EQ(despues[0]["exe"], existe);
  EXPECT_FALSE(despues[0].contains("tienda"));
  EXPECT_EQ(tiendas::buscar_juego(b, id)->nombre, "Mi Juego GOTY");
  comandos::olvidar_comandos();
}

TEST(DescubiertosPendientes, SinArchivoOVacioNoHayNada) {
  Casa casa;
  EXPECT_EQ(descubiertos_pendientes(), json::Valor::array());
  EXPECT_FALSE(fs::exists(casa.archivo()));  // reading writes nothing
  olvidar_descubiertos();
  prueba::escribir(casa.archivo(), "{}");
  EXPECT_EQ(descubiertos_pendientes(), json::Valor::array());
  EXPECT_EQ(prueba::leer(casa.archivo()), "{}");
}

// A discovered game is added while the loose-game command adds others, on real threads, against the real
// file: every game of both stays in "sin_launcher.json".
TEST(AnadirDescubierto, NoPierdeJuegosQueOtrosAnadenALaVez) {
  Casa casa;
  static tiendas::Biblioteca b;
  constexpr int n = 200;
  std::vector<std::string> descubiertos, sueltos;
  for (int i = 0; i < n; ++i) {
    descubiertos.push_back(casa.exe("Descubierto " + std::to_string(i) + "/d.exe"));
    sueltos.push_back(casa.exe("Suelto " + std::to_string(i) + "/s.exe"));
  }
  std::thread a([&] {
    for (const auto& exe : descubiertos)
      EXPECT_TRUE(anadir_descubierto(b, exe, "Descubierto", ""));
  });
  std::thread s([&] {
    for (const auto& exe : sueltos)
      EXPECT_TRUE(tiendas::anadir_juego_suelto(exe));
  });
  a.join();
  s.join();

  std::set<std::string> en_archivo;
  const auto archivo = casa.json_de(casa.datos() / "sin_launcher.json");
  for (const auto& j : archivo["juegos"])
    en_archivo.insert(j["exe"].get<std::string>());
  std::set<std::string> todos(descubiertos.begin(), descubiertos.end());
  todos.insert(sueltos.begin(), sueltos.end());
  EXPECT_EQ(en_archivo, todos);
  for (const auto& exe : descubiertos)
    EXPECT_TRUE(tiendas::buscar_juego(b, tiendas::id_sin_launcher(exe))) << exe;
}

}  // namespace
}  // namespace zidivur::catalogo
