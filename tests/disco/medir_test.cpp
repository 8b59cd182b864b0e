// DiskQor's walk, cache, mount table, state and runs, on temporary trees and a fixture /proc.
#include "disco/medida/medir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "../nucleo/temporal.h"
#include "nucleo/disco.h"
#include "nucleo/json.h"
#include "nucleo/reloj.h"

namespace zidivur::discos {
namespace {
namespace fs = std::filesystem;
using tiendas::Juego;
using tiendas::Tienda;

// Builds small trees in a temporary folder and checks the sums of a walk, the folder keys, the
// cache text, the mount table, the grouped state and the two kinds of runs: a whole measurement
// and the breakdown of one folder. The fixture points the data home and /proc at that folder and
// records the emitted events under a mutex. Tests of waiting, stopping and overlapping runs
// replace the environment's callbacks, which the walks consult, to hold the workers at a known
// point. Pure functions are tested without the fixture.
struct Evento {
  std::string nombre;
  json::Valor datos;
};

// A data home, a fixture /proc and a recorder of the events, for one test.
class Disco : public ::testing::Test {
 protected:
  prueba::CarpetaTemporal t;
  prueba::Variable xdg{"XDG_DATA_HOME", (t / "datos").string()};
  prueba::Variable proc{"ZIDIVUR_RAIZ_PROC", (t / "proc").string()};
  // A fixed user name makes the label of /run/media/jugador/... the same on each machine that runs
  // the test.
  prueba::Variable usuario{"USER", "jugador"};
  // Guards eventos, since the progress of a run can arrive from its worker threads.
  std::mutex m;
  std::vector<Evento> eventos;

  void SetUp() override {
    fs::create_directories(t / "proc/self");
    // Needs proc/self to exist, so it comes after the folders are created. The empty table hides
    // the machine's own mounts.
    montajes("");
    // The callback captures this fixture, which is why TearDown has to replace the environment
    // before the object goes away.
    fijar_entorno_disco({.juego_en_curso = {}, .prueba_lab_en_curso = {},
                         .emitir = [this](std::string_view n, const json::Valor& d) {
                           std::lock_guard l(m);
                           eventos.push_back({std::string(n), d});
                         }});
  }
  void TearDown() override { fijar_entorno_disco({}); }
  void montajes(const std::string& texto) { prueba::escribir(t / "proc/self/mounts", texto); }
  fs::path cache() const { return t / "datos/com.corvalen.zidivur/diskqor.json"; }
  static Juego juego(const std::string& id, const fs::path& carpeta, Tienda tienda = Tienda::steam) {
    return Juego{.id = id, .tienda = tienda, .carpeta = carpeta.string(), .instalado = true};
  }
};

// A stop flag that stays false, for the walks that must run to their end.
std::atomic<bool> sin_parar{false};

TEST_F(Disco, UnaCarpetaSumaTamanoYSitioSinSeguirEnlaces) {
  const auto r = t / "juego";
  fs::create_directories(r / "sub/hondo");
  prueba::escribir(r / "a.bin", std::string(10000, 'x'));
  prueba::escribir(r / "sub/hondo/b.txt", "hola");
  // A sparse file: a whole size with one block written at its end.
  {
    const int fd = ::open((r / "hueco.bin").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    // One byte written at offset 50,000,000 gives a size of 50,000,001 while the space before it
    // remains a hole.
    ASSERT_EQ(::pwrite(fd, "z", 1, 50'000'000), 1);
    ::close(fd);
  }
  fs::create_symlink(r / "a.bin", r / "enlace_archivo");
  // This link points to the folder that holds the whole tree. Following it would count the files
  // again and lead back to the same link.
  fs::create_directory_symlink(t.ruta(), r / "sub/enlace_fuera");
  struct stat st {};
  std::uint64_t en_disco = 0;
  for (const char* f : {"a.bin", "sub/hondo/b.txt", "hueco.bin"}) {
    ASSERT_EQ(::stat((r / f).c_str(), &st), 0);
    // Room is the smaller of the size and the allocated blocks, which stat counts in units of 512
    // bytes. With 4096-byte blocks, a.bin counts 10,000 rather than 12,288, and the 4-byte file
    // counts 4.
    en_disco += std::min<std::uint64_t>(st.st_size, 512u * st.st_blocks);
  }
  const auto s = medir_carpeta(r, sin_parar);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->bytes, 10000u + 4u + 50'000'001u);
  // Only the three regular files count; the two links add neither bytes nor files.
  EXPECT_EQ(s->archivos, 3u);
  EXPECT_EQ(s->en_disco, en_disco);
  // The sparse file adds its size, not 50 MB of room; the 4-byte file adds 4, not a whole block.
  EXPECT_LT(s->en_disco, 1'000'000u);
  // The top path is followed when it is a link; a file is itself; a missing path is zero.
  fs::create_directory_symlink(r, t / "arriba");
  EXPECT_EQ(medir_carpeta(t / "arriba", sin_parar), s);
  EXPECT_EQ(medir_carpeta(r / "sub/hondo/b.txt", sin_parar)->bytes, 4u);
  // A missing path gives a real result of zeros, which differs from the empty optional that a stop
  // gives.
  EXPECT_EQ(medir_carpeta(t / "no_esta", sin_parar), Sumas{});
  // Already set when the walk starts, so no partial sum may come back.
  std::atomic<bool> parar{true};
  EXPECT_FALSE(medir_carpeta(r, parar));
}

TEST_F(Disco, EsperaMientrasSeJuegaYCedeAlPararse) {
  fs::create_directories(t / "j/a");
  // The fake clock stands in for real sleeping, so the waits below are added up instead of spent.
  reloj::RelojFalso reloj;
  int vistas = 0;
  std::atomic<bool> parar{false};
  // Answers true, true, false: two waits of 2 s and then the walk, which gives the 4 s checked
  // below.
  fijar_entorno_disco({.juego_en_curso = [&] { return ++vistas < 3; }, .prueba_lab_en_curso = {}, .emitir = {}});
  EXPECT_TRUE(medir_carpeta(t / "j", parar));
  EXPECT_EQ(reloj.dormido(), std::chrono::seconds(4));
  // A lab run that never ends: the stop still gets through at the next 2 s step.
  fijar_entorno_disco({.juego_en_curso = {}, .prueba_lab_en_curso = [] { return true; }, .emitir = {}});
  // The stop is raised from inside the sleep, so the walk can notice it only when it wakes.
  reloj.al_dormir = [&](reloj::Duracion) { parar.store(true); };
  EXPECT_FALSE(medir_carpeta(t / "j", parar));
}

TEST(ClaveCarpeta, CasoBarrasYBarraFinal) {
  EXPECT_EQ(clave_carpeta("/Games/X"), "/games/x/");
  EXPECT_EQ(clave_carpeta("/games/x/"), "/games/x/");
  EXPECT_EQ(clave_carpeta("C:\\Juegos\\Ñandú"), "c:/juegos/ñandú/");
  // Full case mapping: the capital sharp s and the dotted capital I.
  EXPECT_EQ(clave_carpeta("/ẞ/İ"), "/ß/i̇/");
}

TEST(MedidasCache, LeeSoloObjetosCompletos) {
  EXPECT_TRUE(leer_texto_medidas("{}").has_value());
  auto r = leer_texto_medidas(R"({"/a/":{"bytes":1,"en_disco":2,"archivos":3,"fecha":4}})");
  ASSERT_TRUE(r);
  // Medida is filled in the order bytes, en_disco, archivos, fecha, so the four different values
  // would reveal a swapped pair.
  EXPECT_EQ(r->at("/a/"), (Medida{1, 2, 3, 4}));
  // One bad entry rejects the whole text. The rows are a missing date, a negative number, a root
  // that is an array, an entry that is an array, cut-off text, and an object where a number
  // belongs.
  for (const char* malo : {R"({"/a/":{"bytes":1,"en_disco":2,"archivos":3}})", R"({"/a/":{"bytes":-1,"en_disco":2,"archivos":3,"fecha":4}})",
                           "[]", R"({"/a/":[1]})", "{", R"({"/a/":{"bytes":{"x":[1]},"en_disco":2,"archivos":3,"fecha":4}})"})
    EXPECT_FALSE(leer_texto_medidas(malo)) << malo;
  // The writer's text is exactly what the reader accepted above, so the cache survives a round
  // trip.
  EXPECT_EQ(texto_medidas({{"/a/", Medida{1, 2, 3, 4}}}), R"({"/a/":{"bytes":1,"en_disco":2,"archivos":3,"fecha":4}})");
}

TEST(MedidasCache, NeteoDesdeLosValoresLeidos) {
  // A in B, C in A: B loses A only, A loses C.
  const Medidas m{{"/b/", {100, 50, 10, 7}}, {"/b/a/", {60, 30, 6, 7}}, {"/b/a/c/", {20, 10, 2, 7}},
                  {"/bb/", {5, 5, 1, 7}}, {"/b/d/", {70, 40, 8, 7}}};
  // Each folder loses its nearest measured subfolders only. /b/a/ gives 60-20=40, 30-10=20 and
  // 6-2=4. /b/ loses /b/a/ and /b/d/ but not /b/a/c/, which is already part of /b/a/. The dates
  // are left alone.
  const auto n = netear_medidas(m);
  EXPECT_EQ(n.at("/b/"), (Medida{0, 0, 0, 7}));  // 100 - 60 - 70 saturates
  EXPECT_EQ(n.at("/b/a/"), (Medida{40, 20, 4, 7}));
  EXPECT_EQ(n.at("/b/a/c/"), (Medida{20, 10, 2, 7}));
  EXPECT_EQ(n.at("/bb/"), (Medida{5, 5, 1, 7}));  // a sibling with a longer name is not inside
}

TEST_F(Disco, TablaDeMontajeYEtiquetas) {
  // The mount table writes a space as the octal escape \040, which must be decoded before the path
  // can match a real folder.
  EXPECT_EQ(parsear_linea_montaje("/dev/sdb1 /run/media/jugador/Juegos\\040SSD ext4 rw 0 0"),
            (Montaje{"/run/media/jugador/Juegos SSD", "/dev/sdb1"}));
  // Two more octal escapes: \134 is a backslash and \011 a tab.
  EXPECT_EQ(parsear_linea_montaje("/dev/x /a\\134b\\011c rw")->punto, "/a\\b\tc");
  // A source that is not a device path is no disk, and a line that ends before its mount point is
  // no mount; both give nothing.
  EXPECT_FALSE(parsear_linea_montaje("tmpfs /tmp tmpfs rw 0 0"));
  EXPECT_FALSE(parsear_linea_montaje("/dev/sda1"));
  EXPECT_EQ(etiqueta_montaje("/run/media/jugador/Juegos SSD"), "Juegos SSD");
  // The short label is for the current user's own folder; a mount below another user's name keeps
  // its full path.
  EXPECT_EQ(etiqueta_montaje("/run/media/otro/X"), "/run/media/otro/X");
  EXPECT_EQ(etiqueta_montaje("/media/USB"), "USB");
  // With no name after the slash there is nothing to shorten, so the path stays whole instead of
  // becoming an empty label.
  EXPECT_EQ(etiqueta_montaje("/media/"), "/media/");
  EXPECT_EQ(etiqueta_montaje("/"), "/");
  // Four lines: the root, a pseudo filesystem to be skipped, and one device mounted twice, the
  // second time inside its first mount point.
  montajes("/dev/sda2 / ext4 rw 0 0\nproc /proc proc rw 0 0\n/dev/sdb1 /run/media/jugador/Juegos\\040SSD ext4 rw 0 0\n"
           "/dev/sdb1 /run/media/jugador/Juegos\\040SSD/atado ext4 rw 0 0\n");
  EXPECT_EQ(etiqueta_disco("/run/media/jugador/Juegos SSD/steam"), "Juegos SSD");
  // The same device mounted twice: the shorter mount point names it.
  EXPECT_EQ(etiqueta_disco("/run/media/jugador/Juegos SSD/atado/x"), "Juegos SSD");
  // The mount point is a text prefix of this path but not one of its parent folders, so the path
  // belongs to the root.
  EXPECT_EQ(etiqueta_disco("/run/media/jugador/Juegos SSDx"), "/");
  EXPECT_EQ(etiqueta_disco("/home/jugador"), "/");
  // A path with a drive letter is labelled by that letter in upper case, without the mount table.
  EXPECT_EQ(etiqueta_disco("d:\\Juegos"), "D:");
  EXPECT_EQ(etiqueta_disco(""), "");
  // A path that is neither absolute nor on a drive has no disk, and gives an empty label even
  // though the root is mounted.
  EXPECT_EQ(etiqueta_disco("relativa"), "");
}

TEST_F(Disco, EstadoAgrupaRestosYDiscos) {
  const auto steam = t / "lib/steamapps/common";
  for (const char* c : {"Uno", "Dos", "Proton 8.0", "SteamLinuxRuntime", "SteamLinuxRuntime_soldier", "Viejo", "aaa"})
    fs::create_directories(steam / c);
  // A loose file and a link lie beside the games; neither may appear among the leftovers, which
  // are real folders.
  prueba::escribir(steam / "archivo_suelto", "x");
  fs::create_directory_symlink(t / "lib", steam / "enlace");
  const auto sola = t / "sola";
  fs::create_directories(sola / "Tres");
  fs::create_directories(sola / "Ajena");
  const auto xbox = t / "XboxGames/Titulo/Content";
  fs::create_directories(xbox);
  fs::create_directories(t / "XboxGames/Otro");
  montajes("/dev/sda2 / ext4 rw 0 0\n");
  // Seven entries but only four folders that count: steam:9 repeats steam:2, the folder of no:1
  // does not exist, and no:2 is not marked as installed, so its folder Viejo comes back as a
  // leftover.
  std::vector<Juego> juegos{juego("steam:1", steam / "Uno"), juego("steam:2", steam / "Dos"),
                            juego("steam:9", steam / "dos/"),  // the same folder by its key
                            juego("x:1", sola / "Tres"), juego("xbox:1", xbox, Tienda::xbox),
                            juego("no:1", t / "falta"), Juego{.id = "no:2", .carpeta = (steam / "Viejo").string()}};
  const auto e = medir_disco(juegos);
  ASSERT_EQ(e.bibliotecas.size(), 3u);
  const auto& b = e.bibliotecas[0];
  EXPECT_EQ(b.ruta, steam.string());
  EXPECT_EQ(b.disco, "/");
  // Uno and Dos; the entry written as "dos/" has the same key as Dos and adds no third game.
  ASSERT_EQ(b.juegos.size(), 2u);
  // medir_disco reads the cache and does not walk, so with no cache file the games carry no
  // measure.
  EXPECT_FALSE(b.juegos[0].medida);
  std::vector<std::pair<std::string, bool>> restos;
  for (const auto& r : b.restos)
    restos.emplace_back(r.nombre, r.steam);
  // Sorted without regard to case: by bytes, "aaa" would come after "Viejo". The steam mark goes
  // to "Proton 8.0" and to the exact name SteamLinuxRuntime, but not to the one with a suffix.
  EXPECT_EQ(restos, (std::vector<std::pair<std::string, bool>>{
                        {"aaa", false}, {"Proton 8.0", true}, {"SteamLinuxRuntime", true}, {"SteamLinuxRuntime_soldier", false},
                        {"Viejo", false}}));
  // One game alone in its folder: no leftovers.
  EXPECT_EQ(e.bibliotecas[1].ruta, sola.string());
  // Ajena lies beside the game, but a folder that holds a single game may be any folder of the
  // user's, so its neighbours are not offered as leftovers.
  EXPECT_TRUE(e.bibliotecas[1].restos.empty());
  // The Xbox "Content" folder stands for its parent.
  EXPECT_EQ(e.bibliotecas[2].ruta, (t / "XboxGames").string());
  EXPECT_EQ(e.bibliotecas[2].juegos[0].carpeta, (t / "XboxGames/Titulo").string());
  ASSERT_EQ(e.discos.size(), 1u);
  EXPECT_EQ(e.discos[0].letra, "/");
  // The size comes from the real filesystem under the temporary folder, so it can only be checked
  // as positive.
  EXPECT_GT(e.discos[0].total, 0u);
  EXPECT_FALSE(e.midiendo);
  // An empty state still has its three keys, in this order, with empty lists instead of nulls.
  EXPECT_EQ(json::compacto(a_json(EstadoDiscos{})), R"({"discos":[],"bibliotecas":[],"midiendo":false})");
}

TEST_F(Disco, UnaCorridaMideGuardaYAvisa) {
  const auto lib = t / "lib";
  fs::create_directories(lib / "A/dentro");
  fs::create_directories(lib / "B");
  fs::create_directories(lib / "Resto");
  prueba::escribir(lib / "A/dentro/f", std::string(300, 'a'));
  prueba::escribir(lib / "B/f", std::string(20, 'b'));
  // Resto belongs to no game, but the run measures leftovers too, so it is the fourth folder.
  prueba::escribir(lib / "Resto/f", std::string(7, 'r'));
  // A folder that cannot be listed measures zero, and is cached.
  fs::create_directories(lib / "Cerrada/x");
  fs::permissions(lib / "Cerrada", fs::perms::none);
  // Root can list a folder without permissions, so the check for zero bytes is skipped for that
  // user.
  const bool root = ::geteuid() == 0;
  std::vector<Juego> juegos{juego("j:a", lib / "A"), juego("j:b", lib / "B"), juego("j:c", lib / "Cerrada")};
  const auto r = medir_bibliotecas(juegos);
  // Restored straight after the run and before the first ASSERT, which could leave the test with a
  // folder that the cleanup cannot enter.
  fs::permissions(lib / "Cerrada", fs::perms::owner_all);
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->bibliotecas.size(), 1u);
  const auto& b = r->bibliotecas[0];
  ASSERT_TRUE(b.juegos[0].medida);
  EXPECT_EQ(b.juegos[0].medida->bytes, 300u);
  EXPECT_EQ(b.juegos[1].medida->archivos, 1u);
  if (!root)
    EXPECT_EQ(b.juegos[2].medida->bytes, 0u);
  EXPECT_TRUE(b.juegos[2].medida);
  ASSERT_EQ(b.restos.size(), 1u);
  EXPECT_EQ(b.restos[0].medida->bytes, 7u);
  EXPECT_FALSE(r->midiendo);
  const auto leida = leer_texto_medidas(prueba::leer(cache()));
  ASSERT_TRUE(leida);
  // One entry for each of A, B, Cerrada and Resto: the unreadable folder is cached like the
  // others.
  EXPECT_EQ(leida->size(), 4u);
  // One event for each of the four folders, plus the closing one.
  ASSERT_EQ(eventos.size(), 5u);
  EXPECT_EQ(json::compacto(eventos.back().datos), R"({"hechos":4,"total":4,"fin":true})");
  std::vector<std::uint64_t> hechos;
  // The last event is left out because its count repeats the total. Writing i + 1 < size avoids
  // the unsigned wrap that size - 1 would have on an empty list.
  for (std::size_t i = 0; i + 1 < eventos.size(); ++i) {
    EXPECT_EQ(eventos[i].nombre, "diskqor");
    EXPECT_EQ(eventos[i].datos["total"], 4);
    hechos.push_back(eventos[i].datos["hechos"].get<std::uint64_t>());
  }
  // Folders are measured in parallel, so the counts can arrive in another order. Each number from
  // 1 to 4 must come exactly once.
  std::sort(hechos.begin(), hechos.end());
  EXPECT_EQ(hechos, (std::vector<std::uint64_t>{1, 2, 3, 4}));
}

// With nothing to measure the run still writes its cache and sends the closing event, so a
// listener is not left waiting for the end.
TEST_F(Disco, SinJuegosUnObjetoVacioYSoloElFinal) {
  const auto r = medir_bibliotecas({});
  ASSERT_TRUE(r);
  EXPECT_EQ(prueba::leer(cache()), "{}");
  ASSERT_EQ(eventos.size(), 1u);
  EXPECT_EQ(json::compacto(eventos[0].datos), R"({"hechos":0,"total":0,"fin":true})");
}

TEST_F(Disco, UnaCachaDanadaSeApartaYUnaEscrituraFallidaFalla) {
  fs::create_directories(cache().parent_path());
  prueba::escribir(cache(), "{roto");
  EXPECT_TRUE(leer_medidas_disco().empty());
  // The damaged text is moved aside under another name rather than overwritten, and the reader
  // goes on with an empty cache.
  EXPECT_TRUE(fs::exists(cache().string() + ".dañado"));
  EXPECT_FALSE(fs::exists(cache()));
  // A full disk: the run fails with the write's error, the old cache stays, the flag is free again.
  prueba::escribir(cache(), "{}");
  // Makes the first write fail as it would on a full disk.
  disco::instalar_decorador({.averias = {{.llamada = disco::Llamada::escribir, .enesima = 1, .error = ENOSPC}}});
  const auto r = medir_bibliotecas({juego("j:1", t.ruta())});
  // Removed before the assertions, since an ASSERT that returned early would leave the failure in
  // place for later tests.
  disco::quitar_decorador();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), std::strerror(ENOSPC));
  EXPECT_EQ(prueba::leer(cache()), "{}");
  // A failed run must also give up its running flag, or each later run would be refused as already
  // going on.
  EXPECT_FALSE(midiendo_bibliotecas());
}

TEST_F(Disco, UnaParadaGuardaLoHechoYLasViejasYUnaSegundaCorridaSeRechaza) {
  const auto lib = t / "lib";
  for (const char* c : {"A", "B"}) {
    fs::create_directories(lib / c);
    prueba::escribir(lib / c / "f", "12345");
  }
  std::vector<Juego> juegos{juego("j:a", lib / "A"), juego("j:b", lib / "B")};
  fs::create_directories(cache().parent_path());
  // Old measures for A and B, with figures that cannot come from their real 5-byte files, plus an
  // entry for a folder that is in no library now.
  prueba::escribir(cache(), texto_medidas({{clave_carpeta((lib / "A").string()), Medida{1, 1, 1, 1}},
                                           {clave_carpeta((lib / "B").string()), Medida{2, 2, 2, 2}},
                                           {"/ya/no/", Medida{3, 3, 3, 3}}}));
  // A game runs, so the workers wait at their first folder; meanwhile a second run is refused and the
  // state says a run is going on; then the stop.
  std::mutex mm;
  std::condition_variable cv;
  int esperando = 0;
  bool soltar = false;
  fijar_entorno_disco({.juego_en_curso =
                           [&] {
                             std::unique_lock l(mm);
                             ++esperando;
                             cv.notify_all();
                             cv.wait(l, [&] { return soltar; });
                             return false;
                           },
                       .prueba_lab_en_curso = {},
                       .emitir = [this](std::string_view n, const json::Valor& d) {
                         std::lock_guard l(m);
                         eventos.push_back({std::string(n), d});
                       }});
  // A placeholder, because a Resultado needs a value or an error; the thread overwrites it and it
  // is read after join.
  Resultado<EstadoDiscos> primera = fallo("");
  std::thread h([&] { primera = medir_bibliotecas(juegos); });
  {
    std::unique_lock l(mm);
    // Waits for two workers, so that A and B are both held at the start of their walk when the
    // stop comes.
    cv.wait(l, [&] { return esperando >= 2; });
  }
  // Runs while the first is blocked; it must be refused at once, since waiting for its turn would
  // hang the test.
  const auto segunda = medir_bibliotecas(juegos);
  ASSERT_FALSE(segunda);
  EXPECT_EQ(segunda.error(), "DiskQor ya está midiendo");
  EXPECT_TRUE(medir_disco(juegos).midiendo);
  // Sent before soltar is set, so no worker can finish its folder first.
  parar_bibliotecas();
  {
    std::lock_guard l(mm);
    soltar = true;
  }
  cv.notify_all();
  h.join();
  ASSERT_TRUE(primera) << primera.error();
  const auto c = leer_texto_medidas(prueba::leer(cache()));
  ASSERT_TRUE(c);
  // The old figures of A and B survive, as their walks were cut short, and /ya/no/ is dropped
  // because the run keeps only folders it still knows.
  EXPECT_EQ(*c, (Medidas{{clave_carpeta((lib / "A").string()), Medida{1, 1, 1, 1}},
                        {clave_carpeta((lib / "B").string()), Medida{2, 2, 2, 2}}}));
  ASSERT_FALSE(eventos.empty());
  // The closing event counts both folders as done although the run was stopped.
  EXPECT_EQ(json::compacto(eventos.back().datos), R"({"hechos":2,"total":2,"fin":true})");
}

TEST_F(Disco, DesgloseDeUnaCarpeta) {
  const auto c = t / "juego";
  fs::create_directories(c / "datos/sub");
  prueba::escribir(c / "datos/sub/x", std::string(900, 'x'));
  prueba::escribir(c / "datos/y", std::string(100, 'y'));
  prueba::escribir(c / "exe", std::string(50, 'e'));
  prueba::escribir(c / "otro", std::string(50, 'o'));
  fs::create_symlink(c / "exe", c / "enlace");
  const auto filas = medir_dentro(c.string());
  // Three rows: datos, exe and otro. The link to exe gets none.
  ASSERT_EQ(filas.size(), 3u);
  EXPECT_EQ(filas[0].nombre, "datos");
  EXPECT_TRUE(filas[0].carpeta);
  // The largest row comes first: 900 + 100 bytes, summed over the nested folder as well.
  EXPECT_EQ(filas[0].bytes, 1000u);
  EXPECT_EQ(filas[0].archivos, 2u);
  EXPECT_EQ(filas[1].archivos, 1u);
  EXPECT_FALSE(filas[1].carpeta);
  // exe and otro both have 50 bytes, so the test does not fix which comes second; the path is
  // checked against the row's own name.
  EXPECT_EQ(filas[1].ruta, (c / filas[1].nombre).string());
  // One event for each row. Their "ruta" is the folder that was opened, which tells a listener
  // which breakdown they belong to.
  EXPECT_EQ(eventos.size(), 3u);
  EXPECT_EQ(eventos[0].nombre, "diskqor_dentro");
  EXPECT_EQ(eventos[0].datos["ruta"], c.string());
  EXPECT_EQ(eventos[0].datos["total"], 3);
  EXPECT_FALSE(hay_dentro_en_curso());
  eventos.clear();
  fs::create_directories(t / "vacia");
  EXPECT_TRUE(medir_dentro((t / "vacia").string()).empty());
  // A missing folder behaves like an empty one: no rows, no error and no events.
  EXPECT_TRUE(medir_dentro((t / "no_esta").string()).empty());
  EXPECT_TRUE(eventos.empty());
  parar_dentro();  // nothing runs: no effect
  // The stop above must not be remembered, or this breakdown would come back short.
  EXPECT_EQ(medir_dentro(c.string()).size(), 3u);
}

TEST_F(Disco, UnDesgloseNuevoParaAlViejoYElHuecoQuedaVacio) {
  const auto c = t / "juego";
  for (const char* n : {"a", "b", "c", "d", "e", "f"}) {
    fs::create_directories(c / n);
    prueba::escribir(c / n / "f", "x");
  }
  // The first breakdown's workers wait in their first folder while a lab run goes on; the second one
  // (started from inside the wait) stops the first, which returns what it finished.
  std::atomic<int> llamadas{0};
  std::vector<ParteCarpeta> primera, segunda;
  std::mutex mm;
  std::condition_variable cv;
  bool segunda_hecha = false;
  fijar_entorno_disco({.juego_en_curso = {},
                       .prueba_lab_en_curso =
                           [&] {
                             const int n = ++llamadas;
                             // Only the first caller starts the second breakdown and waits for it.
                             // The second one's walks reach this same callback with a higher
                             // number and pass straight through; if they waited too, neither would
                             // end.
                             if (n == 1) {
                               // Only one worker checks first; the others queue behind the mutex below.
                               std::thread([&] {
                                 segunda = medir_dentro(c.string());
                                 std::lock_guard l(mm);
                                 segunda_hecha = true;
                                 // Signalled with the mutex held: the thread is detached and cv
                                 // belongs to the test, so the waiter must not get past its wait
                                 // before this call is done.
                                 cv.notify_all();
                               }).detach();
                               std::unique_lock l(mm);
                               cv.wait(l, [&] { return segunda_hecha; });
                             }
                             return false;
                           },
                       .emitir = {}});
  primera = medir_dentro(c.string());
  EXPECT_EQ(segunda.size(), 6u);
  // The held worker wakes after its breakdown has been replaced, so at least its own folder is
  // missing from the six.
  EXPECT_LT(primera.size(), 6u);
  EXPECT_FALSE(hay_dentro_en_curso());
}

}  // namespace
}  // namespace zidivur::discos
