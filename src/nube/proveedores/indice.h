// The shared sync index "sincronizacion.json": the one file on the drive that every computer of the account
// reads and changes (computers, each game's newest copy, cloud slots, pinned copies).
//
// Several computers may change it at the same moment, so a writer follows the change cycle, holding the
// caller's `bloqueo_nube` throughout: descargar_indice_nube (a message ends the cycle), change the index in
// memory, serializar_indice_nube, subir_indice_nube with the tag of the download; true ends the cycle, a
// message ends it with that message, false starts again with a new download after a pause (the writer
// decides how many times).
//
// The text form (interpretar_indice, serializar_indice_nube, copias_restantes, desfase_de_cabeceras) needs no
// network and no other module but nucleo, so a fuzz target builds that file alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nube/conexion.h"
#include "nube/proveedores/archivos.h"
#include "nucleo/http.h"
#include "nucleo/resultado.h"

namespace zidivur::nube {

// The file's remote name, in the application's area.
inline constexpr std::string_view nombre_indice = "sincronizacion.json";
// A real index holds one entry per computer, game and slot: a few kilobytes to a few hundred. Longer text is
// not read at all.
inline constexpr std::size_t tamano_maximo_indice = 16u << 20;

// A computer that syncs with the account. `visto`: when it last registered, Unix seconds by the provider's
// clock (the local clock plus the connection's `desfase`).
struct Equipo {
  std::string nombre;
  std::uint64_t visto = 0;
  bool operator==(const Equipo&) const = default;
};

// A game's newest copy in the cloud: the file "<carpeta>/<archivo>".
struct Remota {
  std::string archivo;
  std::string carpeta;
  std::uint64_t fecha = 0;  // uploaded, Unix seconds by the provider's clock
  std::string equipo;       // equipo_id of the computer that uploaded it
  std::string equipo_nombre;
  std::uint64_t tamano = 0;
  bool operator==(const Remota&) const = default;
};

// One slot in the cloud: the file "<carpeta>/Huecos/Hueco <n>.zip" of its game.
struct HuecoRemoto {
  std::uint32_t n = 0;
  std::string nombre;
  std::uint64_t fecha = 0;  // when its content was saved, as the uploading computer's slot list says
  std::uint64_t tamano = 0;
  std::string equipo;
  std::string equipo_nombre;
  bool operator==(const HuecoRemoto&) const = default;
};

// A slot deleted in the cloud, so that other computers do not bring it back. Written as the two-element
// array [n, fecha]; `fecha` is by the deleting computer's own clock.
struct HuecoBorrado {
  std::uint32_t n = 0;
  std::uint64_t fecha = 0;
  bool operator==(const HuecoBorrado&) const = default;
};

struct HuecosRemotos {
  std::string carpeta;
  std::vector<HuecoRemoto> lista;
  std::vector<HuecoBorrado> borrados;
  bool operator==(const HuecosRemotos&) const = default;
};

// The whole file. The maps are keyed by computer identity or game id; std::string orders its keys by bytes
// (as unsigned char), which is the order they are written in.
struct Indice {
  std::uint32_t version = 0;
  std::map<std::string, Equipo> equipos;
  std::map<std::string, Remota> juegos;
  std::map<std::string, HuecosRemotos> huecos;
  std::map<std::string, std::vector<std::string>> fijadas;  // game id -> names of its pinned copies
  bool operator==(const Indice&) const = default;
};

// What a new index starts as: version 1 and nothing else.
Indice indice_nuevo();

// --- The text form. Pure; any thread.

// The file's text to its record. A missing member takes the empty or zero value (a file without "version" is
// version 0); an unknown member is skipped. Text that is not JSON, a value of the wrong JSON type, a number
// outside its type's range, a root that is not an object, nesting deeper than any index or text longer than
// tamano_maximo_indice: the file is damaged, and the message says why (for logs; the user sees the damaged
// file's sentence).
Resultado<Indice> interpretar_indice(std::string_view texto);

// The bytes of the file: UTF-8 JSON, two-space indent, one member or element per line, ": " after each key,
// members in the order of the records above and map entries in ascending byte order of their keys. Text that
// is not valid UTF-8 has each bad byte replaced with U+FFFD.
std::string serializar_indice_nube(const Indice& indice);

// The entries of a listing of a game's cloud folder that are copies (the name ends in ".zip") other than
// `borrada`, the one just deleted, in the listing's order: where the game's newest copy may now point.
std::vector<ArchivoRemoto> copias_restantes(const std::vector<ArchivoRemoto>& listado, std::string_view borrada);

// The provider's clock minus `ahora` (Unix seconds) from an answer's "Date" header; nothing when there is no
// such header or it is not an HTTP date.
std::optional<std::int64_t> desfase_de_cabeceras(const http::Cabeceras& cabeceras, std::int64_t ahora);

// --- On the drive. Each blocks on the caller's thread under its `bloqueo_nube` and never retries.

struct IndiceDescargado {
  Indice indice;
  // Absent: the drive held no index (and `indice` is indice_nuevo()). Empty: the upload will be unconditional.
  std::optional<std::string> etiqueta;
};

// The index with its version tag. A content answer with a "Date" header sets the connection's `desfase`, even
// when the file turns out damaged. A damaged file gives the translated sentence that names it; nothing must
// then be written over it.
Resultado<IndiceDescargado> descargar_indice_nube(ConexionNube& conexion);

// The same download for callers that only read the index.
Resultado<Indice> leer_indice_nube(ConexionNube& conexion);

// True: written. False: changed meanwhile (another computer wrote it since `etiqueta` was read, or created it
// when none was expected); download again and redo the change. A present but empty tag writes unconditionally.
// An index larger than the reader takes is refused before anything is sent.
Resultado<bool> subir_indice_nube(ConexionNube& conexion, std::string_view bytes,
                                  const std::optional<std::string>& etiqueta);

}  // namespace zidivur::nube
