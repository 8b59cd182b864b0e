// The copy archive: a game's folder in the copies folder, its list of copies, the zip writer of a copy with
// its index "corvalen.json", the index reader and the whole-archive check.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::rozovaz {

enum class Motivo : std::uint8_t {
  manual = 0,
  al_cerrar = 1,
  antes_de_restaurar = 2,
  durante_la_partida = 3,
  cierre_inesperado = 4,
};
std::string_view nombre_motivo(Motivo m);    // "al_cerrar"
std::string_view palabras_motivo(Motivo m);  // "al cerrar", for file names
std::optional<Motivo> motivo_por_nombre(std::string_view nombre);
// The motive a copy's file name tells (manual when it tells none).
Motivo motivo_del_archivo(std::string_view archivo);

struct Copia {
  std::string archivo;
  std::uint64_t fecha = 0;
  Motivo motivo = Motivo::manual;
  std::uint64_t tamano = 0;
  std::optional<std::uint32_t> hueco;
  std::uint64_t omitidos = 0;
  std::uint64_t enlaces = 0;
  bool fijada = false;
};
void to_json(json::Valor& j, const Copia& c);
void from_json(const json::Valor& j, Copia& c);

struct Parte {
  std::string original;
  bool es_carpeta = false;
  bool registro = false;
};

struct Indice {
  std::uint32_t version = 1;
  std::string juego;
  std::string id;
  std::string fecha;
  Motivo motivo = Motivo::manual;
  std::vector<Parte> partes;
  std::optional<std::uint64_t> omitidos;
};
// The index as the writer writes it: two-space indentation, keys in table order.
std::string indice_a_texto(const Indice& indice);
// Strict reading of an index text: duplicate keys, a missing required key or an unknown motive reject it
// with the parser's message; unknown keys are ignored. Inputs over 16 MiB or nested deeper than 64 levels
// are refused.
Resultado<Indice> leer_indice_texto(std::string_view texto);

// The game's folder inside the copies folder; creates nothing.
std::filesystem::path carpeta_del_juego(const std::filesystem::path& copias, std::string_view nombre);
// The game's copies, newest first; a folder that cannot be listed gives none.
std::vector<Copia> lista_de_copias(const std::filesystem::path& copias, std::string_view nombre);
// The same for a game's folder already found (its name need not be one a game's name gives).
std::vector<Copia> copias_de_la_carpeta(const std::filesystem::path& carpeta);
// The slot number of a name's " [Hueco N]" mark.
std::optional<std::uint32_t> hueco_del_nombre(std::string_view archivo);

enum class Modo { normal, estricto };

struct Recuento {
  std::uint64_t omitidos = 0;
  std::uint64_t enlaces = 0;
  std::uint64_t partes = 0;  // parts recorded in the index (strict mode may record none)
};

struct ErrorCopia {
  enum class Tipo { general, no_encontrado };
  Tipo tipo = Tipo::general;
  std::string mensaje;
};

// How a registry key of the game is exported: the game's own Wine with WINEPREFIX set to its prefix.
struct Registro {
  std::filesystem::path wine = "wine";  // the game's Wine loader; looked up in PATH when it has no slash
  std::filesystem::path prefijo;        // the game's Wine prefix (WINEPREFIX)
  std::chrono::milliseconds limite{60'000};
};

// A file being put back is first written beside its target under this suffix: a name that ends with it is a
// leftover of a restore or slot switch cut short, never a save, and no copy takes it in.
inline constexpr std::string_view sufijo_parcial_restauracion = ".corvalen-parcial";
bool es_resto_de_restauracion(std::string_view nombre);

// Whether the text of a Wine prefix's "user.reg" lists the key "HKCU\…" or a key below it (ASCII case
// ignored). A key with characters Wine would escape counts as listed: only a plain key is ever said absent.
bool clave_en_user_reg(std::string_view texto, std::string_view clave);

// Tells, for one folder being walked, whether an entry (name, is a folder) is left out. Normal mode only.
using Excluye = std::function<bool(std::string_view nombre, bool carpeta)>;

struct OpcionesCopia {
  int nivel = 6;  // DEFLATE level: 1, 6 or 9 (nivel_compresion of the copy settings)
  // The exclusion set of a folder (exclusiones_de_carpeta + esta_excluido); empty: nothing is excluded.
  std::function<Excluye(const std::filesystem::path& carpeta)> exclusiones{};
  // Where registry keys are exported from; none: a key cannot be exported (the game has no Wine prefix).
  std::optional<Registro> registro{};
  // Compression threads; 0: one per core.
  unsigned hilos = 0;
  // Folders never walked into, matched by device and inode (the program's own copies and data folders): a save
  // location that holds one is copied without it, or each copy would carry every earlier one.
  std::vector<std::filesystem::path> omitir{};
};

// Any thread; blocks for as long as the copy takes. Writes the archive at `archivo` (replacing it) with every
// location that exists, in order, and the index last; flushes it to disk. Normal mode leaves out what cannot
// be read (counted in `omitidos`); strict mode fails at the first location that cannot be read or exported.
// A file that changes while it is read is read again; when it keeps changing, normal mode counts it and
// strict mode fails. Only regular files are read. On failure the partial file stays for the caller to
// remove; the no_encontrado kind means nothing at all was recorded (normal mode).
std::expected<Recuento, ErrorCopia> escribir_indice_copia(const std::filesystem::path& archivo, std::string_view juego,
                                                          std::string_view id,
                                                          const std::vector<std::string>& ubicaciones, Motivo motivo,
                                                          Modo modo, const OpcionesCopia& opciones = {});

// An archive opened for reading with libzip (names read raw, as stored).
class ZipLeido {
 public:
  struct Entrada {
    std::string nombre;  // raw bytes of the stored name
    std::uint64_t tamano = 0;
    bool carpeta = false;  // the name ends in "/"
    std::uint64_t comprimido = 0;        // bytes of its stored data
    std::optional<std::int64_t> fecha;   // modification time (Unix seconds), when the entry has a valid one
    std::optional<std::uint32_t> modo;   // Unix mode, when the entry was made on a Unix system
  };
  static Resultado<ZipLeido> abrir(const std::filesystem::path& ruta);
  // From bytes in memory (kept alive by the caller), for the fuzz target and tests.
  static Resultado<ZipLeido> desde_memoria(std::span<const std::uint8_t> bytes);
  ZipLeido(ZipLeido&&) noexcept;
  ZipLeido& operator=(ZipLeido&&) noexcept;
  ~ZipLeido();

  std::vector<Entrada> entradas() const;
  // Reads entry i to its end in pieces (of up to 8 KiB), checking its CRC; `recibir` may answer false to stop.
  Resultado<void> leer(std::uint64_t i, const std::function<bool(std::span<const char>)>& recibir) const;

 private:
  struct Impl;
  explicit ZipLeido(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The entry named exactly "corvalen.json", by number.
std::optional<std::uint64_t> abrir_indice_copia(const ZipLeido& zip);
Resultado<Indice> leer_indice_copia(const ZipLeido& zip);
// Nothing when the whole archive reads correctly (index and every entry's CRC); else the message.
std::optional<std::string> abrir_zip(const std::filesystem::path& ruta);

}  // namespace zidivur::rozovaz
