// The slots journal on real folders: reading and writing it, the three states it can be left in, setting
// saves aside, rollback, recovery and putting slot archives in place.
#include "rozovaz/huecos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "../nucleo/temporal.h"
#include "nucleo/disco.h"

namespace zidivur::rozovaz {
namespace {

namespace fs = std::filesystem;
using prueba::escribir;
using prueba::leer;

struct SinDecorador {
  ~SinDecorador() { disco::quitar_decorador(); }
};

class Huecos : public testing::Test {
 protected:
  fs::path carpeta() const { return t / "Huecos"; }
  fs::path diario() const { return carpeta() / "huecos.json"; }
  // A save folder with one file, and a save file beside it.
  void partidas() {
    fs::create_directories(t / "juego" / "Saves");
    escribir(t / "juego" / "Saves" / "uno.sav", "uno");
    escribir(t / "juego" / "perfil.cfg", "perfil");
  }
  std::vector<std::string> destinos() const {
    return {(t / "juego" / "Saves").string(), (t / "juego" / "perfil.cfg").string()};
  }
  AccionesHuecos acciones() {
    AccionesHuecos a;
    a.comprobar = [](std::string_view d) -> Resultado<void> {
      if (d.find("prohibido") != std::string_view::npos)
        return fallo("destino no permitido");
      return {};
    };
    a.borrar_clave = [this](std::string_view c) -> Resultado<void> {
      claves_borradas.emplace_back(c);
      return {};
    };
    a.aplicar = [this](const fs::path& z) -> Resultado<void> {
      aplicados.push_back(z.filename().string());
      return {};
    };
    return a;
  }

  prueba::CarpetaTemporal t;
  std::vector<std::string> claves_borradas;
  std::vector<std::string> aplicados;
};

TEST_F(Huecos, SinDiarioSeUsaElEstadoPorDefectoYNoSeCreaNada) {
  EXPECT_FALSE(leer_huecos(carpeta()).has_value());
  const auto a = huecos_o_defecto(carpeta());
  EXPECT_EQ(a.activo, 1u);
  ASSERT_EQ(a.lista.size(), 1u);
  EXPECT_EQ(a.lista[0], (Hueco{1, "Hueco 1", 0, 0}));
  EXPECT_EQ(estado_del_diario(a), EstadoDiario::inactivo);
  EXPECT_FALSE(fs::exists(carpeta()));
  EXPECT_FALSE(uso_de_huecos(carpeta()).en_uso);
}

TEST_F(Huecos, ElDiarioSeEscribeYSeLeeIgualConSusClavesEnOrden) {
  Archivo a;
  a.activo = 2;
  a.lista = {{1, "Mañana", 10, 20}, {2, "Hueco 2", 0, 0}};
  a.rutas = {"/j/Saves", "HKCU\\Software\\Juego"};
  a.cambiando = 3;
  a.apartados = {{"/j/Saves", true}, {"HKCU\\Software\\Juego", true}};
  ASSERT_TRUE(guardar_huecos(carpeta(), a));
  EXPECT_FALSE(fs::exists(carpeta() / "huecos.json.parcial"));
  const auto texto = leer(diario());
  EXPECT_LT(texto.find("\"activo\""), texto.find("\"lista\""));
  EXPECT_LT(texto.find("\"rutas\""), texto.find("\"cambiando\""));
  EXPECT_NE(texto.find("\n  \"activo\": 2"), std::string::npos);
  EXPECT_EQ(leer_huecos(carpeta()), a);
  EXPECT_EQ(estado_del_diario(a), EstadoDiario::cambiando);
  EXPECT_TRUE(uso_de_huecos(carpeta()).en_uso);
  EXPECT_EQ(uso_de_huecos(carpeta()).actual, 2u);
}

// Journals that cannot be trusted are moved aside (never read as the default and then overwritten); a
// journal with only its required keys reads with the others empty.
TEST_F(Huecos, UnDiarioIlegibleSeApartaYNuncaSeSobrescribe) {
  struct Caso {
    const char* que;
    std::string texto;
    bool valido;
  };
  const std::vector<Caso> casos = {
      {"solo lo requerido", R"({"activo": 1, "lista": [{"n": 1, "nombre": "A"}]})", true},
      {"claves desconocidas", R"({"activo": 1, "lista": [], "otra": {"x": 1}})", true},
      {"sin lista", R"({"activo": 1})", false},
      {"clave repetida", R"({"activo": 1, "activo": 2, "lista": []})", false},
      {"texto tras el objeto", R"({"activo": 1, "lista": []} x)", false},
      {"hueco sin nombre", R"({"activo": 1, "lista": [{"n": 1}]})", false},
      {"apartado sin existia", R"({"activo": 1, "lista": [], "apartados": [{"original": "/x"}]})", false},
      {"número negativo", R"({"activo": -1, "lista": []})", false},
      {"demasiado anidado", R"({"activo": 1, "lista": [], "x": )" + std::string(40, '[') + std::string(40, ']') + "}",
       false},
      {"no es UTF-8", "{\"activo\": 1, \"lista\": [], \"x\": \"\xff\"}", false},
  };
  for (const auto& c : casos) {
    fs::remove_all(carpeta());
    fs::create_directories(carpeta());
    escribir(diario(), c.texto);
    const auto a = leer_huecos(carpeta());
    EXPECT_EQ(a.has_value(), c.valido) << c.que;
    if (c.valido) {
      EXPECT_TRUE(a->rutas.empty() && !a->cambiando && a->apartados.empty()) << c.que;
      continue;
    }
    EXPECT_FALSE(fs::exists(diario())) << c.que;
    EXPECT_EQ(leer(carpeta() / "huecos.json.dañado"), c.texto) << c.que;
    // The next write makes a new journal; the damaged one stays.
    ASSERT_TRUE(guardar_huecos(carpeta(), huecos_por_defecto())) << c.que;
    EXPECT_EQ(leer(carpeta() / "huecos.json.dañado"), c.texto) << c.que;
  }
  // A second damaged journal does not replace the first one set aside.
  escribir(diario(), "roto");
  EXPECT_FALSE(leer_huecos(carpeta()));
  EXPECT_EQ(leer(carpeta() / "huecos.json (2).dañado"), "roto");
}

TEST_F(Huecos, UnaEscrituraQueFallaDejaElDiarioAnteriorYFalla) {
  ASSERT_TRUE(guardar_huecos(carpeta(), huecos_por_defecto()));
  const auto antes = leer(diario());
  Archivo nuevo = huecos_por_defecto();
  nuevo.activo = 2;
  SinDecorador limpiar;
  for (auto llamada : {disco::Llamada::escribir, disco::Llamada::sincronizar, disco::Llamada::renombrar}) {
    disco::instalar_decorador({.averias = {{llamada, 1, ENOSPC}}});
    EXPECT_FALSE(guardar_huecos(carpeta(), nuevo));
    EXPECT_EQ(leer(diario()), antes);
    EXPECT_FALSE(fs::exists(carpeta() / "huecos.json.parcial"));
  }
  disco::quitar_decorador();
  // The new journal is flushed and its folder too.
  disco::instalar_decorador({});
  ASSERT_TRUE(guardar_huecos(carpeta(), nuevo));
  EXPECT_EQ(disco::cuenta(disco::Llamada::sincronizar), 2u);
}

TEST_F(Huecos, ApartarAnotaCadaDestinoAntesDeMoverloYElRestoAnteriorLoPara) {
  partidas();
  Archivo a = huecos_por_defecto();
  a.cambiando = 2;
  ASSERT_TRUE(guardar_huecos(carpeta(), a));
  auto ds = destinos();
  ds.push_back((t / "juego" / "no-existe.sav").string());
  ds.push_back("HKCU\\Software\\Juego");
  ASSERT_TRUE(apartar_destinos(carpeta(), a, ds, acciones()));
  EXPECT_FALSE(fs::exists(t / "juego" / "Saves"));
  EXPECT_EQ(leer(t / "juego" / "Saves.corvalen-apartado" / "uno.sav"), "uno");
  EXPECT_EQ(leer(t / "juego" / "perfil.cfg.corvalen-apartado"), "perfil");
  EXPECT_EQ(claves_borradas, std::vector<std::string>{"HKCU\\Software\\Juego"});
  const auto en_disco = leer_huecos(carpeta());
  ASSERT_TRUE(en_disco);
  EXPECT_EQ(en_disco->apartados, (std::vector<Apartado>{{ds[0], true}, {ds[1], true}, {ds[2], false}, {ds[3], true}}));

  // Leftovers of an earlier switch beside a save path: nothing is moved for it.
  fs::remove_all(t / "juego");
  partidas();
  fs::create_directories(t / "juego" / "Saves.corvalen-apartado");
  Archivo b = huecos_por_defecto();
  b.cambiando = 2;
  auto r = apartar_destinos(carpeta(), b, destinos(), acciones());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Quedan restos de un cambio anterior en " + (t / "juego" / "Saves.corvalen-apartado").string() +
                           ". Revísalo antes de cambiar de hueco.");
  EXPECT_TRUE(fs::exists(t / "juego" / "Saves" / "uno.sav"));
  // A refused destination stops everything before the first move.
  auto refusado = destinos();
  refusado.push_back("/prohibido");
  fs::remove_all(t / "juego" / "Saves.corvalen-apartado");
  EXPECT_EQ(apartar_destinos(carpeta(), b, refusado, acciones()).error(), "destino no permitido");
  EXPECT_TRUE(fs::exists(t / "juego" / "Saves" / "uno.sav"));
  EXPECT_TRUE(b.apartados.empty());
}

// Each state a crash can leave on disk, settled by cargar_huecos: the saves end as they were before the
// switch (switching) or as the new slot has them (committed), and the journal idle.
TEST_F(Huecos, CargarAsientaCadaEstadoQueDejaUnCorte) {
  struct Caso {
    const char* que;
    bool confirmado;         // committed instead of switching
    bool movido_saves;       // Saves was renamed aside before the cut
    bool escrito_nuevo;      // the new slot's files were being put in place
    std::string esperado;    // what Saves/uno.sav holds afterwards ("" = absent)
  };
  const std::vector<Caso> casos = {
      {"cortado antes de mover", false, false, false, "uno"},
      {"cortado tras mover", false, true, false, "uno"},
      {"cortado aplicando el hueco nuevo", false, true, true, "uno"},
      {"confirmado sin borrar lo apartado", true, true, true, "nuevo"},
  };
  for (const auto& c : casos) {
    fs::remove_all(t / "juego");
    fs::remove_all(carpeta());
    partidas();
    Archivo a = huecos_por_defecto();
    a.lista.push_back({2, "Hueco 2", 5, 5});
    a.cambiando = 2;
    a.apartados = {{destinos()[0], true}, {(t / "juego" / "nuevo.sav").string(), false}};
    if (c.movido_saves)
      fs::rename(t / "juego" / "Saves", t / "juego" / "Saves.corvalen-apartado");
    if (c.escrito_nuevo) {
      fs::create_directories(t / "juego" / "Saves");
      escribir(t / "juego" / "Saves" / "uno.sav", "nuevo");
      escribir(t / "juego" / "nuevo.sav", "nuevo");
    }
    if (c.confirmado) {
      a.activo = 2;
      a.cambiando.reset();
    }
    ASSERT_TRUE(guardar_huecos(carpeta(), a));
    ASSERT_TRUE(cargar_huecos(carpeta(), acciones())) << c.que;
    const auto d = leer_huecos(carpeta());
    ASSERT_TRUE(d) << c.que;
    EXPECT_EQ(estado_del_diario(*d), EstadoDiario::inactivo) << c.que;
    EXPECT_EQ(d->activo, c.confirmado ? 2u : 1u) << c.que;
    EXPECT_EQ(leer(t / "juego" / "Saves" / "uno.sav"), c.esperado) << c.que;
    EXPECT_FALSE(fs::exists(t / "juego" / "Saves.corvalen-apartado")) << c.que;
    EXPECT_EQ(fs::exists(t / "juego" / "nuevo.sav"), c.confirmado) << c.que;
    // A second settling changes nothing.
    const auto texto = leer(diario());
    ASSERT_TRUE(cargar_huecos(carpeta(), acciones()));
    EXPECT_EQ(leer(diario()), texto) << c.que;
  }
}

// A save folder inside another (a location replaced by its parent, an archive made when the location was
// deeper, two overlapping rules): the inner one moves with the outer, and undoing never deletes what the
// outer's return put back, whatever order an older journal recorded them in.
TEST_F(Huecos, UnDestinoDentroDeOtroVuelveConElAlDeshacer) {
  const auto saves = t / "juego" / "Saves", sub = saves / "sub";
  auto en_marcha = [&] {
    fs::remove_all(t / "juego");
    fs::create_directories(sub);
    escribir(saves / "a.sav", "a");
    escribir(sub / "b.sav", "b");
  };
  auto nuevo_hueco_a_medias = [&] {
    fs::create_directories(sub);
    escribir(saves / "a.sav", "otro a");
    escribir(sub / "b.sav", "otro b");
  };
  en_marcha();
  Archivo a = huecos_por_defecto();
  a.cambiando = 2;
  ASSERT_TRUE(guardar_huecos(carpeta(), a));
  ASSERT_TRUE(apartar_destinos(carpeta(), a, {saves.string(), sub.string(), saves.string() + "/"}, acciones()));
  EXPECT_EQ(a.apartados, (std::vector<Apartado>{{saves.string(), true}}));
  EXPECT_EQ(leer(t / "juego" / "Saves.corvalen-apartado" / "sub" / "b.sav"), "b");
  nuevo_hueco_a_medias();
  ASSERT_TRUE(deshacer_cambio_pendiente(carpeta(), a, acciones()));
  EXPECT_EQ(leer(saves / "a.sav"), "a");
  EXPECT_EQ(leer(sub / "b.sav"), "b");

  // Journals a crash left with both recorded: outer first (the inner then absent), and inner first (its
  // set-aside copy carried away inside the outer's).
  struct Caso {
    const char* que;
    std::vector<Apartado> apartados;
  };
  const std::vector<Caso> casos = {
      {"fuera y luego dentro", {{saves.string(), true}, {sub.string(), false}}},
      {"dentro y luego fuera", {{sub.string(), true}, {saves.string(), true}}},
  };
  for (const auto& c : casos) {
    en_marcha();
    if (c.apartados[0].original == sub.string())
      fs::rename(sub, t / "juego" / "Saves" / "sub.corvalen-apartado");
    fs::rename(saves, t / "juego" / "Saves.corvalen-apartado");
    nuevo_hueco_a_medias();
    Archivo b = huecos_por_defecto();
    b.cambiando = 2;
    b.apartados = c.apartados;
    ASSERT_TRUE(guardar_huecos(carpeta(), b));
    ASSERT_TRUE(cargar_huecos(carpeta(), acciones())) << c.que;
    EXPECT_EQ(leer(saves / "a.sav"), "a") << c.que;
    EXPECT_EQ(leer(sub / "b.sav"), "b") << c.que;
    EXPECT_FALSE(fs::exists(t / "juego" / "Saves.corvalen-apartado")) << c.que;
    EXPECT_FALSE(fs::exists(saves / "sub.corvalen-apartado")) << c.que;
  }
}

TEST_F(Huecos, UnaClaveApartadaSeBorraYElHuecoActivoSeAplicaDeNuevo) {
  Archivo a = huecos_por_defecto();
  a.cambiando = 2;
  a.apartados = {{"HKCU\\Software\\Juego", true}};
  ASSERT_TRUE(guardar_huecos(carpeta(), a));
  ASSERT_TRUE(cargar_huecos(carpeta(), acciones()));
  EXPECT_EQ(claves_borradas, std::vector<std::string>{"HKCU\\Software\\Juego"});
  EXPECT_EQ(aplicados, std::vector<std::string>{"Hueco 1.zip"});
  // A failing apply leaves the journal switching, to be tried again.
  ASSERT_TRUE(guardar_huecos(carpeta(), a));
  auto falla = acciones();
  falla.aplicar = [](const fs::path&) -> Resultado<void> { return fallo("no se pudo aplicar"); };
  EXPECT_EQ(cargar_huecos(carpeta(), falla).error(), "no se pudo aplicar");
  EXPECT_EQ(estado_del_diario(*leer_huecos(carpeta())), EstadoDiario::cambiando);
}

// A set-aside link is a name: deleting it, at commit or rollback, leaves what it points to.
TEST_F(Huecos, BorrarUnEnlaceNoTocaSuDestino) {
  fs::create_directories(t / "destino");
  escribir(t / "destino" / "vivo.sav", "vivo");
  fs::create_directories(t / "juego");
  fs::create_directory_symlink(t / "destino", t / "juego" / "Saves");
  Archivo a = huecos_por_defecto();
  a.cambiando = 2;
  ASSERT_TRUE(apartar_destinos(carpeta(), a, {(t / "juego" / "Saves").string()}, acciones()));
  EXPECT_TRUE(fs::is_symlink(t / "juego" / "Saves.corvalen-apartado"));
  borrar_apartados(a.apartados);
  EXPECT_FALSE(fs::exists(fs::symlink_status(t / "juego" / "Saves.corvalen-apartado")));
  EXPECT_EQ(leer(t / "destino" / "vivo.sav"), "vivo");
  // Directly too, and a path that is not there is already gone.
  fs::create_directory_symlink(t / "destino", t / "enlace");
  EXPECT_TRUE(borrar_ruta(t / "enlace"));
  EXPECT_EQ(leer(t / "destino" / "vivo.sav"), "vivo");
  EXPECT_TRUE(borrar_ruta(t / "no-existe"));
  EXPECT_TRUE(borrar_ruta(t / "destino"));
  EXPECT_FALSE(fs::exists(t / "destino"));
}

TEST(RutasHuecos, NombresDeLaCarpetaDeHuecos) {
  EXPECT_EQ(ruta_zip_hueco("/c/J/Huecos", 3), fs::path("/c/J/Huecos/Hueco 3.zip"));
  EXPECT_EQ(ruta_parcial_hueco("/c/J/Huecos", 3), fs::path("/c/J/Huecos/Hueco 3.zip.parcial"));
  EXPECT_EQ(carpeta_anteriores("/c/J/Huecos"), fs::path("/c/J/Huecos/Anteriores"));
  EXPECT_EQ(carpeta_huecos("/c", "Juego"), fs::path("/c/Juego/Huecos"));
  EXPECT_EQ(carpeta_apartado("/j/Saves"), fs::path("/j/Saves.corvalen-apartado"));
  EXPECT_EQ(carpeta_apartado("/j/Saves/"), fs::path("/j/Saves.corvalen-apartado"));
  EXPECT_EQ(carpeta_apartado("/"), fs::path("/.corvalen-apartado"));
  EXPECT_TRUE(es_clave_de_registro("hkcu\\Software"));
  EXPECT_FALSE(es_clave_de_registro("HKLM\\Software"));
  EXPECT_FALSE(es_clave_de_registro("/home/HKCU\\x"));
}

// A slot archive is replaced only when the journal vouches for it; any other is kept in "Anteriores".
TEST_F(Huecos, UnArchivoDeHuecoSinRespaldoDelDiarioSeGuardaEnAnteriores) {
  fs::create_directories(carpeta());
  struct Caso {
    const char* que;
    std::uint64_t fecha;  // of slot 1 in the journal
    bool en_anteriores;
  };
  for (const auto& c : std::vector<Caso>{{"el diario lo respalda", 7, false}, {"hueco creado vacío", 0, true}}) {
    fs::remove_all(carpeta_anteriores(carpeta()));
    escribir(ruta_zip_hueco(carpeta(), 1), "viejo");
    escribir(t / "Z.zip", "nuevo");
    Archivo a = huecos_por_defecto();
    a.lista[0].fecha = c.fecha;
    ASSERT_TRUE(copiar_zip_hueco(carpeta(), a, 1, t / "Z.zip")) << c.que;
    EXPECT_EQ(leer(ruta_zip_hueco(carpeta(), 1)), "nuevo") << c.que;
    EXPECT_FALSE(fs::exists(ruta_parcial_hueco(carpeta(), 1))) << c.que;
    EXPECT_EQ(fs::exists(carpeta_anteriores(carpeta()) / "Hueco 1.zip"), c.en_anteriores) << c.que;
  }
  // Twice without the journal: both old archives are kept.
  escribir(t / "Z.zip", "otro");
  ASSERT_TRUE(copiar_zip_hueco(carpeta(), huecos_por_defecto(), 1, t / "Z.zip"));
  EXPECT_EQ(leer(carpeta_anteriores(carpeta()) / "Hueco 1.zip"), "viejo");
  EXPECT_EQ(leer(carpeta_anteriores(carpeta()) / "Hueco 1 (2).zip"), "nuevo");
  // A full disk while copying leaves the slot's archive as it was and no partial file.
  SinDecorador limpiar;
  disco::instalar_decorador({.averias = {{disco::Llamada::escribir, 1, ENOSPC}}});
  EXPECT_FALSE(copiar_zip_hueco(carpeta(), huecos_por_defecto(), 1, t / "Z.zip"));
  disco::quitar_decorador();
  EXPECT_EQ(leer(ruta_zip_hueco(carpeta(), 1)), "otro");
  EXPECT_FALSE(fs::exists(ruta_parcial_hueco(carpeta(), 1)));
}

}  // namespace
}  // namespace zidivur::rozovaz
