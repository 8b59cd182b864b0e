// Our AppImage updater against a real HTTPS stand-in playing the download site, a mirror and the package
// host under their names, with keys made here and $APPIMAGE a script in a temporary folder.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>

#include "../bd_publica/firma_prueba.h"
#include "../imagenes/tienda_tls.h"
#include "../nucleo/temporal.h"
#include "app/actualizador.h"
#include "app/feed_actualizacion.h"
#include "nucleo/disco.h"
#include "nucleo/json.h"

namespace zidivur::app::actualizador {
namespace {

namespace fs = std::filesystem;

constexpr const char* sitio = "descargas.zidivur.example";
constexpr const char* espejo = "espejo.zidivur.example";
constexpr const char* paquetes = "paquetes.zidivur.example";
// One of the release hosts of the build (ZIDIVUR_ANFITRIONES_VERSIONES): the only kind a redirect may lead to.
constexpr const char* objetos = "objetos.codigo.zidivur.invalid";
constexpr std::size_t kib = 1024;

// The AppImage before an update. Its bytes are what esperar_intacta compares, and it prints
// something other than the new package does, so a run tells the two apart.
const std::string viejo = "#!/bin/sh\necho viejo\n";

// A runnable script padded past a few progress steps: the shell stops reading at "exit".
std::string paquete_nuevo(std::size_t largo = 600 * kib + 123) {
  // These lines take 28 bytes, so a length below that would cut the script itself. The shortest
  // package in these tests is 100 bytes.
  std::string p = "#!/bin/sh\necho nuevo\nexit 0\n";
  // The default length is 600 * 1024 + 123 = 614523 bytes. The odd 123 keeps the size off any
  // round block, so a last, partly filled block is covered too.
  p.resize(largo, '#');
  return p;
}

// The trusted comment a release signature carries: tokens parted by tabs, of which the updater
// checks the version one. Signing with another version here makes a signature that is valid for
// the bytes yet wrong for the offer.
std::string comentario_de(const std::string& version) {
  return "timestamp:1700000000\tfile:ZidiVur.AppImage\tversion:" + version;
}

// Builds a feed with one platform entry. The signature goes in as base64 of the whole signature
// text, while Paquete::firma holds the decoded text, so callers pass the plain signature here.
// Passing another platform key makes a feed that may have nothing for this build.
std::string feed(const std::string& version, const std::string& url, const std::string& firma,
                 const std::string& clave = std::string(clave_plataforma)) {
  json::Valor v = json::Valor::object();
  v["version"] = version;
  v["notes"] = "Novedades de " + version;
  v["pub_date"] = "2026-12-01T10:00:00Z";
  v["platforms"][clave] = {{"url", url}, {"signature", prueba::a_base64(firma)}};
  return json::compacto(v);
}

// Runs the program through the shell and returns its standard output, or an empty string when
// popen fails. Comparing the result with "nuevo\n" shows that the installed file is whole at its
// start and executable.
std::string correr(const fs::path& programa) {
  std::string salida;
  if (FILE* f = ::popen(programa.c_str(), "r")) {
    char b[256];
    while (std::fgets(b, sizeof b, f))
      salida += b;
    ::pclose(f);
  }
  return salida;
}

// The fixture gives each test its own server, folder, key and old AppImage. The server has one
// handler that looks up the real behaviour in rutas_, so a test can change what a host answers
// while the server is running. Requests arrive on server threads, hence the mutex around the map.
class Actualizador : public ::testing::Test {
 public:
  using Manejador = std::function<void(const httplib::Request&, httplib::Response&)>;

  void SetUp() override {
    servidor_.servidor->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      Manejador m;
      {
        // The lock covers the lookup alone and the handler is copied out of the map. A handler may
        // block for seconds, as in the silence test, and must not hold up en() or other requests
        // meanwhile.
        std::lock_guard l(m_);
        // Keys are the host and the path joined, such as
        // "descargas.zidivur.example/descargas/latest.json". The match is exact, so the same path
        // on two hosts is two routes, and a Host header with a port would find nothing.
        const auto it = rutas_.find(req.get_header_value("Host") + req.path);
        if (it != rutas_.end())
          m = it->second;
      }
      if (m)
        m(req, res);
      else
        res.status = 404;
    });
    servidor_.arrancar();
    appimage_ = carpeta_ / "ZidiVur.AppImage";
    prueba::escribir(appimage_, viejo);
    // An uncommon mode on purpose: a replacement that fell back to a usual default such as 0644 or
    // 0755 would show up in the permission checks.
    fs::permissions(appimage_, fs::perms(0751));
    config_.clave_publica = clave_.base64_publico();
    // Offers of 2.0.0 are newer than this; the endpoint tests also offer 1.0.0, 0.9.9 and
    // 1.0.0-beta.3, which must not count as updates.
    config_.version_actual = "1.0.0";
    config_.endpoints = {std::string("https://") + sitio + "/descargas/latest.json"};
  }

  // Registers or replaces the behaviour of a route. The last registration wins, which the tests
  // use to put a special answer over the plain one that ofrecer has set.
  void en(const std::string& host_y_ruta, Manejador m) {
    std::lock_guard l(m_);
    rutas_[host_y_ruta] = std::move(m);
  }
  void servir(const std::string& host_y_ruta, std::string cuerpo, std::string tipo = "application/octet-stream") {
    en(host_y_ruta, [cuerpo = std::move(cuerpo), tipo](const httplib::Request&, httplib::Response& res) {
      res.set_content(cuerpo, tipo);
    });
  }
  // The package at the package host and a feed offering it at the site.
  Paquete ofrecer(const std::string& cuerpo, const std::string& firma, const std::string& version = "2.0.0") {
    // Registers the package route and returns an offer that can go straight to descargar. Tests
    // that go through comprobar serve the feed route themselves. An empty body is a placeholder
    // for tests that then replace the route or point the offer at another address.
    servir(std::string(paquetes) + "/v2/ZidiVur.AppImage", cuerpo);
    Paquete p;
    p.version = version;
    p.actual = config_.version_actual;
    p.url = std::string("https://") + paquetes + "/v2/ZidiVur.AppImage";
    p.firma = firma;
    return p;
  }

  // The state every failed update must leave: same bytes, same mode, and nothing else in the
  // folder, which is how a forgotten temporary file is caught. It looks at the folder of
  // appimage_, so a test that works elsewhere must repoint appimage_ first.
  void esperar_intacta() {
    EXPECT_EQ(prueba::leer(appimage_), viejo);
    EXPECT_EQ(fs::status(appimage_).permissions(), fs::perms(0751));
    EXPECT_EQ(prueba::nombres_en(appimage_.parent_path()), std::vector<std::string>{"ZidiVur.AppImage"});
  }

  prueba::TiendaTls servidor_{{sitio, espejo, paquetes, objetos}};
  prueba::CarpetaTemporal carpeta_;
  fs::path appimage_;
  prueba::ClaveMinisign clave_;
  Configuracion config_;
  std::mutex m_;
  std::map<std::string, Manejador> rutas_;
};

// One progress call: the bytes received since the call before, not a running sum, and the size of
// the whole package, empty when it isn't known.
struct Pieza {
  std::uint64_t trozo;
  std::optional<std::uint64_t> total;
};

// The progress calls add up to the package, each with the same announced size (or none).
void piezas_suman(const std::vector<Pieza>& piezas, std::uint64_t largo, std::optional<std::uint64_t> total) {
  std::uint64_t suma = 0;
  for (const auto& pz : piezas) {
    suma += pz.trozo;
    EXPECT_EQ(pz.total, total);
  }
  EXPECT_EQ(suma, largo);
}

// The whole path in order: comprobar reads the feed, descargar leaves a verified file next to the
// AppImage, and instalar moves it into place. The checks between the steps make sure that nothing
// is replaced before instalar.
TEST_F(Actualizador, UnPaqueteBuenoSustituyeLaAppImageYConservaSuModo) {
  const auto cuerpo = paquete_nuevo();
  const auto firma = clave_.firmar(cuerpo, prueba::Forma::prehash, comentario_de("2.0.0"));
  const auto ofrecido = ofrecer(cuerpo, firma);
  servir(std::string(sitio) + "/descargas/latest.json", feed("2.0.0", ofrecido.url, firma), "application/json");

  const auto comprobado = comprobar(config_);
  ASSERT_TRUE(comprobado.has_value()) << comprobado.error().mensaje;
  // Two layers: the outer value says whether the check worked, the inner one whether there is an
  // update. A check that works and finds nothing newer has the first without the second.
  ASSERT_TRUE(comprobado->has_value());
  const Paquete& p = **comprobado;
  EXPECT_EQ(p.version, "2.0.0");
  EXPECT_EQ(p.actual, "1.0.0");
  EXPECT_EQ(p.notas, "Novedades de 2.0.0");

  std::vector<Pieza> piezas;
  auto d = descargar(config_, p, appimage_, [&](std::uint64_t n, std::optional<std::uint64_t> t) {
    piezas.push_back({n, t});
  });
  ASSERT_TRUE(d.has_value()) << d.error();
  // Verified and waiting beside the AppImage, which is still the old one.
  EXPECT_EQ(d->temporal().parent_path(), fs::canonical(carpeta_.ruta()));
  EXPECT_EQ(prueba::leer(d->temporal()), cuerpo);
  EXPECT_EQ(prueba::leer(appimage_), viejo);
  // Copied now because the download is moved into instalar on the next step, and its path is
  // needed afterwards to see that the temporary name is gone.
  const auto temporal = d->temporal();

  const auto r = instalar(std::move(*d), appimage_);
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(prueba::leer(appimage_), cuerpo);
  EXPECT_EQ(fs::status(appimage_).permissions(), fs::perms(0751));
  EXPECT_FALSE(fs::exists(temporal));
  EXPECT_EQ(prueba::nombres_en(carpeta_.ruta()), std::vector<std::string>{"ZidiVur.AppImage"});
  EXPECT_EQ(correr(appimage_), "nuevo\n");
  // One request in total for the package: comprobar didn't fetch it, and descargar didn't ask
  // twice.
  EXPECT_EQ(servidor_.cuenta(std::string(paquetes) + "/v2/ZidiVur.AppImage"), 1);

  piezas_suman(piezas, cuerpo.size(), cuerpo.size());
  // Two steps of 256 KiB passed, then the rest.
  ASSERT_EQ(piezas.size(), 3u);
  // The last piece is left out because it is just the remainder: 600 KiB + 123 bytes minus two
  // steps of 256 KiB is about 88 KiB. The 20 KiB of tolerance is there because received blocks
  // don't end exactly on a step.
  for (std::size_t i = 0; i + 1 < piezas.size(); ++i)
    EXPECT_NEAR(static_cast<double>(piezas[i].trozo), 256.0 * kib, 20.0 * kib) << i;
}

TEST_F(Actualizador, ElProgresoSinLargoAnunciadoLlevaNuloYUnaPiezaPorCada256KiB) {
  const auto cuerpo = paquete_nuevo(1000 * kib + 7);
  // The signature covers the real body, while the empty body is a placeholder that the chunked
  // route below replaces.
  auto p = ofrecer("", clave_.firmar(cuerpo, prueba::Forma::prehash, comentario_de("2.0.0")));
  // Chunked: the answer announces no length.
  en(std::string(paquetes) + "/v2/ZidiVur.AppImage", [cuerpo](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/octet-stream",
                                     [cuerpo](std::size_t desde, httplib::DataSink& sink) {
                                       // The offset counts what has been sent so far. Calling
                                       // done() writes the closing chunk; without it the client
                                       // could not tell a finished body from a broken one.
                                       if (desde >= cuerpo.size()) {
                                         sink.done();
                                         return true;
                                       }
                                       // Writes of 10 KiB make 101 chunks for 1000 KiB + 7 bytes,
                                       // against the four progress calls expected below: 3 * 256 =
                                       // 768 KiB in steps and about 232 KiB as the rest.
                                       const auto n = std::min<std::size_t>(10 * kib, cuerpo.size() - desde);
                                       sink.write(cuerpo.data() + desde, n);
                                       return true;
                                     });
  });
  std::vector<Pieza> piezas;
  auto d = descargar(config_, p, appimage_, [&](std::uint64_t n, std::optional<std::uint64_t> t) {
    piezas.push_back({n, t});
  });
  ASSERT_TRUE(d.has_value()) << d.error();
  piezas_suman(piezas, cuerpo.size(), std::nullopt);
  // Three steps of 256 KiB passed and the rest: never one call per socket read.
  ASSERT_EQ(piezas.size(), 4u);
  for (std::size_t i = 0; i + 1 < piezas.size(); ++i)
    EXPECT_NEAR(static_cast<double>(piezas[i].trozo), 256.0 * kib, 20.0 * kib) << i;
  ASSERT_TRUE(instalar(std::move(*d), appimage_).has_value());
  EXPECT_EQ(correr(appimage_), "nuevo\n");
}

// The body gzip-compressed, as a host that compresses what it serves sends it.
std::string en_gzip(std::string_view datos) {
  // In zlib, adding 16 to the 15 window bits asks for a gzip header and trailer instead of the
  // zlib ones, which is what the gzip content encoding means.
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // deflateBound gives the most the output can take, so a single deflate call with Z_FINISH can
  // end the stream. A smaller buffer would make it return before Z_STREAM_END. The string is cut
  // to total_out afterwards.
  std::string salida(deflateBound(&z, datos.size()) + 64, '\0');
  // The cast is needed because zlib's next_in is a pointer to non-const by default; deflate reads
  // the input and doesn't write to it.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(datos.data()));
  z.avail_in = static_cast<uInt>(datos.size());
  z.next_out = reinterpret_cast<Bytef*>(salida.data());
  z.avail_out = static_cast<uInt>(salida.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  salida.resize(z.total_out);
  deflateEnd(&z);
  return salida;
}

// The client takes compressed answers and unpacks them: the length such an answer announces is the compressed
// one, so it can neither end the download early nor stand for the package's size in the progress.
TEST_F(Actualizador, UnPaqueteServidoComprimidoSeInstalaYSuProgresoNoTieneTotal) {
  const auto cuerpo = paquete_nuevo(600 * kib);
  auto p = ofrecer("", clave_.firmar(cuerpo, prueba::Forma::prehash, comentario_de("2.0.0")));
  const auto comprimido = en_gzip(cuerpo);
  // Guards the test itself: if the compressed body weren't shorter, a client that stopped at the
  // announced length could still have the whole package and the test would prove nothing.
  ASSERT_LT(comprimido.size(), cuerpo.size());
  en(std::string(paquetes) + "/v2/ZidiVur.AppImage", [comprimido](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Encoding", "gzip");
    res.set_content(comprimido, "application/octet-stream");
  });
  std::vector<Pieza> piezas;
  auto d = descargar(config_, p, appimage_, [&](std::uint64_t n, std::optional<std::uint64_t> t) {
    piezas.push_back({n, t});
  });
  ASSERT_TRUE(d.has_value()) << d.error();
  // The pieces must add up to the unpacked 614400 bytes, with no total, although the answer does
  // announce a length.
  piezas_suman(piezas, cuerpo.size(), std::nullopt);
  ASSERT_TRUE(instalar(std::move(*d), appimage_).has_value());
  EXPECT_EQ(correr(appimage_), "nuevo\n");
}

TEST_F(Actualizador, UnEnlaceSeSigueHastaLaAppImageYUnaRedireccionAUnAnfitrionDeVersionesSeSigue) {
  // $APPIMAGE may name a link (a launcher's shortcut): the real file is replaced and the link kept.
  fs::create_directory(carpeta_ / "apps");
  const auto real = carpeta_ / "apps" / "ZidiVur.AppImage";
  // The real file moves to the subfolder and a link takes its old name, so appimage_ keeps
  // pointing at the path the user started while the bytes live elsewhere.
  fs::rename(appimage_, real);
  fs::create_symlink(real, appimage_);
  // A set-id bit is not handed to the new file; the permission bits are.
  fs::permissions(real, fs::perms(04751));
  const auto cuerpo = paquete_nuevo(1000);
  const auto firma = clave_.firmar(cuerpo, prueba::Forma::prehash, comentario_de("2.0.0"));
  auto p = ofrecer("", firma);
  // The offer now names the site, whose route answers with a redirect. The package host's
  // placeholder is not used in this test.
  p.url = std::string("https://") + sitio + "/ultima";
  en(std::string(sitio) + "/ultima", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(std::string("https://") + objetos + "/v2/ZidiVur.AppImage");
  });
  servir(std::string(objetos) + "/v2/ZidiVur.AppImage", cuerpo);
  // An empty progress function is allowed: most tests here have no interest in the progress.
  auto d = descargar(config_, p, appimage_, {});
  ASSERT_TRUE(d.has_value()) << d.error();
  // The temporary file has to be in the folder of the real file, not of the link: a rename can't
  // cross file systems, and the two folders could be on different ones.
  EXPECT_EQ(d->temporal().parent_path(), fs::canonical(carpeta_ / "apps"));
  ASSERT_TRUE(instalar(std::move(*d), appimage_).has_value());
  EXPECT_TRUE(fs::is_symlink(appimage_));
  EXPECT_EQ(prueba::leer(real), cuerpo);
  // The mode was 04751 before the update; 0751 shows that the permission bits were kept and the
  // set-user-ID bit dropped.
  EXPECT_EQ(fs::status(real).permissions(), fs::perms(0751));
  EXPECT_EQ(prueba::nombres_en(carpeta_ / "apps"), std::vector<std::string>{"ZidiVur.AppImage"});
}

TEST_F(Actualizador, UnPaqueteFirmadoConLaHerramientaMinisignSeInstala) {
  // The signing steps of the release notes, with the real tool: its key file and signature file as they are.
  if (std::system("minisign -v >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "minisign is not installed";
  prueba::CarpetaTemporal claves;
  const auto cuerpo = paquete_nuevo();
  prueba::escribir(claves / "ZidiVur.AppImage", cuerpo);
  // Runs a command inside the key folder, so the file names in the commands can be relative.
  // Standard input is /dev/null so that a prompt can't hang the test, and the output is dropped
  // because the exit status is enough.
  const auto en_claves = [&](const std::string& orden) {
    return std::system(("cd " + claves.ruta().string() + " && " + orden + " </dev/null >/dev/null 2>&1").c_str());
  };
  // -G makes a key pair and -W leaves the secret key without a password, so the signing command
  // that follows has nothing to ask.
  ASSERT_EQ(en_claves("minisign -G -W -p k.pub -s k.sec"), 0);
  // The tokens of this trusted comment are parted by spaces, not by tabs as in comentario_de, so
  // the version must be found with either separator.
  ASSERT_EQ(en_claves("minisign -S -s k.sec -m ZidiVur.AppImage -t 'timestamp:1700000000 file:ZidiVur.AppImage "
                      "version:2.0.0'"),
            0);
  // The configured key is base64 of the whole public key file, its comment line included, not just
  // of its key line. The 152 characters checked next stand for 112 to 114 bytes with padding.
  config_.clave_publica = prueba::a_base64(prueba::leer(claves / "k.pub"));
  EXPECT_EQ(config_.clave_publica.size(), 152u);
  const auto firma = prueba::leer(claves / "ZidiVur.AppImage.minisig");
  const auto ofrecido = ofrecer(cuerpo, firma);
  servir(std::string(sitio) + "/descargas/latest.json", feed("2.0.0", ofrecido.url, firma), "application/json");
  const auto comprobado = comprobar(config_);
  ASSERT_TRUE(comprobado.has_value() && comprobado->has_value());
  auto d = descargar(config_, **comprobado, appimage_, {});
  ASSERT_TRUE(d.has_value()) << d.error();
  ASSERT_TRUE(instalar(std::move(*d), appimage_).has_value());
  EXPECT_EQ(correr(appimage_), "nuevo\n");
  // The same package offered as a later version is refused: its comment names 2.0.0.
  auto otra = **comprobado;
  // Address and signature stay as they were, so the bytes still verify. The version check alone
  // must refuse it, which keeps an older signed package from being installed under a newer number.
  otra.version = "2.0.1";
  const auto repetido = descargar(config_, otra, appimage_, {});
  ASSERT_FALSE(repetido.has_value());
  EXPECT_NE(repetido.error().find("does not name version 2.0.1"), std::string::npos) << repetido.error();
}

// A table of ways a download can fail. Whatever the reason, descargar must return an error and
// esperar_intacta must hold, so a new failure case needs just a new row.
TEST_F(Actualizador, UnaDescargaFallidaDejaLaAppImageIntactaYNingunTemporal) {
  const auto cuerpo = paquete_nuevo();
  const auto bueno = clave_.firmar(cuerpo, prueba::Forma::prehash, comentario_de("2.0.0"));
  const prueba::ClaveMinisign otra;
  auto volteado = cuerpo;
  // One bit, well inside the padding: the size stays right and the script would still run, so
  // nothing but the signature check can notice.
  volteado[300 * kib] ^= 0x01;
  const std::string ruta_paquete = std::string(paquetes) + "/v2/ZidiVur.AppImage";

  // preparar changes what the server answers and cambiar changes the offer. The message is
  // searched for as a part unless exacto asks for equality. An empty error text is found in any
  // message, so the rows that use it demand a failure but leave its wording open.
  struct Caso {
    const char* que;
    std::string firma;
    std::function<void(Actualizador&)> preparar;  // the package host's behaviour; the good package when empty
    std::function<void(Paquete&)> cambiar;
    std::string error;  // a part of the message
    bool exacto = false;
  };
  const std::vector<Caso> casos = {
      {"signed by another key", otra.firmar(cuerpo, prueba::Forma::prehash, comentario_de("2.0.0")), {}, {},
       "otra clave"},
      {"a flipped byte", bueno, [&](Actualizador& a) { a.servir(ruta_paquete, volteado); }, {}, "no coincide"},
      {"an edited trusted comment",
       clave_.firmar(cuerpo, prueba::Forma::prehash, comentario_de("2.0.0"), comentario_de("2.0.0") + " x"), {}, {},
       "comentario"},
      {"signed for another version", clave_.firmar(cuerpo, prueba::Forma::prehash, comentario_de("1.5.0")), {}, {},
       "does not name version 2.0.0"},
      {"a version token that only begins the same",
       clave_.firmar(cuerpo, prueba::Forma::prehash, comentario_de("2.0.0.1")), {}, {},
       "does not name version 2.0.0"},
      {"a legacy signature", clave_.firmar(cuerpo, prueba::Forma::antigua, comentario_de("2.0.0")), {}, {},
       "no admitido"},
      {"not found", bueno,
       [&](Actualizador& a) { a.en(ruta_paquete, [](const auto&, auto& res) { res.status = 404; }); }, {},
       "Download request failed with status: 404", true},
      {"a server error", bueno,
       [&](Actualizador& a) {
         // The body sent with the 503 must not end up in the error, which is why this row compares
         // the message exactly.
         a.en(ruta_paquete, [](const auto&, auto& res) {
           res.status = 503;
           res.set_content("mantenimiento", "text/plain");
         });
       },
       {}, "Download request failed with status: 503", true},
      {"a connection cut halfway", bueno,
       [&](Actualizador& a) {
         a.en(ruta_paquete, [&cuerpo](const httplib::Request&, httplib::Response& res) {
           res.set_content_provider(cuerpo.size(), "application/octet-stream",
                                    [&cuerpo](std::size_t desde, std::size_t, httplib::DataSink& sink) {
                                      // Three writes of 100 KiB get through, at offsets 0, 100 and
                                      // 200 KiB. At 300 KiB the provider gives up, about half of
                                      // the announced length.
                                      if (desde >= 300 * kib)
                                        return false;  // the server drops the connection
                                      sink.write(cuerpo.data() + desde, 100 * kib);
                                      return true;
                                    });
         });
       },
       {}, ""},
      {"a chunked answer cut halfway", bueno,
       [&](Actualizador& a) {
         a.en(ruta_paquete, [&cuerpo](const httplib::Request&, httplib::Response& res) {
           res.set_chunked_content_provider("application/octet-stream",
                                            [&cuerpo](std::size_t desde, httplib::DataSink& sink) {
                                              // The same cut, but with no announced length to
                                              // compare against: the missing closing chunk is the
                                              // one sign that the body is incomplete. Taking the
                                              // end of the connection as the end of the body would
                                              // hide it.
                                              if (desde >= 300 * kib)
                                                return false;
                                              sink.write(cuerpo.data() + desde, 100 * kib);
                                              return true;
                                            });
         });
       },
       {}, ""},
      {"a package announced past the size limit", bueno,
       [&](Actualizador& a) {
         a.en(ruta_paquete, [&cuerpo](const httplib::Request&, httplib::Response& res) {
           // Announces 3 GiB (3 << 30 bytes) without holding them in memory: the provider sends
           // the same first 64 KiB at every call for as long as the client keeps reading.
           res.set_content_provider(std::size_t{3} << 30, "application/octet-stream",
                                    [&cuerpo](std::size_t, std::size_t, httplib::DataSink& sink) {
                                      sink.write(cuerpo.data(), 64 * kib);
                                      return true;
                                    });
         });
       },
       {}, "larger than"},
      {"a redirect to http", bueno,
       [&](Actualizador& a) {
         // The host is one a redirect may lead to, so the scheme is the one thing wrong. The
         // refused redirect becomes the final answer, hence the 302 in the message.
         a.en(ruta_paquete, [](const auto&, auto& res) {
           res.set_redirect(std::string("http://") + objetos + "/v2/otro.AppImage");
         });
       },
       {}, "status: 302"},
      {"a redirect to a host that is not a release host", bueno,
       [&](Actualizador& a) {
         // The mirror is a host this server does play, so a client that followed the redirect
         // would get a 404 from it. Seeing 302 instead proves that it was not followed.
         a.en(ruta_paquete, [](const auto&, auto& res) {
           res.set_redirect(std::string("https://") + espejo + "/v2/otro.AppImage");
         });
       },
       {}, "status: 302"},
      {"an http address", bueno, {}, [](Paquete& p) { p.url = "http://" + std::string(paquetes) + "/v2/x"; },
       "not https"},
      {"a signature that is no signature", "hola", {}, {}, "mal formada"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    // Has to come before preparar: it puts the good package back on the route, which undoes the
    // previous row, and only then does the row install its own behaviour.
    auto p = ofrecer(cuerpo, c.firma);
    if (c.preparar)
      c.preparar(*this);
    if (c.cambiar)
      c.cambiar(p);
    const auto d = descargar(config_, p, appimage_, {});
    ASSERT_FALSE(d.has_value());
    if (c.exacto)
      EXPECT_EQ(d.error(), c.error);
    else
      EXPECT_NE(d.error().find(c.error), std::string::npos) << d.error();
    esperar_intacta();
  }
  // The http address was refused before any request: one request per other case.
  EXPECT_EQ(servidor_.cuenta(ruta_paquete), static_cast<int>(casos.size()) - 1);
}

// Checks the limit on silence, as opposed to a limit on the whole download, by stopping the server
// in the middle of the body.
TEST_F(Actualizador, UnaDescargaQueCallaTerminaTrasElLimiteSinDatos) {
  // The host sends a part and then nothing until the test lets it go: only the silence limit ends the wait.
  std::mutex m;
  std::condition_variable cv;
  // Shared with the server thread and guarded by m; setting it lets the blocked provider return.
  bool soltar = false;
  const auto cuerpo = paquete_nuevo();
  auto p = ofrecer(cuerpo, clave_.firmar(cuerpo, prueba::Forma::prehash, comentario_de("2.0.0")));
  en(std::string(paquetes) + "/v2/ZidiVur.AppImage", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(cuerpo.size(), "application/octet-stream",
                             [&](std::size_t desde, std::size_t, httplib::DataSink& sink) {
                               // The first call sends 100 KiB, so the download has begun and a
                               // limit on connecting can't be what ends it. The next call blocks,
                               // for 10 seconds at most, so a broken limit fails the test instead
                               // of hanging it.
                               if (desde == 0)
                                 return sink.write(cuerpo.data(), 100 * kib);
                               std::unique_lock l(m);
                               cv.wait_for(l, std::chrono::seconds(10), [&] { return soltar; });
                               return false;
                             });
  });
  config_.sin_datos = std::chrono::milliseconds(300);
  const auto inicio = std::chrono::steady_clock::now();
  const auto d = descargar(config_, p, appimage_, {});
  const auto tardado = std::chrono::steady_clock::now() - inicio;
  {
    // The provider uses m, cv and soltar by reference, so it is let go here, before any assertion
    // could leave the test and while those variables still exist.
    std::lock_guard l(m);
    soltar = true;
  }
  cv.notify_all();
  ASSERT_FALSE(d.has_value());
  EXPECT_NE(d.error().find("Tiempo de espera agotado"), std::string::npos) << d.error();
  // Five seconds is far above the 300 ms limit, to allow for slow machines, and below the 10
  // seconds after which the server would give up by itself. A pass therefore means that the client
  // ended the wait.
  EXPECT_LT(tardado, std::chrono::seconds(5));
  esperar_intacta();
}

// Each fault names a call, which occurrence of it fails, and the errno. Failing the second write
// leaves a partly written temporary file to clean up, failing the first an empty one, and failing
// the open leaves none.
TEST_F(Actualizador, UnDiscoQueFallaAlEscribirDejaLaAppImageIntacta) {
  const auto cuerpo = paquete_nuevo();
  const auto p = ofrecer(cuerpo, clave_.firmar(cuerpo, prueba::Forma::prehash, comentario_de("2.0.0")));
  const struct {
    disco::Averia averia;
    const char* error;
  } casos[] = {
      {{disco::Llamada::escribir, 2, ENOSPC}, "No space left on device"},
      {{disco::Llamada::escribir, 1, EIO}, "Input/output error"},
      {{disco::Llamada::abrir, 1, EACCES}, "Permission denied"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.error);
    disco::instalar_decorador({.averias = {c.averia}});
    const auto d = descargar(config_, p, appimage_, {});
    // Removed before the assertions: a failing ASSERT leaves the test at once and would keep the
    // fault in place for whatever runs next.
    disco::quitar_decorador();
    ASSERT_FALSE(d.has_value());
    EXPECT_NE(d.error().find(c.error), std::string::npos) << d.error();
    esperar_intacta();
  }
}

// Fails the steps of instalar one by one: opening the temporary file, flushing it, setting its
// mode and renaming it. They all come before the replacement takes effect, so the old AppImage
// must survive.
TEST_F(Actualizador, UnaInstalacionFallidaQuitaElTemporalYDejaLaAppImage) {
  const auto cuerpo = paquete_nuevo(2000);
  const auto p = ofrecer(cuerpo, clave_.firmar(cuerpo, prueba::Forma::prehash, comentario_de("2.0.0")));
  const struct {
    disco::Llamada llamada;
    int error;
  } casos[] = {
      {disco::Llamada::abrir, EMFILE},
      {disco::Llamada::sincronizar, EIO},
      {disco::Llamada::cambiar_modo, EPERM},
      {disco::Llamada::renombrar, EXDEV},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::strerror(c.error));
    // Downloaded anew in each round, because instalar takes the download over and its temporary
    // file is gone after a failure.
    auto d = descargar(config_, p, appimage_, {});
    ASSERT_TRUE(d.has_value()) << d.error();
    // Installed after descargar has finished, so that the first occurrence counted is one of
    // instalar's own calls and not one made while downloading.
    disco::instalar_decorador({.averias = {{c.llamada, 1, c.error}}});
    const auto r = instalar(std::move(*d), appimage_);
    disco::quitar_decorador();
    ASSERT_FALSE(r.has_value());
    EXPECT_NE(r.error().find(std::strerror(c.error)), std::string::npos) << r.error();
    esperar_intacta();
  }
}

// The rename is the point of no return. Once it has happened the new AppImage is in place, and
// reporting an error would tell the user that the old one is still there.
TEST_F(Actualizador, UnaCarpetaQueNoSeVuelcaTrasElCambioNoDeshaceLaActualizacion) {
  const auto cuerpo = paquete_nuevo(2000);
  const auto p = ofrecer(cuerpo, clave_.firmar(cuerpo, prueba::Forma::prehash, comentario_de("2.0.0")));
  auto d = descargar(config_, p, appimage_, {});
  ASSERT_TRUE(d.has_value()) << d.error();
  // The first flush is the package's, the second its folder's, after the rename.
  disco::instalar_decorador({.averias = {{disco::Llamada::sincronizar, 2, EIO}}});
  const auto r = instalar(std::move(*d), appimage_);
  disco::quitar_decorador();
  ASSERT_TRUE(r.has_value()) << r.error();
  EXPECT_EQ(prueba::leer(appimage_), cuerpo);
  EXPECT_EQ(prueba::nombres_en(carpeta_.ruta()), std::vector<std::string>{"ZidiVur.AppImage"});
}

// A tmpfs of our own: a disk that fills up, and one that is read only, for real. Mounting needs privileges the
// test may not have; then the case is skipped (the injected failures above still run).
class Montaje {
 public:
  // A failed mount is no error here: the caller asks montado() and skips, reading errno for the
  // reason, so nothing that may change errno should come in between.
  Montaje(const fs::path& punto, const char* opciones) : punto_(punto) {
    fs::create_directories(punto);
    montado_ = ::mount("tmpfs", punto.c_str(), "tmpfs", 0, opciones) == 0;
  }
  ~Montaje() {
    // MNT_DETACH takes the mount out of the tree even if something still has a file open on it. As
    // a local of the test body, a Montaje is destroyed before the fixture, so the temporary folder
    // is already free of the mount when it is removed.
    if (montado_)
      ::umount2(punto_.c_str(), MNT_DETACH);
  }
  bool montado() const { return montado_; }
  // Changes the existing mount in place, so the files written earlier stay. That is why the old
  // AppImage is written first and this is called afterwards.
  bool solo_lectura() { return ::mount("tmpfs", punto_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0; }

 private:
  fs::path punto_;
  bool montado_ = false;
};

TEST_F(Actualizador, UnDiscoLlenoDejaLaAppImageIntacta) {
  const auto cuerpo = paquete_nuevo();
  const auto p = ofrecer(cuerpo, clave_.firmar(cuerpo, prueba::Forma::prehash, comentario_de("2.0.0")));
  // 256 KiB hold the old script easily but not the 614523 bytes of the package, so the disk fills
  // up partway through the download.
  Montaje m(carpeta_ / "lleno", "size=256k,mode=0755");
  if (!m.montado())
    GTEST_SKIP() << "mount: " << std::strerror(errno);
  // Moved onto the small disk so that both the download and esperar_intacta work there; the mount
  // point would otherwise count as an extra name in the main folder.
  appimage_ = carpeta_ / "lleno" / "ZidiVur.AppImage";
  prueba::escribir(appimage_, viejo);
  fs::permissions(appimage_, fs::perms(0751));
  const auto d = descargar(config_, p, appimage_, {});
  ASSERT_FALSE(d.has_value());
  EXPECT_NE(d.error().find("No space left on device"), std::string::npos) << d.error();
  esperar_intacta();
}

TEST_F(Actualizador, UnaCarpetaDeSoloLecturaDejaLaAppImageIntacta) {
  const auto cuerpo = paquete_nuevo();
  const auto p = ofrecer(cuerpo, clave_.firmar(cuerpo, prueba::Forma::prehash, comentario_de("2.0.0")));
  const auto carpeta = carpeta_ / "lectura";
  appimage_ = carpeta / "ZidiVur.AppImage";
  // Root writes through any permission: a read-only mount then; anyone else, a folder without write permission.
  std::optional<Montaje> m;
  if (::geteuid() == 0) {
    m.emplace(carpeta, "size=256k,mode=0755");
    if (!m->montado())
      GTEST_SKIP() << "mount: " << std::strerror(errno);
  } else {
    fs::create_directories(carpeta);
  }
  prueba::escribir(appimage_, viejo);
  fs::permissions(appimage_, fs::perms(0751));
  if (m && !m->solo_lectura())
    GTEST_SKIP() << "remount: " << std::strerror(errno);
  // The file is already in place by now; without write permission on the folder no temporary file
  // can be created beside it.
  if (!m)
    fs::permissions(carpeta, fs::perms(0555));
  const auto d = descargar(config_, p, appimage_, {});
  // Write permission comes back before the assertions, so that the temporary folder can be emptied
  // even when one of them ends the test.
  if (!m)
    fs::permissions(carpeta, fs::perms(0755));
  ASSERT_FALSE(d.has_value());
  EXPECT_NE(d.error().find(m ? "Read-only file system" : "Permission denied"), std::string::npos) << d.error();
  esperar_intacta();
  EXPECT_EQ(servidor_.total(), 0);  // refused before the download began
}

// Endpoints are tried in order until one gives a usable feed. A usable feed ends the search even
// if it offers nothing newer; an endpoint that fails or sends something unusable passes the turn
// to the next.
TEST_F(Actualizador, ComprobarUsaElPrimerEndpointQueResponde) {
  const auto cuerpo = paquete_nuevo(100);
  const auto firma = clave_.firmar(cuerpo, prueba::Forma::prehash, comentario_de("2.0.0"));
  const auto url_paquete = std::string("https://") + paquetes + "/v2/ZidiVur.AppImage";
  const auto bueno = feed("2.0.0", url_paquete, firma);
  const std::string a = std::string(sitio) + "/descargas/latest.json", b = std::string(espejo) + "/latest.json",
                    c = std::string(sitio) + "/remoto/latest.json";
  const auto falla = [](int estado) {
    return [estado](const httplib::Request&, httplib::Response& res) { res.status = estado; };
  };
  const auto da = [](std::string cuerpo) {
    return [cuerpo](const httplib::Request&, httplib::Response& res) { res.set_content(cuerpo, "application/json"); };
  };
  // ma, mb and mc answer for the three endpoints in order, and pedidas holds how many requests
  // each must get. {1, 1, 0} means that the first was tried and dropped, the second was used and
  // the third was left alone.
  struct Caso {
    const char* que;
    Manejador ma, mb, mc;
    std::array<int, 3> pedidas;
    std::optional<std::string> version;  // the offer; none: no update
    std::string error;                   // when the check fails: a part of its message
  };
  auto grande = bueno;
  // Inserted just before the closing brace, so the text is still a valid feed with one unknown
  // member. Its size is then the sole reason to refuse it.
  grande.insert(grande.size() - 1, ",\"relleno\":\"" + std::string(limite_feed, 'x') + "\"");
  // In the first row the second endpoint offers 3.0.0 and yet 2.0.0 is expected: the order
  // decides, not the highest version. In the last row, 1.0.0-beta.3 comes before 1.0.0 in version
  // order, so it is no update.
  const std::vector<Caso> casos = {
      {"the first answers", da(bueno), da(feed("3.0.0", url_paquete, firma)), da(bueno), {1, 0, 0}, "2.0.0", ""},
      {"a server error, then a feed", falla(500), da(bueno), da(bueno), {1, 1, 0}, "2.0.0", ""},
      {"not JSON, not a feed, then a feed", da("<html>"), da(R"({"version":"2.0.0"})"), da(bueno), {1, 1, 1},
       "2.0.0", ""},
      {"an unreadable version, then a feed", da(feed("dos", url_paquete, firma)), da(bueno), da(bueno), {1, 1, 0},
       "2.0.0", ""},
      {"an http package, then a feed", da(feed("2.0.0", "http://x.example/p", firma)), da(bueno), da(bueno),
       {1, 1, 0}, "2.0.0", ""},
      {"a feed past the size limit, then a feed", da(grande), da(bueno), da(bueno), {1, 1, 0}, "2.0.0", ""},
      {"all fail: the last one's error", falla(500), falla(502), falla(404), {1, 1, 1}, std::nullopt,
       "failed with status: 404"},
      {"the same version", da(feed("1.0.0", url_paquete, firma)), da(bueno), da(bueno), {1, 0, 0}, std::nullopt, ""},
      {"an older version", da(feed("0.9.9", url_paquete, firma)), da(bueno), da(bueno), {1, 0, 0}, std::nullopt,
       ""},
      {"a beta of the running version", da(feed("1.0.0-beta.3", url_paquete, firma)), da(bueno), da(bueno),
       {1, 0, 0}, std::nullopt, ""},
  };
  config_.endpoints = {"https://" + a, "https://" + b, "https://" + c};
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.que);
    en(a, caso.ma);
    en(b, caso.mb);
    en(c, caso.mc);
    // The counts add up across requests, so they start from zero in each row to be comparable with
    // pedidas.
    servidor_.reiniciar_cuentas();
    const auto r = comprobar(config_);
    EXPECT_EQ((std::array{servidor_.cuenta(a), servidor_.cuenta(b), servidor_.cuenta(c)}), caso.pedidas);
    if (!caso.error.empty()) {
      ASSERT_FALSE(r.has_value());
      // This flag is for a feed that was read but has no entry for this platform; failing to get
      // any feed must not set it.
      EXPECT_FALSE(r.error().sin_plataforma);
      EXPECT_NE(r.error().mensaje.find(caso.error), std::string::npos) << r.error().mensaje;
      continue;
    }
    ASSERT_TRUE(r.has_value()) << r.error().mensaje;
    ASSERT_EQ(r->has_value(), caso.version.has_value());
    if (caso.version) {
      EXPECT_EQ((*r)->version, *caso.version);
      EXPECT_EQ((*r)->url, url_paquete);
      // The feed carries this in base64, so equality with the plain text shows that comprobar
      // decodes it on the way.
      EXPECT_EQ((*r)->firma, firma);
    }
  }
}

TEST_F(Actualizador, ComprobarDistingueUnFeedSinEstaPlataforma) {
  const auto url_paquete = std::string("https://") + paquetes + "/v2/ZidiVur.AppImage";
  // The check doesn't look at the package, so a signature over any content will do, and no package
  // route is served in this test.
  const auto firma = clave_.firmar("x", prueba::Forma::prehash, comentario_de("2.0.0"));
  const auto ruta = std::string(sitio) + "/descargas/latest.json";
  const struct {
    std::string clave;
    bool hay;
  } casos[] = {
      {std::string(clave_plataforma), true},
      {std::string(clave_plataforma_alternativa), true},
      {"windows-x86_64", false},
      {"darwin-aarch64", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.clave);
    servir(ruta, feed("2.0.0", url_paquete, firma, c.clave), "application/json");
    const auto r = comprobar(config_);
    if (c.hay) {
      ASSERT_TRUE(r.has_value()) << r.error().mensaje;
      EXPECT_TRUE(r->has_value());
    } else {
      ASSERT_FALSE(r.has_value());
      EXPECT_TRUE(r.error().sin_plataforma);
    }
  }
  // An endpoint that is not https is refused before anything is asked.
  servidor_.reiniciar_cuentas();
  // The valid https endpoint is still second in the list. An address that isn't https fails the
  // whole check instead of being skipped like an endpoint that doesn't answer, which is what the
  // zero requests show.
  config_.endpoints.insert(config_.endpoints.begin(), std::string("http://") + sitio + "/descargas/latest.json");
  const auto r = comprobar(config_);
  ASSERT_FALSE(r.has_value());
  EXPECT_FALSE(r.error().sin_plataforma);
  EXPECT_EQ(servidor_.total(), 0);
}

// A leftover is a regular file named with a dot, the AppImage's own name, ".nueva-" and exactly
// six letters or digits. The cleanup must match all of that, since the folder belongs to the user
// and holds other files.
TEST_F(Actualizador, LimpiarRestosQuitaSoloLosTemporalesDeUnaDescarga) {
  const auto d = carpeta_.ruta();
  for (const char* n : {".ZidiVur.AppImage.nueva-aB3xYz", ".ZidiVur.AppImage.nueva-000000"})
    prueba::escribir(d / n, "resto");
  // Names that only look alike, a link and a folder of the pattern, and another program's leftover stay.
  const std::vector<std::string> quedan = {
      ".Otro.AppImage.nueva-aB3xYz", ".ZidiVur.AppImage.nueva-aB3xY", ".ZidiVur.AppImage.nueva-aB3xYz1",
      ".ZidiVur.AppImage.nueva-aB3x.z", "ZidiVur.AppImage.nueva-aB3xYz", ".ZidiVur.AppImage.nueva-link00",
      ".ZidiVur.AppImage.nueva-carpet", "ZidiVur.AppImage", "notas.txt"};
  // The names ending in "link00" and "carpet" do fit the pattern, with six characters each, and
  // are spared because of what they are: a link and a folder. The link is made before its target
  // exists, which a symbolic link allows. The AppImage itself comes from SetUp.
  for (const auto& n : quedan)
    if (n.ends_with("link00"))
      fs::create_symlink(d / "notas.txt", d / n);
    else if (n.ends_with("carpet"))
      fs::create_directory(d / n);
    else if (n != "ZidiVur.AppImage")
      prueba::escribir(d / n, "otro");
  limpiar_restos(appimage_);
  auto esperado = quedan;
  std::ranges::sort(esperado);
  EXPECT_EQ(prueba::nombres_en(d), esperado);
  EXPECT_EQ(prueba::leer(appimage_), viejo);
  // A missing AppImage is not an error.
  limpiar_restos(d / "no-esta.AppImage");
}

TEST_F(Actualizador, UnaDescargaQueNoSeInstalaNoDejaNada) {
  const auto cuerpo = paquete_nuevo(5000);
  const auto p = ofrecer(cuerpo, clave_.firmar(cuerpo, prueba::Forma::prehash, comentario_de("2.0.0")));
  fs::path temporal;
  {
    auto d = descargar(config_, p, appimage_, {});
    ASSERT_TRUE(d.has_value()) << d.error();
    temporal = d->temporal();
    EXPECT_TRUE(fs::exists(temporal));
    // After the move just one object owns the temporary file. The emptied path of the other shows
    // that its destructor has nothing to delete, and the file goes when otra leaves the scope.
    Descarga otra = std::move(*d);
    EXPECT_TRUE(d->temporal().empty());
    EXPECT_EQ(otra.temporal(), temporal);
  }
  EXPECT_FALSE(fs::exists(temporal));
  esperar_intacta();
}

TEST(FeedActualizacion, SeLeeEstrictamente) {
  const std::string entrada = R"({"url":"https://h/p","signature":"c2ln"})";
  // Written without the outer braces so that the cases below can add members after it.
  const std::string base = R"("version":"2.0.0","platforms":{"linux-x86_64":)" + entrada + "}";
  // Unknown members are let through, and notes and date may be null or missing. A repeated member
  // is refused at either level, and so is a malformed entry, even under a platform key that isn't
  // ours. The last two rows go past the limits on nesting and on size.
  const std::pair<std::string, bool> casos[] = {
      {"{" + base + "}", true},
      {"{" + base + R"(,"notes":"n","pub_date":"2026-01-01","otro":[1,{}]})", true},
      {"{" + base + R"(,"notes":null,"pub_date":null})", true},
      {R"({"version":"2.0.0","platforms":{}})", true},
      {"{" + base + R"(,"version":"3.0.0"})", false},  // a repeated member
      {R"({"platforms":{}})", false},
      {R"({"version":"","platforms":{}})", false},
      {R"({"version":2,"platforms":{}})", false},
      {R"({"version":"2.0.0"})", false},
      {R"({"version":"2.0.0","platforms":[]})", false},
      {R"({"version":"2.0.0","platforms":{"a":"b"}})", false},
      {R"({"version":"2.0.0","platforms":{"a":{"url":"u"}}})", false},
      {R"({"version":"2.0.0","platforms":{"a":{"signature":"s"}}})", false},
      {R"({"version":"2.0.0","platforms":{"a":{"url":1,"signature":"s"}}})", false},
      {R"({"version":"2.0.0","platforms":{"a":{"url":"u","signature":"s","url":"v"}}})", false},
      {"{" + base + R"(,"notes":5})", false},
      {"{" + base + R"(,"pub_date":true})", false},
      {"[1]", false},
      {"", false},
      {"no es json", false},
      {R"({"version":"2.0.0","platforms":{},"x":)" + std::string(20, '[') + std::string(20, ']') + "}", false},
      {R"({"version":"2.0.0","platforms":{},"x":")" + std::string(limite_feed, 'x') + "\"}", false},
  };
  // The text is cut to 120 characters in the message because the last row is longer than
  // limite_feed.
  for (const auto& [texto, valido] : casos)
    EXPECT_EQ(leer_feed(texto).has_value(), valido) << texto.substr(0, 120);
  const auto f = leer_feed("{" + base + R"(,"notes":"n","pub_date":"d"})");
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->version, "2.0.0");
  EXPECT_EQ(f->notas, "n");
  EXPECT_EQ(f->fecha, "d");
  ASSERT_EQ(f->plataformas.size(), 1u);
  EXPECT_EQ(f->plataformas[0].second, (EntradaFeed{"https://h/p", "c2ln"}));
  EXPECT_EQ(leer_feed("{" + base + "}")->notas, "");
}

// Our own key is put last and the alternative first, so picking the first match in list order
// would fail.
TEST(FeedActualizacion, LaClavePropiaVaAntesQueLaAlternativa) {
  Feed f;
  f.plataformas = {{std::string(clave_plataforma_alternativa), {"https://a", "1"}},
                   {"windows-x86_64", {"https://w", "2"}},
                   {std::string(clave_plataforma), {"https://p", "3"}}};
  ASSERT_NE(entrada_de_esta_plataforma(f), nullptr);
  EXPECT_EQ(entrada_de_esta_plataforma(f)->url, "https://p");
  // Drops our own entry, which leaves the alternative to be found; the erase further down drops
  // that too, and the remaining Windows entry must not be taken in its place.
  f.plataformas.pop_back();
  ASSERT_NE(entrada_de_esta_plataforma(f), nullptr);
  EXPECT_EQ(entrada_de_esta_plataforma(f)->url, "https://a");
  f.plataformas.erase(f.plataformas.begin());
  EXPECT_EQ(entrada_de_esta_plataforma(f), nullptr);
}

// The comment is split at spaces and tabs, and one token must equal "version:" plus the version
// exactly. A plain search would accept 2.0.0 inside "version:2.0.0-beta.1" or "xversion:2.0.0". An
// empty version is never named, even by a bare "version:".
TEST(FeedActualizacion, ElComentarioNombraLaVersionComoFichaEntera) {
  const struct {
    const char* comentario;
    const char* version;
    bool nombra;
  } casos[] = {
      {"timestamp:1\tfile:Z.AppImage\tversion:2.0.0", "2.0.0", true},
      {"version:2.0.0", "2.0.0", true},
      {"version:2.0.0-beta.1 timestamp:1", "2.0.0-beta.1", true},
      {"  version:2.0.0  ", "2.0.0", true},
      {"version:2.0.0", "2.0.0-beta.1", false},
      {"version:2.0.0-beta.1", "2.0.0", false},
      {"version:12.0.0", "2.0.0", false},
      {"xversion:2.0.0", "2.0.0", false},
      {"version: 2.0.0", "2.0.0", false},
      {"Version:2.0.0", "2.0.0", false},
      {"file:version:2.0.0", "2.0.0", false},
      {"timestamp:1\tfile:Z.AppImage", "2.0.0", false},
      {"version:", "", false},
      {"", "2.0.0", false},
  };
  for (const auto& c : casos)
    EXPECT_EQ(comentario_nombra_version(c.comentario, c.version), c.nombra) << c.comentario << " / " << c.version;
}

}  // namespace
}  // namespace zidivur::app::actualizador
