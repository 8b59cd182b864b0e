// The frame-time counter's process-wide slots.
#include "fps/estado/estado.h"

#include <algorithm>

#include "nucleo/texto.h"

namespace zidivur::fps {

Protegido<std::optional<MedicionFps>>& medicion_fps() {
  static Protegido<std::optional<MedicionFps>> m;
  return m;
}

Protegido<std::vector<std::string>>& carpetas_en_juego() {
  static Protegido<std::vector<std::string>> c;
  return c;
}

Protegido<std::vector<std::string>>& juegos_medidos() {
  static Protegido<std::vector<std::string>> j;
  return j;
}

std::mutex& cerrojo_medicion() {
  static std::mutex m;
  return m;
}

std::shared_ptr<Protegido<ProcesosFps>> procesos_medidos() {
  auto m = medicion_fps().tomar();
  // Copying the shared pointer keeps the map alive for the caller even if the session ends
  // meanwhile.
  return *m ? (*m)->procesos : nullptr;
}

std::string normalizar_ruta(std::string_view ruta) {
  std::string r(ruta);
  std::replace(r.begin(), r.end(), '\\', '/');
  r = texto::minusculas(r);
  // The closing slash keeps a folder from being a prefix of a longer-named sibling:
  // "C:\Juegos\Doom" becomes "c:/juegos/doom/", which "c:/juegos/doom2/" does not start with. An
  // empty path becomes "/".
  if (!r.ends_with('/'))
    r += '/';
  return r;
}

}  // namespace zidivur::fps
