/*
 * Holds the crosshair's settings and moves them between memory and their JSON file. Loading parses
 * the text into records and falls back to defaults; saving goes the other way, and a change runs
 * load, edit and save under one mutex. The history and named-style functions only edit a record
 * passed by the caller, so nothing reaches the disk until it is saved. Three process-wide objects
 * at the end carry live state that is not part of the file.
 */
#include "mirilla/ajustes/ajustes.h"

#include <mutex>

#include "nucleo/archivos.h"
#include "nucleo/campos.h"
#include "nucleo/guardados.h"

namespace zidivur::mirilla {
namespace fs = std::filesystem;

Mirilla mirilla_por_defecto() {
  return Mirilla{};
}

void to_json(json::Valor& j, const Mirilla& m) {
  j = json::Valor::object();
  j["forma"] = m.forma;
  j["color"] = m.color;
  j["opacidad"] = m.opacidad;
  j["grosor"] = m.grosor;
  j["largo"] = m.largo;
  j["separacion"] = m.separacion;
  j["radio"] = m.radio;
  j["punto"] = m.punto;
  j["punto_tam"] = m.punto_tam;
  j["contorno"] = m.contorno;
  j["color_contorno"] = m.color_contorno;
  j["dx"] = m.dx;
  j["dy"] = m.dy;
}

// Starting from a fresh style means no value from the target's earlier contents survives. The
// numbers below are positions in this name list, so a field inserted in the middle shifts every
// later one.
void from_json(const json::Valor& j, Mirilla& m) {
  m = Mirilla{};
  const campos::Campos c(j, {"forma", "color", "opacidad", "grosor", "largo", "separacion", "radio", "punto",
                             "punto_tam", "contorno", "color_contorno", "dx", "dy"});
  c.leer(0, m.forma);
  c.leer(1, m.color);
  c.leer(2, m.opacidad);
  c.leer(3, m.grosor);
  c.leer(4, m.largo);
  c.leer(5, m.separacion);
  c.leer(6, m.radio);
  c.leer(7, m.punto);
  c.leer(8, m.punto_tam);
  c.leer(9, m.contorno);
  c.leer(10, m.color_contorno);
  c.leer_flotante(11, m.dx);
  c.leer_flotante(12, m.dy);
}

void to_json(json::Valor& j, const Guardada& g) {
  j = json::Valor::object();
  j["nombre"] = g.nombre;
  j["mirilla"] = g.mirilla;
  j["fecha"] = g.fecha;
}

void from_json(const json::Valor& j, Guardada& g) {
  g = Guardada{};
  const campos::Campos c(j, {"nombre", "mirilla", "fecha"});
  c.exigir(0, g.nombre);
  c.exigir(1, g.mirilla);
  c.exigir(2, g.fecha);
}

void to_json(json::Valor& j, const AjustesMirilla& a) {
  j = json::Valor::object();
  j["activa"] = a.activa;
  j["mirilla"] = a.mirilla;
  // The games list is optional, so a helper writes it instead of a plain assignment.
  campos::escribir_campo_juegos(j, a.juegos);
  j["guardadas"] = a.guardadas;
  j["anteriores"] = a.anteriores;
}

void from_json(const json::Valor& j, AjustesMirilla& a) {
  a = AjustesMirilla{};
  const campos::Campos c(j, {"activa", "mirilla", "juegos", "guardadas", "anteriores"});
  c.leer(0, a.activa);
  c.leer(1, a.mirilla);
  c.leer(2, a.juegos);
  c.leer(3, a.guardadas);
  c.leer(4, a.anteriores);
}

Resultado<AjustesMirilla> leer_mirilla(std::string_view texto) {
  return campos::leer_documento<AjustesMirilla>(texto, limite_mirilla_json, 64);
}

// The conversion to Valor goes through the to_json functions above, which also handle the nested
// styles and saved entries. A new field must be added there and in from_json, or it is lost on the
// next save.
std::string texto_mirilla(const AjustesMirilla& a) {
  return json::bonito(json::Valor(a));
}

std::optional<fs::path> ruta_mirilla() {
  return archivos::ruta_datos("mirilla.json");
}

// Both a missing data path and a failed read end in default settings, so a caller cannot tell them
// from a file that holds the defaults.
AjustesMirilla almacen_mirilla() {
  if (const auto ruta = ruta_mirilla())
    if (auto leido = archivos::leer_con_regla<AjustesMirilla>(*ruta, leer_mirilla, AjustesMirilla{}))
      return std::move(*leido);
  return {};
}

Resultado<void> guardar_mirilla(const AjustesMirilla& a) {
  return campos::escribir_documento(ruta_mirilla(), texto_mirilla(a));
}

// The mutex is static, hence shared by all callers in this process. It is not recursive: `cambio`
// must not call modificar_mirilla again. guardar_mirilla takes no lock itself, which is why it can
// be used as the writing step here.
Resultado<AjustesMirilla> modificar_mirilla(const std::function<void(AjustesMirilla&)>& cambio) {
  static std::mutex cerrojo;
  return campos::modificar_documento<AjustesMirilla>(cerrojo, almacen_mirilla, cambio, guardar_mirilla);
}

// The member pointer tells the shared history code which field of an entry holds the style to
// compare.
void registrar_anterior(AjustesMirilla& a, const Mirilla& s, const Mirilla& n, std::uint64_t fecha) {
  guardados::anotar_anterior(a.anteriores, &Guardada::mirilla, s, n, mirilla_por_defecto(), fecha);
}

void guardar_con_nombre(AjustesMirilla& a, std::string_view nombre, const Mirilla& m, std::uint64_t fecha) {
  guardados::guardar_con_nombre(a.guardadas, &Guardada::mirilla, nombre, m, fecha);
}

namespace {
// The reference points into `a`, so edits through it change the caller's record directly.
std::vector<Guardada>& lista_de(AjustesMirilla& a, std::string_view lista) {
  return lista == "guardadas" ? a.guardadas : a.anteriores;
}
}  // namespace

void borrar_guardada(AjustesMirilla& a, std::string_view lista, std::size_t posicion) {
  guardados::borrar(lista_de(a, lista), posicion);
}

void renombrar_guardada(AjustesMirilla& a, std::string_view lista, std::size_t posicion, std::string_view nombre) {
  guardados::renombrar(lista_de(a, lista), posicion, nombre);
}

// Built on the first call, which C++ makes thread-safe, so no other file's static initialisation
// can find it unbuilt. Empty means no style is under test.
Protegido<std::optional<Mirilla>>& mirilla_prueba() {
  static Protegido<std::optional<Mirilla>> prueba;
  return prueba;
}

std::atomic<bool>& mirilla_releer() {
  static std::atomic<bool> releer{true};
  return releer;
}

std::atomic<bool>& mirilla_oculta() {
  static std::atomic<bool> oculta{false};
  return oculta;
}

}  // namespace zidivur::mirilla
