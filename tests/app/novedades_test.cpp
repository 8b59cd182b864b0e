// The news check: its answer, and the thread it starts (hardware refresh, contribution cycle, then a forced
// catalogue pass over the library's snapshot).
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "../comandos/invocar.h"
#include "../nucleo/temporal.h"
#include "app/novedades.h"
#include "catalogo/contribucion.h"
#include "comandos/comandos.h"
#include "contribuir/ajustes.h"
#include "tiendas/comandos.h"
#include "vecinos/vecinos.h"

namespace zidivur::app {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(Novedades, ContestaYEnviaElCatalogoEnSegundoPlano) {
  prueba::CarpetaTemporal casa;
  prueba::Variable home{"HOME", casa.ruta().string()};
  prueba::Variable xdg{"XDG_DATA_HOME", (casa / "datos").string()};
  contribuir::olvidar_ajustes_contribuir();
  ASSERT_TRUE(contribuir::contribuir_activar(true));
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
  pendientes::olvidar_llamadas();

  const auto r = prueba::invocar("buscar_novedades");
  ASSERT_TRUE(r) << r.error();
  std::vector<std::string> claves;
  for (const auto& [k, _] : r->items())
    claves.push_back(k);
  EXPECT_EQ(claves, (std::vector<std::string>{"version", "version_error", "envio", "bd", "bd_nombre"}));
  EXPECT_EQ((*r)["envio"], "");

  // The thread is not waited for by the command: wait here for its catalogue pass.
  for (int i = 0; i < 500; ++i) {
    {
      std::lock_guard l(m);
      if (!lotes.empty())
        break;
    }
    std::this_thread::sleep_for(10ms);
  }
  {
    std::lock_guard l(m);
    ASSERT_EQ(lotes.size(), 1u);
    EXPECT_EQ(lotes[0]["games"].size(), 2u);
  }
  const auto llamadas = pendientes::llamadas();
  const auto hw = std::find(llamadas.begin(), llamadas.end(), "resumen_hw true");
  const auto ciclo = std::find(llamadas.begin(), llamadas.end(), "enviar_contribuciones 2 true");
  EXPECT_NE(hw, llamadas.end());
  EXPECT_LT(hw, ciclo);  // the hardware refresh ends before the cycle starts
  catalogo::fijar_entorno_contribucion({});
  comandos::olvidar_comandos();
  contribuir::olvidar_ajustes_contribuir();
}

}  // namespace
}  // namespace zidivur::app
