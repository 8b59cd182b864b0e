// The pure readers of what the environment check gets from outside: busctl's answer, the firmware's
// profile name and the local sensor web service's reply.
#include <charconv>
#include <vector>

#include "bench/entorno/entorno.h"

namespace zidivur::bench {

std::optional<std::string> valor_de_busctl(std::string_view salida) {
  const auto primera = salida.find('"');
  if (primera == std::string_view::npos)
    return std::nullopt;
  const auto segunda = salida.find('"', primera + 1);
  return std::string(salida.substr(primera + 1, segunda == std::string_view::npos ? std::string_view::npos
                                                                                   : segunda - primera - 1));
}

std::optional<std::string> perfil_de_firmware(std::string_view t) {
  if (t == "quiet" || t == "low-power")
    return "power-saver";
  if (t == "balanced" || t == "balanced-performance")
    return "balanced";
  if (t == "performance")
    return "performance";
  return std::nullopt;
}

std::optional<float> numero_sensor(std::string_view texto) {
  while (!texto.empty() && (texto.front() == ' ' || texto.front() == '\t' || texto.front() == '\n' || texto.front() == '\r'))
    texto.remove_prefix(1);
  std::string n;
  for (const char c : texto) {
    if ((c >= '0' && c <= '9') || c == '-' || c == '.')
      n += c;
    else if (c == ',')
      n += '.';
    else
      break;
  }
  float v = 0;
  const auto [p, ec] = std::from_chars(n.data(), n.data() + n.size(), v);
  if (n.empty() || ec != std::errc() || p != n.data() + n.size())
    return std::nullopt;
  return v;
}

bool hay_sensor_en(const json::Valor& raiz) {
  // Depth first, in order, with our own stack: a reply of any depth cannot exhaust the thread's stack, and
  // what lies deeper than the limit is not walked.
  std::vector<std::pair<const json::Valor*, std::size_t>> pila = {{&raiz, 0}};
  while (!pila.empty()) {
    const auto [nodo, nivel] = pila.back();
    pila.pop_back();
    if (!nodo->is_object())
      continue;
    const auto texto = [&](const char* clave) -> const std::string* {
      const auto it = nodo->find(clave);
      return it != nodo->end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
    };
    const auto* valor = nodo->contains("RawValue") ? texto("RawValue") : texto("Value");
    if (texto("SensorId") && texto("Type") && valor && numero_sensor(*valor))
      return true;
    const auto hijos = nodo->find("Children");
    if (hijos == nodo->end() || !hijos->is_array() || nivel + 1 >= profundidad_monitor)
      continue;
    for (auto it = hijos->rbegin(); it != hijos->rend(); ++it)
      pila.emplace_back(&*it, nivel + 1);
  }
  return false;
}

std::optional<bool> respuesta_con_sensor(std::string_view cuerpo) {
  // One nested beyond what the walk looks at is not parsed at all (two levels of JSON per level of the tree,
  // and the root's).
  if (cuerpo.size() > limite_respuesta_monitor || json::anida_mas_de(cuerpo, 2 * profundidad_monitor + 2))
    return std::nullopt;
  const auto d = json::parsear(cuerpo);
  if (!d)
    return std::nullopt;
  return hay_sensor_en(*d);
}

}  // namespace zidivur::bench
