// A folder the user picks as a game's saves: the checks it passes before it joins the game's locations, and
// the shell's notice once it did.
#include "ubicaciones/carpeta_elegida.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "nucleo/archivos.h"
#include "nucleo/carpetas_usuario.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "ubicaciones/filtro.h"
#include "ubicaciones/seguro.h"
#include "ubicaciones/ubicaciones.h"

namespace zidivur::ubicaciones {
namespace fs = std::filesystem;

namespace {

std::mutex m_aviso;
std::function<void(const tiendas::Juego&)> aviso_anadida;

char bajar_ascii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string sin_barra_final(std::string s) {
  while (s.size() > 1 && s.back() == '/')
    s.pop_back();
  return s;
}

// The path as the general-folder checks compare it: normal form, no trailing "/", Unicode lower case.
std::string para_comparar(const fs::path& p) {
  return texto::minusculas(texto::reparar_utf8(sin_barra_final(p.lexically_normal().string())));
}

std::string texto_demasiado_general() {
  return std::string(tr("Esa carpeta es demasiado general: elige la carpeta de partidas del juego"));
}

// Windows' own roots, checked as the chosen text stands (a Windows build of the page may send them).
bool raiz_de_windows(const std::string& t) {
  std::string u = t;
  while (!u.empty() && u.back() == '\\')
    u.pop_back();
  u = texto::minusculas(u);
  if (u.size() <= 3)
    return true;
  for (std::string_view raiz : {"c:\\", "c:\\windows", "c:\\program files", "c:\\program files (x86)", "c:\\users"}) {
    std::string r(raiz);
    while (!r.empty() && r.back() == '\\')
      r.pop_back();
    if (u == r)
      return true;
  }
  const char* perfil = std::getenv("USERPROFILE");
  return u == texto::minusculas(perfil ? perfil : "");
}

// A folder that holds many games' saves, or much more than saves, on Linux: the home and every folder
// above it, the desktop's user folders, the roots of a Wine prefix, a Steam library and the folders
// directly under "/". Adding one would copy far more than one game's saves with every copy.
bool raiz_de_linux(const fs::path& carpeta) {
  const auto c = para_comparar(carpeta);
  if (c == "/" || fs::path(c).parent_path() == "/")
    return true;
  if (const auto home = archivos::carpeta_personal()) {
    for (const auto& h : {para_comparar(*home), para_comparar(resuelta(*home))})
      if (h == c || h.starts_with(c + "/"))
        return true;
  }
  for (const auto& [nombre, ruta] : carpetas_usuario::carpetas_de_usuario())
    if (para_comparar(ruta) == c || para_comparar(resuelta(ruta)) == c)
      return true;
  const fs::path p(c);
  const auto nombre = p.filename().string();
  const auto padre = p.parent_path().filename().string();
  const auto abuelo = p.parent_path().parent_path().filename().string();
  if (nombre == "pfx" || nombre == "drive_c" || (nombre == "users" && padre == "drive_c") ||
      (padre == "users" && abuelo == "drive_c"))
    return true;
  if (nombre == "steamapps" || (padre == "steamapps" && (nombre == "common" || nombre == "compatdata")))
    return true;
  // Prefix and library roots go by any name: they are known by what they hold.
  std::error_code ec;
  return fs::is_directory(carpeta / "drive_c", ec) || fs::is_directory(carpeta / "steamapps", ec);
}

}  // namespace

bool igual_sin_mayusculas_ascii(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return bajar_ascii(x) == bajar_ascii(y); });
}

Resultado<void> comprobar_carpeta_de_partidas(const fs::path& carpeta) {
  std::error_code ec;
  const auto estado = fs::status(carpeta, ec);
  if (ec || !fs::exists(estado))
    return fallo(std::string(tr("Esa carpeta no existe")));
  // As chosen and again where it leads, against the home and the user folders as written and where they
  // lead: a link to the home is the home, and a link into the copies is the copies.
  const auto destino = resuelta(carpeta);
  if (raiz_de_windows(texto::reparar_utf8(carpeta.string())) || raiz_de_linux(carpeta) || raiz_de_linux(destino))
    return fallo(texto_demasiado_general());
  if (ruta_bajo_alguna(carpeta, carpetas_propias()) || ruta_bajo_alguna(destino, resueltas(carpetas_propias())))
    return fallo(std::string(tr("Esa carpeta es de las copias de ZidiVur: elige la carpeta de partidas del juego")));
  return {};
}

namespace {

// The first program or script found in the folder's first levels; a folder of more entries than this walk
// takes is not read to its end (its first entries decide).
std::optional<fs::path> primer_programa(const fs::path& carpeta) {
  constexpr int max_entradas = 20000;
  constexpr int max_profundidad = 8;
  std::error_code ec;
  fs::recursive_directory_iterator it(carpeta, fs::directory_options::skip_permission_denied, ec);
  int vistas = 0;
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (++vistas > max_entradas)
      break;
    if (it.depth() >= max_profundidad)
      it.disable_recursion_pending();
    std::error_code e2;
    if (it->is_regular_file(e2) && !it->is_symlink(e2) && es_programa_o_script(it->path()))
      return it->path();
  }
  return std::nullopt;
}

}  // namespace

Resultado<void> comprobar_carpeta_sin_programas(const fs::path& carpeta, const tiendas::Juego& juego,
                                                const std::vector<tiendas::Juego>& biblioteca) {
  // Compared where the paths lead: a link to a game's folder is that folder.
  const auto elegida = resuelta(carpeta);
  for (const auto& otro : biblioteca) {
    if (!otro.carpeta || !tiendas::carpeta_propia_de_un_juego(*otro.carpeta))
      continue;
    const auto instalacion = resuelta(*otro.carpeta);
    // The game's own subfolders may hold its saves (portable games keep them there); they pass the program
    // check below like any other folder.
    if (misma_ruta(elegida, instalacion) || (otro.id != juego.id && dentro_por_componentes(elegida, instalacion)))
      return fallo(texto::rellenar_plantilla(
          tr("Esa carpeta es donde está instalado {juego}: elige la carpeta de partidas del juego"),
          {{"juego", otro.nombre}}));
  }
  if (const auto programa = primer_programa(carpeta))
    return fallo(texto::rellenar_plantilla(
        tr("Esa carpeta tiene programas ({archivo}): elige la carpeta de partidas del juego"),
        {{"archivo", texto::reparar_utf8(programa->lexically_relative(carpeta).string())}}));
  return {};
}

void fijar_aviso_carpeta_anadida(std::function<void(const tiendas::Juego&)> aviso) {
  std::lock_guard l(m_aviso);
  aviso_anadida = std::move(aviso);
}

void avisar_carpeta_anadida(const tiendas::Juego& juego) {
  std::function<void(const tiendas::Juego&)> a;
  {
    std::lock_guard l(m_aviso);
    a = aviso_anadida;
  }
  if (a)
    a(juego);
}

}  // namespace zidivur::ubicaciones
