// The AppImage update cut short for real: a child run of this binary downloads and installs a signed package
// from the download site's stand-in and is killed before each file step (the temporary file's creation, its
// writes, flushes, mode change, the rename, the folder's flush) or with SIGKILL while the package is still
// arriving. Afterwards the AppImage is the old one or the new one byte for byte, keeps its mode and runs; the
// clean-up at start removes what the cut left and nothing else beside it; and the next update goes through.
// ZIDIVUR_MUERTES sets how many file steps are tried (10 by default; every step, each write included, when
// it is at least their number, as under `make stress`) and how many kills at random moments (a quarter of it,
// at least 2); ZIDIVUR_SEMILLA replays a run.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <ranges>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "../comun/hijo.h"
#include "../comun/puntos_de_muerte.h"
#include "../nucleo/temporal.h"
#include "actualizacion_prueba.h"
#include "app/actualizador.h"
#include "nucleo/disco.h"
#include "nucleo/proceso.h"
#include "rozovaz/operaciones.h"

namespace zidivur::app::actualizador {
namespace {

namespace fs = std::filesystem;

constexpr int aviso_fd = 3;  // the child writes one byte here just before the update starts
constexpr const char* ruta_paquete = "/descargas/ZidiVur-2.0.0-x86_64.AppImage";
constexpr fs::perms modo_viejo = static_cast<fs::perms>(0750);

// The file steps a kill is tried before: every call that can change the disk or open a file, not reads nor
// listings.
bool es_paso(disco::Llamada l) { return l != disco::Llamada::leer && l != disco::Llamada::listar; }

// The whole update as the install command runs it: download and check, then the replacement under the
// save-copy work lock.
Resultado<void> actualizar(const Configuracion& c, const Paquete& p, const fs::path& appimage) {
  auto d = descargar(c, p, appimage, [](std::uint64_t, std::optional<std::uint64_t>) {});
  if (!d)
    return fallo(d.error());
  std::lock_guard l(rozovaz::bloqueo_operaciones());
  return instalar(std::move(*d), appimage);
}

Configuracion configuracion(const std::string& clave) {
  Configuracion c;
  c.clave_publica = clave;
  c.version_actual = "1.0.0";
  c.sin_datos = std::chrono::seconds(30);
  return c;
}

Paquete paquete(const std::string& url, const std::string& firma) {
  return {.version = "2.0.0", .actual = "1.0.0", .notas = "", .url = url, .firma = firma};
}

// The child: the test binary run afresh; what it installs and where reach it through the environment.
TEST(MuertesActualizadorHijo, DISABLED_Actualizar) {
  const char* appimage = std::getenv("ZIDIVUR_PRUEBA_APPIMAGE");
  const char* url = std::getenv("ZIDIVUR_PRUEBA_URL");
  const char* firma = std::getenv("ZIDIVUR_PRUEBA_FIRMA");
  const char* clave = std::getenv("ZIDIVUR_PRUEBA_CLAVE");
  ASSERT_TRUE(appimage && url && firma && clave);
  // "<kind>:<n>": dies just before the n-th call of that kind. Counted by kind, not among all steps, so that
  // a download that arrives in more or fewer pieces than the parent's run still dies at the same step.
  if (const char* k = std::getenv("ZIDIVUR_PRUEBA_MORIR_EN"); k && std::strchr(k, ':')) {
    disco::Decorador d;
    // The decorator hands out a copy of this function per call: the count lives outside it.
    static std::atomic<std::uint64_t> vistos{0};
    d.observar = [tipo = static_cast<disco::Llamada>(std::atoi(k)), n = std::strtoull(std::strchr(k, ':') + 1, nullptr, 10)](
                     disco::Llamada l, const std::string&) {
      if (l == tipo && ++vistos == n)
        ::kill(::getpid(), SIGKILL);
    };
    disco::instalar_decorador(std::move(d));
  }
  const char listo = 'L';
  ASSERT_EQ(::write(aviso_fd, &listo, 1), 1);
  const auto r = actualizar(configuracion(clave), paquete(url, prueba::leer(firma)), appimage);
  if (!r)
    std::fprintf(stderr, "%s\n", r.error().c_str());
  std::_Exit(r ? 0 : 1);
}

class MuertesActualizador : public ::testing::Test {
 protected:
  void SetUp() override {
    sitio.poner(ruta_paquete, nuevo);
    prueba::escribir(t / "firma", clave.firmar(nuevo, prueba::Forma::prehash,
                                               prueba::comentario_paquete("ZidiVur-2.0.0-x86_64.AppImage", "2.0.0")));
  }

  // The path the environment names; with `enlace` a link to the real file in another folder, where the
  // temporary file goes and where the clean-up must look.
  fs::path appimage() const { return t / "Aplicaciones" / "ZidiVur.AppImage"; }
  fs::path real() const { return enlace ? t / "Descargas" / "ZidiVur-x86_64.AppImage" : appimage(); }
  fs::path carpeta() const { return real().parent_path(); }

  // The old AppImage with its own mode, and two neighbours that no clean-up may touch.
  void escena() {
    for (const auto* c : {"Aplicaciones", "Descargas"}) {
      fs::remove_all(t / c);
      fs::create_directories(t / c);
    }
    prueba::escribir(real(), viejo);
    fs::permissions(real(), modo_viejo);
    if (enlace)
      fs::create_symlink(real(), appimage());
    prueba::escribir(carpeta() / "Otro.AppImage", "de otro programa");
    prueba::escribir(carpeta() / "notas.txt", "del usuario");
  }

  // The AppImage's own name in its folder and its neighbours'.
  std::vector<std::string> esperados() const {
    std::vector<std::string> v = {"Otro.AppImage", real().filename().string(), "notas.txt"};
    std::sort(v.begin(), v.end());
    return v;
  }

  Resultado<void> actualizar_aqui() {
    return actualizar(configuracion(clave.base64_publico()), paquete(sitio.url(ruta_paquete), prueba::leer(t / "firma")),
                      appimage());
  }

  // Whatever either folder holds besides the AppImage, its link and its neighbours: what a cut left.
  std::vector<fs::path> restos() const {
    std::vector<fs::path> r;
    const auto propios = esperados();
    for (const auto* c : {"Aplicaciones", "Descargas"})
      for (const auto& e : fs::directory_iterator(t / c))
        if (e.path() != appimage() && std::ranges::find(propios, e.path().filename().string()) == propios.end())
          r.push_back(e.path());
    return r;
  }

  // One child run: killed by itself before the n-th call of a kind (none: never), or, with `retenida`, by the
  // parent once the site holds the answer and part of the package is on disk, or after `espera`. Its wait
  // status.
  int correr_hijo(std::optional<std::pair<disco::Llamada, std::uint64_t>> morir, bool retenida = false,
                  std::optional<std::chrono::microseconds> espera = {}) {
    const auto morir_en =
        morir ? std::to_string(static_cast<int>(morir->first)) + ":" + std::to_string(morir->second) : std::string();
    auto hijo = prueba::lanzar_hijo(
        "MuertesActualizadorHijo.DISABLED_Actualizar",
        prueba::entorno_hijo({"ZIDIVUR_PRUEBA_APPIMAGE=" + appimage().string(),
                              "ZIDIVUR_PRUEBA_URL=" + sitio.url(ruta_paquete),
                              "ZIDIVUR_PRUEBA_FIRMA=" + (t / "firma").string(),
                              "ZIDIVUR_PRUEBA_CLAVE=" + clave.base64_publico(),
                              "ZIDIVUR_PRUEBA_MORIR_EN=" + morir_en}),
        t / "hijo.err", O_TRUNC, aviso_fd);
    if (hijo.pid < 0)
      return -1;
    const pid_t pid = hijo.pid;
    // Generous: on a loaded machine the whole test binary can be slow to start.
    const bool avisado = prueba::esperar_aviso(hijo, std::chrono::seconds(180));
    const auto inicio = std::chrono::steady_clock::now();
    if (!avisado)
      ::kill(pid, SIGKILL);
    else if (retenida) {
      EXPECT_TRUE(sitio.esperar_retenida(std::chrono::seconds(60)));
      // The package streams to disk as it arrives: part of it is in a file beside the AppImage by now.
      bool a_medias = false;
      while (!a_medias && std::chrono::steady_clock::now() - inicio < std::chrono::seconds(60)) {
        for (const auto& r : restos()) {
          std::error_code ec;
          a_medias = a_medias || fs::file_size(r, ec) > 0;
        }
        if (!a_medias)
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      EXPECT_TRUE(a_medias) << "nothing of the package reached the disk while it was arriving";
      ::kill(pid, SIGKILL);
      sitio.soltar();
    } else if (espera) {
      std::this_thread::sleep_for(*espera);
      ::kill(pid, SIGKILL);  // a child already finished is a zombie until waitpid: the signal is harmless
    }
    int estado = 0;
    ::waitpid(pid, &estado, 0);
    duracion = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - inicio);
    EXPECT_TRUE(avisado) << prueba::leer(t / "hijo.err").substr(0, 2000);
    return estado;
  }

  // The file steps of one whole update in this process, in order; the update must succeed.
  std::vector<disco::Llamada> pasos() {
    escena();
    auto vistos = std::make_shared<std::vector<disco::Llamada>>();
    disco::instalar_decorador({.observar = [vistos](disco::Llamada l, const std::string&) {
      if (es_paso(l))
        vistos->push_back(l);
    }});
    const auto r = actualizar_aqui();
    disco::quitar_decorador();
    EXPECT_TRUE(r) << r.error();
    terminado("entera");
    return *vistos;
  }

  // Right after a cut: the AppImage whole, old or new, with the old mode, and it runs as what it is. Then
  // the clean-up at start takes the cut's leftovers and nothing else. Whether it was the new one.
  bool tras_corte(const std::string& cuando) {
    const auto hay = prueba::leer(appimage());
    const bool es_nuevo = hay == nuevo;
    EXPECT_TRUE(hay == viejo || es_nuevo) << cuando << ": " << hay.size() << " bytes";
    EXPECT_EQ(fs::status(appimage()).permissions() & fs::perms::all, modo_viejo) << cuando;
    EXPECT_EQ(fs::is_symlink(appimage()), enlace) << cuando;
    corre_como(es_nuevo ? "2.0.0" : "1.0.0", cuando);
    limpiar_restos(appimage());
    EXPECT_EQ(restos(), std::vector<fs::path>{}) << cuando;
    EXPECT_EQ(prueba::leer(carpeta() / "Otro.AppImage"), "de otro programa") << cuando;
    EXPECT_EQ(prueba::leer(carpeta() / "notas.txt"), "del usuario") << cuando;
    EXPECT_EQ(prueba::leer(appimage()), hay) << cuando << ": the clean-up touched the AppImage";
    return es_nuevo;
  }

  // After an update that went through: the new AppImage with the old mode, running, nothing left beside it.
  void terminado(const std::string& cuando) {
    EXPECT_TRUE(prueba::leer(appimage()) == nuevo) << cuando;
    EXPECT_EQ(fs::status(appimage()).permissions() & fs::perms::all, modo_viejo) << cuando;
    EXPECT_EQ(fs::is_symlink(appimage()), enlace) << cuando;
    corre_como("2.0.0", cuando);
    EXPECT_EQ(prueba::nombres_en(carpeta()), esperados()) << cuando;
    EXPECT_EQ(restos(), std::vector<fs::path>{}) << cuando;
  }

  // The update run again in this process after the clean-up goes through.
  void otra_vez(const std::string& cuando) {
    const auto r = actualizar_aqui();
    ASSERT_TRUE(r) << cuando << ": " << r.error();
    terminado(cuando + ", otra vez");
  }

  void corre_como(const std::string& version, const std::string& cuando) {
    const auto s = proceso::ejecutar({.argumentos = {appimage().string()}, .limite = std::chrono::seconds(30)});
    ASSERT_TRUE(s) << cuando << ": " << s.error();
    EXPECT_TRUE(s->exito()) << cuando << ": " << s->error;
    EXPECT_EQ(s->salida, "ZidiVur " + version + "\n") << cuando;
  }

  // A cut child ended by the kill, or finished (its writes follow the network's pieces, so it may take fewer
  // steps than counted here); anything else is a failure of the update itself.
  static bool cortado(int estado) { return WIFSIGNALED(estado) && WTERMSIG(estado) == SIGKILL; }
  void cortado_o_terminado(int estado, const std::string& cuando) {
    ASSERT_TRUE(cortado(estado) || (WIFEXITED(estado) && WEXITSTATUS(estado) == 0))
        << cuando << ": " << prueba::leer(t / "hijo.err").substr(0, 2000);
  }

  prueba::CarpetaTemporal t;
  prueba::ClaveMinisign clave;
  prueba::SitioPaquetes sitio;
  const std::string viejo = prueba::guion_appimage("1.0.0", 200'000);
  const std::string nuevo = prueba::guion_appimage("2.0.0", 1'500'000);
  std::chrono::microseconds duracion{0};  // of the last child run, from its notice
  bool enlace = false;
};

TEST_F(MuertesActualizador, UnCorteAntesDeCadaPasoDejaElProgramaViejoOElNuevoEnteroYQueArranca) {
  // The AppImage named directly, then through a link to a file in another folder.
  for (const bool por_enlace : {false, true}) {
    enlace = por_enlace;
    SCOPED_TRACE(por_enlace ? "por enlace" : "directa");
    const auto todos = pasos();
    ASSERT_FALSE(todos.empty());
    ASSERT_TRUE(std::ranges::count(todos, disco::Llamada::renombrar) >= 1);
    ASSERT_TRUE(std::ranges::count(todos, disco::Llamada::cambiar_modo) >= 1) << "the mode is not set through the seam";
    // Asked for at least as many kills as there are steps (`make stress`): every step, each write of the
    // package included; otherwise a choice among the steps that are not writes and the first write of each run.
    const char* pedidas = std::getenv("ZIDIVUR_MUERTES");
    std::vector<std::uint64_t> puntos;
    if (pedidas && std::strtoull(pedidas, nullptr, 10) >= todos.size())
      for (std::uint64_t k = 1; k <= todos.size(); ++k)
        puntos.push_back(k);
    else
      puntos = prueba::puntos_de_muerte(todos, 10);
    std::size_t cortados = 0, nuevos = 0, viejos = 0;
    for (const auto k : puntos) {
      const auto tipo = todos[k - 1];
      const auto n = static_cast<std::uint64_t>(std::count(todos.begin(), todos.begin() + static_cast<std::ptrdiff_t>(k), tipo));
      const auto cuando = "muerto antes del paso " + std::to_string(k) + " de " + std::to_string(todos.size()) +
                          " (llamada " + std::to_string(static_cast<int>(tipo)) + " n.º " + std::to_string(n) + ")";
      SCOPED_TRACE(cuando);
      escena();
      const int estado = correr_hijo(std::pair{tipo, n});
      cortado_o_terminado(estado, cuando);
      cortados += cortado(estado);
      const bool es_nuevo = tras_corte(cuando);
      nuevos += es_nuevo;
      viejos += !es_nuevo;
      otra_vez(cuando);
      if (HasFatalFailure())
        return;
    }
    std::printf("pasos: %zu, probados: %zu, cortados: %zu, nuevos tras el corte: %zu\n", todos.size(), puntos.size(),
                cortados, nuevos);
    EXPECT_GE(cortados * 2, puntos.size());
    // Walking every step reaches both sides of the rename: the old program before it, the new one after.
    const std::size_t cada_uno = std::ranges::count_if(std::views::iota(std::size_t{0}, todos.size()), [&](std::size_t i) {
      return todos[i] != disco::Llamada::escribir || i == 0 || todos[i - 1] != disco::Llamada::escribir;
    });
    if (puntos.size() >= cada_uno) {
      EXPECT_GE(nuevos, 1u);
      EXPECT_GE(viejos, 1u);
    }
  }
}

// SIGKILL while the package is still arriving, with and without an announced length, the AppImage named
// directly or through a link: the old program stays whole and runs, and the partial file beside the real file
// goes at the next start.
TEST_F(MuertesActualizador, MatarDuranteLaDescargaDejaElProgramaViejoYSusRestosSeLimpian) {
  struct Caso {
    const char* nombre;
    bool sin_longitud;
    bool enlace;
  };
  for (const auto& c : {Caso{"con longitud", false, false}, Caso{"sin longitud", true, false},
                        Caso{"con longitud, por enlace", false, true}}) {
    SCOPED_TRACE(c.nombre);
    enlace = c.enlace;
    escena();
    sitio.sin_longitud(c.sin_longitud);
    sitio.retener_tras(nuevo.size() / 3);
    const int estado = correr_hijo(std::nullopt, true);
    ASSERT_TRUE(cortado(estado)) << prueba::leer(t / "hijo.err").substr(0, 2000);
    EXPECT_EQ(prueba::leer(appimage()), viejo);
    EXPECT_FALSE(restos().empty()) << "the cut left no partial file: the test did not cut the download";
    EXPECT_FALSE(tras_corte(c.nombre));
    otra_vez(c.nombre);
    if (HasFatalFailure())
      return;
  }
}

// Kills at random moments of whole child runs, download and install alike.
TEST_F(MuertesActualizador, MatarEnCualquierMomentoDejaElProgramaViejoOElNuevo) {
  const int pedidas = std::getenv("ZIDIVUR_MUERTES") ? std::atoi(std::getenv("ZIDIVUR_MUERTES")) : 10;
  const int muertes = std::max(2, pedidas / 4);
  const std::uint64_t semilla = std::getenv("ZIDIVUR_SEMILLA") ? std::strtoull(std::getenv("ZIDIVUR_SEMILLA"), nullptr, 10)
                                                                : std::random_device{}();
  std::printf("semilla: %llu (ZIDIVUR_SEMILLA=%llu repite esta tanda), muertes: %d\n",
              static_cast<unsigned long long>(semilla), static_cast<unsigned long long>(semilla), muertes);
  SCOPED_TRACE("semilla " + std::to_string(semilla));
  std::mt19937_64 azar(semilla);
  // A whole run first: it must succeed, and its length bounds the random moments.
  escena();
  const int entera = correr_hijo(std::nullopt);
  ASSERT_TRUE(WIFEXITED(entera) && WEXITSTATUS(entera) == 0) << prueba::leer(t / "hijo.err").substr(0, 2000);
  terminado("hijo entero");
  const auto total = duracion;
  for (int i = 0; i < muertes; ++i) {
    const auto espera = std::chrono::microseconds(azar() % (total.count() + 1));
    const auto cuando = "muerte " + std::to_string(i) + " a los " + std::to_string(espera.count()) + " us";
    SCOPED_TRACE(cuando);
    enlace = i % 2 == 1;  // every other kill through a link to the AppImage
    escena();
    const int estado = correr_hijo(std::nullopt, false, espera);
    cortado_o_terminado(estado, cuando);
    tras_corte(cuando);
    otra_vez(cuando);
    if (HasFatalFailure())
      return;
  }
}

}  // namespace
}  // namespace zidivur::app::actualizador
