/*
 * Turns the HUD's settings into JSON text and back, and loads, changes and saves them as one
 * document. Reading runs from ruta_hud through leer_hud into almacen_hud, which then completes the
 * current look. modificar_hud joins that read and escribir_hud_json under one mutex, around the
 * caller's change. The functions on the two lists of looks edit an Ajustes in memory only, so they
 * reach the disk when called inside such a change. The last three functions hand out process-wide
 * state that threads share.
 */
#include "hud/ajustes/ajustes.h"

#include <algorithm>
#include <mutex>

#include "nucleo/archivos.h"
#include "nucleo/campos.h"
#include "nucleo/guardados.h"
#include "nucleo/texto.h"

namespace zidivur::hud {
namespace {
namespace fs = std::filesystem;

// The braces fill Elemento in its field order, where activo is second, although the parameter
// comes last here. A field added in the middle of the struct must be added at the same place in
// this list.
Elemento fila(std::string id, std::string etiqueta, std::string color, std::vector<std::string> datos, bool activo) {
  return {std::move(id), activo, std::move(etiqueta), std::move(color), std::move(datos)};
}

// Nesting of a real file is four levels of records and one of lists; 64 leaves room and bounds the parse.
constexpr std::size_t profundidad_maxima = 64;

}  // namespace

Hud aspecto_por_defecto() {
  Hud h;
  // Only the rows are set; every other value comes from Hud's own member initialisers. These rows
  // also feed the reader of a look, the completion of a look and the history rule, so a change
  // here alters all three.
  h.elementos = {
      fila("fps", "FPS", "#2ee6a0", {"fps", "frametime"}, true),
      fila("cpu", "CPU", "#3d9bff", {"uso", "mhz"}, true),
      fila("ram", "RAM", "#ffd23f", {"usada"}, true),
      fila("gpu", "GPU", "#ff9000", {"uso", "temp", "mhz"}, true),
      fila("vram", "VRAM", "#b06bff", {"usada"}, true),
      fila("hora", "", "#1de9d0", {"hora"}, false),
      fila("bateria", "", "#8ce04a", {"nivel", "cargando", "micro"}, false),
      fila("portatil", "BAT", "#c6f432", {"nivel", "cargando", "tiempo"}, false),
      fila("placa", "PLACA", "#ff5fb8", {"vrm"}, false),
      fila("replay", "REC", "#ff3b3b", {"grabando", "libre", "clip"}, true),
  };
  return h;
}

// --- Records: written as objects in field order, read as objects or arrays.

void to_json(json::Valor& j, const Elemento& e) {
  j = json::Valor::object();
  j["id"] = e.id;
  j["activo"] = e.activo;
  j["etiqueta"] = e.etiqueta;
  j["color"] = e.color;
  j["datos"] = e.datos;
}

void from_json(const json::Valor& j, Elemento& e) {
  // A row's own defaults, not the default look's.
  e = Elemento{};
  // The number given to leer is a position in this list. Inserting or reordering names means
  // renumbering the calls below, and the same holds for the other readers in this file.
  const campos::Campos c(j, {"id", "activo", "etiqueta", "color", "datos"});
  c.leer(0, e.id);
  c.leer(1, e.activo);
  c.leer(2, e.etiqueta);
  c.leer(3, e.color);
  c.leer(4, e.datos);
}

void to_json(json::Valor& j, const Pila& p) {
  j = json::Valor::object();
  j["id"] = p.id;
  j["nombre"] = p.nombre;
  j["activo"] = p.activo;
}

void from_json(const json::Valor& j, Pila& p) {
  p = Pila{};
  const campos::Campos c(j, {"id", "nombre", "activo"});
  c.leer(0, p.id);
  c.leer(1, p.nombre);
  c.leer(2, p.activo);
}

void to_json(json::Valor& j, const Hud& h) {
  j = json::Valor::object();
  j["elementos"] = h.elementos;
  j["posicion"] = h.posicion;
  j["margen_x"] = h.margen_x;
  j["margen_y"] = h.margen_y;
  j["horizontal"] = h.horizontal;
  j["tam"] = h.tam;
  j["fuente"] = h.fuente;
  j["negrita"] = h.negrita;
  j["color_valor"] = h.color_valor;
  j["color_fondo"] = h.color_fondo;
  j["fondo"] = h.fondo;
  j["sombra"] = h.sombra;
  j["intervalo_ms"] = h.intervalo_ms;
  j["ocultar_sin_datos"] = h.ocultar_sin_datos;
  j["baterias"] = h.baterias;
  j["radio"] = h.radio;
  j["opacidad_texto"] = h.opacidad_texto;
}

void from_json(const json::Valor& j, Hud& h) {
  // Starting from Hud{} would leave a look without the "elementos" key with no rows at all; this
  // start gives it the ten default ones. A list that is present but short stays short here, since
  // only completar_elementos adds rows.
  h = aspecto_por_defecto();
  const campos::Campos c(j, {"elementos", "posicion", "margen_x", "margen_y", "horizontal", "tam", "fuente",
                             "negrita", "color_valor", "color_fondo", "fondo", "sombra", "intervalo_ms",
                             "ocultar_sin_datos", "baterias", "radio", "opacidad_texto"});
  c.leer(0, h.elementos);
  c.leer(1, h.posicion);
  c.leer(2, h.margen_x);
  c.leer(3, h.margen_y);
  c.leer(4, h.horizontal);
  c.leer(5, h.tam);
  c.leer(6, h.fuente);
  c.leer(7, h.negrita);
  c.leer(8, h.color_valor);
  c.leer(9, h.color_fondo);
  c.leer(10, h.fondo);
  c.leer(11, h.sombra);
  c.leer(12, h.intervalo_ms);
  c.leer(13, h.ocultar_sin_datos);
  c.leer(14, h.baterias);
  c.leer(15, h.radio);
  c.leer(16, h.opacidad_texto);
}

void to_json(json::Valor& j, const Guardado& g) {
  j = json::Valor::object();
  j["nombre"] = g.nombre;
  j["hud"] = g.hud;
  j["fecha"] = g.fecha;
}

void from_json(const json::Valor& j, Guardado& g) {
  g = Guardado{};
  const campos::Campos c(j, {"nombre", "hud", "fecha"});
  c.exigir(0, g.nombre);
  c.exigir(1, g.hud);
  c.exigir(2, g.fecha);
}

void to_json(json::Valor& j, const Ajustes& a) {
  j = json::Valor::object();
  j["activo"] = a.activo;
  j["hud"] = a.hud;
  // No value in juegos means every game, while an empty list matches none, so the two must stay
  // distinct in the file.
  campos::escribir_campo_juegos(j, a.juegos);
  j["siempre"] = a.siempre;
  j["pantalla"] = a.pantalla;
  j["guardados"] = a.guardados;
  j["anteriores"] = a.anteriores;
}

void from_json(const json::Valor& j, Ajustes& a) {
  // Ajustes{} already holds the default look, so a document without "hud" still yields a usable
  // one.
  a = Ajustes{};
  const campos::Campos c(j, {"activo", "hud", "juegos", "siempre", "pantalla", "guardados", "anteriores"});
  c.leer(0, a.activo);
  c.leer(1, a.hud);
  c.leer(2, a.juegos);
  c.leer(3, a.siempre);
  c.leer(4, a.pantalla);
  c.leer(5, a.guardados);
  c.leer(6, a.anteriores);
}

// --- Rules.

Hud completar_elementos(Hud h) {
  // The loop runs over a member of a temporary look, which the language keeps alive until the loop
  // ends. Each row is a copy, so it can be switched off and moved from.
  for (auto e : aspecto_por_defecto().elementos) {
    const bool tiene = std::any_of(h.elementos.begin(), h.elementos.end(),
                                   [&](const Elemento& x) { return x.id == e.id; });
    // Rows are matched by id alone, and the look's own rows keep their order, values and repeats.
    // A look with just "cpu" and "fps" stays in that order and gains the other eight behind them,
    // all off.
    if (!tiene) {
      e.activo = false;
      h.elementos.push_back(std::move(e));
    }
  }
  return h;
}

Resultado<Ajustes> leer_hud(std::string_view texto) {
  return campos::leer_documento<Ajustes>(texto, limite_hud_json, profundidad_maxima);
}

std::string texto_hud(const Ajustes& a) {
  // Building the Valor runs the to_json overloads above, nested looks and rows included.
  return json::bonito(json::Valor(a));
}

std::optional<fs::path> ruta_hud() {
  return archivos::ruta_datos("hud.json");
}

Ajustes almacen_hud() {
  // The defaults stand unless a path exists and the read gives a document; either one missing
  // leaves them in place.
  Ajustes a;
  if (const auto ruta = ruta_hud())
    if (auto leido = archivos::leer_con_regla<Ajustes>(*ruta, leer_hud, Ajustes{}))
      a = std::move(*leido);
  // Only the current look is completed; those in guardados and anteriores stay as stored. As
  // modificar_hud starts from this result, a change that leaves the look alone writes the added
  // rows too.
  a.hud = completar_elementos(std::move(a.hud));
  return a;
}

Resultado<void> escribir_hud_json(const Ajustes& a) {
  return campos::escribir_documento(ruta_hud(), texto_hud(a));
}

Resultado<Ajustes> modificar_hud(const std::function<void(Ajustes&)>& cambio) {
  // One mutex for the process, built at the first call. It is not recursive, so a change must not
  // call modificar_hud again. almacen_hud does not take it, which is why it can serve as the read
  // step here.
  static std::mutex cerrojo;
  return campos::modificar_documento<Ajustes>(cerrojo, almacen_hud, cambio, escribir_hud_json);
}

void registrar_anterior(Ajustes& a, const Hud& s, const Hud& n, std::uint64_t fecha) {
  // The member pointer tells the shared list code where the look sits inside a Guardado. The
  // default look is passed along because the rule never records it.
  guardados::anotar_anterior(a.anteriores, &Guardado::hud, s, n, aspecto_por_defecto(), fecha);
}

std::string nombre_guardado(std::string_view nombre) {
  return guardados::nombre_limpio(nombre);
}

void guardar_con_nombre(Ajustes& a, std::string_view nombre, const Hud& h, std::uint64_t fecha) {
  guardados::guardar_con_nombre(a.guardados, &Guardado::hud, nombre, h, fecha);
}

namespace {
// Returns a reference into the document, so erasing or renaming acts on it directly and not on a
// copy.
std::vector<Guardado>& lista_de(Ajustes& a, std::string_view lista) {
  return lista == "guardados" ? a.guardados : a.anteriores;
}
}  // namespace

void borrar_guardado(Ajustes& a, std::string_view lista, std::size_t posicion) {
  guardados::borrar(lista_de(a, lista), posicion);
}

void renombrar_guardado(Ajustes& a, std::string_view lista, std::size_t posicion, std::string_view nombre) {
  guardados::renombrar(lista_de(a, lista), posicion, nombre);
}

Elemento insignia_grabacion(const std::vector<Elemento>& elementos) {
  for (const auto& e : elementos)
    if (e.id == "replay")
      return e;
  // Carries the same data names as the default row. Because "clip" is among them, que_mostrar can
  // still show a clip notice for a look that has no REC row.
  return fila("replay", "REC", "#ff3b3b", {"grabando", "libre", "clip"}, false);
}

std::vector<Pila> pilas_del_aspecto() {
  // Every call goes back to the file; nothing is cached here.
  return almacen_hud().hud.baterias;
}

std::atomic<bool>& hud_releer() {
  static std::atomic<bool> releer{true};
  return releer;
}

Protegido<std::optional<Hud>>& hud_prueba() {
  // Two layers: Protegido guards access between threads, and the optional tells whether a look is
  // under test. Storing an empty optional ends the test.
  static Protegido<std::optional<Hud>> prueba;
  return prueba;
}

std::atomic<bool>& hud_oculto() {
  // This switch has no key in the document, so hiding lasts only as long as the process.
  static std::atomic<bool> oculto{false};
  return oculto;
}

}  // namespace zidivur::hud
