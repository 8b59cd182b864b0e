// The desktop's own dialogs, answered from outside the program as the desktop does.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

#include "../comun/arbol.h"
#include "../nucleo/temporal.h"
#include "conductor.h"
#include "entorno.h"

namespace zidivur::prueba {

// The desktop's folder dialog as a stand-in portal answers it (tests/e2e/portal_carpetas.py, on the test's
// session bus): made before the program starts, it has the program choose folders through the portal
// (GTK_USE_PORTAL=1), and `responder` waits for the dialog of that title and answers it with the folder. Typing
// into GTK's own dialog from outside raced its inline completion on a busy machine.
class PortalDeCarpetas {
 public:
  PortalDeCarpetas() : hijo_({ZIDIVUR_PYTHON_SISTEMA, ZIDIVUR_PORTAL_CARPETAS, carpeta_.ruta().string()}) {
    EXPECT_TRUE(hasta([&] { return std::filesystem::exists(carpeta_ / "listo") || !hijo_.sigue(); },
                      std::chrono::seconds(30)) &&
                std::filesystem::exists(carpeta_ / "listo"))
        << "el portal de carpetas no apareció";
  }

  // Waits (30 s at most) until the program asked for a folder with this title, then answers `carpeta`.
  bool responder(const std::string& titulo, const std::filesystem::path& carpeta) {
    const auto titulos = carpeta_ / "titulos";
    const bool pedido = hasta(
        [&] {
          std::error_code ec;
          return std::filesystem::exists(titulos, ec) && leer(titulos).find(titulo + "\n") != std::string::npos;
        },
        std::chrono::seconds(30));
    EXPECT_TRUE(pedido) << "ningún diálogo «" << titulo << "»; pedidos: "
                        << (std::filesystem::exists(titulos) ? leer(titulos) : std::string("ninguno"));
    if (!pedido)
      return false;
    const auto temporal = carpeta_ / ("respuesta." + std::to_string(::getpid()));
    escribir(temporal, carpeta.string());
    std::filesystem::rename(temporal, carpeta_ / "respuesta");
    return true;
  }

 private:
  CarpetaTemporal carpeta_;
  Variable por_el_portal_{"GTK_USE_PORTAL", "1"};
  Hijo hijo_;
};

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
