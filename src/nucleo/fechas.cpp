#include "nucleo/fechas.h"

#include <chrono>

namespace zidivur::fechas {
namespace {

// `n` digits at `pos`, or nothing.
std::optional<int> digitos(std::string_view t, std::size_t pos, std::size_t n) {
  if (t.size() < pos + n)
    return std::nullopt;
  int v = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (t[i] < '0' || t[i] > '9')
      return std::nullopt;
    v = v * 10 + (t[i] - '0');
  }
  return v;
}

// "YYYY-MM-DD?HH:MM:SS" with any separator byte at 10 (the caller checks it): Unix seconds as UTC.
std::optional<std::int64_t> fecha_hora(std::string_view t) {
  const auto a = digitos(t, 0, 4), me = digitos(t, 5, 2), d = digitos(t, 8, 2);
  const auto h = digitos(t, 11, 2), mi = digitos(t, 14, 2), s = digitos(t, 17, 2);
  if (!a || !me || !d || !h || !mi || !s || t[4] != '-' || t[7] != '-' || t[13] != ':' || t[16] != ':')
    return std::nullopt;
  const std::chrono::year_month_day fecha{std::chrono::year{*a}, std::chrono::month{static_cast<unsigned>(*me)},
                                          std::chrono::day{static_cast<unsigned>(*d)}};
  // Second 60 is a leap second: it counts as the last second of its minute.
  if (!fecha.ok() || *h > 23 || *mi > 59 || *s > 60)
    return std::nullopt;
  const auto dias = std::chrono::sys_days{fecha}.time_since_epoch().count();
  return std::int64_t{dias} * 86400 + *h * 3600 + *mi * 60 + (*s == 60 ? 59 : *s);
}

}  // namespace

std::optional<std::int64_t> leer_rfc3339(std::string_view t) {
  if (t.size() < 20 || (t[10] != 'T' && t[10] != 't' && t[10] != ' '))
    return std::nullopt;
  auto r = fecha_hora(t);
  if (!r)
    return std::nullopt;
  std::size_t i = 19;
  if (t[i] == '.') {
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
  if ((t[i] != '+' && t[i] != '-') || t.size() != i + 6 || t[i + 3] != ':')
    return std::nullopt;
  const auto oh = digitos(t, i + 1, 2), om = digitos(t, i + 4, 2);
  if (!oh || !om || *oh > 23 || *om > 59)
    return std::nullopt;
  const std::int64_t desfase = *oh * 3600 + *om * 60;
  // Local time = UTC + offset, so UTC = local - offset.
  return t[i] == '+' ? *r - desfase : *r + desfase;
}

std::optional<std::int64_t> leer_fecha_hora_utc(std::string_view t) {
  if (t.size() != 19 || t[10] != ' ')
    return std::nullopt;
  return fecha_hora(t);
}

}  // namespace zidivur::fechas
