#include "rozovaz/nube_entregas.h"

#include <deque>
#include <mutex>

namespace zidivur::rozovaz::nube {
namespace {

std::mutex m;
std::deque<std::string> anotadas;

void anotar(std::string linea) {
  std::lock_guard l(m);
  anotadas.push_back(std::move(linea));
  while (anotadas.size() > 256)
    anotadas.pop_front();
}

}  // namespace

void sincronizar_nube(const std::string& id, const std::string& nombre, const std::string& ruta,
                      const std::vector<std::string>& fijadas) {
  std::string linea = "sincronizar_nube " + id + " " + ruta + " fijadas=" + std::to_string(fijadas.size());
  (void)nombre;
  anotar(std::move(linea));
}

void fijar_en_nube(const std::string& id, const std::string& archivo, bool fijar) {
  anotar("fijar_en_nube " + id + " " + archivo + (fijar ? " fijar" : " soltar"));
}

void lanzar_sincronizacion(const std::string& id, std::optional<std::uint32_t> hueco_borrado) {
  anotar("lanzar_sincronizacion " + id + (hueco_borrado ? " " + std::to_string(*hueco_borrado) : std::string()));
}

std::vector<std::string> entregas() {
  std::lock_guard l(m);
  return {anotadas.begin(), anotadas.end()};
}

void olvidar_entregas() {
  std::lock_guard l(m);
  anotadas.clear();
}

}  // namespace zidivur::rozovaz::nube
