/*
 * Drives a folder watcher over real temporary trees, then the play-session and background
 * observation that learn where games save. The watcher reports from its own thread into a Visto,
 * so a test changes the disk, writes a marker file and polls for it before judging what was or was
 * not reported. Session tests go through state shared by the whole process: observar_juego opens
 * or joins a session, esperar_escritas waits for its writes, and analizar_sesion_guardado ends it
 * and may save what was learned. Entorno clears that state before and after each such test, and
 * what was learned is read back from the file in the test's home.
 */
#include "ubicaciones/observar.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>

#include "../comun/hogar.h"
#include "../nucleo/temporal.h"
#include "arbol.h"

namespace zidivur::ubicaciones {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using prueba::CarpetaTemporal;

// What one watcher reported, by kind.
struct Visto {
  // The watcher's thread inserts here while the test's thread reads, so both go through con() and
  // never hold a bare reference to a set.
  Protegido<std::set<std::string>> creados, modificados;
  Vigia::Manejador manejador() {
    // The handler keeps a pointer to this Visto, so the Visto has to outlive the watcher. Each
    // test declares it before the watcher, which makes it the later of the two to be destroyed.
    return [this](const EventoArchivos& ev) {
      // Whatever is not a creation is filed as modified, so a path found there says no more than
      // that its event had another type.
      auto& destino = ev.tipo == EventoArchivos::Tipo::crear ? creados : modificados;
      (void)destino.con([&](auto& s) {
        for (const auto& r : ev.rutas)
          s.insert(r.string());
      });
    };
  }
  // A path counts whichever kind reported it; a test that cares about the kind asks one set
  // directly. Paths are only added, so once this is true it stays true.
  bool tiene(const fs::path& r) {
    const auto t = r.string();
    return *creados.con([&](auto& s) { return s.contains(t); }) || *modificados.con([&](auto& s) { return s.contains(t); });
  }
  // The reader works on its own; a marker file written last tells when it has caught up.
  bool esperar(const fs::path& r, std::chrono::milliseconds limite = 10s) {
    // A steady clock keeps the limit right even if the machine's time is changed during the wait.
    const auto fin = std::chrono::steady_clock::now() + limite;
    // The path is looked up before the clock, so one already reported succeeds even with a limit
    // of zero. One that never comes costs the whole limit.
    while (!tiene(r)) {
      if (std::chrono::steady_clock::now() > fin)
        return false;
      std::this_thread::sleep_for(2ms);
    }
    return true;
  }
};

// On Linux each thread of the process has one entry in this folder, so the count includes the
// calling thread.
std::size_t tareas_del_proceso() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/task"))
    ++n;
  return n;
}

// A new folder can be watched only once its creation has been noticed, and by then a file may
// already be inside. Such a file must still be reported, so this test writes without any pause
// after each create_directory.
TEST(Vigia, UnArchivoEscritoJustoTrasCrearSuCarpetaNuncaSePierde) {
  CarpetaTemporal t;
  Visto visto;
  auto v = Vigia::crear(visto.manejador());
  ASSERT_TRUE(v);
  ASSERT_TRUE(v->vigilar(t.ruta()));
  // A thousand attempts make it likely that some files land before their folder's watch exists.
  for (int i = 0; i < 1000; ++i) {
    const auto c = t.ruta() / ("c" + std::to_string(i));
    fs::create_directory(c);
    prueba::escribir(c / "partida.sav", "x");
  }
  // Three levels made at once, later, are covered too.
  fs::create_directories(t.ruta() / "a/b/c");
  prueba::escribir(t.ruta() / "a/b/c/hondo.sav", "x");
  prueba::escribir(t.ruta() / "fin", "x");
  ASSERT_TRUE(visto.esperar(t.ruta() / "fin"));
  // This file is three new folders deep, so it gets a wait of its own instead of being taken as
  // reported once "fin" is.
  ASSERT_TRUE(visto.esperar(t.ruta() / "a/b/c/hondo.sav"));
  int perdidos = 0;
  for (int i = 0; i < 1000; ++i)
    perdidos += !visto.tiene(t.ruta() / ("c" + std::to_string(i)) / "partida.sav");
  // Losses are added up first, so a failure tells how many of the 1000 files were missed.
  EXPECT_EQ(perdidos, 0);
  prueba::escribir(t.ruta() / "a/b/c/despues.sav", "x");  // the new folder keeps its own watch
  EXPECT_TRUE(visto.esperar(t.ruta() / "a/b/c/despues.sav"));
}

// Everything up to vigilar is the starting state; the changes after it are the ones whose reports
// are judged.
TEST(Vigia, RenombrarDentroYCambiarPermisosCuentanBorrarNo) {
  CarpetaTemporal t;
  const auto raiz = t.ruta() / "raiz";
  fs::create_directories(raiz / "sub");
  prueba::escribir(raiz / "sub/permisos.sav", "x");
  prueba::escribir(raiz / "sub/borrar.sav", "x");
  prueba::escribir(t.ruta() / "fuera.sav", "x");
  fs::create_directories(t.ruta() / "carpeta_fuera/dentro");
  prueba::escribir(t.ruta() / "carpeta_fuera/dentro/viejo.sav", "x");
  // The link points at a tree with a subfolder. Following it would add two folders to raiz and
  // sub, giving 4 where 2 is expected below.
  fs::create_symlink(t.ruta() / "carpeta_fuera", raiz / "enlace");
  Visto visto;
  auto v = Vigia::crear(visto.manejador());
  ASSERT_TRUE(v);
  ASSERT_TRUE(v->vigilar(raiz));
  EXPECT_EQ(v->carpetas(), 2u);  // the link is not followed

  // The file's content was written outside the watched tree, so its arrival by rename is the one
  // thing that can report it. It is expected as modified, not created.
  fs::rename(t.ruta() / "fuera.sav", raiz / "sub/traido.sav");
  // Changing permissions touches no content, yet it has to be reported as a modification.
  fs::permissions(raiz / "sub/permisos.sav", fs::perms::owner_read, fs::perm_options::replace);
  fs::remove(raiz / "sub/borrar.sav");
  fs::rename(t.ruta() / "carpeta_fuera", raiz / "movida");  // a folder moved in: its entries count as created
  prueba::escribir(raiz / "fin", "x");
  ASSERT_TRUE(visto.esperar(raiz / "fin"));
  ASSERT_TRUE(visto.esperar(raiz / "movida/dentro/viejo.sav"));
  EXPECT_TRUE(*visto.modificados.con([&](auto& s) { return s.contains((raiz / "sub/traido.sav").string()); }));
  EXPECT_TRUE(*visto.modificados.con([&](auto& s) { return s.contains((raiz / "sub/permisos.sav").string()); }));
  // An absence proves something only because "fin", written after the removal, has been seen. The
  // file itself was written before the watch began.
  EXPECT_FALSE(visto.tiene(raiz / "sub/borrar.sav"));
  // Listing the folder that was moved in is not enough: its subfolder must have a watch too, or
  // this later file would go unnoticed.
  prueba::escribir(raiz / "movida/dentro/nuevo.sav", "x");
  EXPECT_TRUE(visto.esperar(raiz / "movida/dentro/nuevo.sav"));
}

// A root that is itself a link (a Wine prefix's "Documents" often is one) is watched through it, under its own
// path; links below it still are not followed.
TEST(Vigia, UnaRaizQueEsUnEnlaceSeVigilaASuTraves) {
  CarpetaTemporal t;
  fs::create_directories(t.ruta() / "real/sub");
  fs::create_directories(t.ruta() / "otra");
  // This link sits below the root, so it must not count: the 2 folders expected are the root and
  // sub, and following it would make 3.
  fs::create_symlink(t.ruta() / "otra", t.ruta() / "real/enlace");
  fs::create_directory_symlink(t.ruta() / "real", t.ruta() / "Documents");
  Visto visto;
  auto v = Vigia::crear(visto.manejador());
  ASSERT_TRUE(v);
  ASSERT_TRUE(v->vigilar(t.ruta() / "Documents"));
  EXPECT_EQ(v->carpetas(), 2u);
  // The write uses the real path, but the report is expected under "Documents", the path that was
  // given to vigilar.
  prueba::escribir(t.ruta() / "real/sub/partida.sav", "x");
  EXPECT_TRUE(visto.esperar(t.ruta() / "Documents/sub/partida.sav"));
}

// A folder renamed inside the tree is reported under its new name, down to its subfolders; one moved out of the
// tree is no longer watched, so what is written there later is not reported under its old path. The watcher's
// events come in order: a marker written last has its report after every earlier change's.
TEST(Vigia, UnaCarpetaMovidaSigueSuNuevoSitio) {
  CarpetaTemporal t;
  const auto raiz = t.ruta() / "raiz";
  fs::create_directories(raiz / "vieja/sub");
  fs::create_directories(raiz / "saliente/sub");
  Visto visto;
  auto v = Vigia::crear(visto.manejador());
  ASSERT_TRUE(v);
  ASSERT_TRUE(v->vigilar(raiz));
  // The five are raiz, vieja, vieja/sub, saliente and saliente/sub.
  ASSERT_EQ(v->carpetas(), 5u);

  fs::rename(raiz / "vieja", raiz / "nueva");
  fs::rename(raiz / "saliente", t.ruta() / "fuera");
  // Waiting for this marker makes sure both renames have been handled before anything is written
  // in the moved folders. Without it, a write could be seen while the old paths were still in use.
  prueba::escribir(raiz / "fin1", "x");
  ASSERT_TRUE(visto.esperar(raiz / "fin1"));
  prueba::escribir(raiz / "nueva/sub/partida.sav", "x");
  prueba::escribir(t.ruta() / "fuera/sub/ajena.sav", "x");
  // The second marker closes the writes above, so the two absences checked below are final and not
  // just early.
  prueba::escribir(raiz / "fin2", "x");
  ASSERT_TRUE(visto.esperar(raiz / "fin2"));
  EXPECT_TRUE(visto.tiene(raiz / "nueva/sub/partida.sav"));
  EXPECT_FALSE(visto.tiene(raiz / "vieja/sub/partida.sav"));
  EXPECT_FALSE(visto.tiene(raiz / "saliente/sub/ajena.sav"));
  EXPECT_EQ(v->carpetas(), 3u);  // raiz, nueva, nueva/sub
}

// As root every folder can be read; the test program runs this case as nobody too (como_nobody).
TEST(Vigia, UnaCarpetaQueNoSePuedeVigilarSeSaltaYElRestoSigue) {
  CarpetaTemporal t;
  const auto raiz = t.ruta() / "raiz";
  fs::create_directories(raiz / "cerrada/dentro");
  fs::create_directories(raiz / "abierta");
  // Without permissions a normal user can neither list this folder nor reach dentro inside it.
  fs::permissions(raiz / "cerrada", fs::perms::none, fs::perm_options::replace);
  Visto visto;
  auto v = Vigia::crear(visto.manejador());
  ASSERT_TRUE(v);
  // A skipped subfolder does not make the call fail, while a root that does not exist does, as
  // checked further down.
  EXPECT_TRUE(v->vigilar(raiz));
  // Root passes over permission bits, so the count holds for other users only; the remaining
  // checks apply to both.
  if (::geteuid() != 0) {
    EXPECT_EQ(v->carpetas(), 2u);  // raiz and abierta; cerrada cannot be listed nor watched
  }
  EXPECT_FALSE(v->vigilar(t.ruta() / "no_existe"));
  prueba::escribir(raiz / "abierta/a.sav", "x");
  EXPECT_TRUE(visto.esperar(raiz / "abierta/a.sav"));
  // A normal user could not list or empty the folder as it stands, so its access is given back
  // before the temporary tree goes.
  fs::permissions(raiz / "cerrada", fs::perms::owner_all, fs::perm_options::replace);
}

TEST(Vigia, AlDetenerseSuHiloTermina) {
  // Counted before the watcher exists, so the differences below are due to its thread alone.
  const auto antes = tareas_del_proceso();
  CarpetaTemporal t;
  Visto visto;
  auto v = Vigia::crear(visto.manejador());
  ASSERT_TRUE(v);
  ASSERT_TRUE(v->vigilar(t.ruta()));
  EXPECT_EQ(tareas_del_proceso(), antes + 1);
  v->detener();
  // The count is read at once, without polling, so detener has to return only when the thread has
  // ended.
  EXPECT_EQ(tareas_del_proceso(), antes);
  // Stopping twice is allowed, and a stopped watcher refuses even a root it accepted earlier.
  v->detener();
  EXPECT_FALSE(v->vigilar(t.ruta()));
}

// --- Sessions and analysis ----------------------------------------------------------------------------

struct Entorno {
  // The functions handed over in the constructor read these flags when called, so a test changes a
  // condition midway by assigning to it.
  std::atomic<bool> ligera{false};
  std::atomic<bool> jugando{false};
  // Clears whatever an earlier test left in the process before installing this test's conditions.
  Entorno() {
    olvidar_observacion();
    olvidar_aprendido();
    fijar_entorno_observacion({[this] { return ligera.load(); }, [this] { return jugando.load(); }});
  }
  ~Entorno() {
    olvidar_observacion();
    olvidar_aprendido();
    // The installed functions point at this object, so they must be replaced before it is gone.
    fijar_entorno_observacion({});
  }
};

// One text serves as id, store id and name. Without a carpeta the game's folder stays unset, which
// leaves the session with the home's own roots.
tiendas::Juego juego_nativo(const std::string& id, std::optional<fs::path> carpeta) {
  tiendas::Juego j;
  j.id = id;
  j.tienda = tiendas::Tienda::lutris;
  j.id_tienda = id;
  j.nombre = id;
  if (carpeta)
    j.carpeta = carpeta->string();
  return j;
}

// Waits until the session holds at least n written paths.
bool esperar_escritas(std::size_t n) {
  // 5000 rounds of 2 ms give at least 10 seconds before giving up.
  for (int i = 0; i < 5000; ++i) {
    if (estado_observacion().escritas >= n)
      return true;
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

// Reads the saved file and not the state in memory, so a test sees what really reached the disk.
// Text that does not parse comes out as an empty Aprendido.
Aprendido en_disco(const prueba::Hogar& h) {
  const auto texto = prueba::leer(h.casa() / ".local/share/com.corvalen.zidivur/aprendido.json");
  auto a = aprendido_de_texto(texto);
  return a ? *a : Aprendido{};
}

TEST(SesionObservada, RaicesSegunLaCarpetaDelJuego) {
  prueba::Hogar h;
  // Declared after the home, so it is destroyed first and the observation is forgotten while the
  // home still exists.
  Entorno e;
  fs::create_directories(h.casa() / ".local/share/com.corvalen.zidivur");
  const auto guardadas = h.casa() / "Saved Games";
  fs::create_directories(guardadas);
  fs::create_directories(h.casa() / "Juegos/Nativo");
  struct Caso {
    const char* nombre;
    std::optional<fs::path> carpeta;
    std::vector<std::pair<fs::path, RaizObservada::Tipo>> raices;
  };
  // The third folder is the "Saved Games" root with a trailing slash: it must be recognised as the
  // same place and not be listed twice. A missing folder adds no root either.
  const Caso casos[] = {
      {"sin carpeta", std::nullopt, {{guardadas, RaizObservada::Tipo::usuario}}},
      {"carpeta que falta", h.casa() / "Juegos/Falta", {{guardadas, RaizObservada::Tipo::usuario}}},
      {"carpeta igual a una raíz", h.casa() / "Saved Games/", {{guardadas, RaizObservada::Tipo::usuario}}},
      {"carpeta propia",
       h.casa() / "Juegos/Nativo",
       {{guardadas, RaizObservada::Tipo::usuario}, {h.casa() / "Juegos/Nativo", RaizObservada::Tipo::juego}}},
  };
  for (const auto& c : casos) {
    observar_juego(juego_nativo("lutris:uno", c.carpeta));
    const auto est = estado_observacion();
    EXPECT_TRUE(est.sesion) << c.nombre;
    EXPECT_EQ(est.ids, (std::set<std::string>{"lutris:uno"})) << c.nombre;
    std::vector<std::pair<fs::path, RaizObservada::Tipo>> raices;
    for (const auto& r : est.raices)
      raices.emplace_back(r.ruta, r.tipo);
    // Compared as a list, so order counts: the home's root comes before the game's own folder.
    EXPECT_EQ(raices, c.raices) << c.nombre;
    // Analysing no game closes the session without counting it, which lets the next case start
    // afresh with the same id.
    analizar_sesion_guardado(std::nullopt);
    EXPECT_FALSE(estado_observacion().sesion) << c.nombre;
  }
  // Nothing at all to watch: the id is still recorded and its session counts.
  fs::remove(guardadas);
  observar_juego(juego_nativo("lutris:uno", std::nullopt));
  EXPECT_TRUE(estado_observacion().raices.empty());
  // The count is 1 although four sessions with this id went before, because those were closed with
  // no game.
  analizar_sesion_guardado(juego_nativo("lutris:uno", std::nullopt));
  EXPECT_EQ(en_disco(h).juegos["lutris:uno"].sesiones, 1u);
}

TEST(SesionObservada, UnJuegoDeProtonAprendeLaCarpetaDeSuPrefijo) {
  prueba::Hogar h;
  Entorno e;
  fs::create_directories(h.casa() / ".local/share/com.corvalen.zidivur");
  const auto j = h.juego_steam(4000, "Juego Proton", "JuegoProton");
  const auto pfx = h.prefijo_proton(4000);
  // Observation starts before the folders below are made, so they have to be picked up as they
  // appear.
  observar_juego(j);
  const auto roaming = pfx / "drive_c/users/steamuser/AppData/Roaming";
  fs::create_directories(roaming / "Studio/Game");
  prueba::escribir(roaming / "Studio/Game/save1.dat", "x");
  ASSERT_TRUE(esperar_escritas(2));
  analizar_sesion_guardado(j);
  const auto a = en_disco(h);
  ASSERT_TRUE(a.juegos.contains(j.id));
  const auto& d = a.juegos.at(j.id);
  EXPECT_EQ(d.sesiones, 1u);
  // The folder learned is Studio, the first level below Roaming, although the file was written one
  // level deeper in Game.
  EXPECT_EQ(d.carpetas, (std::map<std::string, std::uint32_t>{{(roaming / "Studio").string(), 1}}));
  EXPECT_TRUE(d.con_partida.empty());  // "save1.dat" is not a save-looking name
  // Owners are looked up by the path in lower case, while the game's own carpetas keep the case
  // found on disk.
  EXPECT_EQ(a.duenos.at(texto::minusculas((roaming / "Studio").string())), (std::vector<std::string>{j.id}));

  // Without a prefix the host's roots stay: only the home's own folders.
  fs::create_directories(h.casa() / "AppData/LocalLow");
  observar_juego(juego_nativo("lutris:nativo", std::nullopt));
  const auto est = estado_observacion();
  ASSERT_EQ(est.raices.size(), 1u);
  EXPECT_EQ(est.raices[0].ruta, h.casa() / "AppData/LocalLow");
  EXPECT_EQ(est.raices[0].tipo, RaizObservada::Tipo::locallow);
}

TEST(SesionObservada, SoloLaSesionDeUnJuegoSoloSeAprende) {
  prueba::Hogar h;
  Entorno e;
  fs::create_directories(h.casa() / ".local/share/com.corvalen.zidivur");
  const auto carpeta = h.casa() / "Juegos/Uno";
  fs::create_directories(carpeta / "SaveData");
  const auto uno = juego_nativo("lutris:uno", carpeta);

  // Two games in one session: nothing is learned, nothing written.
  observar_juego(uno);
  // A second game joins the open session instead of replacing it, hence the two ids.
  observar_juego(juego_nativo("lutris:dos", std::nullopt));
  EXPECT_EQ(estado_observacion().ids.size(), 2u);
  prueba::escribir(carpeta / "SaveData/a.sav", "x");
  // The write has to be in the session before the analysis; otherwise a missing file would only
  // show that there was nothing to learn.
  ASSERT_TRUE(esperar_escritas(1));
  analizar_sesion_guardado(uno);
  EXPECT_FALSE(fs::exists(h.casa() / ".local/share/com.corvalen.zidivur/aprendido.json"));

  // The lightweight window: no session at all, and the analysis only notes its time.
  e.ligera = true;
  observar_juego(uno);
  EXPECT_FALSE(estado_observacion().sesion);
  analizar_sesion_guardado(uno);
  EXPECT_FALSE(fs::exists(h.casa() / ".local/share/com.corvalen.zidivur/aprendido.json"));
  e.ligera = false;

  // Another game's end does not take this session's learning.
  observar_juego(uno);
  // The open session belongs to lutris:uno, so an analysis for lutris:dos must write nothing.
  analizar_sesion_guardado(juego_nativo("lutris:dos", std::nullopt));
  EXPECT_FALSE(fs::exists(h.casa() / ".local/share/com.corvalen.zidivur/aprendido.json"));

  // Its own session, over three runs: counted 3, in con_partida once; logs count nothing.
  for (int i = 0; i < 3; ++i) {
    observar_juego(uno);
    prueba::escribir(carpeta / "SaveData" / ("slot" + std::to_string(i) + ".sav"), "x");
    fs::create_directories(carpeta / "logs");
    prueba::escribir(carpeta / "logs/run.log", "x");
    // From the second run on, logs already exists, so the two changed paths are the slot file and
    // run.log. Waiting for both gives the log its chance to be counted by mistake.
    ASSERT_TRUE(esperar_escritas(2));
    analizar_sesion_guardado(uno);
  }
  const auto d = en_disco(h).juegos["lutris:uno"];
  // Exactly 3: the shared, lightweight and mismatched analyses above added no session.
  EXPECT_EQ(d.sesiones, 3u);
  EXPECT_EQ(d.carpetas, (std::map<std::string, std::uint32_t>{{(carpeta / "SaveData").string(), 3}}));
  EXPECT_EQ(d.con_partida, (std::vector<std::string>{(carpeta / "SaveData").string()}));
}

// The last two arguments are the folders written in the session and those among them that held
// saves.
TEST(AnalisisDeSesion, CuentasConPartidaYDuenos) {
  Aprendido a;
  a.juegos["a"].por_proceso = {"/p"};
  for (int i = 0; i < 3; ++i)
    aprender_sesion(a, "a", {"/X/Uno", "/x/dos"}, {"/X/Uno"});
  // This path differs from the first game's "/X/Uno" in case alone, so both games must end up as
  // owners under the one key "/x/uno".
  aprender_sesion(a, "b", {"/x/uno"}, {});
  // A session that wrote nothing still counts, which is why "b" ends with 2.
  aprender_sesion(a, "b", {}, {});
  const auto& da = a.juegos.at("a");
  EXPECT_EQ(da.sesiones, 3u);
  EXPECT_EQ(da.carpetas, (std::map<std::string, std::uint32_t>{{"/X/Uno", 3}, {"/x/dos", 3}}));
  EXPECT_EQ(da.con_partida, (std::vector<std::string>{"/X/Uno"}));
  EXPECT_EQ(da.por_proceso, (std::vector<std::string>{"/p"}));  // carried, never written here
  EXPECT_EQ(a.juegos.at("b").sesiones, 2u);
  // Three sessions of "a" leave it listed once as owner.
  EXPECT_EQ(a.duenos.at("/x/uno"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(a.duenos.at("/x/dos"), (std::vector<std::string>{"a"}));
}

TEST(AnalisisDeSesion, NombresQueParecenPartidas) {
  // The pairs mark the borders. "SGTA50000" passes, but not without digits or with a letter after
  // them; "a.sav.bak" is judged by its last extension; "save-1" passes with no extension at all;
  // and a path ending in "/" has no name to judge.
  const std::pair<const char*, bool> casos[] = {
      {"/j/SGTA50000", true},     {"/j/SGTA", false},          {"/j/SGTA5000X", false},  {"/j/srdr3", true},
      {"/j/GTASAsf1.b", true},    {"/j/profile.json", false},  {"/j/player.profile", true},
      {"/j/slotA.dat", true},     {"/j/autosave_01.bin", true}, {"/j/x.SL2", true},        {"/j/x.rmmzsave", true},
      {"/j/SaveData.bin", true},  {"/j/a.sav.bak", false},     {"/j/config.ini", false}, {"/j/", false},
      {"/j/save-1", true},        {"/j/partida", false},
  };
  for (const auto& [ruta, esperado] : casos)
    EXPECT_EQ(es_extension_partida(ruta), esperado) << ruta;
}

// --- Background observation ---------------------------------------------------------------------------

TEST(RuidoDeFondo, TresDiasPorCarpetaYUnaClavePorCarpeta) {
  Aprendido a;
  const ConjuntoRutas una{"/h/Saved Games/Algo"};
  // The result tells whether a day was added, so the repeated date below gives false.
  EXPECT_TRUE(anotar_ruido(a, una, "2026-01-01"));
  EXPECT_FALSE(anotar_ruido(a, una, "2026-01-01"));  // the same day once
  // Four days have now been noted and three are kept: adding 2026-01-04 pushes out 2026-01-01, the
  // oldest.
  for (const char* d : {"2026-01-02", "2026-01-03", "2026-01-04"})
    EXPECT_TRUE(anotar_ruido(a, una, d));
  EXPECT_EQ(a.ruido.at("/h/saved games/algo"), (std::vector<std::string>{"2026-01-02", "2026-01-03", "2026-01-04"}));
  // Two pending folders differing in case share one key.
  EXPECT_TRUE(anotar_ruido(a, {"/h/Saved Games/Otra", "/h/saved games/OTRA"}, "2026-01-05"));
  // Two folders fall on this key in one call, yet the date is stored once.
  EXPECT_EQ(a.ruido.at("/h/saved games/otra"), (std::vector<std::string>{"2026-01-05"}));
  EXPECT_EQ(a.ruido.size(), 2u);
}

TEST(RuidoDeFondo, SusPuertasYElResumenCadaCincoMinutos) {
  prueba::Hogar h;
  Entorno e;
  fs::create_directories(h.casa() / ".local/share/com.corvalen.zidivur");
  // The code's intervals follow this clock, so minutes pass instantly; the short sleeps below stay
  // real because the file events do.
  reloj::RelojFalso reloj;
  const auto guardadas = h.casa() / "Saved Games";
  fs::create_directories(guardadas / "Algo");
  const auto ruido = [&] { return en_disco(h).ruido; };
  // Waits for the count to leave zero, so nothing may be pending when it is called. On a timeout
  // it returns 0, which fails the caller's check.
  const auto escribir_y_esperar = [&](const std::string& nombre) {
    prueba::escribir(guardadas / "Algo" / nombre, "x");
    for (int i = 0; i < 5000 && estado_observacion().pendientes == 0; ++i)
      std::this_thread::sleep_for(2ms);
    return estado_observacion().pendientes;
  };

  // The first step starts the observation; writes made before it would not be seen.
  paso_observar_partidas();
  ASSERT_TRUE(estado_observacion().fondo);
  EXPECT_EQ(escribir_y_esperar("a.dat"), 1u);
  reloj.avanzar(299s);
  paso_observar_partidas();
  EXPECT_TRUE(ruido().empty());  // no roll-up before 300 s
  reloj.avanzar(1s);
  paso_observar_partidas();
  ASSERT_EQ(ruido().size(), 1u);
  // The noise is filed under the folder in lower case, not under the file that was written.
  EXPECT_EQ(ruido().begin()->first, texto::minusculas((guardadas / "Algo").string()));

  // A game start drops the pending folders unwritten.
  EXPECT_EQ(escribir_y_esperar("b.dat"), 1u);
  observar_juego(juego_nativo("lutris:uno", std::nullopt));
  EXPECT_FALSE(estado_observacion().fondo);
  paso_observar_partidas();  // a session is present
  EXPECT_FALSE(estado_observacion().fondo);
  // Ends the session and starts the 180 s pause at the clock's current time.
  analizar_sesion_guardado(std::nullopt);

  // Within 180 s of an analysis nothing runs; then a new observation starts.
  reloj.avanzar(179s);
  paso_observar_partidas();
  EXPECT_FALSE(estado_observacion().fondo);
  // Set before the last second passes, so at 180 s the game being played is the one condition
  // still in the way.
  e.jugando = true;
  reloj.avanzar(1s);
  paso_observar_partidas();
  EXPECT_FALSE(estado_observacion().fondo);
  e.jugando = false;
  // From here time stands still: the lightweight window blocks alone, and once it is lifted the
  // same step succeeds.
  e.ligera = true;
  paso_observar_partidas();
  EXPECT_FALSE(estado_observacion().fondo);
  e.ligera = false;
  paso_observar_partidas();
  EXPECT_TRUE(estado_observacion().fondo);
}

}  // namespace
}  // namespace zidivur::ubicaciones
