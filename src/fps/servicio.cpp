// Keeping the measuring session in step with the running games.
#include "fps/servicio.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>

#include "comandos/estados.h"
#include "fps/capa.h"
#include "fps/receptor.h"
#include "graficos_busqueda/busqueda.h"
#include "graficos/escaneos.h"
#include "nucleo/archivos.h"
#include "nucleo/hilos.h"
#include "nucleo/protegido.h"
#include "plataforma/puente.h"
#include "sensores/linux/sensores_linux.h"
#include "tiendas/biblioteca.h"
#include "tiendas/comandos.h"
#include "contribuir/ciclo.h"

namespace zidivur::fps {
namespace {

Protegido<EntornoFps>& entorno_guardado() {
  static Protegido<EntornoFps> e;
  return e;
}

// Whether the socket is bound and "fps-capa" runs: set once, never cleared.
Protegido<bool>& receptor_fps() {
  static Protegido<bool> r;
  return r;
}

std::uint64_t ahora_unix() {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  return s > 0 ? static_cast<std::uint64_t>(s) : 0;
}

Protegido<std::optional<std::string>>& fallo_receptor() {
  static Protegido<std::optional<std::string>> f;
  return f;
}

// Why the receiver could not be had, kept for fps_estado until it can; logged when the reason changes, not at
// every refresh of the running games.
void anotar_fallo_receptor(std::optional<std::string> motivo) {
  auto f = fallo_receptor().tomar();
  if (motivo && *f != motivo)
    std::cerr << "[fps] no se puede medir: el receptor de FPS no se pudo abrir: " << *motivo << '\n';
  *f = std::move(motivo);
}

// The receiver's socket and thread, the first time they can be had. A name taken (by another user, since
// abstract names have no permissions) leaves measuring off: that must be seen, not silent.
bool receptor_listo() {
  auto listo = receptor_fps().tomar();
  if (*listo)
    return true;
  const auto zocalo = abrir_receptor();
  if (!zocalo) {
    anotar_fallo_receptor(zocalo.error());
    return false;
  }
  const int fd = *zocalo;
  if (!hilos::lanzar("fps-capa", [fd] { recibir_fps_capa(fd, registrar_fps_proceso); })) {
    ::close(fd);
    anotar_fallo_receptor("no se pudo lanzar el hilo fps-capa");
    return false;
  }
  *listo = true;
  anotar_fallo_receptor(std::nullopt);
  return true;
}

// The normalised install folders of these games, longer than 3 characters.
std::vector<std::string> carpetas_de(const std::vector<std::string>& ids) {
  std::vector<std::string> r;
  auto* b = comandos::estado_registrado<tiendas::Biblioteca>();
  if (!b)
    return r;
  auto juegos = b->tomar();
  for (const auto& id : ids)
    if (const auto it = juegos->find(id); it != juegos->end() && it->second.carpeta)
      if (auto c = normalizar_ruta(*it->second.carpeta); c.size() > 3)
        r.push_back(std::move(c));
  return r;
}

// Starts a session unless another caller was faster; false when the receiver could not be had.
void empezar_sesion() {
  std::lock_guard cerrojo(cerrojo_medicion());
  if (medicion_fps().tomar()->has_value())
    return;
  const auto datos = archivos::carpeta_datos();
  if (!datos || !instalar_capa_vulkan(*datos) || !receptor_listo())
    return;
  MedicionFps m;
  m.inicio = ahora_unix();
  const auto e = entorno_fps();
  hilos::lanzar("memoria", [vigilar = e.vigilar_memoria, sigue = m.sigue, memoria = m.memoria] { vigilar(sigue, memoria); });
  *medicion_fps().tomar() = std::move(m);
  json::Valor evento = json::Valor::object();
  evento["midiendo"] = true;
  e.emitir(evento);
}

}  // namespace

EntornoFps entorno_fps() {
  EntornoFps e = *entorno_guardado().tomar();
  if (!e.plus)
    e.plus = [] { return false; };
  if (!e.juegos_en_marcha)
    e.juegos_en_marcha = [] { return std::vector<std::string>{}; };
  if (!e.emitir)
    e.emitir = [](const json::Valor& v) { plataforma::emitir("fps", v); };
  if (!e.vigilar_memoria)
    e.vigilar_memoria = [](std::shared_ptr<std::atomic<bool>> sigue, std::shared_ptr<Protegido<PicosPartida>> picos) {
      sensores::vigilar_picos_partida({std::move(sigue), std::move(picos)});
    };
  if (!e.resumen_graficos)
    e.resumen_graficos = [](const tiendas::Juego& j) -> std::optional<json::Valor> {
      if (const auto r = graficos::ruta_ajustes_juego(j))
        return graficos::a_json(*r);
      return std::nullopt;
    };
  if (!e.generacion_en_carpetas)
    e.generacion_en_carpetas = [](const tiendas::Juego& j, const std::optional<json::Valor>& resumen) {
      // The folder of the settings file the summary came from; Wine's registry keys have none.
      std::optional<std::filesystem::path> ajustes;
      if (resumen && resumen->is_object())
        if (const auto o = resumen->find("origen"); o != resumen->end() && o->is_string())
          if (auto c = std::filesystem::path(o->get_ref<const std::string&>()).parent_path(); !c.empty())
            ajustes = std::move(c);
      return graficos::hay_complemento_generacion(
          ajustes, j.carpeta ? std::optional<std::filesystem::path>(*j.carpeta) : std::nullopt);
    };
  if (!e.contribuir)
    e.contribuir = [] { contribuir::bucle_contribuir({}, false); };
  return e;
}

std::optional<std::string> fallo_receptor_fps() {
  return *fallo_receptor().tomar();
}

void fijar_entorno_fps(EntornoFps e) {
  *entorno_guardado().tomar() = std::move(e);
}

void iniciar_servicio_fps(const std::vector<std::string>& en_marcha) {
  *carpetas_en_juego().tomar() = carpetas_de(en_marcha);
  const bool midiendo = medicion_fps().tomar()->has_value();
  if (en_marcha.empty()) {
    if (midiendo)
      hilos::lanzar("", registrar_sesion_fps);
    return;
  }
  if (!midiendo && leer_fps_ajustes().activado && !entorno_fps().plus())
    empezar_sesion();
  auto m = medicion_fps().tomar();
  if (!m->has_value())
    return;
  auto medidos = juegos_medidos().tomar();
  for (const auto& id : en_marcha)
    if (std::find(medidos->begin(), medidos->end(), id) == medidos->end())
      medidos->push_back(id);
}

}  // namespace zidivur::fps
