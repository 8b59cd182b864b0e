/*
 * Changes the original paths recorded in a copy's index so that they fit this computer, and
 * rebuilds the copy's zip around the new index. adaptar_copia reads the index entry,
 * adaptar_indice asks nuevo_original for each path's new place, and reescribir writes a second
 * archive only if some path changed. That archive is renamed over the old one as the last change,
 * so a failure before then leaves the old copy as it was. Path matching works on the lower-case
 * pieces that partes_de_ruta produces.
 */
#include "nube/traer/adaptar.h"

#include <fcntl.h>
#include <minizip/zip.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <span>

#include "nucleo/disco.h"
#include "nucleo/json.h"
#include "nucleo/texto.h"
#include "rozovaz/config_juego.h"
#include "rozovaz/copias.h"
#include "rozovaz/zip_en_disco.h"

namespace zidivur::nube {
namespace fs = std::filesystem;

namespace {

std::string texto_errno(int e) {
  return std::strerror(e);
}

// "/" turned into "\", then lower case: two texts naming the same place the same way compare equal.
std::string forma_normal(std::string_view ruta) {
  std::string t(ruta);
  std::ranges::replace(t, '/', '\\');
  return texto::minusculas(t);
}

// Folds A to Z alone, whatever the locale; other bytes, including those of accented UTF-8 letters,
// must match exactly.
bool igual_sin_caso_ascii(char a, char b) {
  const auto bajo = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return bajo(a) == bajo(b);
}

// A Windows profile path of another computer ("C:\Users\Ana\rest") rebuilt under this computer's
// "USERPROFILE". None when the text is not of that form, names nothing after the user, or climbs with ".."
// (joined on, it would leave the profile).
std::optional<std::string> bajo_el_perfil(std::string_view original, const std::string& perfil) {
  std::string t(original);
  std::ranges::replace(t, '/', '\\');
  constexpr std::string_view usuarios = ":\\users\\";
  if (t.size() < 10)
    return std::nullopt;
  for (std::size_t i = 0; i < usuarios.size(); ++i)
    if (!igual_sin_caso_ascii(t[1 + i], usuarios[i]))
      return std::nullopt;
  // In "C:\Users\Ana\rest" this finds the separator at 12, and the user's name between 9 and 12 is
  // discarded.
  const auto tras_usuario = t.find('\\', 9);
  if (tras_usuario == std::string::npos)
    return std::nullopt;
  fs::path r(perfil);
  std::string_view resto(t);
  resto.remove_prefix(tras_usuario + 1);
  // Pieces are joined one by one so the result uses this platform's separator. No piece can
  // contain "/", since all were turned into "\" above; a piece starting with it would replace the
  // profile instead of extending it.
  while (!resto.empty()) {
    const auto corte = resto.find('\\');
    const auto pieza = resto.substr(0, corte);
    if (pieza == "..")
      return std::nullopt;
    if (!pieza.empty())
      r /= std::string(pieza);
    if (corte == std::string_view::npos)
      break;
    resto.remove_prefix(corte + 1);
  }
  return r.string();
}

// The new place of one recorded path, or none when it keeps its own.
std::optional<std::string> nuevo_original(const std::string& original, const std::vector<std::string>& ubicaciones,
                                          const std::optional<std::string>& perfil) {
  // Tries the rules from surest to loosest: a path that is already one of the locations stays,
  // then the location with the longest common ending is taken, then the profile is swapped.
  const auto normal = forma_normal(original);
  if (std::ranges::any_of(ubicaciones, [&](const std::string& u) { return forma_normal(u) == normal; }))
    return std::nullopt;
  const auto partes = partes_de_ruta(original);
  if (auto equivalente = ruta_equivalente(partes, ubicaciones))
    return equivalente;
  if (!perfil)
    return std::nullopt;
  auto r = bajo_el_perfil(original, *perfil);
  // Equal pieces mean the rebuilt path differs at most in case, separators or drive, which is not
  // worth a new archive.
  if (!r || partes_de_ruta(*r) == partes)
    return std::nullopt;
  return r;
}

// ---- The new archive, written through the disk seam ---------------------------------------------------------

constexpr uLong fecha_dos_minima = 0x00210000;  // 1980-01-01 00:00:00, the format's earliest date
// A regular file with rw-r--r--, used for the index and for entries that carry no mode of their
// own.
constexpr uLong modo_archivo = 0100644;
// The high byte 3 declares a Unix host, which is what makes readers take the upper half of the
// external attributes as a Unix mode.
constexpr uLong hecho_por_unix = (3u << 8) | 30u;
// Bit 11 of the zip flags declares the entry's name to be UTF-8.
constexpr uLong bandera_utf8 = 1u << 11;

uLong fecha_dos(std::optional<std::int64_t> fecha) {
  if (!fecha)
    return fecha_dos_minima;
  const std::time_t t = static_cast<std::time_t>(*fecha);
  std::tm tm{};
  // The format keeps the year in 7 bits counted from 1980, so 1980 to 2107 fit, which are tm_year
  // 80 to 207. Other years fall back to the earliest date.
  if (!::localtime_r(&t, &tm) || tm.tm_year < 80 || tm.tm_year > 207)
    return fecha_dos_minima;
  // Seconds are stored in steps of two. For 2024-03-10 18:05:09 the fields are 44, 3, 10, 18, 5
  // and 4, which reads back as 18:05:08.
  return static_cast<uLong>(tm.tm_year - 80) << 25 | static_cast<uLong>(tm.tm_mon + 1) << 21 |
         static_cast<uLong>(tm.tm_mday) << 16 | static_cast<uLong>(tm.tm_hour) << 11 |
         static_cast<uLong>(tm.tm_min) << 5 | static_cast<uLong>(tm.tm_sec / 2);
}

// Owns a zip being written and its file. Call crear, then abrir_entrada, escribir and
// cerrar_entrada for each entry, then terminar and entregar; leaving at an earlier point deletes
// the file.
class Reescritura {
 public:
  explicit Reescritura(fs::path ruta) : ruta_(std::move(ruta)) {}
  ~Reescritura() {
    // The zip goes first because closing it still writes through the descriptor.
    if (zip_)
      zipClose(zip_, nullptr);
    if (salida_.fd >= 0)
      ::close(salida_.fd);
    if (!hecha_)
      (void)disco::borrar(ruta_);
  }

  Resultado<void> crear() {
    salida_.fd = disco::abrir(ruta_, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (salida_.fd < 0)
      return fallo(texto_errno(errno));
    auto f = rozovaz::funciones_zip();
    // The library takes the address of `salida_` where a path would go and passes it to the
    // functions in `f`, so the object must stay in place while the zip is open.
    zip_ = zipOpen2_64(&salida_, APPEND_STATUS_CREATE, nullptr, &f);
    if (!zip_)
      return fallo(error_escritura());
    return {};
  }

  Resultado<void> abrir_entrada(const std::string& nombre, uLong fecha, uLong modo, bool zip64) {
    zip_fileinfo info{};
    info.dosDate = fecha;
    info.external_fa = modo << 16;
    // Remembered for terminar, which has one more step when an entry was opened as zip64.
    hubo_zip64_ = hubo_zip64_ || zip64;
    // The zip64 choice has to be made here, before any data, because it shapes the local header.
    // The negative window size asks for raw deflate, as zip requires.
    if (zipOpenNewFileInZip4_64(zip_, nombre.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0,
                                hecho_por_unix, bandera_utf8, zip64 ? 1 : 0) != ZIP_OK)
      return fallo(error_escritura());
    return {};
  }

  bool escribir(std::span<const char> trozo) {
    return zipWriteInFileInZip(zip_, trozo.data(), static_cast<unsigned>(trozo.size())) == ZIP_OK;
  }

  Resultado<void> cerrar_entrada() {
    if (zipCloseFileInZip(zip_) != ZIP_OK)
      return fallo(error_escritura());
    return {};
  }

  // The archive complete and on the disk; the file is closed.
  Resultado<void> terminar() {
    const int cerrado = zipClose(zip_, nullptr);
    // Cleared before the result is examined, so that the destructor does not close the zip a
    // second time on failure.
    zip_ = nullptr;
    if (cerrado != ZIP_OK)
      return fallo(error_escritura());
    // Works on the finished archive, so it must follow zipClose and come before the sync that puts
    // its changes on the disk.
    if (const int e = hubo_zip64_ ? rozovaz::unix_en_zip64(salida_) : 0; e != 0)
      return fallo(texto_errno(e));
    if (disco::sincronizar(salida_.fd) != 0)
      return fallo(texto_errno(errno));
    const int fd = salida_.fd;
    // Forgotten before closing: even a failed close may have released the number, and the
    // destructor must not close it again.
    salida_.fd = -1;
    if (::close(fd) != 0)
      return fallo(texto_errno(errno));
    return {};
  }

  // From here the file belongs to the caller (renamed into place, or removed by it).
  void entregar() { hecha_ = true; }

 private:
  // Prefers the error recorded in `salida_`; EIO stands in when the library failed without one, so
  // the message never reads as success.
  std::string error_escritura() const { return texto_errno(salida_.error != 0 ? salida_.error : EIO); }

  fs::path ruta_;
  rozovaz::SalidaZip salida_;
  zipFile zip_ = nullptr;
  bool hubo_zip64_ = false;
  bool hecha_ = false;
};

// Copies every entry but the one at `indice` and adds the new index at the end. `nuevo` is left
// behind only on success.
Resultado<void> reescribir(const rozovaz::ZipLeido& viejo, std::uint64_t indice, const std::string& texto,
                           const fs::path& nuevo) {
  Reescritura r(nuevo);
  if (auto c = r.crear(); !c)
    return c;
  const auto entradas = viejo.entradas();
  for (std::uint64_t i = 0; i < entradas.size(); ++i) {
    if (i == indice)
      continue;
    const auto& e = entradas[i];
    // Keeps the permission bits and forces a regular file: 0104755 becomes 0100755, losing the
    // set-user bit.
    const uLong modo = e.modo ? ((*e.modo & 0777u) | 0100000u) : modo_archivo;
    const bool zip64 = entrada_zip64(e.tamano, e.comprimido);
    if (auto a = r.abrir_entrada(e.nombre, fecha_dos(e.fecha), modo, zip64); !a)
      return a;
    bool escrito = true;
    // Returning false stops the read, and `escrito` then tells a failed write from a failed read.
    auto leido = viejo.leer(i, [&](std::span<const char> trozo) { return escrito = r.escribir(trozo); });
    if (!leido)
      return leido;
    if (!escrito)
      return fallo(texto_errno(errno ? errno : EIO));
    if (auto c = r.cerrar_entrada(); !c)
      return c;
  }
  if (auto a = r.abrir_entrada("corvalen.json", fecha_dos_minima, modo_archivo, false); !a)
    return a;
  if (!r.escribir(std::span<const char>(texto.data(), texto.size())))
    return fallo(texto_errno(errno ? errno : EIO));
  if (auto c = r.cerrar_entrada(); !c)
    return c;
  if (auto t = r.terminar(); !t)
    return t;
  // Must stay after terminar: once called, the destructor no longer deletes the file.
  r.entregar();
  return {};
}

}  // namespace

std::vector<std::string> rutas_del_juego(const tiendas::Juego& juego) {
  std::vector<std::string> r;
  for (auto& [ruta, marca] : rozovaz::rozovaz_config_juego(juego))
    r.push_back(std::move(ruta));
  return r;
}

std::vector<std::string> partes_de_ruta(std::string_view ruta) {
  std::vector<std::string> r;
  while (true) {
    const auto corte = ruta.find_first_of("/\\");
    const auto pieza = ruta.substr(0, corte);
    // Drive letters are dropped so that the same folders on C: and D: compare equal:
    // "C:\Users\Ana\.\Save" gives "users", "ana", "save". A ".." is kept as a piece.
    const bool unidad = pieza.size() == 2 && pieza[1] == ':';
    if (!pieza.empty() && pieza != "." && !unidad)
      r.push_back(texto::minusculas(pieza));
    if (corte == std::string_view::npos)
      break;
    ruta.remove_prefix(corte + 1);
  }
  return r;
}

std::optional<std::string> ruta_equivalente(const std::vector<std::string>& partes,
                                            const std::vector<std::string>& ubicaciones) {
  std::optional<std::string> candidata;
  std::size_t mejor = 0;
  for (const auto& u : ubicaciones) {
    const auto suyas = partes_de_ruta(u);
    std::size_t n = 0;
    // Counts equal pieces from the end backwards. The two size tests come first because they keep
    // the subtractions from wrapping.
    while (n < partes.size() && n < suyas.size() && partes[partes.size() - 1 - n] == suyas[suyas.size() - 1 - n])
      ++n;
    // One common piece, such as "save", proves too little, so two are required: "ana/juego/save"
    // and "luis/juego/save" share two. On a tie the later location wins.
    if (n >= 2 && n >= mejor) {
      candidata = u;
      mejor = n;
    }
  }
  return candidata;
}

// Three outcomes: an error, an empty optional when nothing has to change, or the whole index as
// new text.
Resultado<std::optional<std::string>> adaptar_indice(std::string_view texto,
                                                     const std::vector<std::string>& ubicaciones,
                                                     const std::optional<std::string>& perfil) {
  if (texto.size() > tamano_maximo_indice_copia)
    return fallo("el índice de la copia pasa de " + std::to_string(tamano_maximo_indice_copia) + " bytes");
  auto valor = json::parsear(texto);
  if (!valor)
    return fallo(valor.error());
  if (valor->is_null())
    return std::optional<std::string>{};
  if (!valor->is_object())
    return fallo("el índice de la copia no es un objeto JSON");
  auto partes = valor->find("partes");
  if (partes == valor->end() || !partes->is_array())
    return std::optional<std::string>{};
  bool cambiado = false;
  for (auto& parte : *partes) {
    if (!parte.is_object())
      continue;
    // Parts marked as "registro" keep their "original" as it is.
    if (auto registro = parte.find("registro"); registro != parte.end() && registro->is_boolean() && registro->get<bool>())
      continue;
    auto original = parte.find("original");
    if (original == parte.end() || !original->is_string())
      continue;
    if (auto nuevo = nuevo_original(original->get<std::string>(), ubicaciones, perfil)) {
      *original = *nuevo;
      cambiado = true;
    }
  }
  if (!cambiado)
    return std::optional<std::string>{};
  return std::optional<std::string>{json::bonito(*valor)};
}

// 0xFFFFFFFF in a 32-bit size field is the format's sign that the real size is in the zip64 data,
// so that exact value already needs zip64.
bool entrada_zip64(std::uint64_t tamano, std::uint64_t comprimido) {
  return tamano >= 0xFFFFFFFFu || comprimido >= 0xFFFFFFFFu;
}

Resultado<void> adaptar_copia(const fs::path& archivo, const std::vector<std::string>& ubicaciones) {
  std::optional<std::string> perfil;
  if (const char* p = std::getenv("USERPROFILE"))
    perfil = p;
  auto zip = rozovaz::ZipLeido::abrir(archivo);
  if (!zip)
    return fallo(zip.error());
  const auto indice = rozovaz::abrir_indice_copia(*zip);
  // The second call is made for its error message, as the first says only that no index was found.
  if (!indice)
    return fallo(rozovaz::leer_indice_copia(*zip).error());
  std::string texto;
  bool largo = false;
  auto leido = zip->leer(*indice, [&](std::span<const char> trozo) {
    // Checked before appending, so the text in memory never passes the limit whatever size the
    // entry declares.
    if (texto.size() + trozo.size() > tamano_maximo_indice_copia) {
      largo = true;
      return false;
    }
    texto.append(trozo.data(), trozo.size());
    return true;
  });
  if (!leido)
    return fallo(leido.error());
  if (largo)
    return fallo("el índice de la copia pasa de " + std::to_string(tamano_maximo_indice_copia) + " bytes");
  auto nuevo_texto = adaptar_indice(texto, ubicaciones, perfil);
  if (!nuevo_texto)
    return fallo(nuevo_texto.error());
  // No path changed, so the archive is not rewritten at all.
  if (!*nuevo_texto)
    return {};
  auto nuevo = archivo;
  // "x.zip" gives "x.adaptando" in the same folder, which keeps the rename within one file system,
  // where it replaces the old archive in one step.
  nuevo.replace_extension("adaptando");
  if (auto r = reescribir(*zip, *indice, **nuevo_texto, nuevo); !r)
    return r;
  if (disco::renombrar(nuevo, archivo) != 0) {
    // Saved first, because the deletion may overwrite errno.
    const int e = errno;
    (void)disco::borrar(nuevo);
    return fallo(texto_errno(e));
  }
  // The rename itself is durable only once the folder is synced. An error here is reported
  // although the new archive is already in place.
  if (disco::sincronizar_carpeta(archivo.parent_path()) != 0)
    return fallo(texto_errno(errno));
  return {};
}

}  // namespace zidivur::nube
