// The built page without the program, as the floors of the frame and start-up measures show it in WebKitGTK's
// MiniBrowser: a copy of ui/dist whose index.html first runs a script that answers the page's commands from a
// table (the built page has no samples of its own), then whatever the measure adds.
#pragma once

#include <filesystem>
#include <string>

#include "../nucleo/temporal.h"

namespace zidivur::prueba {

inline constexpr const char* minibrowser = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

// `respuestas`: a JavaScript expression of an object from command name to its value; `antes` runs first (to
// name what the table uses), `despues` last. A command missing from the table fails as an unknown one does in
// the program, and is noted in window.__sinRespuesta.
inline void pagina_sin_programa(const std::filesystem::path& dist, const std::filesystem::path& destino,
                                const std::string& antes, const std::string& respuestas, const std::string& despues) {
  std::filesystem::copy(dist, destino, std::filesystem::copy_options::recursive);
  auto html = leer(destino / "index.html");
  html.replace(html.find("<script"), 0, "<script src=\"/respuestas.js\"></script>\n    ");
  escribir(destino / "index.html", html);
  escribir(destino / "respuestas.js", antes + "\nconst respuestas = " + respuestas + R"~(;
window.__sinRespuesta = new Set();
window.webkit = {messageHandlers: {zidivur: {postMessage: async (texto) => {
  const {c} = JSON.parse(texto);
  if (!(c in respuestas)) window.__sinRespuesta.add(c);
  return JSON.stringify(c in respuestas ? {ok: true, v: respuestas[c]} : {ok: false, e: `Command ${c} not found`});
}}}};
)~" + despues);
}

}  // namespace zidivur::prueba
