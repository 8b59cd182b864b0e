/*
 * Decides which entries of a folder are left out of a copy. exclusiones_de_carpeta gathers the
 * rules for one folder, from a fixed folder name and from the exclusion list, and esta_excluido
 * then applies them to each entry name. Extensions act as an allow list and patterns as a deny
 * list, and an entry must pass both.
 */
#include "rozovaz/exclusiones.h"

#include <algorithm>

#include "nucleo/texto.h"
#include "bd_publica/reglas.h"
#include "ubicaciones/comodin.h"
#include "ubicaciones/filtro.h"

namespace zidivur::rozovaz {
namespace fs = std::filesystem;

ExclusionesCarpeta exclusiones_de_carpeta(const fs::path& carpeta) {
  ExclusionesCarpeta r;
  const auto texto = texto::reparar_utf8(carpeta.string());
  // One game keeps its saves beside much else in one folder: only its ".xml" files are saves.
  if (texto::minusculas(texto::reparar_utf8(carpeta.filename().string())) == "thecrewmotorfest")
    r.extensiones = std::vector<std::string>{"xml"};
  bd_publica::exclusiones_bd().leer([&](const std::vector<bd_publica::Exclusion>& lista) {
    if (lista.empty())
      return;
    // Brings the path to the form the patterns are matched against: "C:\Saves\" becomes
    // "c:/saves".
    std::string t = texto;
    std::replace(t.begin(), t.end(), '\\', '/');
    while (!t.empty() && t.back() == '/')
      t.pop_back();
    const auto c = ubicaciones::a_caracteres(texto::minusculas(t));
    for (const auto& e : lista) {
      if (const auto* omitir = std::get_if<bd_publica::Omitir>(&e.regla)) {
        if (ubicaciones::coincide_comodin(e.patron, c) || ubicaciones::coincide_comodin(e.patron + U"/*", c))
          r.patrones.push_back(ubicaciones::a_caracteres(omitir->patron));
      } else if (const auto* solo = std::get_if<bd_publica::SoloExtensiones>(&e.regla)) {
        if (!ubicaciones::coincide_comodin(e.patron, c))
          continue;
        // An absent list means no restriction, whereas a present but empty one admits no file.
        // Several matching rules add up.
        if (!r.extensiones)
          r.extensiones.emplace();
        r.extensiones->insert(r.extensiones->end(), solo->extensiones.begin(), solo->extensiones.end());
      }
    }
  });
  return r;
}

bool esta_excluido(const ExclusionesCarpeta& exclusiones, std::string_view nombre, bool es_carpeta) {
  if (ubicaciones::es_ruido(nombre, es_carpeta))
    return true;
  const auto bajo = texto::minusculas(texto::reparar_utf8(nombre));
  if (exclusiones.extensiones) {
    // With an allow list in force, subfolders are left out whole.
    if (es_carpeta)
      return true;
    bool tomada = false;
    // Extensions are stored without the dot and must be lower case to match. For "save.xml" and
    // "xml", position 8 - 3 - 1 = 4 holds the dot; "savexml" and a bare "xml" fail.
    for (const auto& ext : *exclusiones.extensiones)
      if (bajo.size() > ext.size() && bajo.ends_with(ext) && bajo[bajo.size() - ext.size() - 1] == '.') {
        tomada = true;
        break;
      }
    if (!tomada)
      return true;
  }
  const auto c = ubicaciones::a_caracteres(bajo);
  for (const auto& p : exclusiones.patrones)
    if (ubicaciones::coincide_comodin(p, c))
      return true;
  return false;
}

bool enlace_a_carpeta(const fs::path& entrada) {
  std::error_code ec;
  // symlink_status looks at the link itself and status at its target, so a broken link gives
  // false.
  if (!fs::is_symlink(fs::symlink_status(entrada, ec)))
    return false;
  return fs::is_directory(fs::status(entrada, ec));
}

}  // namespace zidivur::rozovaz
