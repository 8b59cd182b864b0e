// The core clock: its calibration, its plausibility limit and one real measurement.
#include "medidas/reloj.h"

#include <gtest/gtest.h>

#include <limits>

namespace zidivur::medidas {
namespace {

TEST(Reloj, LaCalibracionNuncaBajaDeDiezMilIteraciones) {
  EXPECT_EQ(iteraciones_calibradas(1.0), 10'000u);    // a very slow warm-up
  EXPECT_EQ(iteraciones_calibradas(1e9), 10'000u);
  EXPECT_EQ(iteraciones_calibradas(0.001), 400'000u);  // 2 ms a call
  EXPECT_EQ(iteraciones_calibradas(0.0), 4'000'000'000u);  // the time is taken as at least 10^-7 s
  EXPECT_EQ(iteraciones_calibradas(-1.0), 4'000'000'000u);
}

TEST(Reloj, UnRitmoPorEncimaDe7000MhzNoDaValor) {
  EXPECT_EQ(mhz_de(100'000, 0.001), 1000.0);
  EXPECT_EQ(mhz_de(700'000, 0.001), 7000.0);
  EXPECT_FALSE(mhz_de(700'001, 0.001));
  EXPECT_FALSE(mhz_de(100'000, 0.0));
  EXPECT_FALSE(mhz_de(100'000, std::numeric_limits<double>::max()));  // no timed call finished
  EXPECT_FALSE(mhz_de(100'000, std::numeric_limits<double>::quiet_NaN()));
}

TEST(Reloj, UnaVentanaMideUnRelojPlausible) {
  for (std::uint64_t ms : {0u, 4u, 20u}) {  // 0 is taken as 4
    const auto r = medir_reloj(ms, {});
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->has_value()) << ms;
    EXPECT_GE(**r, 500.0) << ms;
    EXPECT_LE(**r, 7000.0) << ms;
  }
}

}  // namespace
}  // namespace zidivur::medidas
