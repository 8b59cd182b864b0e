// The program's windows as the X server sees them, asked from outside the program.
#pragma once

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "nucleo/proceso.h"

namespace zidivur::prueba {

// What xwininfo tells of the program's window of that title; nothing when there is no such window. The tray
// icon may carry the same title, so the window is told apart by its class. xwininfo runs in a UTF-8 locale: in
// the tests' own, which the C library may lack, it prints a title beyond ASCII (the native window's "·") as a
// conversion failure.
inline std::optional<std::string> info_ventana(const std::string& titulo) {
  using namespace std::chrono_literals;
  auto arbol =
      proceso::ejecutar({.argumentos = {"env", "LC_ALL=C.UTF-8", "xwininfo", "-root", "-tree"}, .limite = 10s});
  if (!arbol || !arbol->exito())
    return std::nullopt;
  const auto marca = "\"" + titulo + "\": (\"corvalen-zidivur\"";
  const auto pos = arbol->salida.find(marca);
  if (pos == std::string::npos)
    return std::nullopt;
  const auto inicio = arbol->salida.rfind("0x", pos);
  const auto id = arbol->salida.substr(inicio, arbol->salida.find(' ', inicio) - inicio);
  auto r = proceso::ejecutar({.argumentos = {"xwininfo", "-id", id}, .limite = 10s});
  if (!r || !r->exito())
    return std::nullopt;
  return r->salida;
}

// Whether the X server maps the program's window of that title; nothing when there is no such window.
inline std::optional<bool> ventana_mapeada(const std::string& titulo) {
  const auto info = info_ventana(titulo);
  if (!info)
    return std::nullopt;
  return info->find("Map State: IsViewable") != std::string::npos;
}

inline bool esperar_mapeada(const std::string& titulo, bool mapeada,
                            std::chrono::seconds limite = std::chrono::seconds(30)) {
  const auto fin = std::chrono::steady_clock::now() + limite;
  while (std::chrono::steady_clock::now() < fin) {
    if (ventana_mapeada(titulo) == mapeada)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// Where the X server has the program's window of that title: x, y, width and height of its inside on the screen.
struct Geometria {
  int x = 0, y = 0, ancho = 0, alto = 0;
};
inline std::optional<Geometria> geometria_ventana(const std::string& titulo) {
  const auto info = info_ventana(titulo);
  if (!info)
    return std::nullopt;
  const auto valor = [&](const std::string& clave) -> std::optional<int> {
    const auto p = info->find(clave);
    if (p == std::string::npos)
      return std::nullopt;
    return std::atoi(info->c_str() + p + clave.size());
  };
  const auto x = valor("Absolute upper-left X:"), y = valor("Absolute upper-left Y:"), w = valor("Width:"),
             h = valor("Height:");
  if (!x || !y || !w || !h)
    return std::nullopt;
  return Geometria{*x, *y, *w, *h};
}

// The main window brought to this size from outside the program, as the desktop would. Its X window is told
// apart from the tray icon's, which may carry the same title, by its class.
inline bool tamano_de_ventana(int ancho, int alto) {
  using namespace std::chrono_literals;
  auto arbol =
      proceso::ejecutar({.argumentos = {"env", "LC_ALL=C.UTF-8", "xwininfo", "-root", "-tree"}, .limite = 10s});
  if (!arbol || !arbol->exito())
    return false;
  const auto pos = arbol->salida.find("\"Corvalen ZidiVur\": (\"corvalen-zidivur\"");
  if (pos == std::string::npos)
    return false;
  const auto inicio = arbol->salida.rfind("0x", pos);
  const auto id = arbol->salida.substr(inicio, arbol->salida.find(' ', inicio) - inicio);
  auto r = proceso::ejecutar({.argumentos = {"xdotool", "windowsize", "--sync", id, std::to_string(ancho),
                                             std::to_string(alto)},
                              .limite = 10s});
  return r && r->exito();
}

}  // namespace zidivur::prueba
