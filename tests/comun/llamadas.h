// What a test's recorders saw of the hand-offs it stood in for ("respaldar_juego steam:1 al_cerrar ninguno"),
// oldest first. Any thread may note a call: the watcher's threads run bodies that the test installed.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace zidivur::prueba {

struct RegistroLlamadas {
  std::mutex m;
  std::vector<std::string> lineas;
};

inline RegistroLlamadas& registro_llamadas() {
  static RegistroLlamadas r;
  return r;
}

inline void anotar(std::string llamada) {
  auto& r = registro_llamadas();
  std::lock_guard l(r.m);
  r.lineas.push_back(std::move(llamada));
}

inline std::vector<std::string> llamadas() {
  auto& r = registro_llamadas();
  std::lock_guard l(r.m);
  return r.lineas;
}

inline void olvidar_llamadas() {
  auto& r = registro_llamadas();
  std::lock_guard l(r.m);
  r.lineas.clear();
}

}  // namespace zidivur::prueba
