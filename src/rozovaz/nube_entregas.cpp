#include "rozovaz/nube_entregas.h"

#include <deque>
#include <mutex>

namespace zidivur::rozovaz::nube {
namespace {

std::mutex m;
std::deque<std::string> anotadas;
bool conectada = false;
std::optional<std::string> fallo_traer;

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

bool unidad_conectada() {
  std::lock_guard l(m);
  return conectada;
}

void fijar_unidad_conectada(bool valor) {
  std::lock_guard l(m);
  conectada = valor;
}

Resultado<void> traer_huecos(const std::string& id) {
  anotar("traer_huecos " + id);
  std::lock_guard l(m);
  if (fallo_traer)
    return fallo(*fallo_traer);
  return {};
}

void fijar_fallo_traer(std::optional<std::string> mensaje) {
  std::lock_guard l(m);
  fallo_traer = std::move(mensaje);
}

std::vector<std::string> entregas() {
  std::lock_guard l(m);
  return {anotadas.begin(), anotadas.end()};
}

void olvidar_entregas() {
  std::lock_guard l(m);
  anotadas.clear();
  conectada = false;
  fallo_traer.reset();
}

}  // namespace zidivur::rozovaz::nube
