#include "sensores/comandos_baterias.h"

#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "comandos/comandos.h"
#include "hud/ajustes/ajustes.h"
#include "nucleo/ajenos.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "sensores/baterias.h"

namespace zidivur::sensores {
namespace {

// The logs that device tools of the same family leave, in the order they are shown.
constexpr std::string_view registros[] = {"CorvalenZidiVur-arctis.txt", "CorvalenZidiVur-8bitdo.txt",
                                          "CorvalenZidiVur-mandos.txt", "CorvalenZidiVur-razer.txt",
                                          "CorvalenZidiVur-compx.txt"};
// A device log is a few lines; more than this is not one.
constexpr std::size_t limite_registro = std::size_t{1} << 20;

std::filesystem::path carpeta_temporal() {
  const char* v = std::getenv("TMPDIR");
  return v && *v ? std::filesystem::path(v) : std::filesystem::path("/tmp");
}

}  // namespace

std::vector<BateriaPlay> baterias_play_qor() {
  const auto pilas = hud::pilas_del_aspecto();
  std::vector<BateriaPlay> lista;
  if (const auto equipo = leer_baterias_sys())
    lista.push_back({"equipo", std::string(tr("Batería")), equipo->nivel, equipo->cargando});
  for (const auto& b : listar_baterias())
    if ((b.tipo == "mando" || b.tipo == "cascos") && (b.nivel || b.cargando))
      lista.push_back({b.tipo, nombre_dispositivo_bateria(pilas, b), b.nivel, b.cargando});
  return lista;
}

std::string bateria_registro() {
  const auto carpeta = carpeta_temporal();
  std::string resultado;
  for (const auto nombre : registros) {
    // Anyone may put a file of this name in the temporary folder: only a regular file of this user's own,
    // not reached through a link, is read, and never more than a log could hold. A pipe or a link to a
    // device in its place would hold this command, and every command queued behind it, for ever.
    const auto texto = ajenos::leer_texto_propio(carpeta / nombre, limite_registro);
    if (!texto || texto::recortar(*texto).empty())
      continue;
    if (!resultado.empty())
      resultado += '\n';
    resultado += "== ";
    resultado += nombre;
    resultado += '\n';
    resultado += *texto;
  }
  return resultado;
}

void registrar_comandos_baterias() {
  comandos::registrar<"baterias_play_qor">(baterias_play_qor);
  comandos::registrar<"bateria_registro">(bateria_registro);
}

}  // namespace zidivur::sensores
