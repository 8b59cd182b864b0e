// The settings editor over any file: every engine's options from the text, each option written back with one
// of its own choices, and the encodings' round trip. A writer never fails but on REDengine 4's JSON, never
// leaves invalid UTF-8, changes nothing without changes (REDengine 4 apart, which writes its text anew), and
// decoding then encoding is stable after the first round.
#include "graficos_editar/escritores.h"
#include "graficos_editar/opciones.h"
#include "graficos_editar/texto_editor.h"
#include "nucleo/texto.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  using namespace zidivur;
  using namespace zidivur::graficos_editar;
  if (tam == 0)
    return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(datos) + 1, tam - 1);
  const auto una = decodificar_editor(bytes);
  if (!texto::utf8_valido(una.texto))
    __builtin_trap();
  const auto codificada = codificar_editor(una);
  if (codificar_editor(decodificar_editor(codificada)) != codificada)
    __builtin_trap();

  static constexpr std::uint8_t motores[] = {0, 1, 2, 3, 4, 5, 7};
  const auto motor = motores[datos[0] % std::size(motores)];
  const auto& texto = una.texto;
  const auto opciones = opciones_de_texto(motor, texto, datos[0] & 0x80 ? "/x/Enhanced/settings.xml" : "/x/a", std::nullopt);
  Cambios cambios;
  for (const auto& a : opciones) {
    if (!texto::utf8_valido(a.clave) || !texto::utf8_valido(a.nombre) || !texto::utf8_valido(a.valor))
      __builtin_trap();
    cambios[a.clave] = a.opciones.empty() ? (a.tipo == "si_no" ? "1" : "50") : a.opciones.front().first;
  }
  const auto ruta = "/x/a";
  const auto igual = escribir_graficos(motor, texto, {}, ruta);
  if (!igual || (motor != 4 && (!*igual || **igual != texto)))
    __builtin_trap();
  if (valor_que_no_cabe(motor, cambios))
    return 0;
  const auto nuevo = escribir_graficos(motor, texto, cambios, ruta);
  if (!nuevo || (!*nuevo && motor != 4))
    __builtin_trap();
  if (*nuevo && !texto::utf8_valido(**nuevo))
    __builtin_trap();
  return 0;
}
