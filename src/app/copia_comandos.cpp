// The full copy file's two commands: the settings bundle and the play history saved to one JSON file the user
// carries, and such a file applied here.
#include "app/configuracion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "app/sincronizar.h"
#include "nucleo/archivos.h"
#include "nucleo/reloj.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "plataforma/dialogos.h"

namespace zidivur::app {
namespace {
namespace fs = std::filesystem;

constexpr std::string_view tipo_copia = "copia_zidivur";

std::vector<plataforma::FiltroArchivos> filtro_json() {
  return {{std::string(tr("JSON")), {"json"}}};
}

// "Copia de ZidiVur 2026-12-18.json", in the user's language and local date.
std::string nombre_propuesto() {
  const std::time_t ahora = static_cast<std::time_t>(reloj::unix_segundos());
  std::tm tm{};
  char fecha[32] = "";
  if (localtime_r(&ahora, &tm))
    std::strftime(fecha, sizeof fecha, "%Y-%m-%d", &tm);
  return std::string(tr("Copia de ZidiVur")) + " " + fecha + ".json";
}

// At most `limite` + 1 bytes: enough to tell a file that is too big without reading all of it.
std::optional<std::string> leer_acotado(const fs::path& ruta, std::uint64_t limite) {
  const int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return std::nullopt;
  // Read straight into the text, sized once from what the file says it holds (it may still grow or shrink).
  struct stat st{};
  const std::uint64_t dicho = ::fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  std::string texto(static_cast<std::size_t>(std::min(dicho, limite) + 1), '\0');
  std::size_t leidos = 0;
  bool bien = true;
  while (leidos <= limite) {
    if (leidos == texto.size())
      texto.resize(static_cast<std::size_t>(std::min<std::uint64_t>(texto.size() * 2, limite + 1)));
    const ssize_t n = ::read(fd, texto.data() + leidos, texto.size() - leidos);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      bien = false;
      break;
    }
    if (n == 0)
      break;
    leidos += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (!bien)
    return std::nullopt;
  texto.resize(leidos);
  return texto;
}

}  // namespace

Resultado<std::optional<std::string>> configuracion_exportar() {
  plataforma::PeticionDialogo peticion;
  peticion.titulo = std::string(tr("Guardar la copia de ZidiVur"));
  peticion.filtros = filtro_json();
  peticion.guardar = true;
  peticion.nombre_propuesto = nombre_propuesto();
  auto elegida = plataforma::elegir_ruta(peticion);
  if (!elegida)
    return std::unexpected(elegida.error());
  if (!*elegida)
    return std::optional<std::string>{};
  const fs::path destino = **elegida;

  const auto reunido = configuracion_reunir();
  json::Valor copia = envolver_configuracion(reunido ? reunido->paquete : json::Valor());
  const auto historial = historial_reunir();
  json::Valor jugado;
  if (historial && historial->is_object())
    if (const auto a = historial->find("archivos"); a != historial->end())
      jugado = *a;
  copia["historial"] = std::move(jugado);
  copia["tipo"] = tipo_copia;
  if (!archivos::escribir_atomico(destino, json::compacto(copia)))
    return fallo(std::string(tr("No se pudo guardar la copia de ZidiVur")));
  return std::optional<std::string>(texto::reparar_utf8(destino.string()));
}

Resultado<std::optional<ConfiguracionAplicada>> configuracion_importar() {
  plataforma::PeticionDialogo peticion;
  peticion.titulo = std::string(tr("Elige la copia de ZidiVur"));
  peticion.filtros = filtro_json();
  auto elegida = plataforma::elegir_ruta(peticion);
  if (!elegida)
    return std::unexpected(elegida.error());
  if (!*elegida)
    return std::optional<ConfiguracionAplicada>{};
  const auto texto = leer_acotado(**elegida, limite_copia);
  if (!texto)
    return fallo(std::string(tr("No se pudo leer el archivo")));
  auto copia = leer_copia_zidivur(*texto);
  if (!copia)
    return std::unexpected(copia.error());
  auto aplicada = configuracion_aplicar(*copia);
  if (!aplicada)
    return std::unexpected(aplicada.error());
  return std::optional<ConfiguracionAplicada>(std::move(*aplicada));
}

}  // namespace zidivur::app
