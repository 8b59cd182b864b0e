#include "app/actualizacion.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <system_error>

#include "app/ajustes_remotos.h"
#include "comandos/comandos.h"
#include "contexto/contexto.h"
#include "nucleo/archivos.h"
#include "nucleo/direcciones.h"
#include "nucleo/http.h"
#include "nucleo/reloj.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "plataforma/abridor.h"
#include "plataforma/aplicacion.h"
#include "plataforma/estado_ventanas.h"
#include "plataforma/gui.h"
#include "plataforma/puente.h"
#include "potato/banderas.h"
#include "rozovaz/operaciones.h"
#include "sesiones/vigilante.h"

namespace zidivur::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Comprobacion = Resultado<std::optional<InfoActualizacion>>;

constexpr std::string_view marca_canal = "solo_estables";

// The update last found by our updater and the one last found by the own check. A check replaces the slot
// of the path it took and leaves the other one; the channel command empties both.
std::mutex m_instalable;
std::optional<actualizador::Paquete> pendiente_instalable;
std::mutex m_enlace;
std::optional<InfoActualizacion> pendiente_enlace;

std::mutex m_entorno;
EntornoActualizacion entorno_fijado;

EntornoActualizacion entorno() {
  EntornoActualizacion e;
  {
    std::lock_guard l(m_entorno);
    e = entorno_fijado;
  }
  if (!e.emitir)
    e.emitir = [](std::string_view evento, const json::Valor& datos) { plataforma::emitir(evento, datos); };
  if (!e.abrir)
    e.abrir = [](const std::string& url) {
      return plataforma::en_hilo_gui_y_esperar([&] { return plataforma::abrir_direccion(url); });
    };
  if (!e.guardar_ventanas)
    e.guardar_ventanas = [] { plataforma::en_hilo_gui_y_esperar([] { plataforma::guardar_estado_ventanas(); }); };
  if (!e.reiniciar)
    e.reiniciar = [] { plataforma::reiniciar(); };
  return e;
}

std::string version_actual() {
  return std::string(contexto::Identidad{}.version);
}

InfoActualizacion info_de(const actualizador::Paquete& p) {
  return {p.version, p.actual, p.notas, std::nullopt};
}

json::Valor json_o_nulo(const std::optional<InfoActualizacion>& info) {
  return info ? a_json(*info) : json::Valor(nullptr);
}

// A job on the blocking pool that ended with an exception: its description is the check's failure.
std::string descripcion_fallo(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "unknown exception";
  }
}

// A plain sleep on the blocking pool (a fake clock advances instead).
auto dormir(reloj::Duracion d) {
  return tareas::en_bloqueante([d] { reloj::dormir(d); });
}

// "1" written into the channel marker, created or replaced; the system's text when it fails.
Resultado<void> escribir_marca(const fs::path& ruta) {
  std::error_code ec;
  fs::create_directories(ruta.parent_path(), ec);
  const int fd = ::open(ruta.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0)
    return fallo(std::system_category().message(errno));
  const bool escrito = ::write(fd, "1", 1) == 1;
  const int error = errno;
  if (::close(fd) != 0 && escrito)
    return fallo(std::system_category().message(errno));
  if (!escrito)
    return fallo(std::system_category().message(error));
  return {};
}

tareas::Tarea<Resultado<json::Valor>> actualizacion_buscar() {
  auto r = co_await comprobar_actualizacion();
  if (!r)
    co_return fallo(std::move(r.error()));
  co_return json_o_nulo(*r);
}

json::Valor actualizacion_pendiente() {
  {
    std::lock_guard l(m_instalable);
    if (pendiente_instalable)
      return a_json(info_de(*pendiente_instalable));
  }
  std::lock_guard l(m_enlace);
  return json_o_nulo(pendiente_enlace);
}

bool actualizacion_canal() {
  return canal_solo_estables();
}

tareas::Tarea<Resultado<json::Valor>> actualizacion_canal_cambiar(bool estables) {
  const auto ruta = archivos::ruta_datos(marca_canal);
  if (!ruta)
    co_return fallo(std::string(tr("No se pudo guardar el cambio")));
  auto cambio = co_await tareas::en_bloqueante([&ruta, estables]() -> Resultado<void> {
    if (estables)
      return escribir_marca(*ruta);
    std::error_code ec;
    fs::remove(*ruta, ec);  // a marker that is not there is already the answer
    if (ec)
      return fallo(ec.message());
    return {};
  });
  if (!cambio)
    co_return fallo(std::move(cambio.error()));
  olvidar_actualizaciones_pendientes();
  auto r = co_await comprobar_actualizacion();
  if (!r)
    co_return fallo(std::move(r.error()));
  co_return json_o_nulo(*r);
}

// The browser path when the own check found the update; otherwise our updater's package is downloaded,
// verified and put in place of the AppImage, and the application starts again from it.
tareas::Tarea<Resultado<json::Valor>> actualizacion_instalar() {
  // Refused before any request: replacing the program under a running game or lab test would restart it.
  if (sesiones::hay_juego_en_marcha())
    co_return fallo(std::string(tr("Cierra el juego antes de actualizar ZidiVur")));
  if (potato::banderas().bench_en_curso.load())
    co_return fallo(std::string(tr("Espera a que acabe la prueba de BenchQor antes de actualizar ZidiVur")));
  if (auto r = co_await comprobar_actualizacion(); !r)
    std::cerr << "[actualizar] " << r.error() << '\n';
  const auto e = entorno();
  {
    // Held while the address is opened: a check that lands meanwhile waits for it.
    std::lock_guard l(m_enlace);
    if (pendiente_enlace && pendiente_enlace->descarga) {
      if (auto abierto = e.abrir(*pendiente_enlace->descarga); !abierto)
        co_return fallo(std::move(abierto.error()));
      co_return json::Valor(nullptr);
    }
  }
  std::optional<actualizador::Paquete> paquete;
  {
    std::lock_guard l(m_instalable);
    paquete = pendiente_instalable;
  }
  const char* appimage_env = std::getenv("APPIMAGE");
  if (!paquete || !appimage_env || !*appimage_env)
    co_return fallo(std::string(tr("No hay ninguna versión nueva")));
  const fs::path appimage = appimage_env;
  const auto config = configuracion_actualizador(canal_solo_estables());

  auto descarga = co_await tareas::en_bloqueante([&] {
    std::uint64_t recibido = 0;
    return actualizador::descargar(config, *paquete, appimage,
                                   [&](std::uint64_t trozo, std::optional<std::uint64_t> total) {
                                     recibido += trozo;
                                     json::Valor progreso = json::Valor::array();
                                     progreso.push_back(recibido);
                                     progreso.push_back(total ? json::Valor(*total) : json::Valor(nullptr));
                                     e.emitir("actualizacion_progreso", progreso);
                                   });
  });
  if (!descarga)
    co_return fallo(std::move(descarga.error()));

  e.guardar_ventanas();
  // The next start finds it and shows the main window; without a data folder the update goes on unmarked.
  const auto marca = archivos::ruta_datos("actualizando");
  if (marca) {
    std::error_code ec;
    fs::create_directories(marca->parent_path(), ec);
    const int fd = ::open(marca->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd >= 0)
      ::close(fd);
  }
  const auto instalado = co_await tareas::en_bloqueante([&]() -> Resultado<void> {
    try {
      // Never while a copy, a restore, a slot switch or a cloud upload of copies runs.
      std::lock_guard l(rozovaz::bloqueo_operaciones());
      return actualizador::instalar(std::move(*descarga), appimage);
    } catch (...) {
      return fallo(descripcion_fallo(std::current_exception()));
    }
  });
  if (!instalado) {
    if (marca) {
      std::error_code ec;
      fs::remove(*marca, ec);
    }
    co_return fallo(instalado.error());
  }
  // The bridge holds every answer back once the restart is asked for.
  e.reiniciar();
  co_return json::Valor(nullptr);
}

}  // namespace

std::vector<std::string> urls_actualizacion(bool solo_estables) {
  const std::string feed = solo_estables ? "latest-estable.json" : "latest.json";
  std::vector<std::string> r = {
      direcciones::direccion(direcciones::Servicio::descargas) + "/descargas/" + feed,
      direcciones::direccion(direcciones::Servicio::versiones) + "/releases/latest/download/" + feed,
  };
  if (const auto remota = direccion_remota(servicio_remoto::descargas))
    r.push_back(*remota + feed);
  return r;
}

bool canal_solo_estables() {
  const auto ruta = archivos::ruta_datos(marca_canal);
  std::error_code ec;
  return ruta && fs::exists(*ruta, ec);
}

actualizador::Configuracion configuracion_actualizador(bool solo_estables) {
  actualizador::Configuracion c;
  c.endpoints = urls_actualizacion(solo_estables);
  if (const char* clave = std::getenv("ZIDIVUR_CLAVE_ACTUALIZACIONES"); clave && *clave)
    c.clave_publica = clave;
  else
    c.clave_publica = std::string(contexto::ajustes_actualizador().clave_publica);
  c.version_actual = version_actual();
  c.conexion = 30s;
  c.sin_datos = 60s;
  return c;
}

tareas::Tarea<Comprobacion> comprobar_actualizacion() {
  const bool solo_estables = canal_solo_estables();
  const auto config = configuracion_actualizador(solo_estables);
  for (const auto& url : config.endpoints)
    if (!http::es_https(url))
      co_return fallo(texto::rellenar_plantilla(tr("{direccion} no es una dirección https válida."),
                                                {{"direccion", url}}));
  const auto e = entorno();

  if (const char* appimage = std::getenv("APPIMAGE"); appimage && *appimage) {
    using Salida = std::expected<std::optional<actualizador::Paquete>, actualizador::FalloComprobacion>;
    const auto r = co_await tareas::en_bloqueante([&config]() -> Salida {
      try {
        return actualizador::comprobar(config);
      } catch (...) {
        return std::unexpected(actualizador::FalloComprobacion{false, descripcion_fallo(std::current_exception())});
      }
    });
    if (r) {
      std::optional<InfoActualizacion> info;
      if (*r)
        info = info_de(**r);
      {
        std::lock_guard l(m_instalable);
        pendiente_instalable = *r;
      }
      e.emitir("actualizacion", json_o_nulo(info));
      co_return info;
    }
    // A feed without a package for this platform leaves the decision to the own check.
    if (!r.error().sin_plataforma)
      co_return fallo(r.error().mensaje);
  }

  // Captures by reference only: the frame outlives the job, and copies held by the awaiter are not safe here.
  auto propia = co_await tareas::en_bloqueante([&config, solo_estables]() -> Comprobacion {
    try {
      return buscar_version_nueva(version_actual(), solo_estables, config.endpoints);
    } catch (...) {
      return fallo(descripcion_fallo(std::current_exception()));
    }
  });
  if (!propia)
    co_return fallo(std::move(propia.error()));
  {
    std::lock_guard l(m_enlace);
    pendiente_enlace = *propia;
  }
  e.emitir("actualizacion", json_o_nulo(*propia));
  co_return std::move(*propia);
}

tareas::Tarea<void> actualizar_en_segundo_plano() {
  co_await dormir(3s);
  auto& banderas = potato::banderas();
  while (true) {
    while (banderas.interfaz_oculta.load() || sesiones::hay_juego_en_marcha() || banderas.bench_en_curso.load())
      co_await dormir(30s);
    const auto r = co_await comprobar_actualizacion();
    if (!r) {
      std::cerr << "[actualizar] " << r.error() << '\n';
      co_await dormir(300s);
    } else {
      co_await dormir(1800s);
    }
  }
}

void limpiar_restos_actualizacion() {
  const char* appimage = std::getenv("APPIMAGE");
  if (!appimage || !*appimage)
    return;
  tareas::bloqueante([ruta = fs::path(appimage)] { actualizador::limpiar_restos(ruta); });
}

void registrar_comandos_actualizacion() {
  comandos::registrar<"actualizacion_buscar">(actualizacion_buscar);
  comandos::registrar<"actualizacion_pendiente">(actualizacion_pendiente);
  comandos::registrar<"actualizacion_instalar">(actualizacion_instalar);
  comandos::registrar<"actualizacion_canal">(actualizacion_canal);
  comandos::registrar<"actualizacion_canal_cambiar">(actualizacion_canal_cambiar);
}

void fijar_entorno_actualizacion(EntornoActualizacion e) {
  std::lock_guard l(m_entorno);
  entorno_fijado = std::move(e);
}

void olvidar_actualizaciones_pendientes() {
  {
    std::lock_guard l(m_instalable);
    pendiente_instalable.reset();
  }
  std::lock_guard l(m_enlace);
  pendiente_enlace.reset();
}

}  // namespace zidivur::app
