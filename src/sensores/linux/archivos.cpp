/*
 * Turns small kernel text files into numbers, processor times and paths. Text parsers work on
 * strings already in memory; the whole-file readers fetch a file and hand its text to one of them,
 * so a failed read and a failed parse reach the caller as the same empty result. The searches
 * under /sys build on those readers and sort what they find, since a directory listing has no
 * fixed order. ArchivoSensor goes its own way: it keeps a descriptor between readings and fills
 * the caller's buffer.
 */
#include "sensores/linux/archivos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <limits>
#include <system_error>

#include "nucleo/ajenos.h"
#include "nucleo/raices.h"
#include "nucleo/texto.h"

namespace zidivur::sensores {
namespace {

namespace fs = std::filesystem;

// Kernel files are a page or two; a text file larger than this is not one of them.
constexpr std::size_t limite_texto = std::size_t{1} << 20;

// Spelled out instead of std::isspace, which depends on the locale and is undefined for a negative
// char.
bool es_blanco(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view sin_blancos(std::string_view s) {
  while (!s.empty() && es_blanco(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && es_blanco(s.back()))
    s.remove_suffix(1);
  return s;
}

// The next white-space-separated word from `resto`, which moves past it; empty at the end.
std::string_view siguiente_palabra(std::string_view& resto) {
  std::size_t i = 0;
  while (i < resto.size() && es_blanco(resto[i]))
    ++i;
  std::size_t j = i;
  while (j < resto.size() && !es_blanco(resto[j]))
    ++j;
  // With "  12 kB", i is 2 and j is 4: the word is "12" and " kB" stays in `resto`. When only
  // blanks are left, i equals j and `resto` ends up empty.
  const auto palabra = resto.substr(i, j - i);
  resto.remove_prefix(j);
  return palabra;
}

// The whole text must be the number: "12kB" stops at the k and gives nothing. from_chars skips no
// white space and takes no "+", and a value too large for T is refused, not cut.
template <class T>
std::optional<T> entero(std::string_view s, int base = 10) {
  if (s.empty())
    return std::nullopt;
  T v{};
  const auto [fin, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (ec != std::errc{} || fin != s.data() + s.size())
    return std::nullopt;
  return v;
}

// Decimal with one leading "+" allowed: what the kernel writes, and what a sign in front may add.
std::optional<std::uint64_t> entero_con_signo_mas(std::string_view s) {
  // "++5" and "+-5" still fail, because from_chars takes neither sign for an unsigned type.
  if (s.starts_with('+'))
    s.remove_prefix(1);
  return entero<std::uint64_t>(s);
}

bool igual_sin_mayusculas(std::string_view a, std::string_view b) {
  // The sizes are compared first because this form of std::equal reads as many characters from `b`
  // as `a` has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto bajo = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
           return bajo(x) == bajo(y);
         });
}

}  // namespace

std::vector<fs::path> entradas_de(const fs::path& carpeta) {
  std::vector<fs::path> r;
  std::error_code ec;
  // The error_code forms keep a missing or unreadable folder from throwing. An error midway ends
  // the loop and keeps the entries already listed.
  for (fs::directory_iterator it(carpeta, ec), fin; !ec && it != fin; it.increment(ec))
    r.push_back(it->path());
  return r;
}

std::optional<double> numero_de_texto(std::string_view texto) {
  texto = sin_blancos(texto);
  if (texto.starts_with('+')) {
    texto.remove_prefix(1);
    // from_chars does accept a minus for a double, so without this test "+-5" would read as -5.
    if (texto.starts_with('-'))
      return std::nullopt;
  }
  if (texto.empty())
    return std::nullopt;
  double v = 0;
  const auto [fin, ec] = std::from_chars(texto.data(), texto.data() + texto.size(), v);
  if (ec != std::errc{} || fin != texto.data() + texto.size())
    return std::nullopt;
  return v;
}

std::optional<std::uint32_t> hex_de_texto(std::string_view texto) {
  texto = sin_blancos(texto);
  // from_chars does not know the "0x" prefix and would stop at the x. "0x10de" becomes "10de",
  // which is 4318. The prefix goes before the sign, so "+0x1f" gives nothing.
  while (texto.starts_with("0x"))
    texto.remove_prefix(2);
  if (texto.starts_with('+'))
    texto.remove_prefix(1);
  return entero<std::uint32_t>(texto, 16);
}

void recorrer_meminfo(std::string_view texto, const std::function<void(std::string_view, std::uint64_t)>& f) {
  while (!texto.empty()) {
    const auto salto = texto.find('\n');
    auto linea = texto.substr(0, salto);
    // The text moves on before any `continue`, so a skipped line cannot stall the loop; a last
    // line without a line break takes all that is left.
    texto.remove_prefix(salto == std::string_view::npos ? texto.size() : salto + 1);
    const auto dos_puntos = linea.find(':');
    if (dos_puntos == std::string_view::npos)
      continue;
    auto resto = linea.substr(dos_puntos + 1);
    // Only the first word after the colon is parsed, so "MemTotal:  16384 kB" gives 16384 and the
    // unit is ignored. The key passed to `f` is a view into `texto`; a callback that keeps it must
    // copy it.
    if (const auto v = entero_con_signo_mas(siguiente_palabra(resto)))
      f(sin_blancos(linea.substr(0, dos_puntos)), *v);
  }
}

std::map<std::string, std::uint64_t> meminfo_de_texto(std::string_view texto) {
  std::map<std::string, std::uint64_t> r;
  // A repeated key keeps its last value.
  recorrer_meminfo(texto, [&r](std::string_view clave, std::uint64_t v) { r.insert_or_assign(std::string(clave), v); });
  return r;
}

std::optional<TiemposCpu> tiempos_de_stat(std::string_view texto) {
  auto linea = texto.substr(0, texto.find('\n'));
  (void)siguiente_palabra(linea);
  // Eight columns, from user to steal. The guest columns that follow are already counted by the
  // kernel in user and nice, and adding them would count that time twice.
  std::array<std::uint64_t, 8> valores{};
  std::size_t n = 0;
  for (int i = 0; i < 8; ++i) {
    const auto palabra = siguiente_palabra(linea);
    if (palabra.empty())
      break;
    if (const auto v = entero<std::uint64_t>(palabra))
      valores[n++] = *v;
  }
  // Below five, the index 4 used further down would be a filler zero, not a value read.
  if (n < 5)
    return std::nullopt;
  // Sums that overflow stop at the largest value: no real counter gets there, a damaged file gives no load.
  const auto sumar = [](std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
  };
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < n; ++i)
    total = sumar(total, valores[i]);
  const auto quieto = sumar(valores[3], valores[4]);
  // For "cpu 100 0 50 800 50 0 0 0" the total is 1000, the idle part 850 and the busy part 150.
  // The min keeps the unsigned subtraction from wrapping.
  return TiemposCpu{total - std::min(total, quieto), total};
}

std::optional<std::string> leer_archivo_texto(const fs::path& ruta) {
  auto t = ajenos::leer_texto(ruta, limite_texto);
  if (!t)
    return std::nullopt;
  return std::string(texto::recortar(*t));
}

std::optional<double> leer_archivo_numero(const fs::path& ruta) {
  const auto t = leer_archivo_texto(ruta);
  return t ? numero_de_texto(*t) : std::nullopt;
}

std::optional<std::uint32_t> leer_hex(const fs::path& ruta) {
  const auto t = leer_archivo_texto(ruta);
  return t ? hex_de_texto(*t) : std::nullopt;
}

std::map<std::string, std::uint64_t> leer_meminfo() {
  const auto t = ajenos::leer_texto(raices::proc() / "meminfo", limite_texto);
  return t ? meminfo_de_texto(*t) : std::map<std::string, std::uint64_t>{};
}

std::optional<TiemposCpu> leer_proc_stat() {
  const auto t = ajenos::leer_texto(raices::proc() / "stat", limite_texto);
  return t ? tiempos_de_stat(*t) : std::nullopt;
}

std::vector<fs::path> listar_tarjetas_drm() {
  std::vector<fs::path> r;
  for (const auto& e : entradas_de(raices::sys() / "class" / "drm")) {
    const auto nombre = e.filename().string();
    // The digits test drops connectors such as "card0-HDMI-A-1". The size test drops a bare
    // "card", which all_of would accept because its range is empty.
    if (nombre.size() <= 4 || !nombre.starts_with("card") ||
        !std::all_of(nombre.begin() + 4, nombre.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    auto dispositivo = e / "device";
    std::error_code ec;
    if (fs::exists(dispositivo / "vendor", ec))
      r.push_back(std::move(dispositivo));
  }
  // The order is that of text, not of numbers: card10 comes before card2.
  std::sort(r.begin(), r.end());
  return r;
}

std::vector<fs::path> buscar_hwmon_por_nombre(std::initializer_list<std::string_view> nombres) {
  std::vector<fs::path> r;
  for (auto& e : entradas_de(raices::sys() / "class" / "hwmon")) {
    const auto nombre = leer_archivo_texto(e / "name");
    // The name must match exactly, case included, unlike the channel labels.
    if (nombre && std::find(nombres.begin(), nombres.end(), *nombre) != nombres.end())
      r.push_back(std::move(e));
  }
  std::sort(r.begin(), r.end());
  return r;
}

std::optional<fs::path> ruta_sensor_hwmon(const fs::path& carpeta, std::string_view tipo,
                                          std::optional<std::string_view> etiqueta) {
  const std::string t(tipo);
  // The path is returned without looking whether the file exists; a missing one shows up when it
  // is read.
  if (!etiqueta)
    return carpeta / (t + "1_input");
  // A channel without a readable label is passed over, not taken as the end, since the numbering
  // may have gaps.
  for (int n = 1; n <= 16; ++n) {
    const auto canal = t + std::to_string(n);
    const auto leida = leer_archivo_texto(carpeta / (canal + "_label"));
    if (leida && igual_sin_mayusculas(*leida, *etiqueta))
      return carpeta / (canal + "_input");
  }
  return std::nullopt;
}

std::optional<double> buscar_sensor_hwmon(const fs::path& carpeta, std::string_view tipo,
                                          std::optional<std::string_view> etiqueta) {
  const auto ruta = ruta_sensor_hwmon(carpeta, tipo, etiqueta);
  return ruta ? leer_archivo_numero(*ruta) : std::nullopt;
}

// The source is left with -1, so its destructor closes nothing and the descriptor has a single
// owner.
ArchivoSensor::ArchivoSensor(ArchivoSensor&& otro) noexcept
    : ruta_(std::move(otro.ruta_)), fd_(std::exchange(otro.fd_, -1)), descartado_(otro.descartado_) {}

ArchivoSensor& ArchivoSensor::operator=(ArchivoSensor&& otro) noexcept {
  // Moving onto itself would otherwise close the descriptor that is about to be kept.
  if (this != &otro) {
    if (fd_ >= 0)
      ::close(fd_);
    ruta_ = std::move(otro.ruta_);
    fd_ = std::exchange(otro.fd_, -1);
    descartado_ = otro.descartado_;
  }
  return *this;
}

ArchivoSensor::~ArchivoSensor() {
  if (fd_ >= 0)
    ::close(fd_);
}

// The result is a view into `bufer`, good only until the buffer is reused or gone.
std::optional<std::string_view> ArchivoSensor::leer(std::span<char> bufer) {
  if (descartado_ || ruta_.empty())
    return std::nullopt;
  if (fd_ < 0) {
    // O_NONBLOCK: a pipe in a sensor's place must not hold the reading until someone writes into it.
    const int fd = ::open(ruta_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat st{};
    // The check is made on the open descriptor, so the file judged is the very one read later. On
    // failure fd_ is still -1, so the local descriptor must be closed here.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      if (fd >= 0)
        ::close(fd);
      descartado_ = true;
      return std::nullopt;
    }
    fd_ = fd;
  }
  // One read: the kernel hands a sysfs attribute or a one-record proc file whole to a read at offset 0.
  ssize_t n;
  do
    n = ::pread(fd_, bufer.data(), bufer.size(), 0);
  while (n < 0 && errno == EINTR);
  // A failed read, unlike a failed opening, does not discard the file: the descriptor stays and
  // the next call tries again.
  if (n < 0)
    return std::nullopt;
  return std::string_view(bufer.data(), static_cast<std::size_t>(n));
}

std::optional<double> ArchivoSensor::numero() {
  std::array<char, 64> bufer;
  const auto t = leer(bufer);
  // A full buffer may hold only the start of a longer text, whose cut number would look valid. So
  // 63 bytes is the longest text accepted.
  if (!t || t->size() == bufer.size())
    return std::nullopt;
  return numero_de_texto(*t);
}

}  // namespace zidivur::sensores
