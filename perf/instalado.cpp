// The installed program against the built one: the time from starting each to its painted library of 2,000
// saved games, on the same home, rounds alternating the two so that a slow moment of the shared machine does
// not land on one side only (ZIDIVUR_RONDAS, 5 by default). The installed one is the package's program in the
// clean Debian root ZIDIVUR_RAIZ_LIMPIA, started inside it with chroot; the built one is this tree's. Goal:
// at most 1.05× (installing costs nothing at start). Run by perf/instalado, which prepares the root.
#include <algorithm>
#include <cstdlib>
#include <iostream>

#include <signal.h>

#include "../tests/comun/arbol.h"
#include "../tests/e2e/conductor.h"
#include "../tests/e2e/entorno.h"
#include "../tests/e2e/pagina.h"
#include "../tests/nucleo/temporal.h"
#include "mediana.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;
constexpr int juegos = 2000;

double ahora_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// 2,000 installed Steam games, the welcome done, no tray; the window at the size the program takes on a
// 1920×1080 screen.
void preparar_casa(const fs::path& casa) {
  const auto apps = casa / ".local/share/Steam/steamapps";
  fs::create_directories(apps);
  for (int i = 0; i < juegos; ++i) {
    const auto app = std::to_string(200000 + i);
    prueba::escribir(apps / ("appmanifest_" + app + ".acf"),
                     "\"AppState\" { \"appid\" \"" + app + "\" \"name\" \"Juego de prueba número " + std::to_string(i) +
                         "\" \"StateFlags\" \"4\" \"installdir\" \"Juego " + app + "\" }");
  }
  fs::create_directories(casa / "datos/com.corvalen.zidivur");
  prueba::escribir(casa / "datos/com.corvalen.zidivur/general.json", R"({"bandeja": false, "bienvenida": true})");
  fs::create_directories(casa / "config/com.corvalen.zidivur");
  prueba::escribir(casa / "config/com.corvalen.zidivur/.window-state.json",
                   R"({"main": {"ancho": 1766, "alto": 994, "x": 0, "y": 0, "maximizada": false}})");
}

// Milliseconds from the start to the painted library of every game; 0 when it did not paint. The driver's
// session ends first and the program then gets SIGTERM, its ordinary way out: closing its window through the
// driver with this library sometimes ended in an allocator panic of the engine, and the driver then waited for
// an answer that never came.
// Each start gets its own copy of the warmed home, so that nothing an earlier start left (or did not finish
// leaving) reaches it.
double medir(const std::vector<std::string>& orden, const fs::path& plantilla) {
  prueba::CarpetaTemporal casa;
  fs::copy(plantilla, casa.ruta(), fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  auto entorno = prueba::entorno_del_programa(casa.ruta(), "es_ES.UTF-8");
  prueba::ProgramaPropio p(orden);
  const double t0 = ahora_ms();
  double ms = 0;
  if (p.escucha()) {
    prueba::Conductor c;
    if (c.abrir_sesion(p.destino())) {
      const auto pintada = c.esperar_texto(
          std::string(prueba::buscar_js) + "const m = performance.getEntriesByName('biblioteca-pintada')[0];"
          "return m && Number(buscar('section[data-juegos]')[0]?.dataset.juegos) === " +
              std::to_string(juegos) + " ? String(performance.timeOrigin + m.startTime) : '';",
          120s);
      if (!pintada.empty())
        ms = std::stod(pintada) - t0;
      else
        std::cerr << "[perf] " << orden.front() << " no pintó sus " << juegos << " juegos en 120 s: "
                  << json::compacto(c.ejecutar(std::string(prueba::buscar_js) +
                                               "return {juegos: buscar('section[data-juegos]')[0]?.dataset.juegos ?? null,"
                                               " pintada: performance.getEntriesByName('biblioteca-pintada').length,"
                                               " texto: document.body.innerText.slice(0, 300)};"))
                  << "\n";
    }
  } else {
    std::cerr << "[perf] " << orden.front() << " no abrió su inspector\n";
  }
  if (p.hijo.pid > 0)
    ::kill(p.hijo.pid, SIGTERM);
  if (p.hijo.pid > 0 && !p.hijo.esperar(30s))
    std::cerr << "[perf] " << orden.front() << " no terminó con SIGTERM en 30 s\n";
  return ms;
}

}  // namespace
}  // namespace zidivur

int main() {
  using namespace zidivur;
  const char* raiz = std::getenv("ZIDIVUR_RAIZ_LIMPIA");
  if (!raiz || !*raiz) {
    std::cerr << "[perf] sin ZIDIVUR_RAIZ_LIMPIA (perf/instalado la prepara)\n";
    return 2;
  }
  const char* texto = std::getenv("ZIDIVUR_RONDAS");
  const int rondas = texto ? std::max(1, std::atoi(texto)) : 5;
  prueba::CarpetaTemporal casa;
  preparar_casa(casa.ruta());
  const auto cerrado = "http://127.0.0.1:" + std::to_string(prueba::puerto_libre());
  prueba::Variable steam_apps("ZIDIVUR_DIR_APLICACIONES_STEAM", cerrado);
  prueba::Variable steam_activos("ZIDIVUR_DIR_ACTIVOS_STEAM", cerrado);
  prueba::Variable sin_dmabuf("WEBKIT_DISABLE_DMABUF_RENDERER", "1");

  const std::vector<std::string> construido{ZIDIVUR_PROGRAMA};
  const std::vector<std::string> instalado{"chroot", raiz, "/usr/bin/corvalen-zidivur"};
  // Warm: the first start scans and saves the library that every later start paints from, in the home that
  // each start then copies. Up to three tries: now and then a start of this library does not paint it, or ends
  // in the engine's allocator panic, built or installed alike (each miss is printed).
  bool guardada = false;
  for (int intento = 1; intento <= 3 && !guardada; ++intento) {
    auto entorno = prueba::entorno_del_programa(casa.ruta(), "es_ES.UTF-8");
    prueba::ProgramaPropio p(construido);
    prueba::Conductor c;
    guardada = p.escucha() && c.abrir_sesion(p.destino()) &&
               !c.esperar_texto(std::string(prueba::buscar_js) +
                                    "return Number(buscar('section[data-juegos]')[0]?.dataset.juegos) === " +
                                    std::to_string(juegos) + " ? 'si' : '';",
                                120s)
                    .empty() &&
               prueba::hasta([&] { return fs::exists(casa / "datos/com.corvalen.zidivur/biblioteca.json"); }, 30s);
    if (p.hijo.pid > 0)  // never -1: that would signal every process
      ::kill(p.hijo.pid, SIGTERM);
    if (p.hijo.pid > 0)
      p.hijo.esperar(30s);
    if (!guardada)
      std::cerr << "[perf] la primera ejecución no guardó la biblioteca (intento " << intento << ")\n";
  }
  if (!guardada)
    return 1;
  for (const auto* orden : {&construido, &instalado})
    medir(*orden, casa.ruta());
  std::vector<double> de_construido, de_instalado;
  for (int i = 0; i < rondas; ++i) {
    for (const bool es_instalado : {i % 2 == 0, i % 2 != 0}) {
      const double ms = medir(es_instalado ? instalado : construido, casa.ruta());
      std::cout << "[perf] ronda " << i + 1 << ", " << (es_instalado ? "instalado" : "construido") << ": " << ms
                << " ms\n";
      if (ms > 0)
        (es_instalado ? de_instalado : de_construido).push_back(ms);
    }
  }
  if (de_instalado.empty() || de_construido.empty())
    return 1;
  const double ti = perf::mediana(de_instalado), tc = perf::mediana(de_construido);
  std::cout << "[perf] arranque hasta la biblioteca pintada (" << juegos << " juegos): instalado " << ti
            << " ms, construido " << tc << " ms, proporción " << ti / std::max(tc, 1.0) << " (meta ≤ 1.05)\n";
  return 0;
}
