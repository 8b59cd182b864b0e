// GE-Proton's releases and download against a TLS server playing the code host's API, its download host (a 302
// to the object host) and the object host, with archives built here: the list's filters, the phases, cut and
// unsized bodies, one download at a time, a cancel, and the checks: checksum cases and hostile archives, each
// leaving nothing in the destination.
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>

#include <condition_variable>

#include "../comun/sha512.h"
#include "../imagenes/tienda_tls.h"
#include "../nucleo/temporal.h"
#include "herramientas/descarga.h"
#include "herramientas/desempaque.h"
#include "herramientas/herramientas.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"

namespace zidivur::herramientas {
namespace {
namespace fs = std::filesystem;

// The tests fill it by position, so the field order matters: {"x", AE_IFLNK, "y"} is a symbolic
// link named x that points to y, and a fourth value of true turns the entry into a hard link.
struct Entrada {
  std::string nombre;
  unsigned tipo = AE_IFREG;
  std::string contenido;  // a file's bytes, or a link's target
  // Wins over tipo in tar_gz: the entry goes out as a hard link to contenido and carries no bytes
  // of its own.
  bool duro = false;
};

// A real .tar.gz, written by libarchive in memory.
std::string tar_gz(const std::vector<Entrada>& entradas) {
  // The whole compressed archive has to fit in these 64 MiB, because archive_write_open_memory
  // fills the buffer it is given and does not grow it.
  std::vector<char> buf(64u << 20);
  size_t usado = 0;
  archive* a = archive_write_new();
  archive_write_add_filter_gzip(a);
  // The gzip filter and the tar format have to be chosen before the archive is opened on the next
  // line.
  archive_write_set_format_pax_restricted(a);
  archive_write_open_memory(a, buf.data(), buf.size(), &usado);
  for (const auto& e : entradas) {
    archive_entry* x = archive_entry_new();
    archive_entry_set_pathname(x, e.nombre.c_str());
    archive_entry_set_perm(x, e.tipo == AE_IFDIR ? 0755 : 0644);
    // A hard link in a tar is a regular entry with a link name. No size is set, and the body is
    // skipped further down to match.
    if (e.duro) {
      archive_entry_set_filetype(x, AE_IFREG);
      archive_entry_set_hardlink(x, e.contenido.c_str());
    } else {
      archive_entry_set_filetype(x, e.tipo);
      if (e.tipo == AE_IFLNK)
        archive_entry_set_symlink(x, e.contenido.c_str());
      if (e.tipo == AE_IFCHR)
        archive_entry_set_rdev(x, 0x0103);
      // The size is part of the tar header, so it has to be known before archive_write_header; the
      // data written later must match it.
      if (e.tipo == AE_IFREG)
        archive_entry_set_size(x, static_cast<la_int64_t>(e.contenido.size()));
    }
    archive_write_header(a, x);
    if (e.tipo == AE_IFREG && !e.duro)
      archive_write_data(a, e.contenido.data(), e.contenido.size());
    archive_entry_free(x);
  }
  // Closing writes the end of the tar and flushes gzip, so usado is final only after this call.
  // Reading it earlier would give a truncated archive.
  archive_write_close(a);
  archive_write_free(a);
  return std::string(buf.data(), usado);
}

// carpeta is the top folder inside the archive and nombre is the second word of its version file,
// so a test can make them differ. Both links stay inside the build: files/lib64 points to
// ../files/lib, which goes up to carpeta and back down to files/lib.
std::vector<Entrada> build_ge(const std::string& carpeta, const std::string& nombre) {
  return {{carpeta + "/", AE_IFDIR, ""},
          {carpeta + "/proton", AE_IFREG, "#!/usr/bin/env python3\n"},
          {carpeta + "/version", AE_IFREG, "1700000000 " + nombre + "\n"},
          {carpeta + "/files/lib/", AE_IFDIR, ""},
          {carpeta + "/files/lib/libx.so.1", AE_IFREG, std::string(5000, 'l')},
          {carpeta + "/files/lib/libx.so", AE_IFLNK, "libx.so.1"},
          {carpeta + "/files/lib64", AE_IFLNK, "../files/lib"}};
}

using prueba::sha512;

// What the object host serves for one archive.
enum class Modo { normal, cortado, sin_longitud, retenido };

// Tests publish into releases and objetos, the server's threads answer from those maps, and
// descargar_proton runs against them as it would against the network. m guards what both sides
// touch, so a test must not hold it while it calls descargar_proton: the handlers and the progress
// callback need it too.
class Descarga : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(casa / ".local/share/Steam/steamapps");
    // The callback captures this fixture, which is why TearDown replaces the environment with an
    // empty one. Each notice is kept as one string, phase then done/total: fase "bajando", hecho 0
    // and total 400 give "bajando 0/400".
    fijar_entorno_herramientas({.juego_en_marcha = {}, .prueba_lab_en_curso = {}, .abrir_carpeta = {},
                                .avisar_descarga = [this](const json::Valor& v) {
                                  std::lock_guard l(m);
                                  avisos.push_back(v["fase"].get<std::string>() + " " + std::to_string(v["hecho"].get<std::uint64_t>()) +
                                                   "/" + std::to_string(v["total"].get<std::uint64_t>()));
                                }});
    auto& s = *tls.servidor;
    // One route covers three requests through its optional group: the group is empty for the list,
    // "/latest" for the newest release and "/tags/" plus a tag for one release.
    s.Get(R"(/repos/GloriousEggroll/proton-ge-custom/releases(/latest|/tags/.*)?)",
          [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard l(m);
            const std::string cual = req.matches[1];
            if (cual.empty()) {
              res.set_content(lista, "application/json");
            } else if (cual == "/latest") {
              // at() throws when nothing has been published, so a test that asks for the latest
              // release has to call publicar first.
              res.set_content(releases.at(ultima), "application/json");
            } else {
              // Drops the six characters of "/tags/": "/tags/GE-Proton9-1" looks up
              // "GE-Proton9-1". A tag that was not published answers 404.
              const auto it = releases.find(cual.substr(6));
              if (it == releases.end())
                res.status = 404;
              else
                res.set_content(it->second, "application/json");
            }
          });
    // The download host sends every asset on to the object host, as the real one does.
    s.Get(R"(/descargas/(.*))", [](const httplib::Request& req, httplib::Response& res) {
      res.status = 302;
      res.set_header("Location", "https://objetos.prueba/" + std::string(req.matches[1]));
    });
    // httplib tries routes in the order they were added, so this one, which matches any path, has
    // to come after the two narrower ones above. Archives and checksum files are both served here,
    // and modo applies to both.
    s.Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      // A unique_lock rather than a lock_guard, because the held mode below waits on cv and has to
      // release m while it does.
      std::unique_lock l(m);
      const auto it = objetos.find(req.matches[1]);
      if (it == objetos.end()) {
        res.status = 404;
        return;
      }
      // The content providers run after this handler has returned and let go of m. Sharing a
      // private copy keeps the bytes alive and unchanged even if the test publishes something else
      // meanwhile.
      const auto cuerpo = std::make_shared<std::string>(it->second);
      switch (modo) {
        case Modo::normal:
          res.set_content(*cuerpo, "application/octet-stream");
          break;
        case Modo::cortado:
          // Promises the full size but delivers half. With 1000 bytes, the first call writes 500;
          // the next comes with desde at 500 and returns false, which ends the connection with 500
          // promised bytes unsent.
          res.set_content_provider(cuerpo->size(), "application/octet-stream",
                                   [cuerpo](size_t desde, size_t, httplib::DataSink& sink) {
                                     if (desde >= cuerpo->size() / 2)
                                       return false;  // the connection drops half-way
                                     sink.write(cuerpo->data(), cuerpo->size() / 2);
                                     return true;
                                   });
          break;
        case Modo::sin_longitud:
          // Sends the body in chunks of up to 64 KiB with no Content-Length: 100000 bytes go out
          // as 65536 and 34464, and the next call, with desde at the end, closes the body with
          // done().
          res.set_chunked_content_provider("application/octet-stream", [cuerpo](size_t desde, httplib::DataSink& sink) {
            if (desde >= cuerpo->size()) {
              sink.done();
              return true;
            }
            sink.write(cuerpo->data() + desde, std::min<size_t>(65536, cuerpo->size() - desde));
            return true;
          });
          break;
        case Modo::retenido:
          // Tells the waiting test that the request has reached the server, then keeps the answer
          // back until soltar is set. The 20 seconds are a ceiling, so a test that fails early
          // cannot leave this thread blocked for good.
          pedido_retenido = true;
          cv.notify_all();
          cv.wait_for(l, std::chrono::seconds(20), [this] { return soltar; });
          res.status = 500;
          break;
      }
    });
    tls.arrancar();
  }
  void TearDown() override {
    {
      // soltar changes under m and before the notify, so a handler still held in cv.wait_for sees
      // it and returns at once. Stopping the server comes after that, so the held request does not
      // sit out its 20 seconds.
      std::lock_guard l(m);
      soltar = true;
    }
    cv.notify_all();
    tls.parar();
    // Goes last, once the server is stopped: the callback set in SetUp points into this fixture,
    // which is about to be destroyed.
    fijar_entorno_herramientas({});
  }

  // A release with an archive and, unless told otherwise, its checksum file.
  void publicar(const std::string& tag, const std::string& archivo, std::optional<std::string> suma) {
    std::lock_guard l(m);
    objetos[tag + ".tar.gz"] = archivo;
    json::Valor assets = json::Valor::array();
    // The archive is put in first, and the tests that edit a published release count on assets[0]
    // being it.
    assets.push_back({{"name", tag + ".tar.gz"}, {"size", archivo.size()},
                      {"browser_download_url", "https://github.prueba/descargas/" + tag + ".tar.gz"}});
    // With nullopt the release lists no checksum asset at all. An empty string is a different
    // case: the file is listed and served, with nothing in it.
    if (suma) {
      objetos[tag + ".sha512sum"] = *suma;
      assets.push_back({{"name", tag + ".sha512sum"}, {"size", suma->size()},
                        {"browser_download_url", "https://github.prueba/descargas/" + tag + ".sha512sum"}});
    }
    releases[tag] = json::compacto(json::Valor{{"tag_name", tag}, {"published_at", "2025-01-02T03:04:05Z"}, {"assets", assets}});
    // The last tag published is the one "/latest" answers with, whatever its number.
    ultima = tag;
  }
  // Publishes with a matching checksum in the form sha512sum prints, the hash, two spaces and the
  // file name, so whatever a test expects to fail is not failing for its checksum.
  void publicar_bien(const std::string& tag, const std::vector<Entrada>& entradas) {
    const auto a = tar_gz(entradas);
    publicar(tag, a, sha512(a) + "  " + tag + ".tar.gz\n");
  }
  // SetUp creates steamapps but not this folder, so a missing destination counts as an empty one.
  std::vector<std::string> en_destino() { return fs::exists(destino) ? prueba::nombres_en(destino) : std::vector<std::string>{}; }

  // The order of these members matters: casa is built from t, destino and the environment
  // variables from casa. They are initialised from top to bottom, before SetUp runs.
  prueba::CarpetaTemporal t;
  fs::path casa = t / "casa";
  fs::path destino = casa / ".local/share/Steam/compatibilitytools.d";
  prueba::Variable home{"HOME", casa.string()};
  prueba::Variable xdg{"XDG_DATA_HOME", (casa / "datos").string()};
  prueba::Variable api{"ZIDIVUR_DIR_API_GITHUB", "https://api.prueba"};
  // The three names are answered by the same server, and its routes look at the path alone; the
  // hosts matter for the URLs and for the keys that tls.cuenta counts by.
  prueba::TiendaTls tls{{"api.prueba", "github.prueba", "objetos.prueba"}};
  std::mutex m;
  std::condition_variable cv;
  bool pedido_retenido = false, soltar = false;
  Modo modo = Modo::normal;
  std::string lista = "[]", ultima;
  // releases goes from a tag to its JSON text, objetos from a file name to its bytes. Having them
  // apart lets a release list a file that the object host does not have.
  std::map<std::string, std::string> releases, objetos;
  std::vector<std::string> avisos;
};

TEST_F(Descarga, ListaFiltrada) {
  lista = R"([
    {"tag_name": "GE-Proton10-34", "published_at": "2025-09-01T10:00:00Z", "assets": [
      {"name": "GE-Proton10-34-aarch64.tar.gz", "size": 1}, {"name": "GE-Proton10-34.tar.gz", "size": 400},
      {"name": "GE-Proton10-34-x86_64.tar.gz", "size": 500}, {"name": "GE-Proton10-34.sha512sum", "size": 9}]},
    {"tag_name": "GE-Proton10-33", "prerelease": true, "assets": [{"name": "a.tar.gz"}]},
    {"tag_name": "GE-Proton10-32", "draft": true, "assets": [{"name": "a.tar.gz"}]},
    {"tag_name": "GE-Proton10-31", "assets": [{"name": "solo-aarch64.tar.gz"}]},
    {"tag_name": 7, "assets": [{"name": "a.tar.gz"}]},
    {"tag_name": "GE-Proton10-30", "prerelease": "true", "assets": [{"name": "a.TAR.GZ"}, {"name": "b.tar.gz", "size": -3}]}])";
  const auto r = listar_releases_ge();
  ASSERT_TRUE(r) << r.error();
  // Two of the six entries pass. Of 10-34's archives the x86_64 one wins, hence 500 and not 400 or
  // 1, and the date is cut to its day. Prereleases, drafts, a release with nothing but an aarch64
  // archive and a tag that is not text are dropped. 10-30 stays because its "prerelease" is the
  // string "true", not a boolean; its missing date reads as empty and its missing or negative
  // sizes as 0.
  EXPECT_EQ(*r, (std::vector<VersionGe>{{"GE-Proton10-34", "2025-09-01", 500}, {"GE-Proton10-30", "", 0}}));
  EXPECT_EQ(tls.cuenta("api.prueba/repos/GloriousEggroll/proton-ge-custom/releases"), 1);
  // Valid JSON that is not an array gives an empty list, while text that is not JSON gives an
  // error.
  lista = "{}";
  EXPECT_EQ(listar_releases_ge()->size(), 0u);
  lista = "no es JSON";
  EXPECT_FALSE(listar_releases_ge());
}

TEST_F(Descarga, InstalaConSusFases) {
  // The archive's folder is named apart from the tag: the build goes in under the folder's name and answers
  // with its version's.
  publicar_bien("GE-Proton10-34", build_ge("carpeta-ge", "GE-Proton10-34"));
  const auto tam = objetos["GE-Proton10-34.tar.gz"].size();
  // The working folder is ".corvalen-" plus the tag, inside the destination. Finding it already
  // there with something in it must not make the run fail.
  fs::create_directories(destino / ".corvalen-GE-Proton10-34/restos");  // left by an interrupted run
  // No tag means the latest release, here the one just published.
  const auto r = descargar_proton(std::nullopt);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, "GE-Proton10-34");
  EXPECT_EQ(en_destino(), std::vector<std::string>{"carpeta-ge"});
  // Reads through libx.so to the 5000 bytes of libx.so.1, so it checks that the link was unpacked
  // as a link that resolves. The next check looks at the target's text, which has to be kept as
  // written.
  EXPECT_EQ(prueba::leer(destino / "carpeta-ge/files/lib/libx.so"), std::string(5000, 'l'));
  EXPECT_EQ(fs::read_symlink(destino / "carpeta-ge/files/lib64"), "../files/lib");
  const auto t_ = std::to_string(tam);
  // How many "bajando" notices arrive is not fixed, so the checks cover the first one and the last
  // three. Stopping here on fewer than four keeps end() - 3 inside the vector.
  ASSERT_GE(avisos.size(), 4u);
  EXPECT_EQ(avisos.front(), "bajando 0/" + t_);
  EXPECT_EQ(std::vector<std::string>(avisos.end() - 3, avisos.end()),
            (std::vector<std::string>{"comprobando " + t_ + "/" + t_, "descomprimiendo " + t_ + "/" + t_,
                                      "hecho " + t_ + "/" + t_}));
  EXPECT_FALSE(descarga_en_curso.load());
  // The same again is already installed, also when Heroic holds it.
  EXPECT_EQ(descargar_proton("GE-Proton10-34").error(),
            texto::rellenar_plantilla(tr("{v} ya está instalado"), {{"v", "GE-Proton10-34"}}));
  EXPECT_EQ(descargar_proton("GE-Proton0-1").error(), tr("Esa versión no existe en GitHub"));
}

TEST_F(Descarga, CuerposCortadosYSinLongitud) {
  publicar_bien("GE-Proton9-1", build_ge("GE-Proton9-1", "GE-Proton9-1"));
  modo = Modo::cortado;
  EXPECT_EQ(descargar_proton("GE-Proton9-1").error(), tr("Se cortó la descarga"));
  EXPECT_TRUE(en_destino().empty());
  // Without Content-Length the asset's size is the total; a size that does not match is a cut body.
  modo = Modo::sin_longitud;
  {
    std::lock_guard l(m);
    auto rel = json::parsear(releases["GE-Proton9-1"]).value();
    // The body is complete but ten bytes short of what the release announces: an archive of 1000
    // bytes listed as 1010 counts as cut.
    rel["assets"][0]["size"] = objetos["GE-Proton9-1.tar.gz"].size() + 10;
    releases["GE-Proton9-1"] = json::compacto(rel);
  }
  EXPECT_EQ(descargar_proton("GE-Proton9-1").error(), tr("Se cortó la descarga"));
  EXPECT_TRUE(en_destino().empty());
  {
    std::lock_guard l(m);
    auto rel = json::parsear(releases["GE-Proton9-1"]).value();
    // A size of 0 means the total is unknown: the length is not held against the body, and
    // progress is reported as 0/0.
    rel["assets"][0]["size"] = 0;
    releases["GE-Proton9-1"] = json::compacto(rel);
  }
  // Clears the notices of the two failed runs, so that front() belongs to the run below.
  avisos.clear();
  ASSERT_TRUE(descargar_proton("GE-Proton9-1"));
  EXPECT_EQ(avisos.front(), "bajando 0/0");
  EXPECT_EQ(en_destino(), std::vector<std::string>{"GE-Proton9-1"});
}

TEST_F(Descarga, UnaALaVezYCancelar) {
  publicar_bien("GE-Proton9-2", build_ge("GE-Proton9-2", "GE-Proton9-2"));
  modo = Modo::retenido;
  // Still empty after the join would mean that the thread never stored a result, which is told
  // apart from a stored error.
  std::optional<Resultado<std::string>> primera;
  std::thread h([&] { primera = descargar_proton("GE-Proton9-2"); });
  {
    std::unique_lock l(m);
    // Waits until the server has the request in hand. From here on the first download is certainly
    // under way, and the checks below do not depend on timing.
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(20), [this] { return pedido_retenido; }));
  }
  EXPECT_TRUE(descarga_en_curso.load());
  EXPECT_EQ(descargar_proton("GE-Proton9-2").error(), tr("Ya se está descargando un Proton"));
  // The refused second call must leave the flag as it was, since it belongs to the first download.
  EXPECT_TRUE(descarga_en_curso.load());
  EXPECT_TRUE(fs::exists(destino / ".corvalen-GE-Proton9-2"));
  // The server is still holding its answer at this point, so the cancel has to end a download that
  // is waiting and receiving nothing.
  cancelar_descarga();
  h.join();
  ASSERT_TRUE(primera);
  ASSERT_FALSE(*primera);
  EXPECT_EQ(primera->error(), tr("Descarga cancelada"));
  EXPECT_FALSE(descarga_en_curso.load());
  EXPECT_TRUE(en_destino().empty());
  // A cancel while none runs does not stop the next one.
  cancelar_descarga();
  {
    std::lock_guard l(m);
    // Taken under m because the handler of the cancelled request may still be waiting on the
    // server; soltar is not set until TearDown.
    modo = Modo::normal;
  }
  EXPECT_TRUE(descargar_proton("GE-Proton9-2"));
}

TEST_F(Descarga, SumasDeComprobacion) {
  // Built once and published again for each case, so that bien stays the right hash for all of
  // them.
  const auto archivo = tar_gz(build_ge("GE-Proton8-1", "GE-Proton8-1"));
  const auto bien = sha512(archivo);
  std::string mayusculas = bien;
  std::transform(mayusculas.begin(), mayusculas.end(), mayusculas.begin(), ::toupper);
  const std::string no_publica(tr("Esa versión no publica su suma de comprobación: no se instala"));
  const std::string ilegible(tr("No se pudo leer la suma de comprobación de esa versión: no se instala"));
  const std::string danada(tr("La descarga llegó dañada: vuelve a intentarlo"));
  // Three outcomes. No checksum asset: not published. Empty, blank or invalid UTF-8 text:
  // unreadable. Anything else is compared with the real hash, and upper-case digits, 128 zeros and
  // a hash short of its first digit all count as a damaged download. The comparison is therefore
  // strict about case and length.
  const std::vector<std::pair<std::optional<std::string>, std::string>> casos = {
      {std::nullopt, no_publica},
      {"", ilegible},
      {"  \n\t", ilegible},
      {"\xff\xfe roto", ilegible},
      {mayusculas + "  GE-Proton8-1.tar.gz", danada},
      {std::string(128, '0'), danada},
      {bien.substr(1), danada},
  };
  for (const auto& [suma, mensaje] : casos) {
    SCOPED_TRACE(suma ? *suma : "sin suma");
    publicar("GE-Proton8-1", archivo, suma);
    const auto r = descargar_proton("GE-Proton8-1");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), mensaje);
    EXPECT_TRUE(en_destino().empty());
  }
  // Without a checksum file the archive is not even fetched.
  EXPECT_EQ(tls.cuenta("objetos.prueba/GE-Proton8-1.tar.gz"), static_cast<int>(casos.size()) - 1);
  // A checksum file that cannot be fetched is as bad as a missing one.
  publicar("GE-Proton8-1", archivo, bien);
  {
    std::lock_guard l(m);
    // The release still lists the checksum asset, but the object host now answers 404 for it, and
    // the result is the "unreadable" message, not the "not published" one.
    objetos.erase("GE-Proton8-1.sha512sum");
  }
  EXPECT_EQ(descargar_proton("GE-Proton8-1").error(), ilegible);
  EXPECT_TRUE(en_destino().empty());
}

TEST_F(Descarga, ArchivosHostiles) {
  // Has to exist, or an absolute entry would fail to be written for lack of a folder and the check
  // on fuera/x would prove nothing.
  fs::create_directories(t / "fuera");
  const auto base = build_ge("GE-Proton7-1", "GE-Proton7-1");
  // Each case adds one entry to a good build. Link targets are judged from the link's own folder:
  // from GE-Proton7-1/files, "a/../../../x" climbs out of a, files and GE-Proton7-1, so it leaves
  // the build.
  const std::vector<std::pair<const char*, Entrada>> casos = {
      {"subir", {"../x", AE_IFREG, "x"}},
      {"subir dentro", {"GE-Proton7-1/../../x", AE_IFREG, "x"}},
      {"absoluta", {(t / "fuera/x").string(), AE_IFREG, "x"}},
      {"enlace absoluto", {"GE-Proton7-1/etc", AE_IFLNK, "/etc"}},
      {"enlace que sale", {"GE-Proton7-1/files/sale", AE_IFLNK, "a/../../../x"}},
      {"enlace a la carpeta de trabajo", {"GE-Proton7-1/fuera", AE_IFLNK, "../x"}},
      {"enlace arriba", {"enlace", AE_IFLNK, "GE-Proton7-1"}},
      {"enlace duro", {"GE-Proton7-1/duro", AE_IFREG, "GE-Proton7-1/proton", true}},
      {"dispositivo", {"GE-Proton7-1/tty", AE_IFCHR, ""}},
      {"fifo", {"GE-Proton7-1/tubo", AE_IFIFO, ""}},
  };
  for (const auto& [que, hostil] : casos) {
    SCOPED_TRACE(que);
    auto entradas = base;
    // Position 3 comes after the folder, proton and version, so good files precede the refused
    // entry in the archive and must not be left behind either.
    entradas.insert(entradas.begin() + 3, hostil);
    publicar_bien("GE-Proton7-1", entradas);
    const auto r = descargar_proton("GE-Proton7-1");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), texto::rellenar_plantilla(tr("El archivo descargado trae una entrada no segura: {nombre}"),
                                                   {{"nombre", hostil.nombre}}));
    EXPECT_TRUE(en_destino().empty());
    EXPECT_FALSE(fs::exists(t / "fuera/x"));
    // One level above the destination, where a path that climbs too far could land; en_destino
    // would not show it.
    EXPECT_FALSE(fs::exists(casa / ".local/share/Steam/x"));
  }
  // The same build without them installs.
  publicar_bien("GE-Proton7-1", base);
  EXPECT_TRUE(descargar_proton("GE-Proton7-1"));
}

TEST_F(Descarga, SoloHttps) {
  const auto a = tar_gz(build_ge("GE-Proton6-1", "GE-Proton6-1"));
  publicar("GE-Proton6-1", a, sha512(a));
  {
    std::lock_guard l(m);
    auto rel = json::parsear(releases["GE-Proton6-1"]).value();
    // Changes the archive's URL alone; the checksum asset keeps its https one.
    rel["assets"][0]["browser_download_url"] = "http://objetos.prueba/GE-Proton6-1.tar.gz";
    releases["GE-Proton6-1"] = json::compacto(rel);
  }
  EXPECT_EQ(descargar_proton("GE-Proton6-1").error(), tr("No se pudo conectar con GitHub"));
  // A redirect to plain http is not followed.
  tls.servidor->Get("/inseguro/(.*)", [](const httplib::Request& req, httplib::Response& res) {
    res.status = 302;
    res.set_header("Location", "http://objetos.prueba/" + std::string(req.matches[1]));
  });
  {
    std::lock_guard l(m);
    auto rel = json::parsear(releases["GE-Proton6-1"]).value();
    rel["assets"][0]["browser_download_url"] = "https://github.prueba/inseguro/GE-Proton6-1.tar.gz";
    releases["GE-Proton6-1"] = json::compacto(rel);
  }
  EXPECT_EQ(descargar_proton("GE-Proton6-1").error(), tr("No se pudo conectar con GitHub"));
  EXPECT_TRUE(en_destino().empty());
  // A tag shaped like a path gets the same answer as one that does not exist.
  EXPECT_EQ(descargar_proton("../x").error(), tr("Esa versión no existe en GitHub"));
}

TEST(Entradas, Revision) {
  using T = TipoEntrada;
  // Paths are worked out from the archive's root, and a link may not leave its top folder. From
  // b/c/l, "../d" is b/d and passes, while "../../d" is d, beside b, and is refused. From b/l, "."
  // is b itself and passes, and ".." is the root and does not. The root entry "./" is skipped as a
  // folder, but "." is refused as a file. Hard links and other types are refused even with a
  // harmless path.
  const std::vector<std::tuple<const char*, T, const char*, Revision>> casos = {
      {"b/proton", T::archivo, "", Revision::escribir},       {"./b/proton", T::archivo, "", Revision::escribir},
      {"./", T::carpeta, "", Revision::saltar},               {".", T::archivo, "", Revision::rechazar},
      {"", T::archivo, "", Revision::rechazar},               {"/b", T::carpeta, "", Revision::rechazar},
      {"b/../../x", T::archivo, "", Revision::rechazar},      {"b/..", T::carpeta, "", Revision::rechazar},
      {"b/l", T::enlace, "x/../y", Revision::escribir},       {"b/c/l", T::enlace, "../d", Revision::escribir},
      {"b/c/l", T::enlace, "../../d", Revision::rechazar},    {"b/l", T::enlace, "..", Revision::rechazar},
      {"b/l", T::enlace, "/etc", Revision::rechazar},         {"b/l", T::enlace, "", Revision::rechazar},
      {"b/l", T::enlace, ".", Revision::escribir},            {"l", T::enlace, "b", Revision::rechazar},
      {"b/d", T::enlace_duro, "b/e", Revision::rechazar},     {"b/f", T::otro, "", Revision::rechazar},
  };
  for (const auto& [n, tipo, enlace, esperado] : casos)
    EXPECT_EQ(revisar_entrada(n, tipo, enlace), esperado) << n << " -> " << enlace;
}

}  // namespace
}  // namespace zidivur::herramientas
