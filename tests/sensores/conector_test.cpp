#include "sensores/conector.h"

#include <gtest/gtest.h>

#include "nucleo/reloj.h"

namespace zidivur::sensores {
namespace {

using namespace std::chrono_literals;

struct FinDeLaPrueba {};

// The watchdog never returns: the fake clock's sleep ends it by throwing once the test has seen enough.
TEST(Conector, UnaAlertaDesapareceALos15SSalvoQueSeVuelvaAPoner) {
  reloj::RelojFalso reloj;
  *alerta_hud().tomar() = AlertaConector{"peligro", "12V", "texto"};
  std::vector<bool> tras_cada_espera;
  int esperas = 0;
  reloj.al_dormir = [&](reloj::Duracion d) {
    EXPECT_EQ(d, 15s);
    // Each wait begins with the alarm emptied; one placed during a wait lasts until the next pass.
    tras_cada_espera.push_back(alerta_hud().tomar()->has_value());
    *alerta_hud().tomar() = AlertaConector{"aviso", "12V", "otra"};
    if (++esperas == 3)
      throw FinDeLaPrueba{};
  };
  EXPECT_THROW(vigilar_conector(), FinDeLaPrueba);
  EXPECT_EQ(tras_cada_espera, (std::vector<bool>{false, false, false}));
  EXPECT_TRUE(alerta_hud().tomar()->has_value());  // the last one, placed while the thread slept
  alerta_hud().tomar()->reset();
  EXPECT_EQ(reloj.dormido(), 45s);
}

}  // namespace
}  // namespace zidivur::sensores
