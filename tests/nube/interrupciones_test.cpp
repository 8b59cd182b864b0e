// A copy run cut short: the test binary runs the run afresh in a child process, which is killed while each of
// its requests waits for the drive's answer, or ends itself just before each step that changes a file. A
// restart (another child) with the start-up trigger then finishes the work, and the index only ever names
// whole files and keeps the other computer's entries. Drops, errors and a throttling answer go the same way.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../comun/hijo.h"
#include "corridas_prueba.h"
#include "nucleo/disco.h"
#include "nucleo/reloj.h"

namespace zidivur::nube {
namespace {

using namespace prueba_corridas;
using namespace std::chrono_literals;

// The child: one copy run of the copy at ZIDIVUR_PRUEBA_QUE, then exit.
TEST(CorridaHijo, DISABLED_Corrida) {
  const char* que = std::getenv("ZIDIVUR_PRUEBA_QUE");
  ASSERT_TRUE(que);
  fijar_lanzador([](std::function<void()> corrida) {
    corrida();
    return true;
  });
  fijar_dormir([](std::chrono::milliseconds) {});
  if (const char* k = std::getenv("ZIDIVUR_PRUEBA_MORIR_EN_DISCO"); k && std::atoi(k) > 0) {
    disco::Decorador d;
    d.morir_antes_de_mutacion = static_cast<std::uint64_t>(std::atoi(k));
    disco::instalar_decorador(std::move(d));
  }
  sincronizar_nube("steam:1", "Juego", que, {});
  std::_Exit(0);
}

class Interrupciones : public ConEquipos<testing::Test> {
 protected:
  Interrupciones() : ConEquipos(Proveedor::onedrive) {}

  void SetUp() override {
    ConEquipos::SetUp();
    // The other computer's copy of another game, already in the index.
    ser(b);
    sincronizar_nube("steam:2", "Otro", copia(b, "Otro", "2024-01-01 09-00-00 manual.zip", "de B"), {});
    ser(a);
    del_otro = en_la_nube().juegos.at("steam:2");
  }

  // Runs the child's copy run and waits for it; a request held by a `retener` fault kills it. The child's
  // wait status.
  int correr_hijo(const fs::path& copia, int morir_en_disco = 0) {
    const auto hijo = prueba::lanzar_hijo(
        "CorridaHijo.DISABLED_Corrida",
        prueba::entorno_hijo({"ZIDIVUR_PRUEBA_QUE=" + copia.string(),
                              "ZIDIVUR_PRUEBA_MORIR_EN_DISCO=" + std::to_string(morir_en_disco)},
                             {"ZIDIVUR_PRUEBA_"}),
        t / "hijo.err", O_APPEND);
    if (hijo.pid < 0)
      return -1;
    const pid_t pid = hijo.pid;
    int estado = 0;
    for (;;) {
      if (::waitpid(pid, &estado, WNOHANG) == pid)
        return estado;
      if (d.esperar_retenida(20ms)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &estado, 0);
        d.soltar();  // the held request is answered into a closed connection
        // What it changes on the drive lands now, before the program starts again (a server answers a request
        // whose client died; it does not hold it back for the next run to race).
        EXPECT_TRUE(d.esperar_soltadas(std::chrono::seconds(30)));
        return estado;
      }
    }
  }

  // What must hold once the work is done: the copy is in the cloud whole and the index names it; every copy
  // the index names is whole; the other computer's entries stay; nothing is left queued.
  void comprobar_hecho(const fs::path& ruta) {
    const auto i = en_la_nube();
    ASSERT_TRUE(i.juegos.contains("steam:1"));
    EXPECT_EQ(i.juegos.at("steam:1").archivo, ruta.filename().string());
    for (const auto& [id, r] : i.juegos)
      EXPECT_EQ(d.tamano(r.carpeta + "/" + r.archivo), r.tamano) << id;
    EXPECT_EQ(d.contenido("Juego/" + ruta.filename().string()), prueba::leer(ruta));
    EXPECT_EQ(i.juegos.at("steam:2"), del_otro);
    EXPECT_TRUE(i.equipos.contains(b.id));
    EXPECT_TRUE(i.equipos.contains(a.id));
    olvidar_estado_nube();
    EXPECT_TRUE(leer_estado_nube().subidas.empty());
    EXPECT_FALSE(fs::exists(a.nube_json().string() + ".dañado"));
  }

  // The program started again: nothing in memory, and the start-up trigger.
  void reiniciar() {
    olvidar_estado_nube();
    reanudar_subidas_nube();
  }

  Remota del_otro;
};

TEST_F(Interrupciones, MuertoEnCadaPeticionSeTerminaTrasReiniciar) {
  for (int k = 1;; ++k) {
    SCOPED_TRACE("petición " + std::to_string(k));
    ASSERT_LT(k, 40);
    char nombre[64];
    std::snprintf(nombre, sizeof nombre, "2024-02-%02d 10-00-00 manual.zip", k);
    const auto ruta = copia(a, "Juego", nombre, std::string(1000 + k, 'c'));
    for (int pasa = 1; pasa < k; ++pasa)
      d.fallar(prueba::nube::Falla());  // answered normally
    prueba::nube::Falla retenida;
    retenida.retener = true;
    d.fallar(retenida);
    const int estado = correr_hijo(ruta);
    const bool muerto = WIFSIGNALED(estado);
    // The index never names a file that is not whole, even right after the kill.
    for (const auto& [id, r] : en_la_nube().juegos)
      EXPECT_EQ(d.tamano(r.carpeta + "/" + r.archivo), r.tamano) << id;
    reiniciar();
    comprobar_hecho(ruta);
    if (!muerto) {
      // The run made fewer than k requests, and every one of them has been cut: at least the index's
      // download, the copy's upload, the index's upload and the folder's listing.
      EXPECT_GT(k, 4);
      EXPECT_EQ(estado, 0) << prueba::leer(t / "hijo.err").substr(0, 2000);
      break;
    }
  }
}

TEST_F(Interrupciones, MuertoAntesDeCadaPasoEnDiscoNuncaDejaMediasEscrituras) {
  for (int k = 1;; ++k) {
    SCOPED_TRACE("paso " + std::to_string(k));
    ASSERT_LT(k, 40);
    char nombre[64];
    std::snprintf(nombre, sizeof nombre, "2024-03-%02d 10-00-00 manual.zip", k);
    const auto ruta = copia(a, "Juego", nombre, std::string(2000 + k, 'd'));
    const auto antes = en_la_nube();
    const int estado = correr_hijo(ruta, k);
    ASSERT_TRUE(WIFEXITED(estado));
    const bool muerto = WEXITSTATUS(estado) == 86;
    olvidar_estado_nube();
    const auto local = leer_estado_nube();
    EXPECT_FALSE(fs::exists(a.nube_json().string() + ".dañado"));
    reiniciar();
    const auto queda = std::ranges::find(local.subidas, ruta.string(), &Subida::ruta) != local.subidas.end();
    const auto juegos = en_la_nube().juegos;
    const auto nombrada = juegos.contains("steam:1") && juegos.at("steam:1").archivo == ruta.filename().string();
    if (queda || nombrada) {
      comprobar_hecho(ruta);
    } else {
      // Ended before the copy was queued: nothing reached the drive, nothing is half done.
      EXPECT_EQ(en_la_nube(), antes);
      EXPECT_FALSE(d.existe("Juego/" + ruta.filename().string()));
    }
    if (!muerto) {
      EXPECT_GT(k, 3);  // the queue's write and its removal, each several steps
      break;
    }
  }
}

// In the same process: a connection dropped while the copy is sent, and an error answer, leave the copy
// queued; the start-up trigger finishes it. A 429 keeps it back until its Retry-After has passed.
TEST_F(Interrupciones, CaidaErrorY429DejanLaCopiaEnColaHastaElSiguienteIntento) {
  reloj::RelojFalso reloj;
  struct Caso {
    const char* que;
    prueba::nube::Falla falla;
    std::chrono::seconds antes_de_poder;  // time that must pass before a retry may go
  };
  const Caso casos[] = {
      {"caída", {.metodo = "PUT", .ruta = "manual.zip", .cuerpo = {}, .caida = true}, 0s},
      {"500", {.metodo = "PUT", .ruta = "manual.zip", .estado = 500, .cuerpo = {}}, 0s},
      {"429", {.metodo = "PUT", .ruta = "manual.zip", .estado = 429, .cuerpo = {}, .reintentar_tras = 30}, 30s},
  };
  int n = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    char nombre[64];
    std::snprintf(nombre, sizeof nombre, "2024-04-%02d 10-00-00 manual.zip", ++n);
    const auto ruta = copia(a, "Juego", nombre, std::string(3000, 'e'));
    d.fallar(c.falla);
    sincronizar_nube("steam:1", "Juego", ruta, {});
    EXPECT_NE(eventos().back().find(R"("error":)"), std::string::npos) << eventos().back();
    EXPECT_EQ(leer_estado_nube().subidas.size(), 1u);
    if (c.antes_de_poder > 0s) {
      reloj.avanzar(c.antes_de_poder - 1s);
      d.limpiar_registro();
      reanudar_subidas_nube();
      EXPECT_TRUE(d.registro().empty());
      EXPECT_EQ(leer_estado_nube().subidas.size(), 1u);
      reloj.avanzar(2s);
    }
    reanudar_subidas_nube();
    comprobar_hecho(ruta);
  }
}

}  // namespace
}  // namespace zidivur::nube
