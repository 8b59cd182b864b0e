// The news check: its answer, and the thread it starts (hardware refresh, contribution cycle, then a forced
// catalogue pass over the library's snapshot).
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "contribuir/ciclo.h"
#include "../comandos/invocar.h"
#include "../comun/llamadas.h"
#include "../nucleo/temporal.h"
#include "app/novedades.h"
#include "catalogo/contribucion.h"
#include "comandos/comandos.h"
#include "contribuir/ajustes.h"
#include "hw/refresco.h"
#include "tiendas/comandos.h"

namespace zidivur::app {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Fakes replace the outer ends of the thread's three steps, and each leaves a trace: the refresh
// event sets ciclo_antes_del_hw, the cycle adds a recorded call, and the catalogue sender fills
// lotes. The reply is checked first. The test then polls for the last step's trace, so the earlier
// two can be read without further waiting.
TEST(Novedades, ContestaYEnviaElCatalogoEnSegundoPlano) {
  prueba::CarpetaTemporal casa;
  prueba::Variable home{"HOME", casa.ruta().string()};
  prueba::Variable xdg{"XDG_DATA_HOME", (casa / "datos").string()};
  // Settings are read once per run, so a copy cached before HOME and XDG_DATA_HOME changed must be
  // dropped first.
  contribuir::olvidar_ajustes_contribuir();
  ASSERT_TRUE(contribuir::contribuir_activar(true));
  // Guards lotes and ciclo_antes_del_hw, which the fakes write while this test may be reading
  // them.
  std::mutex m;
  std::vector<json::Valor> lotes;
  catalogo::fijar_entorno_contribucion(
      {.jugando = [] { return false; },
       .destinos = [] { return std::optional(contribuir::Destino{"https://script.google.com/e"}); },
       .enviar = [&](const contribuir::Destino&, const json::Valor& r) -> Resultado<void> {
         std::lock_guard l(m);
         lotes.push_back(r);
         return {};
       }});
  tiendas::Biblioteca b;
  {
    auto g = b.bloquear();
    // Two games, gog:1 and gog:2: the cycle's record and the sent batch must both count 2.
    for (const auto* id : {"1", "2"}) {
      tiendas::Juego j;
      j.id = std::string("gog:") + id;
      j.tienda = tiendas::Tienda::gog;
      j.id_tienda = id;
      j.nombre = std::string("Juego ") + id;
      (*g)->emplace(j.id, j);
    }
  }
  comandos::registrar_estado(b);
  registrar_comandos_novedades();
  // An identical call left by an earlier test would otherwise satisfy the searches below.
  prueba::olvidar_llamadas();
  contribuir::fijar_ciclo([](const std::vector<json::Valor>& j, bool f) {
    prueba::anotar("enviar_contribuciones " + std::to_string(j.size()) + (f ? " true" : " false"));
    return std::string("nada nuevo");
  });
  // The refresh's end (its event) notes whether the contribution cycle had begun by then.
  std::optional<bool> ciclo_antes_del_hw;
  // Detection finds no hardware, yet the refresh is still expected to emit its event.
  hw::fijar_entorno_refresco({.detectar = [] { return std::optional<hw::Hw>(); },
                              .emitir = [&](const json::Valor&) {
                                const auto l = prueba::llamadas();
                                std::lock_guard g(m);
                                ciclo_antes_del_hw =
                                    std::find(l.begin(), l.end(), "enviar_contribuciones 2 true") != l.end();
                              }});

  const auto r = prueba::invocar("buscar_novedades");
  ASSERT_TRUE(r) << r.error();
  std::vector<std::string> claves;
  for (const auto& [k, _] : r->items())
    claves.push_back(k);
  // Compared as a vector, so the order of the keys counts too.
  EXPECT_EQ(claves, (std::vector<std::string>{"version", "version_error", "envio", "bd", "bd_nombre"}));
  EXPECT_EQ((*r)["envio"], "");

  // The thread is not waited for by the command: wait here for its catalogue pass.
  for (int i = 0; i < 500; ++i) {
    {
      // The lock ends with this block, before the sleep, so the sender can append meanwhile. 500
      // turns of 10 ms allow about five seconds.
      std::lock_guard l(m);
      if (!lotes.empty())
        break;
    }
    std::this_thread::sleep_for(10ms);
  }
  {
    std::lock_guard l(m);
    // After a timeout lotes is empty, and this stops the test before lotes[0] is read.
    ASSERT_EQ(lotes.size(), 1u);
    EXPECT_EQ(lotes[0]["games"].size(), 2u);
  }
  const auto llamadas = prueba::llamadas();
  EXPECT_NE(std::find(llamadas.begin(), llamadas.end(), "enviar_contribuciones 2 true"), llamadas.end());
  {
    std::lock_guard g(m);
    // An empty optional does not equal false, so this also fails if the event never came.
    EXPECT_EQ(ciclo_antes_del_hw, false);  // the hardware refresh ends before the cycle starts
  }
  // The refresh and catalogue fakes hold references to this test's locals, so they are replaced
  // before those go out of scope.
  hw::fijar_entorno_refresco({});
  contribuir::fijar_ciclo({});
  catalogo::fijar_entorno_contribucion({});
  comandos::olvidar_comandos();
  contribuir::olvidar_ajustes_contribuir();
}

}  // namespace
}  // namespace zidivur::app
