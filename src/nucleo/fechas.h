// Dates that other programs write, to Unix seconds, without the process's time zone (no mktime), and the
// one form we write for others.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zidivur::fechas {

// "2023-04-01T18:30:00.123+02:00": a full RFC 3339 date-time ("T", "t" or a space between date and time;
// "Z" or an offset required). Fractions of a second are dropped. Nothing for anything else.
std::optional<std::int64_t> leer_rfc3339(std::string_view texto);

// "2023-04-01 18:30:00", exactly these 19 characters, read as UTC.
std::optional<std::int64_t> leer_fecha_hora_utc(std::string_view texto);

// An HTTP date ("Date", "Last-Modified"): "Sun, 06 Nov 1994 08:49:37 GMT", or one of the two older forms
// that a reader must still take, "Sunday, 06-Nov-94 08:49:37 GMT" (a two-digit year below 70 is 20xx) and
// "Sun Nov  6 08:49:37 1994". White space around it is ignored; nothing for anything else.
std::optional<std::int64_t> leer_fecha_http(std::string_view texto);

// Unix seconds as "2026-12-18T13:52:31Z" (UTC), the form the maker's services take.
std::string escribir_utc(std::int64_t segundos);

}  // namespace zidivur::fechas
