// The image scheme against the stores' hosts played by a TLS server on 127.0.0.1 that counts requests.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <mutex>

#include "imagenes/imagenes.h"
#include "imagenes/precarga.h"
#include "imagenes/remotas.h"
#include "imagenes_prueba.h"
#include "nucleo/reloj.h"
#include "tienda_tls.h"

namespace zidivur::imagenes {
namespace {
namespace fs = std::filesystem;

const std::string steam = "cdn.akamai.steamstatic.com";
const std::string epic = "cdn1.epicgames.com";

// What the stand-in answers for host + path; anything else is a 404.
class Imagenes : public testing::Test {
 protected:
  void SetUp() override {
    auto hosts = anfitriones_permitidos();
    tienda = std::make_unique<prueba::TiendaTls>(std::vector<std::string>(hosts.begin(), hosts.end()));
    tienda->servidor->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      // The handler runs on the server's threads while the test thread may be in poner(), so both
      // hold m around the map.
      std::lock_guard l(m);
      // req.path comes without the query, so "/i/p.png?w=1" finds the answer stored for
      // "/i/p.png".
      const auto it = respuestas.find(req.get_header_value("Host") + req.path);
      if (it == respuestas.end()) {
        res.status = 404;
        return;
      }
      res.status = it->second.first;
      // For a 3xx status the stored string is the target of the redirection, not a body.
      if (res.status >= 300 && res.status < 400)
        res.set_header("Location", it->second.second);
      else
        res.set_content(it->second.second, "application/octet-stream");
    });
    tienda->arrancar();
  }
  // The key is host and path joined, without scheme ("cdn1.epicgames.com/i/p.png"). A second call
  // with the same key replaces the answer.
  void poner(const std::string& host_y_ruta, int estado, std::string cuerpo) {
    std::lock_guard l(m);
    respuestas[host_y_ruta] = {estado, std::move(cuerpo)};
  }
  // Calls the scheme's entry point directly. The path starts with a slash followed by the store's
  // host, and the query travels apart, with nullopt for none.
  RespuestaImagenes pedir(const std::string& ruta, std::optional<std::string> consulta = std::nullopt) {
    return servir_imagenes(ruta, consulta, datos.ruta());
  }
  static std::optional<std::string> tipo(const RespuestaImagenes& r) {
    for (const auto& [n, v] : r.cabeceras)
      if (n == "Content-Type")
        return v;
    return std::nullopt;
  }

  // gtest builds a new fixture for each test, so each begins with its own data folder, its own
  // server and request counts at zero.
  prueba::CarpetaTemporal datos;
  std::unique_ptr<prueba::TiendaTls> tienda;
  std::mutex m;
  std::map<std::string, std::pair<int, std::string>> respuestas;
};

// The refusals must come from the path alone. One good image is on offer at the steam host, and
// the request total at the end shows that no variant of its address got as far as asking for it.
TEST_F(Imagenes, LasRutasMalFormadasDan404SinTocarLaRed) {
  poner(steam + "/a.jpg", 200, prueba::jpeg(100, 100));
  fs::create_directories(datos / "gratis" / "oferta-1");
  // JPEG bytes under a .png name: the Content-Type expected further down can only come from
  // looking at the contents.
  prueba::escribir(datos / "gratis" / "oferta-1" / "portada.png", prueba::jpeg(80, 80));
  struct Caso {
    const char* ruta;
    int estado;
  };
  // Each row spoils one thing: the case of the slug or host, the file name, its extension, a port,
  // a dot segment, a backslash, a missing path, a host outside the list, or a prefix that merely
  // begins like _mini.
  const Caso casos[] = {
      {"/_gratis/oferta-1/portada.png", 200},  // served by its bytes' type, not its name
      {"/_gratis/Oferta-1/portada.png", 404},  {"/_gratis/oferta-1/cubierta.png", 404},
      {"/_gratis/oferta-1/portada.jpeg", 404}, {"/_gratis/oferta-1/portada.png.png", 404},
      {"/_gratis/oferta-1", 404},              {"/CDN.akamai.steamstatic.com/a.jpg", 404},
      {"/cdn.akamai.steamstatic.com:443/a.jpg", 404}, {"/cdn.akamai.steamstatic.com/../a.jpg", 404},
      {"/cdn.akamai.steamstatic.com/x\\a.jpg", 404},  {"/cdn.akamai.steamstatic.com/", 404},
      {"/cdn.akamai.steamstatic.com", 404},    {"/ejemplo.com/a.jpg", 404},
      {"/_mini", 404},                         {"/_minix/a.jpg", 404},
  };
  for (const auto& c : casos) {
    const auto r = pedir(c.ruta);
    EXPECT_EQ(r.estado, c.estado) << c.ruta;
    if (c.estado == 404) {
      EXPECT_TRUE(r.cuerpo.empty()) << c.ruta;
      // The whole header list is compared, so a 404 carries no-store and nothing else, and a
      // failure is not kept by whoever asked.
      EXPECT_EQ(r.cabeceras, (std::vector<std::pair<std::string, std::string>>{{"Cache-Control", "no-store"}}));
    }
  }
  EXPECT_EQ(tipo(pedir("/_gratis/oferta-1/portada.png")), "image/jpeg");
  // Read after the loop, so it covers all the rows at once.
  EXPECT_EQ(tienda->total(), 0);
  // One hundred characters is the longest slug accepted, so this 404 is due to the absent file,
  // while 101 fails in slug_valido itself.
  EXPECT_EQ(pedir("/_gratis/" + std::string(100, 'a') + "/fondo.png").estado, 404);  // valid slug, no file
  EXPECT_TRUE(slug_valido(std::string(100, 'a')));
  EXPECT_FALSE(slug_valido(std::string(101, 'a')));
}

TEST_F(Imagenes, UnaImagenSeDescargaUnaVezYSeSirveConSuTipoYCache) {
  const auto png = prueba::png(300, 200);
  poner(epic + "/i/p.png", 200, png);
  const auto r = pedir("/" + epic + "/i/p.png");
  ASSERT_EQ(r.estado, 200);
  EXPECT_EQ(r.cuerpo, png);
  // 604800 seconds are seven days (7 × 86400).
  EXPECT_EQ(r.cabeceras, (std::vector<std::pair<std::string, std::string>>{{"Content-Type", "image/png"},
                                                                          {"Cache-Control", "max-age=604800"}}));
  // The same bytes again with the count still at 1: the second answer came from the cache.
  EXPECT_EQ(pedir("/" + epic + "/i/p.png").cuerpo, png);
  EXPECT_EQ(tienda->cuenta(epic + "/i/p.png"), 1);
  // With a query it is another address and another file.
  EXPECT_EQ(pedir("/" + epic + "/i/p.png", "w=1").estado, 200);
  // The count is kept without the query, so the download of "?w=1" raises this same counter from 1
  // to 2.
  EXPECT_EQ(tienda->cuenta(epic + "/i/p.png"), 2);
  // The cache name depends on the full address, query included. Were the query dropped, two
  // different images would share one file.
  EXPECT_NE(nombre_cache("https://" + epic + "/i/p.png"), nombre_cache("https://" + epic + "/i/p.png?w=1"));
  EXPECT_EQ(nombre_cache("https://" + epic + "/i/p.png").size(), 24u);
  EXPECT_TRUE(fs::exists(datos / "imagenes" / nombre_cache("https://" + epic + "/i/p.png?w=1")));
}

// A request for the double-size cover tries two files, and one definitive answer from either is
// enough to remember the address as absent. Only when both failures are passing ones is the next
// request allowed to try again.
TEST_F(Imagenes, LosFallosSeRecuerdanSoloCuandoUnoEsDefinitivo) {
  struct Caso {
    const char* que;
    int sencilla, doble;  // status of the single-size and of the double-size file
    bool recordada;
  };
  const Caso casos[] = {
      {"404 and 404", 404, 404, true},
      {"two server failures", 503, 503, false},
      {"server failure then 404", 503, 404, true},
      {"404 then server failure", 404, 500, true},
  };
  int n = 0;
  for (const auto& c : casos) {
    // A path of its own for each row, so that an absence remembered in one does not decide the
    // next.
    const auto base = "/steam/apps/" + std::to_string(++n);
    poner(steam + base + "/library_600x900.jpg", c.sencilla, "no");
    poner(steam + base + "/library_600x900_2x.jpg", c.doble, "no");
    const auto ruta = "/" + steam + base + "/library_600x900_2x.jpg";
    EXPECT_EQ(pedir(ruta).estado, 404) << c.que;
    EXPECT_EQ(url_ausente("https://" + steam + base + "/library_600x900_2x.jpg"), c.recordada) << c.que;
    EXPECT_EQ(pedir(ruta).estado, 404) << c.que;
    // The second request tells the two outcomes apart: a remembered failure leaves the count at 1,
    // and after 503 and 503 the server is asked again, which makes 2.
    EXPECT_EQ(tienda->cuenta(steam + base + "/library_600x900.jpg"), c.recordada ? 1 : 2) << c.que;
  }
}

TEST_F(Imagenes, LaPortadaDobleSePideDespuesDeLaSencilla) {
  const auto sencilla = prueba::jpeg(600, 900);
  poner(steam + "/steam/apps/70/library_600x900.jpg", 200, sencilla);
  poner(steam + "/steam/apps/70/library_600x900_2x.jpg", 200, prueba::jpeg(1200, 1800));
  const auto r = pedir("/" + steam + "/steam/apps/70/library_600x900_2x.jpg");
  EXPECT_EQ(r.cuerpo, sencilla);
  // The single-size file was enough, so the double one was never requested although it was
  // available.
  EXPECT_EQ(tienda->cuenta(steam + "/steam/apps/70/library_600x900_2x.jpg"), 0);
  // The copy is filed under the address that was asked for, not the one it came from. Otherwise
  // the next request for the double cover would miss the cache.
  EXPECT_EQ(prueba::leer(datos / "imagenes" / nombre_cache("https://" + steam + "/steam/apps/70/library_600x900_2x.jpg")),
            sencilla);

  // App 71 has no single-size answer, so that request gets a 404 and the double file is used,
  // halved from 1200 × 1800 to 600 × 900.
  poner(steam + "/steam/apps/71/library_600x900_2x.jpg", 200, prueba::jpeg(1200, 1800));
  const auto d = pedir("/" + steam + "/steam/apps/71/library_600x900_2x.jpg");
  ASSERT_EQ(d.estado, 200);
  EXPECT_EQ(prueba::tamano(d.cuerpo), (std::pair{600, 900}));
}

TEST_F(Imagenes, OchoMiBSeAceptanYUnByteMasNo) {
  // A GIF is never reduced, so the body is served as it came.
  const auto gif = [](std::size_t n) { return "GIF89a" + std::string(n - 6, 'x'); };
  poner(epic + "/justo.gif", 200, gif(max_descarga));
  poner(epic + "/sobra.gif", 200, gif(max_descarga + 1));
  const auto justo = pedir("/" + epic + "/justo.gif");
  EXPECT_EQ(justo.estado, 200);
  EXPECT_EQ(justo.cuerpo.size(), max_descarga);
  EXPECT_EQ(pedir("/" + epic + "/sobra.gif").estado, 404);
  // Going over the limit counts as definitive: the address is remembered and not downloaded again
  // just to be refused.
  EXPECT_TRUE(url_ausente("https://" + epic + "/sobra.gif"));
}

TEST_F(Imagenes, LaMiniSeHaceDeLaCopiaGuardadaYLuegoSeLee) {
  const auto url = "https://" + steam + "/m/a.jpg";
  fs::create_directories(datos / "imagenes");
  // With the full copy already saved, the mini needs no network. It comes out at half size, 1920 ×
  // 900 to 960 × 450.
  prueba::escribir(datos / "imagenes" / nombre_cache(url), prueba::jpeg(1920, 900));
  const auto r = pedir("/_mini/" + steam + "/m/a.jpg");
  ASSERT_EQ(r.estado, 200);
  EXPECT_EQ(prueba::tamano(r.cuerpo), (std::pair{960, 450}));
  EXPECT_EQ(tienda->total(), 0);
  const auto mini = datos / "imagenes" / nombre_cache_mini(url);
  EXPECT_EQ(prueba::leer(mini), r.cuerpo);
  // Without the full copy, and with the request total still at zero, the second answer can only
  // have been read from the mini's own file.
  fs::remove(datos / "imagenes" / nombre_cache(url));
  EXPECT_EQ(pedir("/_mini/" + steam + "/m/a.jpg").cuerpo, r.cuerpo);
  EXPECT_EQ(tienda->total(), 0);
}

TEST_F(Imagenes, UnArchivoCortoDeLaCacheSeBorraYSeDescargaOtraVez) {
  const auto url = "https://" + steam + "/c/a.jpg";
  fs::create_directories(datos / "imagenes");
  // The first 63 bytes of a JPEG, as a write cut short could leave them. Such a file must not be
  // served, nor block the download that replaces it.
  prueba::escribir(datos / "imagenes" / nombre_cache(url), prueba::jpeg(100, 100).substr(0, 63));
  const auto buena = prueba::jpeg(100, 100);
  poner(steam + "/c/a.jpg", 200, buena);
  EXPECT_EQ(pedir("/" + steam + "/c/a.jpg").cuerpo, buena);
  EXPECT_EQ(tienda->cuenta(steam + "/c/a.jpg"), 1);
  EXPECT_EQ(prueba::leer(datos / "imagenes" / nombre_cache(url)), buena);
}

// A redirection is followed only if its target passes the same conditions as a first address. The
// unlisted host and the plain http target both end in 404, and the count of 1 at the destination
// belongs to the good case alone.
TEST_F(Imagenes, SoloSeSigueUnaRedireccionAHttpsEnUnAnfitrionPermitido) {
  const auto buena = prueba::jpeg(100, 100);
  poner(epic + "/destino.jpg", 200, buena);
  poner(steam + "/r/bien.jpg", 302, "https://" + epic + "/destino.jpg");
  poner(steam + "/r/otro.jpg", 302, "https://ejemplo.invalid/destino.jpg");
  poner(steam + "/r/http.jpg", 302, "http://" + epic + "/destino.jpg");
  EXPECT_EQ(pedir("/" + steam + "/r/bien.jpg").cuerpo, buena);
  EXPECT_EQ(pedir("/" + steam + "/r/otro.jpg").estado, 404);
  EXPECT_EQ(pedir("/" + steam + "/r/http.jpg").estado, 404);
  EXPECT_EQ(tienda->cuenta(epic + "/destino.jpg"), 1);
}

TEST_F(Imagenes, SinConexionElFalloEsPasajeroYNoSeRecuerda) {
  // The client is still pointed at the port that has just closed, so the connection itself fails
  // and no HTTP status arrives.
  tienda->parar();
  EXPECT_EQ(pedir("/" + steam + "/caido/a.jpg").estado, 404);
  EXPECT_FALSE(url_ausente("https://" + steam + "/caido/a.jpg"));
  // Asks the download function directly, since servir_imagenes gives the same 404 for passing and
  // definitive failures.
  const auto d = descargar_imagen_remota("https://" + steam + "/caido/b.jpg");
  EXPECT_FALSE(d.bytes);
  EXPECT_EQ(d.fallo, FalloDescarga::transitorio);
}

// --- Preloading -----------------------------------------------------------------------------------

void fijar_edad(const fs::path& f, std::int64_t segundos) {
  // The age is measured from the program's own clock, so it also holds under a RelojFalso. A
  // negative age gives a date in the future.
  const auto t = reloj::unix_segundos() - segundos;
  const timespec tiempos[2] = {{t, 0}, {t, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, f.c_str(), tiempos, 0), 0);
}

// One pass over a mixed list: it downloads what is missing, leaves the marker and sweeps the
// folder. The limit is seven days, tested one second to each side: 604'800 stays and 604'801 goes.
TEST_F(Imagenes, UnaPasadaCompletaDescargaMarcaYBarrePorEdad) {
  // Wall time stands still through the pass, so the file aged exactly to the limit stays young however
  // long the downloads take.
  reloj::RelojFalso reloj{reloj::ahora()};
  const auto a = "https://" + steam + "/p/a.jpg", b = "https://" + steam + "/p/b.jpg";
  poner(steam + "/p/a.jpg", 200, prueba::jpeg(100, 100));
  poner(steam + "/p/b.jpg", 200, prueba::jpeg(120, 100));
  const auto carpeta = datos / "imagenes";
  fs::create_directories(carpeta);
  const auto vieja = [&](const std::string& nombre, std::int64_t edad) {
    prueba::escribir(carpeta / nombre, "x");
    fijar_edad(carpeta / nombre, edad);
  };
  // This file survives because its address is in the list of the pass. At thirty days, age alone
  // would have removed it.
  vieja(nombre_cache_mini(a), 30 * 86400);        // a live mini stays whatever its age
  vieja("ajena", 604'801);                         // stale
  vieja("reciente", 604'800);                      // not yet
  vieja(".oculta", 90 * 86400);                    // dot names stay
  vieja("resto.123.1.tmp", 10);                    // leftover temporary file
  vieja("futura", -3600);                          // a time in the future counts as young
  // The repeated address is downloaded once, and the entries with another scheme or an unlisted
  // host are passed over without spoiling the pass.
  precargar_portadas(datos.ruta(), {a, b, a, "steamcache://1/library_600x900.jpg", "https://ejemplo.com/x.jpg"}, {});
  EXPECT_EQ(tienda->cuenta(steam + "/p/a.jpg"), 1);
  EXPECT_EQ(tienda->cuenta(steam + "/p/b.jpg"), 1);
  for (const auto& queda : {nombre_cache(a), nombre_cache(b), nombre_cache_mini(a), std::string("reciente"),
                            std::string(".oculta"), std::string("futura"), std::string(marcador_reducidas)})
    EXPECT_TRUE(fs::exists(carpeta / queda)) << queda;
  for (const auto* se_va : {"ajena", "resto.123.1.tmp"})
    EXPECT_FALSE(fs::exists(carpeta / se_va)) << se_va;
}

TEST_F(Imagenes, CincoFallosPasajerosSeguidosAcabanLaPasadaSinMarcaNiBarrido) {
  tienda->parar();
  const auto carpeta = datos / "imagenes";
  fs::create_directories(carpeta);
  prueba::escribir(carpeta / "ajena", "x");
  fijar_edad(carpeta / "ajena", 30 * 86400);
  // The marker's temporary file of a pass killed mid-write: a dot name the sweep keeps, and no sweep comes
  // offline, so the pass clears it first.
  prueba::escribir(carpeta / ".reducidas1.4194303.7.tmp", "");
  fijar_edad(carpeta / ".reducidas1.4194303.7.tmp", 30 * 86400);
  std::vector<std::string> urls;
  // Eight addresses, more than the five failures that end a pass. Trying them all would have slept
  // longer than the 160 ms checked below, which are four pauses of 40 ms.
  for (int i = 0; i < 8; ++i)
    urls.push_back("https://" + steam + "/off/" + std::to_string(i) + ".jpg");
  // The fake clock adds up the pauses in dormido() instead of waiting for them.
  reloj::RelojFalso reloj;
  precargar_portadas(datos.ruta(), urls);
  // One pause after each of the first four failures; none after the fifth, which ends the pass.
  EXPECT_EQ(reloj.dormido(), std::chrono::milliseconds(160));
  // Without the marker the next pass still counts as the first one and will look for large copies
  // to reduce.
  EXPECT_FALSE(fs::exists(carpeta / marcador_reducidas));
  // Thirty days old and still there: a pass that ends early does not sweep by age.
  EXPECT_TRUE(fs::exists(carpeta / "ajena"));
  EXPECT_FALSE(fs::exists(carpeta / ".reducidas1.4194303.7.tmp"));
}

TEST_F(Imagenes, LaPrimeraPasadaReduceLasCopiasGrandesYLasSiguientesNoMiran) {
  const auto grande = "https://" + steam + "/g/a.jpg", gif = "https://" + steam + "/g/b.gif";
  const auto carpeta = datos / "imagenes";
  fs::create_directories(carpeta);
  prueba::escribir(carpeta / nombre_cache(grande), prueba::jpeg(3840, 2160));
  const auto bytes_gif = "GIF89a" + std::string(100, 'x');
  prueba::escribir(carpeta / nombre_cache(gif), bytes_gif);
  precargar_portadas(datos.ruta(), {grande, gif}, {});
  // The larger copy is rewritten in place at half size, 3840 × 2160 to 1920 × 1080, under the same
  // cache name.
  EXPECT_EQ(prueba::tamano(prueba::leer(carpeta / nombre_cache(grande))), (std::pair{1920, 1080}));
  EXPECT_EQ(prueba::leer(carpeta / nombre_cache(gif)), bytes_gif);
  // The first pass left its marker, so a large copy put back by hand stays as it is. That proves
  // the second pass does not open the saved copies again.
  prueba::escribir(carpeta / nombre_cache(grande), prueba::jpeg(3840, 2160));
  precargar_portadas(datos.ruta(), {grande}, {});
  EXPECT_EQ(prueba::tamano(prueba::leer(carpeta / nombre_cache(grande))), (std::pair{3840, 2160}));
  EXPECT_EQ(tienda->total(), 0);
}

TEST_F(Imagenes, SoloUnaPasadaALaVezYElIndicadorSeBajaSiNoArrancaElHilo) {
  // iniciar_precarga receives the function that starts the thread, so the test decides whether it
  // starts and when its work runs.
  const auto no_arranca = [](std::string, std::function<void()>) { return false; };
  EXPECT_EQ(iniciar_precarga(datos.ruta(), {}, {}, no_arranca), InicioPrecarga::sin_hilo);
  // Were the indicator left up after a failed start, no later pass could begin.
  EXPECT_FALSE(precarga_activa());
  std::function<void()> retenido;
  // Reports a started thread but only keeps the work, which holds the pass active for as long as
  // the test needs.
  const auto retener = [&](std::string, std::function<void()> f) {
    retenido = std::move(f);
    return true;
  };
  EXPECT_EQ(iniciar_precarga(datos.ruta(), {}, {}, retener), InicioPrecarga::iniciada);
  EXPECT_EQ(iniciar_precarga(datos.ruta(), {}, {}, retener), InicioPrecarga::ya_activa);
  retenido();  // the pass runs and ends
  EXPECT_FALSE(precarga_activa());
  // A pass with an empty list is still a complete one and leaves the marker.
  EXPECT_TRUE(fs::exists(datos / "imagenes" / marcador_reducidas));
}

}  // namespace
}  // namespace zidivur::imagenes
