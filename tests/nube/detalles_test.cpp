// The account and its computers, a computer's removal, the check before a game starts and the newest save
// time under a place: against real folders and a drive stand-in, the commands through the command table.
#include "nube/acceso/detalles.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "nube_conectada.h"
#include "rozovaz/config_juego.h"
#include "tiendas/biblioteca.h"

namespace zidivur::nube::prueba_comandos {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using prueba::invocar;

// Sets a path's modification time without following a link.
void fijar_hora(const fs::path& ruta, std::int64_t segundos) {
  // The access and the modification time are both given in whole seconds, so the expected values
  // compare exactly.
  const timespec t[2] = {{segundos, 0}, {segundos, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, ruta.c_str(), t, AT_SYMLINK_NOFOLLOW), 0) << ruta;
}

// The time is set last because writing the file would move it to now. Creating the file also moves
// its folder's time, so callers set the folders' times after their files.
void crear_archivo(const fs::path& ruta, std::int64_t segundos) {
  fs::create_directories(ruta.parent_path());
  prueba::escribir(ruta, "x");
  fijar_hora(ruta, segundos);
}

// Each place isolates one rule, and its times are chosen so that breaking the rule gives another
// number than the expected one.
TEST(UltimaModificacion, ElMasNuevoBajoElLugarSinSeguirEnlacesPorDebajo) {
  prueba::CarpetaTemporal t;
  const auto fuera = t / "fuera";
  crear_archivo(fuera / "nuevo.sav", 9'000);
  // Later than the file inside it, so case "c" expects 9500 only if a folder's own time counts
  // too.
  fijar_hora(fuera, 9'500);

  const auto a = t / "a";  // a file and a folder two levels down
  crear_archivo(a / "uno.sav", 1'000);
  crear_archivo(a / "sub" / "sub2" / "dos.sav", 3'000);
  // Folder times count, and left at the moment of creation they would beat every file. At 500 they
  // leave 3000, from the file two levels down, as the newest.
  fijar_hora(a / "sub" / "sub2", 500);
  fijar_hora(a / "sub", 500);
  fijar_hora(a, 500);

  const auto b = t / "b";  // links to newer places are not followed below the top
  crear_archivo(b / "uno.sav", 1'000);
  fs::create_symlink(fuera / "nuevo.sav", b / "enlace.sav");
  fs::create_directory_symlink(fuera, b / "enlace");
  // The links carry 8000 of their own and lead to times up to 9500. The expected 1000 shows that
  // neither is counted.
  fijar_hora(b / "enlace.sav", 8'000);
  fijar_hora(b / "enlace", 8'000);
  fijar_hora(b, 500);

  fs::create_directory_symlink(fuera, t / "c");  // the place itself is a link: followed

  const auto d = t / "d";  // a folder older than the epoch with nothing inside
  fs::create_directory(d);
  // A negative time has to come out as 0; turned straight into an unsigned number it would be
  // enormous and newer than any copy.
  fijar_hora(d, -50);

  fs::path hondo = t / "e";  // the newest file lies deeper than the walk goes
  // Goes round once more than the limit: with a limit of 3, the file would lie under four nested
  // folders below "e".
  for (int i = 0; i <= profundidad_maxima_modificacion; ++i)
    hondo /= "n";
  crear_archivo(hondo / "fondo.sav", 7'000);
  crear_archivo(t / "e" / "arriba.sav", 2'000);
  // Climbs from the deepest folder up to "e" itself and stops at the temporary folder, so no
  // folder's creation time hides the 2000 of "arriba.sav".
  for (fs::path p = hondo; p != t.ruta(); p = p.parent_path())
    fijar_hora(p, 100);

  struct Caso {
    fs::path ruta;
    std::uint64_t esperado;
  };
  const Caso casos[] = {
      {t / "no-existe", 0},
      {a / "uno.sav", 1'000},
      {a, 3'000},
      {b, 1'000},
      {t / "c", 9'500},
      {d, 0},
      {t / "e", 2'000},
  };
  for (const auto& c : casos)
    EXPECT_EQ(ultima_modificacion(c.ruta), c.esperado) << c.ruta;
}

TEST_F(NubeConectada, SinNubeRemotaYAntesDeJugarSonNullSinPeticiones) {
  juego("steam:1", "Celeste");
  Indice indice = indice_nuevo();
  // Comes from another computer and is far newer than the minute's margin, so it would be offered
  // if the commands got as far as comparing it.
  indice.juegos["steam:1"] = {"2024-01-01 10-00-00.zip", "Celeste", 1'800'000'000, "otro", "Portátil", 10};
  poner_indice(indice);

  // Never connected, then connected with sync switched off (pre-play only).
  for (const char* comando : {"nube_remota", "nube_antes_de_jugar"}) {
    const auto r = invocar(comando, {{"id", "steam:1"}});
    ASSERT_TRUE(r) << comando << ": " << r.error();
    EXPECT_TRUE(r->is_null()) << comando;
  }
  conectar();
  // A drive and a copy to offer are both there now, so only the switch can make this answer null.
  ASSERT_TRUE(modificar_estado_nube([](Local& l) { l.sincronizar = false; }));
  const auto r = invocar("nube_antes_de_jugar", {{"id", "steam:1"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->is_null());
  EXPECT_TRUE(pedidas().empty());

  // Without a drive the details and the removal say so.
  ASSERT_TRUE(desconectar_estado_nube());
  EXPECT_EQ(invocar("nube_detalles").error(), "No hay ninguna nube conectada");
  EXPECT_EQ(invocar("nube_quitar_equipo", {{"id", "a"}}).error(), "No hay ninguna nube conectada");
  EXPECT_TRUE(pedidas().empty());
}

// This test adds neither game to the library: the answer depends on the index alone, and a game
// without an entry there gives null and not an error.
TEST_F(NubeConectada, RemotaDaLaEntradaDelJuegoEnOrdenONull) {
  conectar();
  Indice indice = indice_nuevo();
  indice.juegos["steam:2"] = {"2024-01-01 10-00-00.zip", "Hollow Knight", 1'700'000'000, "otro", "Portátil", 4096};
  poner_indice(indice);
  const std::pair<const char*, const char*> casos[] = {
      {"steam:1", "null"},
      {"steam:2", R"({"archivo":"2024-01-01 10-00-00.zip","carpeta":"Hollow Knight","fecha":1700000000,)"
                  R"("equipo":"otro","equipo_nombre":"Portátil","tamano":4096})"},
  };
  for (const auto& [id, esperado] : casos) {
    const auto r = invocar("nube_remota", {{"id", id}});
    ASSERT_TRUE(r) << id << ": " << r.error();
    EXPECT_EQ(json::compacto(*r), esperado);
  }
}

// A copy is offered when another computer made it and its date is more than 60 seconds after the
// newest local save. With the save at 1700000000, a copy dated 1700000060 is not offered and one
// dated 1700000061 is. When no place is certain the local time counts as 0, which leaves the limit
// at 60.
TEST_F(NubeConectada, AntesDeJugarOfreceSoloUnaCopiaAjenaMasDeUnMinutoPosterior) {
  constexpr std::int64_t guardado = 1'700'000'000;
  const auto partidas = t / "casa" / "partidas";
  crear_archivo(partidas / "slot1.sav", guardado);
  crear_archivo(t / "casa" / "fuera" / "nuevo.sav", guardado + 5'000);
  // Leads to a file 5000 seconds newer; if the link were followed, the limit would rise and the
  // copy one second past it would no longer be offered.
  fs::create_symlink(t / "casa" / "fuera" / "nuevo.sav", partidas / "enlace.sav");
  // Lowered below the save's time, since the folder's own would otherwise be the moment of its
  // creation.
  fijar_hora(partidas, guardado - 100);
  // A folder found only by the game's title: newer than anything, and not to be trusted.
  const auto adivinada = t / "casa" / "Saved Games" / "Celeste";
  // If this folder's time counted, a copy dated 61 would be far too old to offer.
  crear_archivo(adivinada / "a.sav", guardado + 50'000);
  fijar_hora(adivinada, guardado + 50'000);
  conectar();
  juego("steam:1", "Celeste");
  juego("steam:2", "Sin Rastro");  // nothing on disk bears its name
  const auto propio = leer_estado_nube().equipo_id;

  enum class Ubicacion { manual, solo_adivinada, ninguna };
  struct Caso {
    const char* que;
    Ubicacion ubicacion;
    std::string equipo;
    std::uint64_t fecha;
  };
  const Caso casos[] = {
      {"igual al límite", Ubicacion::manual, "otro", guardado + 60},
      {"un segundo después", Ubicacion::manual, "otro", guardado + 61},
      {"muy posterior pero propia", Ubicacion::manual, propio, guardado + 100'000},
      {"solo dudosas: límite 60", Ubicacion::solo_adivinada, "otro", 60},
      {"solo dudosas: después de 60", Ubicacion::solo_adivinada, "otro", 61},
      {"sin ubicaciones: límite 60", Ubicacion::ninguna, "otro", 60},
      {"sin ubicaciones: después de 60", Ubicacion::ninguna, "otro", 61},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    // Removes the manual folder of the row before, so that the rows without one are left with the
    // folder guessed by title.
    ASSERT_TRUE(ubicaciones::modificar_ajustes_copias([&](ubicaciones::AjustesCopias& a) {
      a.config = false;
      a.manuales.erase("steam:1");
      if (c.ubicacion == Ubicacion::manual)
        a.manuales["steam:1"] = {partidas.string()};
    }));
    // The game without any place is another one, because the guessed folder exists on disk for
    // "Celeste" in every row.
    const std::string id = c.ubicacion == Ubicacion::ninguna ? "steam:2" : "steam:1";
    std::vector<std::pair<std::string, std::uint8_t>> esperados;
    if (c.ubicacion == Ubicacion::manual)
      esperados.emplace_back(partidas.string(), rozovaz::ubicacion_segura);
    else if (c.ubicacion == Ubicacion::solo_adivinada)
      esperados.emplace_back(adivinada.string(), rozovaz::ubicacion_dudosa);
    // Confirms that the row's premise holds, with exactly this place and this level of trust.
    // Otherwise a null answer could be right for the wrong reason.
    ASSERT_EQ(rozovaz::rozovaz_config_juego(*tiendas::buscar_juego(*biblioteca, id)), esperados);
    Indice indice = indice_nuevo();
    indice.juegos[id] = {"2030-01-01 10-00-00.zip", "Celeste", c.fecha, c.equipo, "Portátil", 10};
    poner_indice(indice);

    const auto r = invocar("nube_antes_de_jugar", {{"id", id}});
    ASSERT_TRUE(r) << r.error();
    // The offset this download took from the stand-in's "Date" (0, or -1 when a second ticked in between).
    const std::int64_t desfase = bloqueo_nube()->conexion->desfase;
    ASSERT_LE(std::abs(desfase), 1);
    const std::int64_t limite = (c.ubicacion == Ubicacion::manual ? guardado : 0) + 60;
    // Computed with the measured offset, as the rows sit right on the edge: with an offset of -1
    // the limit 60 becomes 59, and the copy dated 60 is offered after all. The comparison is
    // signed because the offset can be negative.
    const bool ofrecida = c.equipo != propio && static_cast<std::int64_t>(c.fecha) > limite + desfase;
    if (!ofrecida) {
      EXPECT_TRUE(r->is_null()) << json::compacto(*r);
    } else {
      ASSERT_TRUE(r->is_object()) << json::compacto(*r);
      EXPECT_EQ((*r)["fecha"], c.fecha);
      EXPECT_EQ((*r)["equipo"], c.equipo);
    }
  }
}

// Besides answering, the check before a game starts brings the index's pinned copies into the
// local settings, keeping only those whose file is in this computer's copies folder.
TEST_F(NubeConectada, AntesDeJugarAplicaLasFijadasDeLaNube) {
  conectar();
  juego("steam:1", "Celeste");
  ASSERT_TRUE(ubicaciones::modificar_ajustes_copias(
      [&](ubicaciones::AjustesCopias& a) { a.carpeta = (t / "casa" / "copias").string(); }));
  // The file lies where the settings' copies folder and the game's folder put it, so the first
  // pinned name can be found here.
  crear_archivo(t / "casa" / "copias" / "Celeste" / "2024-01-01 10-00-00.zip", 1'000);
  Indice indice = indice_nuevo();
  indice.juegos["steam:1"] = {"2030-01-01 10-00-00.zip", "Celeste", 1'000, "otro", "Portátil", 10};
  indice.fijadas["steam:1"] = {"2024-01-01 10-00-00.zip", "2023-01-01 10-00-00.zip"};  // the second is not here
  poner_indice(indice);

  const auto r = invocar("nube_antes_de_jugar", {{"id", "steam:1"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(ubicaciones::leer_ajustes_copias().fijadas["steam:1"],
            std::vector<std::string>{"2024-01-01 10-00-00.zip"});
  // A single event for the game, although two pinned names came from the cloud.
  EXPECT_EQ(eventos(), std::vector<std::string>{R"(rozovaz {"id":"steam:1"})"});
}

TEST_F(NubeConectada, QuitarEquipoLoSacaDelIndiceYUnoAusenteNoSubeNada) {
  conectar();
  Indice indice = indice_nuevo();
  indice.equipos = {{"a", {"Mesa", 10}}, {"b", {"Portátil", 20}}};
  indice.juegos["steam:1"] = {"2024-01-01 10-00-00.zip", "Celeste", 1'000, "b", "Portátil", 10};
  poner_indice(indice);

  struct Caso {
    const char* id;
    bool sube;
    std::vector<std::string> quedan;
  };
  // The rows share one index and run in order: the third repeats the second to find "b" already
  // gone.
  const Caso casos[] = {
      {"zz", false, {"a", "b"}},
      {"b", true, {"a"}},
      {"b", false, {"a"}},  // already gone: nothing to write
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.id);
    // Starts the count anew, so the PUT requests seen below are this row's alone.
    d.limpiar_registro();
    const auto r = invocar("nube_quitar_equipo", {{"id", c.id}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->is_null());
    EXPECT_EQ(pedidas("PUT").size(), c.sube ? 1u : 0u);
    const auto en_nube = indice_en_nube();
    std::vector<std::string> quedan;
    for (const auto& [id, e] : en_nube.equipos)
      quedan.push_back(id);
    EXPECT_EQ(quedan, c.quedan);
    // The rest of the index is kept as it was, the removed computer's copy included.
    EXPECT_EQ(en_nube.juegos, indice.juegos);
  }
  // Nobody else changed the index meanwhile, so no attempt had to wait and repeat.
  EXPECT_TRUE(esperas().empty());
}

// Each refused write is followed by a wait of 400 ms times the attempt plus a random part below
// 800 ms. The random value 0 gives 400, 800, 1200, 1600 and 2000; 1799 leaves 199 after the
// remainder, so 599, 999, 1399, 1799 and 2199.
TEST_F(NubeConectada, QuitarEquipoSeRindeTrasCincoCambiosAjenosConEsperasCrecientes) {
  conectar();
  for (const std::uint32_t azar_dado : {0u, 1799u}) {
    SCOPED_TRACE(azar_dado);
    azar = azar_dado;
    Indice indice = indice_nuevo();
    indice.equipos = {{"a", {"Mesa", 10}}, {"b", {"Portátil", 20}}};
    poner_indice(indice);
    // The recorded waits pile up over both rounds, so only those after this point are compared.
    const auto antes = esperas().size();
    // A 412 says that the file no longer is the version the write was meant for, as when another
    // computer has just changed it. One is queued for each of the five attempts.
    for (int i = 0; i < 5; ++i)
      d.fallar({.metodo = "PUT", .ruta = ":/content", .estado = 412, .cuerpo = std::nullopt});

    const auto r = invocar("nube_quitar_equipo", {{"id", "b"}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Otro equipo está cambiando tu nube a la vez: se volverá a intentar más tarde.");
    const auto todas = esperas();
    const std::vector<std::chrono::milliseconds> vistas(todas.begin() + static_cast<std::ptrdiff_t>(antes), todas.end());
    std::vector<std::chrono::milliseconds> esperadas;
    for (int intento = 1; intento <= 5; ++intento)
      esperadas.push_back(std::chrono::milliseconds(400 * intento + azar_dado % 800));
    EXPECT_EQ(vistas, esperadas);
    // All five refusals were used up, so it neither gave up early nor, as the error above shows,
    // tried a sixth time and succeeded.
    EXPECT_EQ(d.fallas_pendientes(), 0u);
    EXPECT_EQ(indice_en_nube().equipos.count("b"), 1u);
  }
}

// The devices come as an array of pairs sorted by id, and the account read from the drive is also
// stored, so that the state command can show it later without a request.
TEST_F(NubeConectada, DetallesDanLaCuentaYLosEquiposEnOrdenDeSusIdsYGuardanLaCuenta) {
  conectar();
  // The two names differ to show which one is taken: the answer holds the address and not "Ana".
  d.fijar_cuenta(json::parsear(R"({"displayName":"Ana","userPrincipalName":"ana@contoso.com"})").value(),
                 json::parsear(R"({"quota":{"used":1234,"total":5000}})").value());
  // Registered in another order than their ids'.
  d.poner(std::string(nombre_indice),
          R"({"version": 1, "equipos": {"zz": {"nombre": "Z", "visto": 3}, "aa": {"nombre": "A", "visto": 1},)"
          R"( "mm": {"nombre": "M", "visto": 2}}})");
  const auto r = invocar("nube_detalles");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(json::compacto(*r),
            R"({"cuenta":{"nombre":"ana@contoso.com","usado":1234,"total":5000},"equipos":[["aa",{"nombre":"A",)"
            R"("visto":1}],["mm",{"nombre":"M","visto":2}],["zz",{"nombre":"Z","visto":3}]]})");
  const auto local = leer_estado_nube();
  EXPECT_EQ(local.cuenta, (Cuenta{"ana@contoso.com", 1234, 5000}));
  // The account has to reach the file too, not just the state in memory.
  EXPECT_EQ(leer_local(prueba::leer(archivo_estado())).value().cuenta, local.cuenta);
}

// Asking for the details first works off both queues, the deletions and the uploads, and only then
// reads the index, so the answer already shows what that work changed.
TEST_F(NubeConectada, DetallesReintentanLasColasAntesDeLeerElIndice) {
  conectar();
  d.fijar_cuenta(json::parsear(R"({"displayName":"Ana","userPrincipalName":"ana@contoso.com"})").value(),
                 json::parsear(R"({"quota":{"used":1,"total":2}})").value());
  // A cloud deletion that failed earlier, and a copy whose upload a closed program left queued.
  d.poner("Celeste/2024-01-01 10-00-00.zip", "zip");
  // A real file, because a queued upload keeps only the path and its bytes are read when it is
  // retried.
  const auto copia = t / "casa" / "copias" / "Hollow Knight" / "2024-02-02 10-00-00.zip";
  crear_archivo(copia, 1'000);
  ASSERT_TRUE(modificar_estado_nube([&](Local& l) {
    l.pendientes.push_back({"steam:1", "Celeste", "2024-01-01 10-00-00.zip"});
    l.subidas.push_back({"steam:2", "Hollow Knight", copia.string()});
  }));

  const auto r = invocar("nube_detalles");
  ASSERT_TRUE(r) << r.error();
  const auto local = leer_estado_nube();
  EXPECT_TRUE(local.pendientes.empty());
  EXPECT_TRUE(local.subidas.empty());
  EXPECT_FALSE(d.existe("Celeste/2024-01-01 10-00-00.zip"));
  EXPECT_TRUE(d.existe("Hollow Knight/2024-02-02 10-00-00.zip"));
  // The index was read after the upload registered this computer in it.
  ASSERT_EQ((*r)["equipos"].size(), 1u);
  // This test puts no index in the drive, so the single computer listed can only come from the
  // retried upload.
  EXPECT_EQ((*r)["equipos"][0][0], local.equipo_id);
  EXPECT_EQ((*r)["equipos"][0][1]["nombre"], "Mesa de prueba");
}

// The details succeed or fail as a whole: when either the account or the index cannot be read, the
// account stored earlier stays as it was.
TEST_F(NubeConectada, DetallesQueFallanNoTocanLaCuentaGuardada) {
  conectar();
  ASSERT_TRUE(modificar_estado_nube([](Local& l) { l.cuenta = Cuenta{"antes", 1, 2}; }));
  // The drive has a valid account that differs from the stored one, so in the row with the damaged
  // index a store made too early would show.
  d.fijar_cuenta(json::parsear(R"({"displayName":"Ana","userPrincipalName":"ana@contoso.com"})").value(),
                 json::parsear(R"({"quota":{"used":1,"total":2}})").value());
  struct Caso {
    const char* que;
    doble::Falla falla;
    std::optional<std::string> indice;
  };
  // A status of 0 means that the row injects no failed request; its failure comes from the index,
  // whose version is a text where a number belongs.
  const Caso casos[] = {
      {"la cuenta", {.metodo = "GET", .ruta = "/v1.0/me", .estado = 500, .cuerpo = std::nullopt}, std::nullopt},
      {"un índice dañado", {.metodo = "", .ruta = "", .estado = 0, .cuerpo = std::nullopt}, "{\"version\": \"uno\"}"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    if (c.falla.estado)
      d.fallar(c.falla);
    if (c.indice)
      d.poner(std::string(nombre_indice), *c.indice);
    const auto r = invocar("nube_detalles");
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().empty());
    EXPECT_EQ(leer_estado_nube().cuenta, (Cuenta{"antes", 1, 2}));
  }
}

}  // namespace
}  // namespace zidivur::nube::prueba_comandos
