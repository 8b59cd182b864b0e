// Writes Steam's binary key-value data (the statistics cache's layout: keys inline, 0x08 after every
// object and at the end), so the tests make their own schema and user files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "escritor_appinfo.h"

namespace zidivur::prueba {

inline ItemKv flotante(std::string clave, float f) {
  std::uint32_t v;
  static_assert(sizeof v == sizeof f);
  __builtin_memcpy(&v, &f, sizeof v);
  return {0x03, std::move(clave), le32(v), {}};
}
inline ItemKv entero64(std::string clave, std::uint64_t v, bool con_signo = false) {
  return {static_cast<std::uint8_t>(con_signo ? 0x0A : 0x07), std::move(clave), le64(v), {}};
}

inline std::string item_kv(const ItemKv& i) {
  std::string s(1, static_cast<char>(i.tipo));
  s += i.clave + '\0';
  if (i.tipo != 0x00)
    return s + i.carga;
  for (const auto& h : i.hijos)
    s += item_kv(h);
  return s + '\x08';
}

inline std::string kv_binario(const std::vector<ItemKv>& items) {
  std::string s;
  for (const auto& i : items)
    s += item_kv(i);
  return s + '\x08';
}

// A schema of one app: statistics, each with achievements given as (key, English name, Spanish name; an
// empty name is left out).
struct LogroEsquema {
  std::string clave;
  std::string ingles;
  std::string espanol;
};
inline std::string esquema_logros(const std::string& app,
                                  const std::vector<std::pair<std::string, std::vector<LogroEsquema>>>& stats) {
  std::vector<ItemKv> nodos;
  for (const auto& [clave, logros] : stats) {
    std::vector<ItemKv> bits;
    for (const auto& l : logros) {
      std::vector<ItemKv> nombres;
      if (!l.ingles.empty())
        nombres.push_back(cadena("english", l.ingles));
      if (!l.espanol.empty())
        nombres.push_back(cadena("spanish", l.espanol));
      nombres.push_back(cadena("token", "#" + l.clave));
      bits.push_back(objeto(l.clave, {cadena("name", "ACH_" + l.clave), entero("bit", 0),
                                      objeto("display", {objeto("name", nombres), cadena("icon", "a.jpg")})}));
    }
    nodos.push_back(objeto(clave, {entero("type", 4), objeto("bits", bits)}));
  }
  return kv_binario({objeto(app, {cadena("gamename", "Juego " + app), entero("version", 12), objeto("stats", nodos)})});
}

// A user file: per statistic, (achievement key, unlock time as Steam writes it: a 32-bit number).
inline std::string usuario_logros(const std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::uint32_t>>>>& stats) {
  std::vector<ItemKv> nodos{entero("crc", 0x1234)};
  for (const auto& [clave, tiempos] : stats) {
    std::vector<ItemKv> t;
    for (const auto& [logro, cuando] : tiempos)
      t.push_back(entero(logro, cuando));
    nodos.push_back(objeto(clave, {entero("data", 0xFFFF), objeto("AchievementTimes", t)}));
  }
  return kv_binario({objeto("cache", nodos)});
}

}  // namespace zidivur::prueba
