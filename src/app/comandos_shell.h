// The shell's own commands: general switches, language, the daily box, links, window requests,
// power actions and the test helpers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zidivur::app {

// Registers every shell command's body in the command table.
void registrar_comandos_de_la_shell();

// The link prefixes that abrir_web opens (site, donations, sponsorship, community invite).
std::vector<std::string> enlaces_permitidos();

// Whether `url` lies under one of the prefixes: same scheme, same host and port, then the path begins with
// the prefix's path. Addresses with user information are never allowed.
bool enlace_permitido(std::string_view url, const std::vector<std::string>& prefijos);

// Whether the text of /sys/power/state holds the word "mem".
bool puede_suspender();

}  // namespace zidivur::app
