// A real SIGKILL at a random moment of a copy, a restore or a slot switch on a real save tree: after the
// program's recovery no save is lost, no broken archive has a final name, pins and another game's copies
// survive pruning, and the live saves are one slot's exactly. The same for moving the copies folder: every
// copy reads whole in the folder the settings name. ZIDIVUR_MUERTES sets how many kills (12 by
// default, `make stress` runs 200); ZIDIVUR_SEMILLA replays a run, whose seed is printed.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../comun/hijo.h"
#include "../ubicaciones/arbol.h"
#include "copias_prueba.h"
#include "fotos.h"
#include "nucleo/disco.h"
#include "rozovaz/cambio_hueco.h"
#include "rozovaz/huecos.h"
#include "rozovaz/mover_carpeta.h"
#include "rozovaz/operaciones.h"
#include "rozovaz/respaldo.h"
#include "rozovaz/restaurar.h"
#include "tiendas/biblioteca.h"
#include "zip_a_mano.h"

namespace zidivur::rozovaz {
namespace {

namespace fs = std::filesystem;
using prueba::contenidos_en_copias;
using prueba::foto;
using prueba::invocar;
using Foto = std::map<std::string, std::string>;

constexpr int aviso_fd = 3;  // the child writes one byte here just before its operation starts

tiendas::Juego juego_de_prueba() {
  tiendas::Juego j;
  j.id = "steam:1";
  j.nombre = "Juego";
  return j;
}

// The child: the test binary run afresh with the parent's folders in its environment.
TEST(MuertesHijo, DISABLED_Operacion) {
  const char* que = std::getenv("ZIDIVUR_PRUEBA_QUE");
  ASSERT_TRUE(que);
  const std::string op = que;
  const auto j = juego_de_prueba();
  // The moment a random kill seldom hits, on demand: just before the k-th save put in place (a switch's new
  // slot or a restore half written, with one save still under its temporary name).
  if (const char* k = std::getenv("ZIDIVUR_PRUEBA_MORIR_EN"); k && std::atoi(k) > 0) {
    disco::Decorador d;
    // The decorator hands out a copy of this function per call: the count lives outside it.
    static std::atomic<int> vistos{0};
    d.observar = [n = std::atoi(k)](disco::Llamada l, const std::string& ruta) {
      if (l == disco::Llamada::renombrar && ruta.ends_with(".corvalen-parcial") && ++vistos == n)
        ::kill(::getpid(), SIGKILL);
    };
    disco::instalar_decorador(std::move(d));
  }
  // Just before the k-th file deleted: a move cut right after its switch.
  if (const char* k = std::getenv("ZIDIVUR_PRUEBA_MORIR_AL_BORRAR"); k && std::atoi(k) > 0) {
    disco::Decorador d;
    static std::atomic<int> vistos{0};
    d.observar = [n = std::atoi(k)](disco::Llamada l, const std::string&) {
      if (l == disco::Llamada::borrar && ++vistos == n)
        ::kill(::getpid(), SIGKILL);
    };
    disco::instalar_decorador(std::move(d));
  }
  const char listo = 'L';
  ASSERT_EQ(::write(aviso_fd, &listo, 1), 1);
  bool bien = false;
  if (op == "respaldar") {
    bien = respaldar_juego(j, Motivo::manual, Cierre::ninguno).has_value();
  } else if (op.starts_with("restaurar:")) {
    bien = !restaurar_copia(j, op.substr(10));
  } else if (op.starts_with("mover")) {
    OpcionesMover o;
    o.enlazar = !op.starts_with("mover_copiando:");
    bien = mover_carpeta_copias(op.substr(op.find(':') + 1), o).has_value();
  } else {
    std::lock_guard l(bloqueo_operaciones());
    const auto n = static_cast<std::uint32_t>(std::stoul(op.substr(op.find(':') + 1)));
    bien = cambiar_hueco(j, n, modo_de_cambio(op.substr(0, op.find(':')))).has_value();
  }
  std::_Exit(bien ? 0 : 1);
}

// Where two save trees differ, by path: readable where comparing the maps would print megabytes.
std::string diferencias(const Foto& hay, const Foto& esperado) {
  std::string r;
  for (const auto& [ruta, datos] : esperado)
    if (!hay.contains(ruta))
      r += "falta " + ruta + "\n";
    else if (hay.at(ruta) != datos)
      r += "distinto " + ruta + "\n";
  for (const auto& [ruta, datos] : hay)
    if (!esperado.contains(ruta))
      r += "sobra " + ruta + "\n";
  return r;
}

std::string azar_texto(std::mt19937_64& azar, std::size_t n) {
  std::string s(n, '\0');
  for (auto& c : s)
    c = static_cast<char>(azar());
  return s;
}

// How many kills (ZIDIVUR_MUERTES, 12 by default) and the seed of a run (ZIDIVUR_SEMILLA, else a fresh one),
// printed so that a failing run can be replayed.
std::pair<int, std::uint64_t> tanda() {
  const int muertes = std::getenv("ZIDIVUR_MUERTES") ? std::atoi(std::getenv("ZIDIVUR_MUERTES")) : 12;
  const std::uint64_t semilla = std::getenv("ZIDIVUR_SEMILLA") ? std::strtoull(std::getenv("ZIDIVUR_SEMILLA"), nullptr, 10)
                                                                : std::random_device{}();
  std::printf("semilla: %llu (ZIDIVUR_SEMILLA=%llu repite esta tanda), muertes: %d\n",
              static_cast<unsigned long long>(semilla), static_cast<unsigned long long>(semilla), muertes);
  return {muertes, semilla};
}

class Muertes : public prueba::ConCopias {
 protected:
  void SetUp() override {
    ConCopias::SetUp();
    juego("steam:1", "Juego");
    ASSERT_TRUE(ubicaciones::modificar_ajustes_copias([&](ubicaciones::AjustesCopias& a) {
      a.carpeta = copias().string();
      // Where the game's saves were first known; the test then widens it to their parent folder.
      a.manuales["steam:1"] = {(partidas() / "sub").string(), recordada().string()};
      a.config = false;
      a.copias_por_juego = 1;  // every copy prunes: pins and another game's copies must hold
    }));
  }
  fs::path copias() const { return t / "copias"; }
  fs::path vivo() const { return t / "vivo"; }  // every live save the game has had
  fs::path partidas() const { return vivo() / "partidas"; }
  fs::path recordada() const { return vivo() / "recordada"; }
  fs::path del_juego() const { return copias() / "Juego"; }
  fs::path huecos() const { return del_juego() / "Huecos"; }

  // One run of the child: killed `espera` after it announced its start, or left to finish when none (a
  // child given `morir_en` kills itself there). The child's wait status and how long the operation took.
  std::pair<int, std::chrono::microseconds> correr_hijo(const std::string& op,
                                                        std::optional<std::chrono::microseconds> espera,
                                                        int morir_en = 0, int morir_al_borrar = 0) {
    auto hijo = prueba::lanzar_hijo(
        "MuertesHijo.DISABLED_Operacion",
        prueba::entorno_hijo({"ZIDIVUR_PRUEBA_QUE=" + op, "HOME=" + (t / "casa").string(),
                              "ZIDIVUR_PRUEBA_MORIR_EN=" + std::to_string(morir_en),
                              "ZIDIVUR_PRUEBA_MORIR_AL_BORRAR=" + std::to_string(morir_al_borrar),
                              "XDG_DATA_HOME=" + (t / "datos").string(),
                              "XDG_CONFIG_HOME=" + (t / "config").string()}),
        t / "hijo.err", O_TRUNC, aviso_fd);
    if (hijo.pid < 0)
      return {-1, {}};
    const pid_t pid = hijo.pid;
    // Generous: on a loaded machine the whole test binary can be slow to start.
    const bool avisado = prueba::esperar_aviso(hijo, std::chrono::seconds(180));
    const auto inicio = std::chrono::steady_clock::now();
    if (!avisado)
      ::kill(pid, SIGKILL);
    else if (espera) {
      std::this_thread::sleep_for(*espera);
      ::kill(pid, SIGKILL);  // a child already finished is a zombie until waitpid: the signal is harmless
    }
    int estado = 0;
    ::waitpid(pid, &estado, 0);
    const auto duracion = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - inicio);
    EXPECT_TRUE(avisado) << prueba::leer(t / "hijo.err").substr(0, 2000);
    return {estado, duracion};
  }
};

TEST_F(Muertes, MatarEnCualquierMomentoNoPierdeNingunaPartida) {
  const auto [muertes, semilla] = tanda();
  RecordProperty("semilla", std::to_string(semilla));
  SCOPED_TRACE("semilla " + std::to_string(semilla));
  std::mt19937_64 azar(semilla);

  // A tree large enough that every operation takes a while: many small saves and one of a few chunks.
  for (int i = 0; i < 40; ++i)
    prueba::escribir_con_carpetas(partidas() / (i % 2 ? "sub" : "") / ("p" + std::to_string(i) + ".sav"),
                                  azar_texto(azar, 8'000 + azar() % 40'000));
  prueba::escribir(partidas() / "grande.bin", azar_texto(azar, 3'000'000));
  // A program among the saves (a game whose folder holds its executable): no slot switch may lose it.
  prueba::escribir(partidas() / "Juego.exe", azar_texto(azar, 60'000));
  prueba::escribir_con_carpetas(recordada() / "r.sav", azar_texto(azar, 20'000));
  // A switch remembers the deeper folder and one the game will stop naming; then the location becomes their
  // parent. Every switch from here sets aside a folder inside another and a path outside the locations.
  ASSERT_TRUE(invocar("huecos_cambiar", {{"id", "steam:1"}, {"n", 5}, {"modo", "copia"}}));
  ASSERT_TRUE(invocar("huecos_cambiar", {{"id", "steam:1"}, {"n", 1}, {"modo", ""}}));
  ASSERT_TRUE(ubicaciones::modificar_ajustes_copias(
      [&](ubicaciones::AjustesCopias& a) { a.manuales["steam:1"] = {partidas().string()}; }));
  // The pinned copy, then the copy to restore (the first survives its pruning only by its pin).
  auto primera = invocar("rozovaz_respaldar", {{"id", "steam:1"}});
  ASSERT_TRUE(primera) << primera.error();
  const std::string fijada = (*primera)["archivo"];
  ASSERT_TRUE(invocar("rozovaz_fijar", {{"id", "steam:1"}, {"archivo", fijada}, {"fijar", true}}));
  for (int i = 0; i < 40; i += 3)
    prueba::escribir(partidas() / (i % 2 ? "sub" : "") / ("p" + std::to_string(i) + ".sav"), azar_texto(azar, 9'000));
  auto segunda = invocar("rozovaz_respaldar", {{"id", "steam:1"}});
  ASSERT_TRUE(segunda) << segunda.error();
  const std::string a_restaurar = (*segunda)["archivo"];
  const Foto restaurada = foto(vivo());
  // Another game's archive in this game's folder, older than every copy: pruning must pass over it.
  prueba::escribir_con_carpetas(t / "otro/o.sav", "del otro juego");
  const auto ajena = del_juego() / "2001-01-01 00-00-00 manual.zip";
  ASSERT_TRUE(escribir_indice_copia(ajena, "Otro", "steam:2", {(t / "otro").string()}, Motivo::manual, Modo::normal));
  // The live saves change again; slot 2 holds one save of its own, slot 1 is active.
  for (int i = 1; i < 40; i += 4)
    prueba::escribir(partidas() / (i % 2 ? "sub" : "") / ("p" + std::to_string(i) + ".sav"), azar_texto(azar, 7'000));
  prueba::escribir(partidas() / "nueva.sav", azar_texto(azar, 5'000));
  fs::remove(partidas() / "p0.sav");
  ASSERT_TRUE(invocar("huecos_cambiar", {{"id", "steam:1"}, {"n", 2}, {"modo", "vacio"}}));
  prueba::escribir(partidas() / "del_dos.sav", "hueco dos");
  for (int i = 0; i < 3; ++i)
    prueba::escribir_con_carpetas(partidas() / "sub" / ("d" + std::to_string(i) + ".sav"), azar_texto(azar, 30'000));
  const Foto dos = foto(vivo());
  ASSERT_TRUE(invocar("huecos_cambiar", {{"id", "steam:1"}, {"n", 1}, {"modo", ""}}));
  const Foto inicio = foto(vivo());
  ASSERT_TRUE(inicio.contains("recordada/r.sav"));
  const auto recordadas = leer_huecos(huecos());
  ASSERT_TRUE(recordadas.has_value());
  for (const auto& r : {partidas(), partidas() / "sub", recordada()})
    ASSERT_EQ(std::ranges::count(recordadas->rutas, r.string()), 1) << r;

  const fs::path vivo_antes = t / "vivo_antes", copias_antes = t / "copias_antes", datos_antes = t / "datos_antes";
  fs::copy(vivo(), vivo_antes, fs::copy_options::recursive);
  fs::copy(copias(), copias_antes, fs::copy_options::recursive);
  fs::copy(datos(), datos_antes, fs::copy_options::recursive);
  auto volver_al_inicio = [&] {
    for (const auto& [carpeta, guardada] :
         {std::pair{vivo(), vivo_antes}, std::pair{copias(), copias_antes}, std::pair{datos(), datos_antes}}) {
      fs::remove_all(carpeta);
      fs::copy(guardada, carpeta, fs::copy_options::recursive);
    }
    ubicaciones::olvidar_ajustes_copias();
  };

  // Each operation, and the live saves of each slot it may leave active.
  struct Operacion {
    std::string que;
    std::map<std::uint32_t, const Foto*> vivas;  // empty: a restore, checked file by file
    std::chrono::microseconds duracion{0};       // of a whole run, measured first
  };
  // An empty slot still holds the program among the saves: a switch sets no program aside.
  Foto vacio;
  vacio["partidas/Juego.exe"] = inicio.at("partidas/Juego.exe");
  std::vector<Operacion> operaciones = {
      {"respaldar", {{1, &inicio}}},
      {"restaurar:" + a_restaurar, {}},
      {":2", {{1, &inicio}, {2, &dos}}},
      {"vacio:3", {{1, &inicio}, {3, &vacio}}},
      {"copia:4", {{1, &inicio}, {4, &inicio}}},
  };

  auto comprobar = [&](const Operacion& op, bool entera) {
    // Recovery, as the program does it: the next start removes what a cut left staged, before any game reads
    // its folder; the next load of the slots settles the journal.
    ubicaciones::olvidar_ajustes_copias();
    quitar_restos_de_restauraciones();
    for (const auto& e : fs::recursive_directory_iterator(this->vivo()))
      EXPECT_FALSE(e.path().filename().string().ends_with(".corvalen-parcial")) << "tras arrancar: " << e.path();
    {
      std::lock_guard l(bloqueo_operaciones());
      (void)estado_huecos(juego_de_prueba());
    }
    const auto vivo = foto(this->vivo());
    const auto guardado = contenidos_en_copias(copias());
    // I1: every save from before is live at its path or in an archive that reads whole.
    for (const auto& [ruta, datos_] : inicio)
      EXPECT_TRUE((vivo.contains(ruta) && vivo.at(ruta) == datos_) || guardado.contains(datos_)) << ruta;
    EXPECT_TRUE(vivo.contains("partidas/del_dos.sav") || guardado.contains("hueco dos"));
    // I2: every archive under a final name reads whole.
    for (const auto& e : fs::recursive_directory_iterator(copias()))
      if (e.path().extension() == ".zip") {
        EXPECT_FALSE(abrir_zip(e.path())) << e.path();
      }
    // I3: the pinned copy and the other game's copy are still there.
    EXPECT_TRUE(fs::exists(del_juego() / fijada));
    EXPECT_TRUE(fs::exists(ajena));
    // I4: the journal is idle and the live saves are exactly those of the active slot.
    const auto diario = leer_huecos(huecos());
    ASSERT_TRUE(diario.has_value());
    EXPECT_FALSE(diario->cambiando.has_value());
    EXPECT_TRUE(diario->apartados.empty());
    if (op.vivas.empty()) {
      // A restore cut short: each file is whole, as it was or as the copy has it.
      EXPECT_EQ(diario->activo, 1u);
      if (entera) {
        EXPECT_EQ(diferencias(vivo, restaurada), "");
      }
      // Every live file is a save from before or from the copy: nothing a cut left staged stays behind.
      for (const auto& [ruta, datos_] : vivo) {
        const bool de_antes = inicio.contains(ruta) && inicio.at(ruta) == datos_;
        const bool de_la_copia = restaurada.contains(ruta) && restaurada.at(ruta) == datos_;
        EXPECT_TRUE(de_antes || de_la_copia) << ruta;
      }
    } else {
      const auto it = op.vivas.find(diario->activo);
      ASSERT_NE(it, op.vivas.end()) << "hueco activo " << diario->activo;
      EXPECT_EQ(diferencias(vivo, *it->second), "") << "hueco activo " << diario->activo;
    }
    // The next copy goes through and clears what a copy cut short left behind.
    auto siguiente = respaldar_juego(juego_de_prueba(), Motivo::manual, Cierre::ninguno);
    EXPECT_TRUE(siguiente) << siguiente.error();
    for (const auto& e : fs::directory_iterator(del_juego()))
      EXPECT_FALSE(e.path().string().ends_with(".zip.parcial")) << e.path();
  };

  // A whole run of each operation first: it must succeed, and its length bounds the random moments.
  for (auto& op : operaciones) {
    SCOPED_TRACE(op.que + " entera");
    volver_al_inicio();
    const auto [estado, duracion] = correr_hijo(op.que, std::nullopt);
    ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << prueba::leer(t / "hijo.err").substr(0, 2000);
    op.duracion = duracion;
    comprobar(op, true);
  }
  // Every run walks the moments a random kill seldom hits: a switch cut with its saves set aside and the
  // new slot half in place, a restore cut half written.
  for (const auto& op : operaciones) {
    if (op.que != ":2" && !op.que.starts_with("restaurar:"))
      continue;
    SCOPED_TRACE(op.que + " cortada al poner la tercera partida");
    volver_al_inicio();
    const auto [estado, duracion] = correr_hijo(op.que, std::nullopt, 3);
    (void)duracion;
    ASSERT_TRUE(WIFSIGNALED(estado) && WTERMSIG(estado) == SIGKILL) << prueba::leer(t / "hijo.err").substr(0, 2000);
    comprobar(op, false);
    if (HasFatalFailure())
      return;
  }
  int cortadas = 0;
  for (int i = 0; i < muertes; ++i) {
    auto& op = operaciones[azar() % operaciones.size()];
    const auto espera = std::chrono::microseconds(azar() % (op.duracion.count() + 1));
    SCOPED_TRACE(op.que + " muerte " + std::to_string(i) + " a los " + std::to_string(espera.count()) + " us");
    volver_al_inicio();
    const auto [estado, duracion] = correr_hijo(op.que, espera);
    (void)duracion;
    const bool matado = WIFSIGNALED(estado) && WTERMSIG(estado) == SIGKILL;
    ASSERT_TRUE(matado || (WIFEXITED(estado) && WEXITSTATUS(estado) == 0))
        << prueba::leer(t / "hijo.err").substr(0, 2000);
    cortadas += matado ? 1 : 0;
    comprobar(op, !matado);
    if (HasFatalFailure())
      return;
  }
  std::printf("muertes: %d, cortadas a medias: %d\n", muertes, cortadas);
}

TEST_F(Muertes, MatarMientrasSeMuevenLasCopiasNoPierdeNinguna) {
  const auto [muertes, semilla] = tanda();
  RecordProperty("semilla", std::to_string(semilla));
  SCOPED_TRACE("semilla " + std::to_string(semilla));
  std::mt19937_64 azar(semilla);

  // Two games' copies, a game's slots and journal: enough archives that a move takes a while.
  Indice indice;
  indice.juego = "Juego";
  indice.id = "steam:1";
  for (int i = 0; i < 16; ++i) {
    const auto carpeta = copias() / (i % 4 ? "Juego" : "Otro");
    fs::create_directories(carpeta);
    prueba::zip_a_mano(carpeta / ("2026-01-" + std::to_string(10 + i) + " manual.zip"), indice,
                       {{"p.sav", azar_texto(azar, 200'000 + azar() % 200'000)},
                        {"sub/q.sav", azar_texto(azar, 5'000)}});
  }
  fs::create_directories(huecos());
  prueba::zip_a_mano(huecos() / "Hueco 1.zip", indice, {{"p.sav", azar_texto(azar, 100'000)}});
  prueba::escribir(huecos() / "huecos.json", R"({"activo": 1})");
  const Foto antes = foto(copias());
  const fs::path destino = t / "nuevo disco" / "Corvalen";

  const fs::path copias_antes = t / "copias_antes", datos_antes = t / "datos_antes";
  fs::copy(copias(), copias_antes, fs::copy_options::recursive);
  fs::copy(datos(), datos_antes, fs::copy_options::recursive);
  auto volver_al_inicio = [&] {
    fs::remove_all(t / "nuevo disco");
    for (const auto& [carpeta, guardada] : {std::pair{copias(), copias_antes}, std::pair{datos(), datos_antes}}) {
      fs::remove_all(carpeta);
      fs::copy(guardada, carpeta, fs::copy_options::recursive);
    }
    ubicaciones::olvidar_ajustes_copias();
  };
  // Every copy whole, at its path, in the folder the settings name; then the move chosen again finishes and
  // leaves each copy once in the new folder, nothing else.
  auto comprobar = [&](bool entera) {
    ubicaciones::olvidar_ajustes_copias();
    const fs::path nombrada = ubicaciones::leer_ajustes_copias().carpeta;
    ASSERT_TRUE(nombrada == copias() || nombrada == destino) << nombrada;
    if (entera) {
      EXPECT_EQ(nombrada, destino);
    }
    const auto hay = foto(nombrada);
    for (const auto& [ruta, datos_] : antes) {
      EXPECT_TRUE(hay.contains(ruta) && hay.at(ruta) == datos_) << nombrada / ruta;
    }
    for (const auto& e : fs::recursive_directory_iterator(nombrada))
      if (e.path().extension() == ".zip") {
        EXPECT_FALSE(abrir_zip(e.path())) << e.path();
      }
    auto otra_vez = mover_carpeta_copias(destino.string());
    ASSERT_TRUE(otra_vez) << otra_vez.error();
    EXPECT_EQ(diferencias(foto(destino), antes), "");
  };

  struct Operacion {
    std::string que;
    std::chrono::microseconds duracion{0};
  };
  std::vector<Operacion> operaciones = {{"mover:" + destino.string()}, {"mover_copiando:" + destino.string()}};
  for (auto& op : operaciones) {
    SCOPED_TRACE(op.que + " entera");
    volver_al_inicio();
    const auto [estado, duracion] = correr_hijo(op.que, std::nullopt);
    ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << prueba::leer(t / "hijo.err").substr(0, 2000);
    op.duracion = duracion;
    comprobar(true);
    EXPECT_FALSE(fs::exists(copias()));
  }
  // The two moments that matter most: a file half placed before the switch, the old files half deleted after.
  for (const auto& [morir_en, morir_al_borrar, nombrada] :
       {std::tuple{3, 0, copias()}, std::tuple{0, 3, destino}}) {
    SCOPED_TRACE("cortada en " + std::to_string(morir_en) + " / al borrar " + std::to_string(morir_al_borrar));
    volver_al_inicio();
    const auto [estado, duracion] = correr_hijo(operaciones[1].que, std::nullopt, morir_en, morir_al_borrar);
    (void)duracion;
    ASSERT_TRUE(WIFSIGNALED(estado) && WTERMSIG(estado) == SIGKILL) << prueba::leer(t / "hijo.err").substr(0, 2000);
    ubicaciones::olvidar_ajustes_copias();
    EXPECT_EQ(fs::path(ubicaciones::leer_ajustes_copias().carpeta), nombrada);
    comprobar(false);
    if (HasFatalFailure())
      return;
  }
  int cortadas = 0;
  for (int i = 0; i < muertes; ++i) {
    const auto& op = operaciones[azar() % operaciones.size()];
    const auto espera = std::chrono::microseconds(azar() % (op.duracion.count() + 1));
    SCOPED_TRACE(op.que + " muerte " + std::to_string(i) + " a los " + std::to_string(espera.count()) + " us");
    volver_al_inicio();
    const auto [estado, duracion] = correr_hijo(op.que, espera);
    (void)duracion;
    const bool matado = WIFSIGNALED(estado) && WTERMSIG(estado) == SIGKILL;
    ASSERT_TRUE(matado || (WIFEXITED(estado) && WEXITSTATUS(estado) == 0))
        << prueba::leer(t / "hijo.err").substr(0, 2000);
    cortadas += matado ? 1 : 0;
    comprobar(!matado);
    if (HasFatalFailure())
      return;
  }
  std::printf("muertes: %d, cortadas a medias: %d\n", muertes, cortadas);
}

}  // namespace
}  // namespace zidivur::rozovaz
