// The self-update on the real program, run as an AppImage: $APPIMAGE is a script that starts the built program,
// the download site is a TLS stand-in under its real name whose "latest.json" offers a newer version, and the
// package it names is a new script signed by a key of the test (handed to the program through its run-time
// key variable). The top bar's pill and the update dialog, in Spanish and in English (pictured); "Actualizar
// ahora" shows the download's progress (pictured), the package takes the AppImage's place, and the program
// starts again through it: the new script leaves its mark, and the program shows its window and deletes the
// marker "actualizando".
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "../bd_publica/firma_prueba.h"
#include "../comun/arbol.h"
#include "../imagenes/tienda_tls.h"
#include "conductor.h"
#include "entorno.h"
#include "pagina.h"
#include "ventanas.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* version_nueva = "26.12.0";
constexpr const char* sitio = "descargas.zidivur.invalid";
constexpr const char* archivo_paquete = "ZidiVur-26.12.0-x86_64.AppImage";
#if defined(__aarch64__)
constexpr const char* plataforma = "linux-aarch64";
#else
constexpr const char* plataforma = "linux-x86_64";
#endif
// The package is sent up to here, then held until the test has pictured the progress: past the first progress
// report (one per 256 KiB), short of the end.
constexpr std::size_t retenido_desde = 320 * 1024;
const std::string titulo_web = "Corvalen ZidiVur";

// The program started by the test, not by WebKit's driver: its page is reached through the inspector port it
// was given, which a restart started by the program inherits.
struct ProgramaPropio {
  int puerto = prueba::puerto_libre();
  prueba::Variable inspector{"WEBKIT_INSPECTOR_SERVER", "127.0.0.1:" + std::to_string(puerto)};
  prueba::Hijo hijo;
  explicit ProgramaPropio(std::vector<std::string> args) : hijo(std::move(args)) {}
  bool escucha() const { return prueba::esperar_puerto(puerto); }
  json::Valor destino() const { return {{"targetAddress", "127.0.0.1:" + std::to_string(puerto)}}; }
};

// "-rwx" and friends of a file, to compare the AppImage's mode before and after.
fs::perms permisos(const fs::path& p) { return fs::status(p).permissions(); }

class ActualizarAppImage : public testing::Test {
 protected:
  void SetUp() override {
    variables = prueba::entorno_del_programa(casa.ruta(), "es_ES.UTF-8");
    prueba::terminar_programas(programa);
    ASSERT_TRUE(prueba::esperar_instancia(false));
    fs::create_directories(datos);
    prueba::escribir(datos / "general.json", R"({"bandeja": false, "bienvenida": true})");

    // The AppImage in place: it becomes the built program, as the AppImage's runtime would.
    fs::create_directories(appimage.parent_path());
    prueba::escribir(appimage, "#!/bin/sh\nexec '" + programa + "' \"$@\"\n");
    fs::permissions(appimage, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    // The new version: it writes whether the update marker was there when it started, and its arguments,
    // then becomes the program. What follows the exec is never read by the shell: padding, so the download
    // takes several progress reports.
    paquete = "#!/bin/sh\nif [ -e '" + (datos / "actualizando").string() + "' ]; then m=marcador; else m=sin-marcador; fi\n"
              "echo \"nueva $m $*\" >> '" + marca.string() + "'\nexec '" + programa + "' \"$@\"\n";
    for (int i = 0; paquete.size() < 768 * 1024; ++i)
      paquete += "# relleno " + std::to_string(i) + " " + std::string(100, 'z') + "\n";
    const auto firma = clave.firmar(paquete, prueba::Forma::prehash,
                                    std::string("timestamp:1700000000\tfile:") + archivo_paquete + "\tversion:" + version_nueva);
    const json::Valor feed = {
        {"version", version_nueva},
        {"notes", std::string("## ") + version_nueva + "\nActualizaciones dentro del programa.\nNotas con dos líneas."},
        {"pub_date", "2026-12-18T12:00:00Z"},
        {"platforms",
         {{plataforma,
           {{"url", std::string("https://") + sitio + "/descargas/" + archivo_paquete}, {"signature", prueba::a_base64(firma)}}}}}};

    servidor = std::make_unique<prueba::TiendaTls>(std::vector<std::string>{sitio});
    servidor->servidor->Get("/descargas/latest.json", [feed](const httplib::Request&, httplib::Response& res) {
      res.set_content(json::compacto(feed), "application/json");
    });
    servidor->servidor->Get(std::string("/descargas/") + archivo_paquete, [this](const httplib::Request&, httplib::Response& res) {
      res.set_content_provider(paquete.size(), "application/octet-stream",
                               [this](std::size_t desde, std::size_t, httplib::DataSink& sink) {
                                 if (desde >= retenido_desde) {
                                   std::unique_lock l(m);
                                   {
                                     retenido = true;
                                     cambio.notify_all();
                                   }
                                   cambio.wait_for(l, 50s, [this] { return soltado; });
                                 }
                                 const auto fin = desde < retenido_desde ? retenido_desde : paquete.size();
                                 const auto n = std::min<std::size_t>(fin - desde, 64 * 1024);
                                 return sink.write(paquete.data() + desde, n);
                               });
    });
    servidor->arrancar();
    clave_var.emplace("ZIDIVUR_CLAVE_ACTUALIZACIONES", clave.base64_publico());
    appimage_var.emplace("APPIMAGE", appimage.string());
  }
  void TearDown() override {
    soltar();
    prueba::terminar_programas(programa);
  }

  // Lets the held package go on.
  void soltar() {
    std::lock_guard l(m);
    soltado = true;
    cambio.notify_all();
  }
  bool esperar_retenido(std::chrono::seconds limite) {
    std::unique_lock l(m);
    return cambio.wait_for(l, limite, [this] { return retenido; });
  }

  // Files beside the AppImage other than itself (a download's leftovers).
  std::vector<std::string> restos() const {
    std::vector<std::string> r;
    for (const auto& e : fs::directory_iterator(appimage.parent_path()))
      if (e.path() != appimage)
        r.push_back(e.path().filename().string());
    return r;
  }

  prueba::CarpetaTemporal casa;
  std::vector<std::unique_ptr<prueba::Variable>> variables;
  const fs::path datos = casa / "datos" / "com.corvalen.zidivur";
  const fs::path appimage = casa / "Aplicaciones/ZidiVur.AppImage";
  const fs::path marca = casa / "arranques-nuevos";
  const std::string programa = ZIDIVUR_PROGRAMA;
  const fs::path salida = fs::path(ZIDIVUR_SALIDA_PRUEBAS);
  prueba::ClaveMinisign clave;
  std::string paquete;
  std::unique_ptr<prueba::TiendaTls> servidor;
  std::optional<prueba::Variable> clave_var, appimage_var;
  std::mutex m;
  std::condition_variable cambio;
  bool retenido = false, soltado = false;
};

// The pill and the dialog in both languages; then the update itself, through the AppImage, back to a window.
TEST_F(ActualizarAppImage, PastillaYDialogoEnDosIdiomasYActualizarAhoraReiniciaConLaVersionNueva) {
  const auto antes = prueba::leer(appimage);
  const auto modo = permisos(appimage);
  ProgramaPropio inicio({appimage.string()});
  ASSERT_TRUE(inicio.escucha());
  {
    prueba::Conductor c;
    ASSERT_TRUE(c.abrir_sesion(inicio.destino()));
    prueba::PaginaPrincipal pagina(c);
    prueba::PaginaActualizacion aviso(c);
    ASSERT_FALSE(pagina.version().empty());

    // The background check finds the feed's version: the dialog comes up by itself, with the notes newer than
    // the running version and the in-place wording.
    const auto dialogo = aviso.dialogo(60s);
    ASSERT_FALSE(dialogo.empty()) << "no update dialog";
    EXPECT_NE(dialogo.find("Corvalen ZidiVur 26.12.0.preview2"), std::string::npos) << dialogo;
    EXPECT_NE(dialogo.find("Tienes la 26.11.0.preview2"), std::string::npos) << dialogo;
    EXPECT_NE(dialogo.find("26.12.0Actualizaciones dentro del programa."), std::string::npos) << dialogo;
    EXPECT_NE(dialogo.find("Se descarga, se instala y ZidiVur se vuelve a abrir solo."), std::string::npos) << dialogo;
    EXPECT_EQ(aviso.botones(), "Ahora no|Actualizar ahora");
    EXPECT_TRUE(aviso.dialogo_quieto());
    EXPECT_TRUE(pagina.captura(salida / "actualizacion-dialogo-es.png"));
    ASSERT_TRUE(aviso.pulsar("Ahora no"));
    ASSERT_TRUE(aviso.cerrado());
    EXPECT_EQ(aviso.pastilla(), "Actualizar a 26.12.0.preview2|Hay una versión nueva: 26.12.0.preview2");
    EXPECT_TRUE(pagina.captura(salida / "actualizacion-pastilla-es.png"));

    // In English: a new page load asks for the pending update and shows the dialog once more.
    pagina.elegir_idioma_y_recargar("en");
    ASSERT_TRUE(pagina.en_idioma("en", "Library"));
    const auto en = aviso.dialogo();
    EXPECT_NE(en.find("Corvalen ZidiVur 26.12.0.preview2"), std::string::npos) << en;
    EXPECT_NE(en.find("You have 26.11.0.preview2"), std::string::npos) << en;
    EXPECT_EQ(aviso.botones(), "Not now|Update now");
    EXPECT_TRUE(aviso.dialogo_quieto());
    EXPECT_TRUE(pagina.captura(salida / "actualizacion-dialogo-en.png"));
    ASSERT_TRUE(aviso.pulsar("Not now"));
    ASSERT_TRUE(aviso.cerrado());
    EXPECT_EQ(aviso.pastilla(), "Update to 26.12.0.preview2|A new version is available: 26.12.0.preview2");
    EXPECT_TRUE(pagina.captura(salida / "actualizacion-pastilla-en.png"));

    // Back in Spanish, from the pill: "Actualizar ahora". The package comes in pieces; while the stand-in
    // holds it past the first report, the bar shows it.
    pagina.elegir_idioma_y_recargar("es");
    ASSERT_TRUE(pagina.en_idioma("es", "Biblioteca"));
    ASSERT_FALSE(aviso.dialogo().empty());
    ASSERT_TRUE(aviso.pulsar("Ahora no"));
    ASSERT_TRUE(aviso.cerrado());
    pagina.escuchar_evento("actualizacion_progreso");
    ASSERT_TRUE(aviso.abrir());
    ASSERT_TRUE(aviso.pulsar("Actualizar ahora"));
    ASSERT_TRUE(esperar_retenido(60s)) << "the package was never asked for";
    // One report so far: the bytes since the start (at least 256 KiB, at most what was sent) and the size
    // the answer announced.
    const auto evento = json::parsear(pagina.esperar_evento("actualizacion_progreso", "d[0] >= 262144"));
    ASSERT_TRUE(evento && evento->is_array() && evento->size() == 2) << (evento ? json::compacto(*evento) : "");
    const auto recibidos = (*evento)[0].get<std::uint64_t>();
    EXPECT_LE(recibidos, retenido_desde);
    EXPECT_EQ((*evento)[1], paquete.size());
    EXPECT_EQ(aviso.progreso(), std::to_string(std::lround(100.0 * static_cast<double>(recibidos) /
                                                           static_cast<double>(paquete.size()))) +
                                    "|Descargando…");
    // Nothing replaced yet, no marker before the package is whole and checked, and no way to close.
    EXPECT_EQ(prueba::leer(appimage), antes);
    EXPECT_FALSE(fs::exists(datos / "actualizando"));
    EXPECT_EQ(aviso.botones(), "");
    EXPECT_TRUE(pagina.captura(salida / "actualizacion-progreso.png"));
    soltar();

    // The program ends to start again through the AppImage.
    EXPECT_TRUE(inicio.hijo.esperar(60s).has_value()) << "the program did not end for the update";
  }

  // The new AppImage ran, found the marker, and started the program, which shows its window and takes the
  // marker away.
  ASSERT_TRUE(prueba::hasta([&] { return fs::exists(marca); }, 60s)) << "the new AppImage never ran";
  const auto arranque = prueba::leer(marca);
  EXPECT_TRUE(arranque.starts_with("nueva marcador")) << arranque;
  EXPECT_EQ(std::count(arranque.begin(), arranque.end(), '\n'), 1) << arranque;
  EXPECT_TRUE(prueba::esperar_mapeada(titulo_web, true, 60s)) << "no window after the update";
  EXPECT_TRUE(prueba::hasta([&] { return !fs::exists(datos / "actualizando"); }, 30s)) << "the marker stayed";
  // The package in the AppImage's place, byte for byte, with the old file's mode; nothing left beside it.
  EXPECT_TRUE(prueba::leer(appimage) == paquete) << "the AppImage is not the package";
  EXPECT_EQ(permisos(appimage), modo);
  EXPECT_TRUE(restos().empty()) << ::testing::PrintToString(restos());

  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion(inicio.destino()));
  prueba::PaginaPrincipal pagina(c);
  EXPECT_FALSE(pagina.version().empty());
  EXPECT_TRUE(pagina.captura(salida / "actualizacion-reiniciado.png"));
}

}  // namespace
}  // namespace zidivur
