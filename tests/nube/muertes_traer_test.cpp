// A slot pull and a restore from the drive ended by a kill before a request or a file step, in a child run of
// this binary: whatever the moment, the slot journal lists archives that exist and read whole, the slot's
// previous archive is kept in "Anteriores", no download or rewrite lies under a final name, the next start's
// clean-up leaves no download, rewrite or staged save behind, and one more trigger after it finishes the work. ZIDIVUR_MUERTES sets how many file steps are tried per
// operation (6 by default, each a child run; `make stress` tries every one); ZIDIVUR_SEMILLA replays a run's
// choice.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../comun/hijo.h"
#include "../comun/puntos_de_muerte.h"
#include "nube/traer/traer.h"
#include "nucleo/disco.h"
#include "nucleo/json.h"
#include "rozovaz/copias.h"
#include "rozovaz/restaurar.h"
#include "traer_prueba.h"

namespace zidivur::nube::prueba_traer {
namespace {

constexpr int aviso_fd = 3;  // the child writes one byte here just before its operation starts
constexpr int codigo_muerte = 86;

Resultado<void> operar(const std::string& op, const tiendas::Juego& juego) {
  if (op == "huecos") {
    auto r = traer_huecos_nube(juego);
    if (!r)
      return fallo(r.error());
    return {};
  }
  return restaurar_copia_nube(juego);
}

// The child: the test binary run afresh; the parent's folders, drive stand-in and state reach it through the
// environment and the files.
TEST(MuertesTraerHijo, DISABLED_Operacion) {
  const char* que = std::getenv("ZIDIVUR_PRUEBA_QUE");
  ASSERT_TRUE(que);
  if (const char* k = std::getenv("ZIDIVUR_PRUEBA_MORIR_EN"); k && std::atoi(k) > 0)
    disco::instalar_decorador({.morir_antes_de_mutacion = std::strtoull(k, nullptr, 10),
                               .muerte_codigo = codigo_muerte});
  tiendas::Juego j;
  j.id = "steam:1";
  j.nombre = "Juego";
  const char listo = 'L';
  ASSERT_EQ(::write(aviso_fd, &listo, 1), 1);
  std::_Exit(operar(que, j) ? 0 : 1);
}

class MuertesTraer : public ConNube {
 protected:
  // One child run: `op`, killed by itself before its k-th file step (0: never) or, with `retenida`, by the
  // parent while the drive holds the first request whose path holds that text. Its wait status.
  int correr_hijo(const std::string& op, std::uint64_t k, const std::string& retenida = {}) {
    if (!retenida.empty()) {
      prueba_drive::doble::Falla f;
      f.ruta = retenida;
      f.retener = true;
      d.fallar(f);
    }
    auto hijo = prueba::lanzar_hijo(
        "MuertesTraerHijo.DISABLED_Operacion",
        prueba::entorno_hijo({"ZIDIVUR_PRUEBA_QUE=" + op, "ZIDIVUR_PRUEBA_MORIR_EN=" + std::to_string(k)}),
        t / "hijo.err", O_TRUNC, aviso_fd);
    if (hijo.pid < 0)
      return -1;
    const pid_t pid = hijo.pid;
    const bool avisado = prueba::esperar_aviso(hijo, std::chrono::seconds(180));
    if (!avisado)
      ::kill(pid, SIGKILL);
    else if (!retenida.empty()) {
      EXPECT_TRUE(d.esperar_retenida(std::chrono::seconds(60))) << retenida;
      ::kill(pid, SIGKILL);
      d.soltar();
      EXPECT_TRUE(d.esperar_soltadas(std::chrono::seconds(30)));  // its changes land before the next start
    }
    int estado = 0;
    ::waitpid(pid, &estado, 0);
    EXPECT_TRUE(avisado) << prueba::leer(t / "hijo.err").substr(0, 2000);
    return estado;
  }

  // The file steps of one run of `op` in this process, in order: the kind of each.
  std::vector<disco::Llamada> pasos(const std::string& op) {
    auto vistos = std::make_shared<std::vector<disco::Llamada>>();
    disco::instalar_decorador({.observar = [vistos](disco::Llamada l, const std::string&) {
      if (l == disco::Llamada::escribir || l == disco::Llamada::sincronizar || l == disco::Llamada::renombrar ||
          l == disco::Llamada::borrar || l == disco::Llamada::crear_carpeta)
        vistos->push_back(l);
    }});
    auto r = operar(op, juego);
    disco::quitar_decorador();
    EXPECT_TRUE(r) << r.error();
    return *vistos;
  }

  std::vector<std::uint64_t> elegir(const std::vector<disco::Llamada>& p) { return prueba::puntos_de_muerte(p, 6); }

  // Nothing under a final name is a download or rewrite in progress: every archive of the copies folder reads
  // whole.
  void archivos_completos(const std::string& cuando) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(copias(), ec); it != fs::recursive_directory_iterator(); ++it)
      if (it->path().extension() == ".zip") {
        EXPECT_EQ(rozovaz::abrir_zip(it->path()), std::nullopt) << cuando << ": " << it->path();
      }
  }
  // No download or rewrite in the copies folder, nothing a restore staged in the live saves.
  void sin_restos(const std::string& cuando) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(copias(), ec); it != fs::recursive_directory_iterator(); ++it) {
      const auto n = it->path().filename().string();
      EXPECT_FALSE(n.ends_with(".bajando") || n.ends_with(".adaptando")) << cuando << ": " << it->path();
    }
    for (auto it = fs::recursive_directory_iterator(t / "vivo", ec); it != fs::recursive_directory_iterator(); ++it)
      EXPECT_FALSE(it->path().filename().string().ends_with(".corvalen-parcial")) << cuando << ": " << it->path();
  }
  // The program's start after the kill, up to its clean-up, and what it leaves.
  void arranque_limpio(const std::string& cuando) {
    rozovaz::quitar_restos_de_restauraciones();
    quitar_bajadas_cortadas();
    sin_restos(cuando + ", tras arrancar");
  }

  // --- The slot pull: local slot 2 holds "antes", the drive a newer slot 2 made on a Windows computer.
  void escena_huecos() {
    fs::remove_all(copias());
    poner_locales(1, {{{.n = 1, .nombre = "Hueco 1", .fecha = 5}, archivo_de("uno")},
                      {{.n = 2, .nombre = "Dos", .fecha = 10}, archivo_de("antes")}});
    poner_huecos({{{.n = 2, .nombre = "Nube", .fecha = 20, .tamano = 1, .equipo = "otro", .equipo_nombre = "Otro"},
                   archivo_de("nube", "C:\\Users\\Ana\\Documents\\Juego\\Saves")}});
  }
  std::string contenido_de(const fs::path& zip) {
    for (const auto& e : prueba::leer_zip(zip))
      if (e.nombre == "partes/0/a.sav")
        return e.datos;
    return "?";
  }
  // Right after the kill: the journal lists slot 2 and its archive is whole, old or new.
  void huecos_tras_muerte(const std::string& cuando) {
    archivos_completos(cuando);
    const auto diario = rozovaz::leer_huecos(huecos());
    ASSERT_TRUE(diario) << cuando;
    ASSERT_EQ(diario->lista.size(), 2u) << cuando;
    const auto actual = contenido_de(rozovaz::ruta_zip_hueco(huecos(), 2));
    EXPECT_TRUE(actual == "antes" || actual == "nube") << cuando << ": " << actual;
    if (diario->lista[1].fecha == 20) {
      EXPECT_EQ(actual, "nube") << cuando;
    }
  }
  // After the restart's one trigger.
  void huecos_terminados(const std::string& cuando) {
    archivos_completos(cuando);
    sin_restos(cuando);
    const auto diario = rozovaz::leer_huecos(huecos());
    ASSERT_TRUE(diario) << cuando;
    EXPECT_EQ(diario->lista.at(1).fecha, 20u) << cuando;
    EXPECT_EQ(contenido_de(rozovaz::ruta_zip_hueco(huecos(), 2)), "nube") << cuando;
    std::size_t previos = 0;
    for (const auto& n : nombres(anteriores())) {
      EXPECT_TRUE(n.starts_with("Hueco 2 ")) << cuando << ": " << n;
      previos += contenido_de(anteriores() / n) == "antes";
    }
    EXPECT_GE(previos, 1u) << cuando << ": the previous slot was lost";
  }

  // --- The restore: the live save holds "vivo", the drive a copy made on a Windows computer.
  const std::string copia = "2024-05-01 18-30-05 manual.zip";
  void escena_restaurar() {
    fs::remove_all(copias());
    prueba::escribir(partidas() / "a.sav", "vivo");
    Indice i = indice_nuevo();
    i.juegos["steam:1"] =
        Remota{.archivo = copia, .carpeta = "Juego", .fecha = 9, .equipo = "otro", .equipo_nombre = "Otro", .tamano = 1};
    poner_indice(i);
    d.poner("Juego/" + copia, archivo_de("de la nube", "C:\\Users\\Ana\\Documents\\Juego\\Saves"));
  }
  void restaurar_terminado(const std::string& cuando) {
    archivos_completos(cuando);
    sin_restos(cuando);
    EXPECT_EQ(prueba::leer(partidas() / "a.sav"), "de la nube") << cuando;
  }

  void probar(const std::string& op, const std::function<void()>& escena,
              const std::function<void(const std::string&)>& tras_muerte,
              const std::function<void(const std::string&)>& terminado, const std::vector<std::string>& peticiones) {
    escena();
    const auto puntos = elegir(pasos(op));
    ASSERT_FALSE(puntos.empty());
    std::size_t muertos = 0;
    const auto una = [&](const std::string& cuando, std::uint64_t k, const std::string& retenida) {
      escena();
      const int estado = correr_hijo(op, k, retenida);
      muertos += WIFSIGNALED(estado) || (WIFEXITED(estado) && WEXITSTATUS(estado) == codigo_muerte);
      ASSERT_TRUE(WIFSIGNALED(estado) || (WIFEXITED(estado) && (WEXITSTATUS(estado) == codigo_muerte ||
                                                                 WEXITSTATUS(estado) == 0)))
          << cuando << ": " << prueba::leer(t / "hijo.err").substr(0, 2000);
      if (tras_muerte)
        tras_muerte(cuando);
      arranque_limpio(cuando);
      auto r = operar(op, juego);
      ASSERT_TRUE(r) << cuando << ": " << r.error();
      terminado(cuando);
    };
    for (const auto& p : peticiones)
      una(op + " muerto durante la petición " + p, 0, p);
    for (const auto k : puntos)
      una(op + " muerto antes del paso " + std::to_string(k), k, {});
    // A download's writes follow the network's pieces, so a child may take a few steps fewer than this
    // process counted and finish before a late point: most runs must still have been cut.
    EXPECT_GE(muertos * 2, peticiones.size() + puntos.size()) << op;
  }
};

TEST_F(MuertesTraer, UnaTraidaDeHuecosCortadaSeTerminaSinPerderElHuecoAnterior) {
  probar("huecos", [&] { escena_huecos(); }, [&](const std::string& c) { huecos_tras_muerte(c); },
         [&](const std::string& c) { huecos_terminados(c); }, {"sincronizacion.json", "Hueco 2.zip"});
}

TEST_F(MuertesTraer, UnaRestauracionDesdeLaNubeCortadaSeTermina) {
  probar("restaurar", [&] { escena_restaurar(); }, [&](const std::string& c) { archivos_completos(c); },
         [&](const std::string& c) { restaurar_terminado(c); }, {"sincronizacion.json", "manual.zip"});
}

}  // namespace
}  // namespace zidivur::nube::prueba_traer
