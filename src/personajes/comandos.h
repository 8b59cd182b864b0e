// The page's character commands: the stored characters, the sessions waiting for their server, answering
// and moving, the public servers of the game and the proposal of a server name the database lacks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::personajes {

// Every game's stored characters: game id to its list, each character in the file's form.
json::Valor personajes_juegos();
// The sessions that wait for the user's answer, in list order.
json::Valor personajes_preguntas();
// Answers one waiting session: `servidores` maps "<nombre>#<clase>" to the chosen server. Fails with the
// translated "Esa sesión ya está asignada" or "Ese nombre de servidor no vale" and then changes nothing.
Resultado<void> personajes_asignar(std::uint64_t id, const std::string& juego, const json::Valor& servidores);
// Moves a character (or only the listed days of it) from server `desde` to `hacia`; every game's
// characters after the change.
Resultado<json::Valor> personajes_mover(const std::string& juego, const std::string& nombre, const std::string& clase,
                                        const std::string& desde, const std::string& hacia,
                                        const std::optional<std::vector<std::string>>& dias);
// {"multi", "mono", "otros"}: the public database's servers of the game by kind; empty lists without it.
json::Valor personajes_servidores_publicos(const std::string& juego);
// True when a proposal of this server name was handed to the background sender. Once a send succeeded,
// the same game and name (white space runs and case aside) are never proposed again from this machine;
// a send that failed leaves it to be proposed again.
bool personajes_proponer_servidor(const std::string& juego, const std::string& nombre);

// The trimmed name, or the translated "Ese nombre de servidor no vale" (empty, over 40 characters, or a
// control character).
Resultado<std::string> validar_nombre_servidor(std::string_view texto);
// "retro" when the lower-cased game id contains "retro", else "dofus".
std::string clave_juego_servidores(std::string_view juego);

// Blocks until every proposal handed to the background sender so far has finished (tests).
void esperar_propuestas();

// Gives the character commands their bodies.
void registrar_comandos();

}  // namespace zidivur::personajes
