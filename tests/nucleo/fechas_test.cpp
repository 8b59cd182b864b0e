/*
 * Tests the three date readers, which turn a text into seconds since 1970 in UTC or give no value
 * when the text does not fit their format exactly. Two tests walk tables of texts and expected
 * results; the third sets a local time zone to show that it has no influence.
 */
#include "nucleo/fechas.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "temporal.h"

namespace zidivur::fechas {
namespace {

TEST(Fechas, Rfc3339) {
  // Three of these are one instant written with different offsets: 20:30 at +02:00 and 16:00 at
  // -02:30 are both 18:30 UTC, and the fraction is dropped. A leap second gives the same number as
  // second 59. The result -1 is a real date, one second before 1970, so it cannot serve as a sign
  // of failure.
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

TEST(Fechas, Http) {
  // The first four texts are one instant in the three forms that HTTP knows, one of them with
  // blanks around it, which are ignored. In the form without a zone, a day below 10 is filled with
  // a space and not with a zero.
  const std::vector<std::pair<const char*, std::optional<std::int64_t>>> casos = {
      {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},
      {"  Sun, 06 Nov 1994 08:49:37 GMT\t", 784111777},
      {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777},
      {"Sun Nov  6 08:49:37 1994", 784111777},
      {"Thu, 01 Jan 1970 00:00:00 GMT", 0},
      {"Fri, 18 Dec 2026 07:00:00 GMT", 1797577200},
      {"Wednesday, 01-Apr-26 00:00:00 GMT", 1775001600},  // a two-digit year below 70 is this century
      {"Thu Apr 30 23:59:60 2026", 1777593599},           // a leap second
      {"Fri Dec 31 23:59:59 1999", 946684799},
      {"Sun, 06 Nov 1994 08:49:37 UTC", std::nullopt},  // only GMT
      {"Sun, 6 Nov 1994 08:49:37 GMT", std::nullopt},
      {"sun, 06 nov 1994 08:49:37 GMT", std::nullopt},  // the names are case-sensitive
      {"Xyz, 06 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 31 Nov 1994 08:49:37 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 24:00:00 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49 GMT", std::nullopt},
      {"Sun, 06 Nov 1994 08:49:37 GMTx", std::nullopt},
      {"Sun, 06-Nov-94 08:49:37 GMT", std::nullopt},  // the old form has the whole day name
      {"Sunday, 06-Nov-1994 08:49:37 GMT", std::nullopt},
      {"Sun Nov 06 08:49:37 94", std::nullopt},
      {"1994-11-06T08:49:37Z", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& [t, esperado] : casos)
    EXPECT_EQ(leer_fecha_http(t), esperado) << t;
}

TEST(Fechas, FechaHoraUtcNoDependeDeLaZonaDelProceso) {
  // This zone is hours away from UTC, so a reader that took the text as local time would miss the
  // expected number.
  prueba::Variable tz("TZ", "America/Santiago");
  ::tzset();
  // The same instant as in the first table, here with no zone in the text: UTC is implied. The
  // refused texts have a "T" as separator, a second of one digit, and a 31st of April.
  EXPECT_EQ(leer_fecha_hora_utc("2023-04-01 18:30:00"), 1680373800);
  EXPECT_EQ(leer_fecha_hora_utc("2023-04-01T18:30:00"), std::nullopt);
  EXPECT_EQ(leer_fecha_hora_utc("2023-04-01 18:30:0"), std::nullopt);
  EXPECT_EQ(leer_fecha_hora_utc("2023-04-31 18:30:00"), std::nullopt);
}

}  // namespace
}  // namespace zidivur::fechas
