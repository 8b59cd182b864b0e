// Failure reports: uncaught exceptions of the native side and failures the page reports become anonymous
// reports in a small queue ("fallos_pendientes.json" in the data folder), uploaded to the backend's table
// "fallos" only while contributions are switched on. Queuing never touches the network.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zidivur::comunidad {

// One queued report; the file holds the six keys in this order.
struct Fallo {
  std::string origen;   // "motor" or "interfaz"
  std::string mensaje;  // anonymised, at most 2000 characters
  std::string donde;    // anonymised, at most 300 characters
  std::string detalle;
  std::string fecha;    // local "%Y-%m-%d %H:%M"
  std::string version;  // the application's version when it failed

  bool operator==(const Fallo&) const = default;
};

inline constexpr std::size_t maximo_fallos = 20;

// Pure apart from the environment and the account database. The text with NULs removed and, matched
// without case and with "\", "/", "%5c" and "%2f" runs standing for any separator run: the home folder (its
// value as given and its canonical path) made "<home>", the login name (3 characters or more) made
// "<usuario>", the host name (3 or more) made "<equipo>", and the folder after "\users\", "/home/",
// "/var/home/" and "/run/media/" made "<usuario>". The Windows variables of a Wine environment
// (USERPROFILE, USERNAME, COMPUTERNAME) count as well.
std::string anonimizar_informe(std::string_view texto);

// Pure. The queue of a file's text: a compact array of reports with their six texts (keys in any order,
// unknown ones skipped); anything else (a key missing or given twice, a value that is not a text, more than
// 8 MiB, nested deeper than 8) is an empty queue. And the file's text of a queue.
std::vector<Fallo> fallos_de_texto(std::string_view texto);
std::string texto_de_fallos(const std::vector<Fallo>& cola);

// Any thread. The queue of this data folder; a missing, unreadable or malformed file is an empty queue.
std::vector<Fallo> leer_fallos(const std::filesystem::path& datos);
// Any thread. Appends under the queue's lock, unless 20 are queued or one with the same message, place and
// version is; a failed write loses the report.
void encolar_fallo(const std::filesystem::path& datos, const Fallo& f);

// Any thread; blocks on the network. One upload pass: nothing unless contributions are on and no other
// pass runs. Sent reports and those the backend refuses as malformed (400) leave the queue; the first
// other failure stops the pass and keeps the rest for the next.
void registrar_fallo();

// Installs the failure hook for the data folder and version: the catch-all of named threads and tasks,
// and a terminate handler that queues one report and then hands over to the handler installed before.
// The hook never waits for the queue's lock more than a moment and never uploads.
void instalar_gancho_fallos(std::filesystem::path datos, std::string version);
// The hook's body for an exception caught at the top of `donde` (a thread or loop name).
void registrar_fallo_panico(std::string_view donde, std::string_view mensaje);

// The command's body: queues the page's failure (origin "interfaz") and starts one upload pass on a thread
// of its own. Without a data folder the report is dropped.
void fallo_interfaz(std::string mensaje, std::string donde, std::string pila);

}  // namespace zidivur::comunidad
