#include "tiendas/appinfo.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <system_error>

#include "nucleo/ajenos.h"
#include "nucleo/texto.h"
#include "tiendas/steam.h"

namespace zidivur::tiendas {
namespace fs = std::filesystem;
namespace {


// Real files stay far below this (a few hundred MiB for the largest libraries); anything bigger is not
// Steam's file, and reading it whole would only exhaust memory.
constexpr std::uintmax_t tamano_maximo = std::uintmax_t{1} << 30;

// Steam nests app data six or seven levels deep. The walk keeps no stack of its own, but a path of a
// million keys would still cost memory for nothing, so an app nested deeper than this is left out.
constexpr std::size_t profundidad_maxima = 128;

constexpr std::uint8_t version_con_cabecera_larga = 0x28;

// Reads little-endian fields and zero-ended strings, never past the end it was given.
class Lector {
 public:
  explicit Lector(std::string_view datos, std::size_t pos = 0) : d_(datos), pos_(std::min(pos, datos.size())) {}

  std::size_t pos() const { return pos_; }
  std::size_t quedan() const { return d_.size() - pos_; }

  bool byte(std::uint8_t& v) {
    if (quedan() < 1)
      return false;
    v = static_cast<std::uint8_t>(d_[pos_++]);
    return true;
  }
  bool u32(std::uint32_t& v) { return entero(v); }
  bool u64(std::uint64_t& v) { return entero(v); }

  bool saltar(std::size_t n) {
    if (quedan() < n)
      return false;
    pos_ += n;
    return true;
  }

  // The bytes up to the next 0 byte, which is consumed too.
  bool cadena(std::string_view& v) {
    const void* cero = std::memchr(d_.data() + pos_, 0, quedan());
    if (!cero)
      return false;
    const auto fin = static_cast<std::size_t>(static_cast<const char*>(cero) - d_.data());
    v = d_.substr(pos_, fin - pos_);
    pos_ = fin + 1;
    return true;
  }

 private:
  template <class T>
  bool entero(T& v) {
    if (quedan() < sizeof(T))
      return false;
    v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
      v |= static_cast<T>(static_cast<std::uint8_t>(d_[pos_ + i])) << (8 * i);
    pos_ += sizeof(T);
    return true;
  }

  std::string_view d_;
  std::size_t pos_;
};

// Keys and values are compared as raw bytes and decoded only when kept: an invalid sequence never equals
// an ASCII name, and ASCII bytes survive the replacement, so comparing before decoding gives the same answers.
bool igual_ascii_sin_caso(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    const auto baja = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return baja(x) == baja(y);
  });
}

using Camino = std::vector<std::string_view>;
using TablaCadenas = std::vector<std::string_view>;

// One cloud-save rule while its items are read: key (or "subobject:key") to value.
using ReglaLeida = std::map<std::string, std::string>;

// What the walk of one app keeps, each kind of value in its own map: a key written by the app's data can then
// never pass for a value of another kind (a common key "exe:zrelease_date" is a date's key, not a launch
// entry). The executables' map is ordered, so they come out sorted by their key.
struct Valores {
  std::map<std::string, std::string> comunes;   // "type", "name" and the keys ending in "release_date"
  std::optional<std::string> carpeta;            // config/installdir
  std::map<std::string, std::string> imagenes;  // "<asset>:<image or image2x>"
  std::map<std::string, std::string> exes;      // launch entry's key to its executable
  std::vector<ReglaLeida> reglas;
};

bool en(const Camino& c, std::size_t n, std::string_view clave) {
  return c.size() > n && c[n] == clave;
}

std::string nombre_ejecutable(std::string_view valor) {
  std::string t = texto::reparar_utf8(valor);
  std::ranges::replace(t, '\\', '/');
  const auto barra = t.rfind('/');
  const auto nombre = barra == std::string::npos ? std::string_view(t) : std::string_view(t).substr(barra + 1);
  return texto::minusculas(texto::recortar(nombre));
}

void guardar_texto(const Camino& c, std::string_view clave, std::string_view valor, Valores& v) {
  const auto n = c.size();
  if (n == 2 && en(c, 1, "common")) {
    if (clave == "type" || clave == "name" || clave.ends_with("release_date"))
      v.comunes[texto::reparar_utf8(clave)] = texto::reparar_utf8(valor);
  } else if (n == 2 && en(c, 1, "config")) {
    if (clave == "installdir")
      v.carpeta = texto::reparar_utf8(valor);
  } else if (n == 5 && en(c, 1, "common") && en(c, 2, "library_assets_full") &&
             (c[4] == "image" || c[4] == "image2x")) {
    // The key is a language. English wins over any other; without it, the first language met stays.
    auto nombre = texto::reparar_utf8(c[3]) + ":" + std::string(c[4]);
    if (clave == "english")
      v.imagenes[std::move(nombre)] = texto::reparar_utf8(valor);
    else
      v.imagenes.try_emplace(std::move(nombre), texto::reparar_utf8(valor));
  } else if (n == 4 && en(c, 1, "config") && en(c, 2, "launch")) {
    if (clave == "executable") {
      // Windows paths with any folder and letter case: only the file name matters to whoever compares them.
      auto exe = nombre_ejecutable(valor);
      if (exe.ends_with(".exe"))
        v.exes[texto::reparar_utf8(c[3])] = std::move(exe);
    }
  } else if (n >= 4 && en(c, 1, "ufs") && en(c, 2, "savefiles") && !v.reglas.empty()) {
    auto nombre = texto::reparar_utf8(clave);
    if (n == 5)
      nombre = texto::reparar_utf8(c[4]) + ":" + nombre;
    v.reglas.back()[std::move(nombre)] = texto::reparar_utf8(valor);
  }
}

bool leer_clave(Lector& l, const TablaCadenas* tabla, std::string_view& clave) {
  if (!tabla)
    return l.cadena(clave);
  std::uint32_t i = 0;
  if (!l.u32(i) || i >= tabla->size())
    return false;
  clave = (*tabla)[i];
  return true;
}

// Walks one app's binary key-value data and keeps only what DatosApp needs. False when the data is damaged:
// an unknown item type, a string-table index out of range, nesting past the limit or the end of the data.
bool reglas_steam(Lector& l, const TablaCadenas* tabla, Valores& v) {
  Camino camino;
  for (;;) {
    std::uint8_t tipo = 0;
    if (!l.byte(tipo))
      return false;
    if (tipo == 0x08 || tipo == 0x0B) {
      if (camino.empty())
        return true;
      camino.pop_back();
      continue;
    }
    std::string_view clave;
    if (!leer_clave(l, tabla, clave))
      return false;
    switch (tipo) {
      case 0x00:
        if (camino.size() >= profundidad_maxima)
          return false;
        if (camino.size() == 3 && en(camino, 1, "ufs") && en(camino, 2, "savefiles"))
          v.reglas.emplace_back();
        camino.push_back(clave);
        break;
      case 0x01: {
        std::string_view valor;
        if (!l.cadena(valor))
          return false;
        guardar_texto(camino, clave, valor, v);
        break;
      }
      case 0x02: {
        std::uint32_t n = 0;
        if (!l.u32(n))
          return false;
        if (camino.size() == 2 && en(camino, 1, "common") && clave.ends_with("release_date"))
          v.comunes[texto::reparar_utf8(clave)] = std::to_string(n);
        break;
      }
      case 0x03:
      case 0x04:
      case 0x06:
        if (!l.saltar(4))
          return false;
        break;
      case 0x05: {
        std::string_view nada;
        if (!l.cadena(nada))
          return false;
        break;
      }
      case 0x07:
      case 0x0A:
        if (!l.saltar(8))
          return false;
        break;
      default:
        return false;
    }
  }
}

const std::string* en_mapa(const std::map<std::string, std::string>& m, const std::string& clave) {
  const auto it = m.find(clave);
  return it == m.end() ? nullptr : &it->second;
}

std::optional<std::string> primera_imagen(const Valores& v, const std::string& a, const std::string& b) {
  if (const auto* x = en_mapa(v.imagenes, a))
    return *x;
  if (const auto* x = en_mapa(v.imagenes, b))
    return *x;
  return std::nullopt;
}

ReglaNubeSteam regla_de(const ReglaLeida& leida, const std::string& raiz) {
  ReglaNubeSteam r;
  r.raiz = raiz;
  if (const auto it = leida.find("path"); it != leida.end())
    r.ruta = it->second;
  bool con_plataformas = false;
  bool con_windows = false;
  for (const auto& [clave, valor] : leida) {
    if (!clave.starts_with("platforms"))
      continue;
    con_plataformas = true;
    con_windows = con_windows || igual_ascii_sin_caso(valor, "windows") || igual_ascii_sin_caso(valor, "all");
  }
  r.windows = !con_plataformas || con_windows;
  return r;
}

DatosApp construir(const Valores& v) {
  DatosApp d;
  for (const auto* clave : {"original_release_date", "steam_release_date"}) {
    const auto* x = en_mapa(v.comunes, clave);
    const auto fecha = x ? decimal_u64(*x) : std::nullopt;
    if (fecha && *fecha != 0) {
      d.fecha = fecha;
      break;
    }
  }
  const auto comun = [&](const char* clave) {
    const auto* x = en_mapa(v.comunes, clave);
    return x ? *x : std::string();
  };
  d.tipo = comun("type");
  d.nombre = comun("name");
  // Whoever joins the folder under steamapps/common must stay there: a folder that would leave it is none.
  if (v.carpeta && carpeta_steam_valida(*v.carpeta))
    d.carpeta = *v.carpeta;
  d.capsula = primera_imagen(v, "library_capsule:image2x", "library_capsule:image");
  d.heroe = primera_imagen(v, "library_hero:image", "library_hero:image2x");
  for (const auto& [_, exe] : v.exes)
    if (d.exes.empty() || d.exes.back() != exe)
      d.exes.push_back(exe);
  for (const auto& leida : v.reglas)
    if (const auto raiz = leida.find("root"); raiz != leida.end())
      d.reglas.push_back(regla_de(leida, raiz->second));
  return d;
}

std::optional<TablaCadenas> leer_tabla(std::string_view bytes, std::uint64_t desplazamiento) {
  if (desplazamiento > bytes.size())
    return std::nullopt;
  Lector l(bytes, static_cast<std::size_t>(desplazamiento));
  std::uint32_t cuantas = 0;
  if (!l.u32(cuantas))
    return std::nullopt;
  TablaCadenas tabla;
  // Each string takes at least its 0 byte, so a declared count beyond what is left can never be met.
  tabla.reserve(std::min<std::size_t>(cuantas, l.quedan()));
  for (std::uint32_t i = 0; i < cuantas; ++i) {
    std::string_view s;
    if (!l.cadena(s))
      return std::nullopt;
    tabla.push_back(s);
  }
  return tabla;
}

// --- The process-wide cache ----------------------------------------------------------------------------

// A plain mutex rather than Protegido: the map is replaced only once a parse has finished, so nothing that
// fails inside can leave it half-built, and a lookup after such a failure may go on using it.
struct CacheAppinfo {
  std::mutex m;
  std::optional<fs::path> archivo;  // a different Steam root counts as a change of file
  std::optional<fs::file_time_type> instante;
  MapaAppinfo apps;
};

CacheAppinfo& cache() {
  static CacheAppinfo c;
  return c;
}

// Steam may be rewriting the file: a short or failed read is a damaged copy, and the next change of time
// retries. One attempt, never a wait: the cache's lock is held meanwhile.
std::optional<std::string> leer_binario(const fs::path& ruta) {
  return ajenos::leer_bytes(ruta, tamano_maximo);
}

}  // namespace

std::optional<MapaAppinfo> datos_de_appinfo(std::string_view bytes) {
  Lector l(bytes);
  std::uint8_t version = 0;
  if (bytes.size() < 8 || !l.byte(version) || !l.saltar(7))
    return std::nullopt;
  const std::size_t cabecera_app = version < version_con_cabecera_larga ? 40 : 60;
  std::optional<TablaCadenas> tabla;
  if (version > version_con_cabecera_larga) {
    std::uint64_t desplazamiento = 0;
    if (!l.u64(desplazamiento))
      return std::nullopt;
    tabla = leer_tabla(bytes, desplazamiento);
    if (!tabla)
      return std::nullopt;
  }

  MapaAppinfo apps;
  for (;;) {
    std::uint32_t id = 0;
    if (!l.u32(id))
      return std::nullopt;
    if (id == 0)
      return apps;
    std::uint32_t tamano = 0;
    if (!l.u32(tamano))
      return std::nullopt;
    const std::size_t inicio = l.pos();
    const std::size_t fin = inicio + std::min<std::size_t>(tamano, l.quedan());
    // The walk stays inside its own record: a damaged app cannot read its neighbours' bytes, and a file of
    // many broken records costs one pass, not one pass per record.
    Lector datos(bytes.substr(0, fin), inicio + cabecera_app);
    Valores v;
    if (inicio + cabecera_app <= fin && reglas_steam(datos, tabla ? &*tabla : nullptr, v))
      apps.insert_or_assign(id, construir(v));
    if (!l.saltar(tamano))
      return std::nullopt;
  }
}

bool consultar_appinfo(const fs::path& raiz, const std::function<void(const MapaAppinfo&)>& f) {
  const auto archivo = raiz / "appcache" / "appinfo.vdf";
  std::error_code ec;
  const auto instante = fs::last_write_time(archivo, ec);
  if (ec)
    return false;
  auto& c = cache();
  std::lock_guard candado(c.m);
  if (!c.instante || *c.instante != instante || c.archivo != archivo) {
    // Forget the old file first: the old map need not share memory with the new one, and a failure while
    // reading leaves a cache that the next lookup rebuilds.
    c.instante.reset();
    c.apps = {};
    const auto bytes = leer_binario(archivo);
    auto apps = bytes ? datos_de_appinfo(*bytes) : std::nullopt;
    // A broken file gives an empty map, kept until the file changes again, so it is not parsed on every lookup.
    c.apps = apps ? std::move(*apps) : MapaAppinfo{};
    c.archivo = archivo;
    c.instante = instante;
  }
  f(c.apps);
  return true;
}

std::optional<DatosApp> datos_app_steam(const fs::path& raiz, std::uint32_t app) {
  std::optional<DatosApp> r;
  consultar_appinfo(raiz, [&](const MapaAppinfo& apps) {
    if (const auto it = apps.find(app); it != apps.end())
      r = it->second;
  });
  return r;
}

std::optional<std::uint64_t> fecha_salida_steam(const fs::path& raiz, std::uint32_t app) {
  std::optional<std::uint64_t> r;
  consultar_appinfo(raiz, [&](const MapaAppinfo& apps) {
    if (const auto it = apps.find(app); it != apps.end())
      r = it->second.fecha;
  });
  return r;
}

std::vector<std::pair<std::uint32_t, std::string>> leer_appinfo_vdf(const fs::path& raiz) {
  return leer_appinfo_vdf(raiz, CacheBibliotecaSteam(raiz));
}

std::vector<std::pair<std::uint32_t, std::string>> leer_appinfo_vdf(const fs::path& raiz,
                                                                    const CacheBibliotecaSteam& cache) {
  if (!cache.listada())
    return {};
  std::vector<std::uint32_t> ids;
  for (const auto& nombre : cache.nombres()) {
    // Images lying directly in the folder and anything else not named by a number are not apps.
    if (!texto::utf8_valido(nombre))
      continue;
    if (const auto id = decimal_u32(nombre))
      ids.push_back(*id);
  }
  std::vector<std::pair<std::uint32_t, std::string>> juegos;
  consultar_appinfo(raiz, [&](const MapaAppinfo& apps) {
    for (const auto id : ids) {
      const auto app = apps.find(id);
      if (app == apps.end() || !igual_ascii_sin_caso(app->second.tipo, "game"))
        continue;
      const auto nombre = texto::recortar(app->second.nombre);
      if (!nombre.empty())
        juegos.emplace_back(id, std::string(nombre));
    }
  });
  return juegos;
}

}  // namespace zidivur::tiendas
