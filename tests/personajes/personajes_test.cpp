/*
 * Exercises the shared character state against real files in a temporary folder: loading,
 * reloading, saving, and setting damaged files aside. Each test takes the lock, refreshes the
 * state, changes or inspects it, and saves through the same guard. The two files behave
 * differently: the lists are read again when their file's time changes, while the sessions are
 * read once and then live in memory. The last test needs no files and checks how a session's
 * character is merged into a stored list.
 */
#include "personajes/personajes.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "estado_prueba.h"

namespace zidivur::personajes {
namespace {
namespace fs = std::filesystem;
using prueba::escribir;
using prueba::leer;

// The last sighting is fixed at 1000, so records compare equal unless one of the arguments
// differs.
Personaje pj(std::string nombre, std::string clase, std::string servidor, std::uint64_t segundos,
             std::uint32_t sesiones = 1, std::map<std::string, std::uint64_t> dias = {}) {
  return {std::move(nombre), std::move(clase), std::move(servidor), segundos, 1000, sesiones, std::move(dias)};
}

// Sets a file's modification time exactly, as another program could.
void fijar_fecha(const fs::path& p, std::int64_t s, std::int64_t ns) {
  const timespec t[2] = {{s, ns}, {s, ns}};
  // A failed assertion here leaves only this helper; the calling test is marked as failed but goes
  // on.
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), t, 0), 0);
}

// Gives each test a fresh folder and an empty state, so no test sees what another has loaded or
// saved.
class EstadoPrueba : public testing::Test {
 protected:
  prueba::DatosPersonajes d;
};

TEST_F(EstadoPrueba, PrimerUsoSinArchivosYLasSesionesNoSeReleen) {
  {
    auto g = bloqueo_personajes();
    refrescar_personajes(*g);
    ASSERT_TRUE(g->sesiones);
    EXPECT_TRUE(g->sesiones->empty());
    EXPECT_TRUE(g->listas.empty());
    // No recorded time stands for "the file did not exist", which is what the next refresh
    // compares against.
    EXPECT_FALSE(g->fecha);
  }
  // Written by someone else later: the sessions live in memory only; the lists stay as long as
  // "personajes.json" does not exist.
  escribir(d.archivo("personajes_sesiones.json"), R"([{"id":1,"juego":"a","personajes":[]}])");
  auto g = bloqueo_personajes();
  refrescar_personajes(*g);
  EXPECT_TRUE(g->sesiones->empty());
  EXPECT_TRUE(g->listas.empty());
}

TEST_F(EstadoPrueba, OtroProgramaReescribeElArchivoAlNanosegundo) {
  {
    auto g = bloqueo_personajes();
    refrescar_personajes(*g);
    g->listas["ankama:dofus"] = {pj("Lunara", "Arquera", "Draconiros", 60)};
    g->sesiones->push_back(Sesion{7, "ankama:dofus", {pj("Lunara", "Arquera", "", 10)}, true, {"A"}, "A"});
    guardar_personajes(*g);
    // Saving records the time of the file just written, so that the program's own write is not
    // later taken for a change from outside.
    ASSERT_TRUE(g->fecha);
  }
  const auto archivo = d.archivo("personajes.json");
  fijar_fecha(archivo, 1'700'000'000, 500);
  {
    auto g = bloqueo_personajes();
    refrescar_personajes(*g);  // the time changed: reloaded (same content)
    EXPECT_EQ(g->fecha, (Fecha{1'700'000'000, 500}));
  }
  // The same second, another nanosecond: still a change.
  escribir(archivo, R"({"ankama:dofus": [], "ankama:retro": []})");
  fijar_fecha(archivo, 1'700'000'000, 501);
  {
    auto g = bloqueo_personajes();
    refrescar_personajes(*g);
    EXPECT_EQ(g->listas.size(), 2u);
    EXPECT_TRUE(g->listas.at("ankama:dofus").empty());
    // Only the lists follow the outside rewrite. The session pushed above survives with its id 7.
    ASSERT_EQ(g->sesiones->size(), 1u);  // kept from memory
    EXPECT_EQ(g->sesiones->front().id, 7u);
  }
  // A rewrite that restores the recorded time is not seen: the time is the whole test.
  escribir(archivo, "{}");
  fijar_fecha(archivo, 1'700'000'000, 501);
  auto g = bloqueo_personajes();
  refrescar_personajes(*g);
  EXPECT_EQ(g->listas.size(), 2u);
}

// Deleting the file counts as a change: the lists empty and the recorded time goes. The next save
// then writes only what is in memory, so dofus does not come back.
TEST_F(EstadoPrueba, BorradoSeLeeVacioYElGuardadoLoVuelveAEscribir) {
  {
    auto g = bloqueo_personajes();
    refrescar_personajes(*g);
    g->listas["ankama:dofus"] = {pj("Lunara", "Arquera", "", 60)};
    guardar_personajes(*g);
  }
  fs::remove(d.archivo("personajes.json"));
  auto g = bloqueo_personajes();
  refrescar_personajes(*g);
  EXPECT_TRUE(g->listas.empty());
  EXPECT_FALSE(g->fecha);
  g->listas["ankama:retro"] = {};
  guardar_personajes(*g);
  EXPECT_EQ(leer(d.archivo("personajes.json")), "{\n  \"ankama:retro\": []\n}");
  EXPECT_TRUE(g->fecha);
}

TEST_F(EstadoPrueba, UnArchivoDanadoSeApartaYNoSeEscribeEncima) {
  struct Caso {
    const char* archivo;
    const char* texto;
  };
  // One bad record condemns the whole file. Missing, repeated, negative or wrongly typed members
  // count as damage, and so does text after the end of the JSON.
  const Caso casos[] = {
      {"personajes.json", R"({"a":[{"nombre":"L","clase":"C","ultima_vez":1,"sesiones":1}]})"},  // no segundos
      {"personajes.json", R"({"a":[{"nombre":"L","clase":"C","segundos":1,"segundos":2,"ultima_vez":1,"sesiones":1}]})"},
      {"personajes.json", R"({"a":[{"nombre":"L","clase":"C","segundos":-1,"ultima_vez":1,"sesiones":1}]})"},
      {"personajes.json", R"({"a":{}})"},
      {"personajes.json", R"({} x)"},
      {"personajes_sesiones.json", R"([{"id":1,"juego":"a"}])"},  // no personajes
      {"personajes_sesiones.json", R"([{"id":1,"juego":"a","personajes":[],"cerrada":"si"}])"},
      {"personajes_sesiones.json", R"({})"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    // Sessions are not read twice in one process, so without emptying the state the later cases
    // would never reach their file.
    prueba::DatosPersonajes::vaciar();
    // Also removes the file set aside by the previous case, which would otherwise have the same
    // name.
    fs::remove_all(d.datos());
    fs::create_directories(d.datos());
    escribir(d.archivo(c.archivo), c.texto);
    // The guard ends with each pass, so the next one can empty the state, which takes the lock
    // again.
    auto g = bloqueo_personajes();
    refrescar_personajes(*g);
    EXPECT_TRUE(g->listas.empty());
    EXPECT_TRUE(g->sesiones->empty());
    EXPECT_FALSE(fs::exists(d.archivo(c.archivo)));
    EXPECT_EQ(leer(d.archivo(std::string(c.archivo) + ".dañado")), c.texto);
  }
}

// An empty server and an empty day map are left out of the text, while a session's missing
// suggestion is written as null and its empty options as []. Days come out in date order whatever
// order they were given in, because they live in a sorted map.
TEST_F(EstadoPrueba, FormaEscritaYLeida) {
  {
    auto g = bloqueo_personajes();
    refrescar_personajes(*g);
    g->listas["j"] = {pj("Lunara", "Arquera", "", 0, 0),
                      pj("Tork", "Yopuka", "Imagiro", 90, 2, {{"2026-03-01", 40}, {"2026-02-28", 50}})};
    g->sesiones->push_back(Sesion{5, "j", {pj("Tork", "Yopuka", "", 9)}, true, {}, std::nullopt});
    guardar_personajes(*g);
  }
  const auto texto = leer(d.archivo("personajes.json"));
  EXPECT_EQ(texto, R"({
  "j": [
    {
      "nombre": "Lunara",
      "clase": "Arquera",
      "segundos": 0,
      "ultima_vez": 1000,
      "sesiones": 0
    },
    {
      "nombre": "Tork",
      "clase": "Yopuka",
      "servidor": "Imagiro",
      "segundos": 90,
      "ultima_vez": 1000,
      "sesiones": 2,
      "dias": {
        "2026-02-28": 50,
        "2026-03-01": 40
      }
    }
  ]
})");
  const auto sesiones = leer(d.archivo("personajes_sesiones.json"));
  EXPECT_NE(sesiones.find("\"propuesto\": null"), std::string::npos);
  EXPECT_NE(sesiones.find("\"opciones\": []"), std::string::npos);
  // Read back: the same records.
  const auto listas = leer_personajes(d.archivo("personajes.json"));
  // The member left out on writing reads back as an empty server, so nothing is lost.
  EXPECT_EQ(listas.at("j")[0].servidor, "");
  EXPECT_TRUE(listas.at("j")[0].dias.empty());
  EXPECT_EQ(listas.at("j")[1], pj("Tork", "Yopuka", "Imagiro", 90, 2, {{"2026-03-01", 40}, {"2026-02-28", 50}}));
  // A session without its optional members loads open, without options or suggestion; unknown members are ignored.
  const auto s = sesiones_de_texto(R"([{"id":3,"juego":"j","personajes":[],"otro":1}])");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->front(), (Sesion{3, "j", {}, false, {}, std::nullopt}));
  EXPECT_EQ(leer_sesiones_personajes(d.archivo("personajes_sesiones.json")).front().personajes.front().nombre, "Tork");
}

TEST(AsignarPersonaje, ReglaDeReuso) {
  struct Caso {
    const char* que;
    std::vector<Personaje> antes;
    std::vector<Personaje> despues;
  };
  // This character is filed under "S" in every case. In the first, 5 + 10 gives 15 seconds, 2 + 1
  // gives 3 sessions and the shared day goes from 1 to 11.
  const auto sesion = pj("L", "C", "", 10, 1, {{"2026-01-02", 10}});
  const Caso casos[] = {
      {"el mismo servidor suma", {pj("L", "C", "S", 5, 2, {{"2026-01-02", 1}})},
       {pj("L", "C", "S", 15, 3, {{"2026-01-02", 11}})}},
      {"el primero sin servidor lo toma", {pj("L", "C", "", 5), pj("L", "C", "", 7)},
       {pj("L", "C", "S", 15, 2, {{"2026-01-02", 10}}), pj("L", "C", "", 7)}},
      {"sin servidor pero otro con servidor: nuevo", {pj("L", "C", "", 5), pj("L", "C", "T", 7)},
       {pj("L", "C", "", 5), pj("L", "C", "T", 7), pj("L", "C", "S", 10, 1, {{"2026-01-02", 10}})}},
      {"otra clase no cuenta", {pj("L", "D", "", 5)}, {pj("L", "D", "", 5), pj("L", "C", "S", 10, 1, {{"2026-01-02", 10}})}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    auto lista = c.antes;
    asignar_personaje(lista, sesion, "S");
    // Compares the whole list, so entries that should stay untouched and their order are covered
    // too.
    EXPECT_EQ(lista, c.despues);
  }
}

}  // namespace
}  // namespace zidivur::personajes
