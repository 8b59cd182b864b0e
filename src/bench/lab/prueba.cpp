// The sequence of a lab run: priority, preparation, the phases the options choose, the end; the sensor
// thread stopped and the priority given back on every way out.
#include "bench/lab/prueba.h"

#include <sys/resource.h>

#include <cerrno>
#include <mutex>

#include "medidas/lab.h"
#include "bench/lab/ejecucion.h"
#include "bench/lab/grafica_escena.h"
#include "bench/lab/memoria.h"
#include "medidas/lib.h"
#include "nucleo/tr.h"
#include "sensores/servicio.h"

namespace zidivur::bench {
namespace {

// The nice value the run found, while it runs at a higher priority.
std::mutex m_prioridad;
std::optional<int> prioridad_previa;

// Undoes what the run set up, whichever way it leaves.
struct Salida {
  Ejecucion& e;
  ~Salida() {
    e.parar_muestreo();
    prioridad_prueba(false);
  }
};

}  // namespace

std::string texto_cancelada() {
  return std::string(tr("Prueba cancelada"));
}

void Ejecucion::progreso(std::string_view fase, double avance) const {
  if (m.progreso)
    m.progreso(fase, static_cast<float>(avance));
}

void Ejecucion::anotar(std::string id, std::span<const double> muestras, std::string unidad, bool menos_mejor) {
  lab.datos.push_back(anotar_dato(std::move(id), muestras, std::move(unidad), menos_mejor));
}

void Ejecucion::fila(std::string nombre, std::string valor) {
  lab.ajustes.push_back({std::move(nombre), std::move(valor)});
}

bool Ejecucion::parada() const {
  return medidas::cancelar_prueba.load();
}

bool Ejecucion::cancelada() const {
  return parada() && !comp->parada_por_calor.load();
}

void Ejecucion::notar_calor(std::string_view fase) {
  if (comp->parada_por_calor.load() && !fase_calor)
    fase_calor = std::string(fase);
}

void Ejecucion::parar_muestreo() {
  comp->detener();
  muestreo.unir();
}

void prioridad_prueba(bool subir) {
  std::lock_guard l(m_prioridad);
  if (subir) {
    errno = 0;
    const int nice = ::getpriority(PRIO_PROCESS, 0);
    if (nice > 0 && errno == 0 && ::setpriority(PRIO_PROCESS, 0, 0) == 0)
      prioridad_previa = nice;
  } else if (prioridad_previa) {
    (void)::setpriority(PRIO_PROCESS, 0, *prioridad_previa);
    prioridad_previa.reset();
  }
}

MundoPrueba mundo_real() {
  MundoPrueba m;
  m.corredores = corredores_reales();
  m.sensores = fuentes_sensores_reales();
  m.entorno = comprobar_entorno;
  m.topologia = leer_topologia;
  m.servicio = sensores::leer_servicio_cacheado;
  m.perfil = perfil_energia;
  m.instrucciones = [] { return std::string(medidas::nombre_instrucciones(medidas::caracteristicas_cpu())); };
  m.hay_juego = [] { return false; };
  m.gpu = [](ContextoGpu& c) { return fases_gpu(c, sensores_escena_reales()); };
  return m;
}

Resultado<Lab> pasar_prueba_lab(const hw::Hw& hw, const Opciones& opciones, const MundoPrueba& mundo) {
  prioridad_prueba(true);
  Ejecucion e(hw, opciones, mundo);
  const Salida salida{e};
  e.progreso("preparar", 0.0);
  if (mundo.hay_juego && mundo.hay_juego())
    return fallo(std::string(tr("Cierra el juego antes de pasar la prueba")));
  preparar(e);

  if (opciones.cpu) {
    if (auto r = fases_cpu(e); !r)
      return std::unexpected(r.error());
    if (auto r = fase_latencia(e); !r)
      return std::unexpected(r.error());
    resumen_sensores_cpu(e);
  }
  if (opciones.ram && !e.parada()) {
    e.comp->etiquetar(Carga::memoria);
    if (e.entorno.ram_libre_gb < 2.0f) {
      e.lab.avisos.push_back(aviso_poca_ram(e.entorno.ram_libre_gb));
    } else if (auto r = fase_memoria(e); !r) {
      return std::unexpected(r.error());
    }
  }
  tras_memoria(e);
  if (opciones.gpu && !e.parada()) {
    ContextoGpu c;
    c.r = e.r;
    c.base = e.av.gpu_base();
    c.escena = e.av.gpu_escena();
    c.hw = &hw;
    c.lab = &e.lab;
    c.cancelar = &medidas::cancelar_prueba;
    c.progreso = [&e](std::string_view fase, double avance) { e.progreso(fase, avance); };
    c.anotar = anotar_dato;
    auto g = mundo.gpu ? mundo.gpu(c) : Resultado<SalidaGpu>(SalidaGpu{});
    if (!g)
      return std::unexpected(g.error());
    e.parada_calor_gpu = g->parada_calor_escena;
  }
  // A cancel that came between two of the phases' checks still cancels: a run the user stopped is never
  // stored as a finished one.
  if (e.cancelada())
    return fallo(texto_cancelada());
  fin_prueba(e);
  return std::move(e.lab);
}

}  // namespace zidivur::bench
