/*
 * Puts a copy's files and registry keys back in place. The archive is first turned into a plan,
 * which refuses or leaves out whatever must not be written. The destinations are then checked for
 * links, the missing folders made and the folders to be staged in recorded. Worker threads unpack
 * each file beside its target, and only when all are staged and synced are they renamed over the
 * live files, with registry imports last. Staged files and the record are removed on the way out,
 * and the clean-up functions remove what a killed run could not.
 */
#include "rozovaz/restaurar_aplicar.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include "nucleo/archivos.h"
#include "nucleo/disco.h"
#include "nucleo/proceso.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "rozovaz/operaciones.h"
#include "ubicaciones/ajustes_copias.h"
#include "ubicaciones/filtro.h"
#include "ubicaciones/reglas.h"

namespace zidivur::rozovaz {
namespace fs = std::filesystem;

namespace {

// Marks a staged file beside its target. quitar_anotados recognises leftovers by this ending, so
// changing it would make files staged under the old one unknown to the clean-up.
constexpr std::string_view sufijo_parcial = ".corvalen-parcial";
// A registry file is held whole to check its headers; past this it is not a game's.
constexpr std::uint64_t tope_registro = 64u << 20;
// Each worker gathers decompressed pieces in one buffer of this size, so the disk gets few large
// writes instead of one per piece.
constexpr std::size_t tampon_escritura = 1u << 20;

std::string texto_errno(int e) {
  return std::strerror(e);
}

std::string rutas_raras() {
  return std::string(tr("La copia está dañada o modificada (tiene rutas raras): no se restaura."));
}

// The staged file shares its target's folder so that the final rename stays inside one file
// system, where it replaces the target in one step. For /s/a.sav the result is
// /s/a.sav.corvalen-parcial.
fs::path ruta_parcial(const fs::path& destino) {
  const auto nombre = destino.filename();
  return destino.parent_path() / (nombre.native() + std::string(sufijo_parcial));
}

// The inner path of a folder part: plain segments only.
bool ruta_interior_valida(std::string_view interior, std::vector<std::string>& segmentos) {
  while (interior.ends_with('/'))
    interior.remove_suffix(1);
  // An empty inner path is valid and yields no segments: the entry then stands for the part's own
  // root.
  if (interior.empty())
    return true;
  for (std::size_t i = 0; i <= interior.size();) {
    const auto fin = std::min(interior.find('/', i), interior.size());
    const auto s = interior.substr(i, fin - i);
    i = fin + 1;
    // The explicit length 3 keeps the NUL in the search set; built from the bare literal, the view
    // would end before it. Empty segments are refused too, so "/a" and "a//b" both fail, while
    // "a/b/" passes as a and b because its trailing slash was stripped above.
    if (s.empty() || s == "." || s == ".." || s.find_first_of(std::string_view("\\:\0", 3)) != std::string_view::npos)
      return false;
    segmentos.emplace_back(s);
  }
  return true;
}

// Appends one code point as one to four bytes, without checking it; desde_utf16le replaces lone
// surrogates before calling. U+00E9, for instance, takes the two-byte branch: 0xC0 | 3 gives C3,
// and 0x80 | 0x29 gives A9.
void anadir_utf8(std::string& s, char32_t c) {
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Expects the bytes after the byte order mark. Malformed input is not refused: a surrogate without
// its partner and an odd last byte each become U+FFFD, so the text can still be searched for
// headers.
std::string desde_utf16le(std::string_view b) {
  std::string s;
  s.reserve(b.size() / 2);
  auto unidad = [&](std::size_t i) {
    // The casts to unsigned char matter where char is signed: a byte such as 0xFF would otherwise
    // extend its sign over the other half of the unit.
    return static_cast<char16_t>(static_cast<unsigned char>(b[i]) | (static_cast<unsigned char>(b[i + 1]) << 8));
  };
  std::size_t i = 0;
  for (; i + 1 < b.size(); i += 2) {
    const char16_t u = unidad(i);
    if (u >= 0xD800 && u < 0xDC00 && i + 3 < b.size()) {
      const char16_t v = unidad(i + 2);
      if (v >= 0xDC00 && v < 0xE000) {
        // Joins a surrogate pair. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
        // extra step of two skips the low half, which would otherwise be read again as a lone
        // surrogate.
        anadir_utf8(s, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (v - 0xDC00));
        i += 2;
        continue;
      }
    }
    anadir_utf8(s, (u >= 0xD800 && u < 0xE000) ? 0xFFFD : u);
  }
  if (i < b.size())
    anadir_utf8(s, 0xFFFD);
  return s;
}

// Brings the index's key to the form registro_solo_de gives a header: repaired UTF-8, no trailing
// backslashes, upper case. The comparison there is byte by byte, so a change to one side needs the
// same change on the other.
std::string clave_esperada(std::string_view original) {
  std::string t = texto::reparar_utf8(original);
  while (t.ends_with('\\'))
    t.pop_back();
  return texto::mayusculas(ubicaciones::normalizar_clave_registro(t));
}

// Creates the missing folders of `ruta` one by one through the disk seam (0777 before the umask).
bool crear_carpetas(const fs::path& ruta, std::string& error) {
  std::error_code ec;
  if (fs::is_directory(ruta, ec))
    return true;
  fs::path actual;
  for (const auto& parte : ruta) {
    actual /= parte;
    if (fs::is_directory(actual, ec))
      continue;
    // EEXIST with a folder in place means someone else made it between the test and this call,
    // which is as good as having made it here. Folders already made stay when a later one fails.
    if (disco::crear_carpeta(actual, 0777) != 0 && !(errno == EEXIST && fs::is_directory(actual, ec))) {
      error = texto_errno(errno);
      return false;
    }
  }
  return true;
}

// The registry runner of the copy writer: the game's own Wine with WINEPREFIX set to its prefix.
std::optional<std::string> correr_reg(const std::optional<Registro>& registro, std::vector<std::string> argumentos,
                                      std::string_view clave) {
  if (!registro)
    return texto::rellenar_plantilla(tr("Este juego no tiene prefijo de Wine: no se puede restaurar {clave}"),
                                     {{"clave", texto::reparar_utf8(clave)}});
  // The finished command line is the Wine binary, "reg" and then the caller's arguments.
  // WINEDEBUG=-all silences Wine's own debug output, so that the error text used as the message
  // below is mostly reg's.
  argumentos.insert(argumentos.begin(), {registro->wine.string(), "reg"});
  proceso::Orden orden{.argumentos = std::move(argumentos),
                       .entorno = {{"WINEPREFIX", registro->prefijo.string()}, {"WINEDEBUG", "-all"}}};
  auto salida = proceso::ejecutar(orden);
  if (!salida)
    return salida.error();
  // The trimmed error text may be empty even though the command failed, so callers must test
  // whether a message is present and not whether it has text.
  if (!salida->exito())
    return texto::reparar_utf8(texto::recortar(salida->error));
  return std::nullopt;
}

// The save folders a restore or slot switch is staging files in, recorded in the data folder before the first
// staged file is written and removed once every staged file has its final name or is gone: what a kill leaves
// staged is then found at the next start without walking every game's saves. Folder paths, each ended by a NUL
// byte (a path may hold any other byte). Read and written under bloqueo_operaciones.
constexpr std::string_view nombre_anotacion = "rozovaz_restaurando";
constexpr std::size_t tope_anotacion = 16u << 20;

// The recorded folders; nothing when there is no record, or when it could not be read or is not such a list
// (moved aside then: it is no one's to overwrite).
std::optional<std::vector<fs::path>> leer_anotacion(const fs::path& ruta) {
  const int fd = disco::abrir(ruta, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // No record is the normal case. Any other failure to open, such as a link at that name refused
    // by O_NOFOLLOW, has the file moved aside so that a new record can be written.
    if (errno != ENOENT)
      archivos::apartar_danado(ruta, texto_errno(errno));
    return std::nullopt;
  }
  std::string bytes;
  std::vector<char> tampon(1u << 16);
  std::optional<std::string> problema;
  for (;;) {
    const auto n = disco::leer(fd, tampon.data(), tampon.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      problema = texto_errno(errno);
      break;
    }
    if (n == 0)
      break;
    bytes.append(tampon.data(), static_cast<std::size_t>(n));
    if (bytes.size() > tope_anotacion) {
      problema = "demasiado grande";
      break;
    }
  }
  ::close(fd);
  std::vector<fs::path> carpetas;
  // Each entry must be non-empty, start with "/" and end with its NUL. "/a\0/b\0" gives two
  // folders; "/a\0/b" lacks the last NUL and the whole list is refused, since a shortened path
  // could name a different folder.
  for (std::size_t i = 0; !problema && i < bytes.size();) {
    const auto fin = bytes.find('\0', i);
    if (fin == std::string::npos || fin == i || bytes[i] != '/')
      problema = "no es una lista de carpetas";
    else
      carpetas.emplace_back(bytes.substr(i, fin - i));
    i = fin == std::string::npos ? bytes.size() : fin + 1;
  }
  if (problema) {
    archivos::apartar_danado(ruta, *problema);
    return std::nullopt;
  }
  return carpetas;
}

void quitar_resto(const fs::path& ruta) {
  if (disco::borrar(ruta) == 0)
    std::fprintf(stderr, "[saveqor] quitado el resto de una restauración cortada: %s\n", ruta.c_str());
}

// What the record names, then the record. Under bloqueo_operaciones.
void quitar_anotados(const fs::path& ruta) {
  // Looks only at the direct children of each recorded folder, which is enough because the record
  // holds the parent of each staged file. The test with lstat leaves folders and links alone even
  // when their names carry the suffix.
  const auto carpetas = leer_anotacion(ruta);
  if (!carpetas)
    return;
  for (const auto& carpeta : *carpetas) {
    std::vector<disco::Entrada> entradas;
    if (disco::listar(carpeta, entradas) != 0)
      continue;
    for (const auto& e : entradas) {
      const auto hijo = carpeta / e.nombre;
      struct stat st{};
      if (e.nombre.ends_with(sufijo_parcial) && ::lstat(hijo.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        quitar_resto(hijo);
    }
  }
  (void)disco::borrar(ruta);
}

// The record of one application, removed when it ends (after its staging, which is declared later).
class Anotacion {
 public:
  // The message when the record cannot be written. A record left by a run nobody settled yet (a kill before
  // the start-up clean-up ran) is settled first.
  std::optional<std::string> anotar(const std::set<fs::path>& carpetas) {
    ruta_ = archivos::ruta_datos(nombre_anotacion);
    if (!ruta_)
      return std::nullopt;  // no home at all: nothing can be recorded, the slots' loading still cleans
    // Must come before the write below: the new record replaces the old one, and the folders named
    // only there would be forgotten with their leftovers still in them.
    quitar_anotados(*ruta_);
    std::string bytes;
    for (const auto& c : carpetas) {
      bytes += c.native();
      bytes += '\0';
    }
    if (!archivos::escribir_atomico(*ruta_, bytes))
      return ruta_->string() + ": " + texto_errno(errno);
    // Set only after a successful write, so the destructor does not delete a record that this
    // object did not put there.
    escrita_ = true;
    return std::nullopt;
  }
  ~Anotacion() {
    if (escrita_)
      (void)disco::borrar(*ruta_);
  }

 private:
  std::optional<fs::path> ruta_;
  bool escrita_ = false;
};

// Everything staged beside its target, removed unless renamed.
class Escenario {
 public:
  ~Escenario() {
    // Removes only files this run opened and did not rename. After a rename the staged name no
    // longer exists, and where creado_ is 0 whatever lies at that name was not opened here.
    for (std::size_t i = 0; i < parciales_.size(); ++i)
      if (!renombrado_[i] && creado_[i])
        (void)disco::borrar(parciales_[i]);
  }
  // Sizes all three vectors before the workers start. The workers keep references into them, so
  // nothing may resize them while staging runs.
  void preparar(std::size_t n) {
    parciales_.resize(n);
    creado_.assign(n, 0);
    renombrado_.assign(n, 0);
  }
  std::vector<fs::path> parciales_;
  // A char for each file and not vector<bool>: workers set neighbouring flags at the same time,
  // and packed bits would share memory between threads. escribir_parcial also needs a real char&
  // to write through.
  std::vector<char> creado_;
  std::vector<char> renombrado_;
};

// Decompresses one entry into its staging file; nothing, or "target: error".
std::optional<std::string> escribir_parcial(const ZipLeido& zip, const PlanAplicacion::Archivo& a,
                                            const fs::path& parcial, char& creado, std::vector<char>& tampon) {
  // O_TRUNC reuses a leftover of the same name, and O_NOFOLLOW makes the open fail if a link
  // stands there, so the data does not land in the link's target.
  const int fd = disco::abrir(parcial, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0)
    return a.destino.string() + ": " + texto_errno(errno);
  // Set right after the open, before any data is written, so that a later failure still leaves the
  // half-written file for Escenario to remove.
  creado = 1;
  std::size_t lleno = 0;
  int error = 0;
  auto vaciar = [&] {
    // The fallback to EIO keeps a failed write from passing as success when errno is 0, since the
    // rest of this function judges by error alone.
    if (lleno && !disco::escribir_todo(fd, tampon.data(), lleno))
      error = errno ? errno : EIO;
    lleno = 0;
    return error == 0;
  };
  auto leido = zip.leer(a.entrada, [&](std::span<const char> trozo) {
    if (lleno + trozo.size() > tampon.size() && !vaciar())
      return false;
    std::memcpy(tampon.data() + lleno, trozo.data(), trozo.size());
    lleno += trozo.size();
    return true;
  });
  // The last, partly filled buffer is written here. A disk error is reported ahead of the
  // archive's own result, because a failed flush is also what stops the reading.
  if (leido && error == 0)
    vaciar();
  ::close(fd);
  if (error != 0)
    return a.destino.string() + ": " + texto_errno(error);
  if (!leido)
    return a.destino.string() + ": " + leido.error();
  return std::nullopt;
}

}  // namespace

// Accepts decimal digits with an optional leading "+", and gives the number only if it is below
// partes. With 3 parts, "2", "+2" and "002" all give 2, while "3", "", "-1" and "2a" give nothing.
std::optional<std::uint64_t> numero_de_parte(std::string_view texto, std::uint64_t partes) {
  if (texto.starts_with('+'))
    texto.remove_prefix(1);
  if (texto.empty())
    return std::nullopt;
  std::uint64_t n = 0;
  for (const char c : texto) {
    if (c < '0' || c > '9')
      return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying. With d = 6 the limit is 1844674407370955160, so an n
    // of 1844674407370955161 is refused; with d = 5 the same n just fits, giving the largest
    // 64-bit value.
    if (n > (UINT64_MAX - d) / 10)
      return std::nullopt;
    n = n * 10 + d;
  }
  if (n >= partes)
    return std::nullopt;
  return n;
}

// Goes through the text line by line and fails at the first section header outside the expected
// key. Lines that are not headers are ignored, so a file without headers passes. The expected key
// must come from clave_esperada or be in the same form.
bool registro_solo_de(std::string_view bytes, std::string_view esperada) {
  const std::string texto = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                                    static_cast<unsigned char>(bytes[1]) == 0xFE
                                ? desde_utf16le(bytes.substr(2))
                                : texto::reparar_utf8(bytes);
  std::size_t i = 0;
  while (i <= texto.size()) {
    // Wine's import ends a line at LF, CRLF or a lone CR alike.
    const auto fin = std::min(texto.find_first_of("\r\n", i), texto.size());
    std::string_view linea = texto::recortar(std::string_view(texto).substr(i, fin - i));
    i = fin + 1;
    if (!linea.starts_with('['))
      continue;
    while (linea.starts_with('['))
      linea.remove_prefix(1);
    // A header of the form [-key] deletes that key on import, so the dash is stripped and the key
    // held to the same rule as one being written.
    while (linea.starts_with('-'))
      linea.remove_prefix(1);
    while (linea.ends_with(']'))
      linea.remove_suffix(1);
    while (linea.ends_with('\\'))
      linea.remove_suffix(1);
    const std::string cabecera = texto::mayusculas(linea);
    // The backslash after the prefix keeps the match on whole key names. If HKCU\A is expected,
    // HKCU\A and HKCU\A\B pass, but HKCU\AB does not.
    if (cabecera != esperada &&
        !(cabecera.size() > esperada.size() && cabecera.starts_with(esperada) && cabecera[esperada.size()] == '\\'))
      return false;
  }
  return true;
}

// Decides what would be written without changing anything on disk. A bad destination, a strange
// path or a foreign registry key refuses the whole archive; leftovers, programs, scripts and the
// copies folder's own files are only left out and listed with a reason.
Resultado<PlanAplicacion> planificar_aplicacion(const ZipLeido& zip, const Indice& indice,
                                                const ubicaciones::DestinosDelJuego& destinos, const fs::path& copias) {
  for (const auto& parte : indice.partes)
    if (auto rechazo = ubicaciones::comprobar_destino_restauracion(parte.original, destinos))
      return fallo(std::move(*rechazo));
  PlanAplicacion plan;
  const std::string copias_normal = ubicaciones::normalizar_ruta(copias);
  std::set<fs::path> carpetas_vistas;
  auto anadir_carpeta = [&](const fs::path& c) {
    if (carpetas_vistas.insert(c).second)
      plan.carpetas.push_back(c);
  };
  // The last entry for a target is the one that stays, as if each were written in turn.
  std::map<fs::path, std::size_t> por_destino;
  const auto entradas = zip.entradas();
  for (std::uint64_t e = 0; e < entradas.size(); ++e) {
    const std::string_view nombre = entradas[e].nombre;
    if (!nombre.starts_with("partes/"))
      continue;
    // The 7 is the length of "partes/". For "partes/3/mundo/a.sav" the number is "3" and the inner
    // path "mundo/a.sav"; for "partes/3" the inner path is empty. Entries whose number is not in
    // the index are passed over.
    const std::string_view resto = nombre.substr(7);
    const auto barra = resto.find('/');
    const std::string_view numero = resto.substr(0, barra);
    const std::string_view interior = barra == std::string_view::npos ? std::string_view() : resto.substr(barra + 1);
    const auto n = numero_de_parte(numero, indice.partes.size());
    if (!n)
      continue;
    const Parte& parte = indice.partes[*n];
    if (parte.registro) {
      if (entradas[e].carpeta)
        continue;
      if (auto rechazo = ubicaciones::comprobar_clave_registro(parte.original))
        return fallo(std::move(*rechazo));
      // Registry data is read and checked while planning, although it is imported last, so that a
      // file with foreign keys stops the restore before any save is replaced.
      std::string bytes;
      bool grande = false;
      auto leido = zip.leer(e, [&](std::span<const char> trozo) {
        if (bytes.size() + trozo.size() > tope_registro) {
          grande = true;
          return false;
        }
        bytes.append(trozo.data(), trozo.size());
        return true;
      });
      if (!leido)
        return fallo(leido.error());
      if (grande || !registro_solo_de(bytes, clave_esperada(parte.original)))
        return fallo(std::string(tr("La copia del registro toca claves que no son de este juego: no se restaura")));
      plan.claves.push_back({e, std::string(numero), parte.original});
      continue;
    }
    std::vector<std::string> segmentos;
    if (!ruta_interior_valida(interior, segmentos))
      return fallo(rutas_raras());
    const fs::path raiz = parte.original;
    fs::path destino = raiz;
    // For a part that is a single file the target is the part's own path: the inner path is still
    // checked but does not change where the file goes.
    if (parte.es_carpeta)
      for (const auto& s : segmentos)
        destino /= s;
    if (entradas[e].carpeta) {
      anadir_carpeta(destino);
      continue;
    }
    if (es_resto_de_restauracion(destino.filename().string())) {
      // A staged file a restore cut short left, taken in by an older copy: never a save, and putting it back
      // would collide with the staging of the file it belongs to.
      plan.omitidos.push_back({destino, std::string(tr("resto de una restauración"))});
      continue;
    }
    if (ubicaciones::es_programa_o_script(destino)) {
      plan.omitidos.push_back({destino, std::string(tr("programa o script"))});
      continue;
    }
    const std::string normal = ubicaciones::normalizar_ruta(destino);
    // Keeps a restore from overwriting the copies themselves when a save folder contains the
    // copies folder. Other kinds of file in there are still planned. The paths are compared in
    // normalised form, which is why the separator is a backslash.
    if ((normal.ends_with(".zip") || normal.ends_with("\\huecos.json")) &&
        ubicaciones::ruta_dentro_de(normal, copias_normal) && normal != copias_normal) {
      plan.omitidos.push_back({destino, std::string(tr("está en la carpeta de copias"))});
      continue;
    }
    if (destino.has_parent_path())
      anadir_carpeta(destino.parent_path());
    // Two entries for one target must not both stay in the plan: they would share one staging
    // name, and two workers could write to it at once.
    if (auto it = por_destino.find(destino); it != por_destino.end())
      plan.archivos[it->second].entrada = e;
    else {
      por_destino.emplace(destino, plan.archivos.size());
      plan.archivos.push_back({e, destino});
    }
  }
  return plan;
}

// Looks for links between the game's known place and the part. Links in the place itself or above
// it are accepted; those deeper inside a folder part are handled by aplicar_copia, which skips the
// files below them instead of refusing.
std::optional<std::string> comprobar_enlaces(const Indice& indice, const ubicaciones::DestinosDelJuego& destinos) {
  for (const auto& parte : indice.partes) {
    if (parte.registro || ubicaciones::es_clave_hkcu(parte.original))
      continue;
    const fs::path original(parte.original);
    // The deepest of the game's places that holds the part: below it, every folder is the save folder's own.
    const fs::path* raiz = nullptr;
    std::vector<fs::path> raices;
    raices.reserve(destinos.raices.size());
    for (const auto& r : destinos.raices)
      raices.emplace_back(r);
    for (const auto& r : raices)
      if (ubicaciones::dentro_por_componentes(original, r) && (!raiz || ubicaciones::dentro_por_componentes(r, *raiz)))
        raiz = &r;
    if (!raiz)
      continue;  // the destination check refuses it
    const auto rel = ubicaciones::por_componentes(original).lexically_relative(ubicaciones::por_componentes(*raiz));
    if (rel.empty() || rel == ".")
      continue;
    fs::path actual = *raiz;
    for (auto it = rel.begin(); it != rel.end(); ++it) {
      // A file part's own name is replaced by the rename, never followed.
      if (!parte.es_carpeta && std::next(it) == rel.end())
        break;
      actual /= *it;
      struct stat st{};
      // A component that does not exist yet makes lstat fail and counts as no link, so a part
      // whose folders are still to be made passes.
      if (::lstat(actual.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        return texto::rellenar_plantilla(
            tr("No se restaura: {ruta} es un enlace y la copia escribiría fuera de las carpetas del juego."),
            {{"ruta", texto::reparar_utf8(actual.string())}});
    }
  }
  return std::nullopt;
}

void quitar_restos_de_restauraciones() {
  // The record may only be handled under this lock. aplicar_copia writes it without taking the
  // lock itself, so its callers must already hold it.
  std::lock_guard bloqueo(bloqueo_operaciones());
  if (const auto ruta = archivos::ruta_datos(nombre_anotacion))
    quitar_anotados(*ruta);
}

// Finds leftovers by walking the given save paths, without needing the record. Registry keys in
// the list are skipped. A path that is not a real folder, whether missing, a file or a link, is
// only checked for a staged file beside it.
void quitar_restos_parciales(const std::vector<std::string>& rutas) {
  const auto quitar = quitar_resto;
  constexpr std::size_t hondura_maxima = 64;
  for (const auto& r : rutas) {
    if (ubicaciones::es_clave_hkcu(r))
      continue;
    const fs::path ruta(r);
    struct stat st{};
    if (::lstat(ruta.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      // A file's staged copy lies beside it.
      const auto parcial = ruta_parcial(ruta);
      if (::lstat(parcial.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        quitar(parcial);
      continue;
    }
    // An explicit stack replaces recursion, and each folder carries its depth. The given folder is
    // 0; folders at depth 64 are still listed, but their subfolders are not entered. Since lstat
    // is used, links to folders are not followed.
    std::vector<std::pair<fs::path, std::size_t>> pendientes{{ruta, 0}};
    while (!pendientes.empty()) {
      auto [carpeta, hondura] = std::move(pendientes.back());
      pendientes.pop_back();
      std::vector<disco::Entrada> entradas;
      if (disco::listar(carpeta, entradas) != 0)
        continue;
      for (const auto& e : entradas) {
        const auto hijo = carpeta / e.nombre;
        struct stat h{};
        if (::lstat(hijo.c_str(), &h) != 0)
          continue;
        if (S_ISDIR(h.st_mode)) {
          if (hondura < hondura_maxima)
            pendientes.emplace_back(hijo, hondura + 1);
        } else if (S_ISREG(h.st_mode) && es_resto_de_restauracion(e.nombre)) {
          quitar(hijo);
        }
      }
    }
  }
}

// Wine maps drive Z: to the root of the file system by default, so /tmp/x/a.reg is passed as
// Z:\tmp\x\a.reg.
std::optional<std::string> importar_registro(const fs::path& archivo, const std::optional<Registro>& registro) {
  std::string en_wine = "Z:" + archivo.string();
  std::ranges::replace(en_wine, '/', '\\');
  return correr_reg(registro, {"import", en_wine}, archivo.string());
}

// A message from the key check means refusal, and the caller gets a general message in its place.
// The /f makes reg delete the key without asking, as there is nobody to answer a prompt.
std::optional<std::string> borrar_clave_registro(std::string_view clave, const std::optional<Registro>& registro) {
  if (ubicaciones::comprobar_clave_registro(clave))
    return std::string(tr("Esa clave del registro no se puede borrar"));
  return correr_reg(registro, {"delete", ubicaciones::normalizar_clave_registro(clave), "/f"}, clave);
}

std::string texto_omitido(const PlanAplicacion::Omitido& o) {
  return o.destino.string() + " (" + o.motivo + ")";
}

std::optional<std::string> aplicar_copia(const fs::path& archivo, const OpcionesAplicar& opciones) {
  auto zip = ZipLeido::abrir(archivo);
  if (!zip)
    return zip.error();
  auto indice = leer_indice_copia(*zip);
  if (!indice)
    return indice.error();
  const fs::path copias = ubicaciones::con_cache_copias([](const std::optional<ubicaciones::AjustesCopias>& a) {
    return fs::path(a ? a->carpeta : ubicaciones::ajustes_por_defecto().carpeta);
  });
  auto plan = planificar_aplicacion(*zip, *indice, opciones.destinos, copias);
  if (!plan)
    return plan.error();
  if (auto enlace = comprobar_enlaces(*indice, opciones.destinos))
    return enlace;
  auto omitir = [&](const PlanAplicacion::Omitido& o) {
    const auto texto = texto_omitido(o);
    std::fprintf(stderr, "[saveqor] no se restaura %s\n", texto.c_str());
    if (opciones.omitidos)
      opciones.omitidos->push_back(texto);
  };
  for (const auto& o : plan->omitidos)
    omitir(o);

  // A folder part's inner folders are never followed through a link that the live folder holds, so an
  // archive cannot write outside the part's folder by way of such a link.
  std::unordered_map<std::string, bool> enlazadas;
  // Tells whether a link lies between a folder part and the target. contar_ultimo is true for
  // folders, where the last name would be entered, and false for files, where the rename replaces
  // it. Answers are cached for each path; the map has no lock and is used only before the workers
  // start.
  auto bajo_enlace = [&](const fs::path& destino, bool contar_ultimo) {
    for (const auto& parte : indice->partes) {
      if (!parte.es_carpeta || parte.registro)
        continue;
      const auto rel = destino.lexically_relative(parte.original);
      if (rel.empty() || *rel.begin() == ".." || *rel.begin() == ".")
        continue;
      fs::path actual = parte.original;
      for (auto it = rel.begin(); it != rel.end(); ++it) {
        if (!contar_ultimo && std::next(it) == rel.end())
          break;
        actual /= *it;
        auto [pos, nuevo] = enlazadas.try_emplace(actual.native(), false);
        if (nuevo) {
          struct stat st{};
          pos->second = ::lstat(actual.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
        }
        if (pos->second)
          return true;
      }
      return false;
    }
    return false;
  };
  std::string error;
  for (const auto& c : plan->carpetas) {
    if (bajo_enlace(c, true))
      continue;
    if (!crear_carpetas(c, error))
      return c.string() + ": " + error;
  }
  std::vector<char> por_enlace(plan->archivos.size(), 0);
  // Files below a link are marked here rather than taken out of the plan, so that indices stay
  // equal across plan->archivos, por_enlace and the vectors of Escenario. Each later loop must
  // skip the marked ones.
  for (std::size_t i = 0; i < plan->archivos.size(); ++i)
    if ((por_enlace[i] = bajo_enlace(plan->archivos[i].destino, false)))
      omitir({plan->archivos[i].destino, std::string(tr("dentro de un enlace"))});

  // Recorded before the first staged file, so that the next start finds what a kill leaves staged.
  Anotacion anotacion;
  {
    std::set<fs::path> carpetas;
    for (std::size_t i = 0; i < plan->archivos.size(); ++i)
      if (!por_enlace[i])
        carpetas.insert(plan->archivos[i].destino.parent_path());
    if (auto e = anotacion.anotar(carpetas))
      return e;
  }
  // Staging, in parallel: each worker reads the archive through its own handle.
  Escenario escenario;
  escenario.preparar(plan->archivos.size());
  for (std::size_t i = 0; i < plan->archivos.size(); ++i)
    escenario.parciales_[i] = ruta_parcial(plan->archivos[i].destino);
  // Zero in opciones.hilos means one thread for each processor, and hardware_concurrency may
  // itself return 0, which the clamp raises to 1. With 8 processors and 3 files the result is 3.
  // The inner max keeps the upper bound from falling below the lower one when there are no files.
  const unsigned hilos = std::clamp<unsigned>(opciones.hilos ? opciones.hilos : std::thread::hardware_concurrency(),
                                              1u, static_cast<unsigned>(std::max<std::size_t>(1, plan->archivos.size())));
  std::atomic<std::size_t> siguiente{0};
  std::atomic<bool> parar{false};
  std::mutex m;
  std::optional<std::string> primer_error;
  auto trabajar = [&](const ZipLeido* propio) {
    std::optional<ZipLeido> abierto;
    if (!propio) {
      auto z = ZipLeido::abrir(archivo);
      if (!z) {
        std::lock_guard l(m);
        if (!primer_error)
          primer_error = z.error();
        parar = true;
        return;
      }
      abierto.emplace(std::move(*z));
      propio = &*abierto;
    }
    std::vector<char> tampon(tampon_escritura);
    while (!parar) {
      // The shared counter hands each index to exactly one worker. After an error the others
      // finish the file they are on and then stop; only the first message is kept.
      const auto i = siguiente.fetch_add(1);
      if (i >= plan->archivos.size())
        return;
      if (por_enlace[i])
        continue;
      if (auto e = escribir_parcial(*propio, plan->archivos[i], escenario.parciales_[i], escenario.creado_[i], tampon)) {
        std::lock_guard l(m);
        if (!primer_error)
          primer_error = std::move(e);
        parar = true;
        return;
      }
    }
  };
  {
    std::vector<std::jthread> trabajadores;
    for (unsigned h = 1; h < hilos; ++h)
      trabajadores.emplace_back(trabajar, nullptr);
    // The calling thread works too, using the handle already open. The jthreads join when this
    // block ends, so primer_error can then be read without the mutex.
    trabajar(&*zip);
  }
  if (primer_error)
    return primer_error;

  // One sync per file system makes every staged file durable before the first rename.
  std::map<dev_t, fs::path> sistemas;
  std::set<fs::path> carpetas_tocadas;
  for (std::size_t i = 0; i < plan->archivos.size(); ++i) {
    if (por_enlace[i])
      continue;
    const auto carpeta = plan->archivos[i].destino.parent_path();
    if (!carpetas_tocadas.insert(carpeta).second)
      continue;
    struct stat st{};
    // Keeps one folder for each device: forty folders on two disks lead to two syncs.
    if (::stat(carpeta.c_str(), &st) == 0)
      sistemas.try_emplace(st.st_dev, carpeta);
  }
  for (const auto& [dispositivo, carpeta] : sistemas) {
    const int fd = disco::abrir(carpeta, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || disco::sincronizar_sistema(fd) != 0) {
      // errno is saved first because close may overwrite it.
      const int e = errno;
      if (fd >= 0)
        ::close(fd);
      return carpeta.string() + ": " + texto_errno(e);
    }
    ::close(fd);
  }
  for (std::size_t i = 0; i < plan->archivos.size(); ++i) {
    if (por_enlace[i])
      continue;
    // From here live files change one at a time. If a rename fails, the earlier files stay
    // replaced and the remaining staged ones are removed by Escenario.
    if (disco::renombrar(escenario.parciales_[i], plan->archivos[i].destino) != 0)
      return plan->archivos[i].destino.string() + ": " + texto_errno(errno);
    escenario.renombrado_[i] = 1;
    if (opciones.cambio)
      *opciones.cambio = true;
  }
  // The renames are changes to the folders, so each folder is synced as well; otherwise a power
  // cut could bring the old names back.
  for (const auto& carpeta : carpetas_tocadas)
    if (disco::sincronizar_carpeta(carpeta) != 0)
      return carpeta.string() + ": " + texto_errno(errno);

  // Registry files last, each through a private folder nobody else can plant a link in.
  if (!plan->claves.empty()) {
    // mkdtemp replaces the XXXXXX in this string with a unique ending and makes the folder
    // accessible to the current user only.
    std::string plantilla = (fs::temp_directory_path() / "zidivur_restaurar_XXXXXX").string();
    if (!::mkdtemp(plantilla.data()))
      return texto_errno(errno);
    const fs::path privada = plantilla;
    std::optional<std::string> resultado;
    for (const auto& c : plan->claves) {
      // The number went through numero_de_parte, so it holds only digits and perhaps a "+", and
      // cannot add a separator to the path.
      const fs::path temporal =
          privada / ("zidivur_restaurar_" + std::to_string(::getpid()) + "_" + c.numero + ".reg");
      std::string bytes;
      auto leido = zip->leer(c.entrada, [&](std::span<const char> t) {
        bytes.append(t.data(), t.size());
        return bytes.size() <= tope_registro;
      });
      if (!leido) {
        resultado = leido.error();
        break;
      }
      const int fd = disco::abrir(temporal, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0 || !disco::escribir_todo(fd, bytes.data(), bytes.size())) {
        resultado = texto_errno(errno);
        if (fd >= 0)
          ::close(fd);
        (void)disco::borrar(temporal);
        break;
      }
      ::close(fd);
      // Set before the import and not after it, because an import that fails may already have
      // written some of the keys.
      if (opciones.cambio)
        *opciones.cambio = true;
      auto r = importar_registro(temporal, opciones.registro);
      (void)disco::borrar(temporal);
      if (r) {
        resultado = std::move(r);
        break;
      }
    }
    // Failures in the loop break out instead of returning, so that the private folder is removed
    // here in both cases. Its own removal error is ignored.
    std::error_code ec;
    fs::remove_all(privada, ec);
    if (resultado)
      return resultado;
  }
  return std::nullopt;
}

}  // namespace zidivur::rozovaz
