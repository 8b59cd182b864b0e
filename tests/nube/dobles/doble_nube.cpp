/*
 * Runs a local HTTPS server that plays OneDrive, Google Drive or Dropbox for tests, with the drive
 * kept as a map of nodes and large bodies kept in temporary files. An Autoridad comes first,
 * because each server asks it for a certificate covering the provider's host names. A request
 * enters through atender, which reads the body whole, applies the configured delay and any queued
 * fault, and then calls responder; that one routes it, under the state's mutex, to the token,
 * authorization or provider code. Tests reach the same Estado through DobleNube's methods to
 * prepare files, queue or hold requests and read the log. Ganchos comes last: it publishes the
 * certificate and the host redirections in environment variables, and puts the old values back
 * when it ends.
 */
#include "doble_nube.h"

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "nucleo/proceso.h"

namespace zidivur::prueba::nube {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// ---------------------------------------------------------------------------------------------------------
// Small helpers.

namespace {

// Incremental SHA-256, so a body can be hashed while it arrives instead of being held in memory.
// bytes() finalises the context: call it once, after the last agregar.
class Resumen {
 public:
  Resumen() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr); }
  ~Resumen() { EVP_MD_CTX_free(ctx_); }
  void agregar(const char* d, std::size_t n) { EVP_DigestUpdate(ctx_, d, n); }
  std::string bytes() {
    unsigned char r[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(ctx_, r, &n);
    return std::string(reinterpret_cast<char*>(r), n);
  }

 private:
  EVP_MD_CTX* ctx_;
};

// Two lowercase digits per byte, high half first: the byte 0xA7 becomes "a7".
std::string hex(std::string_view b) {
  static constexpr char d[] = "0123456789abcdef";
  std::string s;
  for (unsigned char c : b) {
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

// URL alphabet and no "=" padding. A 32-byte digest is 10 groups of 3 bytes (40 characters) plus 2
// bytes left over (3 characters), so 43 characters, the length autorizar demands of a challenge.
std::string base64url(std::string_view b) {
  static constexpr char a[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string s;
  std::size_t i = 0;
  // Written as i + 2 < size, not i < size - 2: the sizes are unsigned, and the subtraction would
  // wrap for an input shorter than 2 bytes.
  for (; i + 2 < b.size(); i += 3) {
    const unsigned v = (unsigned char)b[i] << 16 | (unsigned char)b[i + 1] << 8 | (unsigned char)b[i + 2];
    s += a[v >> 18], s += a[(v >> 12) & 63], s += a[(v >> 6) & 63], s += a[v & 63];
  }
  // A tail of 1 byte gives 2 characters and a tail of 2 bytes gives 3; the bits missing from the
  // last character are zero. An exact multiple of 3 has no tail and skips both branches.
  if (b.size() - i == 1) {
    const unsigned v = (unsigned char)b[i] << 16;
    s += a[v >> 18], s += a[(v >> 12) & 63];
  } else if (b.size() - i == 2) {
    const unsigned v = (unsigned char)b[i] << 16 | (unsigned char)b[i + 1] << 8;
    s += a[v >> 18], s += a[(v >> 12) & 63], s += a[(v >> 6) & 63];
  }
  return s;
}

// Accepts both cases; -1 marks anything that is not a hexadecimal digit, which decodificar turns
// into a failure of the whole text.
int valor_hex(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Percent-decoding; "+" is a space only in forms and queries.
std::optional<std::string> decodificar(std::string_view s, bool mas_es_espacio) {
  std::string r;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%') {
      // A "%" needs two characters after it. For "%4" the size is 2, and 0 + 2 >= 2 refuses it;
      // for "%41" the size is 3, so it passes and gives 4 * 16 + 1 = 65, the letter A.
      if (i + 2 >= s.size())
        return std::nullopt;
      const int a = valor_hex(s[i + 1]), b = valor_hex(s[i + 2]);
      if (a < 0 || b < 0)
        return std::nullopt;
      r += static_cast<char>(a * 16 + b);
      // Skips the two digits; the loop's own step then moves past the last of them.
      i += 2;
    } else if (s[i] == '+' && mas_es_espacio) {
      r += ' ';
    } else {
      r += s[i];
    }
  }
  return r;
}

// The form encoding, the inverse of decodificar with "+" read as a space: "a b&" becomes "a+b%26".
// Bytes are taken as unsigned char because std::isalnum is undefined for negative values.
std::string codificar_form(std::string_view s) {
  static constexpr char d[] = "0123456789ABCDEF";
  std::string r;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_')
      r += static_cast<char>(c);
    else if (c == ' ')
      r += '+';
    else
      r += '%', r += d[c >> 4], r += d[c & 15];
  }
  return r;
}

// The encoding the cloud code must use for a OneDrive path segment.
std::string codificar_segmento(std::string_view s) {
  // Uppercase digits matter here: onedrive() encodes each decoded segment again with this function
  // and compares the result with what arrived, character by character. "ñ" in UTF-8 must therefore
  // come as "%C3%B1", not "%c3%b1".
  static constexpr char d[] = "0123456789ABCDEF";
  std::string r;
  for (unsigned char c : s) {
    if (std::isalnum(c) || c == '(' || c == ')' || c == '-' || c == '.' || c == '_' || c == '~')
      r += static_cast<char>(c);
    else
      r += '%', r += d[c >> 4], r += d[c & 15];
  }
  return r;
}

using Pares = std::vector<std::pair<std::string, std::string>>;

// Splits on "&" first and decodes afterwards, so an encoded "&" or "=" stays inside its value.
// Empty pieces are skipped and a name without "=" gets an empty value: "a=1&&b" gives (a, 1) and
// (b, empty). One bad escape makes the whole form unreadable.
std::optional<Pares> leer_form(std::string_view s) {
  Pares r;
  while (!s.empty()) {
    const auto y = s.find('&');
    const auto par = s.substr(0, y);
    s = y == std::string_view::npos ? std::string_view{} : s.substr(y + 1);
    if (par.empty())
      continue;
    const auto ig = par.find('=');
    auto n = decodificar(par.substr(0, ig), true);
    auto v = decodificar(ig == std::string_view::npos ? std::string_view{} : par.substr(ig + 1), true);
    if (!n || !v)
      return std::nullopt;
    r.emplace_back(std::move(*n), std::move(*v));
  }
  return r;
}

// The last of several equal names wins, since the loop does not stop at the first. The pointer
// looks into `p`, so it is good only as long as that list lives unchanged; null means the name is
// absent.
const std::string* campo(const Pares& p, std::string_view n) {
  const std::string* r = nullptr;
  for (const auto& [k, v] : p)
    if (k == n)
      r = &v;
  return r;
}

// Keeps empty pieces: "a//b" gives "a", "" and "b", and an empty text gives one empty piece.
// onedrive() depends on this to notice empty segments; segmentos drops them instead.
std::vector<std::string> partir(std::string_view s, char sep) {
  std::vector<std::string> r;
  std::size_t i = 0;
  while (true) {
    const auto j = s.find(sep, i);
    r.emplace_back(s.substr(i, j == std::string_view::npos ? std::string_view::npos : j - i));
    if (j == std::string_view::npos)
      return r;
    i = j + 1;
  }
}

// Leading, trailing and doubled slashes disappear: "/a//b/" gives "a" and "b", and "/" gives an
// empty list, which buscar takes as the root.
std::vector<std::string> segmentos(std::string_view nombre) {
  std::vector<std::string> r;
  for (auto& s : partir(nombre, '/'))
    if (!s.empty())
      r.push_back(std::move(s));
  return r;
}

// HTTP dates are in GMT, hence gmtime_r. strftime takes the day and month names from the process
// locale, so the English names need the "C" time locale a program starts with.
std::string fecha_http(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char b[64];
  std::strftime(b, sizeof b, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return b;
}

// The cast is needed because plain char may be signed, and a byte such as 0xC3 would then compare
// as negative and pass as ASCII.
bool solo_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

constexpr const char* tipo_carpeta = "application/vnd.google-apps.folder";

}  // namespace

// The S256 transform of PKCE: the raw digest, not its hex form, goes into base64url. token()
// applies it to the verifier and compares the result with the challenge that autorizar stored.
std::string desafio_pkce(std::string_view verificador) {
  Resumen r;
  r.agregar(verificador.data(), verificador.size());
  return base64url(r.bytes());
}

std::string sha256_hex(std::string_view bytes) {
  Resumen r;
  r.agregar(bytes.data(), bytes.size());
  return hex(r.bytes());
}

// ---------------------------------------------------------------------------------------------------------
// The test authority.

namespace {
// Runs the command-line tool and waits up to 60 seconds. Failing to run it and ending with a
// non-zero code both throw, so callers can take the output files as written.
void openssl(std::vector<std::string> args) {
  args.insert(args.begin(), "openssl");
  auto r = proceso::ejecutar({.argumentos = args, .limite = 60s});
  if (!r || r->codigo != 0)
    throw std::runtime_error("openssl: " + (r ? r->error : r.error()));
}
}  // namespace

// Makes a private temporary folder and, in it, a self-signed authority that lasts two days. Every
// certificate issued later is written to the same folder.
Autoridad::Autoridad() {
  // A mutable string, because mkdtemp replaces the X's in place with the name it chose.
  std::string plantilla = (fs::temp_directory_path() / "zidivur-ca-XXXXXX").string();
  if (!::mkdtemp(plantilla.data()))
    throw std::runtime_error("mkdtemp");
  carpeta_ = plantilla;
  pem_ = carpeta_ / "ca.pem";
  // "-nodes" leaves the key without a passphrase, so the tool does not stop to ask for one. The
  // two extensions mark the certificate as an authority that may sign others; a verifying client
  // needs that to accept the chain built in emitir.
  openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
           (carpeta_ / "ca.key").string(), "-out", pem_.string(), "-days", "2", "-subj", "/CN=Autoridad de prueba",
           "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"});
}

// The error_code form keeps a failed removal from throwing out of the destructor.
Autoridad::~Autoridad() {
  std::error_code ec;
  fs::remove_all(carpeta_, ec);
}

// Issues a server certificate for all the names in `nombres`, signed by this authority, and
// returns the paths of certificate and key. The files sit in the authority's folder and go with
// it. `nombres` must hold at least one name, as the first becomes the subject.
Autoridad::Certificado Autoridad::emitir(const std::vector<std::string>& nombres) const {
  // A fresh number per certificate, appended to each file name, keeps several servers from
  // overwriting each other's files: the first call writes ext1, srv.key1, srv.csr1 and srv.pem1.
  const auto n = std::to_string(++emitidos_);
  const auto d = [&](const std::string& f) { return (carpeta_ / (f + n)).string(); };
  // Clients check the host against this list rather than the subject. Two names a and b give
  // "subjectAltName=DNS:a,DNS:b".
  std::string san = "subjectAltName=";
  for (std::size_t i = 0; i < nombres.size(); ++i)
    san += (i ? ",DNS:" : "DNS:") + nombres[i];
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // openssl reads the file.
  std::ofstream(d("ext")) << san << "\nextendedKeyUsage=serverAuth\n";
  openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", d("srv.key"),
           "-out", d("srv.csr"), "-subj", "/CN=" + nombres.front()});
  openssl({"x509", "-req", "-in", d("srv.csr"), "-CA", pem_.string(), "-CAkey", (carpeta_ / "ca.key").string(),
           "-CAcreateserial", "-out", d("srv.pem"), "-days", "2", "-extfile", d("ext")});
  return {d("srv.pem"), d("srv.key")};
}

// ---------------------------------------------------------------------------------------------------------
// Log entries.

std::string PeticionVista::ruta() const { return destino.substr(0, destino.find('?')); }

// Header names are compared without regard to case, and the first match is returned. For
// Authorization the value is the fixed text that atender logs in place of the real one, so a test
// can tell whether it was sent but not what it held.
std::optional<std::string> PeticionVista::cabecera(std::string_view nombre) const {
  for (const auto& [k, v] : cabeceras)
    if (k.size() == nombre.size() && std::equal(k.begin(), k.end(), nombre.begin(),
                                                [](char a, char b) { return std::tolower(a) == std::tolower(b); }))
      return v;
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------------------
// The stand-in's state.

namespace {

// One received body: in memory, or in a file of the stand-in's folder once past the memory limit (the file
// goes with the last reference).
struct Pieza {
  // An empty `archivo` means the bytes are in `memoria`; otherwise they are in the file and
  // `memoria` is empty. `tamano` is right in both cases, so readers use it and not the size of the
  // string.
  std::string memoria;
  fs::path archivo;
  std::uint64_t tamano = 0;
  Pieza() = default;
  // The destructor deletes the file, so a copy would delete it from under the original. Pieces are
  // shared through shared_ptr instead.
  Pieza(const Pieza&) = delete;
  ~Pieza() {
    std::error_code ec;
    if (!archivo.empty())
      fs::remove(archivo, ec);
  }
};

// A file's or a body's bytes: the pieces in order (a session's chunks stay the pieces they came as, so a
// large upload is never copied), with the SHA-256 of the whole.
struct Bytes {
  // Shared, so that a session's chunks and the file joined from them, or a stored file and a
  // download still under way, use the same pieces without copying bytes.
  std::vector<std::shared_ptr<const Pieza>> piezas;
  std::uint64_t tamano = 0;
  std::string sha;  // hex

  // Calls `f` with consecutive runs of at most 1 MiB from `desde` on, until it returns false or the end.
  template <class F>
  void recorrer(std::uint64_t desde, F&& f) const {
    std::vector<char> buf;
    for (const auto& p : piezas) {
      // Skips whole pieces that lie before the start. With pieces of 10 and 20 bytes and a start
      // of 15, the first is passed over, the start becomes 5, and reading begins at byte 5 of the
      // second.
      if (desde >= p->tamano) {
        desde -= p->tamano;
        continue;
      }
      if (p->archivo.empty()) {
        // A piece in memory goes out in one call, whatever its length; only pieces in files are
        // read in 1 MiB blocks.
        if (!f(p->memoria.data() + desde, p->memoria.size() - desde))
          return;
      } else {
        std::ifstream in(p->archivo, std::ios::binary);
        in.seekg(static_cast<std::streamoff>(desde));
        buf.resize(1 << 20);
        // The last read is usually short and sets the stream's end and fail bits, but gcount still
        // tells how much arrived. Those bytes are passed on before the loop condition sees the
        // failure.
        while (in) {
          in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
          if (in.gcount() > 0 && !f(buf.data(), static_cast<std::size_t>(in.gcount())))
            return;
        }
      }
      // The offset applies only to the first piece read; the following ones start at their
      // beginning.
      desde = 0;
    }
  }
  std::string leer() const {
    std::string r;
    recorrer(0, [&](const char* d, std::size_t n) {
      r.append(d, n);
      return true;
    });
    return r;
  }
};

// The pieces of several bodies as one file, hashed again as a whole.
std::shared_ptr<const Bytes> unir(const std::vector<std::shared_ptr<const Bytes>>& partes) {
  // The pieces are shared, not copied, but every byte is read again: the SHA-256 of the whole
  // cannot be worked out from the digests of the chunks. No parts at all gives size 0, no pieces
  // and the digest of empty input.
  Bytes b;
  Resumen r;
  for (const auto& p : partes) {
    b.piezas.insert(b.piezas.end(), p->piezas.begin(), p->piezas.end());
    b.tamano += p->tamano;
    p->recorrer(0, [&](const char* d, std::size_t n) {
      r.agregar(d, n);
      return true;
    });
  }
  b.sha = hex(r.bytes());
  return std::make_shared<const Bytes>(std::move(b));
}

// Takes a body in whatever runs it arrives in, hashing as it goes, and moves it to a file once it
// would pass the memory limit. agregar may be called many times, terminar once and last, because
// it finalises the digest and gives the piece away.
class Receptor {
 public:
  Receptor(const fs::path& carpeta, std::uint64_t limite, std::atomic<std::uint64_t>& contador)
      : carpeta_(carpeta), limite_(limite), contador_(contador), p_(std::make_shared<Pieza>()) {}
  void agregar(const char* d, std::size_t n) {
    resumen_.agregar(d, n);
    p_->tamano += n;
    // Tested before the new run is stored, so memory stays within the limit: with a limit of
    // 1,048,576 and 1,048,000 bytes held, a run of 4,096 opens the file. Once the file exists the
    // body stays there.
    if (p_->archivo.empty() && p_->memoria.size() + n > limite_) {
      p_->archivo = carpeta_ / ("contenido-" + std::to_string(++contador_));
      f_.open(p_->archivo, std::ios::binary);
      // What was collected so far goes first and the current run follows below, which keeps the
      // bytes in order.
      f_.write(p_->memoria.data(), static_cast<std::streamsize>(p_->memoria.size()));
      // Swapping with an empty string frees the memory at once; clear() could leave the capacity
      // allocated for as long as the piece lives.
      std::string().swap(p_->memoria);
    }
    if (p_->archivo.empty())
      p_->memoria.append(d, n);
    else
      f_.write(d, static_cast<std::streamsize>(n));
  }
  Bytes terminar() {
    // Closing flushes the file before anyone can read the piece through its path.
    f_.close();
    Bytes b;
    b.tamano = p_->tamano;
    b.sha = hex(resumen_.bytes());
    // An empty body gets no piece at all; contenido tests for that to send an empty answer.
    if (b.tamano)
      b.piezas.push_back(std::move(p_));
    return b;
  }

 private:
  fs::path carpeta_;
  std::uint64_t limite_;
  // Shared by all receivers of one server, and atomic because several connections may open files
  // at the same time; it keeps their names apart.
  std::atomic<std::uint64_t>& contador_;
  Resumen resumen_;
  std::shared_ptr<Pieza> p_;
  std::ofstream f_;
};

// One file or folder of the simulated drive. `id` is also its key in `nodos`, and `padre` is the
// id of the folder holding it, so moving a node is only a change of `padre`. `datos` stays null in
// folders.
struct Nodo {
  std::string id, nombre, padre;
  bool carpeta = false;
  std::shared_ptr<const Bytes> datos;
  std::uint64_t creado = 0;   // order of creation
  std::uint64_t version = 0;  // grows with every write
  std::string rev;            // Dropbox's
};

// `recibido` is also the offset at which the next range must start. `total` stays unset until the
// first range states it, and the later ones must repeat the same figure.
struct SesionOneDrive {
  std::vector<std::string> ruta;
  std::optional<std::uint64_t> total;
  std::uint64_t recibido = 0;
  std::vector<std::shared_ptr<const Bytes>> trozos;
};

// `recibido` is the offset the next append or finish must name in its cursor.
struct SesionDropbox {
  std::uint64_t recibido = 0;
  std::vector<std::shared_ptr<const Bytes>> trozos;
};

// Remembers what the opening request announced; the single PUT that follows must bring exactly
// `total` bytes. The file for a new name is created only when they arrive.
struct SesionGoogle {
  std::string id;             // existing file, or empty for a new one
  std::string nombre, padre;  // for a new one
  std::uint64_t total = 0;
};

// What the authorization request said, kept under the code it was given. token() demands the same
// redirect address, a verifier that hashes to `desafio`, and the same client.
struct Codigo {
  std::string redirect, desafio, cliente;
};

// The host names and fixed paths one provider uses. Several roles may share a host, as with
// Google, whose first three are equal; anfitriones() removes the repeats.
struct Servicio {
  std::string api, contenido, subida, token_anfitrion, token_ruta, autorizacion_anfitrion, autorizacion_ruta;
  std::string raiz;  // the application's folder below the provider's root for the program
};

// For OneDrive the upload host differs from the API host, and onedrive() relies on that to tell
// the addresses that must come without a token from the ones that need it.
Servicio servicio(Proveedor p) {
  switch (p) {
    case Proveedor::onedrive:
      return {"graph.microsoft.com",
              "graph.microsoft.com",
              "api.onedrive.com",
              "login.microsoftonline.com",
              "/common/oauth2/v2.0/token",
              "login.microsoftonline.com",
              "/common/oauth2/v2.0/authorize",
              "ZidiVur"};
    case Proveedor::google:
      return {"www.googleapis.com",  "www.googleapis.com", "www.googleapis.com", "oauth2.googleapis.com", "/token",
              "accounts.google.com", "/o/oauth2/v2/auth",  "Corvalen ZidiVur"};
    case Proveedor::dropbox:
      return {"api.dropboxapi.com", "content.dropboxapi.com", "content.dropboxapi.com", "api.dropboxapi.com",
              "/oauth2/token",      "www.dropbox.com",        "/oauth2/authorize",      "ZidiVur"};
  }
  // Reached only by a value that is none of the three cases above.
  return {};
}

// The shared line of fijar_ancho_de_banda: bytes take tokens as they pass, on whatever connection, and a
// taker that leaves the bucket in debt waits until the rate has paid it off. The debt is what keeps the
// total at the rate when many connections take at once; it is paid in waits of at least 1 ms, so a body read
// in 4 KiB pieces does not turn into a sleep per piece.
class Cubo {
 public:
  // Zero turns the limit off. The bucket starts full, which is just 5 ms worth of bytes, and any
  // debt from an earlier rate is forgotten.
  void fijar(std::uint64_t por_segundo) {
    std::lock_guard l(m_);
    tasa_ = static_cast<double>(por_segundo);
    fichas_ = rafaga();
    ultimo_ = std::chrono::steady_clock::now();
  }
  bool activo() const {
    std::lock_guard l(m_);
    return tasa_ > 0;
  }
  // Takes the bytes at once, even into debt, and then waits for the debt to be paid. At 1,000,000
  // bytes per second a full bucket holds 5,000: taking 65,536 leaves -60,536, a wait of about 60.5
  // ms, and another taker at that same moment goes to -126,072 and waits about 126 ms.
  void tomar(std::size_t n) {
    std::chrono::duration<double> espera{0};
    {
      std::lock_guard l(m_);
      if (tasa_ <= 0)
        return;
      const auto ahora = std::chrono::steady_clock::now();
      // Credit grows with the time since the last taker but stops at the burst, so a long pause
      // does not build up a reserve.
      fichas_ = std::min(rafaga(), fichas_ + std::chrono::duration<double>(ahora - ultimo_).count() * tasa_);
      ultimo_ = ahora;
      fichas_ -= static_cast<double>(n);
      if (fichas_ < 0)
        espera = std::chrono::duration<double>(-fichas_ / tasa_);
    }
    // The sleep comes after the lock is released, so other connections can join the line
    // meanwhile. A wait under 1 ms is skipped but not lost: the debt stays in the bucket and adds
    // to the next taker's wait.
    if (espera >= 1ms)
      std::this_thread::sleep_for(espera);
  }

 private:
  // 5 ms at the rate: an idle moment (an answer's delay) lends the next body almost nothing.
  double rafaga() const { return tasa_ * 0.005; }

  // Mutable because activo() is const and still has to lock.
  mutable std::mutex m_;
  double tasa_ = 0;
  double fichas_ = 0;
  std::chrono::steady_clock::time_point ultimo_{};
};

// Largest bodies the program may send per request, by its own rules.
constexpr std::uint64_t max_simple_onedrive = 4'194'304, trozo_onedrive = 10'485'760;
// 140 MiB (140 * 1,048,576) for an upload in one request, and 64 MiB for each chunk of a session.
constexpr std::uint64_t max_simple_dropbox = 146'800'640, trozo_dropbox = 67'108'864;
constexpr std::uint64_t max_simple_google = 5'242'880;
// JSON bodies are measured against this before they are parsed, so an oversized one is not first
// loaded into memory.
constexpr std::uint64_t max_json = 1 << 20;

}  // namespace

// Everything the server threads and the test share. `m` guards the tokens, drive, log and faults;
// the file counter is atomic and the bucket has its own lock, because both are used while a body
// is read without `m`. The drive helpers and the token, autorizar and provider functions expect
// `m` to be held already, and since it is not recursive they must not lock it again.
struct DobleNube::Estado {
  Proveedor p;
  Servicio s;
  fs::path carpeta;
  std::unique_ptr<httplib::SSLServer> servidor;
  std::thread hilo;
  int puerto = 0;
  std::atomic<std::uint64_t> contador_archivos{0};

  mutable std::mutex m;
  // One condition serves three kinds of waiters: held requests, esperar_retenida and
  // esperar_soltadas. That is why it is signalled with notify_all; waking a single thread could
  // pick one whose condition is still false.
  std::condition_variable cv;
  // Tokens.
  std::set<std::string> validos;
  // Only the tokens handed out by token(), in order. It is a history: a token that fijar_token has
  // made invalid stays listed.
  std::vector<std::string> emitidos;
  // The one refresh token accepted. token() also sends it back, unless `con_renovacion` is off,
  // and does not change it on use.
  std::string renovacion = "renovar-prueba";
  bool con_renovacion = true;
  // Kept as a JSON value and placed unchanged in "expires_in", so it need not be a number.
  json::Valor expira = 3600;
  // Left empty, any non-empty client id or secret is accepted; once set, requests must match it.
  std::string cliente_id, cliente_secreto;
  std::map<std::string, Codigo> codigos;
  // The refusal the next authorization will return; it is used once and then cleared.
  std::optional<std::pair<std::string, std::string>> negar;
  // Drive.
  std::map<std::string, Nodo> nodos;
  // A single counter for ids, creation order, revisions, tokens, codes, sessions and cursors. As
  // it only grows, no two of them ever get the same number, though the numbers of one kind are not
  // consecutive.
  std::uint64_t siguiente = 1;
  std::uint64_t limite_memoria = 1 << 20;
  // Upper limit for a page of Dropbox or Google entries, on top of what the request asks for.
  // OneDrive listings do not look at it.
  std::size_t pagina = 1000;
  bool redirigir_descargas = false;
  // Added to the real time in the Date header of the answers, to imitate a server whose clock is
  // wrong.
  std::chrono::seconds desfase{0};
  // Sent as they are to account and quota requests. Google has one request for both, and it gets
  // `cuenta` alone.
  json::Valor cuenta = json::Valor::object(), espacio = json::Valor::object();
  std::map<std::string, SesionOneDrive> sesiones_od;
  std::map<std::string, SesionDropbox> sesiones_dbx;
  std::map<std::string, SesionGoogle> sesiones_g;
  std::map<std::string, std::vector<std::string>> cursores;  // Dropbox: entries left after a page
  // Log and faults.
  std::vector<PeticionVista> vistas;
  // Faults waiting for a request that matches them; each serves one request and is removed.
  std::deque<Falla> fallas;
  // Requests waiting at this moment inside atender for soltar().
  int retenidas = 0;
  int soltadas = 0;         // let go by soltar() and not answered yet
  std::uint64_t tanda = 0;  // soltar() moves it on: requests held before that go on
  // A distant server: the wait before every answer (under `m`) and the shared line (its own lock).
  std::chrono::milliseconds retraso{0};
  mutable Cubo cubo;  // taken by answers that are built in const helpers

  // ---- drive, with `m` held.
  std::string nuevo_id() { return (p == Proveedor::google ? "g" : "i") + std::to_string(siguiente++) + "x"; }
  // The base already has nine hexadecimal digits, so with the counter at 5 the revision is
  // "15a000005". Each call uses up a number, so writing the same bytes again still changes the
  // revision.
  std::string nueva_rev() {
    char b[32];
    std::snprintf(b, sizeof b, "%09llx", static_cast<unsigned long long>(0x15a000000ULL + siguiente++));
    return b;
  }
  // Finds a child by exact name and, if asked, by kind; of several with one name the oldest wins.
  // The pointer goes into the map, so adding other nodes leaves it good, and erasing that node
  // ends it.
  const Nodo* hijo(const std::string& padre, const std::string& nombre, std::optional<bool> carpeta = {}) const {
    const Nodo* r = nullptr;
    for (const auto& [id, n] : nodos)
      if (n.padre == padre && n.nombre == nombre && (!carpeta || n.carpeta == *carpeta) && (!r || n.creado < r->creado))
        r = &n;
    return r;
  }
  std::vector<const Nodo*> hijos(const std::string& padre) const {
    std::vector<const Nodo*> r;
    for (const auto& [id, n] : nodos)
      if (n.padre == padre)
        r.push_back(&n);
    // The map is ordered by id as text, where "g10x" comes before "g9x", so the order of creation
    // has to be restored by sorting.
    std::sort(r.begin(), r.end(), [](auto a, auto b) { return a->creado < b->creado; });
    return r;
  }
  // A path of segments from the drive's root (for Google, the oldest object of each name).
  const Nodo* buscar(const std::vector<std::string>& ruta) const {
    std::string padre = "root";
    const Nodo* n = nullptr;
    for (const auto& seg : ruta) {
      // Any kind of node is accepted on the way. A file in the middle of a path has no children,
      // so the next step finds nothing and the search ends with null.
      n = hijo(padre, seg);
      if (!n)
        return nullptr;
      padre = n->id;
    }
    // An empty path names the root itself.
    return n ? n : &nodos.at("root");
  }
  // Adds a node without looking for one of the same name, since Google allows repeats; callers
  // that need a unique name search first. It takes two numbers: with the counter at 7, a OneDrive
  // id is "i7x" and the creation order 8. A new file has no bytes and version 0, so each caller
  // follows up with escribir under the same lock.
  std::string crear(std::string nombre, std::string padre, bool carpeta) {
    Nodo n{nuevo_id(), std::move(nombre), std::move(padre), carpeta, {}, siguiente++, 0, {}};
    const auto id = n.id;
    nodos.emplace(id, std::move(n));
    return id;
  }
  // Walks the path, creates the folders that are missing and returns the id of the last one, or
  // "root" for an empty path. Only folders count as found, so a file with the same name does not
  // stop it.
  std::string carpetas(const std::vector<std::string>& ruta) {
    std::string padre = "root";
    for (const auto& seg : ruta) {
      const Nodo* n = hijo(padre, seg, true);
      padre = n ? n->id : crear(seg, padre, true);
    }
    return padre;
  }
  // Replaces the pointer and not the bytes: a download in progress holds its own reference and
  // goes on sending the old content. Version and revision both change on every write, whether or
  // not the bytes differ. The id must exist, as at() throws otherwise.
  Nodo& escribir(const std::string& id, std::shared_ptr<const Bytes> datos) {
    auto& n = nodos.at(id);
    n.datos = std::move(datos);
    n.version = n.version ? n.version + 1 : 1;
    n.rev = nueva_rev();
    return n;
  }
  // Creates missing folders, then overwrites the oldest file with that name or adds a new one. The
  // path must have at least one segment, because the last one is taken as the file name.
  Nodo& escribir_en(const std::vector<std::string>& ruta, std::shared_ptr<const Bytes> datos) {
    std::vector<std::string> carpeta(ruta.begin(), ruta.end() - 1);
    const auto padre = carpetas(carpeta);
    const Nodo* n = hijo(padre, ruta.back(), false);
    return escribir(n ? n->id : crear(ruta.back(), padre, false), std::move(datos));
  }
  // The value each provider uses to tell versions apart: for OneDrive the id and version inside
  // quotes, as in "{i7x},3", for Dropbox the revision, and for Google the bare version number.
  std::string etiqueta(const Nodo& n) const {
    switch (p) {
      case Proveedor::onedrive:
        return "\"{" + n.id + "}," + std::to_string(n.version) + "\"";
      case Proveedor::dropbox:
        return n.rev;
      case Proveedor::google:
        return std::to_string(n.version);
    }
    return {};
  }
  // Removes a node with everything below it, children first. hijos returns a separate list, so
  // erasing one child does not disturb the loop.
  void quitar(const std::string& id) {
    // The id is copied because the parameter is a reference: passing h->id directly would leave it
    // pointing into the node that the call erases.
    for (const auto* h : hijos(id))
      quitar(std::string(h->id));
    nodos.erase(id);
  }
  // Turns a name as the program knows it into a path from the drive's root: for Dropbox "a/b.txt"
  // becomes "ZidiVur", "a", "b.txt".
  std::vector<std::string> ruta_del_programa(std::string_view nombre) const {
    auto r = segmentos(nombre);
    r.insert(r.begin(), s.raiz);
    return r;
  }
  std::shared_ptr<const Bytes> bytes_de(std::string texto) const {
    Bytes b;
    // Digest and size are taken first, because the text is moved into the piece further down.
    b.sha = sha256_hex(texto);
    b.tamano = texto.size();
    if (!texto.empty()) {
      auto p = std::make_shared<Pieza>();
      p->tamano = texto.size();
      p->memoria = std::move(texto);
      b.piezas.push_back(std::move(p));
    }
    return std::make_shared<const Bytes>(std::move(b));
  }

  // ---- HTTP.
  void atender(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* lector);
  void terminar_sin_mas(httplib::Response& res, PeticionVista& vista, int estado, const std::string& codigo);
  void responder(const std::string& anfitrion, const httplib::Request& req, httplib::Response& res,
                 const std::function<std::shared_ptr<const Bytes>()>& cuerpo);
  void fallo(httplib::Response& res, int estado, const std::string& codigo) const;
  void json_a(httplib::Response& res, int estado, const json::Valor& v) const {
    res.status = estado;
    res.set_content(json::compacto(v), "application/json");
  }
  void contenido(httplib::Response& res, std::shared_ptr<const Bytes> b) const;
  // The scheme must be written exactly "Bearer " (7 characters) and the rest must be a token in
  // `validos`. A missing header reads as an empty text and fails.
  bool autorizado(const httplib::Request& req) const {
    const auto a = req.get_header_value("Authorization");
    return a.rfind("Bearer ", 0) == 0 && validos.count(a.substr(7));
  }
  void token(const std::string& cuerpo, const httplib::Request& req, httplib::Response& res);
  Resultado<std::string> autorizar(std::string_view direccion);
  void onedrive(const httplib::Request& req, httplib::Response& res, const std::string& anfitrion,
                const std::function<std::shared_ptr<const Bytes>()>& cuerpo);
  void dropbox(const httplib::Request& req, httplib::Response& res, const std::string& anfitrion,
               const std::function<std::shared_ptr<const Bytes>()>& cuerpo);
  void google(const httplib::Request& req, httplib::Response& res,
              const std::function<std::shared_ptr<const Bytes>()>& cuerpo);
  // "path_display" repeats the path the caller passes in, rather than one rebuilt from the nodes.
  // Folders carry neither revision nor size.
  json::Valor metadatos_dropbox(const Nodo& n, const std::string& ruta) const {
    json::Valor v = json::Valor::object();
    v[".tag"] = n.carpeta ? "folder" : "file";
    v["name"] = n.nombre;
    v["path_display"] = ruta;
    v["id"] = "id:" + n.id;
    if (!n.carpeta) {
      v["rev"] = n.rev;
      v["size"] = n.datos ? n.datos->tamano : 0;
    }
    return v;
  }
};

// Gives an error the shape each provider uses. For Dropbox the tag is the part before the first
// slash: "path/conflict/file" gives the summary "path/conflict/file/" and the tag "path"; a code
// without a slash is its own tag.
void DobleNube::Estado::fallo(httplib::Response& res, int estado, const std::string& codigo) const {
  json::Valor v = json::Valor::object();
  switch (p) {
    case Proveedor::onedrive:
      v["error"] = {{"code", codigo}, {"message", codigo}};
      break;
    case Proveedor::google:
      v["error"] = {{"code", estado}, {"message", codigo}, {"errors", {{{"reason", codigo}}}}};
      break;
    case Proveedor::dropbox:
      v["error_summary"] = codigo + "/";
      v["error"] = {{".tag", codigo.substr(0, codigo.find('/'))}};
      break;
  }
  json_a(res, estado, v);
}

// Sends a file in one of three ways: through the shared line if a rate is set, copied whole if it
// is a single piece in memory, and streamed from its pieces otherwise.
void DobleNube::Estado::contenido(httplib::Response& res, std::shared_ptr<const Bytes> b) const {
  res.status = 200;
  if (b->piezas.empty()) {
    res.set_content(std::string(), "application/octet-stream");
    return;
  }
  if (cubo.activo()) {
    // Through the shared line in 64 KiB steps, so a download takes its share as it goes.
    auto* linea = &cubo;
    // The provider runs after the handler has returned and `m` is free again. Capturing `b` by
    // value keeps the pieces, and their files, until the answer is sent, even if the file is
    // replaced or deleted meanwhile. The bucket belongs to Estado, which outlives the server
    // thread.
    res.set_content_provider(b->tamano, "application/octet-stream",
                             [b, linea](std::size_t desde, std::size_t largo, httplib::DataSink& sink) {
                               bool bien = true;
                               b->recorrer(desde, [&](const char* d, std::size_t n) {
                                 // recorrer would go on to the end of the file, so each run is cut
                                 // to what is left of the range that was asked for.
                                 n = std::min(n, largo);
                                 for (std::size_t hecho = 0; bien && hecho < n;) {
                                   // A run of 150,000 bytes goes out as 65,536, 65,536 and 18,928,
                                   // each paid for before it is written.
                                   const auto paso = std::min<std::size_t>(n - hecho, 64 << 10);
                                   linea->tomar(paso);
                                   bien = sink.write(d + hecho, paso);
                                   hecho += paso;
                                 }
                                 largo -= n;
                                 // Stops on a failed write or when the range is complete. Only the
                                 // failed write makes the provider return false, which cancels the
                                 // answer.
                                 return bien && largo > 0;
                               });
                               return bien;
                             });
    return;
  }
  if (b->piezas.size() == 1 && b->piezas[0]->archivo.empty()) {
    res.set_content(b->piezas[0]->memoria, "application/octet-stream");
    return;
  }
  // Streamed from the pieces, so a large download costs no memory here either.
  res.set_content_provider(b->tamano, "application/octet-stream",
                           [b](std::size_t desde, std::size_t largo, httplib::DataSink& sink) {
                             // The same walk as above without the bucket, writing each run whole.
                             bool bien = true;
                             b->recorrer(desde, [&](const char* d, std::size_t n) {
                               n = std::min(n, largo);
                               bien = sink.write(d, n);
                               largo -= n;
                               return bien && largo > 0;
                             });
                             return bien;
                           });
}

// Ends a request that is refused before faults are considered, so a queued fault stays for a later
// one. It moves the log entry away, and the caller must return at once.
void DobleNube::Estado::terminar_sin_mas(httplib::Response& res, PeticionVista& vista, int estado,
                                         const std::string& codigo) {
  std::lock_guard l(m);
  fallo(res, estado, codigo);
  res.set_header("Date", fecha_http(std::time(nullptr) + desfase.count()));
  vista.estado = res.status;
  vistas.push_back(std::move(vista));
}

// Handles every request, on the server's own threads. `m` is held only for short stretches, and
// not while the body is read, during a sleep or while waiting for the shared line, so slow or held
// requests do not block the others. `lector` is null for methods registered without a body reader.
void DobleNube::Estado::atender(const httplib::Request& req, httplib::Response& res,
                                const httplib::ContentReader* lector) {
  auto anfitrion = req.get_header_value("Host");
  // Drops the port, so that "graph.microsoft.com:443" matches the names in Servicio.
  anfitrion = anfitrion.substr(0, anfitrion.find(':'));
  PeticionVista vista{req.method, anfitrion, req.target, {}, 0, {}, 0};
  // The log keeps the fact that Authorization was sent but not its value; 13 is the length of that
  // name, tested first.
  for (const auto& [k, v] : req.headers)
    vista.cabeceras.emplace_back(k, k.size() == 13 && strcasecmp(k.c_str(), "Authorization") == 0 ? "(oculto)" : v);

  // The body is always read whole (hashed, kept only if a handler asks), so a fault or a refusal never
  // leaves the client writing into a closed connection.
  std::shared_ptr<const Bytes> cuerpo;
  {
    // The limit is copied under the lock and the body is then read without it, since a large or
    // slowed upload may take long.
    std::uint64_t limite;
    {
      std::lock_guard l(m);
      limite = limite_memoria;
    }
    Receptor r(carpeta, limite, contador_archivos);
    if (lector)
      (*lector)([&](const char* d, std::size_t n) {
        // Held here, the client's next bytes wait in the connection: TCP slows the sender to the line.
        cubo.tomar(n);
        r.agregar(d, n);
        return true;
      });
    else if (!req.body.empty())
      r.agregar(req.body.data(), req.body.size());
    cuerpo = std::make_shared<const Bytes>(r.terminar());
  }
  vista.tamano = cuerpo->tamano;
  vista.sha256 = cuerpo->sha;
  {
    // Copied first, so the sleep happens without the lock and simultaneous requests wait side by
    // side instead of one after another.
    std::chrono::milliseconds espera;
    {
      std::lock_guard l(m);
      espera = retraso;
    }
    if (espera.count())
      std::this_thread::sleep_for(espera);
  }
  // The cloud code sends every body with its exact length, and never waits for "100 Continue".
  if (lector && cuerpo->tamano && !req.has_header("Content-Length"))
    return terminar_sin_mas(res, vista, 411, "length_required");
  if (req.has_header("Expect"))
    return terminar_sin_mas(res, vista, 417, "expectation_failed");

  std::optional<Falla> falla;
  {
    // Takes the first queued fault that matches; an empty method or path matches anything, and the
    // path may match anywhere inside the request's. Search and removal share one lock, so two
    // requests cannot take the same fault. With two faults for "/content", the first two such
    // requests fail and the third is served.
    std::lock_guard l(m);
    const auto it = std::find_if(fallas.begin(), fallas.end(), [&](const Falla& f) {
      return (f.metodo.empty() || f.metodo == req.method) &&
             (f.ruta.empty() || req.path.find(f.ruta) != std::string::npos);
    });
    if (it != fallas.end()) {
      falla = *it;
      fallas.erase(it);
    }
  }
  // A held request, once let go, counts as on its way until this handler returns (its changes to the drive made).
  struct Soltada {
    Estado& e;
    // Locks `m` itself, so no lock may be held when it runs. At the end of atender that holds
    // because the last lock_guard is declared after `soltada` and is therefore destroyed before
    // it.
    ~Soltada() {
      std::lock_guard l(e.m);
      --e.soltadas;
      e.cv.notify_all();
    }
  };
  std::optional<Soltada> soltada;
  if (falla) {
    if (falla->retener) {
      std::unique_lock l(m);
      // Remembers the round in which the request was held. The wait ends only when soltar() moves
      // the number on, so a wake-up meant for another waiter, or a spurious one, has no effect.
      const auto tanda_propia = tanda;
      ++retenidas;
      cv.notify_all();
      cv.wait(l, [&] { return tanda != tanda_propia; });
      // Both counts change under the same lock, so esperar_soltadas cannot catch the request
      // between them and find it neither held nor released.
      --retenidas;
      ++soltadas;
      soltada.emplace(*this);  // built in place: a temporary's end would take the lock held here
    }
    // The fault's own delay starts after the release, so a fault may hold a request and then still
    // delay it.
    if (falla->retraso.count())
      std::this_thread::sleep_for(falla->retraso);
    if (falla->caida) {
      // Nothing is written: the client sees the connection end without an answer.
      if (req.ssl)
        ::shutdown(SSL_get_fd(const_cast<SSL*>(req.ssl)), SHUT_RDWR);
      // Logged with its initial status, as none was sent. The request did not reach responder, so
      // the drive is unchanged.
      std::lock_guard l(m);
      vistas.push_back(std::move(vista));
      return;
    }
  }
  // A fault with a status answers in place of responder, so nothing is written to the drive and no
  // authorization code is spent. With status 0 the fault only held or delayed the request, which
  // is now served normally.
  if (falla && falla->estado) {
    // Error codes for the usual statuses; any other status gets the plain word "error".
    static const std::map<int, std::string> palabras = {{401, "invalid_access_token"}, {409, "conflict"},
                                                        {412, "preconditionFailed"},   {429, "too_many_requests"},
                                                        {500, "internalError"},        {507, "insufficientStorage"}};
    const auto w = palabras.count(falla->estado) ? palabras.at(falla->estado) : std::string("error");
    // A body given with the fault is sent exactly as it is, in place of the provider's error
    // shape.
    if (falla->cuerpo) {
      res.status = falla->estado;
      res.set_content(*falla->cuerpo, "application/json");
    } else {
      std::lock_guard l(m);
      fallo(res, falla->estado, p == Proveedor::dropbox && falla->estado == 409 ? "path/conflict/file" : w);
    }
    if (falla->estado == 429)
      res.set_header("Retry-After", std::to_string(falla->reintentar_tras));
    for (const auto& [nombre, valor] : falla->cabeceras)
      res.set_header(nombre, valor);
  } else {
    // The body has already been read; the function merely hands it over, so the provider code can
    // ask for it where it needs it.
    responder(anfitrion, req, res, [&] { return cuerpo; });
  }
  // An answer held in memory takes its share of the line before it is written; a streamed one takes it as it
  // goes (contenido).
  cubo.tomar(res.body.size());
  // Locked only now, because waiting for the shared line must not stop other requests and
  // responder takes the lock itself. Entries are added when answers are ready, so the log follows
  // the order of completion, not of arrival.
  std::lock_guard l(m);
  res.set_header("Date", fecha_http(std::time(nullptr) + desfase.count()));
  vista.estado = res.status;
  vistas.push_back(std::move(vista));
}

void DobleNube::Estado::responder(const std::string& anfitrion, const httplib::Request& req, httplib::Response& res,
                                  const std::function<std::shared_ptr<const Bytes>()>& cuerpo) {
  // Held until the answer is built, so requests change the drive one at a time and the provider
  // functions can use nodes and pointers without locking. The token and authorization paths are
  // tried before the provider, since they may share its API host.
  std::lock_guard l(m);
  if (anfitrion == s.token_anfitrion && req.path == s.token_ruta) {
    if (req.method != "POST")
      return fallo(res, 405, "method_not_allowed");
    // Only the beginning is compared, so a charset after the type is accepted.
    if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) != 0)
      return fallo(res, 400, "invalid_request: Content-Type");
    // The client must identify itself in the form, not in a header.
    if (req.has_header("Authorization"))
      return fallo(res, 400, "invalid_request: Authorization");
    return token(cuerpo()->leer(), req, res);
  }
  if (anfitrion == s.autorizacion_anfitrion && req.path == s.autorizacion_ruta && req.method == "GET") {
    // autorizar expects the full address a browser would open, so it is put together again from
    // the host and the raw target with its query.
    auto r = autorizar("https://" + anfitrion + req.target);
    if (!r)
      return fallo(res, 400, "invalid_request: " + r.error());
    res.status = 302;
    res.set_header("Location", *r);
    return;
  }
  switch (p) {
    case Proveedor::onedrive:
      return onedrive(req, res, anfitrion, cuerpo);
    case Proveedor::dropbox:
      return dropbox(req, res, anfitrion, cuerpo);
    case Proveedor::google:
      // Google's API, content and upload hosts are the same name, so a single comparison covers
      // all three.
      if (anfitrion != s.api)
        return fallo(res, 404, "notFound");
      return google(req, res, cuerpo);
  }
}

// ---- Tokens.

void DobleNube::Estado::token(const std::string& cuerpo, const httplib::Request&, httplib::Response& res) {
  // Checks the client first, then Google's secret or OneDrive's scope, and then the grant. The
  // access token is made only after every check has passed.
  const auto form = leer_form(cuerpo);
  const auto invalido = [&](const std::string& por) {
    json_a(res, 400, {{"error", "invalid_grant"}, {"error_description", por}});
  };
  if (!form)
    return invalido("formulario ilegible");
  const auto* id = campo(*form, "client_id");
  // Without a configured client any non-empty id will do; with one, the id must be equal.
  if (!id || id->empty() || (!cliente_id.empty() && *id != cliente_id))
    return json_a(res, 401, {{"error", "invalid_client"}});
  if (p == Proveedor::google) {
    const auto* secreto = campo(*form, "client_secret");
    if (!secreto || secreto->empty() || (!cliente_secreto.empty() && *secreto != cliente_secreto))
      return json_a(res, 401, {{"error", "invalid_client"}});
  }
  if (p == Proveedor::onedrive) {
    // Compared as one text, so the order and spacing of the scopes count too.
    const auto* alcance = campo(*form, "scope");
    if (!alcance || *alcance != "offline_access User.Read Files.ReadWrite.AppFolder")
      return invalido("scope");
  }
  const auto* tipo = campo(*form, "grant_type");
  if (!tipo)
    return invalido("grant_type");
  if (*tipo == "authorization_code") {
    const auto* codigo = campo(*form, "code");
    const auto* redirect = campo(*form, "redirect_uri");
    const auto* verificador = campo(*form, "code_verifier");
    if (!codigo || !redirect || !verificador)
      return invalido("faltan campos");
    const auto it = codigos.find(*codigo);
    if (it == codigos.end())
      return invalido("code");
    // Copied because the entry is erased next. That happens before the remaining checks, so an
    // exchange that fails them has spent its code as well.
    const auto c = it->second;
    codigos.erase(it);  // one use only
    if (c.redirect != *redirect)
      return invalido("redirect_uri");
    // Only whoever made the challenge knows a text that hashes to it; here the verifier goes
    // through the same transform and must give the stored value.
    if (desafio_pkce(*verificador) != c.desafio)
      return invalido("code_verifier");
    if (c.cliente != *id)
      return invalido("client_id");
  } else if (*tipo == "refresh_token") {
    const auto* r = campo(*form, "refresh_token");
    if (!r || *r != renovacion)
      return invalido("refresh_token");
  } else {
    return json_a(res, 400, {{"error", "unsupported_grant_type"}});
  }
  // The counter makes every token different, and earlier ones stay valid. "expires_in" is only
  // told to the client: a token stops working when fijar_token replaces the set.
  const auto acceso = "acceso-" + std::to_string(siguiente++);
  validos.insert(acceso);
  emitidos.push_back(acceso);
  json::Valor v = {{"access_token", acceso}, {"token_type", "Bearer"}, {"expires_in", expira}};
  if (con_renovacion)
    v["refresh_token"] = renovacion;
  json_a(res, 200, v);
}

// Plays the provider's consent page: checks every field of the authorization address and returns
// the address the browser would be sent back to, with a code or with the prepared refusal. The
// caller must hold `m`.
Resultado<std::string> DobleNube::Estado::autorizar(std::string_view direccion) {
  const auto base = "https://" + s.autorizacion_anfitrion + s.autorizacion_ruta + "?";
  if (direccion.rfind(base, 0) != 0)
    return std::unexpected("dirección de autorización inesperada: " + std::string(direccion.substr(0, 200)));
  const auto form = leer_form(direccion.substr(base.size()));
  if (!form)
    return std::unexpected("consulta ilegible");
  // Fields that must have exactly these values, by provider; the two common to all are added after
  // the switch.
  std::vector<std::pair<std::string, std::string>> fijos;
  switch (p) {
    case Proveedor::onedrive:
      fijos = {{"scope", "offline_access User.Read Files.ReadWrite.AppFolder"},
               {"response_mode", "query"},
               {"prompt", "select_account"}};
      break;
    case Proveedor::google:
      fijos = {
          {"scope", "https://www.googleapis.com/auth/drive.file"}, {"access_type", "offline"}, {"prompt", "consent"}};
      break;
    case Proveedor::dropbox:
      fijos = {{"token_access_type", "offline"},
               {"scope", "account_info.read files.metadata.read files.content.read files.content.write"}};
      break;
  }
  fijos.emplace_back("response_type", "code");
  fijos.emplace_back("code_challenge_method", "S256");
  for (const auto& [k, v] : fijos) {
    const auto* f = campo(*form, k);
    if (!f || *f != v)
      return std::unexpected("campo " + k);
  }
  const auto* id = campo(*form, "client_id");
  const auto* redirect = campo(*form, "redirect_uri");
  const auto* estado = campo(*form, "state");
  const auto* desafio = campo(*form, "code_challenge");
  if (!id || id->empty() || (!cliente_id.empty() && *id != cliente_id))
    return std::unexpected(std::string("campo client_id"));
  // Any port and path are accepted after this beginning; token() later demands the same address in
  // full.
  if (!redirect || redirect->rfind("http://localhost:", 0) != 0)
    return std::unexpected(std::string("campo redirect_uri"));
  if (!estado || estado->empty())
    return std::unexpected(std::string("campo state"));
  // A SHA-256 digest of 32 bytes in base64url without padding is always 43 characters long.
  if (!desafio || desafio->size() != 43)
    return std::unexpected(std::string("campo code_challenge"));
  std::string vuelta = *redirect + "?";
  // A prepared refusal is used only once the address has passed all the checks, and then cleared,
  // so the next attempt gets a code.
  if (negar) {
    vuelta += "error=" + codificar_form(negar->first);
    if (!negar->second.empty())
      vuelta += "&error_description=" + codificar_form(negar->second);
    negar.reset();
  } else {
    const auto codigo = "codigo-" + std::to_string(siguiente++);
    // Stored for token(), which will compare all three when the code is exchanged.
    codigos[codigo] = {*redirect, *desafio, *id};
    vuelta += "code=" + codificar_form(codigo);
  }
  // Success and refusal both return the state, encoded again because it was decoded on reading.
  return vuelta + "&state=" + codificar_form(*estado);
}

// ---- OneDrive (Microsoft Graph).

void DobleNube::Estado::onedrive(const httplib::Request& req, httplib::Response& res, const std::string& anfitrion,
                                 const std::function<std::shared_ptr<const Bytes>()>& cuerpo) {
  const auto& metodo = req.method;
  // Taken from the raw target and not from req.path, whose escapes httplib has already decoded:
  // further down the encoding itself is checked.
  const std::string crudo = req.target.substr(0, req.target.find('?'));

  // These addresses count as authorised in themselves, so they are handled before the token check
  // and refuse a request that brings one.
  if (anfitrion == s.subida) {
    // Upload address handed out with a session: no Authorization, consecutive ranges.
    constexpr std::string_view descarga = "/descarga/";
    if (crudo.rfind(descarga, 0) == 0 && metodo == "GET") {
      // The pre-authorised address a content request is redirected to: the token must not follow.
      if (req.has_header("Authorization"))
        return fallo(res, 400, "invalidRequest: Authorization llevada a otro anfitrión");
      const auto it = nodos.find(crudo.substr(descarga.size()));
      if (it == nodos.end() || it->second.carpeta)
        return fallo(res, 404, "itemNotFound");
      return contenido(res, it->second.datos);
    }
    constexpr std::string_view pre = "/sesion/";
    if (crudo.rfind(pre, 0) != 0 || metodo != "PUT")
      return fallo(res, 404, "itemNotFound");
    if (req.has_header("Authorization"))
      return fallo(res, 400, "invalidRequest: Authorization en la dirección de subida");
    auto it = sesiones_od.find(crudo.substr(pre.size()));
    if (it == sesiones_od.end())
      return fallo(res, 404, "itemNotFound");
    auto& se = it->second;
    const auto b = cuerpo();
    // sscanf ignores what follows the last number and accepts forms such as leading zeros. Writing
    // the header again from the three numbers and comparing it catches those. Refusing z < a here
    // keeps z - a + 1 below from wrapping.
    unsigned long long a = 0, z = 0, t = 0;
    const auto rango = req.get_header_value("Content-Range");
    if (std::sscanf(rango.c_str(), "bytes %llu-%llu/%llu", &a, &z, &t) != 3 ||
        rango != "bytes " + std::to_string(a) + "-" + std::to_string(z) + "/" + std::to_string(t) || z < a)
      return fallo(res, 400, "invalidRange: " + rango);
    // Ranges must be consecutive, as long as their body and inside one constant total. For
    // 25,000,000 bytes in chunks of 10,485,760, the ranges start at 0, 10,485,760 and 20,971,520,
    // and the last one carries 4,028,480 bytes.
    if ((se.total && *se.total != t) || a != se.recibido || z - a + 1 != b->tamano || b->tamano > trozo_onedrive ||
        z >= t)
      return fallo(res, 416, "invalidRange: " + rango + " tras " + std::to_string(se.recibido));
    se.total = t;
    se.trozos.push_back(b);
    se.recibido += b->tamano;
    // Until the total is reached, the answer names the offset where the next range must start, and
    // the file does not appear in the drive.
    if (se.recibido < t) {
      return json_a(res, 202, {{"nextExpectedRanges", {std::to_string(se.recibido) + "-"}}});
    }
    auto final = unir(se.trozos);
    // Copied because erasing the session destroys the object that `se` refers to. The chunks were
    // joined just before for the same reason.
    const auto ruta = se.ruta;
    sesiones_od.erase(it);
    const auto& n = escribir_en(ruta, std::move(final));
    return json_a(res, 201, {{"id", n.id}, {"name", n.nombre}, {"size", n.datos->tamano}, {"eTag", etiqueta(n)}});
  }
  if (anfitrion != s.api)
    return fallo(res, 404, "itemNotFound");
  if (!autorizado(req))
    return fallo(res, 401, "InvalidAuthenticationToken");

  // An absent parameter and an empty one both read as an empty text.
  const auto pq = [&](const char* k) { return req.has_param(k) ? req.get_param_value(k) : std::string(); };
  if (crudo == "/v1.0/me" && metodo == "GET") {
    if (pq("$select") != "displayName,mail,userPrincipalName")
      return fallo(res, 400, "invalidRequest: $select");
    return json_a(res, 200, cuenta);
  }
  if (crudo == "/v1.0/me/drive" && metodo == "GET") {
    if (pq("$select") != "quota")
      return fallo(res, 400, "invalidRequest: $select");
    return json_a(res, 200, espacio);
  }
  constexpr std::string_view pre = "/v1.0/me/drive/special/approot:/";
  if (crudo.rfind(pre, 0) != 0)
    return fallo(res, 404, "itemNotFound");
  // ".../approot:/{ruta}" with an optional ":" and an optional action after it.
  std::string resto = crudo.substr(pre.size()), accion;
  // Splits at the first plain colon: "a/b.txt:/content" gives the path "a/b.txt" and the action
  // "/content". A colon inside a name has to arrive as "%3A", because codificar_segmento escapes
  // it, so it cannot be mistaken for this one.
  if (const auto dos = resto.find(':'); dos != std::string::npos) {
    accion = resto.substr(dos + 1);
    resto.resize(dos);
  }
  std::vector<std::string> ruta;
  for (const auto& crudo_seg : partir(resto, '/')) {
    const auto seg = decodificar(crudo_seg, false);
    // Decoding and encoding again must give the same text. That refuses lowercase escapes,
    // needless ones such as "%41" for A, and characters left unescaped.
    if (!seg || codificar_segmento(*seg) != crudo_seg)
      return fallo(res, 400, "invalidRequest: segmento mal codificado " + crudo_seg);
    if (seg->empty())
      return fallo(res, 400, "invalidRequest: segmento vacío");
    ruta.push_back(*seg);
  }
  // Walked from the drive's root without adding the application's folder. DobleNube's methods do
  // add it, so both meet when the request's first segment is that folder.
  const Nodo* n = buscar(ruta);
  const auto item = [&](const Nodo& x) {
    json::Valor v = {{"id", x.id}, {"name", x.nombre}, {"eTag", etiqueta(x)}};
    if (x.carpeta)
      v["folder"] = {{"childCount", hijos(x.id).size()}};
    else
      v["size"] = x.datos ? x.datos->tamano : 0, v["file"] = json::Valor::object();
    return v;
  };

  if (accion.empty() && metodo == "GET") {
    if (!n)
      return fallo(res, 404, "itemNotFound");
    json::Valor v = item(*n);
    // With this $select the answer holds nothing but the eTag.
    if (pq("$select") == "eTag")
      v = {{"eTag", etiqueta(*n)}};
    return json_a(res, 200, v);
  }
  if (accion.empty() && metodo == "DELETE") {
    if (!n)
      return fallo(res, 404, "itemNotFound");
    // A copy of the id, since the node that owns it is erased inside.
    quitar(std::string(n->id));
    res.status = 204;
    return;
  }
  if (accion == "/content" && metodo == "GET") {
    if (!n || n->carpeta)
      return fallo(res, 404, "itemNotFound");
    // Set before the redirection is decided, so the client gets the version in either case.
    res.set_header("ETag", etiqueta(*n));
    // The file is then fetched from the upload host by its id, where a request that still carries
    // Authorization is refused.
    if (redirigir_descargas) {
      res.status = 302;
      res.set_header("Location", "https://" + s.subida + "/descarga/" + n->id);
      return;
    }
    return contenido(res, n->datos);
  }
  if (accion == "/content" && metodo == "PUT") {
    const auto b = cuerpo();
    // Larger files have to go through createUploadSession.
    if (b->tamano > max_simple_onedrive)
      return fallo(res, 413, "requestTooLarge: más de 4 MiB en una petición");
    if (req.get_header_value("Content-Length") != std::to_string(b->tamano))
      return fallo(res, 400, "invalidRequest: Content-Length");
    if (n && n->carpeta)
      return fallo(res, 409, "nameAlreadyExists");
    // The condition fails when the version differs and also when the file is gone, so a
    // conditional write cannot bring back a deleted file.
    if (req.has_header("If-Match") && (!n || req.get_header_value("If-Match") != etiqueta(*n)))
      return fallo(res, 412, "preconditionFailed");
    const auto conflicto = pq("@microsoft.graph.conflictBehavior");
    if (!conflicto.empty() && conflicto != "fail")
      return fallo(res, 400, "invalidRequest: conflictBehavior");
    // "fail" means create only: an existing file is left as it is. Without this parameter the
    // content is replaced.
    if (conflicto == "fail" && n)
      return fallo(res, 409, "nameAlreadyExists");
    const bool nuevo = !n;
    const auto& x = escribir_en(ruta, b);
    return json_a(res, nuevo ? 201 : 200, item(x));
  }
  if (accion == "/children" && metodo == "GET") {
    if (pq("$select") != "name,size,file" || pq("$top") != "999")
      return fallo(res, 400, "invalidRequest: $select o $top");
    if (!n || !n->carpeta)
      return fallo(res, 404, "itemNotFound");
    json::Valor v = json::Valor::array();
    for (const auto* h : hijos(n->id)) {
      // One page holds at most 999 entries, the $top demanded above; a longer listing announces a
      // next page.
      if (v.size() == 999)
        break;
      json::Valor e = {{"name", h->nombre}, {"size", h->datos ? h->datos->tamano : 0}};
      if (!h->carpeta)
        e["file"] = {{"mimeType", "application/octet-stream"}};
      v.push_back(e);
    }
    json::Valor r = {{"value", v}};
    if (hijos(n->id).size() > 999)
      r["@odata.nextLink"] = "https://" + s.api + crudo + "?$skiptoken=999";
    return json_a(res, 200, r);
  }
  if (accion == "/createUploadSession" && metodo == "POST") {
    const auto b = cuerpo();
    if (req.get_header_value("Content-Type") != "application/json")
      return fallo(res, 400, "invalidRequest: Content-Type");
    // The body must be this exact text, spacing included. The size is tested first, so a huge body
    // is not read into memory for the comparison.
    if (b->tamano > max_json || b->leer() != R"({"item":{"@microsoft.graph.conflictBehavior":"replace"}})")
      return fallo(res, 400, "invalidRequest: cuerpo de createUploadSession");
    const auto id = nuevo_id();
    // Only the path is known at this point. Nothing is created in the drive until the last range
    // arrives.
    sesiones_od[id] = {ruta, std::nullopt, 0, {}};
    return json_a(
        res, 200,
        {{"uploadUrl", "https://" + s.subida + "/sesion/" + id}, {"expirationDateTime", "2099-01-01T00:00:00Z"}});
  }
  return fallo(res, 400, "invalidRequest: " + metodo + " " + accion);
}

// ---- Dropbox.

void DobleNube::Estado::dropbox(const httplib::Request& req, httplib::Response& res, const std::string& anfitrion,
                                const std::function<std::shared_ptr<const Bytes>()>& cuerpo) {
  // Every Dropbox call here is a POST with a token, uploads included, so both checks come before
  // the host is looked at.
  if (req.method != "POST")
    return fallo(res, 400, "bad_request: solo POST");
  if (!autorizado(req))
    return fallo(res, 401, "invalid_access_token");
  // A path must begin with a slash. "/" alone gives an empty list, meaning the root, which the
  // callers below refuse as a place to write, read, list or delete.
  const auto ruta_dbx = [](const json::Valor& v) -> std::optional<std::vector<std::string>> {
    if (!v.is_string())
      return std::nullopt;
    const auto& t = v.get_ref<const std::string&>();
    if (t.empty() || t[0] != '/')
      return std::nullopt;
    return segmentos(t);
  };
  const auto& path = req.path;

  if (anfitrion == s.contenido) {
    const auto arg_texto = req.get_header_value("Dropbox-API-Arg");
    if (!solo_ascii(arg_texto))
      return fallo(res, 400, "bad_request: Dropbox-API-Arg fuera de ASCII");
    const auto arg = json::parsear(arg_texto);
    if (!arg || !arg->is_object())
      return fallo(res, 400, "bad_request: Dropbox-API-Arg");
    const auto a = *arg;
    const auto octetos = [&] { return req.get_header_value("Content-Type") == "application/octet-stream"; };
    const auto b = cuerpo();
    // Write a whole file under a commit's path and mode.
    const auto confirmar = [&](const json::Valor& c, std::shared_ptr<const Bytes> datos, bool con_autorename) {
      const auto r = c.contains("path") ? ruta_dbx(c["path"]) : std::nullopt;
      if (!r || r->empty())
        return fallo(res, 400, "bad_request: path");
      if (!c.contains("mute") || c["mute"] != true)
        return fallo(res, 400, "bad_request: mute");
      // Only checked for a plain upload, where the field may be missing or false; the finish call
      // passes false for this parameter and skips it.
      if (con_autorename && c.contains("autorename") && c["autorename"] != false)
        return fallo(res, 400, "bad_request: autorename");
      const Nodo* n = buscar(*r);
      // A missing mode becomes JSON null, which fits none of the branches below and ends as a bad
      // request, unless a folder already stands at the path.
      const auto& modo = c.contains("mode") ? c["mode"] : json::Valor();
      if (n && n->carpeta)
        return fallo(res, 409, "path/conflict/folder");
      if (modo == "add") {
        if (n)
          return fallo(res, 409, "path/conflict/file");
      } else if (modo.is_object()) {
        // An update names the revision it replaces. Another revision, or no file at all, is a
        // conflict, so changes made in between are not overwritten.
        if (modo.value(".tag", "") != "update" || !modo.contains("update") || !modo["update"].is_string())
          return fallo(res, 400, "bad_request: mode");
        if (!n || n->rev != modo["update"].get<std::string>())
          return fallo(res, 409, "path/conflict/file");
      } else if (modo != "overwrite") {
        return fallo(res, 400, "bad_request: mode");
      }
      const auto& x = escribir_en(*r, std::move(datos));
      return json_a(res, 200, metadatos_dropbox(x, c["path"].get<std::string>()));
    };
    if (path == "/2/files/upload") {
      if (!octetos())
        return fallo(res, 400, "bad_request: Content-Type");
      if (b->tamano > max_simple_dropbox)
        return fallo(res, 400, "bad_request: más de 140 MiB en una petición");
      return confirmar(a, b, true);
    }
    if (path == "/2/files/upload_session/start") {
      // The argument must match to the character, space included, and the start carries no bytes.
      if (!octetos() || arg_texto != R"({"close": false})" || b->tamano)
        return fallo(res, 400, "bad_request: upload_session/start");
      const auto id = "sesion-" + std::to_string(siguiente++);
      sesiones_dbx[id] = {0, {}};
      return json_a(res, 200, {{"session_id", id}});
    }
    // Both calls share the checks on session and offset; the branch for append ends with its own
    // return, and what follows is the finish.
    if (path == "/2/files/upload_session/append_v2" || path == "/2/files/upload_session/finish") {
      if (!octetos() || !a.contains("cursor") || !a["cursor"].is_object())
        return fallo(res, 400, "bad_request: cursor");
      const auto& cur = a["cursor"];
      const auto id = cur.value("session_id", std::string());
      auto it = sesiones_dbx.find(id);
      if (it == sesiones_dbx.end())
        return fallo(res, 409, "lookup_failed/not_found");
      // A wrong, missing or negative offset gets an answer with the right one, so a client that
      // lost a reply can resume. After one chunk of 67,108,864 bytes, a cursor with offset 0 is
      // told correct_offset 67108864.
      if (!cur.contains("offset") || !cur["offset"].is_number_unsigned() ||
          cur["offset"].get<std::uint64_t>() != it->second.recibido) {
        json::Valor v = {{"error_summary", "lookup_failed/incorrect_offset/"},
                         {"error", {{".tag", "incorrect_offset"}, {"correct_offset", it->second.recibido}}}};
        return json_a(res, 409, v);
      }
      if (path.ends_with("append_v2")) {
        if (!a.contains("close") || a["close"] != false)
          return fallo(res, 400, "bad_request: close");
        if (b->tamano > trozo_dropbox)
          return fallo(res, 400, "bad_request: trozo de más de 64 MiB");
        // The chunk is kept as it came; the file is put together once, at finish.
        it->second.trozos.push_back(b);
        it->second.recibido += b->tamano;
        res.status = 200;
        res.set_content("null", "application/json");
        return;
      }
      // The finish brings no bytes of its own: everything must have been appended before.
      if (b->tamano || !a.contains("commit") || !a["commit"].is_object())
        return fallo(res, 400, "bad_request: commit");
      auto final = unir(it->second.trozos);
      // The session is gone from here on, so a commit that is refused below cannot be tried again
      // with the same session id.
      sesiones_dbx.erase(it);
      const auto c = a["commit"];
      if (c.value("mode", json::Valor()) != "overwrite")
        return fallo(res, 400, "bad_request: mode");
      return confirmar(c, std::move(final), false);
    }
    if (path == "/2/files/download") {
      const auto r = a.contains("path") ? ruta_dbx(a["path"]) : std::nullopt;
      if (!r || a.size() != 1 || b->tamano)
        return fallo(res, 400, "bad_request: download");
      const Nodo* n = buscar(*r);
      if (!n || n->carpeta || r->empty())
        return fallo(res, 409, "path/not_found");
      auto meta = json::compacto(metadatos_dropbox(*n, a["path"].get<std::string>()));
      // Header-safe form: everything outside ASCII as \u escapes.
      json::Valor m = json::parsear(meta).value();
      // The last argument of dump makes it escape everything outside ASCII, which a header needs.
      res.set_header("Dropbox-API-Result", m.dump(-1, ' ', true));
      return contenido(res, n->datos);
    }
    return fallo(res, 400, "bad_request: " + path);
  }
  if (anfitrion != s.api)
    return fallo(res, 404, "not_found");

  // RPC endpoints: JSON in, JSON out.
  if (req.get_header_value("Content-Type") != "application/json")
    return fallo(res, 400, "bad_request: Content-Type");
  const auto b = cuerpo();
  // Measured before leer() gathers the body into one text.
  if (b->tamano > max_json)
    return fallo(res, 400, "bad_request: cuerpo");
  const auto arg = json::parsear(b->leer());
  if (!arg)
    return fallo(res, 400, "bad_request: JSON");
  const auto& a = *arg;
  if (path == "/2/users/get_current_account" || path == "/2/users/get_space_usage") {
    // These two calls take no arguments, and the body has to be the JSON word null rather than
    // empty.
    if (!a.is_null())
      return fallo(res, 400, "bad_request: se esperaba null");
    return json_a(res, 200, path.ends_with("account") ? cuenta : espacio);
  }
  // One page of entries (paths), the rest kept under a cursor.
  const auto pagina_de = [&](std::vector<std::string> entradas, std::size_t limite) {
    // The smallest of what is left, the call's limit and the configured page. With 2,500 entries
    // and a page of 1,000 the calls return 1,000, 1,000 and 500, and has_more is true, true and
    // false.
    const auto n = std::min({entradas.size(), limite, pagina});
    json::Valor v = json::Valor::array();
    for (std::size_t i = 0; i < n; ++i) {
      const auto r = segmentos(entradas[i]);
      // Paths are looked up again for each page, so an entry deleted between two pages is left
      // out, and a page may be shorter than its limit.
      if (const Nodo* x = buscar(r))
        v.push_back(metadatos_dropbox(*x, entradas[i]));
    }
    entradas.erase(entradas.begin(), entradas.begin() + static_cast<std::ptrdiff_t>(n));
    const bool mas = !entradas.empty();
    const auto cursor = "cursor-" + std::to_string(siguiente++);
    // Stored even when nothing is left; continuing from such a cursor gives an empty page.
    cursores[cursor] = std::move(entradas);
    return json::Valor{{"entries", v}, {"cursor", cursor}, {"has_more", mas}};
  };
  if (path == "/2/files/list_folder") {
    const auto r = a.contains("path") ? ruta_dbx(a["path"]) : std::nullopt;
    if (!r || !a.contains("limit") || a["limit"] != 2000 || a.size() != 2)
      return fallo(res, 400, "bad_request: list_folder");
    const Nodo* n = buscar(*r);
    if (!n || !n->carpeta || r->empty())
      return fallo(res, 409, "path/not_found");
    std::vector<std::string> entradas;
    for (const auto* h : hijos(n->id))
      entradas.push_back(a["path"].get<std::string>() + "/" + h->nombre);
    return json_a(res, 200, pagina_de(std::move(entradas), 2000));
  }
  if (path == "/2/files/list_folder/continue") {
    if (!a.contains("cursor") || !a["cursor"].is_string() || a.size() != 1)
      return fallo(res, 400, "bad_request: continue");
    // A cursor works once: its list is moved out, the cursor erased and a new one issued with the
    // next page. An unknown or used one is answered with "reset".
    auto it = cursores.find(a["cursor"].get<std::string>());
    if (it == cursores.end())
      return fallo(res, 409, "reset");
    auto entradas = std::move(it->second);
    cursores.erase(it);
    return json_a(res, 200, pagina_de(std::move(entradas), 2000));
  }
  if (path == "/2/files/delete_v2") {
    const auto r = a.contains("path") ? ruta_dbx(a["path"]) : std::nullopt;
    if (!r || r->empty() || a.size() != 1)
      return fallo(res, 400, "bad_request: delete_v2");
    const Nodo* n = buscar(*r);
    if (!n)
      return fallo(res, 409, "path_lookup/not_found");
    // Built before the removal, while the node still exists.
    const auto meta = metadatos_dropbox(*n, a["path"].get<std::string>());
    quitar(std::string(n->id));
    return json_a(res, 200, {{"metadata", meta}});
  }
  return fallo(res, 400, "bad_request: " + path);
}

// ---- Google Drive.

namespace {
// The clauses of the few Drive queries the program makes, joined by " and ".
struct Consulta {
  // A clause that did not appear stays unset. `padre` comes from "'id' in parents", while `tipo`
  // and `no_tipo` come from the mimeType comparisons with "=" and "!=".
  std::optional<std::string> nombre, padre, tipo, no_tipo;
  bool sin_papelera = false;
};

// Reads the query from left to right, with `i` as the position shared by the two helpers. The text
// "name = 'a\'b' and 'root' in parents and trashed = false" gives the name a'b, the parent root
// and sin_papelera true. Anything not recognised, an empty query included, gives nullopt; a
// repeated clause replaces the earlier one.
std::optional<Consulta> leer_consulta(std::string_view q) {
  Consulta c;
  std::size_t i = 0;
  const auto literal = [&]() -> std::optional<std::string> {
    if (i >= q.size() || q[i] != '\'')
      return std::nullopt;
    std::string r;
    for (++i; i < q.size(); ++i) {
      // A backslash makes the next character literal, so an escaped quote does not end the text.
      if (q[i] == '\\' && i + 1 < q.size()) {
        r += q[++i];
      } else if (q[i] == '\'') {
        ++i;
        return r;
      } else {
        r += q[i];
      }
    }
    // The text ended without its closing quote.
    return std::nullopt;
  };
  // Moves the position only on a match, so the alternatives can be tried one after another from
  // the same place.
  const auto toma = [&](std::string_view t) {
    if (q.substr(i, t.size()) != t)
      return false;
    i += t.size();
    return true;
  };
  while (true) {
    if (toma("name = ")) {
      if (!(c.nombre = literal()))
        return std::nullopt;
    } else if (q.substr(i, 1) == "'") {
      if (!(c.padre = literal()) || !toma(" in parents"))
        return std::nullopt;
    } else if (toma("trashed = false")) {
      c.sin_papelera = true;
    } else if (toma("mimeType = ")) {
      if (!(c.tipo = literal()))
        return std::nullopt;
    } else if (toma("mimeType != ")) {
      if (!(c.no_tipo = literal()))
        return std::nullopt;
    } else {
      return std::nullopt;
    }
    // The end is accepted only right after a complete clause. A trailing " and " goes round once
    // more, matches nothing and is refused.
    if (i == q.size())
      return c;
    if (!toma(" and "))
      return std::nullopt;
  }
}
}  // namespace

void DobleNube::Estado::google(const httplib::Request& req, httplib::Response& res,
                               const std::function<std::shared_ptr<const Bytes>()>& cuerpo) {
  const auto& metodo = req.method;
  const auto& path = req.path;
  const auto pq = [&](const char* k) { return req.has_param(k) ? req.get_param_value(k) : std::string(); };
  // An upload address is recognised by its parameter, before the token check, since it has to come
  // without Authorization.
  const bool es_subida = req.has_param("upload_id");
  if (es_subida) {
    // The address handed out in "Location": the whole file in one PUT, without Authorization.
    if (metodo != "PUT" || pq("uploadType") != "resumable")
      return fallo(res, 400, "badRequest: dirección de subida");
    if (req.has_header("Authorization"))
      return fallo(res, 400, "badRequest: Authorization en la dirección de subida");
    auto it = sesiones_g.find(pq("upload_id"));
    if (it == sesiones_g.end())
      return fallo(res, 404, "notFound");
    // Copied because the session is erased before its data is used. A request refused by the size
    // check just below leaves the session in place.
    const auto se = it->second;
    const auto b = cuerpo();
    // The whole file must come in one request, of exactly the size announced when the session was
    // opened; partial ranges are not accepted.
    if (req.has_header("Content-Range") || b->tamano != se.total ||
        req.get_header_value("Content-Length") != std::to_string(b->tamano))
      return fallo(res, 400, "badRequest: se esperaba el archivo entero");
    sesiones_g.erase(it);
    auto id = se.id;
    // The file to replace may have been deleted since the session was opened. A new file, by
    // contrast, is created only now, so an abandoned session leaves nothing in the drive.
    if (!id.empty() && !nodos.count(id))
      return fallo(res, 404, "notFound");
    if (id.empty())
      id = crear(se.nombre, se.padre, false);
    const auto& n = escribir(id, b);
    return json_a(res, 200, {{"kind", "drive#file"}, {"id", n.id}, {"name", n.nombre}});
  }
  if (!autorizado(req))
    return fallo(res, 401, "authError");

  // Returns just the fields asked for. The size is a text, not a number, and a folder has none.
  const auto archivo = [&](const json::Valor& campos_v, const Nodo& n) {
    json::Valor v = json::Valor::object();
    for (const auto& c : campos_v) {
      const auto k = c.get<std::string>();
      if (k == "id")
        v["id"] = n.id;
      else if (k == "name")
        v["name"] = n.nombre;
      else if (k == "mimeType")
        v["mimeType"] = n.carpeta ? tipo_carpeta : "application/octet-stream";
      else if (k == "size" && !n.carpeta)
        v["size"] = std::to_string(n.datos ? n.datos->tamano : 0);
    }
    return v;
  };

  if (path == "/drive/v3/about" && metodo == "GET") {
    if (pq("fields") != "user(displayName,emailAddress),storageQuota(limit,usage)")
      return fallo(res, 400, "badRequest: fields");
    return json_a(res, 200, cuenta);
  }
  if (path == "/drive/v3/files" && metodo == "GET") {
    const auto c = leer_consulta(pq("q"));
    // A listing has to name its parent and exclude the trash; queries over the whole drive are
    // refused.
    if (!c || !c->padre || !c->sin_papelera)
      return fallo(res, 400, "invalidQuery: " + pq("q"));
    const auto campos = pq("fields");
    json::Valor lista_campos;
    if (campos == "files(id)")
      lista_campos = {"id"};
    else if (campos == "files(id,name,mimeType)")
      lista_campos = {"id", "name", "mimeType"};
    else if (campos == "files(name,size)")
      lista_campos = {"name", "size"};
    else
      return fallo(res, 400, "invalidParameter: fields");
    const auto orden = pq("orderBy");
    // Both accepted values give the same order, since hijos always sorts by creation.
    if (!orden.empty() && orden != "createdTime")
      return fallo(res, 400, "invalidParameter: orderBy");
    const auto tamano_texto = pq("pageSize");
    char* fin = nullptr;
    const auto tam = std::strtoul(tamano_texto.c_str(), &fin, 10);
    // `fin` stops at the first character that is no digit, so "10x" is refused along with zero,
    // empty text and sizes above 1000.
    if (tamano_texto.empty() || *fin || tam < 1 || tam > 1000)
      return fallo(res, 400, "invalidParameter: pageSize");
    json::Valor v = json::Valor::array();
    std::size_t encontrados = 0;
    for (const auto* n : hijos(*c->padre)) {
      // Types are reduced to folder or not. Asking for the folder type keeps only folders, and any
      // other type keeps all the files, whatever it says; "!=" works the other way round.
      if ((c->nombre && n->nombre != *c->nombre) || (c->tipo && (*c->tipo == tipo_carpeta) != n->carpeta) ||
          (c->no_tipo && (*c->no_tipo == tipo_carpeta) == n->carpeta))
        continue;
      // Counting goes on after the page is full, which is how the answer knows there is more: 12
      // matches with a page of 10 give 10 entries and a next page token.
      if (++encontrados <= std::min<std::size_t>(tam, pagina))
        v.push_back(archivo(lista_campos, *n));
    }
    json::Valor r = {{"files", v}};
    if (encontrados > v.size())
      r["nextPageToken"] = "pagina-2";
    return json_a(res, 200, r);
  }
  if (path == "/drive/v3/files" && metodo == "POST") {
    if (pq("fields") != "id" || req.get_header_value("Content-Type") != "application/json")
      return fallo(res, 400, "badRequest: creación de carpeta");
    const auto b = cuerpo();
    // An oversized body becomes the same kind of failure as one that cannot be parsed, so a single
    // test of `a` covers both.
    const auto a = b->tamano <= max_json ? json::parsear(b->leer()) : Resultado<json::Valor>(std::unexpected("grande"));
    if (!a || !a->is_object() || a->size() != 3 || !(*a)["name"].is_string() || (*a)["mimeType"] != tipo_carpeta ||
        !(*a)["parents"].is_array() || (*a)["parents"].size() != 1 || !(*a)["parents"][0].is_string())
      return fallo(res, 400, "badRequest: cuerpo de la carpeta");
    const auto padre = (*a)["parents"][0].get<std::string>();
    if (padre != "root" && (!nodos.count(padre) || !nodos.at(padre).carpeta))
      return fallo(res, 404, "notFound");
    // No search for an existing folder of that name: as in Drive, creating twice gives two folders
    // with different ids.
    return json_a(res, 200, {{"id", crear((*a)["name"].get<std::string>(), padre, true)}});
  }
  constexpr std::string_view pre = "/drive/v3/files/";
  if (path.rfind(pre, 0) == 0) {
    const auto id = path.substr(pre.size());
    const auto it = nodos.find(id);
    // The root cannot be read, moved or deleted through its id.
    if (it == nodos.end() || id == "root")
      return fallo(res, 404, "notFound");
    auto& n = it->second;
    // Exact parameter counts here and below mean that an extra parameter makes the request fail
    // instead of being ignored.
    if (metodo == "GET" && pq("fields") == "version" && req.params.size() == 1)
      return json_a(res, 200, {{"version", std::to_string(n.version)}});
    if (metodo == "GET" && pq("alt") == "media" && req.params.size() == 1) {
      if (n.carpeta)
        return fallo(res, 403, "fileNotDownloadable");
      return contenido(res, n.datos);
    }
    if (metodo == "DELETE" && req.params.empty()) {
      quitar(id);
      res.status = 204;
      return;
    }
    if (metodo == "PATCH") {
      const auto b = cuerpo();
      if (req.params.size() != 2 || b->leer() != "{}" || req.get_header_value("Content-Type") != "application/json")
        return fallo(res, 400, "badRequest: movimiento");
      const auto destino = pq("addParents"), origen = pq("removeParents");
      // The parent to remove must be the current one, so a move based on outdated knowledge is
      // refused.
      if (origen != n.padre)
        return fallo(res, 400, "badRequest: removeParents");
      if (!nodos.count(destino) || !nodos.at(destino).carpeta)
        return fallo(res, 404, "notFound");
      // Moving changes only the parent; bytes, version and order of creation stay the same.
      n.padre = destino;
      return json_a(res, 200, {{"id", n.id}});
    }
    return fallo(res, 400, "badRequest: " + metodo + " " + path);
  }
  constexpr std::string_view sube = "/upload/drive/v3/files";
  if (path.rfind(sube, 0) == 0) {
    const auto tipo = pq("uploadType");
    const auto b = cuerpo();
    // Opens a session and returns its address in Location with an empty body. The bytes then go to
    // the branch for upload_id at the top of this function.
    const auto direccion = [&](SesionGoogle se) {
      const auto id = "subida-" + std::to_string(siguiente++);
      sesiones_g[id] = std::move(se);
      res.status = 200;
      res.set_header("Location", "https://" + s.subida + std::string(path) + "?uploadType=resumable&upload_id=" + id);
    };
    const auto total = [&]() -> std::optional<std::uint64_t> {
      const auto t = req.get_header_value("X-Upload-Content-Length");
      char* fin = nullptr;
      const auto v = std::strtoull(t.c_str(), &fin, 10);
      // strtoull accepts blanks and a sign, and "-1" would become 18446744073709551615; demanding
      // a digit in first place excludes that.
      if (t.empty() || *fin || !std::isdigit(static_cast<unsigned char>(t[0])))
        return std::nullopt;
      return v;
    };
    if (path == sube && metodo == "POST") {
      const auto a =
          b->tamano <= max_json ? json::parsear(b->leer()) : Resultado<json::Valor>(std::unexpected("grande"));
      if (tipo != "resumable" || req.params.size() != 1 || !total() ||
          req.get_header_value("Content-Type") != "application/json" || !a || !a->is_object() || a->size() != 2 ||
          !(*a)["name"].is_string() || !(*a)["parents"].is_array() || (*a)["parents"].size() != 1 ||
          !(*a)["parents"][0].is_string())
        return fallo(res, 400, "badRequest: creación de archivo");
      const auto padre = (*a)["parents"][0].get<std::string>();
      if (!nodos.count(padre) || !nodos.at(padre).carpeta)
        return fallo(res, 404, "notFound");
      return direccion({{}, (*a)["name"].get<std::string>(), padre, *total()});
    }
    // Something must follow the slash after the fixed path: that is the id of the file to replace.
    if (path.size() > sube.size() + 1 && path[sube.size()] == '/' && metodo == "PATCH" && req.params.size() == 1) {
      const auto id = path.substr(sube.size() + 1);
      if (!nodos.count(id) || nodos.at(id).carpeta)
        return fallo(res, 404, "notFound");
      if (tipo == "media") {
        // Larger files need a resumable session.
        if (b->tamano > max_simple_google)
          return fallo(res, 400, "badRequest: más de 5 MiB en una subida simple");
        if (req.get_header_value("Content-Length") != std::to_string(b->tamano))
          return fallo(res, 400, "badRequest: Content-Length");
        const auto& n = escribir(id, b);
        return json_a(res, 200, {{"kind", "drive#file"}, {"id", n.id}, {"name", n.nombre}});
      }
      if (tipo == "resumable") {
        if (!total() || b->leer() != "{}" || req.get_header_value("Content-Type") != "application/json")
          return fallo(res, 400, "badRequest: subida reanudable");
        // With an id and no name or parent, the session will overwrite that file when its bytes
        // arrive.
        return direccion({id, {}, {}, *total()});
      }
    }
    return fallo(res, 400, "badRequest: " + metodo + " " + path);
  }
  return fallo(res, 404, "notFound");
}

// ---------------------------------------------------------------------------------------------------------
// Public face.

DobleNube::DobleNube(Proveedor p, const Autoridad& autoridad) : e_(std::make_unique<Estado>()) {
  // Provider and service come first, because anfitriones() below reads them to get the names for
  // the certificate.
  e_->p = p;
  e_->s = servicio(p);
  std::string plantilla = (fs::temp_directory_path() / "zidivur-doble-XXXXXX").string();
  if (!::mkdtemp(plantilla.data()))
    throw std::runtime_error("mkdtemp");
  e_->carpeta = plantilla;
  // The root is an ordinary folder node with a fixed id and no parent, so that paths and parent
  // ids can start from it.
  e_->nodos.emplace("root", Nodo{"root", "", "", true, {}, 0, 0, {}});
  e_->validos.insert("token-prueba");
  // Covers all the provider's real host names, so a client that is redirected to this machine
  // still finds the name it expects in the certificate.
  const auto certificado = autoridad.emitir(anfitriones());
  e_->servidor = std::make_unique<httplib::SSLServer>(certificado.cadena.c_str(), certificado.clave.c_str());
  if (!e_->servidor->is_valid())
    throw std::runtime_error("servidor TLS no válido");
  auto& sv = *e_->servidor;
  // The handlers keep a plain pointer; the destructor stops the server and joins its thread before
  // the state is freed.
  Estado* e = e_.get();
  sv.set_read_timeout(60, 0);
  sv.set_write_timeout(60, 0);
  // An answer's head and body are two writes: without this, the body waits for the client's delayed
  // acknowledgement (some 40 ms) at every request, which dominated a chunked upload's time.
  sv.set_tcp_nodelay(true);
  // Every answer closes its connection, so the server's threads end with the last answer.
  sv.set_post_routing_handler(
      [](const httplib::Request&, httplib::Response& res) { res.set_header("Connection", "close"); });
  // GET has no body reader, hence the null. The other methods get one, so bodies are streamed into
  // a Receptor instead of being gathered by httplib.
  sv.Get(".*", [e](const httplib::Request& q, httplib::Response& r) { e->atender(q, r, nullptr); });
  const auto con_cuerpo = [e](const httplib::Request& q, httplib::Response& r, const httplib::ContentReader& c) {
    e->atender(q, r, &c);
  };
  sv.Post(".*", con_cuerpo);
  sv.Put(".*", con_cuerpo);
  sv.Patch(".*", con_cuerpo);
  sv.Delete(".*", con_cuerpo);
  // The system picks a free port on the loopback interface, so several servers can run at once.
  e_->puerto = sv.bind_to_any_port("127.0.0.1");
  if (e_->puerto <= 0)
    throw std::runtime_error("bind");
  e_->hilo = std::thread([e] { e->servidor->listen_after_bind(); });
  // Waits until the server is really listening, so that neither a first request nor a stop() from
  // the destructor can come before the loop has begun.
  while (!sv.is_running())
    std::this_thread::yield();
}

DobleNube::~DobleNube() {
  // Held requests must be let go first: their threads would otherwise wait forever, and the join
  // below would not return. The folder goes last, when no thread can still be writing in it.
  soltar();
  e_->servidor->stop();
  if (e_->hilo.joinable())
    e_->hilo.join();
  std::error_code ec;
  fs::remove_all(e_->carpeta, ec);
}

Proveedor DobleNube::proveedor() const { return e_->p; }
int DobleNube::puerto() const { return e_->puerto; }

// Each host once, in the order of first appearance; the first also becomes the subject of the
// certificate. All three providers end up with three names.
std::vector<std::string> DobleNube::anfitriones() const {
  const auto& s = e_->s;
  std::vector<std::string> r;
  for (const auto& h : {s.api, s.contenido, s.subida, s.token_anfitrion, s.autorizacion_anfitrion})
    if (std::find(r.begin(), r.end(), h) == r.end())
      r.push_back(h);
  return r;
}

// One entry per host, separated by commas: the host and port 443 the client asks for, then the
// loopback address and the port this server really has.
std::string DobleNube::conectar_a() const {
  std::string r;
  for (const auto& h : anfitriones())
    r += (r.empty() ? "" : ",") + h + ":443:127.0.0.1:" + std::to_string(e_->puerto);
  return r;
}

// Replaces the whole set, so tokens given out earlier, those from token() included, are answered
// with 401 from now on.
void DobleNube::fijar_token(std::string acceso) {
  std::lock_guard l(e_->m);
  e_->validos = {std::move(acceso)};
}
// The previous refresh token is refused from here on.
void DobleNube::fijar_renovacion(std::string renovar) {
  std::lock_guard l(e_->m);
  e_->renovacion = std::move(renovar);
}
void DobleNube::fijar_respuesta_token(bool con_renovacion, json::Valor expira) {
  std::lock_guard l(e_->m);
  e_->con_renovacion = con_renovacion;
  e_->expira = std::move(expira);
}
// An empty value removes that check again.
void DobleNube::fijar_cliente(std::string id, std::string secreto) {
  std::lock_guard l(e_->m);
  e_->cliente_id = std::move(id);
  e_->cliente_secreto = std::move(secreto);
}
std::vector<std::string> DobleNube::tokens_emitidos() const {
  std::lock_guard l(e_->m);
  return e_->emitidos;
}
// Does what opening the address in a browser would do, without a connection and without an entry
// in the log.
Resultado<std::string> DobleNube::autorizar(std::string_view direccion) {
  std::lock_guard l(e_->m);
  return e_->autorizar(direccion);
}
void DobleNube::negar_autorizacion(std::string error, std::string descripcion) {
  std::lock_guard l(e_->m);
  // Replaces a refusal that has not been used yet.
  e_->negar.emplace(std::move(error), std::move(descripcion));
}

// Counts as a write like any other: it creates missing folders and gives the file a new version.
// The bytes stay in memory whatever the limit.
void DobleNube::poner(std::string_view nombre, std::string bytes) {
  std::lock_guard l(e_->m);
  e_->escribir_en(e_->ruta_del_programa(nombre), e_->bytes_de(std::move(bytes)));
}
// True for folders too, unlike the methods below, which give nullopt for them.
bool DobleNube::existe(std::string_view nombre) const {
  std::lock_guard l(e_->m);
  return e_->buscar(e_->ruta_del_programa(nombre)) != nullptr;
}
std::optional<std::string> DobleNube::contenido(std::string_view nombre) const {
  std::lock_guard l(e_->m);
  const Nodo* n = e_->buscar(e_->ruta_del_programa(nombre));
  if (!n || n->carpeta)
    return std::nullopt;
  // Reads the whole file into memory, from disk if its pieces are there; for large files tamano
  // and sha256 answer without reading anything.
  return n->datos->leer();
}
std::optional<std::uint64_t> DobleNube::tamano(std::string_view nombre) const {
  std::lock_guard l(e_->m);
  const Nodo* n = e_->buscar(e_->ruta_del_programa(nombre));
  if (!n || n->carpeta)
    return std::nullopt;
  return n->datos->tamano;
}
std::optional<std::string> DobleNube::sha256(std::string_view nombre) const {
  std::lock_guard l(e_->m);
  const Nodo* n = e_->buscar(e_->ruta_del_programa(nombre));
  if (!n || n->carpeta)
    return std::nullopt;
  return n->datos->sha;
}
// Changes with every write, even of equal bytes, so two readings tell whether a file was written
// in between.
std::optional<std::string> DobleNube::etiqueta(std::string_view nombre) const {
  std::lock_guard l(e_->m);
  const Nodo* n = e_->buscar(e_->ruta_del_programa(nombre));
  if (!n || n->carpeta)
    return std::nullopt;
  return e_->etiqueta(*n);
}
// Removes a folder with all it holds; a name that does not exist is ignored.
void DobleNube::quitar(std::string_view nombre) {
  std::lock_guard l(e_->m);
  if (const Nodo* n = e_->buscar(e_->ruta_del_programa(nombre)))
    e_->quitar(std::string(n->id));
}
// Takes the id of the parent, not a path, and does not look for equal names, so a test can set up
// the duplicates Google allows. For a folder `bytes` is not used.
std::string DobleNube::crear_objeto_drive(std::string nombre, std::string padre, bool carpeta, std::string bytes) {
  std::lock_guard l(e_->m);
  const auto id = e_->crear(std::move(nombre), std::move(padre), carpeta);
  if (!carpeta)
    e_->escribir(id, e_->bytes_de(std::move(bytes)));
  return id;
}
// Ids in order of creation, folders and files together.
std::vector<std::string> DobleNube::hijos_drive(std::string_view padre) const {
  std::lock_guard l(e_->m);
  std::vector<std::string> r;
  for (const auto* n : e_->hijos(std::string(padre)))
    r.push_back(n->id);
  return r;
}
std::optional<std::string> DobleNube::nombre_drive(std::string_view id) const {
  std::lock_guard l(e_->m);
  const auto it = e_->nodos.find(std::string(id));
  if (it == e_->nodos.end())
    return std::nullopt;
  return it->second.nombre;
}

// Applies to bodies whose reading starts after this call; those already stored stay where they
// are.
void DobleNube::fijar_limite_memoria(std::uint64_t bytes) {
  std::lock_guard l(e_->m);
  e_->limite_memoria = bytes;
}
void DobleNube::fijar_descargas_redirigidas(bool si) {
  std::lock_guard l(e_->m);
  e_->redirigir_descargas = si;
}
void DobleNube::fijar_tamano_pagina(std::size_t n) {
  std::lock_guard l(e_->m);
  // At least 1: with a page of 0, a Dropbox listing would return nothing and announce more
  // forever.
  e_->pagina = std::max<std::size_t>(n, 1);
}
void DobleNube::fijar_desfase(std::chrono::seconds desfase) {
  std::lock_guard l(e_->m);
  e_->desfase = desfase;
}
void DobleNube::fijar_cuenta(json::Valor cuenta, json::Valor espacio) {
  std::lock_guard l(e_->m);
  e_->cuenta = std::move(cuenta);
  e_->espacio = std::move(espacio);
}
void DobleNube::fijar_retraso(std::chrono::milliseconds retraso) {
  std::lock_guard l(e_->m);
  e_->retraso = retraso;
}
// Does not take `m`, because the bucket has a lock of its own. Zero removes the limit.
void DobleNube::fijar_ancho_de_banda(std::uint64_t bytes_por_segundo) { e_->cubo.fijar(bytes_por_segundo); }

// A copy, so the test can go through it while the server adds more. A request appears once its
// answer is ready, so those still held are missing.
std::vector<PeticionVista> DobleNube::registro() const {
  std::lock_guard l(e_->m);
  return e_->vistas;
}
void DobleNube::limpiar_registro() {
  std::lock_guard l(e_->m);
  e_->vistas.clear();
}
// Joins the end of the queue; for requests that match several faults, the order of these calls
// decides.
void DobleNube::fallar(Falla f) {
  std::lock_guard l(e_->m);
  e_->fallas.push_back(std::move(f));
}
// Lets a test confirm that every fault it prepared was really met by a request.
std::size_t DobleNube::fallas_pendientes() const {
  std::lock_guard l(e_->m);
  return e_->fallas.size();
}
// Returns true as soon as a request is waiting, and false if the time runs out. Call it before
// soltar(), which has no effect on a request that arrives later.
bool DobleNube::esperar_retenida(std::chrono::milliseconds limite) {
  std::unique_lock l(e_->m);
  return e_->cv.wait_for(l, limite, [&] { return e_->retenidas > 0; });
}
// Lets go every request held at this moment and returns without waiting for them; esperar_soltadas
// does the waiting. Requests held afterwards need another call.
void DobleNube::soltar() {
  std::lock_guard l(e_->m);
  ++e_->tanda;
  e_->cv.notify_all();
}
// Once this returns true, the released requests have made their changes to the drive and are in
// the log. It is true at once if there were none; a request that is newly held keeps it waiting.
bool DobleNube::esperar_soltadas(std::chrono::milliseconds limite) {
  std::unique_lock l(e_->m);
  return e_->cv.wait_for(l, limite, [&] { return e_->retenidas == 0 && e_->soltadas == 0; });
}

// Sets the two variables for the whole process, so only one set of servers can be in force at a
// time. The servers must already exist, since their ports go into the text. The old values are
// copied at once, because setenv may change the memory getenv points to.
Ganchos::Ganchos(const Autoridad& autoridad, std::vector<const DobleNube*> dobles) {
  if (const char* v = std::getenv("ZIDIVUR_HTTP_CA"))
    ca_antes_ = v;
  if (const char* v = std::getenv("ZIDIVUR_HTTP_CONECTAR_A"))
    conectar_antes_ = v;
  std::string conectar;
  for (const auto* d : dobles)
    conectar += (conectar.empty() ? "" : ",") + d->conectar_a();
  ::setenv("ZIDIVUR_HTTP_CA", autoridad.pem().c_str(), 1);
  ::setenv("ZIDIVUR_HTTP_CONECTAR_A", conectar.c_str(), 1);
}

Ganchos::~Ganchos() {
  // A variable that was not set before is removed, not left empty; the optional keeps those two
  // cases apart.
  const auto poner = [](const char* n, const std::optional<std::string>& v) {
    if (v)
      ::setenv(n, v->c_str(), 1);
    else
      ::unsetenv(n);
  };
  poner("ZIDIVUR_HTTP_CA", ca_antes_);
  poner("ZIDIVUR_HTTP_CONECTAR_A", conectar_antes_);
}

}  // namespace zidivur::prueba::nube
