/*
 * Finds the Proton builds on the disk, ranks them and settles which one runs a given game. Data
 * flows from the tool roots through a scan that drops folders already seen, then into a list with
 * one build per name, newest first. A game's saved choice is looked up in that list by name, and
 * the automatic pick is the fallback. The choices live in a JSON file with an in-process copy
 * behind one mutex. The last part pairs umu's prefix folders with library games and the build each
 * would use.
 */
#include "lanzar/proton.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "nucleo/ajenos.h"
#include "nucleo/archivos.h"
#include "nucleo/texto.h"
#include "tiendas/prefijos.h"
#include "tiendas/steam.h"

namespace zidivur::lanzar {
namespace fs = std::filesystem;
namespace {

// The numbers of a build's name: runs of ASCII digits, each one that fits in 32 bits.
std::vector<std::uint32_t> numeros(std::string_view nombre) {
  std::vector<std::uint32_t> r;
  std::size_t i = 0;
  while (i < nombre.size()) {
    if (nombre[i] < '0' || nombre[i] > '9') {
      ++i;
      continue;
    }
    const auto inicio = i;
    while (i < nombre.size() && nombre[i] >= '0' && nombre[i] <= '9')
      ++i;
    // "GE-Proton9-27" gives {9, 27}. A run above 4294967295 makes from_chars report an error and
    // is skipped whole, so it never enters the comparison as a truncated number.
    std::uint32_t v = 0;
    const auto [_, error] = std::from_chars(nombre.data() + inicio, nombre.data() + i, v);
    if (error == std::errc())
      r.push_back(v);
  }
  return r;
}

// Gives valid UTF-8 whatever bytes the folder's name has. A real U+FFFD takes three bytes, so a
// U+FFFD returned after a step of one byte marks a malformed byte; that byte is replaced, and
// everything else is copied as it was.
std::string nombre_de_carpeta(const fs::path& carpeta) {
  auto nombre = carpeta.filename().string();
  if (!texto::utf8_valido(nombre)) {
    std::string r;
    for (std::size_t pos = 0; pos < nombre.size();) {
      const auto inicio = pos;
      const char32_t c = texto::siguiente_caracter(nombre, pos);
      if (c == U'\uFFFD' && pos == inicio + 1)
        r += "\uFFFD";
      else
        r.append(nombre, inicio, pos - inicio);
    }
    nombre = std::move(r);
  }
  return nombre;
}

// The second word of the "version" file ("<timestamp> <name>"), as the builds write it.
std::optional<std::string> nombre_de_version(const fs::path& carpeta) {
  const auto contenido = ajenos::leer_texto(carpeta / "version", 4096);
  if (!contenido)
    return std::nullopt;
  // For "1700000000 GE-Proton9-27" the words are the number and "GE-Proton9-27". Between two
  // adjacent spaces `antes` equals `inicio`, so no empty word is stored and the count stays right.
  std::vector<std::string_view> palabras;
  std::string_view resto = *contenido;
  std::size_t pos = 0;
  std::size_t inicio = 0;
  while (pos < resto.size()) {
    const auto antes = pos;
    const char32_t c = texto::siguiente_caracter(resto, pos);
    if (texto::es_espacio(c)) {
      if (antes > inicio)
        palabras.push_back(resto.substr(inicio, antes - inicio));
      inicio = pos;
    }
  }
  // The last word has no space after it when the file lacks a final line break.
  if (resto.size() > inicio)
    palabras.push_back(resto.substr(inicio));
  if (palabras.size() < 2)
    return std::nullopt;
  // The words are views into `contenido`, so the result has to be a copy.
  return std::string(palabras[1]);
}

// A trailing slash shows up as an empty last component and is dropped with the "." ones. The root
// "/" stays, so "/a" and "a" remain different.
std::vector<std::string> componentes(const fs::path& p) {
  std::vector<std::string> r;
  for (const auto& c : p) {
    const auto& s = c.native();
    if (!s.empty() && s != ".")
      r.push_back(s);
  }
  return r;
}

// A "proton.json" larger than this is not one of ours.
constexpr std::size_t tamano_maximo_estado = 4u << 20;

// Guards `estado`. An empty optional means the file has not been read yet, which is not the same
// as a map without choices.
std::mutex m_estado;
std::optional<EleccionesProton> estado;

}  // namespace

bool misma_ruta(const fs::path& a, const fs::path& b) {
  return a.native() == b.native() || componentes(a) == componentes(b);
}

std::vector<RaizHerramientas> raices_herramientas() {
  const auto casa = archivos::carpeta_personal();
  if (!casa)
    return {};
  // The order matters: when a build is found twice, the scan keeps the path and tag of the earlier
  // root.
  std::vector<RaizHerramientas> r;
  for (const char* c : {".local/share/Steam/compatibilitytools.d", ".steam/root/compatibilitytools.d",
                        ".var/app/com.valvesoftware.Steam/data/Steam/compatibilitytools.d",
                        ".var/app/com.valvesoftware.Steam/.local/share/Steam/compatibilitytools.d"})
    r.push_back({*casa / c, "steam"});
  for (const char* c : {".config/heroic/tools/proton", ".var/app/com.heroicgameslauncher.hgl/config/heroic/tools/proton"})
    r.push_back({*casa / c, "heroic"});
  if (const auto steam = tiendas::ruta_steam())
    for (const auto& b : tiendas::leer_bibliotecas_steam(*steam))
      r.push_back({b / "steamapps/common", "steam-oficial"});
  return r;
}

std::optional<Proton> carpeta_proton(const fs::path& carpeta) {
  // With an error code, a missing or unreadable entry answers false instead of throwing.
  std::error_code ec;
  if (!fs::is_regular_file(carpeta / "proton", ec))
    return std::nullopt;
  auto nombre = nombre_de_version(carpeta);
  return Proton{nombre ? std::move(*nombre) : nombre_de_carpeta(carpeta), carpeta};
}

bool es_proton_ge(std::string_view nombre) {
  const auto bajo = texto::minusculas(nombre);
  return bajo.find("ge-proton") != std::string::npos || bajo.find("proton-ge") != std::string::npos;
}

int comparar_versiones(std::string_view a, std::string_view b) {
  if (const bool ga = es_proton_ge(a), gb = es_proton_ge(b); ga != gb)
    return ga ? -1 : 1;
  // Reached only when both names are GE or neither is, so a GE build comes before any other,
  // whatever the numbers.
  const bool ea = texto::minusculas(a).find("experimental") != std::string::npos;
  const bool eb = texto::minusculas(b).find("experimental") != std::string::npos;
  if (ea != eb)
    return ea ? -1 : 1;
  // Numbers are compared by value: "GE-Proton9-27" goes before "GE-Proton9-4" because 27 > 4,
  // while a text comparison would reverse them.
  const auto na = numeros(a), nb = numeros(b);
  for (std::size_t i = 0; i < na.size() && i < nb.size(); ++i)
    if (na[i] != nb[i])
      return na[i] > nb[i] ? -1 : 1;
  // With an equal start the longer list wins: {9, 0, 1} goes before {9, 0}.
  if (na.size() != nb.size())
    return na.size() > nb.size() ? -1 : 1;
  return 0;
}

std::vector<ProtonEncontrado> escanear_herramientas() {
  std::vector<ProtonEncontrado> r;
  std::vector<fs::path> canonicas;
  for (const auto& raiz : raices_herramientas()) {
    std::vector<fs::path> hijos;
    std::error_code ec;
    // A root that does not exist sets `ec` and adds nothing, so the roots need no check
    // beforehand.
    for (fs::directory_iterator it(raiz.carpeta, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
      hijos.push_back(it->path());
    // Directory order is unspecified; sorting makes the scan, and so which duplicate survives,
    // repeatable.
    std::sort(hijos.begin(), hijos.end());
    for (const auto& h : hijos) {
      auto p = carpeta_proton(h);
      if (!p)
        continue;
      std::error_code ec2;
      // The resolved path serves only to recognise repeats; the result carries the path as listed.
      // If resolving fails, the listed path is compared instead.
      auto canonica = fs::canonical(h, ec2);
      if (ec2)
        canonica = h;
      // The same build reached through two roots (a link between Steam's folders) counts once.
      if (std::any_of(canonicas.begin(), canonicas.end(), [&](const fs::path& c) { return misma_ruta(c, canonica); }))
        continue;
      canonicas.push_back(canonica);
      r.push_back({std::move(p->nombre), h, raiz.origen});
    }
  }
  return r;
}

// Names must be unique here because a saved choice holds only a name. Repeats are removed before
// sorting, while the roots' order still decides which folder keeps the name.
std::vector<Proton> protones_instalados() {
  std::vector<Proton> r;
  for (auto& p : escanear_herramientas())
    if (std::none_of(r.begin(), r.end(), [&](const Proton& x) { return x.nombre == p.nombre; }))
      r.push_back({std::move(p.nombre), std::move(p.ruta)});
  ordenar_por_version(r);
  return r;
}

std::optional<Proton> proton_automatico(const tiendas::Juego& juego) {
  // A game that Heroic side-loaded keeps the build Heroic set up for it.
  if (const auto heroic = tiendas::prefijo_sideload_heroic(juego); heroic && heroic->carpeta_proton)
    if (auto p = carpeta_proton(*heroic->carpeta_proton))
      return p;
  // Also reached when the folder that Heroic recorded no longer holds a build.
  auto todos = protones_instalados();
  if (todos.empty())
    return std::nullopt;
  return std::move(todos.front());
}

std::optional<Proton> buscar_proton(const tiendas::Juego& juego) {
  // This is a copy, so the mutex is free again during the disk scan. A saved choice is tried
  // before the build Heroic set up.
  const auto elecciones = leer_estado_proton();
  if (const auto it = elecciones.find(juego.id); it != elecciones.end()) {
    auto todos = protones_instalados();
    // A choice of a build that has gone stays in the file; the game runs with the automatic one meanwhile.
    for (auto& p : todos)
      if (p.nombre == it->second)
        return std::move(p);
  }
  return proton_automatico(juego);
}

// The mutex is not recursive, and reading, saving and forgetting the choices each lock it, so a
// thread that holds it must not call them.
std::mutex& bloqueo_estado_proton() {
  return m_estado;
}

std::optional<fs::path> ruta_estado_proton() {
  return archivos::ruta_datos("proton.json");
}

EleccionesProton leer_estado_proton() {
  // Held through the whole first read, so two threads arriving together do not both load the file
  // or move it aside.
  std::lock_guard l(m_estado);
  if (estado)
    return *estado;
  EleccionesProton mapa;
  if (const auto ruta = ruta_estado_proton()) {
    const auto lectura = archivos::leer_texto_con_reintentos(*ruta);
    if (lectura.estado == archivos::Estado::ilegible || lectura.estado == archivos::Estado::danado) {
      archivos::apartar_danado(*ruta, lectura.motivo);
    } else if (lectura.estado == archivos::Estado::leido) {
      // The size limit, 4u << 20 = 4194304 bytes, is checked before parsing, and a larger file
      // takes the same path as one that does not parse.
      auto leido = lectura.texto.size() > tamano_maximo_estado
                       ? Resultado<EleccionesProton>(fallo("demasiado grande"))
                       : json::leer_registro<EleccionesProton>(lectura.texto);
      if (leido)
        mapa = std::move(*leido);
      else
        archivos::apartar_danado(*ruta, leido.error());
    }
  }
  // An empty map is remembered too, so a missing or rejected file is not tried again until the
  // copy is forgotten.
  estado = mapa;
  return mapa;
}

bool guardar_estado_proton(const EleccionesProton& elecciones) {
  const auto ruta = ruta_estado_proton();
  if (!ruta)
    return false;
  auto j = json::Valor::object();
  for (const auto& [id, nombre] : elecciones)
    j[id] = nombre;
  if (!archivos::escribir_atomico(*ruta, json::bonito(j)))
    return false;
  // The copy changes only after the write succeeded, so later reads never show a choice that was
  // not saved.
  std::lock_guard l(m_estado);
  estado = elecciones;
  return true;
}

void olvidar_estado_proton() {
  std::lock_guard l(m_estado);
  estado.reset();
}

std::optional<fs::path> carpeta_destino_proton() {
  // The home folder is required even when Steam is found elsewhere. The folder returned may not
  // exist yet; nothing is created here.
  const auto casa = archivos::carpeta_personal();
  if (!casa)
    return std::nullopt;
  if (const auto steam = tiendas::ruta_steam())
    return *steam / "compatibilitytools.d";
  return *casa / ".local/share/Steam/compatibilitytools.d";
}

std::optional<fs::path> raiz_umu() {
  const auto casa = archivos::carpeta_personal();
  if (!casa)
    return std::nullopt;
  return *casa / "Games/umu";
}

bool arranca_con_proton(const tiendas::Juego& juego) {
  // get_if gives null for a game with another kind of launcher, which then answers false.
  const auto* e = std::get_if<tiendas::Ejecutable>(&juego.lanzador);
  return e && tiendas::es_exe(e->ruta);
}

std::vector<PrefijoUmu> prefijos_umu(const std::vector<tiendas::Juego>& juegos) {
  const auto raiz = raiz_umu();
  if (!raiz)
    return {};
  // Each game's prefix is resolved once, before the folders are walked. The pointers refer to
  // `juegos`, which must stay unchanged during the call.
  std::vector<std::pair<const tiendas::Juego*, fs::path>> con_prefijo;
  for (const auto& j : juegos)
    if (arranca_con_proton(j))
      if (auto p = tiendas::resolver_prefijo_umu(j))
        con_prefijo.emplace_back(&j, std::move(*p));
  std::vector<PrefijoUmu> r;
  std::error_code ec;
  for (fs::directory_iterator it(*raiz, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code ec_tipo;
    // The entry's own type: a link to a folder elsewhere is no prefix of ours.
    if (!it->is_directory(ec_tipo) || ec_tipo || it->is_symlink(ec_tipo) || ec_tipo)
      continue;
    // The texts are repaired to valid UTF-8 for the record, while the match below uses the
    // untouched path, since a repaired one might no longer equal the game's.
    PrefijoUmu p{texto::reparar_utf8(it->path().filename().native()), texto::reparar_utf8(it->path().native()), {}, {}, {}};
    for (const auto& [j, ruta] : con_prefijo)
      if (misma_ruta(ruta, it->path())) {
        p.juego_id = j->id;
        p.juego_nombre = j->nombre;
        if (auto proton = buscar_proton(*j))
          p.proton = std::move(proton->nombre);
        // The first matching game wins when several share a prefix.
        break;
      }
    r.push_back(std::move(p));
  }
  return r;
}

void ordenar_prefijos(std::vector<PrefijoUmu>& prefijos) {
  std::stable_sort(prefijos.begin(), prefijos.end(), [](const PrefijoUmu& a, const PrefijoUmu& b) {
    return texto::minusculas(a.nombre) < texto::minusculas(b.nombre);
  });
}

}  // namespace zidivur::lanzar
