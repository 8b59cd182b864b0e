#include "ubicaciones/candidatas.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <unordered_set>

#include "nucleo/reloj.h"
#include "nucleo/texto.h"
#include "bd_publica/reglas.h"
#include "ubicaciones/filtro.h"
#include "ubicaciones/motores.h"

namespace zidivur::ubicaciones {

namespace fs = std::filesystem;

namespace {

// Words that name a save root or a store's folder rather than a game, already as name keys.
constexpr std::array<std::string_view, 28> nombres_genericos_de_raiz = {
    "content", "live", "saved", "savegames", "saves", "save", "config", "settings", "godot", "appuserdata",
    "unity", "unrealengine", "epicgames", "epicgameslauncher", "steamapps", "common", "mygames", "savedgames",
    "documents", "documentos", "locallow", "roaming", "local", "profiles", "users", "user", "player",
    "nvidiacorporation"};

// The store, vendor and tool folders of the write filter, as name keys ("battle.net" gives "battlenet").
const std::unordered_set<std::string>& claves_de_carpetas_ajenas() {
  static const std::unordered_set<std::string> claves = [] {
    std::unordered_set<std::string> r;
    for (const auto nombre : nombres_de_carpetas_ajenas())
      r.insert(bd_publica::clave_de_nombre(nombre));
    return r;
  }();
  return claves;
}

bool es_carpeta(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// One listed folder of the shared listing.
struct CarpetaListada {
  std::string clave;
  std::optional<std::string> clave_padre;  // only for folders found one level deeper
  fs::path ruta;
};

struct Listado {
  std::string clave;
  reloj::Monotono instante{};
  std::vector<CarpetaListada> carpetas;
  bool hecho = false;
};

std::mutex candado_listado;
Listado listado_carpetas;
std::atomic<std::size_t> listados{0};

std::string clave_de_fs(const fs::path& ruta) {
  return bd_publica::clave_de_nombre(texto::reparar_utf8(ruta.filename().string()));
}

struct Bases {
  std::vector<fs::path> a;  // subfolders matched directly
  std::vector<fs::path> b;  // subfolders looked into one level further
};

Bases bases_de(const VariablesRuta& variables) {
  const auto valor = [&](std::string_view token) -> std::optional<fs::path> {
    auto v = buscar_variable_no_vacia(variables.variables, token);
    // Shorter values ("/", "C:") would list a whole disk.
    if (!v || v->size() < 4)
      return std::nullopt;
    return fs::path(*v);
  };
  const auto documentos = valor("<winDocuments>");
  const auto casa = valor("<home>");
  const auto roaming = valor("<winAppData>");
  const auto local = valor("<winLocalAppData>");
  Bases r;
  const auto poner = [](std::vector<fs::path>& lista, const std::optional<fs::path>& p) {
    if (p)
      lista.push_back(*p);
  };
  const auto unir = [](const std::optional<fs::path>& p, std::initializer_list<const char*> partes) {
    if (!p)
      return std::optional<fs::path>{};
    fs::path ruta = *p;
    for (const char* parte : partes)
      ruta /= parte;
    return std::optional<fs::path>(ruta);
  };
  poner(r.a, unir(documentos, {"My Games"}));
  poner(r.a, documentos);
  poner(r.a, unir(casa, {"Saved Games"}));
  poner(r.a, roaming);
  poner(r.a, local);
  poner(r.a, unir(casa, {"AppData", "LocalLow"}));
  poner(r.a, unir(roaming, {"Godot", "app_userdata"}));
  poner(r.b, documentos);
  poner(r.b, unir(casa, {"Saved Games"}));
  poner(r.b, roaming);
  poner(r.b, local);
  poner(r.b, unir(casa, {"AppData", "LocalLow"}));
  return r;
}

std::string clave_de_listado(const Bases& bases) {
  std::string clave;
  for (const auto& p : bases.a) {
    clave += p.string();
    clave += '\n';
  }
  return clave;
}

std::vector<CarpetaListada> listar(const Bases& bases) {
  std::vector<CarpetaListada> r;
  for (const auto& base : bases.a) {
    Subcarpetas sub(base);
    for (std::size_t n = 0; n < tope_subcarpetas; ++n) {
      auto p = sub.siguiente();
      if (!p)
        break;
      r.push_back({clave_de_fs(*p), std::nullopt, std::move(*p)});
    }
  }
  for (const auto& base : bases.b) {
    Subcarpetas medias(base);
    for (std::size_t n = 0; n < tope_subcarpetas; ++n) {
      auto media = medias.siguiente();
      if (!media)
        break;
      const std::string clave_media = clave_de_fs(*media);
      if (clave_media != "mygames" && es_carpeta_generica(texto::reparar_utf8(media->filename().string())))
        continue;
      Subcarpetas sub(*media);
      for (std::size_t m = 0; m < tope_subcarpetas; ++m) {
        auto p = sub.siguiente();
        if (!p)
          break;
        r.push_back({clave_de_fs(*p), clave_media, std::move(*p)});
      }
    }
  }
  return r;
}

// The shared listing for these roots: a copy of the slot's when young enough, else a new one (listed
// without the lock, so two threads may list at once and the later one stays).
std::vector<CarpetaListada> listado_para(const Bases& bases) {
  const std::string clave = clave_de_listado(bases);
  {
    std::lock_guard l(candado_listado);
    if (listado_carpetas.hecho && listado_carpetas.clave == clave &&
        std::chrono::duration_cast<std::chrono::seconds>(reloj::monotono() - listado_carpetas.instante) <=
            vigencia_listado)
      return listado_carpetas.carpetas;
  }
  auto carpetas = listar(bases);
  listados.fetch_add(1);
  std::lock_guard l(candado_listado);
  listado_carpetas = Listado{clave, reloj::monotono(), carpetas, true};
  return carpetas;
}

std::vector<std::string> claves_de_titulo(const tiendas::Juego& juego) {
  auto claves = normalizar_titulo_guardado(juego);
  std::optional<std::string> carpeta;
  if (juego.carpeta)
    carpeta = clave_de_fs(por_componentes(fs::path(*juego.carpeta)));
  for (auto& extra : variantes_extra_de_titulo(claves, carpeta))
    claves.push_back(std::move(extra));
  std::erase_if(claves, [](const std::string& c) { return es_carpeta_generica(c); });
  std::ranges::sort(claves);
  const auto repetidas = std::ranges::unique(claves);
  claves.erase(repetidas.begin(), repetidas.end());
  return claves;
}

}  // namespace

bool tiene_contenido_de_partida(const fs::path& carpeta, int profundidad) {
  std::error_code ec;
  fs::directory_iterator it(carpeta, ec);
  std::size_t vistas = 0;
  for (; !ec && it != fs::directory_iterator() && vistas < tope_entradas_contenido; it.increment(ec), ++vistas) {
    const fs::path ruta = it->path();
    const std::string nombre = texto::minusculas(texto::reparar_utf8(ruta.filename().string()));
    if (nombre.starts_with("crash"))
      continue;
    // The listing's own type answers for all but links (followed, as is_directory does).
    std::error_code e2;
    const bool es_dir = it->is_directory(e2);
    if (es_ruido(nombre, es_dir))
      continue;
    if (!es_dir)
      return true;
    // Three levels below the first folder at most; this also stops a link that loops back.
    if (profundidad <= 2 && tiene_contenido_de_partida(ruta, profundidad + 1))
      return true;
  }
  return false;
}

bool es_carpeta_generica(std::string_view nombre) {
  if (es_nombre_de_proyecto(nombre))
    return true;
  const std::string clave = bd_publica::clave_de_nombre(nombre);
  return std::ranges::find(nombres_genericos_de_raiz, clave) != nombres_genericos_de_raiz.end() ||
         claves_de_carpetas_ajenas().contains(clave);
}

std::vector<std::string> variantes_extra_de_titulo(const std::vector<std::string>& variantes,
                                                   const std::optional<std::string>& carpeta_reducida) {
  std::vector<std::string> r;
  for (const auto& v : variantes) {
    if (v.size() > 2 && v.starts_with("the")) {
      std::string sin = v.substr(3);
      if (texto::longitud(sin) > 3)
        r.push_back(std::move(sin));
    }
  }
  if (carpeta_reducida && texto::longitud(*carpeta_reducida) > 3)
    r.push_back(*carpeta_reducida);
  return r;
}

Subcarpetas::Subcarpetas(const fs::path& carpeta) : carpeta_(carpeta), it_(carpeta, ec_) {}

std::optional<fs::path> Subcarpetas::siguiente() {
  while (!ec_ && it_ != fs::directory_iterator()) {
    fs::path ruta = carpeta_ / it_->path().filename();
    std::error_code ec;
    const bool carpeta = it_->is_directory(ec);  // the listing's type; a link is followed
    it_.increment(ec_);
    if (carpeta)
      return ruta;
  }
  return std::nullopt;
}

std::vector<fs::path> carpetas_candidatas(const tiendas::Juego& juego, const VariablesRuta& variables) {
  const auto claves = claves_de_titulo(juego);
  if (claves.empty())
    return {};
  const auto es_clave = [&](const std::string& c) { return std::ranges::binary_search(claves, c); };
  const auto listado = listado_para(bases_de(variables));
  std::vector<fs::path> instalacion;
  if (juego.carpeta)
    instalacion.emplace_back(*juego.carpeta);
  std::vector<fs::path> r;
  for (const auto& c : listado) {
    if (!es_clave(c.clave))
      continue;
    // Its parent is the game's folder: that one is found directly under a root, or not at all.
    if (c.clave_padre && es_clave(*c.clave_padre))
      continue;
    if (ruta_bajo_alguna(c.ruta, instalacion))
      continue;
    fs::path candidata = c.ruta / "Saved" / "SaveGames";
    if (!es_carpeta(candidata))
      candidata = c.ruta;
    if (tiene_contenido_de_partida(candidata))
      r.push_back(std::move(candidata));
  }
  std::ranges::sort(r);
  const auto repetidas = std::ranges::unique(r);
  r.erase(repetidas.begin(), repetidas.end());
  return r;
}

std::size_t listados_hechos() {
  return listados.load();
}

}  // namespace zidivur::ubicaciones
