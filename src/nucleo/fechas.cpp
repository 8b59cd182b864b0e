/*
 * Turns date texts of fixed layout into Unix seconds, and Unix seconds back into text, always as
 * UTC. Each reader checks lengths and separators by position, takes its fields with `digitos` and
 * `mes`, and ends in `segundos`, which alone decides whether the day and time exist. A failure at
 * any step travels up as an empty optional. The only shared data are constant name tables, so
 * calls need no order and no lock.
 */
#include "nucleo/fechas.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>

namespace zidivur::fechas {
namespace {

// `n` digits at `pos`, or nothing.
std::optional<int> digitos(std::string_view t, std::size_t pos, std::size_t n) {
  // Too short a text gives nothing, so callers may ask for a field before they know the length.
  if (t.size() < pos + n)
    return std::nullopt;
  int v = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    // Signs and blanks are refused too, so a field is never negative and `segundos` need test only
    // upper limits.
    if (t[i] < '0' || t[i] > '9')
      return std::nullopt;
    v = v * 10 + (t[i] - '0');
  }
  return v;
}

// A UTC date and time to Unix seconds; nothing when there is no such day or time.
std::optional<std::int64_t> segundos(int a, int me, int d, int h, int mi, int s) {
  // Month 13 or 30 February can be built here without error; `ok()` below is what refuses them.
  const std::chrono::year_month_day fecha{std::chrono::year{a}, std::chrono::month{static_cast<unsigned>(me)},
                                          std::chrono::day{static_cast<unsigned>(d)}};
  // Second 60 is a leap second: it counts as the last second of its minute.
  if (!fecha.ok() || h > 23 || mi > 59 || s > 60)
    return std::nullopt;
  // Days since 1970-01-01, negative for earlier dates.
  const auto dias = std::chrono::sys_days{fecha}.time_since_epoch().count();
  // 1970-01-02 00:01:05 gives 1 * 86400 + 65 = 86465. The 64-bit factor comes first because the
  // product passes 32 bits in 2038.
  return std::int64_t{dias} * 86400 + h * 3600 + mi * 60 + (s == 60 ? 59 : s);
}

// "YYYY-MM-DD?HH:MM:SS" with any separator byte at 10 (the caller checks it): Unix seconds as UTC.
std::optional<std::int64_t> fecha_hora(std::string_view t) {
  const auto a = digitos(t, 0, 4), me = digitos(t, 5, 2), d = digitos(t, 8, 2);
  const auto h = digitos(t, 11, 2), mi = digitos(t, 14, 2), s = digitos(t, 17, 2);
  // The digits must be tested before the separators: a seconds field at 17 proves that there are
  // 19 characters, so the indexes after it are in range.
  if (!a || !me || !d || !h || !mi || !s || t[4] != '-' || t[7] != '-' || t[13] != ':' || t[16] != ':')
    return std::nullopt;
  return segundos(*a, *me, *d, *h, *mi, *s);
}

constexpr std::array<std::string_view, 7> dias_cortos{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 7> dias_largos{"Monday", "Tuesday", "Wednesday", "Thursday",
                                                      "Friday", "Saturday", "Sunday"};
// The order matters: `mes` derives the number from the position, so "Mar" at index 2 is month 3.
constexpr std::array<std::string_view, 12> meses{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

template <std::size_t N>
bool es_uno_de(const std::array<std::string_view, N>& nombres, std::string_view t) {
  return std::find(nombres.begin(), nombres.end(), t) != nombres.end();
}

// "Jan" is 1; nothing for anything else.
std::optional<int> mes(std::string_view t) {
  const auto it = std::find(meses.begin(), meses.end(), t);
  return it == meses.end() ? std::nullopt : std::optional<int>(static_cast<int>(it - meses.begin()) + 1);
}

// "HH:MM:SS" at `pos` of a date whose day is already read.
std::optional<std::int64_t> con_hora(std::string_view t, std::size_t pos, std::optional<int> a, std::optional<int> me,
                                     std::optional<int> d) {
  // The date fields arrive as optionals so that callers can pass them on untested; one missing
  // field fails the whole date here.
  const auto h = digitos(t, pos, 2), mi = digitos(t, pos + 3, 2), s = digitos(t, pos + 6, 2);
  if (!a || !me || !d || !h || !mi || !s || t[pos + 2] != ':' || t[pos + 5] != ':')
    return std::nullopt;
  return segundos(*a, *me, *d, *h, *mi, *s);
}

// "Sun, 06 Nov 1994 08:49:37 GMT"
std::optional<std::int64_t> imf(std::string_view t) {
  // The length goes first, since it makes every index and `substr` after it valid.
  if (t.size() != 29 || !es_uno_de(dias_cortos, t.substr(0, 3)) || t.substr(3, 2) != ", " || t[7] != ' ' ||
      t[11] != ' ' || t[16] != ' ' || t.substr(25) != " GMT")
    return std::nullopt;
  return con_hora(t, 17, digitos(t, 12, 4), mes(t.substr(8, 3)), digitos(t, 5, 2));
}

// "Sunday, 06-Nov-94 08:49:37 GMT"
std::optional<std::int64_t> rfc850(std::string_view t) {
  // Day names differ in length, so the fixed positions count from after the comma: "06-Nov-94
  // 08:49:37 GMT" is 22 characters.
  const auto coma = t.find(", ");
  if (coma == std::string_view::npos || !es_uno_de(dias_largos, t.substr(0, coma)))
    return std::nullopt;
  const auto r = t.substr(coma + 2);
  if (r.size() != 22 || r[2] != '-' || r[6] != '-' || r[9] != ' ' || r.substr(18) != " GMT")
    return std::nullopt;
  auto a = digitos(r, 7, 2);
  // 69 becomes 2069, 70 becomes 1970 and 94 becomes 1994.
  if (a)
    *a += *a < 70 ? 2000 : 1900;
  return con_hora(r, 10, a, mes(r.substr(3, 3)), digitos(r, 0, 2));
}

// "Sun Nov  6 08:49:37 1994"
std::optional<std::int64_t> forma_asctime(std::string_view t) {
  if (t.size() != 24 || !es_uno_de(dias_cortos, t.substr(0, 3)) || t[3] != ' ' || t[7] != ' ' || t[10] != ' ' ||
      t[19] != ' ')
    return std::nullopt;
  // A day below 10 is padded with a space: " 6" reads one digit at 9, "16" reads two at 8.
  return con_hora(t, 11, digitos(t, 20, 4), mes(t.substr(4, 3)), t[8] == ' ' ? digitos(t, 9, 1) : digitos(t, 8, 2));
}

}  // namespace

std::optional<std::int64_t> leer_rfc3339(std::string_view t) {
  // 19 characters of date and time plus at least one of zone, so `t[10]` and `t[19]` exist.
  if (t.size() < 20 || (t[10] != 'T' && t[10] != 't' && t[10] != ' '))
    return std::nullopt;
  auto r = fecha_hora(t);
  if (!r)
    return std::nullopt;
  std::size_t i = 19;
  if (t[i] == '.') {
    // `inicio` is the first place after the point; if the loop does not move past it there are no
    // digits, and the text is refused.
    const auto inicio = ++i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9')
      ++i;
    if (i == inicio)
      return std::nullopt;
  }
  if (i >= t.size())
    return std::nullopt;
  if ((t[i] == 'Z' || t[i] == 'z') && i + 1 == t.size())
    return r;
  // An offset is exactly six characters, sign, hours, colon and minutes, and nothing may follow
  // it.
  if ((t[i] != '+' && t[i] != '-') || t.size() != i + 6 || t[i + 3] != ':')
    return std::nullopt;
  const auto oh = digitos(t, i + 1, 2), om = digitos(t, i + 4, 2);
  if (!oh || !om || *oh > 23 || *om > 59)
    return std::nullopt;
  // 18:30:00+02:00 has an offset of 7200 seconds and gives 16:30:00 UTC.
  const std::int64_t desfase = *oh * 3600 + *om * 60;
  // Local time = UTC + offset, so UTC = local - offset.
  return t[i] == '+' ? *r - desfase : *r + desfase;
}

std::optional<std::int64_t> leer_fecha_hora_utc(std::string_view t) {
  // The space is tested here because `fecha_hora` does not look at position 10.
  if (t.size() != 19 || t[10] != ' ')
    return std::nullopt;
  return fecha_hora(t);
}

std::optional<std::int64_t> leer_fecha_http(std::string_view t) {
  const auto inicio = t.find_first_not_of(" \t");
  if (inicio == std::string_view::npos)
    return std::nullopt;
  t = t.substr(inicio, t.find_last_not_of(" \t") + 1 - inicio);
  // At most one form can match, since the fourth character is a comma, a letter or a space
  // respectively; the order of the attempts does not change the result.
  if (auto r = imf(t))
    return r;
  if (auto r = rfc850(t))
    return r;
  return forma_asctime(t);
}

std::string escribir_utc(std::int64_t segundos) {
  const std::time_t t = static_cast<std::time_t>(segundos);
  std::tm tm{};
  // Fails when the year does not fit in an int; the caller then gets an empty string.
  if (!gmtime_r(&t, &tm))
    return {};
  char b[32];
  std::strftime(b, sizeof b, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return b;
}

}  // namespace zidivur::fechas
