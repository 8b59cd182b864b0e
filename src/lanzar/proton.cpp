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
    std::uint32_t v = 0;
    const auto [_, error] = std::from_chars(nombre.data() + inicio, nombre.data() + i, v);
    if (error == std::errc())
      r.push_back(v);
  }
  return r;
}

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
  if (resto.size() > inicio)
    palabras.push_back(resto.substr(inicio));
  if (palabras.size() < 2)
    return std::nullopt;
  return std::string(palabras[1]);
}

bool misma_ruta(const fs::path& a, const fs::path& b) {
  return a == b || a.lexically_normal() == b.lexically_normal();
}

}  // namespace

std::vector<RaizHerramientas> raices_herramientas() {
  const auto casa = archivos::carpeta_personal();
  if (!casa)
    return {};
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
  const bool ea = texto::minusculas(a).find("experimental") != std::string::npos;
  const bool eb = texto::minusculas(b).find("experimental") != std::string::npos;
  if (ea != eb)
    return ea ? -1 : 1;
  const auto na = numeros(a), nb = numeros(b);
  for (std::size_t i = 0; i < na.size() && i < nb.size(); ++i)
    if (na[i] != nb[i])
      return na[i] > nb[i] ? -1 : 1;
  if (na.size() != nb.size())
    return na.size() > nb.size() ? -1 : 1;
  return 0;
}

std::vector<Proton> protones_instalados() {
  std::vector<Proton> r;
  std::vector<fs::path> canonicas;
  for (const auto& raiz : raices_herramientas()) {
    std::vector<fs::path> hijos;
    std::error_code ec;
    for (fs::directory_iterator it(raiz.carpeta, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
      hijos.push_back(it->path());
    std::sort(hijos.begin(), hijos.end());
    for (const auto& h : hijos) {
      auto p = carpeta_proton(h);
      if (!p)
        continue;
      std::error_code ec2;
      auto canonica = fs::canonical(h, ec2);
      if (ec2)
        canonica = h;
      // The same build reached through two roots (a link between Steam's folders) counts once.
      if (std::any_of(canonicas.begin(), canonicas.end(), [&](const fs::path& c) { return misma_ruta(c, canonica); }))
        continue;
      canonicas.push_back(canonica);
      if (std::any_of(r.begin(), r.end(), [&](const Proton& x) { return x.nombre == p->nombre; }))
        continue;
      r.push_back(std::move(*p));
    }
  }
  std::stable_sort(r.begin(), r.end(),
                   [](const Proton& a, const Proton& b) { return comparar_versiones(a.nombre, b.nombre) < 0; });
  return r;
}

std::optional<Proton> buscar_proton(const tiendas::Juego& juego) {
  // A game that Heroic side-loaded keeps the build Heroic set up for it.
  if (const auto heroic = tiendas::prefijo_sideload_heroic(juego); heroic && heroic->carpeta_proton)
    if (auto p = carpeta_proton(*heroic->carpeta_proton))
      return p;
  auto todos = protones_instalados();
  if (todos.empty())
    return std::nullopt;
  return std::move(todos.front());
}

}  // namespace zidivur::lanzar
