/*
 * Turns the process's own command line into bounded run options, and texts and numbers into single
 * JSON lines on standard output. Parsing starts from the defaults and applies each argument in
 * turn; the first caller of leer_argumentos_gpu fixes the result for the process. On the way out,
 * the linea_ functions only build text, quoting it with escapar_json and formatting progress with
 * con_decimales, and emitir_linea writes it. Its lock covers the whole write, so callers on
 * several threads need none of their own.
 */
#include "bench_gpu/protocolo.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>

namespace zidivur::bench_gpu {
namespace {

bool empieza(std::string_view texto, std::string_view prefijo) {
  return texto.substr(0, prefijo.size()) == prefijo;
}

// Decimal digits only, one leading "+" allowed, no overflow.
template <class Entero>
std::optional<Entero> entero(std::string_view texto) {
  if (!texto.empty() && texto.front() == '+')
    texto.remove_prefix(1);
  if (texto.empty() || texto.front() < '0' || texto.front() > '9')
    return std::nullopt;
  Entero valor{};
  const auto [fin, error] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
  if (error != std::errc{} || fin != texto.data() + texto.size())
    return std::nullopt;
  return valor;
}

// A decimal literal with an optional sign, fraction and exponent, or inf, infinity, nan in any case.
std::optional<double> decimal(std::string_view texto) {
  bool negativo = false;
  if (!texto.empty() && (texto.front() == '+' || texto.front() == '-')) {
    negativo = texto.front() == '-';
    texto.remove_prefix(1);
  }
  // from_chars takes no sign of its own here, and no hexadecimal form.
  if (texto.empty() || texto.front() == '+' || texto.front() == '-')
    return std::nullopt;
  double valor = 0;
  const auto [fin, error] =
      std::from_chars(texto.data(), texto.data() + texto.size(), valor, std::chars_format::general);
  // Checked before the range error because from_chars moves past the whole number even when it
  // does not fit: "1e999" goes on, "1e999s" gives none.
  if (fin != texto.data() + texto.size())
    return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    // Beyond the range of a double: infinite, or zero under a negative exponent.
    const auto e = texto.find_first_of("eE");
    // "1e999" has no minus after the e and becomes infinite, so --calentar ends at its upper bound
    // of 10; "1e-999" becomes 0 and ends at 1.
    valor = e != std::string_view::npos && e + 1 < texto.size() && texto[e + 1] == '-' ? 0.0 : HUGE_VAL;
  } else if (error != std::errc{}) {
    return std::nullopt;
  }
  return negativo ? -valor : valor;
}

// The kernel ends each argument with a NUL byte, so an empty argument still yields an entry.
std::vector<std::string> argumentos_del_proceso() {
  std::ifstream f("/proc/self/cmdline", std::ios::binary);
  const std::string todo{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
  std::vector<std::string> r;
  std::string actual;
  for (const char c : todo) {
    if (c == '\0') {
      r.push_back(std::move(actual));
      actual.clear();
    } else {
      actual += c;
    }
  }
  if (!actual.empty())
    r.push_back(std::move(actual));
  return r;
}

}  // namespace

ArgumentosGpu analizar_argumentos_gpu(const std::vector<std::string>& argumentos) {
  ArgumentosGpu a;
  for (const std::string_view arg : argumentos) {
    if (empieza(arg, "--res=")) {
      const auto resto = arg.substr(6);
      const auto x = resto.find('x');
      if (x == std::string_view::npos)
        continue;
      const auto w = entero<std::uint32_t>(resto.substr(0, x));
      const auto h = entero<std::uint32_t>(resto.substr(x + 1));
      // Both sides must parse and lie in range or neither is taken: "1280x100" leaves the earlier
      // width in place too.
      if (w && h && *w >= 640 && *w <= 7680 && *h >= 360 && *h <= 4320) {
        a.ancho = *w;
        a.alto = *h;
      }
    } else if (empieza(arg, "--pasadas=")) {
      // A number out of range is pulled to the nearest bound, unlike the size: 0 gives 1 and 9
      // gives 5. A negative or overflowing one does not parse and changes nothing.
      if (const auto n = entero<std::uint64_t>(arg.substr(10)))
        a.pasadas = *n == 0 ? 1 : *n > 5 ? 5 : *n;
    } else if (empieza(arg, "--calentar=")) {
      // NaN is excluded by hand: both comparisons are false for it, so it would pass through as
      // the warm-up time.
      if (const auto s = decimal(arg.substr(11)); s && !std::isnan(*s))
        a.calentar = *s < 1.0 ? 1.0 : *s > 10.0 ? 10.0 : *s;
    }
  }
  return a;
}

const ArgumentosGpu& leer_argumentos_gpu() {
  static std::once_flag una_vez;
  static ArgumentosGpu argumentos;
  std::call_once(una_vez, [] { argumentos = analizar_argumentos_gpu(argumentos_del_proceso()); });
  return argumentos;
}

std::string escapar_json(std::string_view texto) {
  std::string r;
  r.reserve(texto.size() + 2);
  r += '"';
  for (const char c : texto) {
    if (c == '"' || c == '\\') {
      r += '\\';
      r += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      // The cast above keeps UTF-8 bytes from 0x80 up out of this branch; where char is signed
      // they would compare as negative and be blanked.
      r += ' ';
    } else {
      r += c;
    }
  }
  r += '"';
  return r;
}

std::string con_decimales(double valor, int decimales) {
  if (!std::isfinite(valor))
    valor = 0;
  // A double in fixed form has up to 309 digits before the point; with sign and point that leaves
  // room for 89 decimals.
  std::array<char, 400> b;
  const auto [fin, error] = std::to_chars(b.data(), b.data() + b.size(), valor, std::chars_format::fixed, decimales);
  if (error != std::errc{})
    return "0";
  std::string r(b.data(), fin);
  // -0.000 reads as zero, but the lab's integer members take no sign at all: keep the form plain.
  if (!r.empty() && r.front() == '-' && r.find_first_not_of("-0.") == std::string::npos)
    r.erase(0, 1);
  return r;
}

void emitir_linea(std::string_view texto) {
  // A lab that has gone closes the pipe: the write must fail with EPIPE and not kill the child by signal,
  // so that its status says so.
  static std::once_flag sin_sigpipe;
  std::call_once(sin_sigpipe, [] { ::signal(SIGPIPE, SIG_IGN); });
  // Held until the last byte is out, since write may take only part of a line and another thread's
  // text could land in between.
  static std::recursive_mutex salida;
  std::lock_guard l(salida);
  std::string linea;
  linea.reserve(texto.size() + 1);
  linea.append(texto);
  linea += '\n';
  std::string_view resto = linea;
  while (!resto.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, resto.data(), resto.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      ::_exit(1);
    resto.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string linea_info(std::string_view adaptador, std::string_view driver, std::string_view tipo,
                       std::string_view presentacion) {
  return R"({"info":{"adaptador":)" + escapar_json(adaptador) + R"(,"driver":)" + escapar_json(driver) +
         R"(,"tipo":)" + escapar_json(tipo) + R"(,"presentacion":)" + escapar_json(presentacion) +
         R"(,"version":2}})";
}

std::string linea_avance(double avance) {
  return R"({"avance":)" + con_decimales(avance, 3) + "}";
}

std::string linea_error(std::string_view texto) {
  return R"({"error":)" + escapar_json(texto) + "}";
}

}  // namespace zidivur::bench_gpu
