// The sync runs against each drive's stand-in, with two computers sharing one account: the copy run and its
// trimming, the slots run, pins and deletions, the device limit, conflicts on the index, a rejected token,
// and the queue of uploads a failed or throttled run leaves behind.
#include "nube/sincronizacion/sincronizacion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <thread>
#include <tuple>

#include "corridas_prueba.h"
#include "nube/conexion.h"
#include "nucleo/reloj.h"
#include "rozovaz/huecos.h"
#include "rozovaz/nube_entregas.h"
#include "tiendas/juego.h"

namespace zidivur::nube {
namespace {

using namespace prueba_corridas;
using namespace std::chrono_literals;

// --- What needs no drive.

TEST(NombreDelEquipo, VariableRecortadaSiNoElArchivoDelAnfitrionSiNoEsteEquipo) {
  // The expected host name is read here rather than written down, so the last case holds on any
  // machine. getline drops the newline, and if the file cannot be opened the string stays empty,
  // which that case turns into "Este equipo".
  std::ifstream f("/proc/sys/kernel/hostname");
  std::string anfitrion;
  std::getline(f, anfitrion);
  struct Caso {
    std::optional<std::string> variable;
    std::string esperado;
  };
  const Caso casos[] = {
      {"  PC-Ana \n", "PC-Ana"},
      {"Sala", "Sala"},
      {" \t ", "Este equipo"},  // blank: the host name is not asked
      {std::nullopt, anfitrion.empty() ? "Este equipo" : anfitrion},
  };
  for (const auto& c : casos) {
    prueba::Variable v{"COMPUTERNAME", c.variable};
    EXPECT_EQ(nombre_del_equipo(), c.esperado) << c.variable.value_or("(sin variable)");
  }
}

TEST(RegistrarEquipo, AnadeRefrescaOSeNiegaAlCentesimo) {
  prueba::Variable v{"COMPUTERNAME", "Nuevo"};
  Indice i;
  // Ids e00 to e98 and names "PC 00" to "PC 98": the two padded digits make text order equal
  // number order, which the start and end of the message checked below depend on.
  for (int k = 0; k < 99; ++k) {
    char id[8], nombre[8];
    std::snprintf(id, sizeof id, "e%02d", k);
    std::snprintf(nombre, sizeof nombre, "PC %02d", k);
    i.equipos[id] = Equipo{nombre, 5};
  }
  auto lleno = i;
  // The index is full with 99 entries and "zz" is not among them, so it is refused. The comparison
  // with i shows that a refusal leaves the index it was given exactly as it was, with no
  // half-added entry.
  const auto negado = registrar_equipo(lleno, "zz", max_equipos, 9);
  ASSERT_FALSE(negado);
  EXPECT_EQ(lleno, i);
  const auto& m = negado.error();
  EXPECT_TRUE(m.starts_with("ZidiVur sincroniza hasta 99 equipos y ya están PC 00, PC 01, ")) << m;
  EXPECT_TRUE(m.ends_with("PC 97, PC 98. Quita uno en RozoVaz → Nube para usar este.")) << m;

  auto conocido = i;  // already one of the 99: refreshed
  ASSERT_TRUE(registrar_equipo(conocido, "e50", max_equipos, 9));
  EXPECT_EQ(conocido.equipos.at("e50"), (Equipo{"Nuevo", 9}));
  // With e00 gone 98 entries remain, so "zz" takes the 99th and last place. The name stored comes
  // from COMPUTERNAME and the date is the call's last argument, 7 here and 9 above.
  i.equipos.erase("e00");
  ASSERT_TRUE(registrar_equipo(i, "zz", max_equipos, 7));
  EXPECT_EQ(i.equipos.at("zz"), (Equipo{"Nuevo", 7}));
}

TEST(Recorte, TresPorGrupoSinContarLasFijadas) {
  const std::vector<std::string> nombres = {
      "2024-01-01 10-00-00 manual.zip", "2024-01-02 10-00-00 manual.zip", "2024-01-03 10-00-00 manual.zip",
      "2024-01-04 10-00-00 manual.zip", "2024-01-09 10-00-00 manual.zip",
      "2024-01-05 10-00-00 manual [Hueco 2].zip", "2024-01-06 10-00-00 manual [Hueco 2].zip",
      "2024-01-07 10-00-00 durante la partida.zip", "2024-01-08 10-00-00 durante la partida.zip",
      "2023-12-01 10-00-00 manual.zip", "2023-12-02 10-00-00 manual.zip", "notas.txt"};
  std::vector<ArchivoRemoto> listado;
  for (const auto& n : nombres)
    listado.push_back({n, 1});
  // The two lists are two sources of pins, and a name in either is left out. Of the 12 names, two
  // are pinned and notas.txt is not a copy, so 9 can be trimmed: five manual ones without a slot,
  // two of slot 2 and two made during play.
  const auto recortables =
      copias_recortables(listado, {"2023-12-01 10-00-00 manual.zip"}, {"2023-12-02 10-00-00 manual.zip"});
  EXPECT_EQ(recortables.size(), 9u);
  // The manual group without a slot has five copies, of 1, 2, 3, 4 and 9 January. The newest three
  // stay, so the 2nd and the 1st go, listed newest first. The other two groups hold two each and
  // lose nothing.
  EXPECT_EQ(copias_sobrantes(recortables),
            (std::vector<std::string>{"2024-01-02 10-00-00 manual.zip", "2024-01-01 10-00-00 manual.zip"}));
  // A fourth copy of slot 2 and of the in-game group each lose their oldest; slot 1's mark groups with none.
  EXPECT_EQ(copias_sobrantes({"d [Hueco 2].zip", "c [Hueco 2].zip", "b [Hueco 2].zip", "a [Hueco 2].zip",
                              "a [Hueco 1].zip", "b.zip", "c.zip", "d.zip", "d durante la partida.zip"}),
            (std::vector<std::string>{"a [Hueco 2].zip", "a [Hueco 1].zip"}));
}

// --- Runs on each drive.

rozovaz::Archivo huecos_con(std::vector<rozovaz::Hueco> lista) {
  rozovaz::Archivo a;
  a.lista = std::move(lista);
  return a;
}

// The test parameter is the drive: it is handed to the base, so a test body never has to name one.
// EnOneDrive derives from this class to share the helpers while running on a list of drives of its
// own.
class Corridas : public ConEquipos<> {
 protected:
  Corridas() : ConEquipos(GetParam()) {}

  static tiendas::Juego juego(std::string id = "steam:1", std::string nombre = "Juego") {
    tiendas::Juego j;
    j.id = std::move(id);
    j.nombre = std::move(nombre);
    return j;
  }
  // Reads the stored state anew on each call, so ask again after every run: a result kept from
  // before does not follow the queue.
  std::vector<Subida> subidas() { return leer_estado_nube().subidas; }
};

TEST_P(Corridas, DosEquiposSubenSusCopiasAlMismoIndice) {
  const auto de_a = copia(a, "Juego", "2024-05-01 10-00-00 manual.zip", "copia de A");
  // The checks come straight after the call, with no waiting, so they need the run to be over when
  // it returns. Tests that want real threads, or no thread at all, change that with
  // fijar_lanzador.
  sincronizar_nube("steam:1", "Juego", de_a, {});
  EXPECT_EQ(eventos(), (std::vector<std::string>{R"(nube {"subiendo":"steam:1","nombre":"Juego"})",
                                                 R"(nube {"subida":"steam:1","nombre":"Juego"})"}));
  EXPECT_EQ(d.contenido("Juego/2024-05-01 10-00-00 manual.zip"), "copia de A");
  auto i = en_la_nube();
  ASSERT_TRUE(i.juegos.contains("steam:1"));
  const auto primera = i.juegos.at("steam:1");
  EXPECT_EQ(primera.archivo, "2024-05-01 10-00-00 manual.zip");
  EXPECT_EQ(primera.carpeta, "Juego");
  EXPECT_EQ(primera.equipo, a.id);
  EXPECT_EQ(primera.equipo_nombre, "PC-Ana");
  // The text "copia de A" is 10 bytes long.
  EXPECT_EQ(primera.tamano, 10u);
  // The date is not known beforehand, so a floor is checked: as Unix seconds 1,600,000,000 falls
  // in September 2020, and an entry left at 0 would fail.
  EXPECT_GT(primera.fecha, 1'600'000'000u);
  EXPECT_EQ(i.equipos.at(a.id).nombre, "PC-Ana");
  EXPECT_TRUE(subidas().empty());

  // From here the runs act as the second computer against the same drive. The events are cleared
  // so that what is read later belongs to this run.
  ser(b);
  olvidar_eventos();
  const auto de_b = copia(b, "Juego", "2024-05-02 10-00-00 manual.zip", "la de B");
  sincronizar_nube("steam:1", "Juego", de_b, {});
  i = en_la_nube();
  EXPECT_EQ(i.juegos.at("steam:1").archivo, "2024-05-02 10-00-00 manual.zip");
  EXPECT_EQ(i.juegos.at("steam:1").equipo_nombre, "PC-Bea");
  EXPECT_EQ(i.equipos.size(), 2u);
  EXPECT_EQ(i.equipos.at(a.id).nombre, "PC-Ana");  // the other computer's entry stays
  // Two copies in the group are under the limit of three, so the second computer's run trims
  // nothing of the first one's.
  EXPECT_TRUE(d.existe("Juego/2024-05-01 10-00-00 manual.zip"));
  EXPECT_EQ(eventos().back(), R"(nube {"subida":"steam:1","nombre":"Juego"})");
}

TEST_P(Corridas, ElRecorteDejaTresPorGrupoYRespetaLasFijadas) {
  for (const auto* n : {"2024-01-01 10-00-00 manual.zip", "2024-01-02 10-00-00 manual.zip",
                        "2024-01-03 10-00-00 manual.zip", "2024-01-04 10-00-00 manual.zip",
                        "2024-01-05 10-00-00 manual [Hueco 2].zip", "2024-01-06 10-00-00 manual [Hueco 2].zip",
                        "2024-01-07 10-00-00 durante la partida.zip", "2024-01-08 10-00-00 durante la partida.zip",
                        "2023-12-01 10-00-00 manual.zip", "2023-12-02 10-00-00 manual.zip"})
    d.poner(std::string("Juego/") + n, "vieja");
  // The pins reach the run by two roads: 2023-12-02 through the index in the cloud and 2023-12-01
  // through the list passed to the call. They are the oldest of their group, so they would be the
  // first to go if either road were ignored.
  Indice i = indice_nuevo();
  i.fijadas["steam:1"] = {"2023-12-02 10-00-00 manual.zip"};
  poner_indice(i);
  // Pinned on the other computer and present here: it becomes pinned here too.
  copia(a, "Juego", "2023-12-02 10-00-00 manual.zip");
  const auto nueva = copia(a, "Juego", "2024-01-09 10-00-00 manual.zip");
  // The new copy makes five unpinned manual ones without a slot, so the run must delete two, those
  // of 1 and 2 January. The slot 2 and in-game groups stay at two each.
  sincronizar_nube("steam:1", "Juego", nueva, {"2023-12-01 10-00-00 manual.zip"});

  EXPECT_FALSE(d.existe("Juego/2024-01-01 10-00-00 manual.zip"));
  EXPECT_FALSE(d.existe("Juego/2024-01-02 10-00-00 manual.zip"));
  for (const auto* n : {"2024-01-03 10-00-00 manual.zip", "2024-01-04 10-00-00 manual.zip",
                        "2024-01-09 10-00-00 manual.zip", "2024-01-05 10-00-00 manual [Hueco 2].zip",
                        "2024-01-06 10-00-00 manual [Hueco 2].zip", "2024-01-07 10-00-00 durante la partida.zip",
                        "2024-01-08 10-00-00 durante la partida.zip", "2023-12-01 10-00-00 manual.zip",
                        "2023-12-02 10-00-00 manual.zip"})
    EXPECT_TRUE(d.existe(std::string("Juego/") + n)) << n;
  // The pin taken from the index is written to this computer's settings, and the "rozovaz" event
  // below tells of the change. The pin that came as an argument is not written there by the run.
  EXPECT_EQ(ubicaciones::leer_ajustes_copias().fijadas.at("steam:1"),
            std::vector<std::string>{"2023-12-02 10-00-00 manual.zip"});
  // The events are kept in one vector because the iterator found and the end it is compared with
  // must come from the same container.
  const auto vistos = eventos();
  EXPECT_NE(std::ranges::find(vistos, R"(rozovaz {"id":"steam:1"})"), vistos.end());
}

TEST_P(Corridas, SinSincronizarLaCopiaNoHaceNadaPeroFijarYBorrarLleganALaNube) {
  // The second argument is whether there is an account and the third whether copies are synced:
  // here an account with syncing off, and further down the reverse.
  ser(a, true, false);
  d.poner("Juego/x.zip", "x");
  d.limpiar_registro();
  sincronizar_nube("steam:1", "Juego", copia(a, "Juego", "2024-01-01 10-00-00 manual.zip"), {});
  EXPECT_TRUE(eventos().empty());
  EXPECT_TRUE(d.registro().empty());
  // A copy made with syncing off is not queued either, so turning syncing on later does not send
  // it from the queue.
  EXPECT_TRUE(subidas().empty());

  sincronizar_fijada("steam:1", "x.zip", true);
  EXPECT_EQ(en_la_nube().fijadas.at("steam:1"), std::vector<std::string>{"x.zip"});
  sincronizar_fijada("steam:1", "x.zip", false);
  // Removing a game's last pin removes its key as well, rather than leaving an empty list in the
  // index.
  EXPECT_FALSE(en_la_nube().fijadas.contains("steam:1"));
  hilo_borrar_copia_nube({"steam:1", "Juego", "x.zip"});
  EXPECT_FALSE(d.existe("Juego/x.zip"));
  EXPECT_TRUE(eventos().empty());

  // Without an account nothing goes anywhere.
  ser(a, false, true);
  d.poner("Juego/y.zip", "y");
  d.limpiar_registro();
  sincronizar_fijada("steam:1", "y.zip", true);
  hilo_borrar_copia_nube({"steam:1", "Juego", "y.zip"});
  sincronizar_nube("steam:1", "Juego", copia(a, "Juego", "2024-01-02 10-00-00 manual.zip"), {});
  EXPECT_TRUE(d.registro().empty());
  EXPECT_TRUE(leer_estado_nube().pendientes.empty());
}

// Every TEST_P of Corridas runs once for each of these three drives, so what it expects must hold
// on all of them.
INSTANTIATE_TEST_SUITE_P(, Corridas,
                         testing::Values(Proveedor::onedrive, Proveedor::dropbox, Proveedor::google),
                         nombre_de_prueba);

// --- The rest on one drive: what they check is above the provider layer.

class EnOneDrive : public Corridas {};

// An index that 99 other devices fill, and the notice this one gets.
std::pair<Indice, std::string> indice_lleno() {
  // The message is built from the same names, in the same order and with the same separators as
  // the one the refusal gives, because the tests compare it whole. The first name takes no comma
  // before it.
  Indice i = indice_nuevo();
  std::string otros;
  for (int k = 0; k < 99; ++k) {
    char id[8], nombre[8];
    std::snprintf(id, sizeof id, "e%02d", k);
    std::snprintf(nombre, sizeof nombre, "PC %02d", k);
    i.equipos[id] = Equipo{nombre, 5};
    otros += (k ? ", " : "") + std::string(nombre);
  }
  return {i, "ZidiVur sincroniza hasta 99 equipos y ya están " + otros +
                 ". Quita uno en RozoVaz → Nube para usar este."};
}

TEST_P(EnOneDrive, ElCentesimoEquipoNoSubeYLoAvisaUnaVez) {
  const auto [i, mensaje] = indice_lleno();
  poner_indice(i);
  sincronizar_nube("steam:1", "Juego", copia(a, "Juego", "2024-01-01 10-00-00 manual.zip"), {});
  // An ASSERT, because the next line indexes the second event. The first one is "subiendo", which
  // is sent before the limit is found out.
  ASSERT_EQ(eventos().size(), 2u);
  EXPECT_EQ(eventos()[1], "nube " + json::compacto({{"error", mensaje}, {"id", "steam:1"}, {"nombre", "Juego"}}));
  // The refusal comes before the archive travels: no PUT for the copy reaches the drive.
  EXPECT_TRUE(pedidas("PUT", "manual.zip").empty());
  olvidar_eventos();
  sincronizar_nube("steam:1", "Juego", copia(a, "Juego", "2024-01-02 10-00-00 manual.zip"), {});
  EXPECT_EQ(eventos(), std::vector<std::string>{R"(nube {"subiendo":"steam:1","nombre":"Juego"})"});

  // The slots run says it every time.
  ASSERT_TRUE(rozovaz::guardar_huecos(a.copias() / "Juego" / "Huecos",
                                      huecos_con({{1, "Hueco 1", 100, 3}})));
  prueba::escribir(a.copias() / "Juego" / "Huecos" / "Hueco 1.zip", "h1!");
  // Unlike the copy run, the slots run sends no "subiendo", and it gives the error on both passes.
  for (int vez = 0; vez < 2; ++vez) {
    olvidar_eventos();
    lanzar_sincronizacion(juego(), std::nullopt);
    EXPECT_EQ(eventos(), std::vector<std::string>{
                             "nube " + json::compacto({{"error", mensaje}, {"id", "steam:1"}, {"nombre", "Juego"}})});
  }
  // None of the refused runs changed the index: it is still the one put there at the start,
  // without this computer.
  EXPECT_EQ(en_la_nube(), i);
}

// A run whose copy a newer queued one of its game replaced uploads the queue instead: its device-limit notice
// is the same once-only notice.
TEST_P(EnOneDrive, ElAvisoDelLimiteDesdeLaColaTambienSaleUnaVez) {
  const auto [i, mensaje] = indice_lleno();
  poner_indice(i);
  const auto nueva = copia(a, "Juego", "2024-01-09 10-00-00 manual.zip");
  ASSERT_TRUE(modificar_estado_nube([&](Local& l) { l.subidas = {{"steam:1", "Juego", nueva.string()}}; }));
  const auto error = "nube " + json::compacto({{"error", mensaje}, {"id", "steam:1"}, {"nombre", "Juego"}});
  for (int vez = 0; vez < 2; ++vez) {
    olvidar_eventos();
    // The passes give copies of 1 and 2 January, both older than the one of the 9th in the queue,
    // so the queued one is what each run tries to upload.
    const auto vieja = copia(a, "Juego", "2024-01-0" + std::to_string(vez + 1) + " 10-00-00 manual.zip");
    sincronizar_nube("steam:1", "Juego", vieja, {});
    std::vector<std::string> esperados{R"(nube {"subiendo":"steam:1","nombre":"Juego"})"};
    if (vez == 0)
      esperados.push_back(error);
    EXPECT_EQ(eventos(), esperados) << vez;
  }
  // A refused upload stays queued, and it is still the newest copy: neither older one replaced it
  // or was added beside it.
  EXPECT_EQ(subidas(), (std::vector<Subida>{{"steam:1", "Juego", nueva.string()}}));
  EXPECT_TRUE(pedidas("PUT", "manual.zip").empty());
}

TEST_P(EnOneDrive, DosJuegosEnCarpetasQueSoloDifierenEnMayusculasNoSeRecortan) {
  // With the new copy the group would hold six and lose three. But steam:2 is indexed in "JUEGO",
  // which is the same folder to a drive that ignores case, so the old copies could belong to
  // either game and none is deleted.
  for (int k = 1; k <= 5; ++k)
    d.poner("Juego/2024-01-0" + std::to_string(k) + " 10-00-00 manual.zip", "v");
  Indice i = indice_nuevo();
  i.juegos["steam:2"] = Remota{"2024-01-01 10-00-00 manual.zip", "JUEGO", 1, "x", "X", 1};
  poner_indice(i);
  sincronizar_nube("steam:1", "Juego", copia(a, "Juego", "2024-01-09 10-00-00 manual.zip"), {});
  EXPECT_EQ(en_la_nube().juegos.at("steam:1").archivo, "2024-01-09 10-00-00 manual.zip");
  EXPECT_TRUE(pedidas("DELETE").empty());
  for (int k = 1; k <= 5; ++k)
    EXPECT_TRUE(d.existe("Juego/2024-01-0" + std::to_string(k) + " 10-00-00 manual.zip"));
}

TEST_P(EnOneDrive, HuecosSinFechaOSinArchivoNoSubenRenombrarNoSubeYBorrarQuedaApuntado) {
  const auto huecos = a.copias() / "Juego" / "Huecos";
  // Each slot gives its number, name, date and size. Slot 2 has a file but date 0, and slot 5 has
  // a date but no file, so both stay behind; slots 1 and 3 have the two things and go up.
  auto archivo = huecos_con(
      {{1, "Hueco 1", 100, 3}, {2, "Vacío", 0, 0}, {3, "Jefe final", 200, 4}, {5, "Sin archivo", 300, 4}});
  ASSERT_TRUE(rozovaz::guardar_huecos(huecos, archivo));
  prueba::escribir(huecos / "Hueco 1.zip", "h1!");
  prueba::escribir(huecos / "Hueco 2.zip", "h2");
  prueba::escribir(huecos / "Hueco 3.zip", "h3!!");
  lanzar_sincronizacion(juego(), std::nullopt);
  EXPECT_EQ(eventos(), std::vector<std::string>{R"(nube {"subida":"steam:1","nombre":"Juego","huecos":true})"});
  EXPECT_TRUE(d.existe("Juego/Huecos/Hueco 1.zip"));
  EXPECT_TRUE(d.existe("Juego/Huecos/Hueco 3.zip"));
  EXPECT_FALSE(d.existe("Juego/Huecos/Hueco 2.zip"));
  EXPECT_FALSE(d.existe("Juego/Huecos/Hueco 5.zip"));
  auto remotos = en_la_nube().huecos.at("steam:1");
  EXPECT_EQ(remotos.carpeta, "Juego");
  // Slots 2 and 5 are absent from the index as well as from the drive, so the second entry of the
  // list is slot 3.
  ASSERT_EQ(remotos.lista.size(), 2u);
  EXPECT_EQ(remotos.lista[1], (HuecoRemoto{3, "Jefe final", 200, 4, a.id, "PC-Ana"}));

  // Nothing new: no event, no upload, no index write.
  olvidar_eventos();
  d.limpiar_registro();
  lanzar_sincronizacion(juego(), std::nullopt);
  EXPECT_TRUE(eventos().empty());
  EXPECT_TRUE(pedidas("PUT").empty());

  // A new name only: the index changes, the archive does not travel.
  archivo.lista[0].nombre = "Antes del jefe";
  ASSERT_TRUE(rozovaz::guardar_huecos(huecos, archivo));
  lanzar_sincronizacion(juego(), std::nullopt);
  // The index itself travels by PUT, so the count is narrowed to the slot archives. The slot's
  // date is still 100, and a change of name alone does not send its file again.
  EXPECT_TRUE(pedidas("PUT", "Hueco").empty());
  EXPECT_EQ(en_la_nube().huecos.at("steam:1").lista[0].nombre, "Antes del jefe");

  // Slot 3 deleted here: gone from the cloud and remembered as deleted.
  archivo.lista.erase(archivo.lista.begin() + 2);
  ASSERT_TRUE(rozovaz::guardar_huecos(huecos, archivo));
  std::filesystem::remove(huecos / "Hueco 3.zip");
  // Taken before the run, so that the date of the deletion, which comes from the clock, can be
  // checked from below.
  const auto antes = static_cast<std::uint64_t>(reloj::unix_segundos());
  // The second argument is the number of the slot just deleted; the other runs pass none. Without
  // it the run could not tell a deleted slot from one this computer never had.
  lanzar_sincronizacion(juego(), 3);
  EXPECT_FALSE(d.existe("Juego/Huecos/Hueco 3.zip"));
  remotos = en_la_nube().huecos.at("steam:1");
  ASSERT_EQ(remotos.lista.size(), 1u);
  EXPECT_EQ(remotos.lista[0].n, 1u);
  ASSERT_EQ(remotos.borrados.size(), 1u);
  EXPECT_EQ(remotos.borrados[0].n, 3u);
  EXPECT_GE(remotos.borrados[0].fecha, antes);

  // The other computer's older slot 3 does not come back.
  ser(b);
  const auto suyos = b.copias() / "Juego" / "Huecos";
  // This slot 3 is dated 150, far before the recorded deletion, which carries the current time.
  // The deletion is the later of the two, so the slot is not uploaded again.
  ASSERT_TRUE(rozovaz::guardar_huecos(suyos, huecos_con({{3, "Viejo", 150, 2}})));
  prueba::escribir(suyos / "Hueco 3.zip", "vi");
  d.limpiar_registro();
  lanzar_sincronizacion(juego(), std::nullopt);
  EXPECT_TRUE(pedidas("PUT", "Hueco").empty());
  EXPECT_FALSE(d.existe("Juego/Huecos/Hueco 3.zip"));
}

TEST_P(EnOneDrive, BorrarLaCopiaApuntadaReapuntaALaMasNuevaYLaUltimaQuitaLaEntrada) {
  // The date given to the entry is worked out from the copy's name in local time, so the zone is
  // fixed, and tzset makes the C library take it up. Otherwise the number expected below would
  // change with the machine.
  prueba::Variable tz{"TZ", "UTC"};
  ::tzset();
  d.poner("Juego/2024-01-01 10-00-00 manual.zip", "12345");
  d.poner("Juego/2024-01-02 10-00-00 manual.zip", "1234567");
  d.poner("Juego/2024-01-03 10-00-00 manual.zip", "123");
  d.poner("Juego/notas.txt", "no es copia");
  Indice i = indice_nuevo();
  i.juegos["steam:1"] = Remota{"2024-01-03 10-00-00 manual.zip", "Juego", 1, "otro", "PC-Otro", 3};
  i.fijadas["steam:1"] = {"2024-01-03 10-00-00 manual.zip", "2024-01-01 10-00-00 manual.zip"};
  poner_indice(i);
  hilo_borrar_copia_nube({"steam:1", "Juego", "2024-01-03 10-00-00 manual.zip"});
  EXPECT_FALSE(d.existe("Juego/2024-01-03 10-00-00 manual.zip"));
  auto despues = en_la_nube();
  // The entry moves to the newest copy left, that of 2 January. Its date is 10:00:00 UTC of that
  // day, 1704189600, and its size the 7 bytes of the file on the drive. The computer stays the one
  // already in the entry, not the one that deleted.
  EXPECT_EQ(despues.juegos.at("steam:1"),
            (Remota{"2024-01-02 10-00-00 manual.zip", "Juego", 1704189600, "otro", "PC-Otro", 7}));
  // The deleted copy leaves the pins too, while the other pin stays.
  EXPECT_EQ(despues.fijadas.at("steam:1"), std::vector<std::string>{"2024-01-01 10-00-00 manual.zip"});

  // After these two only notas.txt is left in the folder. It is not a copy, so the entry cannot
  // move to it and is removed, together with the game's list of pins, which is empty by then.
  hilo_borrar_copia_nube({"steam:1", "Juego", "2024-01-02 10-00-00 manual.zip"});
  hilo_borrar_copia_nube({"steam:1", "Juego", "2024-01-01 10-00-00 manual.zip"});
  despues = en_la_nube();
  EXPECT_FALSE(despues.juegos.contains("steam:1"));
  EXPECT_FALSE(despues.fijadas.contains("steam:1"));
  EXPECT_TRUE(leer_estado_nube().pendientes.empty());
  ::unsetenv("TZ");
  ::tzset();
}

// The date of the copy the entry moves to is the local time its name gives; a name without one, or a time
// the clock skips or goes through twice, keeps the entry's date.
TEST_P(EnOneDrive, LaFechaDelReapunteEsLaHoraLocalDelNombre) {
  // Where the zone's data is not installed the C library would fall back to UTC, and the winter
  // and summer numbers below would not come out.
  if (!fs::exists("/usr/share/zoneinfo/Europe/Madrid"))
    GTEST_SKIP() << "sin la zona Europe/Madrid";
  prueba::Variable tz{"TZ", "Europe/Madrid"};
  ::tzset();
  struct Caso {
    const char* candidata;
    std::uint64_t fecha;
  };
  // At 10:00 Madrid is at 09:00 UTC in January and 08:00 UTC in July, hence the first two numbers.
  // On 31 March the clock jumps from 02:00 to 03:00, and on 27 October 02:30 happens twice, so
  // neither name gives one certain moment and the entry keeps its 77.
  const Caso casos[] = {
      {"2024-01-02 10-00-00 manual.zip", 1704186000},  // winter, UTC+1
      {"2024-07-02 10-00-00 manual.zip", 1719907200},  // summer, UTC+2
      {"2024-03-31 02-30-00 manual.zip", 77},          // skipped by the clock
      {"2024-10-27 02-30-00 manual.zip", 77},          // lived twice
      {"copia sin fecha.zip", 77},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.candidata);
    d.poner(std::string("Juego/") + c.candidata, "ab");
    d.poner("Juego/zzz apuntada.zip", "abc");
    Indice i = indice_nuevo();
    i.juegos["steam:1"] = Remota{"zzz apuntada.zip", "Juego", 77, "otro", "PC-Otro", 3};
    poner_indice(i);
    hilo_borrar_copia_nube({"steam:1", "Juego", "zzz apuntada.zip"});
    EXPECT_EQ(en_la_nube().juegos.at("steam:1"), (Remota{c.candidata, "Juego", c.fecha, "otro", "PC-Otro", 2}));
    // The candidate is taken away so that the next case finds its own as the one copy left;
    // otherwise the newest by name could win instead.
    d.quitar(std::string("Juego/") + c.candidata);
  }
  ::unsetenv("TZ");
  ::tzset();
}

// A copy goes to the drive from its open file, whatever its size; one that cannot be opened gives the
// system's own words.
TEST_P(EnOneDrive, UnArchivoLocalSeSubeDesdeElDiscoOFallaConElTextoDelSistema) {
  const auto grande = a.copias() / "grande.zip";
  {
    std::ofstream f(grande, std::ios::binary);
    // 123 bytes above what a single PUT takes, so the upload goes through a session. The inner
    // block closes the file before it is uploaded, so all its bytes are on disk by then.
    for (std::uint64_t k = 0; k < simple_onedrive + 123; ++k)
      f.put(static_cast<char>(k * 7));
  }
  auto guardia = abrir_conexion_nube();
  ASSERT_TRUE(guardia);
  ASSERT_TRUE(subir_archivo_local(guardia->conexion(), "Juego/grande.zip", grande));
  EXPECT_EQ(d.tamano("Juego/grande.zip"), simple_onedrive + 123);
  EXPECT_EQ(d.sha256("Juego/grande.zip"), prueba::nube::sha256_hex(prueba::leer(grande)));
  struct Caso {
    fs::path ruta;
    std::string mensaje;
  };
  // One path that does not exist and one that is a folder: both end with the system's error text
  // and leave nothing on the drive.
  for (const auto& c : {Caso{a.copias() / "no-existe.zip", "No such file or directory"},
                        Caso{a.copias(), "Is a directory"}}) {
    const auto r = subir_archivo_local(guardia->conexion(), "Juego/x.zip", c.ruta);
    ASSERT_FALSE(r) << c.ruta;
    EXPECT_EQ(r.error(), c.mensaje);
  }
  EXPECT_FALSE(d.existe("Juego/x.zip"));
}

TEST_P(EnOneDrive, UnBorradoQueFallaDosVecesSeEncolaUnaVezYLaSiguienteCopiaLoReintenta) {
  d.poner("Juego/vieja.zip", "v");
  const Pendiente p{"steam:1", "Juego", "vieja.zip"};
  for (int vez = 0; vez < 2; ++vez) {
    // A fault serves one request, so it is set again on each pass. Both deletions fail with the
    // same values, and the queue must hold them as one entry.
    d.fallar({.metodo = "DELETE", .ruta = "vieja.zip", .estado = 500, .cuerpo = {}});
    hilo_borrar_copia_nube(p);
  }
  EXPECT_EQ(leer_estado_nube().pendientes, std::vector<Pendiente>{p});
  EXPECT_TRUE(d.existe("Juego/vieja.zip"));
  EXPECT_TRUE(eventos().empty());
  // The copy belongs to another game on purpose: a run retries whatever deletions are waiting, not
  // just those of its own game.
  sincronizar_nube("steam:2", "Otro", copia(a, "Otro", "2024-01-01 10-00-00 manual.zip"), {});
  EXPECT_FALSE(d.existe("Juego/vieja.zip"));
  EXPECT_TRUE(leer_estado_nube().pendientes.empty());
}

TEST_P(EnOneDrive, CincoConflictosEsperanEntreSeisYCasiDiezSegundos) {
  // Each of the five waits adds the random number modulo 800 in milliseconds. With 0 the total is
  // the bare 6000 ms; with 799 it is 6000 + 5 × 799 = 9995 ms; and 1599 leaves 799 again, so it
  // gives the same total.
  for (const std::uint32_t azar : {0u, 799u, 800u + 799u}) {
    fijar_azar([azar] { return azar; });
    const auto antes = dormido();
    auto guardia = abrir_conexion_nube();
    ASSERT_TRUE(guardia) << guardia.error();
    d.limpiar_registro();
    int intentos = 0;
    const auto r = editar_indice_nube(guardia->conexion(), [&](Indice& i, std::uint64_t) -> Resultado<bool> {
      ++intentos;
      // Another computer writes between our download and our upload, every time.
      Indice suyo = i;
      // The name changes with each attempt so that the file in the cloud really differs and the
      // tag just downloaded goes stale. The copy is taken before "mio" is added, so finding "mio"
      // there later would mean that a losing upload was written.
      suyo.juegos["otro"].archivo = std::to_string(intentos) + ".zip";
      poner_indice(suyo);
      i.juegos["mio"].archivo = "m.zip";
      return true;
    });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Otro equipo está cambiando tu nube a la vez: se volverá a intentar más tarde.");
    EXPECT_EQ(intentos, 5);
    // dormido() keeps adding up from one round to the next, so the difference is what counts.
    EXPECT_EQ(dormido() - antes, azar == 0 ? 6000ms : 9995ms) << azar;
    EXPECT_FALSE(en_la_nube().juegos.contains("mio"));
  }
}

TEST_P(EnOneDrive, UnRechazoDelTokenSeReintentaUnaVezNuncaDos) {
  // The drive and the local state get the same renewal token, so that the token request made after
  // a 401 succeeds.
  d.fijar_renovacion("renovar-prueba");
  ASSERT_TRUE(modificar_estado_nube([](Local& l) { l.token->renovar = "renovar-prueba"; }, {.avanzar = true}));
  d.fallar({.metodo = "GET", .ruta = "sincronizacion.json", .estado = 401, .cuerpo = {}});
  sincronizar_nube("steam:1", "Juego", copia(a, "Juego", "2024-01-01 10-00-00 manual.zip"), {});
  EXPECT_EQ(eventos().back(), R"(nube {"subida":"steam:1","nombre":"Juego"})");
  // One token issued: the single 401 led to one renewal, and the repeated request went through.
  EXPECT_EQ(d.tokens_emitidos().size(), 1u);

  olvidar_eventos();
  d.limpiar_registro();
  // Three faults are set although two are enough to fail the run. The one left over, together with
  // the two GETs counted below, shows that a third request was never made.
  d.fallar({.metodo = "GET", .ruta = "sincronizacion.json", .estado = 401, .cuerpo = {}});
  d.fallar({.metodo = "GET", .ruta = "sincronizacion.json", .estado = 401, .cuerpo = {}});
  d.fallar({.metodo = "GET", .ruta = "sincronizacion.json", .estado = 401, .cuerpo = {}});
  sincronizar_nube("steam:1", "Juego", copia(a, "Juego", "2024-01-02 10-00-00 manual.zip"), {});
  EXPECT_EQ(pedidas("GET", "sincronizacion.json").size(), 2u);
  EXPECT_EQ(d.fallas_pendientes(), 1u);
  EXPECT_NE(eventos().back().find(R"("error":)"), std::string::npos) << eventos().back();
  EXPECT_EQ(en_la_nube().juegos.at("steam:1").archivo, "2024-01-01 10-00-00 manual.zip");
}

TEST_P(EnOneDrive, UnaSubidaFallidaQuedaEnColaYSeSubeAntesQueLaSiguienteCopia) {
  // The fault matches the copy's name, so the archive fails and not the index. The index is
  // written after the archive is up, so it must not name this copy yet.
  d.fallar({.metodo = "PUT", .ruta = "manual.zip", .estado = 500, .cuerpo = {}});
  const auto primera = copia(a, "Juego", "2024-01-01 10-00-00 manual.zip", "primera");
  sincronizar_nube("steam:1", "Juego", primera, {});
  EXPECT_NE(eventos().back().find(R"("error":)"), std::string::npos);
  EXPECT_EQ(subidas(), (std::vector<Subida>{{"steam:1", "Juego", primera.string()}}));
  EXPECT_FALSE(en_la_nube().juegos.contains("steam:1"));

  olvidar_eventos();
  sincronizar_nube("steam:2", "Otro", copia(a, "Otro", "2024-01-02 10-00-00 manual.zip"), {});
  const auto i = en_la_nube();
  EXPECT_EQ(i.juegos.at("steam:1").archivo, "2024-01-01 10-00-00 manual.zip");
  EXPECT_EQ(i.juegos.at("steam:2").archivo, "2024-01-02 10-00-00 manual.zip");
  EXPECT_EQ(d.contenido("Juego/2024-01-01 10-00-00 manual.zip"), "primera");
  EXPECT_TRUE(subidas().empty());
  // The queued copy goes first, so its "subida" comes before that of the run's own copy.
  // "subiendo" is sent just for the copy that started the run.
  EXPECT_EQ(eventos(), (std::vector<std::string>{R"(nube {"subiendo":"steam:2","nombre":"Otro"})",
                                                 R"(nube {"subida":"steam:1","nombre":"Juego"})",
                                                 R"(nube {"subida":"steam:2","nombre":"Otro"})"}));
}

// Runs started while another holds the connection: each waits for the lock with its copy queued. The first to
// get it must not upload the copies of the runs still waiting (they would go up twice), and a copy replaced in
// the queue by a newer one of its game must not go up after it and become the index's newest.
TEST_P(EnOneDrive, LasCorridasQueEsperanElCerrojoSubenCadaCopiaUnaVez) {
  std::vector<std::thread> hilos;
  // The runs get threads of their own, so sincronizar_nube returns while its run is still waiting.
  // The threads are kept to be joined before any result is read.
  fijar_lanzador([&](std::function<void()> corrida) {
    hilos.emplace_back(std::move(corrida));
    return true;
  });
  const auto vieja = copia(a, "Juego", "2024-01-01 10-00-00 manual.zip");
  const auto otra = copia(a, "Otro", "2024-01-02 10-00-00 manual.zip");
  const auto nueva = copia(a, "Juego", "2024-01-03 10-00-00 manual.zip");
  {
    // The test holds the lock itself until the block ends, which makes all three runs pile up
    // behind it. The joins must stay outside the block: inside it they would wait for runs that
    // wait for this lock.
    const auto guardia = bloqueo_nube();
    std::size_t esperados = 0;
    for (const auto& [id, nombre, ruta] : {std::tuple{"steam:1", "Juego", vieja}, std::tuple{"steam:2", "Otro", otra},
                                           std::tuple{"steam:1", "Juego", nueva}}) {
      sincronizar_nube(id, nombre, ruta, {});
      // "subiendo" follows the queueing: one run at a time reaches the lock's door, in this order.
      ++esperados;
      // Waits up to about ten seconds for this run's "subiendo" before starting the next. Without
      // that the threads could queue their copies in any order, and the test needs the copy of 3
      // January queued after that of the 1st.
      for (int k = 0; k < 10'000 && eventos().size() < esperados; ++k)
        std::this_thread::sleep_for(1ms);
      ASSERT_EQ(eventos().size(), esperados);
    }
  }
  for (auto& h : hilos)
    h.join();
  // Three runs but two uploads: in the queue the copy of 3 January took the place of the one of
  // the 1st.
  EXPECT_EQ(pedidas("PUT", "manual.zip").size(), 2u);
  EXPECT_FALSE(d.existe("Juego/2024-01-01 10-00-00 manual.zip"));
  const auto i = en_la_nube();
  EXPECT_EQ(i.juegos.at("steam:1").archivo, "2024-01-03 10-00-00 manual.zip");
  EXPECT_EQ(i.juegos.at("steam:2").archivo, "2024-01-02 10-00-00 manual.zip");
  EXPECT_TRUE(subidas().empty());
  const auto ev = eventos();
  EXPECT_EQ(std::ranges::count(ev, std::string(R"(nube {"subida":"steam:1","nombre":"Juego"})")), 1);
  EXPECT_EQ(std::ranges::count(ev, std::string(R"(nube {"subida":"steam:2","nombre":"Otro"})")), 1);
}

// An older copy whose run reaches the queue after a newer one's never takes its place there.
TEST_P(EnOneDrive, UnaCopiaMasViejaNoDesplazaALaNuevaDeLaCola) {
  const auto vieja = copia(a, "Juego", "2024-01-01 10-00-00 manual.zip");
  const auto nueva = copia(a, "Juego", "2024-01-02 10-00-00 manual.zip");
  // The queue is filled by hand to stand for a newer run that got there first. The run given the
  // older copy then uploads the newer one and drops its own.
  ASSERT_TRUE(modificar_estado_nube([&](Local& l) { l.subidas = {{"steam:1", "Juego", nueva.string()}}; }));
  sincronizar_nube("steam:1", "Juego", vieja, {});
  EXPECT_TRUE(subidas().empty());
  EXPECT_TRUE(pedidas("PUT", "2024-01-01").empty());
  EXPECT_EQ(en_la_nube().juegos.at("steam:1").archivo, "2024-01-02 10-00-00 manual.zip");
}

TEST_P(EnOneDrive, LaColaGuardaLaMasNuevaDeCadaJuegoYOlvidaLasQueYaNoEstan) {
  const auto vieja = copia(a, "Juego", "2024-01-01 10-00-00 manual.zip");
  const auto nueva = copia(a, "Juego", "2024-01-02 10-00-00 manual.zip");
  // This is just a path: the file is never created, as if the copy had been deleted while it
  // waited.
  const auto borrada = a.copias() / "Otro" / "2024-01-03 10-00-00 manual.zip";
  ASSERT_TRUE(modificar_estado_nube([&](Local& l) {
    l.subidas = {{"steam:1", "Juego", vieja.string()}, {"steam:2", "Otro", borrada.string()},
                 {"steam:1", "Juego", nueva.string()}};
  }));
  auto guardia = abrir_conexion_nube();
  ASSERT_TRUE(guardia);
  // Of the three entries one upload results: the older copy of steam:1 gives way to the newer, and
  // the entry without a file is dropped. That is why the index ends with one game.
  subir_pendientes_nube(guardia->conexion());
  EXPECT_TRUE(subidas().empty());
  EXPECT_FALSE(d.existe("Juego/2024-01-01 10-00-00 manual.zip"));
  EXPECT_TRUE(d.existe("Juego/2024-01-02 10-00-00 manual.zip"));
  EXPECT_EQ(en_la_nube().juegos.size(), 1u);
}

TEST_P(EnOneDrive, TrasUn429NadaSeReintentaAntesDeSuRetryAfter) {
  reloj::RelojFalso reloj;
  d.fallar({.metodo = "PUT", .ruta = "manual.zip", .estado = 429, .cuerpo = {}, .reintentar_tras = 30});
  const auto primera = copia(a, "Juego", "2024-01-01 10-00-00 manual.zip");
  sincronizar_nube("steam:1", "Juego", primera, {});
  EXPECT_NE(eventos().back().find("HTTP 429"), std::string::npos) << eventos().back();

  // 29 of the 30 seconds asked for have passed. The three ways to start an upload are tried in
  // turn, and the log, cleared here, must stay empty through all of them, including the opening of
  // the connection.
  reloj.avanzar(29s);
  d.limpiar_registro();
  {
    // The connection is let go at the end of the block, before reanudar_subidas_nube(), which is
    // given none and has to get its own.
    auto guardia = abrir_conexion_nube();
    ASSERT_TRUE(guardia);
    subir_pendientes_nube(guardia->conexion());
  }
  reanudar_subidas_nube();
  // A new copy within the wait is queued and fails at once, without a request.
  sincronizar_nube("steam:2", "Otro", copia(a, "Otro", "2024-01-02 10-00-00 manual.zip"), {});
  EXPECT_TRUE(d.registro().empty());
  EXPECT_NE(eventos().back().find("HTTP 429"), std::string::npos) << eventos().back();
  EXPECT_EQ(subidas().size(), 2u);

  // 31 seconds in all, past the 30, so both queued copies go up.
  reloj.avanzar(2s);
  reanudar_subidas_nube();
  EXPECT_TRUE(subidas().empty());
  EXPECT_EQ(en_la_nube().juegos.size(), 2u);
}

// Without a thread a copy and a deletion wait in their queues, and the next run takes them.
TEST_P(EnOneDrive, SinHiloLaCopiaYElBorradoEsperanEnSusColas) {
  // A launcher that returns false says that no thread was started. The work must then be stored
  // already, since nothing else will carry it on, and not even "subiendo" is sent.
  fijar_lanzador([](std::function<void()>) { return false; });
  d.poner("Juego/vieja.zip", "v");
  const auto ruta = copia(a, "Juego", "2024-01-01 10-00-00 manual.zip");
  sincronizar_nube("steam:1", "Juego", ruta, {});
  hilo_borrar_copia_nube({"steam:1", "Juego", "vieja.zip"});
  EXPECT_EQ(subidas(), (std::vector<Subida>{{"steam:1", "Juego", ruta.string()}}));
  EXPECT_EQ(leer_estado_nube().pendientes, (std::vector<Pendiente>{{"steam:1", "Juego", "vieja.zip"}}));
  EXPECT_TRUE(eventos().empty());
  EXPECT_TRUE(d.registro().empty());
  fijar_lanzador([](std::function<void()> corrida) {
    corrida();
    return true;
  });
  reanudar_subidas_nube();
  EXPECT_EQ(en_la_nube().juegos.at("steam:1").archivo, "2024-01-01 10-00-00 manual.zip");
  EXPECT_TRUE(subidas().empty());
  // The deletion is looked for after this copy and not after the resumed uploads, because it is a
  // copy run that takes up waiting deletions.
  sincronizar_nube("steam:2", "Otro", copia(a, "Otro", "2024-01-02 10-00-00 manual.zip"), {});
  EXPECT_FALSE(d.existe("Juego/vieja.zip"));
  EXPECT_TRUE(leer_estado_nube().pendientes.empty());
}

// A test belongs to the suite it names, so this runs the EnOneDrive ones and does not repeat those
// of Corridas. The test written below this line is included too: GoogleTest puts tests and values
// together when the program starts.
INSTANTIATE_TEST_SUITE_P(, EnOneDrive, testing::Values(Proveedor::onedrive), nombre_de_prueba);

// The copies' seam reaches the real runs once cloud sync is installed.
TEST_P(EnOneDrive, LasEntregasDeLasCopiasLleganALasCorridas) {
  instalar_sincronizacion();
  EXPECT_TRUE(rozovaz::nube::unidad_conectada());
  const auto ruta = copia(a, "Juego", "2024-01-01 10-00-00 manual.zip");
  // The full names matter: these functions belong to the copies' side and reach the runs through
  // what was installed, while the plain name would call the run directly and prove nothing about
  // that link.
  rozovaz::nube::sincronizar_nube("steam:1", "Juego", ruta.string(), {});
  rozovaz::nube::fijar_en_nube("steam:1", "2024-01-01 10-00-00 manual.zip", true);
  const auto i = en_la_nube();
  EXPECT_EQ(i.juegos.at("steam:1").archivo, "2024-01-01 10-00-00 manual.zip");
  EXPECT_EQ(i.fijadas.at("steam:1"), std::vector<std::string>{"2024-01-01 10-00-00 manual.zip"});
  // Taking the account away is enough to turn the answer to false: it is asked again each time,
  // not fixed at installation.
  ser(a, false);
  EXPECT_FALSE(rozovaz::nube::unidad_conectada());
  // What was installed is not part of the fixture, so it is replaced by an empty set and the
  // deliveries are forgotten, to keep later tests of this program from reaching these runs.
  rozovaz::nube::instalar({});
  rozovaz::nube::olvidar_entregas();
}

}  // namespace
}  // namespace zidivur::nube
