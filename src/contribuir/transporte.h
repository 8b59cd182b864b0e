// How contribution records reach the maker's servers: the server descriptor, the insert into the hosted REST
// backend and the script endpoint. Every call blocks on the network (at most the time limits named below):
// run them on a background thread. Nothing here retries; callers decide when to try again.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::contribuir {

// Where contribution records go, as the server descriptor says, and which kinds it takes.
struct Destino {
  std::string direccion;  // the script endpoint: https, on an allowed host
  bool hardware = false;
  bool partidas = false;
  bool bench = true;
};

// What the transport reads of the maker's remote settings. The shell owns them (a higher floor), so it
// installs these at start; until then every transport counts as on and there is no remote descriptor.
struct AjustesRemotos {
  // The value under "envios" of the remote settings for a key ("supabase", "apps_script"), when present.
  std::function<std::optional<json::Valor>(std::string_view clave)> envio;
  // The remote base address of the contribution descriptor, ending in "/", when the settings give one.
  std::function<std::optional<std::string>()> direccion_contribuciones;
  // The value under "aviso" of the remote settings (the maker's notice), when present.
  std::function<std::optional<json::Valor>()> aviso;
};
// What is installed now (empty functions until the shell sets them).
AjustesRemotos ajustes_remotos();
void fijar_ajustes_remotos(AjustesRemotos a);

// Any thread; blocks up to 10 s. GET of the address, the body as JSON; nothing on any failure (transport,
// error status, a body over 1 MiB or nested deeper than 64, not JSON).
std::optional<json::Valor> pedir_json(const std::string& direccion);

// Pure. The descriptor a server answered, checked: nothing unless "url" is an https address whose host is
// one of the allowed hosts or below one of them.
std::optional<Destino> comprobar_descriptor(const json::Valor& v);

// Any thread; blocks up to 10 s per candidate. The maker's site, then the repository's copy, then the
// remote settings' address; the first that answers with JSON decides. None: the built-in descriptor.
std::optional<Destino> destinos_contribucion();

// Whether a transport ("supabase", "apps_script") is on: only a remote value false switches it off.
bool envio_activo(std::string_view clave);

// Any thread; blocks up to 15 s. POST of a row into a table of the REST backend; an error text on failure.
Resultado<void> insertar_envio(std::string_view tabla, const json::Valor& fila);

// Any thread; blocks up to 8 s. The first row of the backend's public table under the key, with the
// columns asked for (both sent percent-encoded); nothing when there is no such row; an error text on a
// transport failure, an error status or a body that is not a JSON list (over 4 MiB or nested deeper than 64
// counts as such). A redirect is not followed (it is the error).
Resultado<std::optional<json::Valor>> consultar_backend(std::string_view clave, std::string_view columnas);

// Any thread; blocks up to 8 s. POST of a JSON body to one of the backend's remote procedures; its answer as
// JSON, or "red: ..." on a transport failure, "respuesta N" on an error status or a redirect, "respuesta no
// válida" for a body that is not JSON.
Resultado<json::Valor> llamar_procedimiento(std::string_view nombre, const json::Valor& cuerpo);

// Pure. Every byte outside letters, digits and "-._~" as "%XX".
std::string codificar_componente(std::string_view s);

// Any thread; blocks up to 55 s. One record to the REST backend and to the script endpoint; success when
// either took it.
Resultado<void> enviar_registro(const Destino& d, const json::Valor& registro);

// Pure. The short category of an error text: "servidor", "rechazado", "grande", "limite" or "red".
std::string texto_respuesta_servidor(std::string_view error);

}  // namespace zidivur::contribuir
