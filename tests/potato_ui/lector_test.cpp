#include "potato_ui/lector.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tubo.h"

namespace zidivur::potato_ui {
namespace {

using namespace std::chrono_literals;

// What one wake-up of the window saw: the state a frame would copy, and whether the lock was free.
struct Vista {
  std::optional<std::vector<std::string>> ids_juegos;
  std::vector<std::string> jugando;
  std::string fase;
  bool entrada_cerrada = false;
  bool candado_libre = false;
};

// Runs the reader over the pipe's read end on a thread of its own; every wake-up notes what a frame sees,
// from another thread, as the window's would.
class Lectura {
 public:
  // With a pipe, its write end is closed before the reader is waited for, so a failed test never hangs.
  explicit Lectura(Tubo& tubo) : Lectura(tubo.fd[0]) { tubo_ = &tubo; }
  explicit Lectura(int fd) : estado_(std::make_shared<EstadoPotato>()) {
    hilo_ = std::thread([this, fd] {
      leer_mensajes_potato(
          estado_, [this] { vistas_.push_back(std::async(std::launch::async, [this] { return mirar(); }).get()); },
          fd);
      terminado_.set_value();
    });
  }
  ~Lectura() {
    if (tubo_)
      tubo_->cerrar(1);
    if (hilo_.joinable())
      hilo_.join();
  }
  // Waits for the reader to return on its own; a reader still waiting for input fails the test (and is then
  // let go by closing its input from the caller).
  bool termina() { return terminado_.get_future().wait_for(20s) == std::future_status::ready; }
  const std::vector<Vista>& vistas() const { return vistas_; }
  EstadoPotato& estado() { return *estado_; }

 private:
  Vista mirar() {
    Vista v;
    // A reader that woke the window under the lock would still hold it here.
    v.candado_libre = estado_->m.try_lock();
    if (!v.candado_libre)
      return v;  // copying now would wait for the reader, which waits for this wake-up
    estado_->m.unlock();
    const auto foto = foto_lista(*estado_);
    if (foto.juegos) {
      v.ids_juegos.emplace();
      for (const auto& j : *foto.juegos)
        v.ids_juegos->push_back(j.id);
    }
    v.jugando = foto.jugando;
    v.fase = foto_bench(*estado_).bench.fase;
    v.entrada_cerrada = foto.entrada_cerrada;
    return v;
  }

  Tubo* tubo_ = nullptr;
  std::shared_ptr<EstadoPotato> estado_;
  std::vector<Vista> vistas_;
  std::promise<void> terminado_;
  std::thread hilo_;
};

std::string juego(std::string_view id) {
  return R"({"id":")" + std::string(id) + R"(","nombre":"n","tienda":"t","tienda_nombre":"T","color":"#000000"})";
}

TEST(Lector, CadaMensajeSeAplicaEnOrdenYDespiertaLaVentanaConElCandadoLibre) {
  Tubo tubo;
  Lectura lectura(tubo);
  tubo.escribir(R"({"jugando":["x"]})" "\n");
  tubo.escribir(R"({"juegos":[)" + juego("a") + "]}\r\n");
  tubo.escribir("no es json\n");
  tubo.escribir(R"({"juegos":[],"jugando":["x"],"juegos":[]})" "\n");  // refused whole
  tubo.escribir("\xEF\xBB\xBF" R"({"bench":{"fase":"ram","avance":0.5}})" "\n");
  tubo.escribir(R"({"jugando":null,"juegos":[)" + juego("b") + "," + juego("c") + "]}\n");
  tubo.escribir(R"([null,["y","z"],null])");  // the last line needs no "\n"
  tubo.cerrar(1);
  ASSERT_TRUE(lectura.termina());

  using Ids = std::vector<std::string>;
  const auto& v = lectura.vistas();
  ASSERT_EQ(v.size(), 6u) << "one wake-up per message that parses, and one at the end";
  // Before the first list the view is still waiting; later messages keep what they do not name.
  EXPECT_EQ(v[0].ids_juegos, std::nullopt);
  EXPECT_EQ(v[0].jugando, Ids{"x"});
  EXPECT_EQ(v[1].ids_juegos, Ids{"a"});
  EXPECT_EQ(v[1].jugando, Ids{"x"});
  EXPECT_EQ(v[2].fase, "ram");
  EXPECT_EQ(v[2].ids_juegos, Ids{"a"});
  EXPECT_EQ(v[3].ids_juegos, (Ids{"b", "c"}));
  EXPECT_EQ(v[3].jugando, Ids{"x"});
  EXPECT_EQ(v[4].jugando, (Ids{"y", "z"}));
  EXPECT_EQ(v[4].fase, "ram");
  for (std::size_t i = 0; i < v.size(); ++i) {
    EXPECT_TRUE(v[i].candado_libre) << "wake-up " << i;
    EXPECT_EQ(v[i].entrada_cerrada, i == v.size() - 1) << "wake-up " << i;
  }
  EXPECT_TRUE(foto_lista(lectura.estado()).entrada_cerrada);
}

TEST(Lector, UnaLineaQueNoEsUtf8CierraLaEntradaAunqueSigaHabiendoLineas) {
  Tubo tubo;
  Lectura lectura(tubo);
  tubo.escribir(R"({"jugando":["x"]})" "\n");
  tubo.escribir("{\"jugando\":[\"\xC3\x28\"]}\n");
  tubo.escribir(R"({"jugando":["y"]})" "\n");
  // The write end stays open: only the bad line can end the reading.
  const bool termina = lectura.termina();
  tubo.cerrar(1);
  ASSERT_TRUE(termina) << "the reader was still waiting for input";
  const auto& v = lectura.vistas();
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[1].jugando, std::vector<std::string>{"x"});
  EXPECT_TRUE(v[1].entrada_cerrada);
}

TEST(Lector, UnFalloDentroDelLectorCierraLaEntradaComoUnErrorDeLectura) {
  Tubo tubo;
  tubo.escribir(R"({"jugando":["x"]})" "\n" R"({"jugando":["y"]})" "\n");
  auto estado = std::make_shared<EstadoPotato>();
  int despertares = 0;
  const auto despertar = [&] {
    if (++despertares == 1)
      throw std::runtime_error("sin memoria");
  };
  // The write end stays open: without the failure ending it, the reading would wait here.
  EXPECT_THROW(leer_mensajes_potato(estado, despertar, tubo.fd[0]), std::runtime_error);
  EXPECT_EQ(despertares, 2);
  const auto foto = foto_lista(*estado);
  EXPECT_TRUE(foto.entrada_cerrada);
  EXPECT_EQ(foto.jugando, std::vector<std::string>{"x"});
}

TEST(Lector, UnaEntradaQueNoEstaAbiertaEsUnaEntradaTerminada) {
  Lectura lectura(-1);
  ASSERT_TRUE(lectura.termina());
  ASSERT_EQ(lectura.vistas().size(), 1u);
  EXPECT_TRUE(lectura.vistas()[0].entrada_cerrada);
  EXPECT_EQ(lectura.vistas()[0].ids_juegos, std::nullopt);
}

TEST(Lector, UnaListaGrandeLlegaEnUnaSolaLinea) {
  Tubo tubo;
  Lectura lectura(tubo);
  std::string linea = R"({"juegos":[)";
  for (int i = 0; i < 20000; ++i)
    linea += (i ? "," : "") + juego("steam:" + std::to_string(i));
  linea += "]}\n";
  ASSERT_GT(linea.size(), 1'000'000u);  // far more than a pipe holds
  tubo.escribir(linea);
  tubo.cerrar(1);
  ASSERT_TRUE(lectura.termina());
  ASSERT_EQ(lectura.vistas().size(), 2u);
  const auto& ids = lectura.vistas()[0].ids_juegos;
  ASSERT_TRUE(ids);
  ASSERT_EQ(ids->size(), 20000u);
  EXPECT_EQ(ids->back(), "steam:19999");
}

}  // namespace
}  // namespace zidivur::potato_ui
