// Games found running outside any launcher: the finds that wait for the user's answer and the executables
// the user said are not games ("descubiertos.json", sole owner), the answer itself, and the addition of a
// discovered game to the library as a game without a launcher.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/resultado.h"
#include "tiendas/biblioteca.h"

namespace zidivur::catalogo {

// One discovered game. Every field is required when read.
struct Descubierto {
  std::string exe;      // as the process listing gave it
  std::string nombre;   // the proposed name
  std::string tienda;   // a store tag, may be empty
  std::string carpeta;  // the game's root folder
  bool seguro = false;  // added at once (true) or asked about (false)
  std::string fuente;   // "comunidad", "steam", "carpeta" or "pantalla completa"

  bool operator==(const Descubierto&) const = default;
};
ZIDIVUR_REGISTRO(Descubierto, exe, nombre, tienda, carpeta, seguro, fuente)

// The whole file.
struct Descubiertos {
  std::vector<Descubierto> pendientes;   // oldest first
  std::vector<std::string> descartados;  // executable paths in lower case

  bool operator==(const Descubiertos&) const = default;
};

// Largest file read; a list of this size is no list of answers but damage.
inline constexpr std::size_t tamano_maximo_descubiertos = std::size_t{8} << 20;

// The file's text to the record, strictly: a key given twice, a missing field of a find, a wrong type or
// nesting beyond what the record has refuse the whole text, with the reason.
Resultado<Descubiertos> parsear_descubiertos(std::string_view texto);

// The file's pretty text (2-space indent, keys in the record's order); nothing when it cannot be serialised.
std::optional<std::string> guardar_descubiertos(const Descubiertos& d);

// One find as a compact object with the file's keys, as the page receives it.
json::Valor serializar_descubierto(const Descubierto& d);

// The path of "descubiertos.json" in the data folder; nothing without a data folder.
std::optional<std::filesystem::path> ruta_descubiertos();

// Any thread; blocks (up to 450 ms of retries). Never fails: a missing file, or one that stays unreadable,
// gives empty lists; an unreadable or damaged file is moved aside (".dañado"), never overwritten.
Descubiertos leer_descubiertos(const std::filesystem::path& ruta);

// The process-wide list under its one lock, loaded from the file by the first holder. Hold it only for
// the list's own work: never while the library or "sin_launcher.json" is changed.
class AccesoDescubiertos {
 public:
  Descubiertos& operator*() const { return *lista_; }
  Descubiertos* operator->() const { return lista_; }
  // Writes the whole list to the file; a failed write is not reported (the list stays as it is in memory).
  void guardar() const;

 private:
  friend AccesoDescubiertos bloqueo_descubiertos();
  AccesoDescubiertos(std::unique_lock<std::mutex> candado, Descubiertos* lista)
      : candado_(std::move(candado)), lista_(lista) {}
  std::unique_lock<std::mutex> candado_;
  Descubiertos* lista_;
};

// Any thread; blocks while another holder has the list, and on the first use while the file is read.
AccesoDescubiertos bloqueo_descubiertos();

// Tests: forget the loaded list, so the next holder reads the file again.
void olvidar_descubiertos();

// Any thread; blocks (writes "sin_launcher.json", looks for the games without a launcher). Adds the game of
// that executable to "sin_launcher.json" (or renames the entry already there) and to the library. Fails with
// the translated "Ya no está el .exe del juego" when the executable is gone.
Resultado<void> anadir_descubierto(tiendas::Biblioteca& biblioteca, const std::string& exe, std::string_view nombre,
                                   std::string_view tienda);

// Body of descubierto_responder: the find leaves the pending list whatever the answer; "not a game" is
// remembered for good; "a game" adds it (and answers that addition's failure).
Resultado<void> aplicar_respuesta_descubierto(tiendas::Biblioteca& biblioteca, std::string exe, bool es_juego,
                                              std::string nombre, std::string tienda);

// Body of descubiertos_pendientes: the pending finds, in the order they were found.
json::Valor descubiertos_pendientes();

}  // namespace zidivur::catalogo
