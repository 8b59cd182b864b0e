// Custom URI schemes served to the webviews: the page itself and the image and clip schemes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zidivur::plataforma {

using Cabeceras = std::vector<std::pair<std::string, std::string>>;

struct SolicitudEsquema {
  std::string uri;
  std::string metodo;
  std::string ruta;                       // before the first "?", "/" when empty, not decoded
  std::optional<std::string> consulta;    // after the first "?"; absent without "?"
  Cabeceras cabeceras;
};

struct RespuestaEsquema {
  int estado = 200;
  std::string tipo{};       // Content-Type; empty: none
  Cabeceras cabeceras{};
  std::string cuerpo{};
  // When set, served instead of `cuerpo` without a copy; must live as long as the process.
  std::string_view estatico{};
};

// Answers one request exactly once; later answers are ignored. A request left unanswered when the last
// copy is gone gets an empty 500.
class Respondedor {
 public:
  // Any thread. Returns at once; the answer is delivered on the GUI thread.
  void responder(RespuestaEsquema r) const;

  struct Estado;
  explicit Respondedor(std::shared_ptr<Estado> e) : e_(std::move(e)) {}

 private:
  std::shared_ptr<Estado> e_;
};

using ManejadorEsquema = std::function<void(const SolicitudEsquema&, Respondedor)>;

// GUI thread, before the first webview. `pagina` marks the scheme of the application's own page
// (secure, CORS-enabled, the origin that gets the bridge). Held until the web context is made.
void registrar_esquema(const std::string& nombre, ManejadorEsquema manejador, bool pagina = false);

// Splits a URI of a custom scheme into path and query (the host is ignored).
std::pair<std::string, std::optional<std::string>> ruta_y_consulta(std::string_view uri);

}  // namespace zidivur::plataforma
