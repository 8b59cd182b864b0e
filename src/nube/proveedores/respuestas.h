// Readers of the providers' JSON answers: pure functions, no network, so they are fuzzed on their own. Each
// refuses a body nested deeper than its answer can be; the HTTP layer has already bounded the size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nube/local.h"
#include "nube/proveedores/archivos.h"
#include "nucleo/resultado.h"

namespace zidivur::nube {

// The lifetime of a token whose answer gives no usable "expires_in".
inline constexpr std::uint64_t vida_por_defecto = 3600;

// One child of a Google Drive folder. A child whose "id" or "name" is not text has it empty.
struct EntradaDrive {
  std::string id;
  std::string nombre;
  bool es_carpeta = false;
  bool operator==(const EntradaDrive&) const = default;
};

// A token endpoint's 2xx body. Not JSON: the JSON reader's text. No text "access_token": "{nombre} no devolvió
// un token.". The refresh token is the answer's or else `renovar_en_uso`; a lifetime that is not a
// non-negative integer counts as 3600 s from `ahora`.
Resultado<Token> leer_respuesta_token(Proveedor p, std::string_view cuerpo, std::string_view renovar_en_uso,
                                      std::uint64_t ahora);

// The "files" of a Drive listing or search, in the answer's order; none when absent.
Resultado<std::vector<EntradaDrive>> leer_archivos_drive(std::string_view cuerpo);

// The first `caracteres` characters of UTF-8 text (an error body quoted in a message), never ending inside a
// character; a byte that starts no valid character counts as one.
std::string_view primeros_caracteres(std::string_view texto, std::size_t caracteres);

// A Drive file's "size", which the API gives as text: a decimal unsigned 64-bit number, one leading "+"
// allowed. Anything else (empty, negative, another character, past the range) is 0, the size of a file that
// has none.
std::uint64_t leer_tamano_drive(std::string_view texto);

// The "files" of a Drive folder listing asked with fields=files(name,size), in the answer's order; none when
// absent. A "name" that is not text is empty; a "size" that is absent or not text is 0.
Resultado<std::vector<ArchivoRemoto>> leer_listado_drive(std::string_view cuerpo);

// One text member of a Drive answer ("id", "version"); empty when absent or not text.
Resultado<std::optional<std::string>> leer_texto_drive(std::string_view cuerpo, std::string_view clave);

// The files of a OneDrive children page, in the answer's order: the items of "value" that carry "file"
// (folders carry "folder" instead). A name that is not text is empty; a size that is not a non-negative
// integer is 0. No "value": none.
Resultado<std::vector<ArchivoRemoto>> leer_hijos_onedrive(std::string_view cuerpo);

}  // namespace zidivur::nube
