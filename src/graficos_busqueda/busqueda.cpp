/*
 * Finds the graphics settings of an installed game and hands them to the reader of its engine.
 * ruta_ajustes_juego gathers what is already learned about the game and lets archivos_graficos try
 * those files and registry keys first; only if they give nothing does detectar search the disk.
 * That search goes from the particular to the general: known titles, Far Cry, Unreal, Unity,
 * Source and Unreal Engine 3, and the first summary ends it. An empty result from a step passes
 * the turn to the next, except in the last one. The Windows folders are not passed down as
 * arguments, so a game's own prefix has to be put in place before detectar starts.
 */
#include "graficos_busqueda/busqueda.h"

#include <algorithm>
#include <functional>
#include <map>

#include "graficos/carpetas.h"
#include "graficos/lectores.h"
#include "graficos/texto_ajustes.h"
#include "graficos/vocabulario.h"
#include "nucleo/rutas.h"
#include "nucleo/texto.h"
#include "tiendas/steam.h"
#include "ubicaciones/aprendido.h"
#include "ubicaciones/plantillas.h"
#include "ubicaciones/reglas.h"
#include "ubicaciones/seguro.h"
#include "ubicaciones/ubicaciones.h"

namespace zidivur::graficos {
namespace fs = std::filesystem;
namespace {

using Lector = std::optional<ResumenGraficos> (*)(std::string_view, std::string_view);

std::optional<ResumenGraficos> leer_con(const fs::path& ruta, Lector lector) {
  // A file that gives no text and a reader that finds nothing both come out as nullopt, so callers
  // cannot tell them apart.
  const auto texto = leer_texto_bom(ruta);
  if (!texto)
    return std::nullopt;
  return lector(*texto, ruta_a_texto(ruta));
}

// A successful GameUserSettings.ini is completed from the Engine.ini beside it.
void completar_con_engine(ResumenGraficos& r, const fs::path& gus) {
  if (const auto engine = leer_texto_bom(gus.parent_path() / "Engine.ini"))
    nombre_escalado(r, *engine);
}

// Marvel Rivals names its upscaler only in its benchmark reports, as "Key: value(Label)" lines.
void escalado_marvel(ResumenGraficos& r, std::string_view gus) {
  const auto carpeta = carpeta_marvel();
  if (!carpeta)
    return;
  std::map<std::string, std::pair<std::string, std::string>> informe;  // key -> (raw value, label)
  if (const auto csv = mas_reciente(archivos_csv(*carpeta / "Benchmark")))
    if (const auto texto = leer_texto_bom(*csv))
      cada_linea(*texto, [&](std::string_view linea) {
        const auto dos_puntos = linea.find(": ");
        if (dos_puntos == std::string_view::npos)
          return;
        // The key goes in as the name and the rest of the line as the text with the parenthesis.
        // In the result, etiqueta is the key, nombre the raw value and valor the label inside the
        // parenthesis. A key repeated in the report keeps its last line.
        if (auto p = partir_nombre_parentesis(linea.substr(0, dos_puntos), linea.substr(dos_puntos + 2)))
          informe[std::move(p->etiqueta)] = {std::move(p->nombre), std::move(p->valor)};
      });
  // Cleared before the report is judged, so with no report, or one that does not match, the
  // summary names no upscaler.
  r.escalado.reset();
  const auto modo = informe.find("AntiAliasingSuperSamplingMode");
  // The report tells of the moment of the benchmark. It is believed only while the settings file
  // still holds the same raw value; after a change in the game its label would be out of date.
  if (modo == informe.end() || valor_clave_texto(gus, "AntiAliasingSuperSamplingMode") != modo->second.first)
    return;
  std::string escalado(quitar_marca_gpu(modo->second.second));
  const auto calidad = informe.find("SSMode");
  // The same check for the quality mode, which the report and the settings file call by different
  // names. If it fails, the upscaler is shown without its mode.
  if (calidad != informe.end() && valor_clave_texto(gus, "SuperSamplingQuality") == calidad->second.first)
    escalado += " (" + texto::minusculas(calidad->second.second) + ")";
  r.escalado = std::move(escalado);
}

// Steps 6 of the engine search: the one Unreal file found decides whether Unreal answers.
std::optional<ResumenGraficos> leer_unreal_hallado(const fs::path& gus) {
  // Kept in a variable of its own, not read through leer_con, because the text is needed again
  // below for the section test and for the raw values.
  const auto texto = leer_texto_bom(gus).value_or(std::string());
  auto r = leer_graficos_unreal(texto, ruta_a_texto(gus));
  if (!r)
    return std::nullopt;
  completar_con_engine(*r, gus);
  // Must follow completar_con_engine: escalado_marvel discards whatever upscaler was named before
  // it, Engine.ini's included.
  if (texto.find("[/Script/Marvel.MarvelGameUserSettings]") != std::string::npos)
    escalado_marvel(*r, texto);
  return r;
}

std::optional<fs::path> documentos_my_games(const std::optional<fs::path>& perfil) {
  if (!perfil)
    return std::nullopt;
  return *perfil / "Documents" / "My Games";
}

// normal is the title as palabra_normalizada leaves it, which is why the names below have neither
// spaces nor capitals. An empty result lets detectar go on with the general search.
std::optional<ResumenGraficos> titulo_conocido(std::string_view normal, const fs::path& perfil, const fs::path& local) {
  static constexpr std::string_view gta[] = {"gtav", "gtavenhanced", "grandtheftautovenhanced",
                                             "grandtheftautovlegacy", "grandtheftautov"};
  // Compared whole, while the two titles further down match as part of a longer name, as with a
  // special edition.
  if (std::ranges::find(gta, normal) != std::end(gta)) {
    // "gtavenhanced" reads from "GTAV Enhanced"; the titles without that word share "GTA V".
    const char* carpeta = normal.find("enhanced") != std::string_view::npos ? "GTAV Enhanced" : "GTA V";
    return leer_con(perfil / "Documents" / "Rockstar Games" / carpeta / "settings.xml", leer_graficos_rage);
  }
  if (normal.find("cyberpunk2077") != std::string_view::npos)
    return leer_con(local / "CD Projekt Red" / "Cyberpunk 2077" / "UserSettings.json", leer_graficos_redengine4);
  if (normal.find("witcher3") != std::string_view::npos)
    if (const auto archivo = archivo_redengine3(perfil / "Documents" / "The Witcher 3"))
      return leer_con(*archivo, leer_graficos_redengine3);
  return std::nullopt;
}

std::optional<ResumenGraficos> far_cry(std::string_view nombre, const fs::path& my_games) {
  // The first folder of the game that holds a profile decides, even if it then cannot be read;
  // later folders are looked at only when this one has none.
  for (const auto& g : carpetas_del_juego(my_games, nombre)) {
    // Listed first: the listing then tells whether the folder's own GamerProfile.xml is there.
    const auto hijas = entradas(g);
    std::vector<fs::path> candidatos;
    if (es_archivo(g / "GamerProfile.xml"))
      candidatos.push_back(g / "GamerProfile.xml");
    for (const auto& e : hijas)
      if (es_archivo(e / "GamerProfile.xml"))
        candidatos.push_back(e / "GamerProfile.xml");
    // The profile may lie in the folder itself or one level down, and the most recent wins. The
    // list is known not to be empty here, which the dereference relies on.
    if (!candidatos.empty())
      return leer_con(*mas_reciente(std::move(candidatos)), leer_graficos_dunia);
  }
  return std::nullopt;
}

// An Unreal project folder of the install folder: Binaries/Win64 and Content, not the engine's own.
std::optional<fs::path> proyecto_unreal(const fs::path& carpeta) {
  for (const auto& e : entradas(carpeta))
    if (e.filename() != "Engine" && es_carpeta(e) && es_carpeta(rutas::unir(e, {"Binaries", "Win64"})) &&
        es_carpeta(rutas::unir(e, "Content")))
      return e.filename();
  return std::nullopt;
}

// The game's known save and settings locations: asked of the save code only when the search gets that far,
// since making that list costs more than the rest of the search.
using Conocidas = std::function<const std::vector<std::string>&()>;

std::optional<fs::path> buscar_unreal(std::string_view nombre, const std::optional<std::string>& carpeta,
                                      const Conocidas& conocidas, const std::optional<fs::path>& local,
                                      const std::optional<fs::path>& my_games) {
  // Three attempts, from the surest to the loosest: the project name found in the install folder,
  // the known locations, and last the folders that resemble the game's title. The first file found
  // ends the search.
  if (carpeta)
    if (const auto p = proyecto_unreal(*carpeta))
      for (const auto& base : {local, my_games, std::optional<fs::path>(*carpeta)})
        if (base)
          if (auto g = buscar_game_user_settings(*base / *p))
            return g;
  // The costly list is made at this call, so the attempt above has to stay before it.
  for (const auto& l : conocidas()) {
    fs::path x(l);
    // Tries the location itself and up to three parents. From /a/Saved/SaveGames/1 the fourth try
    // is /a, the folder where buscar_game_user_settings can see "Saved".
    for (int i = 0; i < 4; ++i) {
      if (auto g = buscar_game_user_settings(x))
        return g;
      // Stops at the root, where parent_path gives the same path again.
      if (!x.has_relative_path() || x.parent_path() == x)
        break;
      x = x.parent_path();
    }
  }
  for (const auto& base : {local, my_games})
    if (base)
      for (const auto& c : carpetas_del_juego(*base, nombre))
        if (auto g = buscar_game_user_settings(c))
          return g;
  return std::nullopt;
}

// The first "_Data" folder decides: its app.info names the company and the product.
std::optional<ResumenGraficos> unity(const fs::path& carpeta) {
  for (const auto& e : entradas(carpeta)) {
    if (!nombre_de(e).ends_with("_Data") || !es_carpeta(e))
      continue;
    const auto info = leer_texto_bom(e / "app.info");
    // Without a readable app.info the search ends here; no second "_Data" folder is tried.
    if (!info)
      return std::nullopt;
    const auto salto = info->find('\n');
    // Both lines are required: the company is the first and the product the second. A file that
    // ends right after the first line break has no product.
    if (salto == std::string::npos || salto + 1 >= info->size())
      return std::nullopt;
    const std::string_view resto = std::string_view(*info).substr(salto + 1);
    auto empresa = std::string_view(*info).substr(0, salto);
    auto producto = resto.substr(0, resto.find('\n'));
    // A file with Windows line ends leaves a "\r" on each line, which would otherwise become part
    // of the registry key's name.
    if (empresa.ends_with('\r'))
      empresa.remove_suffix(1);
    if (producto.ends_with('\r'))
      producto.remove_suffix(1);
    return leer_registro_wine(texto::recortar(empresa), texto::recortar(producto));
  }
  return std::nullopt;
}

std::optional<ResumenGraficos> source(const std::optional<std::string>& carpeta,
                                      const std::optional<std::string>& app_steam) {
  // Steam's per-user files come first, the most recent of them; the install folder is asked only
  // if they yield no file.
  std::optional<fs::path> video;
  if (app_steam)
    if (const auto raiz = tiendas::ruta_steam())
      video = mas_reciente(videos_txt(*raiz / "userdata", *app_steam));
  // Older Source games keep video.txt in the install folder's mod folder even when Steam runs them.
  if (!video && carpeta)
    for (const auto& e : entradas(*carpeta))
      if (auto v = rutas::unir(e, {"cfg", "video.txt"}); es_archivo(v)) {
        video = std::move(v);
        break;
      }
  return video ? leer_con(*video, leer_graficos_cs2) : std::nullopt;
}

// The first *systemsettings.ini under My Games/<game>/<any>/Config decides.
std::optional<std::optional<ResumenGraficos>> unreal3(std::string_view nombre, const fs::path& my_games) {
  // Two levels of optional: the outer one is empty when no such file exists, the inner one when
  // the file was found but gave no summary. detectar returns the inner value as it is, so a file
  // that cannot be read still ends the search.
  for (const auto& g : carpetas_del_juego(my_games, nombre))
    for (const auto& e : entradas(g))
      for (const auto& x : entradas(e / "Config"))
        if (texto::minusculas(nombre_de(x)).ends_with("systemsettings.ini"))
          return leer_con(x, leer_graficos_ue3);
  return std::nullopt;
}

// "HKCU\Software\<company>\<product…>".
std::optional<std::pair<std::string_view, std::string_view>> empresa_producto(std::string_view clave) {
  constexpr std::string_view prefijo = "HKCU\\Software\\";
  if (!clave.starts_with(prefijo))
    return std::nullopt;
  // "HKCU\Software\Estudio\Juego" gives "Estudio" and "Juego"; further backslashes stay in the
  // product. A key that stops at the company gives nullopt. Both views point into clave, which has
  // to outlive them.
  const auto resto = clave.substr(prefijo.size());
  const auto barra = resto.find('\\');
  if (barra == std::string_view::npos)
    return std::nullopt;
  return std::pair(resto.substr(0, barra), resto.substr(barra + 1));
}

}  // namespace

// Expects the folder that holds "Saved", not "Saved" itself, and looks for Config/<any
// folder>/GameUserSettings.ini below it.
std::optional<fs::path> buscar_game_user_settings(const fs::path& carpeta) {
  const auto hijas = entradas(carpeta);
  std::vector<fs::path> configuraciones;
  for (const auto& e : hijas) {
    const auto n = texto::minusculas(nombre_de(e));
    if (n == "saved" || n.starts_with("saved_"))
      configuraciones.push_back(rutas::unir(e, "Config"));
  }
  // Only without a "Saved" folder of its own is a store's folder entered, and then each of its
  // subfolders is tried whatever its name.
  if (configuraciones.empty()) {
    static constexpr std::string_view tiendas_[] = {"steam", "epic", "egs", "epicgames", "wingdk", "xbox",
                                                    "gog", "microsoft"};
    for (const auto& e : hijas)
      if (std::ranges::find(tiendas_, texto::minusculas(nombre_de(e))) != std::end(tiendas_))
        for (const auto& s : entradas(e))
          configuraciones.push_back(rutas::unir(s, "Config"));
  }
  std::vector<fs::path> candidatos;
  for (const auto& c : configuraciones)
    for (const auto& e : entradas(c))
      if (auto gus = rutas::unir(e, "GameUserSettings.ini"); es_archivo(gus))
        candidatos.push_back(std::move(gus));
  // Several platforms or copies may each have left a file; the one last written is taken as the
  // one in use.
  return mas_reciente(std::move(candidatos));
}

std::optional<ResumenGraficos> archivos_graficos(const std::vector<std::string>& aprendidos,
                                                 const std::vector<std::string>& guardado) {
  // The reader is chosen by the file's name alone. A file whose reader gives nothing does not stop
  // the loop, so the order of the list decides only among those that can be read.
  for (const auto& texto_ruta : aprendidos) {
    const fs::path ruta(texto_ruta);
    // A path that ends in a separator has no file name to judge by.
    if (ruta.filename().empty())
      continue;
    const auto nombre = texto::minusculas(nombre_de(ruta));
    std::optional<ResumenGraficos> r;
    if (nombre == "gameusersettings.ini") {
      r = leer_con(ruta, leer_graficos_unreal);
      if (r)
        completar_con_engine(*r, ruta);
    } else if (nombre.size() >= 18 && nombre.ends_with("systemsettings.ini")) {
      r = leer_con(ruta, leer_graficos_ue3);
    } else if (nombre == "dx12user.settings" || nombre == "user.settings") {
      // Either name leads to the same question put to the folder, so the file read may be the
      // neighbour of the one learned.
      if (const auto archivo = archivo_redengine3(ruta.parent_path()))
        r = leer_con(*archivo, leer_graficos_redengine3);
    } else if (nombre == "video.txt") {
      r = leer_con(ruta, leer_graficos_cs2);
    }
    if (r)
      return r;
  }
  // The list may mix in entries that are no registry keys; empresa_producto turns those away by
  // their prefix.
  for (const auto& clave : guardado)
    if (const auto partes = empresa_producto(clave))
      if (auto r = leer_registro_wine(partes->first, partes->second))
        return r;
  return std::nullopt;
}

namespace {

std::optional<ResumenGraficos> detectar(std::string_view nombre, const std::optional<std::string>& carpeta,
                                        const Conocidas& conocidas, const std::optional<std::string>& app_steam) {
  // A named object, so it lives until detectar returns; an unnamed one would be gone at the end of
  // this line.
  const listados::UnaMirada una_mirada;
  // These folders are asked for once, at the start, so a CarpetasWindowsDelJuego has to exist
  // before the call to have any effect on them.
  const auto perfil = perfil_windows();
  const auto local = appdata_local_windows();
  const auto my_games = documentos_my_games(perfil);
  const auto normal = palabra_normalizada(nombre);

  if (perfil && local)
    if (auto r = titulo_conocido(normal, *perfil, *local))
      return r;
  // Sequels such as "farcry5" enter; the bare title of the first game is left to the general
  // search.
  if (my_games && normal.starts_with("farcry") && normal != "farcry")
    if (auto r = far_cry(nombre, *my_games))
      return r;
  // A file that is found but gives no summary does not end the search: Unity and the rest still
  // get their turn.
  if (const auto gus = buscar_unreal(nombre, carpeta, conocidas, local, my_games))
    if (auto r = leer_unreal_hallado(*gus))
      return r;
  if (carpeta)
    if (auto r = unity(*carpeta))
      return r;
  if (auto r = source(carpeta, app_steam))
    return r;
  if (my_games)
    if (auto decidido = unreal3(nombre, *my_games))
      return *decidido;
  return std::nullopt;
}

}  // namespace

std::optional<ResumenGraficos> detectar_ajustes_juego(std::string_view nombre, const std::optional<std::string>& carpeta,
                                                      const std::vector<std::string>& conocidas,
                                                      const std::optional<std::string>& app_steam) {
  // The written return type matters: without it the lambda would return a copy, and the reference
  // promised by Conocidas would be left pointing at a destroyed temporary.
  return detectar(nombre, carpeta, [&]() -> const std::vector<std::string>& { return conocidas; }, app_steam);
}

std::optional<ResumenGraficos> ruta_ajustes_juego(const tiendas::Juego& juego) {
  const auto variables = ubicaciones::resolver_prefijo_juego(juego);
  // Empty means not asked yet, which is different from a list that was made and came out empty;
  // the list is therefore built at most once.
  std::optional<std::vector<std::string>> conocidas;
  const Conocidas ubicaciones_conocidas = [&]() -> const std::vector<std::string>& {
    if (!conocidas) {
      conocidas.emplace();
      for (auto& u : ubicaciones::ubicaciones_a_copiar(juego, variables))
        if (!ubicaciones::es_clave_hkcu(u.ruta))
          conocidas->push_back(std::move(u.ruta));
    }
    return *conocidas;
  };
  // Other stores have ids of their own, which would mean nothing among Steam's user folders.
  const std::optional<std::string> app =
      juego.tienda == tiendas::Tienda::steam ? std::optional(juego.id_tienda) : std::nullopt;

  std::vector<std::string> aprendidos;
  {
    // The braces limit how long the learned data stays held: the list is copied and the hold ends
    // before the disk is touched below.
    const auto aprendido = ubicaciones::bloquear_aprendido();
    if (const auto it = aprendido->juegos.find(juego.id); it != aprendido->juegos.end())
      aprendidos = it->second.archivos_config;
  }
  std::erase_if(aprendidos, [](const std::string& r) { return !es_archivo(r); });
  // archivos_graficos returns the first readable file, so a fixed order makes the answer the same
  // on each run.
  std::ranges::sort(aprendidos);

  auto guardado = ubicaciones::ubicaciones_aprendidas(juego);
  for (auto& clave : ubicaciones::resolver_reglas_guardado(juego, variables).claves_registro)
    guardado.push_back(std::move(clave));
  // std::unique removes only neighbours that are equal, so the sort has to come first.
  std::ranges::sort(guardado);
  guardado.erase(std::unique(guardado.begin(), guardado.end()), guardado.end());

  if (auto r = archivos_graficos(aprendidos, guardado))
    return r;

  const auto casa = texto::buscar_variable(variables.variables, "<home>");
  const auto local = texto::buscar_variable(variables.variables, "<winLocalAppData>");
  // Both folders are needed: with either one missing or empty, the search runs with the usual
  // Windows folders.
  if (casa && local && !casa->empty() && !local->empty()) {
    // Has to stay alive during the call below, since detectar receives no folders and asks for
    // them itself.
    const CarpetasWindowsDelJuego del_prefijo(*casa, *local);
    return detectar(juego.nombre, juego.carpeta, ubicaciones_conocidas, app);
  }
  return detectar(juego.nombre, juego.carpeta, ubicaciones_conocidas, app);
}

}  // namespace zidivur::graficos
