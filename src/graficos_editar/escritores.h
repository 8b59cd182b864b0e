// The settings writers: the file's text and the user's changes in, the new text out. Only what a change names
// is touched and nothing is ever added; REDengine 4 alone is written anew from its parsed JSON.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graficos_editar/texto_editor.h"
#include "nucleo/resultado.h"

namespace zidivur::graficos_editar {

// Option key -> new value, applied in byte order of the keys.
using Cambios = std::map<std::string, std::string>;

std::string fijar_valor_ini(std::string_view texto, std::string_view seccion, std::string_view clave,
                            std::string_view valor);
std::string fijar_clave_existente(const std::vector<EntradaIni>& entradas, std::string_view texto,
                                  std::string_view clave, std::string_view valor);
std::string booleano_con_estilo(std::string_view nuevo, const std::optional<std::string>& antiguo);

std::string escribir_graficos_unreal(std::string_view texto, const Cambios& cambios);
std::string escribir_graficos_ue3(std::string_view texto, const Cambios& cambios);
std::string escribir_graficos_redengine3(std::string_view texto, const Cambios& cambios);

std::string fijar_convar(std::string_view texto, std::string_view clave, std::string_view valor);
std::string fijar_elemento_rage(std::string_view texto, std::string_view nombre, std::string_view valor);
std::string fijar_atributo_dunia(std::string_view texto, std::string_view elemento, std::string_view atributo,
                                 std::string_view valor);

std::string escribir_graficos_cs2(std::string_view texto, const Cambios& cambios);
std::string escribir_graficos_rage(std::string_view texto, const Cambios& cambios, bool enhanced);
// Fails with the JSON reader's text when the file is not JSON.
Resultado<std::string> escribir_graficos_redengine4(std::string_view texto, const Cambios& cambios);
std::string escribir_graficos_dunia(std::string_view texto, const Cambios& cambios);

// The writer of an engine index (motor_graficos); nothing for Unity and the engines that are not editable.
std::optional<Resultado<std::string>> escribir_graficos(std::uint8_t motor, std::string_view texto,
                                                        const Cambios& cambios, std::string_view ruta);

// Values go into the files as they come, so one holding a line break (or, in a quoted or XML file, a quote or
// markup) would add lines, keys or attributes of its own: the message refusing such a value, or nothing.
std::optional<std::string> valor_que_no_cabe(std::uint8_t motor, const Cambios& cambios);

}  // namespace zidivur::graficos_editar
