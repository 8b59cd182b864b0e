/*
 * Answers the page's contribution commands by joining the stored settings with the actions the
 * shell installs. Reading the state only reshapes the settings, while switching on stores the
 * choice first and then starts the background work. The installed actions are shared between
 * threads, so they are copied under a lock and called outside it.
 */
#include "contribuir/comandos.h"

#include <mutex>

#include "comandos/comandos.h"
#include "contribuir/transporte.h"
#include "nucleo/archivos.h"
#include "nucleo/tr.h"

namespace zidivur::contribuir {
namespace {

std::mutex cerrojo_entorno;
EntornoComandos entorno_instalado;

EntornoComandos entorno() {
  std::lock_guard l(cerrojo_entorno);
  return entorno_instalado;
}

}  // namespace

void fijar_entorno_comandos(EntornoComandos e) {
  std::lock_guard l(cerrojo_entorno);
  entorno_instalado = std::move(e);
}

json::Valor estado_contribucion(const Ajustes& a) {
  json::Valor r = json::Valor::object();
  r["activado"] = a.activado;
  r["ultimo_envio"] = a.ultimo_envio;
  r["total_enviados"] = a.huellas.size();
  // The empty case is decided here because texto_respuesta_servidor turns an empty text into
  // "servidor", which would show an error where there is none.
  r["error"] = a.motivo_error.empty() ? std::string() : texto_respuesta_servidor(a.motivo_error);
  r["error_detalle"] = a.motivo_error;
  r["error_fecha"] = a.motivo_fecha;
  return r;
}

json::Valor estado_contribucion() {
  return estado_contribucion(contribuir_leer());
}

json::Valor contribuir_estado() {
  return estado_contribucion();
}

Resultado<void> contribuir_cambiar(bool activo) {
  // The switch is stored before anything starts, so a failed write starts no upload and a cycle
  // started below finds contributions on.
  if (auto r = contribuir_activar(activo); !r)
    return r;
  if (!activo)
    return {};
  const auto e = entorno();
  if (e.subir_fallos)
    e.subir_fallos();
  if (e.enviar_en_segundo_plano)
    e.enviar_en_segundo_plano();
  return {};
}

Resultado<void> test_ultimo_envio() {
  const auto ruta = archivos::ruta_datos("ultimo_envio.json");
  if (!ruta)
    return fallo(std::string(tr("No se encuentra la carpeta de datos de ZidiVur")));
  // With an error code, exists reports a failed lookup as false instead of throwing, so that case
  // also ends in the "nothing sent" message.
  std::error_code ec;
  if (!std::filesystem::exists(*ruta, ec))
    return fallo(std::string(tr("Todavía no se ha enviado nada")));
  const auto abrir = entorno().abrir_archivo;
  if (!abrir)
    return fallo("no file opener installed");
  return abrir(*ruta);
}

void registrar_comandos() {
  comandos::registrar<"contribuir_estado">(contribuir_estado);
  comandos::registrar<"contribuir_cambiar">(contribuir_cambiar);
  comandos::registrar<"test_ultimo_envio">(test_ultimo_envio);
}

}  // namespace zidivur::contribuir
