// The detection tick from scripted sightings, with clocks and the state of the test's own.
#include "personajes/deteccion.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "estado_prueba.h"

namespace zidivur::personajes {
namespace {

using namespace std::chrono_literals;
const std::string dofus = "ankama:dofus";
const std::string wakfu = "ankama:wakfu";

// Builds a stored character whose seconds all sit in one day. Its last sighting (500) and day
// (2026-01-01) differ from those that abierta gives, so after a merge a test can tell what came
// from the stored list and what came from the session.
Personaje guardado(std::string nombre, std::string servidor, std::uint64_t segundos) {
  Personaje p;
  p.nombre = std::move(nombre);
  p.clase = "Ocra";
  p.servidor = std::move(servidor);
  p.segundos = segundos;
  p.ultima_vez = 500;
  p.sesiones = 1;
  p.dias = {{"2026-01-01", segundos}};
  return p;
}

// Builds an open session in which each name gets the same seconds, seen once and last at 1000. The
// servers stay empty, since a session does not know them; they come in only when it is filed. The
// id is 900 for every session built here, so tests tell sessions apart by game.
Sesion abierta(std::string juego, std::vector<std::string> nombres, std::uint64_t segundos) {
  Sesion s;
  s.id = 900;
  s.juego = std::move(juego);
  for (auto& n : nombres) {
    Personaje p;
    p.nombre = std::move(n);
    p.clase = "Ocra";
    p.segundos = segundos;
    p.ultima_vez = 1000;
    p.sesiones = 1;
    // Zero seconds must leave the day map empty rather than hold a day with 0.
    if (segundos)
      p.dias = {{"2026-02-02", segundos}};
    s.personajes.push_back(std::move(p));
  }
  return s;
}

// A title needs name, class and version parted by a dash with blanks around it, and the version
// must begin with digits and a dot: "3.0." passes, "2" and "v2.71" do not. Parts after the version
// are ignored. Trimming covers no-break and em spaces too, so a class made only of such blanks
// counts as empty and the title is refused.
TEST(Titulo, Gramatica) {
  struct Caso {
    std::string_view titulo;
    std::optional<NombreYClase> esperado;
  };
  const Caso casos[] = {
      {"Lunara - Arquera - 2.71.4", NombreYClase{"Lunara", "Arquera"}},
      {"Lunara - Arquera - 1.29.8 - Beta", NombreYClase{"Lunara", "Arquera"}},
      {"Lunara - Arquera - 2.71", NombreYClase{"Lunara", "Arquera"}},
      {"  Lunara\u00a0 -  Arquera\t - 2.71 ", NombreYClase{"Lunara", "Arquera"}},
      {"Zoë - Sacrógrafa - 3.0. - Extra - Más", NombreYClase{"Zoë", "Sacrógrafa"}},
      {"Lunara - Arquera", std::nullopt},
      {"Lunara - Arquera - Beta", std::nullopt},
      {"Lunara - Arquera - 2", std::nullopt},
      {"Lunara - Arquera - v2.71", std::nullopt},
      {"Lunara -  - 2.71", std::nullopt},
      {"Lunara - \u2003 - 2.71", std::nullopt},
      {" - Arquera - 2.71", std::nullopt},
      {"Lunara - Arquera - ", std::nullopt},
      {"Lunara-Arquera-2.71", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : casos)
    EXPECT_EQ(personaje_de_titulo(c.titulo), c.esperado) << c.titulo;
}

// The prefix comes out in lower case, with forward slashes and exactly one slash at the end,
// whether or not the folder had one. The label is the game's id unchanged.
TEST(Raiz, SoloJuegosDeAnkamaConCarpeta) {
  tiendas::Juego j;
  j.id = dofus;
  j.tienda = tiendas::Tienda::ankama;
  j.carpeta = "C:\\Juegos\\DOFUS";
  const auto r = raiz_de_juego(j);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->prefijo, "c:/juegos/dofus/");
  EXPECT_EQ(r->etiqueta, dofus);
  j.carpeta = "/home/u/Ankama/Wakfu/";
  EXPECT_EQ(raiz_de_juego(j)->prefijo, "/home/u/ankama/wakfu/");
  j.carpeta.reset();
  EXPECT_FALSE(raiz_de_juego(j));
  // The folder is put back first, so that the other store is the only reason left for the refusal.
  j.carpeta = "/home/u/Ankama/Wakfu";
  j.tienda = tiendas::Tienda::steam;
  EXPECT_FALSE(raiz_de_juego(j));
}

// The counting of one game's characters, tick by tick, before any session ends.
TEST(Tick, CuentaDesdeElSegundoAvistamiento) {
  std::vector<Sesion> sesiones;
  Listas listas;
  // The key holds the game as well as name and class, which is how one set of sightings can feed
  // the sessions of several games.
  const Clave lunara{dofus, "Lunara", "Arquera"};
  const Clave kiro{dofus, "Kiro", "Ocra"};
  const Clave bruma{wakfu, "Bruma", "Sram"};
  struct Paso {
    Claves vistas;
    std::uint64_t delta;
    std::uint64_t segundos_lunara;
    std::uint32_t sesiones_lunara;
  };
  const std::uint64_t t0 = 1'750'000'000;
  const Paso pasos[] = {
      {{lunara}, 0, 0, 1},                 // first sighting: an appearance, no time
      {{lunara, kiro, bruma}, 10, 10, 1},  // second: the elapsed seconds
      {{lunara, kiro, bruma}, 30, 40, 1},  // after a pause the caller caps the delta
      {{kiro}, 10, 40, 1},                 // away for a tick
      {{lunara}, 10, 40, 2},               // back: a new appearance, no time yet
      {{lunara}, 10, 50, 2},
  };
  // The caller carries the previous sightings from tick to tick. A character earns the delta only
  // if it is in both sets; one that is only in the new set counts as an appearance.
  Claves anteriores;
  std::uint64_t ahora = t0;
  // The ticks fall at +0, +10, +40, +50, +60 and +70. Lunara is missing at +50, so the 10 seconds
  // up to +60 are not hers and her total stays at 40 until +70 makes it 50.
  for (const auto& p : pasos) {
    ahora += p.delta;
    // With no list of running games, no session can end here, so the totals below come from the
    // counting alone.
    const auto c = aplicar_tick(sesiones, listas, p.vistas, anteriores, ahora, p.delta, std::nullopt);
    EXPECT_TRUE(c.registrado);
    EXPECT_EQ(c.terminadas, 0u);
    anteriores = p.vistas;
    // The wakfu session appears with the second step, when Bruma is first seen, and is added
    // behind the dofus one; the fixed indexes below rely on that order.
    ASSERT_EQ(sesiones.size(), 1u + (ahora > t0 ? 1u : 0u));
    const auto& l = sesiones[0].personajes[0];
    EXPECT_EQ(l.nombre, "Lunara");
    EXPECT_EQ(l.segundos, p.segundos_lunara) << ahora - t0;
    EXPECT_EQ(l.sesiones, p.sesiones_lunara) << ahora - t0;
  }
  // Two games, two open sessions, each created at its game's first sighting.
  ASSERT_EQ(sesiones.size(), 2u);
  EXPECT_EQ(sesiones[0].id, t0);
  EXPECT_EQ(sesiones[0].juego, dofus);
  EXPECT_EQ(sesiones[1].id, t0 + 10);
  EXPECT_EQ(sesiones[1].juego, wakfu);
  const auto& l = sesiones[0].personajes[0];
  EXPECT_EQ(l.ultima_vez, ahora);
  EXPECT_EQ(l.servidor, "");
  std::map<std::string, std::uint64_t> dias;
  // The expected days are built with dia_local as well, so the test holds in any time zone and
  // even if midnight falls between two ticks: 10 + 30 + 10 makes Lunara's 50 seconds.
  for (std::uint64_t t : {t0 + 10, t0 + 40, t0 + 70})
    dias[dia_local(t)] += t == t0 + 40 ? 30 : 10;
  EXPECT_EQ(l.dias, dias);
  const auto& k = sesiones[0].personajes[1];
  EXPECT_EQ(k.nombre, "Kiro");
  EXPECT_EQ(k.segundos, 40u);  // seen at +10, +40, +50: 30 + 10
  EXPECT_EQ(k.ultima_vez, t0 + 50);
  // Bruma appears at +10, earns 30 at +40 and is not seen again.
  EXPECT_EQ(sesiones[1].personajes[0].segundos, 30u);
  EXPECT_TRUE(listas.empty());
}

// How a session ends when its game no longer runs, by what the game's stored list knows.
TEST(Tick, FinDeSesion) {
  struct Caso {
    const char* nombre;
    std::vector<std::string> en_sesion;
    std::uint64_t segundos;
    std::vector<Personaje> lista;
    bool queda;  // as a question
    std::vector<std::string> opciones;
    std::optional<std::string> propuesto;
  };
  // Options come in groups: servers known for all the session's characters, then those known for
  // some, then the rest, by total seconds within a group. In "grupos", Brisa (300 + 10) precedes
  // Alba (100 + 5), and Cima with 201 still precedes Duna with 500 because Bo is known there. A
  // suggestion needs a single best server, so two common ones give none. Entries without a server,
  // such as Di's 900 seconds, offer no option.
  const std::vector<Caso> casos = {
      {"sin tiempo: se quita", {"Ana", "Bo"}, 0, {guardado("Ana", "Alba", 5)}, false, {}, {}},
      {"todos en Alba: se asigna", {"Ana", "Bo"}, 20,
       {guardado("Ana", "Alba", 5), guardado("Bo", "Alba", 7), guardado("Cy", "Brisa", 90)}, false, {}, {}},
      {"uno sin servidor: pregunta con Alba", {"Ana", "Nuevo"}, 20,
       {guardado("Cy", "Brisa", 90), guardado("Ana", "Alba", 5)}, true, {"Alba", "Brisa"}, "Alba"},
      {"nadie conocido: pregunta sin propuesta", {"Nuevo"}, 20,
       {guardado("Cy", "Brisa", 90), guardado("Ana", "Alba", 5), guardado("Di", "", 900)}, true, {"Brisa", "Alba"},
       {}},
      {"lista vacía", {"Nuevo"}, 20, {}, true, {}, {}},
      // Common Brisa and Alba, Cima known only to Bo, then the rest by seconds (Duna and Eco tie: name order).
      {"grupos", {"Ana", "Bo"}, 20,
       {guardado("Ana", "Alba", 100), guardado("Ana", "Brisa", 300), guardado("Bo", "Brisa", 10),
        guardado("Bo", "Alba", 5), guardado("Bo", "Cima", 1), guardado("Zed", "Cima", 200),
        guardado("Eco", "Eco", 500), guardado("Zed", "Duna", 500)},
       true, {"Brisa", "Alba", "Cima", "Duna", "Eco"}, {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    // The second session belongs to a game that keeps running, to show that ending one game leaves
    // the other alone.
    std::vector<Sesion> sesiones = {abierta(dofus, c.en_sesion, c.segundos), abierta(wakfu, {"Otro"}, 10)};
    sesiones[1].cerrada = false;
    Listas listas;
    if (!c.lista.empty())
      listas[dofus] = c.lista;
    const auto antes = listas;
    const std::unordered_set<std::string> en_marcha = {wakfu};
    // No sightings now or before, so nothing is recorded and the tick only ends sessions. The
    // dofus session ends because its game is not in the set of running ones.
    const auto r = aplicar_tick(sesiones, listas, {}, {}, 2000, 10, en_marcha);
    EXPECT_FALSE(r.registrado);
    EXPECT_EQ(r.terminadas, 1u);
    EXPECT_EQ(r.preguntas, c.queda ? 1u : 0u);
    // The running game's session stays open.
    ASSERT_EQ(sesiones.back().juego, wakfu);
    EXPECT_FALSE(sesiones.back().cerrada);
    if (c.queda) {
      ASSERT_EQ(sesiones.size(), 2u);
      EXPECT_TRUE(sesiones[0].cerrada);
      EXPECT_EQ(sesiones[0].opciones, c.opciones);
      EXPECT_EQ(sesiones[0].propuesto, c.propuesto);
      EXPECT_EQ(sesiones[0].personajes.size(), c.en_sesion.size());
    } else {
      EXPECT_EQ(sesiones.size(), 1u);
    }
    // The case that assigns by itself is left out, because there the list does change; the next
    // test follows those sums.
    if (c.queda || c.segundos == 0) {
      // The stored list is untouched (a question leaves the list as it was, an empty one inserted).
      EXPECT_EQ(listas[dofus], antes.contains(dofus) ? antes.at(dofus) : std::vector<Personaje>{});
    }
  }
}

TEST(Tick, AsignacionAutomaticaSumaEnLasEntradasDelServidor) {
  std::vector<Sesion> sesiones = {abierta(dofus, {"Ana", "Bo"}, 20)};
  Listas listas;
  listas[dofus] = {guardado("Ana", "Alba", 5), guardado("Bo", "Alba", 7), guardado("Bo", "Brisa", 1),
                   guardado("Ana", "Brisa", 3)};
  // Class is part of a character's identity. As Sram, the two Brisa entries say nothing about the
  // session's Ocras, which leaves Alba as the one server both share. With the class unchanged,
  // Brisa would be common too and the session would become a question.
  listas[dofus][2].clase = "Sram";  // not the same character
  listas[dofus][3].clase = "Sram";
  const auto r = aplicar_tick(sesiones, listas, {}, {}, 2000, 10, std::unordered_set<std::string>{});
  EXPECT_EQ(r.terminadas, 1u);
  EXPECT_EQ(r.preguntas, 0u);
  EXPECT_TRUE(sesiones.empty());
  const auto& l = listas[dofus];
  ASSERT_EQ(l.size(), 4u);
  // 5 stored plus 20 from the session; the session's one appearance also joins the stored one.
  EXPECT_EQ(l[0].segundos, 25u);
  EXPECT_EQ(l[0].sesiones, 2u);
  // The last sighting is the session's 1000, neither the stored 500 nor the 2000 at which the tick
  // ended it.
  EXPECT_EQ(l[0].ultima_vez, 1000u);
  EXPECT_EQ(l[0].dias, (std::map<std::string, std::uint64_t>{{"2026-01-01", 5}, {"2026-02-02", 20}}));
  EXPECT_EQ(l[1].segundos, 27u);
  EXPECT_EQ(l[2].segundos, 1u);
  EXPECT_EQ(l[3].segundos, 3u);
}

// A missing list of running games means "not known", which is different from an empty set, meaning
// that none runs. Only the latter may end sessions.
TEST(Tick, SinListaDeProcesosNadaTermina) {
  std::vector<Sesion> sesiones = {abierta(dofus, {"Ana"}, 20), abierta(wakfu, {"Bo"}, 20)};
  // Wakfu is closed and absent from the set passed below, so it also shows that a waiting question
  // is not ended a second time.
  sesiones[1].cerrada = true;
  Listas listas;
  const auto copia = sesiones;
  EXPECT_EQ(aplicar_tick(sesiones, listas, {}, {}, 2000, 10, std::nullopt).terminadas, 0u);
  EXPECT_EQ(sesiones, copia);
  // Still running, or already a question: nothing ends either.
  EXPECT_EQ(aplicar_tick(sesiones, listas, {}, {}, 2000, 10, std::unordered_set<std::string>{dofus}).terminadas, 0u);
  EXPECT_EQ(sesiones, copia);
  // A closed session is never reopened: a new sighting opens a new one.
  const std::unordered_set<std::string> ambos = {dofus, wakfu};
  aplicar_tick(sesiones, listas, {{wakfu, "Bo", "Ocra"}}, {}, 3000, 10, ambos);
  ASSERT_EQ(sesiones.size(), 3u);
  EXPECT_EQ(sesiones[2].id, 3000u);
  EXPECT_FALSE(sesiones[2].cerrada);
}

// Filing 20 seconds of Ana under "Alba" looks for her entry on that server first, wherever it
// stands in the list. Failing that, her first entry without a server takes the name (5 + 20 = 25),
// but only if she has no entry on another server; otherwise a new entry goes at the end.
TEST(Asignar, ReusaLaEntradaSinServidorSoloSiNingunaTieneServidor) {
  struct Caso {
    const char* nombre;
    std::vector<Personaje> lista;
    std::vector<std::uint64_t> segundos;
    std::vector<std::string> servidores;
  };
  const std::vector<Caso> casos = {
      {"misma entrada", {guardado("Ana", "Brisa", 1), guardado("Ana", "Alba", 5)}, {1, 25}, {"Brisa", "Alba"}},
      {"sin servidor reusada", {guardado("Ana", "", 5), guardado("Ana", "", 9)}, {25, 9}, {"Alba", ""}},
      {"sin servidor, pero otra con servidor", {guardado("Ana", "", 5), guardado("Ana", "Brisa", 9)},
       {5, 9, 20}, {"", "Brisa", "Alba"}},
      {"otro personaje", {guardado("Bo", "", 5)}, {5, 20}, {"", "Alba"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    auto lista = c.lista;
    asignar_personaje(lista, abierta(dofus, {"Ana"}, 20).personajes[0], "Alba");
    ASSERT_EQ(lista.size(), c.segundos.size());
    for (std::size_t i = 0; i < lista.size(); ++i) {
      EXPECT_EQ(lista[i].segundos, c.segundos[i]) << i;
      EXPECT_EQ(lista[i].servidor, c.servidores[i]) << i;
    }
  }
}

// The thread's tick against a scripted world: a clock, the process list, the windows and the state.
class Mundo : public testing::Test {
 protected:
  // The functions capture the fixture and read its members at call time, so a test can change the
  // process list, windows or clocks between ticks.
  Mundo() {
    e.monotono = [this] { return mono; };
    e.ahora_unix = [this] { return unix; };
    e.raices = [this] { return raices; };
    e.procesos = [this] { return procesos; };
    // Returns every scripted window whatever pids were asked for, so the detector itself must drop
    // those of other processes.
    e.ventanas = [this](const std::unordered_set<std::uint32_t>& pids) {
      ++consultas_x;
      pids_pedidos = pids;
      return ventanas;
    };
    // The flag marks the time during which the state is held; emitir uses it to require that
    // events go out only after the state is released.
    e.con_estado = [this](const std::function<void(EstadoPersonajes&)>& f) {
      bloqueado = true;
      f(estado);
      bloqueado = false;
    };
    e.guardar = [this](EstadoPersonajes&) { ++guardados; };
    e.emitir = [this](std::int64_t n) {
      EXPECT_FALSE(bloqueado);
      eventos.push_back(n);
    };
  }
  // Replaces the whole list with a new one. An empty argument still gives a list, one with no
  // processes, unlike a null pointer.
  void jugando(std::vector<std::pair<std::int32_t, std::string>> l) {
    procesos = std::make_shared<const ListaProcesos>(std::move(l));
  }
  // Moves both clocks by the same amount before the tick, so elapsed time and timestamps agree.
  Cambios pasar(std::chrono::seconds s) {
    mono += s;
    unix += static_cast<std::uint64_t>(s.count());
    return d->tick();
  }
  // Needs a loaded state with at least one session, so call it only after a tick that recorded
  // something; a bad index throws.
  const Personaje& personaje(std::size_t i = 0) { return estado.sesiones->at(0).personajes.at(i); }

  EntornoDeteccion e;
  reloj::Monotono mono{std::chrono::hours{1}};
  std::uint64_t unix = 1'750'000'000;
  std::vector<horas::Raiz> raices = {{"/juegos/dofus/", dofus}, {"/juegos/wakfu/", wakfu}};
  std::shared_ptr<const ListaProcesos> procesos;
  std::vector<Avistamiento> ventanas;
  int consultas_x = 0;
  std::unordered_set<std::uint32_t> pids_pedidos;
  EstadoPersonajes estado;
  bool bloqueado = false;
  int guardados = 0;
  std::vector<std::int64_t> eventos;
  // Created by each test once its world is ready. Being the last member, it is destroyed first,
  // while everything its functions point to still exists.
  std::optional<Detector> d;
};

TEST_F(Mundo, SegundosGuardadosYEvento) {
  d.emplace(e);
  // The path of 41 differs in case from the root and must still match. Process 10 lies under no
  // root.
  jugando({{10, "/otro/programa"}, {41, "/Juegos/DOFUS/Dofus.exe"}, {42, "/juegos/dofus/lanzador"}});
  ventanas = {{41, "Lunara - Arquera - 2.71.4"}, {42, "Lunara - Arquera - 2.71.4"}, {41, "Dofus"},
              {10, "Intrusa - Sram - 1.0"}};
  struct Paso {
    std::chrono::seconds pasa;
    std::uint64_t segundos;
    int guardados;
  };
  // First tick at 0 s, then +10 each; a pause adds at most 30; saved when 60 s have passed since the last save.
  const Paso pasos[] = {{10s, 0, 0}, {10s, 10, 0}, {10s, 20, 0}, {200s, 50, 1}, {10s, 60, 1},
                        {40s, 90, 1}, {10s, 100, 2}};
  // Saves, counted from the first tick: 220 s is the first one past 60. At 270 s only 50 have
  // passed since then, so nothing is written, and at 280 s the full 60 have. The pauses of 200 and
  // 40 seconds add 30 each.
  for (const auto& p : pasos) {
    const auto c = pasar(p.pasa);
    EXPECT_TRUE(c.registrado);
    EXPECT_EQ(personaje().segundos, p.segundos);
    EXPECT_EQ(guardados, p.guardados);
  }
  EXPECT_EQ(pids_pedidos, (std::unordered_set<std::uint32_t>{41, 42}));
  ASSERT_EQ(estado.sesiones->size(), 1u);
  EXPECT_EQ(estado.sesiones->at(0).personajes.size(), 1u);  // two windows, one character; pid 10 not a game's
  EXPECT_EQ(personaje().sesiones, 1u);
  EXPECT_TRUE(eventos.empty());

  // A character disappears: saved at once.
  ventanas = {{41, "Kiro - Ocra - 2.71.4"}};
  // Lunara leaves and Kiro appears in the same tick, only 10 s after the last save. The early
  // write comes from her leaving, not from the interval.
  pasar(10s);
  EXPECT_EQ(guardados, 3);
  // Gone too, but nothing was recorded since that save: none.
  ventanas = {};
  pasar(10s);
  pasar(10s);
  EXPECT_EQ(guardados, 3);

  // The game closes: the session, with time and no known server, becomes a question; saved, then the event.
  jugando({{10, "/otro/programa"}});
  const auto c = pasar(10s);
  EXPECT_EQ(c.preguntas, 1u);
  EXPECT_EQ(guardados, 4);
  EXPECT_EQ(eventos, std::vector<std::int64_t>{1});
  EXPECT_TRUE(estado.sesiones->at(0).cerrada);
  EXPECT_EQ(consultas_x, 10);  // not asked once no game process runs
}

// One sighting gives a session with no time. It is dropped when the game ends, without a question,
// and the event still goes out, carrying 0.
TEST_F(Mundo, SinTiempoSeQuitaYElEventoDiceCero) {
  d.emplace(e);
  jugando({{41, "/juegos/wakfu/Wakfu"}});
  ventanas = {{41, "Bruma - Sram - 1.80.2"}};
  pasar(10s);
  ASSERT_EQ(estado.sesiones->size(), 1u);
  EXPECT_EQ(guardados, 0);
  // The list goes stale: no sightings and nothing ends.
  procesos.reset();
  pasar(10s);
  EXPECT_EQ(estado.sesiones->size(), 1u);
  EXPECT_EQ(consultas_x, 1);
  EXPECT_EQ(guardados, 1);  // the character vanished from the sightings
  // An empty list, unlike the null one before, says for certain that the game is not running, so
  // now the session ends.
  jugando({});
  const auto c = pasar(10s);
  EXPECT_EQ(c.terminadas, 1u);
  EXPECT_TRUE(estado.sesiones->empty());
  EXPECT_EQ(guardados, 2);
  EXPECT_EQ(eventos, std::vector<std::int64_t>{0});
  EXPECT_EQ(consultas_x, 1);
}

TEST_F(Mundo, SinJuegosDeAnkamaNadaSeMira) {
  // Cleared before the detector is created, so that it has no roots from the start.
  raices.clear();
  d.emplace(e);
  jugando({{41, "/juegos/wakfu/Wakfu"}});
  ventanas = {{41, "Bruma - Sram - 1.80.2"}};
  // An open session with time, which would turn into a question if its game were taken as ended.
  // Without roots the process cannot be tied to wakfu, yet the session must stay open.
  estado.sesiones.emplace().push_back(abierta(wakfu, {"Bruma"}, 30));
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(pasar(10s).terminadas, 0u);
  EXPECT_EQ(consultas_x, 0);
  EXPECT_EQ(guardados, 0);
  EXPECT_FALSE(estado.sesiones->at(0).cerrada);
}

// The real character state and its files: what the thread records reaches disk, and a session filed under a
// known server adds to the stored character that another program wrote meanwhile.
TEST(Archivos, LoQueElHiloGuardaSeLeeDeVuelta) {
  // Comes first because it points the data folder at a temporary one and empties the shared state
  // before the real functions use either.
  prueba::DatosPersonajes d;
  // Only clocks, roots, processes, windows and events are replaced below. Access to the state and
  // saving remain the real ones.
  auto e = entorno_deteccion();
  reloj::Monotono mono{std::chrono::hours{1}};
  std::uint64_t unix = 1'750'000'000;
  std::shared_ptr<const ListaProcesos> procesos =
      std::make_shared<const ListaProcesos>(ListaProcesos{{77, "/juegos/dofus/Dofus.exe"}});
  e.monotono = [&] { return mono; };
  e.ahora_unix = [&] { return unix; };
  e.raices = [] { return std::vector<horas::Raiz>{{"/juegos/dofus/", dofus}}; };
  e.procesos = [&] { return procesos; };
  e.ventanas = [](const std::unordered_set<std::uint32_t>&) {
    return std::vector<Avistamiento>{{77, "Lunara - Arquera - 2.71.4"}};
  };
  std::vector<std::int64_t> eventos;
  e.emitir = [&](std::int64_t n) { eventos.push_back(n); };
  Detector det(e);
  const auto pasar = [&](std::uint64_t s) {
    mono += std::chrono::seconds{s};
    unix += s;
    det.tick();
  };
  pasar(10);
  pasar(10);
  // An empty list closes the game: the third tick ends a session that holds the 10 seconds of the
  // second.
  procesos = std::make_shared<const ListaProcesos>();
  pasar(10);
  EXPECT_EQ(eventos, std::vector<std::int64_t>{1});
  const auto sesiones = leer_sesiones_personajes(d.archivo("personajes_sesiones.json"));
  ASSERT_EQ(sesiones.size(), 1u);
  EXPECT_TRUE(sesiones[0].cerrada);
  // The id is the time of the first tick, 10 seconds after the clock's start.
  EXPECT_EQ(sesiones[0].id, 1'750'000'010u);
  ASSERT_EQ(sesiones[0].personajes.size(), 1u);
  EXPECT_EQ(sesiones[0].personajes[0].segundos, 10u);
  // The question leaves no character in the stored list, just the game with an empty one.
  EXPECT_EQ(leer_personajes(d.archivo("personajes.json")), (Listas{{dofus, {}}}));

  // Another program stores the character on "Alba": the next session is filed there by itself.
  {
    // The braces release the state before the next tick needs it. Clearing the sessions, rather
    // than unloading them, keeps the old file from being read again.
    auto b = bloqueo_personajes();
    b->sesiones->clear();
  }
  prueba::escribir(d.archivo("personajes.json"),
                   R"({"ankama:dofus": [{"nombre": "Lunara", "clase": "Arquera", "servidor": "Alba",)"
                   R"( "segundos": 100, "ultima_vez": 5, "sesiones": 3}]})");
  // A fixed past date makes the file's time differ from the one recorded at the last save, so the
  // rewrite is noticed however coarse the file system's clock is.
  const timespec t[2] = {{1'600'000'000, 1}, {1'600'000'000, 1}};
  ASSERT_EQ(::utimensat(AT_FDCWD, d.archivo("personajes.json").c_str(), t, 0), 0);
  procesos = std::make_shared<const ListaProcesos>(ListaProcesos{{77, "/juegos/dofus/Dofus.exe"}});
  pasar(10);
  pasar(10);
  procesos = std::make_shared<const ListaProcesos>();
  pasar(10);
  // The second session was filed without asking, hence the 0.
  EXPECT_EQ(eventos, (std::vector<std::int64_t>{1, 0}));
  EXPECT_TRUE(leer_sesiones_personajes(d.archivo("personajes_sesiones.json")).empty());
  const auto listas = leer_personajes(d.archivo("personajes.json"));
  ASSERT_EQ(listas.at(dofus).size(), 1u);
  const auto& l = listas.at(dofus)[0];
  EXPECT_EQ(l.servidor, "Alba");
  // 100 written by the other program plus the 10 of this session; its appearances go from 3 to 4
  // in the same way.
  EXPECT_EQ(l.segundos, 110u);
  EXPECT_EQ(l.sesiones, 4u);
  // The last sighting was one tick before the one that found the game closed.
  EXPECT_EQ(l.ultima_vez, unix - 10);
}

}  // namespace
}  // namespace zidivur::personajes
