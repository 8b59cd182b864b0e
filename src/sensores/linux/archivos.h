// The kernel's small files under /sys and /proc, as the live sensors and the hardware inventory read them.
// Every path below the system's roots goes through nucleo/raices, so tests put a small tree in their place.
// Nothing here reports an error: a file that cannot be read, or does not hold what is asked, is absent.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zidivur::sensores {

// --- Whole files, read each time (the inventory, detection) -------------------------------------------

// Caller's thread; blocks for one read. The file as UTF-8 text without white space at either end; nothing
// when it cannot be read, is not a regular file, is larger than 1 MiB or is not valid UTF-8.
std::optional<std::string> leer_archivo_texto(const std::filesystem::path& ruta);
// The same text read as a decimal number ("45000", "+1.5", "3e2").
std::optional<double> leer_archivo_numero(const std::filesystem::path& ruta);
// The same text read as hexadecimal ("0x10de"): every leading "0x" dropped, one leading "+" allowed; nothing
// for another character, an empty text or a value above 32 bits.
std::optional<std::uint32_t> leer_hex(const std::filesystem::path& ruta);
// "<proc>/meminfo" as key → value (the file's unit, kB for the memory lines); a line whose value does not
// read is left out, an unreadable file gives an empty map.
std::map<std::string, std::uint64_t> leer_meminfo();
// The "device" folders of "<sys>/class/drm/card<digits>" that hold a "vendor" file, sorted by path.
std::vector<std::filesystem::path> listar_tarjetas_drm();
// The entries of "<sys>/class/hwmon" whose "name" reads as one of the names, sorted by path.
std::vector<std::filesystem::path> buscar_hwmon_por_nombre(std::initializer_list<std::string_view> nombres);
// A hwmon channel's raw value (millidegrees, hertz, rpm, microwatts, as the kernel writes it). With a label:
// the first of channels 1 to 16 whose "<tipo><n>_label" reads as the label (ASCII case ignored) gives its
// "<tipo><n>_input"; without one, "<tipo>1_input".
std::optional<double> buscar_sensor_hwmon(const std::filesystem::path& carpeta, std::string_view tipo,
                                          std::optional<std::string_view> etiqueta);
// The input file that buscar_sensor_hwmon would read; nothing when no channel carries the label.
std::optional<std::filesystem::path> ruta_sensor_hwmon(const std::filesystem::path& carpeta, std::string_view tipo,
                                                      std::optional<std::string_view> etiqueta);

// The entries of a folder, in the order the system lists them; none when it cannot be listed.
std::vector<std::filesystem::path> entradas_de(const std::filesystem::path& carpeta);

// --- The text forms, for readers of other sources -----------------------------------------------------

std::optional<double> numero_de_texto(std::string_view texto);
std::optional<std::uint32_t> hex_de_texto(std::string_view texto);
std::map<std::string, std::uint64_t> meminfo_de_texto(std::string_view texto);
// Calls f(key, value) for each line of a meminfo text whose value reads, in the text's order.
void recorrer_meminfo(std::string_view texto, const std::function<void(std::string_view, std::uint64_t)>& f);

// Busy and total processor time of /proc/stat's first line, in the kernel's ticks.
struct TiemposCpu {
  std::uint64_t ocupado = 0;
  std::uint64_t total = 0;
  bool operator==(const TiemposCpu&) const = default;
};
// The first line's label dropped, at most the next eight words, those that read as whole numbers kept;
// fewer than five give nothing. Busy is the total less the fourth (idle) and fifth (iowait) kept values.
std::optional<TiemposCpu> tiempos_de_stat(std::string_view texto);
std::optional<TiemposCpu> leer_proc_stat();

// --- Files kept open ----------------------------------------------------------------------------------

// A sensor file opened at its first reading and read again from its start (one pread at offset 0) at every
// later one: the kernel makes a sysfs attribute or a one-record proc file anew for each read, so nothing is
// gained by opening it again, and a reading then costs one system call. A file that cannot be opened (gone,
// not a regular file, not ours to read) is not tried again. Owned by one thread at a time.
class ArchivoSensor {
 public:
  ArchivoSensor() = default;
  explicit ArchivoSensor(std::filesystem::path ruta) : ruta_(std::move(ruta)) {}
  ArchivoSensor(ArchivoSensor&& otro) noexcept;
  ArchivoSensor& operator=(ArchivoSensor&& otro) noexcept;
  ArchivoSensor(const ArchivoSensor&) = delete;
  ArchivoSensor& operator=(const ArchivoSensor&) = delete;
  ~ArchivoSensor();

  // The bytes at the file's start, as many as the buffer holds; nothing when it cannot be opened or read.
  std::optional<std::string_view> leer(std::span<char> bufer);
  // The whole file read as a decimal number; nothing too when it fills a small buffer.
  std::optional<double> numero();
  const std::filesystem::path& ruta() const { return ruta_; }

 private:
  std::filesystem::path ruta_;
  int fd_ = -1;
  bool descartado_ = false;
};

}  // namespace zidivur::sensores
