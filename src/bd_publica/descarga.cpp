#include "bd_publica/descarga.h"

#include <sodium.h>

#include <algorithm>
#include <iostream>
#include <mutex>

#include "nucleo/archivos.h"
#include "nucleo/direcciones.h"
#include "nucleo/http.h"
#include "nucleo/reloj.h"
#include "bd_publica/firma.h"
#include "bd_publica/sqlite.h"

namespace zidivur::bd_publica {

ZIDIVUR_REGISTRO(EstadoBd, version, nombre, comprobado)

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr std::string_view sin_firma = "manifest sin firma de Corvalen";
constexpr std::string_view no_valido = "manifest no válido";
constexpr std::string_view no_coincide = "la BD descargada no coincide con el manifest";
constexpr std::uint64_t atraso_tras_fallo = 1500;
constexpr std::int64_t intervalo = 1800;

// The refresh lock: one check or install at a time in the whole process, network included.
std::mutex& bloqueo_refresco() {
  static auto* m = new std::mutex();
  return *m;
}

// Scheme, host and a slash of an address ("https://a.b:8/x" gives "https://a.b:8/").
std::string raiz_de(const std::string& direccion) {
  const auto esquema = direccion.find("://");
  if (esquema == std::string::npos)
    return direccion + "/";
  const auto barra = direccion.find('/', esquema + 3);
  return barra == std::string::npos ? direccion + "/" : direccion.substr(0, barra + 1);
}

struct Raices {
  std::string sitio;        // the download site's root
  std::string repositorio;  // the raw files of the main branch, ending in "/"
  std::optional<std::string> remota;
};

Raices raices(const VecinosBd& v) {
  Raices r{raiz_de(direcciones::direccion(direcciones::Servicio::descargas)),
           direcciones::direccion(direcciones::Servicio::repositorio) + "/", std::nullopt};
  if (v.direccion_remota_bd)
    r.remota = v.direccion_remota_bd();
  return r;
}

std::optional<Manifest> buscar_manifest(const Raices& r) {
  std::vector<std::string> fuentes = {r.sitio + "bd/manifest.json", r.repositorio + "bd/manifest.json"};
  if (r.remota)
    fuentes.push_back(*r.remota + "manifest.json");
  for (const auto& f : fuentes)
    if (auto m = obtener_manifest(f))
      return m;
  return std::nullopt;
}

// Step 7: where the file may be fetched from, in order; nothing when the address is outside the roots.
std::optional<std::vector<std::string>> direcciones_de_descarga(const std::string& url, const Raices& r) {
  for (const auto* raiz : {&r.repositorio, &r.sitio})
    if (url.starts_with(*raiz)) {
      const auto resto = url.substr(raiz->size());
      return std::vector<std::string>{r.sitio + resto, r.repositorio + resto};
    }
  if (r.remota && url.starts_with(*r.remota))
    return std::vector<std::string>{url};
  return std::nullopt;
}

std::string sha256_hex(std::string_view datos) {
  unsigned char h[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(h, reinterpret_cast<const unsigned char*>(datos.data()), datos.size());
  static constexpr char hex[] = "0123456789abcdef";
  std::string r;
  for (unsigned char b : h) {
    r += hex[b >> 4];
    r += hex[b & 15];
  }
  return r;
}

std::string minusculas_ascii(std::string s) {
  std::ranges::transform(s, s.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
  return s;
}

Resultado<void> verificar_firma(const Manifest& m) {
  const auto clave = clave_bd();
  if (!clave || m.firma.empty() || !verificar_minisign(*clave, m.firma, mensaje_firmado(m, contexto_bd())))
    return fallo(std::string(sin_firma));
  return {};
}

// Step 10: the first address whose body has the manifest's digest and length.
Resultado<std::string> descargar(const std::vector<std::string>& direcciones, const Manifest& m) {
  const auto esperado = minusculas_ascii(m.sha256);
  std::string error;
  for (const auto& d : direcciones) {
    if (!d.starts_with("https://")) {
      error = "dirección sin https: " + d;
      continue;
    }
    http::Peticion p;
    p.url = d;
    p.total = 120s;
    // One byte over the limit is enough to tell a longer body from the right one.
    p.limite_cuerpo = tamano_maximo_bd + 1;
    auto r = http::enviar(p);
    if (!r) {
      error = r.error();
      continue;
    }
    if (!r->exito()) {
      error = "HTTP " + std::to_string(r->estado);
      continue;
    }
    if (sha256_hex(r->cuerpo) == esperado && r->cuerpo.size() == m.size)
      return std::move(r->cuerpo);
    error = no_coincide;
  }
  return fallo(error);
}

std::uint64_t ahora_unix() {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(0, reloj::unix_segundos()));
}

bool guardar_estado(const fs::path& datos, const EstadoBd& e) {
  return archivos::escribir_atomico(datos / archivo_estado_bd, json::compacto(json::Valor(e)));
}

// Steps 7 to 14 on a manifest that offers a newer file.
Resultado<void> actualizar(const fs::path& datos, const Manifest& m, const Raices& r) {
  const auto desde = direcciones_de_descarga(m.url, r);
  if (!desde || m.size > tamano_maximo_bd)
    return fallo(std::string(no_valido));
  if (auto f = verificar_firma(m); !f)
    return f;
  auto cuerpo = descargar(*desde, m);
  if (!cuerpo)
    return std::unexpected(cuerpo.error());
  return instalar_bd(datos, *cuerpo);
}

}  // namespace

EstadoBd leer_estado_bd(const fs::path& datos) {
  return archivos::leer_registro<EstadoBd>(datos / archivo_estado_bd);
}

std::string nombre_bd_publica(const fs::path& datos) {
  const auto e = leer_estado_bd(datos);
  if (!e.nombre.empty())
    return e.nombre;
  if (e.version == 0)
    return "";
  auto v = std::to_string(e.version);
  // Zero-padded to three digits after any sign.
  const std::size_t signo = e.version < 0 ? 1 : 0;
  if (v.size() - signo < 3)
    v.insert(signo, 3 - (v.size() - signo), '0');
  return "v" + v;
}

std::optional<bool> refrescar_bd_publica(const fs::path& datos, bool forzar, const VecinosBd& v,
                                         bool* estado_guardado) {
  std::lock_guard candado(bloqueo_refresco());
  if (estado_guardado)
    *estado_guardado = true;
  // Under the lock no install is under way: a temporary file is what a killed install left (up to 64 MiB).
  std::error_code ec;
  std::filesystem::remove(datos / archivo_temporal_bd, ec);
  auto estado = leer_estado_bd(datos);
  // A file that does not answer its version is as good as missing: nothing else would ever replace it.
  const bool hay_bd = comprobar_bd(datos / archivo_bd_publica).has_value();
  const auto ahora = ahora_unix();
  const auto pasado = estado.comprobado > ahora ? 0 : ahora - estado.comprobado;
  if (!forzar && hay_bd && pasado < static_cast<std::uint64_t>(intervalo))
    return false;
  const auto r = raices(v);
  const auto m = buscar_manifest(r);
  if (!m)
    return std::nullopt;
  estado.comprobado = ahora;
  bool nueva = false;
  if (!hay_bd || m->version > estado.version) {
    if (auto hecho = actualizar(datos, *m, r); hecho) {
      estado.version = m->version;
      estado.nombre = nombre_aceptado(m->nombre) ? m->nombre : "";
      nueva = true;
    } else {
      std::cerr << "[bd_publica] " << hecho.error() << '\n';
      estado.comprobado = ahora > atraso_tras_fallo ? ahora - atraso_tras_fallo : 0;
    }
  }
  if (!guardar_estado(datos, estado)) {
    std::cerr << "[bd_publica] no se pudo guardar " << archivo_estado_bd << '\n';
    if (estado_guardado)
      *estado_guardado = false;
  }
  return nueva;
}

}  // namespace zidivur::bd_publica
