/*
 * Checks the small state file kept for synchronising settings and the in-memory history cache with
 * its lock. The first test saves two states and compares the exact text on disk. The second fills
 * the cache, then forgets it from another thread while this one holds the lock, so clearing has to
 * wait for the holder.
 */
#include "general/configuracion_nube.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "../nucleo/temporal.h"

namespace zidivur::general {
namespace {

using namespace std::chrono_literals;

TEST(EstadoConfiguracionNube, SeEscribeCompactoConLasBasesAusentesComoNull) {
  prueba::CarpetaTemporal t;
  prueba::Variable datos("XDG_DATA_HOME", t.ruta().string());
  const auto ruta = t / "com.corvalen.zidivur" / "configuracion_nube.json";
  struct Caso {
    EstadoNube estado;
    const char* texto;
  };
  const Caso casos[] = {
      {{.pendiente = true}, R"({"pendiente":true,"base_comun":null,"base_sistema":null})"},
      {{.pendiente = false, .base_comun = json::Valor::parse(R"({"a":[1,2]})"), .base_sistema = json::Valor(3)},
       R"({"pendiente":false,"base_comun":{"a":[1,2]},"base_sistema":3})"},
  };
  for (const auto& c : casos) {
    EXPECT_TRUE(guardar_estado_config_nube(c.estado));
    EXPECT_EQ(prueba::leer(ruta), c.texto);
  }
}

TEST(HistorialNube, OlvidarVaciaLaCacheYEsperaAQuienLaTiene) {
  {
    auto g = bloqueo_historial_nube();
    ASSERT_TRUE(g);
    (*g)->copia = json::Valor::parse(R"({"horas.json":{}})");
    (*g)->bajado = 10;
    (*g)->subido = 20;
    (*g)->etiqueta = std::optional<std::string>("v1");
  }
  std::atomic<bool> olvidado{false};
  std::thread hilo;
  {
    auto g = bloqueo_historial_nube();
    ASSERT_TRUE(g);
    hilo = std::thread([&] {
      historial_olvidar();
      olvidado = true;
    });
    // Gives the thread time to reach the lock. A thread that starts late cannot fail the check,
    // since the flag is then still false.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(olvidado);  // a running synchronisation finishes first
  }
  // Joining inside the scope above would deadlock, because the thread waits for the lock held
  // there.
  hilo.join();
  auto g = bloqueo_historial_nube();
  ASSERT_TRUE(g);
  EXPECT_FALSE((*g)->copia);
  EXPECT_EQ((*g)->bajado, 0);
  EXPECT_EQ((*g)->subido, 0);
  EXPECT_FALSE((*g)->etiqueta);
}

}  // namespace
}  // namespace zidivur::general
