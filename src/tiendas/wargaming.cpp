/*
 * Finds installed Wargaming titles by walking two levels below the Game Center's apps folder and
 * reading each regular file there as a pointer to a game folder. The XML files in that folder then
 * decide whether the game counts as installed and which title it is. A pointer that fails a check
 * gives nothing and the walk goes on, so one bad entry doesn't hide the other games.
 */
#include "tiendas/wargaming.h"

#include <cstdlib>
#include <filesystem>
#include <unordered_set>

#include "nucleo/ajenos.h"
#include "nucleo/texto.h"
#include "tiendas/ejecutable.h"
#include "tiendas/lector_seguro.h"

namespace zidivur::tiendas {
namespace fs = std::filesystem;

namespace {

// Keys are upper case without a dot, because titulo_wargaming compares them with an upper-cased
// prefix; a key written otherwise would never match.
constexpr std::pair<std::string_view, TituloWargaming> titulos[] = {
    {"WOT", {"World of Tanks", "WorldOfTanks.exe"}},
    {"WOWS", {"World of Warships", "WorldOfWarships.exe"}},
    {"WOWP", {"World of Warplanes", "WorldOfWarplanes.exe"}},
};

// The Game Center's files are small; more than this is not one of them.
constexpr std::size_t limite_xml = std::size_t{1} << 20;

std::optional<Juego> juego_de_apunte(const fs::path& apunte) {
  const auto contenido = ajenos::leer_texto(apunte, limite_xml);
  if (!contenido)
    return std::nullopt;
  std::string_view v = texto::recortar(*contenido);
  while (!v.empty() && (v.back() == '\\' || v.back() == '/'))
    v.remove_suffix(1);
  const fs::path carpeta{std::string(v)};
  const auto info = ajenos::leer_texto(carpeta / "game_info.xml", limite_xml);
  // A missing tag gives an empty optional, which differs from "true", so an absent or unclosed
  // "installed" rejects the game too.
  if (!info || valor_etiqueta_xml(*info, "installed") != "true")
    return std::nullopt;
  // A missing app_type.xml becomes empty text and passes: an explicit "incomplete" is needed to
  // reject the game here.
  const auto tipo = ajenos::leer_texto(carpeta / "app_type.xml", limite_xml).value_or("");
  if (valor_etiqueta_xml(tipo, "app_type") == "incomplete")
    return std::nullopt;
  const auto id = valor_etiqueta_xml(*info, "id");
  const auto titulo = id ? titulo_wargaming(*id) : std::nullopt;
  if (!titulo)
    return std::nullopt;
  std::optional<fs::path> exe = carpeta / std::string(titulo->ejecutable);
  std::error_code ec;
  // The table's executable is tried first; when it isn't a regular file in the folder,
  // exe_principal picks one, and without either the game is dropped.
  if (!fs::is_regular_file(*exe, ec))
    exe = exe_principal(carpeta);
  if (!exe)
    return std::nullopt;
  Juego j;
  // The lower-case id lets differently cased pointers meet as duplicates, while id_tienda keeps
  // the file's spelling: "WOT.EU" gives "wargaming:wot.eu" and "WOT.EU".
  j.id = "wargaming:" + texto::minusculas(*id);
  j.tienda = Tienda::wargaming;
  j.id_tienda = *id;
  j.nombre = std::string(titulo->nombre);
  j.carpeta = carpeta.string();
  j.instalado = true;
  j.lanzador = Ejecutable{exe->string(), carpeta.string(), {}};
  return j;
}

}  // namespace

std::optional<std::string> valor_etiqueta_xml(std::string_view xml, std::string_view etiqueta) {
  const auto abre = "<" + std::string(etiqueta) + ">";
  const auto cierra = "</" + std::string(etiqueta) + ">";
  // The opening tag must match exactly, so one with attributes or other letter case isn't found.
  const auto inicio = xml.find(abre);
  if (inicio == std::string_view::npos)
    return std::nullopt;
  const auto desde = inicio + abre.size();
  const auto fin = xml.find(cierra, desde);
  if (fin == std::string_view::npos)
    return std::nullopt;
  return std::string(texto::recortar(xml.substr(desde, fin - desde)));
}

std::optional<TituloWargaming> titulo_wargaming(std::string_view id_juego) {
  // Without a dot, find gives npos and substr takes the whole id, so "wot" and "wot.eu" both
  // become "WOT".
  const auto prefijo = texto::mayusculas(id_juego.substr(0, id_juego.find('.')));
  for (const auto& [clave, t] : titulos)
    if (clave == prefijo)
      return t;
  return std::nullopt;
}

std::vector<Juego> juegos_wargaming() {
  return sin_excepciones([&]() -> std::vector<Juego> {
    const char* datos = std::getenv("ProgramData");
    if (!datos)
      return {};
    // The Game Center's own relative path, with its Windows separator: one component on Linux.
    const auto apps = fs::path(datos) / "Wargaming.net\\GameCenter" / "apps";
    std::vector<Juego> r;
    std::unordered_set<std::string> ids;
    std::error_code ec;
    fs::directory_iterator it(apps, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
      // Inner errors have their own codes: sharing ec would let one unreadable subfolder end the
      // outer loop.
      std::error_code ec_e;
      if (!it->is_directory(ec_e))
        continue;
      fs::directory_iterator dentro(it->path(), ec_e);
      for (; !ec_e && dentro != fs::directory_iterator(); dentro.increment(ec_e)) {
        std::error_code ec_f;
        if (!dentro->is_regular_file(ec_f))
          continue;
        // The insert runs only for a valid game, and the first pointer with a given id wins.
        if (auto j = juego_de_apunte(dentro->path()); j && ids.insert(j->id).second)
          r.push_back(std::move(*j));
      }
    }
    return r;
  });
}

}  // namespace zidivur::tiendas
