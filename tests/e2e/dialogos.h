// The desktop's own dialogs, answered from outside the program as a user does.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "entorno.h"
#include "nucleo/proceso.h"

namespace zidivur::prueba {

// Answers the desktop's folder dialog of that title as a user does with the keyboard: to the home folder
// (the dialog may open on its recent files, where nothing can be chosen), the folder typed into the location
// bar and entered, then chosen as it stands. The dialog loads each folder in the background: a short pause
// lets each step land before the next.
inline bool responder_dialogo_de_carpeta(const std::string& titulo, const std::filesystem::path& carpeta) {
  std::string ventana;
  using namespace std::chrono_literals;
  const bool visto = hasta(
      [&] {
        auto r = proceso::ejecutar(
            {.argumentos = {"xdotool", "search", "--onlyvisible", "--name", "^" + titulo + "$"}, .limite = 10s});
        if (!r || !r->exito() || r->salida.empty())
          return false;
        ventana = r->salida.substr(0, r->salida.find('\n'));
        return true;
      },
      30s);
  if (!visto)
    return false;
  const std::vector<std::pair<std::vector<std::string>, std::chrono::milliseconds>> pasos = {
      {{"windowfocus", "--sync", ventana}, 0ms},
      {{"key", "--clearmodifiers", "alt+Home"}, 500ms},
      {{"key", "--clearmodifiers", "ctrl+l"}, 0ms},
      {{"type", "--delay", "20", carpeta.string() + "/"}, 500ms},
      {{"key", "--clearmodifiers", "Return"}, 1000ms},
      {{"key", "--clearmodifiers", "Return"}, 0ms},
  };
  for (const auto& [args, pausa] : pasos) {
    std::vector<std::string> orden{"xdotool"};
    orden.insert(orden.end(), args.begin(), args.end());
    auto r = proceso::ejecutar({.argumentos = orden, .limite = 10s});
    if (!r || !r->exito())
      return false;
    std::this_thread::sleep_for(pausa);
  }
  return true;
}

// Answers the desktop's save dialog of that title as a user does: the whole name field replaced by the path
// typed in, then Return.
inline bool responder_dialogo_de_guardar(const std::string& titulo, const std::filesystem::path& archivo) {
  std::string ventana;
  using namespace std::chrono_literals;
  const bool visto = hasta(
      [&] {
        auto r = proceso::ejecutar(
            {.argumentos = {"xdotool", "search", "--onlyvisible", "--name", "^" + titulo + "$"}, .limite = 10s});
        if (!r || !r->exito() || r->salida.empty())
          return false;
        ventana = r->salida.substr(0, r->salida.find('\n'));
        return true;
      },
      30s);
  if (!visto)
    return false;
  const std::vector<std::pair<std::vector<std::string>, std::chrono::milliseconds>> pasos = {
      {{"windowfocus", "--sync", ventana}, 500ms},
      {{"key", "--clearmodifiers", "ctrl+a"}, 0ms},
      {{"type", "--delay", "20", archivo.string()}, 500ms},
      {{"key", "--clearmodifiers", "Return"}, 0ms},
  };
  for (const auto& [args, pausa] : pasos) {
    std::vector<std::string> orden{"xdotool"};
    orden.insert(orden.end(), args.begin(), args.end());
    auto r = proceso::ejecutar({.argumentos = orden, .limite = 10s});
    if (!r || !r->exito())
      return false;
    std::this_thread::sleep_for(pausa);
  }
  return true;
}

}  // namespace zidivur::prueba
