#include "app/entrada.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <future>
#include <iostream>

#include <unistd.h>

#include "app/inicio.h"
#include "bench_gpu/calculo.h"
#include "bench_gpu/protocolo.h"
#include "bench_gpu/ventana.h"
#include "contribuir/ajustes.h"
#include "contribuir/backend.h"
#include "contribuir/transporte.h"
#include "nucleo/fechas.h"
#include "nucleo/hilos.h"
#include "nucleo/reloj.h"
#include "nucleo/texto.h"
#include "potato_ui/principal.h"

namespace zidivur::app {
namespace {



}  // namespace

bool tiene_argumento(const std::vector<std::string>& argumentos, std::string_view interruptor) {
  return std::find(argumentos.begin(), argumentos.end(), interruptor) != argumentos.end();
}

ModoArranque elegir_modo(const std::vector<std::string>& argumentos) {
  if (tiene_argumento(argumentos, "--potato-ui"))
    return ModoArranque::ventana_ligera;
  if (tiene_argumento(argumentos, "--bench-gpu-calculo"))
    return ModoArranque::bench_calculo;
  if (tiene_argumento(argumentos, "--bench-gpu"))
    return ModoArranque::bench_gpu;
  if (argumentos.size() >= 2 && argumentos[1] == "--baja")
    return ModoArranque::baja;
  return ModoArranque::aplicacion;
}

bool motivo_de_baja_valido(const std::string& motivo) {
  static constexpr std::string_view motivos[] = {"no_lo_uso", "lento", "falta", "otro_programa", "reinstalar", "otro"};
  return std::find(std::begin(motivos), std::end(motivos), motivo) != std::end(motivos);
}

json::Valor registro_de_baja(const std::string& motivo, const std::string& texto, const std::string& idioma,
                             const std::string& id, const std::string& instalacion, std::int64_t segundos_unix) {
  const std::string_view version = ZIDIVUR_VERSION;
  json::Valor app = json::Valor::object();
  app["version"] = version;
  app["channel"] = version.find("beta") != std::string_view::npos ? "beta" : "stable";
  app["os"] = "linux";
  json::Valor baja = json::Valor::object();
  baja["reason"] = motivo;
  baja["text"] = std::string(texto::cortar(texto::recortar(texto), 500));
  baja["lang"] = std::string(texto::cortar(idioma, 10));
  json::Valor r = json::Valor::object();
  r["format"] = "corvalen.contribution";
  r["v"] = 2;
  r["id"] = id;
  r["created_at"] = fechas::escribir_utc(segundos_unix);
  r["installation"] = instalacion;
  r["app"] = std::move(app);
  r["uninstall"] = std::move(baja);
  return r;
}

std::string instalacion_para_baja() {
  if (const char* appdata = std::getenv("APPDATA")) {
    const auto ruta = std::string(appdata) + "/com.corvalen.zidivur/contribuir.json";
    if (auto id = contribuir::instalacion_de(ruta); id && id->size() == 32)
      return *id;
  }
  return contribuir::hex_aleatorio();
}

void enviar_baja(const std::vector<std::string>& argumentos) {
  auto arg = [&](std::size_t i) { return i < argumentos.size() ? argumentos[i] : std::string(); };
  const auto motivo = arg(2);
  if (!motivo_de_baja_valido(motivo))
    return;
  auto registro = registro_de_baja(motivo, arg(3), arg(4), contribuir::nuevo_uuid(), instalacion_para_baja(),
                                   reloj::unix_segundos());
  auto canal = std::make_shared<std::promise<Resultado<void>>>();
  auto futuro = canal->get_future();
  hilos::lanzar("baja", [canal, registro = std::move(registro)]() mutable {
    contribuir::hilo_envio_baja(std::move(registro), std::move(*canal));
  });
  if (futuro.wait_for(std::chrono::seconds(15)) != std::future_status::ready)
    return;
  try {
    if (auto r = futuro.get(); !r)
      std::cerr << "[baja] " << r.error() << '\n';
  } catch (const std::future_error&) {
    // The thread ended without an outcome: nothing to say.
  }
}

int entrada(int argc, char** argv) {
  std::vector<std::string> argumentos(argv, argv + argc);
  switch (elegir_modo(argumentos)) {
    case ModoArranque::ventana_ligera:
      potato_ui::ejecutar_potato_ui(argumentos);
      return 0;
    case ModoArranque::bench_calculo:
      if (auto r = bench_gpu::ejecutar_bench_calculo(); !r)
        bench_gpu::emitir_linea("{\"error\":" + bench_gpu::escapar_json(r.error()) + "}");
      return 0;
    case ModoArranque::bench_gpu:
      bench_gpu::ejecutar_bench_gpu();
      // The preview and read-back threads may still hold the GPU: the process ends here, without
      // destructors under them. Every line went out with its own write.
      ::_exit(0);
    case ModoArranque::baja:
      enviar_baja(argumentos);
      return 0;
    case ModoArranque::aplicacion: {
      const int codigo = iniciar_aplicacion(argumentos);
      // The background threads are detached and live as long as the process: one may be mid-cycle now (a
      // sync, a scan). Returning would run the static destructors under it, and it would work on objects
      // already destroyed; every file they write is atomic, so ending them here loses nothing.
      std::cout.flush();
      std::cerr.flush();
      std::fflush(nullptr);
      std::_Exit(codigo);
    }
  }
  return 0;
}

}  // namespace zidivur::app
