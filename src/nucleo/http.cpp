#include "nucleo/http.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "nucleo/texto.h"
#include "nucleo/tr.h"

namespace zidivur::http {
namespace {

void iniciar_curl() {
  static std::once_flag una;
  std::call_once(una, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string minusculas_ascii(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return s;
}

// The part of an error answer's body kept when a 2xx body would have gone to a sink.
constexpr std::uint64_t limite_cuerpo_de_error = 64 * 1024;

struct Contexto {
  Respuesta respuesta;
  CURL* h = nullptr;
  std::FILE* archivo = nullptr;  // downloads write here instead of the body
  Progreso progreso;
  const std::atomic<bool>* cancelar = nullptr;
  bool cancelado = false;
  std::uint64_t limite = 0;
  // A streamed body: how far it has been read, and why it stopped when it did not end well.
  const Tramo* tramo = nullptr;
  std::uint64_t enviado = 0;
  bool fuente_leida = false;
  bool fuente_corta = false;
  bool sin_rebobinar = false;
  std::optional<std::string> error_fuente;
  // The sink, and whether this answer's body goes to it (decided at its first byte, when the status is known).
  const Sumidero* sumidero = nullptr;
  const std::function<void(const Cabeceras&)>* al_empezar_sumidero = nullptr;
  std::optional<bool> al_sumidero;
  bool sumidero_parado = false;
  // The time without a byte either way, measured by the progress calls.
  std::chrono::milliseconds sin_datos{0};
  std::chrono::steady_clock::time_point ultimo_movimiento = std::chrono::steady_clock::now();
  curl_off_t ultimo_subido = 0, ultimo_recibido = 0;
  bool parado = false;
};

std::size_t al_recibir(char* datos, std::size_t, std::size_t n, void* p) {
  auto* c = static_cast<Contexto*>(p);
  if (c->archivo || c->sumidero) {
    // The status is known by the first byte of the body: an error page goes to the answer, never onward.
    if (!c->al_sumidero) {
      long estado = 0;
      curl_easy_getinfo(c->h, CURLINFO_RESPONSE_CODE, &estado);
      c->al_sumidero = estado >= 200 && estado < 300;
      if (*c->al_sumidero && c->sumidero && c->al_empezar_sumidero && *c->al_empezar_sumidero)
        (*c->al_empezar_sumidero)(c->respuesta.cabeceras);
    }
    if (*c->al_sumidero && c->archivo)
      return std::fwrite(datos, 1, n, c->archivo);
    if (*c->al_sumidero) {
      if ((*c->sumidero)(std::string_view(datos, n)))
        return n;
      c->sumidero_parado = true;
      return 0;
    }
  }
  auto& cuerpo = c->respuesta.cuerpo;
  if (c->limite && cuerpo.size() + n > c->limite) {
    cuerpo.append(datos, static_cast<std::size_t>(c->limite - cuerpo.size()));
    c->respuesta.cortado = true;
    return 0;  // ends the transfer
  }
  cuerpo.append(datos, n);
  return n;
}

std::size_t al_cabecera(char* datos, std::size_t, std::size_t n, void* p) {
  auto* c = static_cast<Contexto*>(p);
  std::string_view linea(datos, n);
  // A new status line (after a redirect or a 100 Continue) starts a new set of headers.
  if (linea.starts_with("HTTP/")) {
    c->respuesta.cabeceras.clear();
    return n;
  }
  const auto dos_puntos = linea.find(':');
  if (dos_puntos == std::string_view::npos)
    return n;
  auto nombre = minusculas_ascii(std::string(linea.substr(0, dos_puntos)));
  auto valor = linea.substr(dos_puntos + 1);
  while (!valor.empty() && (valor.front() == ' ' || valor.front() == '\t'))
    valor.remove_prefix(1);
  while (!valor.empty() && (valor.back() == '\r' || valor.back() == '\n' || valor.back() == ' '))
    valor.remove_suffix(1);
  c->respuesta.cabeceras.emplace_back(std::move(nombre), std::string(valor));
  return n;
}

std::size_t al_enviar(char* destino, std::size_t, std::size_t n, void* p) {
  auto* c = static_cast<Contexto*>(p);
  const auto& t = *c->tramo;
  const auto queda = t.largo - c->enviado;
  if (queda == 0)
    return 0;
  const auto pedido = static_cast<std::size_t>(std::min<std::uint64_t>(n, queda));
  c->fuente_leida = true;
  auto leido = t.fuente.leer(t.desde + c->enviado, std::span<char>(destino, pedido));
  if (!leido) {
    c->error_fuente = std::move(leido.error());
    return CURL_READFUNC_ABORT;
  }
  // A source that ends early would leave the server waiting for the bytes the length promised.
  if (*leido == 0 || *leido > pedido) {
    c->fuente_corta = true;
    return CURL_READFUNC_ABORT;
  }
  c->enviado += *leido;
  return *leido;
}

// The library sends a body again when it must (a connection that dropped under a reused handle, an
// authentication round): by offset that costs nothing, but a stream read once cannot go back.
int al_rebobinar(void* p, curl_off_t offset, int origen) {
  auto* c = static_cast<Contexto*>(p);
  if (origen != SEEK_SET || offset < 0 || static_cast<std::uint64_t>(offset) > c->tramo->largo)
    return CURL_SEEKFUNC_FAIL;
  if (!c->tramo->fuente.rebobinable && static_cast<std::uint64_t>(offset) != c->enviado) {
    c->sin_rebobinar = true;
    return CURL_SEEKFUNC_FAIL;
  }
  c->enviado = static_cast<std::uint64_t>(offset);
  return CURL_SEEKFUNC_OK;
}

int al_progresar(void* p, curl_off_t total, curl_off_t recibido, curl_off_t, curl_off_t subido) {
  auto* c = static_cast<Contexto*>(p);
  if (c->sin_datos.count() > 0) {
    const auto ahora = std::chrono::steady_clock::now();
    if (recibido != c->ultimo_recibido || subido != c->ultimo_subido) {
      c->ultimo_recibido = recibido;
      c->ultimo_subido = subido;
      c->ultimo_movimiento = ahora;
    } else if (ahora - c->ultimo_movimiento >= c->sin_datos) {
      c->parado = true;
      return 1;
    }
  }
  if (c->cancelar && c->cancelar->load()) {
    c->cancelado = true;
    return 1;
  }
  if (c->progreso && !c->progreso(static_cast<std::uint64_t>(recibido), static_cast<std::uint64_t>(total))) {
    c->cancelado = true;
    return 1;
  }
  return 0;
}

// Test hooks, read at every request so a test can set them for one scope.
// ZIDIVUR_HTTP_CA: a PEM file of authorities trusted in place of the system's.
// ZIDIVUR_HTTP_CONECTAR_A: "host:port:127.0.0.1:port" entries, comma-separated: connections to that host and
// port go to the local port instead, while names, certificates and headers stay the real host's. Only
// 127.0.0.1 is accepted as a target, so the variable cannot send traffic anywhere else.
struct Desvios {
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> lista{nullptr, curl_slist_free_all};
};

Desvios desvios_de_prueba() {
  Desvios d;
  const char* v = std::getenv("ZIDIVUR_HTTP_CONECTAR_A");
  if (!v || !*v)
    return d;
  std::string_view resto(v);
  while (!resto.empty()) {
    const auto coma = resto.find(',');
    auto entrada = texto::recortar(resto.substr(0, coma));
    resto = coma == std::string_view::npos ? std::string_view{} : resto.substr(coma + 1);
    // host:port:127.0.0.1:port, with both ports plain numbers.
    const auto p1 = entrada.find(':');
    const auto p2 = p1 == std::string_view::npos ? p1 : entrada.find(':', p1 + 1);
    const auto p3 = p2 == std::string_view::npos ? p2 : entrada.find(':', p2 + 1);
    if (p3 == std::string_view::npos || p1 == 0 || entrada.substr(p2 + 1, p3 - p2 - 1) != "127.0.0.1")
      continue;
    const auto es_puerto = [](std::string_view t) {
      return !t.empty() && t.size() <= 5 && std::ranges::all_of(t, [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!es_puerto(entrada.substr(p1 + 1, p2 - p1 - 1)) || !es_puerto(entrada.substr(p3 + 1)))
      continue;
    if (auto* nueva = curl_slist_append(d.lista.get(), std::string(entrada).c_str())) {
      d.lista.release();
      d.lista.reset(nueva);
    }
  }
  return d;
}

void aplicar_ganchos_de_prueba(CURL* h, const Desvios& desvios) {
  if (const char* ca = std::getenv("ZIDIVUR_HTTP_CA"); ca && *ca) {
    curl_easy_setopt(h, CURLOPT_CAINFO, ca);
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);  // the system's folder of authorities no longer counts
  }
  if (desvios.lista)
    curl_easy_setopt(h, CURLOPT_CONNECT_TO, desvios.lista.get());
}

Resultado<Respuesta> transferir(const Peticion& p, Contexto& c) {
  iniciar_curl();
  // One handle per thread, reset before each request: its live connections and TLS sessions stay, so a
  // thread that fetches many images from one host pays the handshake once.
  thread_local std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl{curl_easy_init(), curl_easy_cleanup};
  if (!curl)
    return fallo(std::string(tr("No se pudo preparar la conexión.")));
  curl_easy_reset(curl.get());
  // The options point at this call's lists and buffers: none may outlive it inside the kept handle.
  struct Soltar {
    CURL* h;
    ~Soltar() { curl_easy_reset(h); }
  } soltar{curl.get()};
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> lista{nullptr, curl_slist_free_all};
  const auto anadir = [&](const std::string& linea) {
    if (auto* nueva = curl_slist_append(lista.get(), linea.c_str())) {
      lista.release();
      lista.reset(nueva);
    }
  };
  for (const auto& [nombre, valor] : p.cabeceras)
    anadir(nombre + ": " + valor);
  // No "Expect: 100-continue": some servers never answer it, and the library would then wait a second
  // before each large body.
  anadir("Expect:");
  char error[CURL_ERROR_SIZE] = {};
  CURL* h = curl.get();
  c.h = h;
  c.sin_datos = p.sin_datos;
  curl_easy_setopt(h, CURLOPT_URL, p.url.c_str());
  // Addresses may come from remote settings: only the web protocols, also after a redirect.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, p.solo_https ? "https" : "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, p.solo_https ? "https" : "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, p.seguir_redirecciones && !p.solo_https ? 1L : 0L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(p.conexion.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(p.total.count()));
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  if (p.sin_proxy)
    curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(h, CURLOPT_USERAGENT, "ZidiVur/" ZIDIVUR_VERSION);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, al_recibir);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &c);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, al_cabecera);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &c);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, al_progresar);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &c);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  if (lista)
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, lista.get());
  const auto desvios = desvios_de_prueba();
  aplicar_ganchos_de_prueba(h, desvios);
  if (p.tramo && p.metodo != "GET") {
    // Sent as an upload of known length: "Content-Length" is exactly the piece's, never chunked.
    c.tramo = &*p.tramo;
    curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
    if (p.metodo != "PUT")
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, p.metodo.c_str());
    curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(p.tramo->largo));
    curl_easy_setopt(h, CURLOPT_READFUNCTION, al_enviar);
    curl_easy_setopt(h, CURLOPT_READDATA, &c);
    curl_easy_setopt(h, CURLOPT_SEEKFUNCTION, al_rebobinar);
    curl_easy_setopt(h, CURLOPT_SEEKDATA, &c);
    curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, 256L * 1024);
  } else if (p.metodo == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else {
    if (p.metodo == "POST")
      curl_easy_setopt(h, CURLOPT_POST, 1L);
    else
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, p.metodo.c_str());
    if (!p.cuerpo.empty() || p.metodo == "POST") {
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, p.cuerpo.data());
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(p.cuerpo.size()));
    }
  }

  const CURLcode r = curl_easy_perform(h);
  const auto direccion = anfitrion(p.url);
  if (c.cancelado)
    return fallo(std::string(tr("Descarga cancelada.")));
  if (c.error_fuente)
    return fallo(std::move(*c.error_fuente));
  if (c.fuente_corta)
    return fallo(texto::rellenar_plantilla(
        tr("Los datos para {direccion} terminaron antes de tiempo: {enviados} de {total} bytes."),
        {{"direccion", direccion}, {"enviados", std::to_string(c.enviado)},
         {"total", std::to_string(c.tramo->largo)}}));
  if (c.sin_rebobinar || r == CURLE_SEND_FAIL_REWIND)
    return fallo(texto::rellenar_plantilla(tr("No se pudieron volver a enviar los datos a {direccion}."),
                                           {{"direccion", direccion}}));
  if (c.sumidero_parado)
    return fallo(texto::rellenar_plantilla(tr("Se interrumpió la descarga desde {direccion}."),
                                           {{"direccion", direccion}}));
  if (c.respuesta.cortado) {
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &c.respuesta.estado);
    return std::move(c.respuesta);
  }
  if (r == CURLE_OPERATION_TIMEDOUT || c.parado)
    return fallo(texto::rellenar_plantilla(tr("Tiempo de espera agotado con {direccion}."),
                                           {{"direccion", direccion}}));
  if (r != CURLE_OK) {
    const std::string detalle = *error ? error : curl_easy_strerror(r);
    return fallo(texto::rellenar_plantilla(tr("No se pudo conectar con {direccion}: {detalle}"),
                                           {{"direccion", direccion}, {"detalle", detalle}}));
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &c.respuesta.estado);
  if (char* destino = nullptr; curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &destino) == CURLE_OK && destino)
    c.respuesta.redireccion = destino;
  return std::move(c.respuesta);
}

bool es_redireccion(long estado) {
  return estado == 301 || estado == 302 || estado == 303 || estado == 307 || estado == 308;
}

// Scheme, host and port of an address as the library reads it, in lower case with the default port
// written out, so "https://H" and "https://h:443/" are one origin. Empty when it cannot be read.
std::string origen(const std::string& url) {
  std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u{curl_url(), curl_url_cleanup};
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
    return {};
  const auto parte = [&](CURLUPart que, unsigned banderas) -> std::string {
    char* v = nullptr;
    if (curl_url_get(u.get(), que, &v, banderas) != CURLUE_OK || !v)
      return {};
    std::string r(v);
    curl_free(v);
    return r;
  };
  const auto esquema = parte(CURLUPART_SCHEME, 0), host = parte(CURLUPART_HOST, 0);
  if (esquema.empty() || host.empty())
    return {};
  return minusculas_ascii(esquema + "://" + host + ":" + parte(CURLUPART_PORT, CURLU_DEFAULT_PORT));
}

bool es_autorizacion(const std::string& nombre) {
  return minusculas_ascii(nombre) == "authorization";
}

// The redirects of a cloud request, followed one by one: each target must be https; the credentials go to the
// first address's origin only; 303 (and 301 or 302 after a POST) turns the request into a bodiless GET, the
// others send the same body again, which a stream read once cannot do.
template <class Preparar>
Resultado<Respuesta> seguir_a_mano(const Peticion& p, const Preparar& preparar) {
  constexpr int maximo = 5;
  const auto inicial = origen(p.url);
  Peticion actual = p;
  actual.seguir_redirecciones = false;
  actual.solo_https = true;
  actual.seguir_https = false;
  for (int saltos = 0;; ++saltos) {
    Contexto c;
    preparar(c);
    auto r = transferir(actual, c);
    if (!r || !es_redireccion(r->estado))
      return r;
    const auto desde = anfitrion(actual.url);
    if (saltos >= maximo)
      return fallo(texto::rellenar_plantilla(tr("Demasiadas redirecciones desde {direccion}."),
                                             {{"direccion", desde}}));
    const auto destino = r->redireccion;
    if (!es_https(destino))
      return fallo(texto::rellenar_plantilla(tr("{direccion} redirigió a una dirección que no es https."),
                                             {{"direccion", desde}}));
    const bool sin_cuerpo =
        r->estado == 303 || ((r->estado == 301 || r->estado == 302) && actual.metodo == "POST");
    if (sin_cuerpo) {
      actual.metodo = "GET";
      actual.cuerpo.clear();
      actual.tramo.reset();
    } else if (actual.tramo && c.fuente_leida && !actual.tramo->fuente.rebobinable) {
      return fallo(texto::rellenar_plantilla(tr("No se pudieron volver a enviar los datos a {direccion}."),
                                             {{"direccion", desde}}));
    }
    if (origen(destino) != inicial)
      std::erase_if(actual.cabeceras, [](const auto& par) { return es_autorizacion(par.first); });
    actual.url = destino;
  }
}

}  // namespace

std::string codificar(std::string_view valor) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string r;
  r.reserve(valor.size());
  for (const unsigned char c : valor) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      r += static_cast<char>(c);
    } else {
      r += '%';
      r += hex[c >> 4];
      r += hex[c & 15];
    }
  }
  return r;
}

std::string con_consulta(std::string base, const std::vector<std::pair<std::string, std::string>>& pares) {
  char separador = base.find('?') == std::string::npos ? '?' : '&';
  for (const auto& [nombre, valor] : pares) {
    base += separador;
    base += codificar(nombre);
    base += '=';
    base += codificar(valor);
    separador = '&';
  }
  return base;
}

std::string anfitrion(std::string_view url) {
  const auto inicio = url.find("://");
  if (inicio == std::string_view::npos)
    return std::string(url);
  const auto resto = url.substr(inicio + 3);
  return std::string(resto.substr(0, resto.find_first_of("/?#")));
}

std::optional<std::string> Respuesta::cabecera(std::string_view nombre) const {
  const auto buscado = minusculas_ascii(std::string(nombre));
  for (const auto& [n, v] : cabeceras)
    if (n == buscado)
      return v;
  return std::nullopt;
}

std::string codificar_formulario(std::string_view valor) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string r;
  r.reserve(valor.size());
  for (const unsigned char c : valor) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
        c == '.' || c == '_') {
      r += static_cast<char>(c);
    } else if (c == ' ') {
      r += '+';
    } else {
      r += '%';
      r += hex[c >> 4];
      r += hex[c & 15];
    }
  }
  return r;
}

std::string formulario(const std::vector<std::pair<std::string, std::string>>& pares) {
  std::string r;
  for (const auto& [nombre, valor] : pares) {
    if (!r.empty())
      r += '&';
    r += codificar_formulario(nombre);
    r += '=';
    r += codificar_formulario(valor);
  }
  return r;
}

bool es_https(std::string_view url) {
  // The library's own reading, the one the request will use, rather than a prefix test: "https://" followed
  // by nothing, spaces or a broken host is not an address.
  // The library forgives "https:/h" and "https:///h"; an address handed out by a service has no such excuse.
  if (url.size() < 9 || url.size() > 8192 || minusculas_ascii(std::string(url.substr(0, 8))) != "https://" ||
      url[8] == '/' || std::ranges::any_of(url, [](unsigned char c) { return c <= ' ' || c == 0x7f; }))
    return false;
  return origen(std::string(url)).starts_with("https://");
}

FuenteBytes fuente_de_memoria(std::string_view bytes) {
  return {[bytes](std::uint64_t offset, std::span<char> destino) -> Resultado<std::size_t> {
    if (offset >= bytes.size())
      return std::size_t{0};
    const auto n = std::min<std::uint64_t>(destino.size(), bytes.size() - offset);
    std::memcpy(destino.data(), bytes.data() + offset, static_cast<std::size_t>(n));
    return static_cast<std::size_t>(n);
  }};
}

Resultado<FuenteBytes> fuente_de_archivo(const std::filesystem::path& ruta) {
  const int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return fallo(texto::rellenar_plantilla(tr("No se pudo leer {ruta}: {detalle}"),
                                           {{"ruta", ruta.string()}, {"detalle", std::strerror(errno)}}));
  auto descriptor = std::shared_ptr<int>(new int(fd), [](int* d) {
    ::close(*d);
    delete d;
  });
  return FuenteBytes{[descriptor, ruta](std::uint64_t offset, std::span<char> destino) -> Resultado<std::size_t> {
    for (;;) {
      const auto n = ::pread(*descriptor, destino.data(), destino.size(), static_cast<off_t>(offset));
      if (n >= 0)
        return static_cast<std::size_t>(n);
      if (errno != EINTR)
        return fallo(texto::rellenar_plantilla(tr("No se pudo leer {ruta}: {detalle}"),
                                               {{"ruta", ruta.string()}, {"detalle", std::strerror(errno)}}));
    }
  }};
}

Peticion peticion_nube(std::string metodo, std::string url) {
  Peticion p;
  p.metodo = std::move(metodo);
  p.url = std::move(url);
  p.conexion = std::chrono::seconds(15);
  p.total = std::chrono::milliseconds(0);
  p.sin_datos = std::chrono::seconds(120);
  p.solo_https = true;
  p.seguir_https = true;
  return p;
}

Resultado<Respuesta> enviar(const Peticion& p) {
  const auto preparar = [&p](Contexto& c) {
    c.limite = p.limite_cuerpo;
    c.cancelar = p.cancelar;
    if (p.sumidero) {
      c.sumidero = &p.sumidero;
      c.al_empezar_sumidero = &p.al_empezar_sumidero;
      if (!c.limite)
        c.limite = limite_cuerpo_de_error;
    }
  };
  if (p.seguir_https)
    return seguir_a_mano(p, preparar);
  if (!p.solo_https) {
    Contexto c;
    preparar(c);
    return transferir(p, c);
  }
  // Redirects are followed here, one at a time, so each target is checked before anything is sent to it.
  Peticion actual = p;
  for (int saltos = 0;; ++saltos) {
    Contexto c;
    preparar(c);
    auto r = transferir(actual, c);
    if (!r || !es_redireccion(r->estado) || p.redirigir_a.empty())
      return r;
    const auto& destino = r->redireccion;
    const bool permitido = destino.starts_with("https://") &&
                           std::ranges::find(p.redirigir_a, anfitrion(destino)) != p.redirigir_a.end();
    if (!permitido || saltos >= 5)
      return r;  // the 3xx itself: the caller sees no success and nothing went to the other host
    actual.url = destino;
  }
}

Resultado<Respuesta> get(std::string url, Cabeceras cabeceras) {
  Peticion p;
  p.url = std::move(url);
  p.cabeceras = std::move(cabeceras);
  return enviar(p);
}

Resultado<Respuesta> post_json(std::string url, const json::Valor& cuerpo, Cabeceras cabeceras) {
  Peticion p;
  p.metodo = "POST";
  p.url = std::move(url);
  p.cabeceras = std::move(cabeceras);
  p.cabeceras.emplace_back("Content-Type", "application/json");
  p.cuerpo = json::compacto(cuerpo);
  return enviar(p);
}

Resultado<void> descargar(const Peticion& p, const std::filesystem::path& destino, Progreso progreso,
                          const std::atomic<bool>* cancelar) {
  std::filesystem::path parte = destino;
  parte += ".parte";
  std::error_code ec;
  if (destino.has_parent_path())
    std::filesystem::create_directories(destino.parent_path(), ec);
  Contexto c;
  c.progreso = std::move(progreso);
  c.cancelar = cancelar;
  c.limite = limite_cuerpo_de_error;
  c.archivo = std::fopen(parte.c_str(), "wb");
  if (!c.archivo)
    return fallo(texto::rellenar_plantilla(tr("No se pudo escribir {ruta}."), {{"ruta", parte.string()}}));
  auto r = transferir(p, c);
  const bool escrito = std::fflush(c.archivo) == 0 && !std::ferror(c.archivo);
  std::fclose(c.archivo);
  auto quitar = [&] { std::filesystem::remove(parte, ec); };
  if (!escrito) {
    quitar();
    return fallo(texto::rellenar_plantilla(tr("No se pudo escribir {ruta}."), {{"ruta", parte.string()}}));
  }
  if (!r) {
    quitar();
    return std::unexpected(r.error());
  }
  if (!r->exito()) {
    quitar();
    return fallo(texto::rellenar_plantilla(tr("El servidor respondió {estado}."),
                                           {{"estado", std::to_string(r->estado)}}));
  }
  std::filesystem::rename(parte, destino, ec);
  if (ec) {
    quitar();
    return fallo(texto::rellenar_plantilla(tr("No se pudo escribir {ruta}."), {{"ruta", destino.string()}}));
  }
  return {};
}

}  // namespace zidivur::http
