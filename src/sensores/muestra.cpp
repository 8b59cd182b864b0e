#include "sensores/muestra.h"

#include <array>
#include <cmath>

#include "sensores/linux/sensores_linux.h"

namespace zidivur::sensores {
namespace {

using namespace std::chrono_literals;

constexpr auto retencion = 15s;
constexpr auto vigencia_fps_propios = 2s;

// The copy of the last sample and, per metric in the record's order, when it last had a fresh value.
struct Anterior {
  Muestra anterior;
  std::array<std::optional<reloj::Monotono>, metricas_en_muestra> vistos;
};

Protegido<std::optional<SensoresLinux>>& sensores_detectados() {
  static Protegido<std::optional<SensoresLinux>> s;
  return s;
}

Protegido<Anterior>& muestra_anterior() {
  static Protegido<Anterior> a;
  return a;
}

// fps and frametime_ms come and go with the game in front: they are never held.
void retener(Muestra& m, Anterior& a, reloj::Monotono ahora) {
  std::size_t i = 0;
  para_cada_metrica([&](const char*, auto campo) {
    const auto n = i++;
    if (n < 2)
      return;
    auto& visto = a.vistos[n];
    if (m.*campo)
      visto = ahora;
    else if (visto && (ahora < *visto || ahora - *visto < retencion))
      m.*campo = a.anterior.*campo;
  });
}

json::Valor metrica(const std::optional<float>& v) {
  if (!v || !std::isfinite(*v))
    return nullptr;
  return *v;
}

json::Valor metrica(const std::optional<std::uint32_t>& v) {
  return v ? json::Valor(*v) : json::Valor(nullptr);
}

}  // namespace

json::Valor a_json(const Muestra& m) {
  json::Valor j = json::Valor::object();
  para_cada_metrica([&](const char* clave, auto campo) { j[clave] = metrica(m.*campo); });
  j["programas"] = m.programas;
  // std::map keeps its keys in byte order, the order the page and the HUD read them in.
  json::Valor fuentes = json::Valor::object();
  for (const auto& [k, v] : m.fuentes)
    fuentes[k] = v;
  j["fuentes"] = std::move(fuentes);
  j["alerta_conector"] = m.alerta_conector ? json::Valor(*m.alerta_conector) : json::Valor(nullptr);
  json::Valor baterias = json::Valor::array();
  for (const auto& b : m.baterias)
    baterias.push_back(json::Valor(b));
  j["baterias"] = std::move(baterias);
  j["bateria_equipo"] = m.bateria_equipo ? json::Valor(*m.bateria_equipo) : json::Valor(nullptr);
  return j;
}

Protegido<std::optional<FpsPropios>>& fps_propios() {
  static Protegido<std::optional<FpsPropios>> f;
  return f;
}

Muestra tomar_lectura(bool con_baterias) {
  // Whole calls one at a time: the lock keeps the reader's counters to one caller. A call that failed inside
  // leaves sources that still work, so a poisoned lock is taken over.
  auto sensores = sensores_detectados().tomar();
  if (!*sensores)
    *sensores = detectar_sensores();
  Muestra m = leer_sensores_linux(**sensores);
  if (!m.fps) {
    auto propios = fps_propios().tomar();
    if (*propios && reloj::monotono() - (*propios)->momento < vigencia_fps_propios) {
      m.fps = (*propios)->fps;
      m.frametime_ms = (*propios)->ms;
    }
  }
  if (con_baterias)
    m.baterias = listar_baterias();
  m.bateria_equipo = leer_baterias_sys();
  const auto ahora = reloj::monotono();
  auto a = muestra_anterior().tomar();
  retener(m, *a, ahora);
  a->anterior = m;
  return m;
}

void olvidar_tomar_lectura() {
  sensores_detectados().tomar()->reset();
  *muestra_anterior().tomar() = Anterior{};
}

}  // namespace zidivur::sensores
