#include "graficos/carpetas.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "graficos/texto_ajustes.h"
#include "graficos/vocabulario.h"
#include "nucleo/listados.h"
#include "nucleo/texto.h"

namespace zidivur::graficos {
namespace fs = std::filesystem;

struct CarpetasWindowsDelJuego::Par {
  fs::path perfil;
  fs::path local;
};

namespace {

thread_local CarpetasWindowsDelJuego::Par* carpetas_del_hilo = nullptr;

std::optional<fs::path> de_entorno(const char* variable) {
  const char* v = std::getenv(variable);
  if (!v)
    return std::nullopt;
  return fs::path(v);
}

}  // namespace

CarpetasWindowsDelJuego::CarpetasWindowsDelJuego(fs::path perfil, fs::path local) : anterior_(carpetas_del_hilo) {
  carpetas_del_hilo = new Par{std::move(perfil), std::move(local)};
}

CarpetasWindowsDelJuego::~CarpetasWindowsDelJuego() {
  delete carpetas_del_hilo;
  carpetas_del_hilo = anterior_;
}

std::optional<fs::path> perfil_windows() {
  if (carpetas_del_hilo)
    return carpetas_del_hilo->perfil;
  return de_entorno("USERPROFILE");
}

std::optional<fs::path> appdata_local_windows() {
  if (carpetas_del_hilo)
    return carpetas_del_hilo->local;
  return de_entorno("LOCALAPPDATA");
}

namespace {

// The type a whole listing of the path's folder gave it (a name it does not hold is no entry): nothing when
// no such listing is at hand or it cannot tell. A folder that can be read but not searched lists types
// that its entries' own look would not give.
std::optional<listados::Tipo> tipo_listado(const fs::path& ruta) {
  // The folder and the name as the text has them: a path written otherwise is simply looked at.
  const std::string_view texto(ruta.native());
  const auto barra = texto.rfind('/');
  if (barra == std::string_view::npos)
    return std::nullopt;
  const auto nombre = texto.substr(barra + 1);
  if (nombre.empty() || nombre == "." || nombre == "..")
    return std::nullopt;
  const std::string carpeta(barra == 0 ? texto.substr(0, 1) : texto.substr(0, barra));
  const auto listado = listados::vista(carpeta);
  if (!listado || !*listado || !(*listado)->completo || !(*listado)->se_puede_buscar(carpeta.c_str()))
    return std::nullopt;
  const auto* e = (*listado)->buscar(nombre);
  if (!e)
    return listados::Tipo::otro;
  if (e->tipo == listados::Tipo::mirar)
    return std::nullopt;
  return e->tipo;
}

}  // namespace

Entradas entradas(const fs::path& carpeta) { return Entradas(listados::listar(carpeta)); }

bool es_carpeta(const fs::path& ruta) {
  if (const auto t = tipo_listado(ruta))
    return *t == listados::Tipo::carpeta;
  std::error_code ec;
  return fs::is_directory(ruta, ec);
}

bool es_archivo(const fs::path& ruta) {
  if (const auto t = tipo_listado(ruta))
    return *t == listados::Tipo::archivo;
  std::error_code ec;
  return fs::is_regular_file(ruta, ec);
}

std::string nombre_de(const fs::path& ruta) { return texto::reparar_utf8(ruta.filename().native()); }

bool buscar_archivo_en_carpeta(const fs::path& carpeta, std::string_view nombre, int profundidad) {
  for (const auto& e : entradas(carpeta)) {
    if (profundidad < 4 && es_carpeta(e)) {
      if (buscar_archivo_en_carpeta(e, nombre, profundidad + 1))
        return true;
      continue;
    }
    if (igual_sin_caso(nombre_de(e), nombre))
      return true;
  }
  return false;
}

std::vector<fs::path> carpetas_del_juego(const fs::path& raiz, std::string_view nombre) {
  const auto buscado = palabra_normalizada(nombre);
  if (buscado.size() < 4)
    return {};
  std::vector<std::pair<int, fs::path>> halladas;
  for (auto& e : entradas(raiz)) {
    const auto propio = palabra_normalizada(nombre_de(e));
    if (propio.size() < 4 || !es_carpeta(e))
      continue;
    if (propio == buscado)
      halladas.emplace_back(0, std::move(e));
    else if (propio.starts_with(buscado) || buscado.starts_with(propio))
      halladas.emplace_back(1, std::move(e));
  }
  std::ranges::stable_sort(halladas, {}, &std::pair<int, fs::path>::first);
  std::vector<fs::path> r;
  r.reserve(halladas.size());
  for (auto& [rango, ruta] : halladas)
    r.push_back(std::move(ruta));
  return r;
}

std::vector<fs::path> archivos_csv(const fs::path& carpeta) {
  std::vector<fs::path> r;
  for (auto& e : entradas(carpeta))
    if (minusculas_ascii(e.extension().string()) == ".csv")
      r.push_back(std::move(e));
  return r;
}

std::vector<fs::path> videos_txt(const fs::path& userdata, std::string_view app) {
  std::vector<fs::path> r;
  for (const auto& cuenta : entradas(userdata))
    for (auto& e : entradas(cuenta / app / "local" / "cfg")) {
      const auto nombre = texto::minusculas(nombre_de(e));
      if (nombre.ends_with(".txt") && nombre.find("video") != std::string::npos &&
          nombre.find("default") == std::string::npos)
        r.push_back(std::move(e));
    }
  return r;
}

}  // namespace zidivur::graficos
