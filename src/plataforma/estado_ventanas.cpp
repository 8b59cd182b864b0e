#include "plataforma/estado_ventanas.h"

#include <map>
#include <mutex>
#include <string>

#include "nucleo/archivos.h"
#include "nucleo/json.h"
#include "nucleo/protegido.h"
#include "nucleo/tareas.h"
#include "plataforma/ventana.h"

namespace zidivur::plataforma {
namespace {

struct EstadoVentana {
  int ancho = 0, alto = 0, x = 0, y = 0;
  bool maximizada = false;
};
ZIDIVUR_REGISTRO(EstadoVentana, ancho, alto, x, y, maximizada)

// The whole file, or nothing: a damaged one is moved aside rather than replaced by the next save. Also
// read on the GUI thread, so without the sleeps between retries.
std::optional<json::Valor> leer_estado_ventanas(const std::filesystem::path& ruta) {
  auto todo = archivos::leer_json_datos(ruta, archivos::Reintentos::no);
  if (todo && !todo->is_object()) {
    archivos::apartar_danado(ruta, "se esperaba un objeto");
    return std::nullopt;
  }
  return todo;
}

// What the GUI thread has taken and no write has stored yet, by window. `del_archivo`: the window was
// maximised with no earlier size in hand; the size stored before it was maximised is kept.
struct Pendiente {
  EstadoVentana e;
  bool del_archivo = false;
};
struct Pendientes {
  std::optional<std::filesystem::path> ruta;  // resolved on the GUI thread, with the states
  std::map<std::string, Pendiente> estados;
};
Protegido<Pendientes> pendientes;

// Windows restored smaller or moved in to fit this screen, by label: what the file held and where the window
// was put. While the window still stands where it was put, saving keeps what the file held, so a window sized
// on a larger screen gets that size back there. GUI thread only.
struct Encajada {
  Rect guardada, puesta;
};
std::map<std::string, Encajada>& encajadas() {
  static std::map<std::string, Encajada> m;
  return m;
}
std::mutex m_escritura;  // one read-merge-write of the file at a time

// Merges what is pending into the file (a damaged file is moved aside first) and writes it.
void escribir_pendientes() {
  std::lock_guard l(m_escritura);
  Pendientes tomados;
  (void)pendientes.con([&](Pendientes& p) { std::swap(tomados, p); });
  if (!tomados.ruta)
    return;
  json::Valor todo = leer_estado_ventanas(*tomados.ruta).value_or(json::Valor::object());
  for (auto& [etiqueta, p] : tomados.estados) {
    if (p.del_archivo && todo.contains(etiqueta))
      if (auto antes = json::leer_registro<EstadoVentana>(json::compacto(todo[etiqueta]))) {
        p.e.ancho = antes->ancho;
        p.e.alto = antes->alto;
        p.e.x = antes->x;
        p.e.y = antes->y;
      }
    todo[etiqueta] = json::Valor(p.e);
  }
  archivos::escribir_atomico(*tomados.ruta, json::bonito(todo));
}

}  // namespace

std::optional<std::filesystem::path> ruta_estado_ventanas() {
  auto c = archivos::carpeta_configuracion();
  if (!c)
    return std::nullopt;
  return *c / ".window-state.json";
}

void restaurar_estado(Ventana& v) {
  const auto ruta = ruta_estado_ventanas();
  if (!ruta)
    return;
  const auto todo = leer_estado_ventanas(*ruta);
  if (!todo || !todo->contains(v.etiqueta()))
    return;
  auto e = json::leer_registro<EstadoVentana>(json::compacto((*todo)[v.etiqueta()]));
  if (!e || e->ancho <= 0 || e->alto <= 0)
    return;
  const Rect guardada{e->x, e->y, e->ancho, e->alto};
  Rect r = guardada;
  // The window is not on screen yet: the monitor that holds its stored place (or the nearest) is the one it
  // comes back to.
  auto m = monitor_en_punto(e->x, e->y);
  if (!m)
    m = monitor_principal();
  if (m)
    r = encajar_en_trabajo(guardada, *m);
  if (r.x != guardada.x || r.y != guardada.y || r.ancho != guardada.ancho || r.alto != guardada.alto)
    encajadas()[v.etiqueta()] = {guardada, r};
  else
    encajadas().erase(v.etiqueta());
  v.redimensionar(r.ancho, r.alto);
  const int s = m ? static_cast<int>(m->escala) : 1;
  v.mover(r.x * s, r.y * s);
  if (e->maximizada)
    v.alternar_maximizar();
}

void guardar_estado_ventanas() {
  (void)pendientes.con([&](Pendientes& pendiente) {
    pendiente.ruta = ruta_estado_ventanas();
    auto& p = pendiente.estados;
    for (const auto& v : ventanas_abiertas()) {
      // A hidden window has no place on screen to store; its state was stored when it was hidden.
      if (v->etiqueta() == "opciones-chat" || !v->visible())
        continue;
      const auto r = v->interior();
      if (!r)
        continue;
      Pendiente nuevo{{r->ancho, r->alto, r->x, r->y, v->maximizada()}, false};
      if (const auto it = encajadas().find(v->etiqueta()); it != encajadas().end()) {
        const Rect& puesta = it->second.puesta;
        if (r->x == puesta.x && r->y == puesta.y && r->ancho == puesta.ancho && r->alto == puesta.alto) {
          const Rect& g = it->second.guardada;
          nuevo.e = {g.ancho, g.alto, g.x, g.y, v->maximizada()};
        } else {
          // Moved or resized by the user: from now on this is the place it keeps.
          encajadas().erase(it);
        }
      }
      if (nuevo.e.maximizada) {
        // Keep the size it had before it was maximised.
        if (const auto it = p.find(v->etiqueta()); it != p.end())
          nuevo = {{it->second.e.ancho, it->second.e.alto, it->second.e.x, it->second.e.y, true},
                   it->second.del_archivo};
        else
          nuevo.del_archivo = true;
      }
      p[v->etiqueta()] = nuevo;
    }
  });
  tareas::bloqueante(escribir_pendientes);
}

void terminar_guardado_ventanas() {
  escribir_pendientes();
}

}  // namespace zidivur::plataforma
