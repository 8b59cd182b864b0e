// The cloud card's commands through the command table: the answers' exact shapes, the immediate changes of
// "nube.json", and the refusals that must come before any request.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "general/general.h"
#include "nube/acceso/acceso.h"
#include "nube_conectada.h"
#include "nucleo/reloj.h"
#include "zip_prueba.h"

namespace zidivur::nube::prueba_comandos {
namespace {

namespace fs = std::filesystem;
using prueba::invocar;

// Compares the whole compact JSON text, so the order of the members counts as much as their
// values. The rows cover a computer without a drive, one with a stored account, and one connected
// whose account is not known yet. The last check shows that none of these answers needed a
// request.
TEST_F(NubeConectada, ElEstadoListaSusMiembrosEnOrdenConYSinCuenta) {
  struct Caso {
    bool conectada;
    std::optional<Cuenta> cuenta;
    bool sincronizar;
    std::string esperado;  // with <id> for this computer's identity
  };
  const Caso casos[] = {
      {false, std::nullopt, true,
       R"({"proveedor":null,"proveedor_nombre":"","cuenta":null,"sincronizar":true,"equipo_id":"<id>",)"
       R"("equipo_nombre":"Mesa de prueba","max_equipos":99})"},
      // An account stored by an earlier sign-in and never read again is still shown, as stored.
      {true, Cuenta{"ana@contoso.com", 1234, 5000}, false,
       R"({"proveedor":"onedrive","proveedor_nombre":"OneDrive","cuenta":{"nombre":"ana@contoso.com","usado":1234,)"
       R"("total":5000},"sincronizar":false,"equipo_id":"<id>","equipo_nombre":"Mesa de prueba","max_equipos":99})"},
      {true, std::nullopt, true,
       R"({"proveedor":"onedrive","proveedor_nombre":"OneDrive","cuenta":null,"sincronizar":true,"equipo_id":"<id>",)"
       R"("equipo_nombre":"Mesa de prueba","max_equipos":99})"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.esperado);
    // Clears the token and the account the previous row left, since only the rows with `conectada`
    // connect again.
    ASSERT_TRUE(desconectar_estado_nube());
    if (c.conectada)
      conectar();
    // Written after connecting, so the account and the switch the command finds are the row's own,
    // whatever connecting left there.
    ASSERT_TRUE(modificar_estado_nube([&](Local& l) {
      l.cuenta = c.cuenta;
      l.sincronizar = c.sincronizar;
    }));
    const auto r = invocar("nube_estado");
    ASSERT_TRUE(r) << r.error();
    auto esperado = c.esperado;
    // The identity is only known at run time, so it takes the place of the four-character marker.
    // Each row holds that marker once; a row without it would make replace throw, as find would
    // return npos.
    esperado.replace(esperado.find("<id>"), 4, leer_estado_nube().equipo_id);
    EXPECT_EQ(json::compacto(*r), esperado);
  }
  EXPECT_TRUE(pedidas().empty());
}

// A name that differs in case, has a trailing space, is the shown name "OneDrive" or is empty gets
// the same refusal. The checks after the loop show that the name is judged before a sign-in
// begins: no request, no event and no token.
TEST_F(NubeConectada, ConectarSoloAceptaLosNombresExactos) {
  for (const char* nombre : {"Google", "GOOGLE", "google ", "OneDrive", "gdrive", ""}) {
    const auto r = invocar("nube_conectar", {{"proveedor", nombre}});
    ASSERT_FALSE(r) << nombre;
    EXPECT_EQ(r.error(), "Nube desconocida") << nombre;
  }
  EXPECT_TRUE(pedidas().empty());
  EXPECT_TRUE(eventos().empty());
  EXPECT_FALSE(leer_estado_nube().token);
}

// The second call finds nothing connected, yet it must succeed, send its event and raise the
// generation just like the first.
TEST_F(NubeConectada, DesconectarDosVecesAvisaDosVecesYConservaIdentidadEInterruptor) {
  conectar();
  // Fills what disconnecting has to clear, the account and the queued deletion, and moves the
  // switch to false, because a connected computer has it on and a reset to true would otherwise go
  // unnoticed.
  ASSERT_TRUE(modificar_estado_nube([](Local& l) {
    l.cuenta = Cuenta{"ana", 1, 2};
    l.sincronizar = false;
    l.pendientes.push_back({"steam:1", "Celeste", "2024-01-01 10-00-00.zip"});
  }));
  const auto antes = leer_estado_nube();
  const auto generacion = generacion_nube();

  for (int vez = 0; vez < 2; ++vez) {
    const auto r = invocar("nube_desconectar");
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->is_null());
  }

  EXPECT_EQ(eventos(), (std::vector<std::string>{R"(nube {"conectada":false})", R"(nube {"conectada":false})"}));
  // Each call moves the generation by one, which is what makes a connection opened earlier stale.
  EXPECT_EQ(generacion_nube(), generacion + 2);
  const auto despues = leer_estado_nube();
  EXPECT_FALSE(despues.token);
  EXPECT_FALSE(despues.cuenta);
  EXPECT_TRUE(despues.pendientes.empty());
  EXPECT_EQ(despues.equipo_id, antes.equipo_id);
  EXPECT_FALSE(despues.sincronizar);
  // The file says the same, so the next start finds this computer signed out with the same identity.
  const auto en_disco = leer_local(prueba::leer(archivo_estado()));
  ASSERT_TRUE(en_disco) << en_disco.error();
  EXPECT_EQ(*en_disco, despues);
  // Nothing in the drive changes: the computer keeps its place in the index.
  EXPECT_TRUE(pedidas().empty());
  // And the next operation finds no drive.
  EXPECT_EQ(invocar("nube_detalles").error(), "No hay ninguna nube conectada");
}

// Connecting leaves the switch on, so starting with false makes the first call a real change; the
// row then goes back and forth to try both directions.
TEST_F(NubeConectada, SincronizarCambiaElInterruptorSinAvisarNiPedir) {
  conectar();
  for (const bool si : {false, true, false}) {
    const auto r = invocar("nube_sincronizar", {{"si", si}});
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->is_null());
    EXPECT_EQ(leer_estado_nube().sincronizar, si);
    // Parses the file as well, so a change kept only in memory would fail here.
    EXPECT_EQ(leer_local(prueba::leer(archivo_estado())).value().sincronizar, si);
  }
  // Switching sync off is not a disconnect: the token stays.
  EXPECT_TRUE(leer_estado_nube().token);
  EXPECT_TRUE(eventos().empty());
  EXPECT_TRUE(pedidas().empty());
}

// Missing arguments and arguments of another type are refused alike. Only the refusal and its lack
// of effects are checked, not the text of the error.
TEST_F(NubeConectada, UnArgumentoQueFaltaODeOtroTipoRechazaSinCambiarNada) {
  conectar();
  const std::pair<const char*, json::Valor> casos[] = {
      {"nube_sincronizar", json::Valor::object()},
      {"nube_sincronizar", {{"si", "no"}}},
      {"nube_quitar_equipo", {{"id", 5}}},
      {"nube_remota", json::Valor::object()},
  };
  for (const auto& [comando, args] : casos) {
    const auto r = invocar(comando, args);
    EXPECT_FALSE(r) << comando << ' ' << json::compacto(args);
  }
  // Still on after the row that passes the string "no": a text must not be taken for a false
  // value.
  EXPECT_TRUE(leer_estado_nube().sincronizar);
  EXPECT_TRUE(pedidas().empty());
}

// "nube.json" replaced by a folder: the atomic write cannot rename over it.
TEST_F(NubeConectada, UnaEscrituraFallidaDeNubeJsonFallaElCambioYNoCambiaNada) {
  const std::pair<const char*, json::Valor> casos[] = {
      {"nube_desconectar", json::Valor::object()},
      {"nube_sincronizar", {{"si", false}}},
  };
  for (const auto& [comando, args] : casos) {
    SCOPED_TRACE(comando);
    conectar();
    // Taken after connecting, because connecting changes the state and the generation itself.
    const auto antes = leer_estado_nube();
    const auto generacion = generacion_nube();
    fs::remove(archivo_estado());
    fs::create_directory(archivo_estado());
    {
      reloj::RelojFalso reloj;  // the write's own retries wait on it
      const auto r = invocar(comando, args);
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), general::texto_no_guardado());
    }
    // Memory must not get ahead of the disk. If a failed disconnect dropped the token only in
    // memory, the next start would read the old file and find the drive connected again.
    EXPECT_EQ(leer_estado_nube(), antes);
    EXPECT_EQ(generacion_nube(), generacion);
    EXPECT_TRUE(eventos().empty());
    // An empty folder goes with a plain remove, which leaves the path free for the next round to
    // write its file.
    fs::remove(archivo_estado());
  }
}

TEST_F(NubeConectada, RestaurarYAntesDeJugarRechazanAntesDeCualquierPeticion) {
  conectar();
  juego("steam:1", "Celeste");
  Indice indice = indice_nuevo();
  // A copy from another computer is waiting in the index, so the refusal of steam:1 cannot come
  // from having nothing to restore.
  indice.juegos["steam:1"] = {"2024-01-01 10-00-00.zip", "Celeste", 1'800'000'000, "otro", "Portátil", 10};
  poner_indice(indice);
  rozovaz::fijar_juegos_en_marcha({.esta_jugando = [](std::string_view id) { return id == "steam:1"; },
                                   .alguno = [] { return true; }});
  // Forgets what the setup may have recorded, so the final check counts the commands' requests
  // alone.
  d.limpiar_registro();

  struct Caso {
    const char* comando;
    const char* id;
    const char* error;
  };
  // steam:1 is in the library and running, so it gets as far as the check for a running game;
  // steam:404 is in no library and must be refused by its id, although a game is running.
  const Caso casos[] = {
      {"nube_restaurar", "steam:1", "Cierra el juego antes de restaurar una copia"},
      {"nube_restaurar", "steam:404", "No se encuentra el juego steam:404"},
      {"nube_antes_de_jugar", "steam:404", "No se encuentra el juego steam:404"},
  };
  for (const auto& c : casos) {
    const auto r = invocar(c.comando, {{"id", c.id}});
    ASSERT_FALSE(r) << c.comando << ' ' << c.id;
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_TRUE(pedidas().empty());
  EXPECT_TRUE(eventos().empty());
}

// Runs the same restore twice, first with no copy in the index and then with one, so the slots run
// counted at the end can only belong to the success.
TEST_F(NubeConectada, RestaurarTraeLaCopiaYSoloTrasElExitoSincronizaLosHuecos) {
  conectar();
  juego("steam:1", "Juego");
  const auto partidas = t / "casa" / "Juego" / "Saves";
  fs::create_directories(partidas);
  // A save with other contents is already there, so the restore has to replace it and not merely
  // create it.
  prueba::escribir(partidas / "a.sav", "de antes");
  ASSERT_TRUE(ubicaciones::modificar_ajustes_copias([&](ubicaciones::AjustesCopias& a) {
    a.carpeta = (t / "casa" / "copias").string();
    a.manuales["steam:1"] = {partidas.string()};
    a.config = false;
  }));
  const std::string archivo = "2024-05-01 18-30-05 manual.zip";
  const auto hecho = t / "hecho.zip";
  // The archive's own list names the saves folder as its only place, and "partes/0" holds the
  // files of that first place. So "partes/0/a.sav" has to land on "a.sav" in the saves folder.
  prueba::hacer_zip(hecho, {{.nombre = "corvalen.json", .datos = prueba::indice_con({partidas.string()})},
                            {.nombre = "partes/0/a.sav", .datos = "de la nube"}});

  // No copy in the index yet: the restore fails and no slots run starts.
  poner_indice(indice_nuevo());
  auto r = invocar("nube_restaurar", {{"id", "steam:1"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Este juego no tiene copias en la nube");
  EXPECT_EQ(corridas(), 0);

  Indice indice = indice_nuevo();
  // The entry has to agree with the drive: the size is that of the real archive, and the folder
  // and file name together give the path where the bytes are put below.
  indice.juegos["steam:1"] = {archivo, "Juego", 1'700'000'000, "otro", "Portátil", fs::file_size(hecho)};
  poner_indice(indice);
  d.poner("Juego/" + archivo, prueba::leer(hecho));
  r = invocar("nube_restaurar", {{"id", "steam:1"}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->is_null());
  EXPECT_EQ(prueba::leer(partidas / "a.sav"), "de la nube");
  // It was 0 after the failure, so this is exactly one run for the one restore that worked.
  EXPECT_EQ(corridas(), 1);
}

// Cancelling with no sign-in under way is a success with a null answer, not an error, and neither
// the stored state nor the events show it.
TEST_F(NubeConectada, CancelarSinInicioEnCursoNoHaceNadaVisible) {
  const auto antes = leer_estado_nube();
  const auto r = invocar("nube_cancelar_conectar");
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(r->is_null());
  EXPECT_EQ(leer_estado_nube(), antes);
  EXPECT_TRUE(eventos().empty());
  // Puts the cancel flag back down, so a cancel asked for here cannot reach a later sign-in.
  cancelar_inicio().store(false);
}

}  // namespace
}  // namespace zidivur::nube::prueba_comandos
