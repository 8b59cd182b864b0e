#include "nucleo/fechas.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "temporal.h"

namespace zidivur::fechas {
namespace {

TEST(Fechas, Rfc3339) {
  const std::vector<std::pair<const char*, std::optional<std::int64_t>>> casos = {
      {"1970-01-01T00:00:00Z", 0},
      {"2023-04-01T18:30:00Z", 1680373800},
      {"2023-04-01T20:30:00+02:00", 1680373800},
      {"2023-04-01T16:00:00.5-02:30", 1680373800},
      {"2023-04-01t18:30:00.123456789z", 1680373800},
      {"2023-04-01 18:30:00Z", 1680373800},
      {"2016-12-31T23:59:60Z", 1483228799},  // a leap second
      {"1969-12-31T23:59:59Z", -1},
      {"2023-04-01T18:30:00", std::nullopt},  // no zone
      {"2023-04-01 18:30:00.123", std::nullopt},
      {"2023-02-29T00:00:00Z", std::nullopt},
      {"2023-13-01T00:00:00Z", std::nullopt},
      {"2023-04-01T24:00:00Z", std::nullopt},
      {"2023-04-01T18:30:00+2:00", std::nullopt},
      {"2023-04-01T18:30:00+02:00x", std::nullopt},
      {"2023-04-01T18:30:00.Z", std::nullopt},
      {"2023-04-01X18:30:00Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [t, esperado] : casos)
    EXPECT_EQ(leer_rfc3339(t), esperado) << t;
}

TEST(Fechas, FechaHoraUtcNoDependeDeLaZonaDelProceso) {
  prueba::Variable tz("TZ", "America/Santiago");
  ::tzset();
  EXPECT_EQ(leer_fecha_hora_utc("2023-04-01 18:30:00"), 1680373800);
  EXPECT_EQ(leer_fecha_hora_utc("2023-04-01T18:30:00"), std::nullopt);
  EXPECT_EQ(leer_fecha_hora_utc("2023-04-01 18:30:0"), std::nullopt);
  EXPECT_EQ(leer_fecha_hora_utc("2023-04-31 18:30:00"), std::nullopt);
}

}  // namespace
}  // namespace zidivur::fechas
