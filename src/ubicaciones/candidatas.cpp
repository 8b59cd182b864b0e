#include "ubicaciones/candidatas.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <unordered_set>

#include "nucleo/reloj.h"
#include "nucleo/rutas.h"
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
  const auto unir = [](const std::optional<fs::path>& p, std::initializer_list<std::string_view> partes) {
    if (!p)
      return std::optional<fs::path>{};
    return std::optional<fs::path>(rutas::unir(*p, partes));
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

// The first tope_subcarpetas subfolders of a root, listed once however many roles the root plays: the
// direct roots and those looked into one level further are mostly the same folders, and "My Games" is both
// a root and a folder of Documents.
class SubcarpetasListadas {
 public:
  const std::vector<fs::path>& de(const fs::path& carpeta) {
    if (const auto it = listadas_.find(carpeta.native()); it != listadas_.end())
      return it->second;
    std::vector<fs::path> r;
    Subcarpetas sub(carpeta);
    for (std::size_t n = 0; n < tope_subcarpetas; ++n) {
      auto p = sub.siguiente();
      if (!p)
        break;
      r.push_back(std::move(*p));
    }
    return listadas_.emplace(carpeta.native(), std::move(r)).first->second;
  }

 private:
  std::map<std::string, std::vector<fs::path>> listadas_;  // references handed out stay valid
};

std::vector<CarpetaListada> listar(const Bases& bases) {
  SubcarpetasListadas listadas;
  std::vector<CarpetaListada> r;
  for (const auto& base : bases.a)
    for (const auto& p : listadas.de(base))
      r.push_back({clave_de_fs(p), std::nullopt, p});
  for (const auto& base : bases.b) {
    for (const auto& media : listadas.de(base)) {
      const std::string clave_media = clave_de_fs(media);
      if (clave_media != "mygames" && es_carpeta_generica(texto::reparar_utf8(media.filename().string())))
        continue;
      for (const auto& p : listadas.de(media))
        r.push_back({clave_de_fs(p), clave_media, p});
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
  const auto listado = listados::listar(carpeta);
  if (!listado)
    return false;
  const std::size_t vistas = std::min(listado->entradas.size(), tope_entradas_contenido);
  for (std::size_t i = 0; i < vistas; ++i) {
    const auto& e = listado->entradas[i];
    const std::string nombre = texto::minusculas(texto::reparar_utf8(e.nombre));
    if (nombre.starts_with("crash"))
      continue;
    // The listing's own type answers for all but links (followed, as is_directory does).
    const bool es_dir = listados::es_carpeta(carpeta, e);
    if (es_ruido(nombre, es_dir))
      continue;
    if (!es_dir)
      return true;
    // Three levels below the first folder at most; this also stops a link that loops back.
    if (profundidad <= 2 && tiene_contenido_de_partida(listado->rutas[i], profundidad + 1))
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

Subcarpetas::Subcarpetas(const fs::path& carpeta) : carpeta_(carpeta), listado_(listados::listar(carpeta)) {}

std::optional<fs::path> Subcarpetas::siguiente() {
  while (listado_ && siguiente_ < listado_->entradas.size()) {
    const auto i = siguiente_++;
    if (listados::es_carpeta(carpeta_, listado_->entradas[i]))  // the listing's type; a link is followed
      return listado_->rutas[i];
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
  // A folder met twice (My Games is a root and a folder of Documents) is tested once: the answer is sorted
  // and each folder kept once anyway.
  std::unordered_set<std::string> vistas;
  for (const auto& c : listado) {
    if (!es_clave(c.clave))
      continue;
    // Its parent is the game's folder: that one is found directly under a root, or not at all.
    if (c.clave_padre && es_clave(*c.clave_padre))
      continue;
    if (!vistas.insert(c.ruta.native()).second)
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
