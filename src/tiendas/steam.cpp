#include "tiendas/steam.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "nucleo/ajenos.h"
#include "nucleo/reloj.h"
#include "nucleo/rutas.h"
#include "nucleo/texto.h"
#include "tiendas/appinfo.h"
#include "tiendas/carpeta_steam.h"
#include "tiendas/identidad_archivo.h"
#include "tiendas/memoria_contenido.h"
#include "tiendas/vdf.h"

namespace zidivur::tiendas {
namespace fs = std::filesystem;

std::optional<fs::path> ruta_steam() {
  const char* casa = std::getenv("HOME");
  if (!casa)
    return std::nullopt;
  for (const auto* candidata : {".local/share/Steam", ".steam/steam", ".var/app/com.valvesoftware.Steam/.local/share/Steam"}) {
    auto raiz = rutas::unir_texto(casa, {candidata});
    struct stat st{};
    if (::stat(rutas::unir_texto(raiz, {"steamapps"}).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      return fs::path(std::move(raiz));
  }
  return std::nullopt;
}

std::optional<fs::path> carpeta_librarycache(const fs::path& raiz, std::string_view app, std::string_view archivo) {
  const auto carpeta = raiz / "appcache" / "librarycache" / std::string(app);
  // The file straight in the app's folder is the common case: one stat, no listing.
  std::error_code ec_archivo;
  if (fs::is_regular_file(carpeta / std::string(archivo), ec_archivo))
    return carpeta / std::string(archivo);
  std::error_code ec;
  fs::directory_iterator it(carpeta, ec);
  if (ec)
    return std::nullopt;
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const auto candidata = it->path() / std::string(archivo);
    if (fs::is_regular_file(candidata, ec_archivo))
      return candidata;
  }
  return std::nullopt;
}

namespace {

// Steam's files are Steam's: one attempt, and a file that is not readable UTF-8 text is simply absent.
std::optional<std::string> leer_texto(const fs::path& ruta) {
  return ajenos::leer_texto(ruta);
}

std::string normalizar_biblioteca(std::string p) {
  std::replace(p.begin(), p.end(), '\\', '/');
  while (!p.empty() && p.back() == '/')
    p.pop_back();
  return texto::minusculas(p);
}

constexpr std::string_view apps_herramienta[] = {"228980",  "1070560", "1391110", "1628350", "1493710",
                                                 "2180100", "961940",  "1113280", "1245040", "1420170",
                                                 "1580130", "1887720", "2348590", "2805730", "3658110"};

}  // namespace

std::optional<std::uint64_t> decimal_u64(std::string_view t) {
  if (t.starts_with('+'))
    t.remove_prefix(1);
  if (t.empty())
    return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : t) {
    if (c < '0' || c > '9')
      return std::nullopt;
    const auto d = static_cast<std::uint64_t>(c - '0');
    if (v > (UINT64_MAX - d) / 10)
      return std::nullopt;
    v = v * 10 + d;
  }
  return v;
}

std::optional<std::uint32_t> decimal_u32(std::string_view t) {
  const auto v = decimal_u64(t);
  if (!v || *v > UINT32_MAX)
    return std::nullopt;
  return static_cast<std::uint32_t>(*v);
}

namespace {

std::vector<fs::path> bibliotecas_de(const fs::path& raiz, const fs::path& archivo) {
  std::vector<fs::path> r{raiz};
  const auto texto = leer_texto(archivo);
  if (!texto)
    return r;
  const auto arbol = parsear_vdf(*texto);
  const auto* carpetas = buscar_vdf(arbol, "libraryfolders");
  if (!carpetas || !carpetas->objeto())
    return r;
  for (const auto& [_, entrada] : *carpetas->objeto()) {
    const auto* ruta = texto_vdf(entrada, {"path"});
    if (!ruta)
      continue;
    const auto clave = normalizar_biblioteca(*ruta);
    const bool repetida = std::any_of(r.begin(), r.end(), [&](const fs::path& p) {
      return normalizar_biblioteca(p.string()) == clave;
    });
    if (!repetida)
      r.emplace_back(*ruta);
  }
  return r;
}

// The last root's libraries with the identity libraryfolders.vdf had when it was read: a settings lookup
// asks for them for every game whose prefix is not in its own library.
struct BibliotecasLeidas {
  std::string raiz;
  IdentidadArchivo identidad;
  std::vector<fs::path> bibliotecas;
};

}  // namespace

std::vector<fs::path> leer_bibliotecas_steam(const fs::path& raiz) {
  static std::mutex m;
  static std::optional<BibliotecasLeidas> leidas;
  const auto archivo = rutas::unir(raiz, {"steamapps", "libraryfolders.vdf"});
  // Looked at before it is read: a change made meanwhile shows as another identity next time.
  const auto identidad = identidad_archivo(archivo.c_str());
  if (identidad) {
    std::lock_guard l(m);
    if (leidas && leidas->raiz == raiz.native() && leidas->identidad == *identidad)
      return leidas->bibliotecas;
  }
  auto r = bibliotecas_de(raiz, archivo);
  // Kept only once the file has not changed for a while, on the real clock the kernel stamps it with.
  if (identidad && asentado_a(*identidad, std::chrono::system_clock::now())) {
    std::lock_guard l(m);
    leidas = BibliotecasLeidas{raiz.native(), *identidad, r};
  }
  return r;
}

std::vector<fs::path> listar_usuarios_steam(const fs::path& userdata) {
  std::vector<fs::path> r;
  std::error_code ec;
  fs::directory_iterator it(userdata, ec);
  if (ec)
    return r;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec)
      break;
    std::error_code ec2;
    if (it->is_directory(ec2) && !ec2)
      r.push_back(it->path());
  }
  return r;
}

std::optional<std::uint32_t> usuarios_steam(const fs::path& raiz) {
  std::error_code ec;
  fs::directory_iterator it(raiz / "userdata", ec);
  if (ec)
    return std::nullopt;
  std::optional<std::pair<fs::file_time_type, std::uint32_t>> mejor;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec)
      break;
    const auto id = decimal_u32(it->path().filename().string());
    if (!id)
      continue;
    std::error_code ec2;
    const auto cuando = fs::last_write_time(it->path() / "config" / "localconfig.vdf", ec2);
    if (ec2)
      continue;
    if (!mejor || std::pair(cuando, *id) > *mejor)
      mejor = std::pair(cuando, *id);
  }
  if (!mejor)
    return std::nullopt;
  return mejor->second;
}

namespace {

// The minutes of a localconfig.vdf text.
std::unordered_map<std::string, std::uint64_t> minutos_de_localconfig(std::string_view texto) {
  std::unordered_map<std::string, std::uint64_t> r;
  // Megabytes of settings of which only the minutes matter: read as a stream, everything else skipped.
  LectorVdf l(texto);
  if (!entrar_vdf(l, {"UserLocalConfigStore", "Software", "Valve", "Steam", "apps"}))
    return r;
  const int apps = l.nivel();
  LectorVdf::Evento e;
  while (l.siguiente(e) && l.nivel() >= apps) {
    if (e.tipo != LectorVdf::Tipo::abre)
      continue;  // an app given as text has no minutes
    std::string app(e.clave);
    // The first "Playtime" of the app decides, as a lookup in the tree would: an object there is no figure.
    bool visto = false;
    std::optional<std::uint64_t> minutos;
    while (l.siguiente(e) && l.nivel() > apps) {
      const bool es_tiempo = !visto && e.tipo != LectorVdf::Tipo::cierra && igual_clave_vdf(e.clave, "Playtime");
      if (es_tiempo) {
        visto = true;
        if (e.tipo == LectorVdf::Tipo::par)
          minutos = decimal_u64(e.valor);
      }
      if (e.tipo == LectorVdf::Tipo::abre)
        l.saltar();
    }
    if (minutos)
      r[std::move(app)] = *minutos;
  }
  return r;
}

fs::path ruta_localconfig(const fs::path& raiz, std::uint32_t cuenta) {
  return raiz / "userdata" / std::to_string(cuenta) / "config" / "localconfig.vdf";
}

}  // namespace

std::unordered_map<std::string, std::uint64_t> leer_localconfig_steam(const fs::path& raiz, std::uint32_t cuenta) {
  const auto texto = leer_texto(ruta_localconfig(raiz, cuenta));
  if (!texto)
    return {};
  return minutos_de_localconfig(*texto);
}

bool es_herramienta_steam(std::string_view nombre) {
  const auto n = texto::minusculas(nombre);
  const std::string_view v(n);
  for (const auto* p : {"proton ", "steam linux runtime", "steamworks", "steamvr"})
    if (v.starts_with(p))
      return true;
  for (const auto* s : {"test server", "public test"})
    if (v.ends_with(s))
      return true;
  for (const auto* c : {"dedicated server", "experimental server", "public test server"})
    if (v.find(c) != std::string_view::npos)
      return true;
  return false;
}

bool carpeta_steam_valida(std::string_view carpeta) {
  if (carpeta.empty() || carpeta.front() == '/')
    return false;
  // Either separator: Steam's files come from Windows too, and a backslash part is a Wine path's part.
  for (std::size_t inicio = 0; inicio <= carpeta.size();) {
    const auto fin = std::min(carpeta.find_first_of("/\\", inicio), carpeta.size());
    const auto parte = carpeta.substr(inicio, fin - inicio);
    if (parte == "..")
      return false;
    inicio = fin + 1;
  }
  return carpeta != ".";
}

bool es_app_herramienta(std::string_view appid) {
  return std::find(std::begin(apps_herramienta), std::end(apps_herramienta), appid) != std::end(apps_herramienta);
}

// Steam's minutes and artwork, the parts every Steam entry takes the same way. The artwork of the whole list
// is looked up at once (one cache lookup, one listing of the library cache) and moved into the entries: the
// owned games of a reading leave out its installed ones, so no answer is asked for twice.
void LecturaSteam::completar(std::vector<Juego>& juegos) {
  std::vector<std::string> apps;
  apps.reserve(juegos.size());
  for (auto& j : juegos) {
    if (minutos_)
      if (const auto m = minutos_->find(j.id_tienda); m != minutos_->end() && m->second > 0)
        j.minutos_tienda = m->second;
    apps.push_back(j.id_tienda);
  }
  auto arte = arte_local_steam(*raiz_, apps, *cache_);
  for (std::size_t i = 0; i < juegos.size(); ++i) {
    juegos[i].portada = std::move(arte[i].portada);
    juegos[i].fondo = std::move(arte[i].fondo);
  }
}

bool LecturaSteam::preparar() {
  if (!preparada_) {
    preparada_ = true;
    raiz_ = ruta_steam();
    if (raiz_)
      cache_.emplace(*raiz_);
    // Steam's own minutes for the account that used Steam last; none without one. The file is read on every
    // scan; its megabytes are parsed again only when they changed.
    using Minutos = std::unordered_map<std::string, std::uint64_t>;
    static MemoriaContenido<Minutos> memoria;
    static const auto ninguno = std::make_shared<const Minutos>();
    minutos_ = ninguno;
    if (raiz_)
      if (const auto cuenta = usuarios_steam(*raiz_))
        if (auto m = memoria.obtener(ruta_localconfig(*raiz_, *cuenta), [](std::string_view texto) {
              return std::make_shared<const Minutos>(minutos_de_localconfig(texto));
            }))
          minutos_ = std::move(*m);
  }
  return raiz_.has_value();
}

namespace {

// The values of a manifest's "AppState" that a listing uses. Each is the first entry of its key, as a lookup
// in the tree finds it: an object there leaves the value absent.
struct Manifiesto {
  std::optional<std::string> appid, nombre, banderas, carpeta, tamano, ultima;
};

std::optional<Manifiesto> leer_manifiesto(std::string_view texto) {
  LectorVdf l(texto);
  if (!entrar_vdf(l, {"AppState"}))
    return std::nullopt;
  Manifiesto m;
  struct Campo {
    std::string_view clave;
    std::optional<std::string>* valor;
    bool visto = false;
  };
  Campo campos[] = {{"appid", &m.appid},         {"name", &m.nombre},     {"StateFlags", &m.banderas},
                    {"installdir", &m.carpeta}, {"SizeOnDisk", &m.tamano}, {"LastPlayed", &m.ultima}};
  const int estado = l.nivel();
  std::size_t faltan = std::size(campos);
  LectorVdf::Evento e;
  // Steam writes these keys first; once each has been met, what follows (depots, user settings) cannot
  // change them, and is not read.
  while (faltan > 0 && l.siguiente(e) && l.nivel() >= estado) {
    if (e.tipo == LectorVdf::Tipo::cierra)
      continue;
    for (auto& c : campos)
      if (!c.visto && igual_clave_vdf(e.clave, c.clave)) {
        c.visto = true;
        --faltan;
        if (e.tipo == LectorVdf::Tipo::par)
          c.valor->emplace(e.valor);
        break;
      }
    if (e.tipo == LectorVdf::Tipo::abre)
      l.saltar();
  }
  return m;
}

// Manifests read by earlier scans, by path: one that is still the same file is not read again, so a listing
// of a library that did not change costs one status call per manifest.
struct ManifiestoLeido {
  IdentidadArchivo identidad;
  std::optional<Manifiesto> valores;
  std::uint64_t escaneo = 0;  // the last scan that met it
};
struct CacheManifiestos {
  std::mutex m;
  std::unordered_map<std::string, ManifiestoLeido> por_ruta;
  std::uint64_t escaneos = 0;
};
CacheManifiestos& cache_manifiestos() {
  static CacheManifiestos c;
  return c;
}
std::atomic<std::uint64_t> lecturas_manifiestos{0};

// The entry of one manifest, or nothing when the manifest is not an installed game's.
std::optional<Juego> juego_instalado(const Manifiesto& m, const std::string& comun) {
  if (!m.appid || !m.nombre || !m.banderas)
    return std::nullopt;
  // The id ends up in addresses and in paths under the library cache: a number, or nothing.
  const auto id_numero = decimal_u32(*m.appid);
  if (!id_numero)
    return std::nullopt;
  const auto id = std::to_string(*id_numero);
  const auto b = decimal_u32(*m.banderas);
  if (!b || (*b & 6) == 0)
    return std::nullopt;
  if (es_app_herramienta(id) || es_herramienta_steam(*m.nombre))
    return std::nullopt;
  Juego j;
  j.id = "steam:" + id;
  j.tienda = Tienda::steam;
  j.id_tienda = id;
  j.nombre = *m.nombre;
  // A folder that would lead out of steamapps/common is no folder of this game.
  if (m.carpeta && carpeta_steam_valida(*m.carpeta))
    j.carpeta = comun + *m.carpeta;
  if (m.tamano)
    if (const auto v = decimal_u64(*m.tamano); v && *v > 0)
      j.tamano = *v;
  if (m.ultima)
    if (const auto v = decimal_u64(*m.ultima); v && *v > 0)
      j.ultima_vez = *v;
  j.instalado = true;
  j.lanzador = Enlace{"steam://rungameid/" + id};
  return j;
}

// One manifest of a library folder, in the folder's order: the cached entry of its path, if any, and what the
// look at the file found.
struct Puesto {
  std::string nombre;
  ManifiestoLeido* conocido = nullptr;  // the cache's entry for its path
  bool igual = false;                   // the file is still the one cached: nothing was read
  bool leido = false;                   // the file was read as text
  std::optional<Manifiesto> valores;
  IdentidadArchivo identidad;
};

// Looks at every manifest of `carpeta`: one still the same file as its cached entry (one status call) is left
// at that, any other is read. Each status call and, after a restart, each read waits on the kernel or the disk:
// a few threads keep several in flight. The cache is only read here; the caller changes it afterwards.
void mirar_manifiestos(const fs::path& carpeta, CarpetaSteam& propia, std::vector<Puesto>& puestos) {
  std::atomic<std::size_t> siguiente{0};
  const auto trabajar = [&](CarpetaSteam& c) {
    for (std::size_t i; (i = siguiente.fetch_add(1, std::memory_order_relaxed)) < puestos.size();) {
      auto& p = puestos[i];
      // A manifest not met before costs no status call: it is read at once.
      if (p.conocido)
        if (const auto id = c.identidad(p.nombre.c_str()); id && p.conocido->identidad == *id) {
          p.igual = true;
          continue;
        }
      const auto texto = c.leer_texto(p.nombre.c_str());
      if (!texto)
        continue;
      p.leido = true;
      p.valores = leer_manifiesto(*texto);
      p.identidad = c.identidad_leida();
    }
  };
  // Below this many the threads cost more than they save.
  constexpr std::size_t por_hilo = 64;
  constexpr std::size_t ayudantes_max = 3;
  const std::size_t ayudantes = std::min(ayudantes_max, puestos.size() / por_hilo);
  std::vector<hilos::Unible> hilos_lectura(ayudantes);
  for (auto& h : hilos_lectura)
    // A helper that cannot start leaves its share to the others.
    h.iniciar("manifiestos", [&] {
      CarpetaSteam c(carpeta);
      if (c)
        trabajar(c);
    });
  trabajar(propia);
  for (auto& h : hilos_lectura)
    h.unir();
}

}  // namespace

std::vector<Juego> LecturaSteam::instalados() {
  std::vector<Juego> r;
  if (!preparar())
    return r;
  // Parsed into the process's app info cache, where no_instalados() looks; a thread that cannot start
  // leaves the parse to that lookup.
  if (adelantar_)
    precarga_.iniciar("appinfo", [raiz = *raiz_] { consultar_appinfo(raiz, [](const MapaAppinfo&) {}); });
  auto& cache = cache_manifiestos();
  std::lock_guard bloqueo(cache.m);
  // Only the manifests met in this scan stay cached: the entries are marked in place and the rest dropped at
  // the end, so an unchanged library costs no allocation per manifest.
  const auto escaneo = ++cache.escaneos;
  std::string ruta;
  std::vector<Puesto> puestos;
  for (const auto& biblioteca : leer_bibliotecas_steam(*raiz_)) {
    const auto ruta_steamapps = biblioteca / "steamapps";
    CarpetaSteam steamapps(ruta_steamapps);
    if (!steamapps)
      continue;
    // What joining a folder name under <library>/steamapps/common gives, without a path per game.
    const auto comun = (ruta_steamapps / "common").string() + "/";
    const auto carpeta = ruta_steamapps.string() + "/";
    puestos.clear();
    while (const char* nombre = steamapps.siguiente()) {
      if (!es_manifiesto(nombre))
        continue;
      ruta.assign(carpeta).append(nombre);
      const auto it = cache.por_ruta.find(ruta);
      auto& p = puestos.emplace_back();
      p.nombre = nombre;
      p.conocido = it != cache.por_ruta.end() ? &it->second : nullptr;
    }
    mirar_manifiestos(ruta_steamapps, steamapps, puestos);
    for (auto& p : puestos) {
      const std::optional<Manifiesto>* m = nullptr;
      if (p.igual) {
        p.conocido->escaneo = escaneo;
        m = &p.conocido->valores;
      } else {
        if (!p.leido)
          continue;
        lecturas_manifiestos.fetch_add(1, std::memory_order_relaxed);
        if (asentado(p.identidad)) {
          auto nuevo = ManifiestoLeido{p.identidad, std::move(p.valores), escaneo};
          ManifiestoLeido* e = p.conocido;
          if (e) {
            *e = std::move(nuevo);
          } else {
            ruta.assign(carpeta).append(p.nombre);
            e = &cache.por_ruta.insert_or_assign(ruta, std::move(nuevo)).first->second;
          }
          m = &e->valores;
        } else {
          m = &p.valores;
        }
      }
      if (*m)
        if (auto j = juego_instalado(**m, comun))
          r.push_back(std::move(*j));
    }
  }
  std::erase_if(cache.por_ruta, [&](const auto& e) { return e.second.escaneo != escaneo; });
  completar(r);
  for (const auto& j : r)
    if (const auto id = decimal_u32(j.id_tienda))
      instaladas_.push_back(*id);
  std::sort(instaladas_.begin(), instaladas_.end());
  return r;
}

void olvidar_manifiestos_steam() {
  auto& cache = cache_manifiestos();
  std::lock_guard bloqueo(cache.m);
  cache.por_ruta.clear();
}

std::uint64_t lecturas_manifiestos_steam() {
  return lecturas_manifiestos.load(std::memory_order_relaxed);
}

std::vector<Juego> LecturaSteam::no_instalados() {
  precarga_.unir();
  std::vector<Juego> r;
  if (!preparar())
    return r;
  for (const auto& [app, nombre] : leer_appinfo_vdf(*raiz_, *cache_)) {
    if (std::binary_search(instaladas_.begin(), instaladas_.end(), app))
      continue;
    const auto id = std::to_string(app);
    if (es_app_herramienta(id) || es_herramienta_steam(nombre))
      continue;
    Juego j;
    j.id = "steam:" + id;
    j.tienda = Tienda::steam;
    j.id_tienda = id;
    j.nombre = nombre;
    j.instalado = false;
    j.lanzador = Enlace{"steam://install/" + id};
    r.push_back(std::move(j));
  }
  completar(r);
  return r;
}

std::vector<Juego> leer_appmanifests_steam() {
  return LecturaSteam().instalados();
}

std::vector<Juego> juegos_steam() {
  return LecturaSteam().no_instalados();
}

std::optional<fs::path> ruta_drive_c_proton(const fs::path& steamapps, std::string_view app) {
  auto pfx = rutas::unir_texto(steamapps.native(), {"compatdata", app, "pfx"});
  struct stat st{};
  if (::stat(rutas::unir_texto(pfx, {"drive_c"}).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return fs::path(std::move(pfx));
  return std::nullopt;
}

std::optional<fs::path> buscar_prefijo_proton(const std::optional<fs::path>& primera, std::string_view app) {
  if (primera)
    if (auto p = ruta_drive_c_proton(*primera, app))
      return p;
  const auto raiz = ruta_steam();
  if (!raiz)
    return std::nullopt;
  for (const auto& b : leer_bibliotecas_steam(*raiz)) {
    const auto steamapps = rutas::unir(b, "steamapps");
    // The game's own library was looked at first.
    if (primera && steamapps == *primera)
      continue;
    if (auto p = ruta_drive_c_proton(steamapps, app))
      return p;
  }
  return std::nullopt;
}

}  // namespace zidivur::tiendas
