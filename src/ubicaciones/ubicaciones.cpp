#include "ubicaciones/ubicaciones.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <optional>

#include "bd_publica/reglas.h"
#include "nucleo/archivos.h"
#include "nucleo/texto.h"
#include "ubicaciones/aprendido.h"
#include "ubicaciones/candidatas.h"
#include "ubicaciones/filtro.h"
#include "ubicaciones/motores.h"
#include "ubicaciones/plantillas.h"
#include "ubicaciones/reglas.h"
#include "ubicaciones/reglas_nube.h"
#include "ubicaciones/seguro.h"

namespace zidivur::ubicaciones {

namespace fs = std::filesystem;

namespace {

// Folders of publishers that hold one folder per game: below them the game's folder is two levels deep.
constexpr std::array<std::string_view, 21> carpetas_de_editor = {
    "my games", "rockstar games", "klei", "paradox interactive", "electronic arts", "square enix", "bioware",
    "ubisoft", "bethesda softworks", "cd projekt red", "eidos montreal", "sega", "bandai namco", "capcom",
    "2k games", "techland", "warner bros. interactive entertainment", "activision", "codemasters",
    "kalypso media", "thq nordic"};

std::string bajo(std::string_view texto) {
  return texto::minusculas(texto::reparar_utf8(texto));
}

// Lowered, with "\" for "/": the form cloud paths and their roots are compared in.
std::string clave_barras(std::string_view texto) {
  std::string r = bajo(texto);
  std::ranges::replace(r, '/', '\\');
  return r;
}

// Strictly inside: the other's comparison key followed by a separator begins this one's.
bool dentro_estricto(const std::string& clave, const std::string& otra) {
  return !otra.empty() && clave.size() > otra.size() && clave.starts_with(otra) && clave[otra.size()] == '\\';
}

bool iguales_sin_caso_ascii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::ranges::equal(a, b, [](char x, char y) {
           const auto baja = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return baja(x) == baja(y);
         });
}

// The pieces of a text split at "/" and at "\", empty ones included.
std::vector<std::string_view> trozos(std::string_view texto) {
  std::vector<std::string_view> r;
  std::size_t desde = 0;
  for (std::size_t i = 0; i <= texto.size(); ++i)
    if (i == texto.size() || texto[i] == '/' || texto[i] == '\\') {
      r.push_back(texto.substr(desde, i - desde));
      desde = i + 1;
    }
  return r;
}

// The roots a cloud path is traced back to its game's folder from, in their order (ties go to the later).
std::vector<std::string> raices_de_config(const VariablesRuta& v) {
  const auto valor = [&](std::string_view token) {
    return clave_barras(buscar_variable_no_vacia(v.variables, token).value_or(""));
  };
  const std::string documentos = valor("<winDocuments>"), casa = valor("<home>");
  std::vector<std::string> r;
  const auto poner = [&](const std::string& base, std::string_view resto) {
    if (!base.empty())
      r.push_back(base + std::string(resto));
  };
  poner(documentos, "\\my games");
  poner(documentos, "");
  poner(casa, "\\saved games");
  poner(valor("<winAppData>"), "");
  poner(valor("<winLocalAppData>"), "");
  poner(casa, "\\appdata\\locallow");
  poner(valor("<winProgramData>"), "");
  poner(casa, "");
  return r;
}

// The game's own folder a cloud path lies in, or nothing when it cannot be told or the path is that
// folder or above it.
std::optional<std::string> carpeta_del_juego_de_nube(const std::string& ruta, const std::vector<std::string>& raices,
                                                     const std::optional<std::string>& instalacion) {
  const std::string clave = clave_barras(ruta);
  // Steam's per-user cloud folders hold no settings of the game's own.
  if (clave.find("\\userdata\\") != std::string::npos)
    return std::nullopt;
  if (instalacion) {
    const std::string propia = clave_barras(*instalacion);
    if (clave == propia || dentro_estricto(clave, propia))
      return std::nullopt;
  }
  const std::string* raiz = nullptr;
  for (const auto& r : raices)
    if (dentro_estricto(clave, r) && (!raiz || r.size() >= raiz->size()))
      raiz = &r;
  if (!raiz)
    return std::nullopt;
  const auto resto = trozos(std::string_view(clave).substr(raiz->size() + 1));
  const bool dos = std::ranges::find(carpetas_de_editor, resto.front()) != carpetas_de_editor.end() ||
                   raiz->ends_with("locallow");
  const std::size_t piezas_juego = dos ? 2 : 1;
  if (resto.size() <= piezas_juego)
    return std::nullopt;
  const std::size_t tomar = static_cast<std::size_t>(std::ranges::count(*raiz, '\\')) + piezas_juego;
  const auto propios = trozos(ruta);
  if (propios.size() < tomar + 1)
    return std::nullopt;
  std::string carpeta;
  for (std::size_t i = 0; i <= tomar; ++i) {
    if (i > 0)
      carpeta += '/';
    carpeta += propios[i];
  }
  return carpeta;
}

std::vector<std::string> config_de_nube(const std::vector<std::string>& nube, const VariablesRuta& variables,
                                        const std::optional<std::string>& instalacion) {
  const auto raices = raices_de_config(variables);
  const std::vector<fs::path> conocidas(nube.begin(), nube.end());
  std::vector<fs::path> acumulado;
  for (const auto& ruta : nube)
    if (const auto carpeta = carpeta_del_juego_de_nube(ruta, raices, instalacion))
      buscar_configuracion(*carpeta, conocidas, 0, acumulado);
  std::vector<std::string> r;
  for (const auto& p : acumulado)
    r.push_back(p.string());
  return r;
}

// One list being merged: each entry with its comparison keys.
class Lista {
 public:
  void poner(std::string ruta, OrigenRuta origen) { entradas_.emplace_back(RutaConOrigen{std::move(ruta), origen}); }

  // Dropped when already listed or inside a listed entry; else what lies inside it goes and it is appended.
  void fusionar(std::string ruta, OrigenRuta origen) {
    Entrada nueva(RutaConOrigen{std::move(ruta), origen});
    for (const auto& e : entradas_)
      if (e.baja == nueva.baja || dentro_estricto(nueva.clave, e.clave))
        return;
    std::erase_if(entradas_, [&](const Entrada& e) { return dentro_estricto(e.clave, nueva.clave); });
    entradas_.push_back(std::move(nueva));
  }

  bool hay(OrigenRuta origen) const {
    return std::ranges::any_of(entradas_, [&](const Entrada& e) { return e.ruta.origen == origen; });
  }

  template <class F>
  void quitar_si(F&& f) {
    std::erase_if(entradas_, [&](const Entrada& e) { return f(e.ruta); });
  }

  std::vector<std::string> claves_de(OrigenRuta origen) const {
    std::vector<std::string> r;
    for (const auto& e : entradas_)
      if (e.ruta.origen == origen)
        r.push_back(e.clave);
    return r;
  }

  std::vector<RutaConOrigen> tomar() && {
    std::vector<RutaConOrigen> r;
    r.reserve(entradas_.size());
    for (auto& e : entradas_)
      r.push_back(std::move(e.ruta));
    return r;
  }

 private:
  struct Entrada {
    explicit Entrada(RutaConOrigen r) : ruta(std::move(r)), baja(bajo(ruta.ruta)), clave(normalizar_ruta(ruta.ruta)) {}
    RutaConOrigen ruta;
    std::string baja;   // the lowered text
    std::string clave;  // normalizar_ruta's form
  };
  std::vector<Entrada> entradas_;
};

const std::vector<std::string>& de_juego(const std::map<std::string, std::vector<std::string>>& mapa,
                                          const std::string& id) {
  static const std::vector<std::string> vacia;
  const auto it = mapa.find(id);
  return it == mapa.end() ? vacia : it->second;
}

// Step B: the store's cloud paths (and their settings), else the guesses unless the user chose folders.
void base_de_tienda(Lista& lista, const tiendas::Juego& juego, const EntradasUbicaciones& e, bool hay_manuales) {
  const bool config = e.ajustes.config;
  if (!e.nube.empty()) {
    for (const auto& ruta : e.nube)
      lista.poner(ruta, OrigenRuta::Partida);
    if (config)
      for (auto& ruta : config_de_nube(e.nube, e.variables, juego.carpeta))
        lista.poner(std::move(ruta), OrigenRuta::Config);
    return;
  }
  if (hay_manuales)
    return;
  const auto candidatas = carpetas_candidatas(juego, e.variables);
  for (const auto& c : candidatas)
    lista.poner(c.string(), OrigenRuta::Probable);
  if (config) {
    CarpetasConfigDePartidas configs(candidatas, candidatas);
    while (auto c = configs.siguiente())
      lista.poner(c->string(), OrigenRuta::Config);
  }
}

// Step D: the learned folders that neither are nor hold nor lie in a cloud save path.
std::vector<std::string> aprendidas_utiles(const tiendas::Juego& juego, const Lista& lista) {
  const auto seguras = lista.claves_de(OrigenRuta::Partida);
  auto aprendidas = ubicaciones_aprendidas(juego);
  std::erase_if(aprendidas, [&](const std::string& a) {
    const std::string clave = normalizar_ruta(a);
    return std::ranges::any_of(seguras, [&](const std::string& s) {
      return clave == s || dentro_estricto(clave, s) || dentro_estricto(s, clave);
    });
  });
  return aprendidas;
}

// Step H: entries whose template the public database marks as wrong for this game go, unless chosen by hand.
void quitar_rechazadas(Lista& lista, const tiendas::Juego& juego, const EntradasUbicaciones& e) {
  const auto rechazadas = bd_publica::rechazadas_de_juego(juego.id, bd_publica::clave_de_nombre(juego.nombre));
  if (rechazadas.empty())
    return;
  const auto& manuales = de_juego(e.ajustes.manuales, juego.id);
  const auto raices = raices_de_token(e.variables);
  std::optional<fs::path> carpeta;
  if (juego.carpeta)
    carpeta = fs::path(*juego.carpeta);
  lista.quitar_si([&](const RutaConOrigen& r) {
    if (r.origen != OrigenRuta::Partida && r.origen != OrigenRuta::Probable && r.origen != OrigenRuta::Aprendida)
      return false;
    if (std::ranges::any_of(manuales, [&](const std::string& m) { return iguales_sin_caso_ascii(m, r.ruta); }))
      return false;
    const auto plantilla = ruta_a_plantilla(raices, r.ruta, carpeta);
    return plantilla && rechazadas.contains(hash_de_plantilla(e.sal, *plantilla));
  });
}

}  // namespace

std::string_view etiqueta_origen(OrigenRuta origen) {
  static constexpr std::array<std::string_view, 6> etiquetas = {"partida", "config",    "probable",
                                                                "manual",  "aprendida", "registro"};
  const auto i = static_cast<std::size_t>(origen);
  return i < etiquetas.size() ? etiquetas[i] : std::string_view{};
}

std::string_view sal_rechazadas() {
  // The build setting holds the two words; the producer's salt ends with a line feed.
  static const std::string sal = std::string(ZIDIVUR_SAL_RECHAZADAS) + "\n";
  return sal;
}

std::string hash_de_plantilla(std::string_view sal, std::string_view plantilla) {
  const std::string datos = std::string(sal) + bajo(plantilla);
  unsigned char resumen[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(resumen, reinterpret_cast<const unsigned char*>(datos.data()), datos.size());
  static constexpr char hex[] = "0123456789abcdef";
  std::string r;
  for (std::size_t i = 0; i < 16; ++i) {
    r += hex[resumen[i] >> 4];
    r += hex[resumen[i] & 0xf];
  }
  return r;
}

std::vector<RutaConOrigen> ubicaciones_con(const tiendas::Juego& juego, const EntradasUbicaciones& e) {
  const bool config = e.ajustes.config;
  // Step A: the user's folders that exist now, in their order.
  std::vector<std::string> manuales;
  for (const auto& m : de_juego(e.ajustes.manuales, juego.id)) {
    std::error_code ec;
    if (fs::exists(m, ec))
      manuales.push_back(m);
  }

  Lista lista;
  base_de_tienda(lista, juego, e, !manuales.empty());

  const auto aprendidas = aprendidas_utiles(juego, lista);
  // What was learned from play replaces what was guessed from the title.
  if (!aprendidas.empty() && lista.hay(OrigenRuta::Probable))
    lista.quitar_si([](const RutaConOrigen& r) {
      return r.origen == OrigenRuta::Config || r.origen == OrigenRuta::Probable;
    });

  std::vector<std::string> config_bd;
  if (config) {
    config_bd = solo_config_aprendidas(juego.id);
    for (auto& p : resolver_reglas_guardado(juego, e.variables).rutas_config)
      config_bd.push_back(p.string());
  }
  const auto registro = rutas_por_motor(juego, e.variables.variables).clave_registro;

  for (const auto& a : aprendidas)
    lista.fusionar(a, OrigenRuta::Aprendida);
  for (auto& c : config_bd)
    lista.fusionar(std::move(c), OrigenRuta::Config);
  if (registro)
    lista.fusionar(*registro, OrigenRuta::Registro);
  for (auto& m : manuales)
    lista.fusionar(std::move(m), OrigenRuta::Manual);

  quitar_rechazadas(lista, juego, e);

  // Whatever named them (a store, the database, what was learned or the user), the user's keys, browser
  // profiles and start-up files are never read into a copy, nor a folder that holds them.
  lista.quitar_si([&](const RutaConOrigen& r) {
    if (r.origen == OrigenRuta::Registro)
      return false;
    // Where the folder leads counts as much as its name: a link to the home holds the user's keys.
    const auto destino = resuelta(fs::path(r.ruta));
    if (ruta_bajo_alguna(r.ruta, e.propias) || ruta_bajo_alguna(destino, resueltas(e.propias)))
      return true;
    const auto vedada = [&](const std::string& clave) {
      return std::ranges::any_of(e.vedadas, [&](const std::string& v) {
        return ruta_dentro_de(clave, v) || ruta_dentro_de(v, clave);
      });
    };
    return vedada(normalizar_ruta(r.ruta)) || vedada(normalizar_ruta(destino));
  });
  return std::move(lista).tomar();
}

std::vector<RutaConOrigen> a_copiar_con(const tiendas::Juego& juego, const EntradasUbicaciones& e) {
  const auto& fuera = de_juego(e.ajustes.sin_copiar, juego.id);
  auto r = ubicaciones_con(juego, e);
  std::erase_if(r, [&](const RutaConOrigen& u) {
    return std::ranges::any_of(fuera, [&](const std::string& f) { return iguales_sin_caso_ascii(f, u.ruta); });
  });
  return r;
}

namespace {

EntradasUbicaciones entradas_de(const tiendas::Juego& juego, VariablesRuta variables) {
  EntradasUbicaciones e;
  e.variables = std::move(variables);
  e.ajustes = leer_ajustes_copias();
  e.nube = rutas_nube_del_juego(juego, e.variables);
  e.propias = carpetas_propias();
  e.vedadas = carpetas_vedadas(e.propias);
  e.sal = std::string(sal_rechazadas());
  return e;
}

}  // namespace

std::vector<RutaConOrigen> ubicaciones_del_juego(const tiendas::Juego& juego) {
  return ubicaciones_con(juego, entradas_de(juego, resolver_prefijo_juego(juego)));
}

std::vector<RutaConOrigen> ubicaciones_a_copiar(const tiendas::Juego& juego) {
  return ubicaciones_a_copiar(juego, resolver_prefijo_juego(juego));
}

std::vector<RutaConOrigen> ubicaciones_a_copiar(const tiendas::Juego& juego, VariablesRuta variables) {
  return a_copiar_con(juego, entradas_de(juego, std::move(variables)));
}

std::vector<fs::path> carpetas_propias() {
  std::vector<fs::path> r{fs::path(carpeta_de_copias()), fs::path(carpeta_por_defecto())};
  // The shell keeps its data and its local data in the same folder.
  if (auto datos = archivos::carpeta_datos())
    r.push_back(std::move(*datos));
  return r;
}

}  // namespace zidivur::ubicaciones
