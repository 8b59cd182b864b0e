#include "nucleo/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

struct Contexto {
  Respuesta respuesta;
  std::FILE* archivo = nullptr;  // downloads write here instead of the body
  Progreso progreso;
  const std::atomic<bool>* cancelar = nullptr;
  bool cancelado = false;
  std::uint64_t limite = 0;
};

std::size_t al_recibir(char* datos, std::size_t, std::size_t n, void* p) {
  auto* c = static_cast<Contexto*>(p);
  if (c->archivo)
    return std::fwrite(datos, 1, n, c->archivo);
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

int al_progresar(void* p, curl_off_t total, curl_off_t recibido, curl_off_t, curl_off_t) {
  auto* c = static_cast<Contexto*>(p);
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
  for (const auto& [nombre, valor] : p.cabeceras) {
    auto* nueva = curl_slist_append(lista.get(), (nombre + ": " + valor).c_str());
    if (nueva) {
      lista.release();
      lista.reset(nueva);
    }
  }
  char error[CURL_ERROR_SIZE] = {};
  CURL* h = curl.get();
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
  if (p.metodo == "GET") {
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
  if (c.respuesta.cortado) {
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &c.respuesta.estado);
    return std::move(c.respuesta);
  }
  if (r == CURLE_OPERATION_TIMEDOUT)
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

Resultado<Respuesta> enviar(const Peticion& p) {
  if (!p.solo_https) {
    Contexto c;
    c.limite = p.limite_cuerpo;
    return transferir(p, c);
  }
  // Redirects are followed here, one at a time, so each target is checked before anything is sent to it.
  Peticion actual = p;
  for (int saltos = 0;; ++saltos) {
    Contexto c;
    c.limite = p.limite_cuerpo;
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
