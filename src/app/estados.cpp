#include "app/estados.h"

namespace zidivur::app {
namespace {
std::atomic<Biblioteca*> biblioteca{nullptr};
std::atomic<TeamSpeak*> teamspeak{nullptr};
std::atomic<Horas*> horas{nullptr};
}  // namespace

template <>
Biblioteca* estado_registrado<Biblioteca>() {
  return biblioteca.load();
}
template <>
TeamSpeak* estado_registrado<TeamSpeak>() {
  return teamspeak.load();
}
template <>
Horas* estado_registrado<Horas>() {
  return horas.load();
}

void registrar_estado(Biblioteca& b) { biblioteca.store(&b); }
void registrar_estado(TeamSpeak& t) { teamspeak.store(&t); }
void registrar_estado(Horas& h) { horas.store(&h); }

Banderas& banderas() {
  static Banderas b;
  return b;
}

void fijar_ventana_oculta(bool oculta) {
  auto& b = banderas();
  if (b.ventana_oculta.exchange(oculta) != oculta)
    b.cambios_ventana_oculta.fetch_add(1);
}

}  // namespace zidivur::app
