// GE-Proton's releases on the code host and the download of one: streamed into a working folder beside the
// installed builds with its SHA-512 computed on the way, checked against the release's checksum file, unpacked
// in this process entry by entry, and moved into place.
#include "herramientas/descarga.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <memory>

#include "herramientas/desempaque.h"
#include "herramientas/herramientas.h"
#include "lanzar/proton.h"
#include "nucleo/direcciones.h"
#include "nucleo/http.h"
#include "nucleo/reloj.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"

namespace zidivur::herramientas {
namespace fs = std::filesystem;
namespace {

using namespace std::chrono_literals;

constexpr std::string_view agente = "CorvalenZidiVur";
constexpr std::uint64_t limite_api = 16u << 20;
constexpr std::size_t profundidad_api = 32;
constexpr std::uint64_t limite_suma = 10u << 20;

// Set by cancelar_descarga, possibly from another thread, and read during the transfer. Only
// descargar_proton clears it, after it has made sure that no other download is running.
std::atomic<bool> descarga_cancelada{false};

std::string coleccion() {
  return direcciones::direccion(direcciones::Servicio::api_github) + "/repos/" + std::string(repositorio_ge) +
         "/releases";
}

http::Peticion peticion(std::string url) {
  http::Peticion p;
  p.url = std::move(url);
  p.cabeceras = {{"User-Agent", std::string(agente)}};
  p.conexion = 15s;
  p.total = 0ms;
  p.sin_datos = 60s;
  // Every hop only to https, the asset's object host among them.
  p.solo_https = true;
  p.seguir_https = true;
  return p;
}

std::string no_conecta() {
  return std::string(tr("No se pudo conectar con GitHub"));
}

Resultado<json::Valor> pedir_github(std::string url) {
  auto p = peticion(std::move(url));
  p.cabeceras.emplace_back("Accept", "application/vnd.github+json");
  p.limite_cuerpo = limite_api;
  const auto r = http::enviar(p);
  if (!r)
    return fallo(no_conecta());
  // 403 and 404 have messages of their own, so they must be tested before the general check below,
  // which would report both as a failed connection.
  if (r->estado == 403)
    return fallo(std::string(tr("GitHub no deja más consultas por ahora: prueba dentro de un rato")));
  if (r->estado == 404)
    return fallo(std::string(tr("Esa versión no existe en GitHub")));
  if (r->estado >= 400 || !r->exito() || r->cortado)
    return fallo(no_conecta());
  // Depth is measured on the raw text, so an answer nested too deeply is turned away before the
  // parser has to descend into it.
  if (json::anida_mas_de(r->cuerpo, profundidad_api))
    return fallo("JSON anidado en exceso");
  return json::parsear(r->cuerpo);
}

// The pointer leads into `o` and is good only while that value lives unchanged. Null covers a
// non-object, a missing key and a value that is not text.
const std::string* texto_de(const json::Valor& o, const char* clave) {
  if (!o.is_object())
    return nullptr;
  const auto it = o.find(clave);
  return it != o.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

// 0 stands for an unknown size; bajar_proton then has no length to compare unless the server sends
// one.
std::uint64_t tamano_de(const json::Valor& asset) {
  const auto it = asset.find("size");
  return it != asset.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : 0;
}

// std::from_chars takes no leading "+", so one is removed first; the digit test then refuses "++5"
// and "-5". "12a" and numbers beyond 64 bits give nothing, because the whole text must be read
// without error.
std::optional<std::uint64_t> decimal(std::string_view s) {
  if (s.starts_with('+'))
    s.remove_prefix(1);
  if (s.empty() || s[0] < '0' || s[0] > '9')
    return std::nullopt;
  std::uint64_t v = 0;
  const auto [fin, err] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (err != std::errc() || fin != s.data() + s.size())
    return std::nullopt;
  return v;
}

// The phases follow each other as "bajando", "comprobando", "descomprimiendo" and "hecho"; a
// failure sends no phase and is seen only in the returned error.
void avisar(const std::string& tag, std::string_view fase, std::uint64_t hecho, std::uint64_t total) {
  json::Valor v = json::Valor::object();
  v["tag"] = tag;
  v["fase"] = fase;
  v["hecho"] = hecho;
  v["total"] = total;
  emitir_descarga(v);
}

struct LiberarDigesto {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Two lower-case digits per byte, high half first: 0xAF gives "af". A SHA-512 digest of 64 bytes
// becomes 128 characters, and the case matters because bajar_proton compares the text exactly.
std::string hexadecimal(const unsigned char* d, unsigned n) {
  static constexpr char cifras[] = "0123456789abcdef";
  std::string r;
  r.reserve(n * 2);
  for (unsigned i = 0; i < n; ++i) {
    r += cifras[d[i] >> 4];
    r += cifras[d[i] & 15];
  }
  return r;
}

// write may take fewer bytes than it was given, so the rest is offered again. After a false return
// errno still holds the reason, which the caller has to copy before any other system call.
bool escribir_todo(int fd, std::string_view datos) {
  while (!datos.empty()) {
    const auto n = ::write(fd, datos.data(), datos.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    datos.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The checksum file's first word: the archive's digest as the release publishes it.
Resultado<std::string> suma_publicada(const std::string& enlace) {
  const auto fallo_suma = [] {
    return fallo(std::string(tr("No se pudo leer la suma de comprobación de esa versión: no se instala")));
  };
  if (!http::es_https(enlace))
    return fallo_suma();
  auto p = peticion(enlace);
  p.limite_cuerpo = limite_suma;
  const auto r = http::enviar(p);
  // An answer marked as cut is refused too, since its first word might be only part of a digest.
  if (!r || !r->exito() || r->cortado || !texto::utf8_valido(r->cuerpo))
    return fallo_suma();
  std::string primera;
  std::size_t pos = 0;
  while (pos < r->cuerpo.size()) {
    const auto antes = pos;
    const char32_t c = texto::siguiente_caracter(r->cuerpo, pos);
    // Leading white space is skipped while `primera` is empty; the first one after it ends the
    // word. "ab12  x.tar.gz" gives "ab12".
    if (texto::es_espacio(c)) {
      if (!primera.empty())
        break;
    } else {
      primera.append(r->cuerpo, antes, pos - antes);
    }
  }
  if (primera.empty())
    return fallo_suma();
  return primera;
}

// Transfer (with the digest on the way), check, unpack and move into place.
Resultado<std::string> bajar_proton(const std::string& tag, const std::string& enlace, std::uint64_t tamano,
                                    const std::string& enlace_suma, const fs::path& trabajo, const fs::path& destino) {
  const auto archivo = trabajo / "descarga.tar.gz";
  const int fd = ::open(archivo.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0)
    return fallo(std::strerror(errno));
  const std::unique_ptr<EVP_MD_CTX, LiberarDigesto> digesto(EVP_MD_CTX_new());
  // `fd` has no owner object, so this exit closes it by hand. The other close follows the transfer
  // directly, ahead of every later return.
  if (!digesto || EVP_DigestInit_ex(digesto.get(), EVP_sha512(), nullptr) != 1) {
    ::close(fd);
    return fallo("SHA-512 no disponible");
  }
  // `total` starts as the size the release states and is replaced by the server's Content-Length
  // when that can be read.
  std::uint64_t total = tamano, recibido = 0;
  bool empezado = false;
  bool fallo_escritura = false;
  int error_escritura = 0;
  auto ultimo = reloj::monotono();
  auto p = peticion(enlace);
  p.cancelar = &descarga_cancelada;
  p.al_empezar_sumidero = [&](const http::Cabeceras& cabeceras) {
    empezado = true;
    for (const auto& [nombre, valor] : cabeceras)
      if (nombre == "content-length")
        if (const auto v = decimal(valor))
          total = *v;
    avisar(tag, "bajando", 0, total);
  };
  p.sumidero = [&](std::string_view trozo) {
    if (!escribir_todo(fd, trozo)) {
      fallo_escritura = true;
      // Saved at once, because closing the file and other calls before the message is built may
      // change errno.
      error_escritura = errno;
      return false;
    }
    // The digest takes each piece right after it is written, so it covers the same bytes as the
    // file and the archive need not be read again.
    EVP_DigestUpdate(digesto.get(), trozo.data(), trozo.size());
    recibido += trozo.size();
    // At most one notice every 200 ms, however small the pieces are.
    if (const auto ahora = reloj::monotono(); ahora - ultimo > 200ms) {
      avisar(tag, "bajando", recibido, total);
      ultimo = ahora;
    }
    return !descarga_cancelada.load();
  };
  // A cancellation that came while the release was being looked up sends no request at all. The
  // empty error text is never shown, as the check after the close returns the cancelled message.
  const auto r = descarga_cancelada.load() ? Resultado<http::Respuesta>(fallo("")) : http::enviar(p);
  ::close(fd);
  // Cancellation and write errors are tested before the result, because both stop the transfer and
  // would otherwise be reported as a connection problem.
  if (descarga_cancelada.load())
    return fallo(std::string(tr("Descarga cancelada")));
  if (fallo_escritura)
    return fallo(std::strerror(error_escritura));
  // A response with an error status, or a failure before the body began, counts as not connecting;
  // a failure after `empezado` was set counts as a cut download.
  if (!r || !r->exito())
    return fallo(r || !empezado ? no_conecta() : std::string(tr("Se cortó la descarga")));
  // Catches a transfer that ended without an error but short or long. A total of 0 means no length
  // is known, and the digest alone decides.
  if (total != 0 && recibido != total)
    return fallo(std::string(tr("Se cortó la descarga")));

  avisar(tag, "comprobando", recibido, total);
  unsigned char d[EVP_MAX_MD_SIZE];
  unsigned n = 0;
  EVP_DigestFinal_ex(digesto.get(), d, &n);
  const auto esperada = suma_publicada(enlace_suma);
  if (!esperada)
    return std::unexpected(esperada.error());
  // Compared before unpacking, so nothing from an archive with another digest reaches `contenido`.
  if (*esperada != hexadecimal(d, n))
    return fallo(std::string(tr("La descarga llegó dañada: vuelve a intentarlo")));

  avisar(tag, "descomprimiendo", recibido, total);
  const auto carpeta = trabajo / "contenido";
  std::error_code ec;
  fs::create_directory(carpeta, ec);
  if (ec)
    return fallo(ec.message());
  if (auto u = desempaquetar(archivo, carpeta); !u)
    return std::unexpected(u.error());
  // A failure here is passed over: the iterator below sets `ec` anew, and descargar_proton deletes
  // the whole working folder afterwards.
  fs::remove(archivo, ec);
  std::optional<fs::path> build;
  // Takes the first entry that carpeta_proton recognises, in whatever order the directory gives
  // them. Symbolic links are skipped, so the folder moved into place is a real one from the
  // archive.
  for (fs::directory_iterator it(carpeta, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    if (!it->is_symlink() && lanzar::carpeta_proton(it->path())) {
      build = it->path();
      break;
    }
  if (ec)
    return fallo(ec.message());
  if (!build)
    return fallo(std::string(tr("El archivo descargado no tiene un Proton dentro")));
  const auto nombre = build->filename();
  const auto final = destino / nombre;
  // The folder inside the archive may be named differently from the tag, so the check in
  // descargar_proton does not cover this name. symlink_status also sees a link whose target is
  // gone.
  if (fs::symlink_status(final, ec).type() != fs::file_type::not_found)
    return fallo(texto::rellenar_plantilla(tr("{v} ya está instalado"), {{"v", texto::reparar_utf8(nombre.native())}}));
  // `trabajo` lies inside `destino`, so the build can be moved by renaming and appears under its
  // final name in one step, not file by file.
  fs::rename(*build, final, ec);
  if (ec)
    return fallo(ec.message());
  if (const auto p2 = lanzar::carpeta_proton(final))
    return p2->nombre;
  return texto::reparar_utf8(nombre.native());
}

}  // namespace

// Serves both the archive and its checksum file, told apart by `sufijo`. A name with "x86_64" wins
// at once, one with "aarch64" is passed over, and otherwise the first match is kept: of "a.tar.gz"
// and "b-x86_64.tar.gz" the second is chosen. The pointer leads into `release`, which has to
// outlive it.
const json::Valor* elegir_archivo_release(const json::Valor& release, std::string_view sufijo) {
  if (!release.is_object())
    return nullptr;
  const auto assets = release.find("assets");
  if (assets == release.end() || !assets->is_array())
    return nullptr;
  const json::Valor* primero = nullptr;
  for (const auto& a : *assets) {
    const auto* nombre = texto_de(a, "name");
    if (!nombre || !nombre->ends_with(sufijo) || nombre->find("aarch64") != std::string::npos)
      continue;
    if (nombre->find("x86_64") != std::string::npos)
      return &a;
    if (!primero)
      primero = &a;
  }
  return primero;
}

// Gives nothing for a prerelease, a draft, or a release without a tag or a usable archive, so the
// list offers only what can be chosen. A missing publication date just leaves that field empty.
std::optional<VersionGe> version_ge(const json::Valor& release) {
  if (!release.is_object())
    return std::nullopt;
  for (const char* clave : {"prerelease", "draft"})
    if (const auto it = release.find(clave); it != release.end() && it->is_boolean() && it->get<bool>())
      return std::nullopt;
  const auto* tag = texto_de(release, "tag_name");
  if (!tag)
    return std::nullopt;
  const auto* archivo = elegir_archivo_release(release, ".tar.gz");
  if (!archivo)
    return std::nullopt;
  const auto* fecha = texto_de(release, "published_at");
  // The first ten characters of a timestamp in the form YYYY-MM-DDThh:mm:ssZ are its day.
  return VersionGe{*tag, fecha ? std::string(texto::cortar(*fecha, 10)) : std::string(), tamano_de(*archivo)};
}

// Releases that version_ge rejects are dropped, so a page of 40 may give fewer. An answer that is
// not an array gives an empty list, not an error.
Resultado<std::vector<VersionGe>> listar_releases_ge() {
  auto j = pedir_github(coleccion() + "?per_page=40");
  if (!j)
    return std::unexpected(j.error());
  std::vector<VersionGe> r;
  if (j->is_array())
    for (const auto& e : *j)
      if (auto v = version_ge(e))
        r.push_back(std::move(*v));
  return r;
}

// Takes effect up to the end of the transfer; checking and unpacking no longer look at the flag.
// With no download running it does nothing lasting, as the next one clears it.
void cancelar_descarga() {
  descarga_cancelada = true;
}

Resultado<std::string> descargar_proton(std::optional<std::string> pedido) {
  // exchange tests and sets in one step, so of two simultaneous calls only one goes on. The
  // refused call returns before `al_salir` exists and so cannot clear the mark of the running one.
  if (descarga_en_curso.exchange(true))
    return fallo(std::string(tr("Ya se está descargando un Proton")));
  descarga_cancelada = false;
  // Clears the mark on every way out below, errors included; otherwise one failed download would
  // block all later ones.
  struct Bajar {
    ~Bajar() { descarga_en_curso = false; }
  } al_salir;

  auto release = pedir_github(pedido ? coleccion() + "/tags/" + http::codificar(*pedido) : coleccion() + "/latest");
  if (!release)
    return std::unexpected(release.error());
  const auto* tag_texto = texto_de(*release, "tag_name");
  if (!tag_texto)
    return fallo("sin versión");
  const std::string tag = *tag_texto;
  // The tag becomes a folder name under `destino`, so one such as "../x" would lead out of it.
  // Separators, a leading dot and an empty tag are refused before any path is built.
  if (tag.empty() || tag.find('/') != std::string::npos || tag.find('\\') != std::string::npos || tag.front() == '.')
    return fallo("versión no válida");
  const auto destino = lanzar::carpeta_destino_proton();
  if (!destino)
    return fallo(std::string(tr("No se encuentra la carpeta personal")));
  const auto ya = [&] { return fallo(texto::rellenar_plantilla(tr("{v} ya está instalado"), {{"v", tag}})); };
  std::error_code ec;
  // Anything already under that name counts, even if it is not a Proton build; the loop after it
  // also finds builds of that name installed in other places.
  if (fs::symlink_status(*destino / tag, ec).type() != fs::file_type::not_found)
    return ya();
  for (const auto& p : lanzar::protones_instalados())
    if (p.nombre == tag)
      return ya();
  const auto* archivo = elegir_archivo_release(*release, ".tar.gz");
  if (!archivo)
    return fallo(std::string(tr("Esa versión no tiene archivo para descargar")));
  const auto* enlace = texto_de(*archivo, "browser_download_url");
  if (!enlace)
    return fallo("sin enlace");
  if (!http::es_https(*enlace))
    return fallo(no_conecta());
  const auto tamano = tamano_de(*archivo);
  // Code that runs every Windows game is installed only when the release says what it must be.
  const auto* suma = elegir_archivo_release(*release, ".sha512sum");
  const auto* enlace_suma = suma ? texto_de(*suma, "browser_download_url") : nullptr;
  if (!enlace_suma)
    return fallo(std::string(tr("Esa versión no publica su suma de comprobación: no se instala")));

  fs::create_directories(*destino, ec);
  if (ec)
    return fallo(ec.message());
  const auto trabajo = *destino / (".corvalen-" + tag);
  // Removes what an interrupted run may have left, since create_directory does not report an
  // existing folder as an error and old contents would mix with the new.
  fs::remove_all(trabajo, ec);
  fs::create_directory(trabajo, ec);
  if (ec)
    return fallo(ec.message());
  auto r = bajar_proton(tag, *enlace, tamano, *enlace_suma, trabajo, *destino);
  // Runs after success and failure alike. On success the build has already been moved out, so only
  // leftovers go.
  fs::remove_all(trabajo, ec);
  if (r)
    avisar(tag, "hecho", tamano, tamano);
  return r;
}

}  // namespace zidivur::herramientas
