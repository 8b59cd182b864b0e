#include "ubicaciones/ajustes_copias.h"

#include <algorithm>
#include <iostream>

#include "nucleo/archivos.h"
#include "nucleo/carpetas_usuario.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "ubicaciones/eventos.h"
#include "ubicaciones/filtro.h"

namespace zidivur::ubicaciones {
namespace fs = std::filesystem;

namespace {

std::atomic<int> nivel{6};

struct CarpetaRota {
  std::mutex m;
  std::optional<std::string> valor;
};
CarpetaRota& carpeta_rota() {
  static CarpetaRota c;
  return c;
}

// A file that holds the user's settings but could neither be read nor moved aside is never written over
// in this run: the saves fail instead, so the next start can still read it.
bool archivo_retenido = false;  // under bloqueo_copias

// The damaged or unreadable file goes aside whole, under "rozovaz.json.dañado", through the common rule: an
// older set-aside copy is never replaced, and the move is known to this run, so the settings bundle counts
// the file unreadable rather than removed until the next start.
void apartar(const fs::path& ruta, std::string_view motivo) {
  std::cerr << "[saveqor] rozovaz.json dañado: " << motivo << '\n';
  if (!archivos::apartar_danado(ruta, motivo) && archivos::escritura_vetada(ruta))
    archivo_retenido = true;
}

AjustesCopias leer_archivo() {
  const auto ruta = ruta_ajustes_copias();
  if (!ruta)
    return ajustes_por_defecto();
  auto l = archivos::leer_texto_con_reintentos(*ruta);
  switch (l.estado) {
    case archivos::Estado::falta:
      return ajustes_por_defecto();
    case archivos::Estado::ilegible:
    case archivos::Estado::danado:
      apartar(*ruta, l.motivo);
      return ajustes_por_defecto();
    case archivos::Estado::leido:
      break;
  }
  auto r = json::leer_registro<AjustesCopias>(l.texto);
  if (!r) {
    apartar(*ruta, r.error());
    return ajustes_por_defecto();
  }
  // A missing key keeps the record's own default, which for the folder is empty: the read decides it here.
  if (r->carpeta.empty() || r->carpeta.front() != '/') {
    auto& c = carpeta_rota();
    std::lock_guard lc(c.m);
    c.valor = r->carpeta;
    r->carpeta = carpeta_por_defecto();
  }
  return std::move(*r);
}

// With bloqueo_copias held.
AjustesCopias& cargadas() {
  auto& cache = detalle::cache_copias();
  if (!cache)
    cache = leer_archivo();
  return *cache;
}

// With bloqueo_copias held: writes, then applies and caches. Nothing changes when the write fails.
Resultado<void> escribir(const AjustesCopias& a) {
  if (const auto ruta = ruta_ajustes_copias()) {
    if (archivo_retenido || !archivos::escribir_atomico(*ruta, json::bonito(json::Valor(a))))
      return fallo(texto_ajustes_no_guardados());
  }
  aplicar_ajustes_copias(a.exclusiones, a.compresion);
  detalle::cache_copias() = a;
  return {};
}

}  // namespace

namespace detalle {
std::mutex& bloqueo_copias() {
  static std::mutex m;
  return m;
}
std::optional<AjustesCopias>& cache_copias() {
  static std::optional<AjustesCopias> c;
  return c;
}
}  // namespace detalle

std::string carpeta_por_defecto() {
  fs::path documentos;
  if (auto d = carpetas_usuario::carpeta_de_usuario("DOCUMENTS"))
    documentos = std::move(*d);
  else if (auto home = archivos::carpeta_personal())
    documentos = *home / "Documents";
  else
    documentos = "/tmp";
  return texto::reparar_utf8((documentos / "Corvalen ZidiVur" / "Copias").string());
}

AjustesCopias ajustes_por_defecto() {
  AjustesCopias a;
  a.carpeta = carpeta_por_defecto();
  return a;
}

std::optional<fs::path> ruta_ajustes_copias() {
  return archivos::ruta_datos("rozovaz.json");
}

AjustesCopias leer_ajustes_copias() {
  std::lock_guard l(detalle::bloqueo_copias());
  return cargadas();
}

std::string carpeta_de_copias() {
  return leer_ajustes_copias().carpeta;
}

Resultado<void> guardar_ajustes_copias(AjustesCopias ajustes) {
  std::lock_guard l(detalle::bloqueo_copias());
  // The first read still decides what a damaged file means before anything is written over it.
  (void)cargadas();
  return escribir(ajustes);
}

Resultado<AjustesCopias> modificar_ajustes_copias(const std::function<void(AjustesCopias&)>& cambio) {
  std::lock_guard l(detalle::bloqueo_copias());
  AjustesCopias a = cargadas();
  cambio(a);
  if (auto r = escribir(a); !r)
    return std::unexpected(r.error());
  return a;
}

std::string texto_ajustes_no_guardados() {
  return std::string(tr("No se pudieron guardar los cambios en el disco."));
}

int aplicar_ajustes_copias(std::string_view exclusiones, std::string_view compresion) {
  std::vector<std::string> patrones;
  std::size_t desde = 0;
  while (desde <= exclusiones.size()) {
    const auto corte = exclusiones.find_first_of(",;\n", desde);
    const auto pieza = texto::recortar(exclusiones.substr(desde, corte == std::string_view::npos ? std::string_view::npos
                                                                                                : corte - desde));
    if (!pieza.empty())
      patrones.push_back(texto::minusculas(pieza));
    if (corte == std::string_view::npos)
      break;
    desde = corte + 1;
  }
  fijar_exclusiones_activas(std::move(patrones));
  const int n = compresion == "rapida" ? 1 : compresion == "maxima" ? 9 : 6;
  nivel.store(n);
  return n;
}

int nivel_compresion() {
  return nivel.load();
}

std::optional<std::string> tomar_carpeta_rota() {
  auto& c = carpeta_rota();
  std::lock_guard l(c.m);
  return std::exchange(c.valor, std::nullopt);
}

bool es_nombre_de_copia(std::string_view nombre) {
  return nombre.find_first_of("/\\:") == std::string_view::npos && nombre.find("..") == std::string_view::npos &&
         nombre.ends_with(".zip");
}

Resultado<fs::path> ruta_de_copia(const fs::path& carpeta_juego, std::string_view nombre) {
  if (!es_nombre_de_copia(nombre))
    return fallo(std::string(tr("Copia no válida")));
  auto ruta = carpeta_juego / fs::path(std::string(nombre));
  std::error_code ec;
  if (fs::symlink_status(ruta, ec).type() == fs::file_type::not_found || ec)
    return fallo(std::string(tr("Esa copia ya no existe")));
  return ruta;
}

void unir_fijadas(const std::map<std::string, std::vector<std::string>>& remotas, const std::string& id,
                  std::string_view carpeta_juego) {
  const auto it = remotas.find(id);
  if (it == remotas.end() || it->second.empty() || carpeta_juego.empty() ||
      carpeta_juego.find_first_of("/\\") != std::string_view::npos || carpeta_juego.find("..") != std::string_view::npos)
    return;
  const fs::path carpeta = fs::path(carpeta_de_copias()) / std::string(carpeta_juego);
  // The files are looked at before the lock: the settings' lock never waits on a slow disk.
  std::vector<std::string> existentes;
  for (const auto& nombre : it->second)
    if (ruta_de_copia(carpeta, nombre))
      existentes.push_back(nombre);
  bool cambio = false;
  {
    std::lock_guard l(detalle::bloqueo_copias());
    AjustesCopias a = cargadas();
    auto& lista = a.fijadas[id];
    const auto antes = lista.size();
    for (const auto& nombre : existentes)
      if (std::find(lista.begin(), lista.end(), nombre) == lista.end())
        lista.push_back(nombre);
    cambio = lista.size() != antes;
    if (lista.empty())
      a.fijadas.erase(id);
    if (cambio && !escribir(a)) {
      std::cerr << "[saveqor] no se pudieron guardar las copias fijadas de " << id << '\n';
      cambio = false;
    }
  }
  if (cambio)
    emitir_rozovaz(id);
}

void olvidar_ajustes_copias() {
  std::lock_guard l(detalle::bloqueo_copias());
  detalle::cache_copias().reset();
  archivo_retenido = false;
  nivel.store(6);
  fijar_exclusiones_activas({});
  std::lock_guard lc(carpeta_rota().m);
  carpeta_rota().valor.reset();
}

}  // namespace zidivur::ubicaciones
