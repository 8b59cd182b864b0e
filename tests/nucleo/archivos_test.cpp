#include "nucleo/archivos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "nucleo/reloj.h"
#include "temporal.h"

namespace zidivur::archivos {
namespace {
namespace fs = std::filesystem;
using prueba::CarpetaTemporal;
using namespace std::chrono_literals;

std::vector<std::string> temporales(const fs::path& carpeta) {
  std::vector<std::string> r;
  for (const auto& e : fs::directory_iterator(carpeta))
    if (e.path().extension() == ".tmp")
      r.push_back(e.path().filename().string());
  return r;
}

TEST(CarpetaDatos, SigueXdgYHome) {
  {
    prueba::Variable x("XDG_DATA_HOME", "/xdg/datos"), h("HOME", "/casa");
    EXPECT_EQ(carpeta_datos(), fs::path("/xdg/datos/com.corvalen.zidivur"));
  }
  {
    // A relative XDG value is not valid and is ignored.
    prueba::Variable x("XDG_DATA_HOME", "relativa"), h("HOME", "/casa");
    EXPECT_EQ(carpeta_datos(), fs::path("/casa/.local/share/com.corvalen.zidivur"));
    prueba::Variable c("XDG_CONFIG_HOME", std::nullopt);
    EXPECT_EQ(carpeta_configuracion(), fs::path("/casa/.config/com.corvalen.zidivur"));
  }
}

TEST(EscrituraAtomica, CreaLasCarpetasYLaDeDatosSoloParaElUsuario) {
  CarpetaTemporal t;
  prueba::Variable x("XDG_DATA_HOME", (t / "share").string());
  const auto datos = *carpeta_datos();
  ASSERT_TRUE(escribir_atomico(datos / "sub" / "a.json", "{}"));
  EXPECT_EQ(prueba::leer(datos / "sub" / "a.json"), "{}");
  struct stat st{};
  ASSERT_EQ(::stat(datos.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_TRUE(escribir_atomico(t / "vacio", ""));
  EXPECT_EQ(fs::file_size(t / "vacio"), 0u);
}

TEST(EscrituraAtomica, DosHilosSobreElMismoDestinoDejanUnoDeLosDosEntero) {
  CarpetaTemporal t;
  const auto destino = t / "general.json";
  const std::string a(64 * 1024, 'a'), b(48 * 1024, 'b');
  auto escritor = [&](const std::string& contenido) {
    for (int i = 0; i < 200; ++i)
      ASSERT_TRUE(escribir_atomico(destino, contenido));
  };
  std::thread h1(escritor, a), h2(escritor, b);
  for (int i = 0; i < 200; ++i) {
    const auto visto = prueba::leer(destino);
    if (!visto.empty()) {  // before the first rename there is nothing to read
      ASSERT_TRUE(visto == a || visto == b) << visto.size();
    }
  }
  h1.join();
  h2.join();
  const auto final = prueba::leer(destino);
  EXPECT_TRUE(final == a || final == b);
  EXPECT_TRUE(temporales(t.ruta()).empty());
}

TEST(EscrituraAtomica, UnDestinoQueEsCarpetaFallaTrasTresIntentosSinDejarTemporal) {
  CarpetaTemporal t;
  fs::create_directory(t / "carpeta");
  fs::create_directory(t / "carpeta" / "dentro");  // not empty, so no rename can replace it
  reloj::RelojFalso falso;
  EXPECT_FALSE(escribir_atomico(t / "carpeta", "x"));
  EXPECT_EQ(falso.dormido(), 300ms);
  EXPECT_TRUE(temporales(t.ruta()).empty());
  EXPECT_TRUE(fs::is_directory(t / "carpeta"));
}

TEST(EscrituraAtomica, UnArchivoPrivadoNuncaTienePermisosMasAmplios) {
  CarpetaTemporal t;
  const auto destino = t / "nube.json";
  prueba::escribir(destino, "viejo");
  fs::permissions(destino, fs::perms::all);
  const auto antes = ::umask(0);
  // Leftover temporary files with wide permissions at the names this process will pick next.
  const auto prefijo = destino.string() + "." + std::to_string(::getpid()) + ".";
  for (int i = 0; i < 3000; ++i) {
    prueba::escribir(prefijo + std::to_string(i) + ".tmp", "");
    fs::permissions(prefijo + std::to_string(i) + ".tmp", fs::perms::all);
  }
  const bool escrito = escribir_atomico(destino, "token", Permisos::privados);
  ::umask(antes);
  ASSERT_TRUE(escrito);
  struct stat st{};
  ASSERT_EQ(::stat(destino.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(prueba::leer(destino), "token");
}

TEST(EscrituraAtomica, UnaEscrituraNormalRespetaLaMascara) {
  CarpetaTemporal t;
  const auto antes = ::umask(022);
  ASSERT_TRUE(escribir_atomico(t / "a", "x"));
  ::umask(antes);
  struct stat st{};
  ASSERT_EQ(::stat((t / "a").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(LeerObjetoJson, DevuelveCualquierValorOEnNada) {
  CarpetaTemporal t;
  prueba::escribir(t / "lista.json", "[1,2]");
  prueba::escribir(t / "dos.json", "{} {}");
  prueba::escribir(t / "orden.json", R"({"z":1,"a":2})");
  EXPECT_EQ(json::compacto(*leer_objeto_json(t / "lista.json")), "[1,2]");
  EXPECT_EQ(json::compacto(*leer_objeto_json(t / "orden.json")), R"({"z":1,"a":2})");
  EXPECT_FALSE(leer_objeto_json(t / "dos.json"));
  EXPECT_FALSE(leer_objeto_json(t / "falta.json"));
  EXPECT_TRUE(fs::exists(t / "dos.json"));  // no quarantine here
}

struct Ajustes {
  bool bandeja = true;
  std::string tema = "oscuro";
};
ZIDIVUR_REGISTRO(Ajustes, bandeja, tema)

TEST(ReglaDeLectura, UnArchivoQueFaltaDaLosValoresPorDefectoSinMensaje) {
  CarpetaTemporal t;
  reloj::RelojFalso falso;
  testing::internal::CaptureStderr();
  const auto a = leer_registro<Ajustes>(t / "general.json");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(a.bandeja);
  EXPECT_EQ(falso.dormido(), 0ms);
}

TEST(ReglaDeLectura, UnArchivoDanadoSeApartaConUnaLineaYValoresPorDefecto) {
  CarpetaTemporal t;
  const auto ruta = t / "general.json";
  prueba::escribir(ruta, "{");
  prueba::escribir(t / "general.json.dañado", "anterior");
  testing::internal::CaptureStderr();
  const auto a = leer_registro<Ajustes>(ruta);
  const auto err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(a.tema, "oscuro");
  EXPECT_TRUE(err.starts_with("[datos] " + ruta.string() + " dañado: ")) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
  EXPECT_FALSE(fs::exists(ruta));
  EXPECT_EQ(prueba::leer(t / "general.json.dañado"), "{");  // an older quarantined copy is replaced
}

TEST(ReglaDeLectura, UnFalloPasajeroSeReintentaA150ms) {
  CarpetaTemporal t;
  const auto ruta = t / "general.json";
  fs::create_directory(ruta);  // reading a folder fails, but it is not "missing"
  reloj::RelojFalso falso;
  int esperas = 0;
  falso.al_dormir = [&](reloj::Duracion d) {
    EXPECT_EQ(d, 150ms);
    if (++esperas == 2) {
      fs::remove(ruta);
      prueba::escribir(ruta, R"({"tema":"claro"})");
    }
  };
  EXPECT_EQ(leer_registro<Ajustes>(ruta).tema, "claro");
  EXPECT_EQ(esperas, 2);
}

TEST(ReglaDeLectura, UnFalloPersistenteDejaElArchivoTrasCuatroLecturas) {
  CarpetaTemporal t;
  const auto ruta = t / "general.json";
  prueba::escribir(ruta, "{\"tema\":\"\xff\"}");  // not UTF-8: a read failure, not a parse failure
  reloj::RelojFalso falso;
  testing::internal::CaptureStderr();
  EXPECT_EQ(leer_registro<Ajustes>(ruta).tema, "oscuro");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(falso.dormido(), 450ms);
  EXPECT_TRUE(fs::exists(ruta));
}

}  // namespace
}  // namespace zidivur::archivos
