#include "nucleo/disco.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nucleo/archivos.h"
#include "nucleo/proceso.h"
#include "temporal.h"

namespace zidivur {
namespace {

using disco::Averia;
using disco::Llamada;
namespace fs = std::filesystem;

struct SinDecorador {
  ~SinDecorador() { disco::quitar_decorador(); }
};

TEST(Disco, UnaAveriaEnCualquierPasoDejaElArchivoAnteriorYNingunTemporal) {
  struct Caso {
    const char* que;
    std::vector<Averia> averias;
    bool escrito;  // what escribir_atomico answers
    const char* contenido;
  };
  const Caso casos[] = {
      {"disco lleno al escribir", {{Llamada::escribir, 1, ENOSPC}}, false, "viejo"},
      {"error de E/S al volcar", {{Llamada::sincronizar, 1, EIO}}, false, "viejo"},
      {"permiso negado al abrir", {{Llamada::abrir, 1, EACCES}}, false, "viejo"},
            // The rename is tried three times.
      {"renombrar entre dispositivos",
       {{Llamada::renombrar, 1, EXDEV}, {Llamada::renombrar, 2, EXDEV}, {Llamada::renombrar, 3, EXDEV}},
       false, "viejo"},
      // Once renamed the file holds the new bytes: failing now would leave its owner's memory on the old value.
      {"renombrado pero la carpeta no se vuelca", {{Llamada::sincronizar, 2, EIO}}, true, "nuevo contenido"},
      // A short write is no failure: the rest is written by the next call.
      {"escritura corta", {{Llamada::escribir, 1, 0}}, true, "nuevo contenido"},
  };
  for (const auto& c : casos) {
    prueba::CarpetaTemporal t;
    const auto destino = t / "rozovaz.json";
    prueba::escribir(destino, "viejo");
    SinDecorador limpiar;
    disco::instalar_decorador({.averias = c.averias});
    EXPECT_EQ(archivos::escribir_atomico(destino, "nuevo contenido"), c.escrito) << c.que;
    disco::quitar_decorador();
    EXPECT_EQ(prueba::leer(destino), c.contenido) << c.que;
    EXPECT_EQ(prueba::nombres_en(t.ruta()), std::vector<std::string>{"rozovaz.json"}) << c.que;
  }
}

TEST(Disco, LaEscrituraAtomicaVuelcaLaCarpetaTrasRenombrar) {
  prueba::CarpetaTemporal t;
  std::vector<Llamada> orden;
  SinDecorador limpiar;
  disco::instalar_decorador({.observar = [&](Llamada l, const std::string&) {
    if (l == Llamada::renombrar || l == Llamada::sincronizar)
      orden.push_back(l);
  }});
  ASSERT_TRUE(archivos::escribir_atomico(t / "a.json", "{}"));
  EXPECT_EQ(orden, (std::vector<Llamada>{Llamada::sincronizar, Llamada::renombrar, Llamada::sincronizar}));
}

// The mode a replacement takes from the file it replaces goes through the seam like every other change: seen
// with the path its descriptor was opened with, counted, and able to fail without touching the file.
TEST(Disco, ElCambioDeModoPasaPorElDecorador) {
  prueba::CarpetaTemporal t;
  SinDecorador limpio;
  const auto ruta = t / "programa";
  prueba::escribir(ruta, "#!/bin/sh\n");
  fs::permissions(ruta, fs::perms::owner_read | fs::perms::owner_write);
  std::vector<std::pair<Llamada, std::string>> vistas;
  disco::instalar_decorador({.averias = {{Llamada::cambiar_modo, 2, EPERM}},
                             .observar = [&](Llamada l, const std::string& r) { vistas.emplace_back(l, r); }});
  const int fd = disco::abrir(ruta, O_RDWR);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(disco::cambiar_modo(fd, 0755), 0);
  EXPECT_EQ(fs::status(ruta).permissions() & fs::perms::all, static_cast<fs::perms>(0755));
  errno = 0;
  EXPECT_EQ(disco::cambiar_modo(fd, 0600), -1);
  EXPECT_EQ(errno, EPERM);
  EXPECT_EQ(fs::status(ruta).permissions() & fs::perms::all, static_cast<fs::perms>(0755));
  ::close(fd);
  EXPECT_EQ(disco::cuenta(Llamada::cambiar_modo), 2u);
  ASSERT_EQ(vistas.size(), 3u);
  EXPECT_EQ(vistas[1], std::pair(Llamada::cambiar_modo, ruta.string()));
}

// Dying before a mode change counts it among the changes to the disk: a child told to die before its first
// change dies there and leaves the mode as it was.
TEST(DiscoHijo, DISABLED_MuereAntesDeCambiarElModo) {
  const char* destino = std::getenv("ZIDIVUR_PRUEBA_DESTINO");
  ASSERT_TRUE(destino);
  const int fd = disco::abrir(destino, O_RDWR);
  ASSERT_GE(fd, 0);
  disco::instalar_decorador({.morir_antes_de_mutacion = 1});
  (void)disco::cambiar_modo(fd, 0755);
  std::_Exit(0);
}

TEST(Disco, MorirAntesDeCambiarElModoLoDejaComoEstaba) {
  prueba::CarpetaTemporal t;
  const auto ruta = t / "programa";
  prueba::escribir(ruta, "x");
  fs::permissions(ruta, fs::perms::owner_read | fs::perms::owner_write);
  proceso::Orden orden{.argumentos = {fs::read_symlink("/proc/self/exe").string(),
                                      "--gtest_filter=DiscoHijo.DISABLED_MuereAntesDeCambiarElModo",
                                      "--gtest_also_run_disabled_tests"},
                       .limite = std::chrono::seconds(30),
                       .entorno = {{"ZIDIVUR_PRUEBA_DESTINO", ruta.string()}}};
  auto salida = proceso::ejecutar(orden);
  ASSERT_TRUE(salida.has_value());
  EXPECT_EQ(salida->codigo, 86) << salida->error;
  EXPECT_EQ(fs::status(ruta).permissions() & fs::perms::all, static_cast<fs::perms>(0600));
}

TEST(Disco, LaLecturaQueFallaSeCuentaComoIlegibleNoComoAusente) {
  prueba::CarpetaTemporal t;
  prueba::escribir(t / "a.json", "{\"x\":1}");
  SinDecorador limpiar;
  disco::instalar_decorador({.averias = {{Llamada::leer, 1, EIO}}});
  auto l = archivos::leer_texto_con_reintentos(t / "a.json", archivos::Reintentos::no);
  EXPECT_EQ(l.estado, archivos::Estado::ilegible);
  // The second read (a retry) goes through.
  l = archivos::leer_texto_con_reintentos(t / "a.json", archivos::Reintentos::no);
  EXPECT_EQ(l.estado, archivos::Estado::leido);
}

// The child half of the crash test: dies before the k-th mutating call of one atomic write.
TEST(DiscoHijo, DISABLED_MuereAMitadDeUnaEscrituraAtomica) {
  const char* k = std::getenv("ZIDIVUR_PRUEBA_MORIR");
  const char* destino = std::getenv("ZIDIVUR_PRUEBA_DESTINO");
  ASSERT_TRUE(k && destino);
  disco::instalar_decorador({.morir_antes_de_mutacion = std::stoull(k)});
  const bool escrito = archivos::escribir_atomico(destino, std::string(100000, 'n'));
  disco::quitar_decorador();
  std::_Exit(escrito ? 0 : 1);
}

TEST(Disco, UnFinAbruptoEnCualquierPasoDejaElArchivoViejoOElNuevoEntero) {
  prueba::CarpetaTemporal t;
  const auto destino = t / "rozovaz.json";
  const std::string viejo(50000, 'v');
  const std::string nuevo(100000, 'n');
  bool visto_nuevo = false;
  // A fresh run of this binary, never a fork of a threaded test process.
  for (int k = 1;; ++k) {
    prueba::escribir(destino, viejo);
    proceso::Orden orden{
        .argumentos = {fs::read_symlink("/proc/self/exe").string(),
                       "--gtest_filter=DiscoHijo.DISABLED_MuereAMitadDeUnaEscrituraAtomica",
                       "--gtest_also_run_disabled_tests"},
        .limite = std::chrono::seconds(30),
        .entorno = {{"ZIDIVUR_PRUEBA_MORIR", std::to_string(k)}, {"ZIDIVUR_PRUEBA_DESTINO", destino.string()}}};
    auto salida = proceso::ejecutar(orden);
    ASSERT_TRUE(salida.has_value());
    const auto texto = prueba::leer(destino);
    EXPECT_TRUE(texto == viejo || texto == nuevo) << "k=" << k << ": " << texto.size() << " bytes";
    if (salida->codigo == 0) {
      // No mutation left to die before: the write finished.
      EXPECT_EQ(texto, nuevo);
      break;
    }
    ASSERT_EQ(salida->codigo, 86) << salida->error;
    visto_nuevo = visto_nuevo || texto == nuevo;
    ASSERT_LT(k, 50);
  }
  // Dying before the folder's flush leaves the new file in place: the rename had happened.
  EXPECT_TRUE(visto_nuevo);
}

}  // namespace
}  // namespace zidivur
