// Keeping the application current: the version ordering, the own check against a TLS stand-in that plays
// the download site, the code host and its releases interface under their names, the update commands and
// their pending slots, the background task's rhythm on a fake clock, and the news answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>
#include <limits>
#include <mutex>

#include "../bd_publica/firma_prueba.h"
#include "../comandos/invocar.h"
#include "../imagenes/tienda_tls.h"
#include "../nucleo/temporal.h"
#include "app/actualizacion.h"
#include "app/feed_actualizacion.h"
#include "app/ajustes_remotos.h"
#include "app/novedades.h"
#include "app/version_nueva.h"
#include "comandos/comandos.h"
#include "contexto/contexto.h"
#include "nucleo/archivos.h"
#include "nucleo/reloj.h"
#include "potato/banderas.h"
#include "sesiones/vigilante.h"
#include "tiendas/comandos.h"

namespace zidivur::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The rank that `leer_version` gives a version with no beta part. Being the largest u64, it puts a
// finished release above its betas: 26.11.0 reads as (26, 11, 0, tope) and 26.11.0-beta.6 as (26,
// 11, 0, 6). A beta numbered 18446744073709551615 therefore reads the same as the finished
// release.
constexpr std::uint64_t tope = std::numeric_limits<std::uint64_t>::max();

// Pins the parser first and then the ordering built on the same texts, so a failure in the second
// table can be checked against how the first one reads that text.
TEST(Versiones, LecturaYOrden) {
  // `leida` holds the three numbers and the beta rank, or nothing when the text must be rejected
  // as a whole; there is no partial reading.
  struct Lectura {
    const char* texto;
    std::optional<VersionLeida> leida;
  };
  // The accepted rows show where the parser is lenient: one leading plus sign per number, and a
  // fourth piece with whatever follows it is dropped. The rejected rows show where it is strict:
  // missing or empty pieces, a suffix other than a numbered beta, spaces, a second sign, and a
  // number that does not fit in 64 bits.
  const Lectura lecturas[] = {
      {"26.11.0", VersionLeida{26, 11, 0, tope}},
      {"26.11.0-beta.6", VersionLeida{26, 11, 0, 6}},
      {"+1.2.3", VersionLeida{1, 2, 3, tope}},
      {"1.+2.3-beta.+4", VersionLeida{1, 2, 3, 4}},
      {"1.2.3.9", VersionLeida{1, 2, 3, tope}},
      {"1.2.3.cualquier.cosa", VersionLeida{1, 2, 3, tope}},
      {"1.2.3-beta.4-beta.5", std::nullopt},  // the rank must be one number
      {"18446744073709551615.0.0", VersionLeida{tope, 0, 0, tope}},
      {"1.2.3-beta.18446744073709551615", VersionLeida{1, 2, 3, tope}},
      {"18446744073709551616.0.0", std::nullopt},  // one past the largest u64
      {"1.2.3-beta.18446744073709551616", std::nullopt},
      {"1.2", std::nullopt},
      {"1.2.", std::nullopt},
      {"1..3", std::nullopt},
      {"1.2.3-rc.1", std::nullopt},
      {"1.2.3-beta.", std::nullopt},
      {"1.2.3-beta.x", std::nullopt},
      {"v1.2.3", std::nullopt},  // the leading "v"s are the caller's to remove
      {"++1.2.3", std::nullopt},
      {"-1.2.3", std::nullopt},
      {" 1.2.3", std::nullopt},
      {"1.2.3 ", std::nullopt},
      {"", std::nullopt},
  };
  // The text is printed on a mismatch, since the loop gives the rows no other name.
  for (const auto& l : lecturas)
    EXPECT_EQ(leer_version(l.texto), l.leida) << l.texto;

  // `mas_nueva` is the answer to "is the candidate strictly newer than the reference"; equal
  // versions give false.
  struct Orden {
    const char* candidata;
    const char* referencia;
    bool mas_nueva;
  };
  const Orden ordenes[] = {
      {"26.11.0", "26.11.0-beta.6", true},
      {"26.11.0-beta.6", "26.11.0", false},
      {"26.11.0-beta.10", "26.11.0-beta.9", true},  // numbers, not text order
      {"26.11.0-beta.9", "26.11.0-beta.10", false},
      {"26.11.0-beta.6", "26.11.0-beta.6", false},
      {"1.2.3.9", "1.2.3", false},
      {"1.2.4", "1.2.3.9", true},
      {"1.10.0", "1.9.9", true},
      {"2.0.0", "1.99.99", true},
      {"1.2.10", "1.2.9", true},
      {"27.0.0-beta.1", "26.99.99", true},
      {"+1.2.3", "1.2.2", true},
      {"1.2", "0.0.1", false},
      {"1.0.0", "1.2", false},
      {"1.2.3-rc.1", "0.0.1", false},
      {"18446744073709551616.0.0", "1.0.0", false},
      {"18446744073709551615.0.0", "18446744073709551614.0.0", true},
  };
  for (const auto& o : ordenes)
    EXPECT_EQ(version_mas_nueva(o.candidata, o.referencia), o.mas_nueva) << o.candidata << " > " << o.referencia;
}

// Compares the serialized text and not the values, because the order of the keys is part of what
// is pinned. Empty notes are still written, while a missing download address leaves its key out
// instead of writing null.
TEST(Versiones, InformacionEnElOrdenDeLaPagina) {
  InfoActualizacion i{"26.12.0", "26.11.0", "", std::nullopt};
  EXPECT_EQ(json::compacto(a_json(i)), R"({"version":"26.12.0","actual":"26.11.0","notas":""})");
  i.descarga = "https://x/y.AppImage";
  i.notas = "N";
  EXPECT_EQ(json::compacto(a_json(i)),
            R"({"version":"26.12.0","actual":"26.11.0","notas":"N","descarga":"https://x/y.AppImage"})");
}

// --- The stand-in -------------------------------------------------------------------------------------

constexpr const char* actual = ZIDIVUR_VERSION;
const std::string linux_json = "descargas.zidivur.invalid/descargas/linux.json";
const std::string feed_sitio = "descargas.zidivur.invalid/descargas/latest.json";
const std::string feed_repo = "codigo.zidivur.invalid/corvalen/zidivur/releases/latest/download/latest.json";
// On the stable channel just the file name of the feed changes; host and folder are those of the
// other channel.
const std::string estable_sitio = "descargas.zidivur.invalid/descargas/latest-estable.json";
const std::string estable_repo =
    "codigo.zidivur.invalid/corvalen/zidivur/releases/latest/download/latest-estable.json";
// The mirror's files sit directly under its base address "zv/", without the "descargas/" folder
// that the site has.
const std::string linux_espejo = "espejo.zidivur.invalid/zv/linux.json";
const std::string feed_espejo = "espejo.zidivur.invalid/zv/latest.json";
// The tag in the path carries a "v" that the version itself has lost by then: a feed saying
// "vvv26.12.0" still leads to this one address.
const std::string api_26_12 = "api.github.com/repos/corvalen/zidivur/releases/tags/v26.12.0";
// A full address, unlike the keys above, because it travels inside a JSON document. It differs
// from `descarga_sitio`, so a test can tell from the address alone whether the code host or the
// site's document supplied it.
const std::string appimage_26_12 = "https://objetos.codigo.zidivur.invalid/v26.12.0/ZidiVur-26.12.0.AppImage";
const std::string descarga_sitio = "https://descargas.zidivur.invalid/ZidiVur-26.12.0.AppImage";

struct Servida {
  int estado = 200;
  std::string cuerpo;
  std::string ubicacion;  // a redirect's target
  bool sin_largo = false;  // sent in chunks, with no length announced
};
// A 200 answer whose body is `cuerpo` exactly as given, valid JSON or not.
Servida doc(const std::string& cuerpo) {
  return {200, cuerpo, ""};
}
// The body is still valid JSON, so when a check fails on this answer the status is the reason and
// not the parsing.
Servida estado(int e) {
  return {e, "{}", ""};
}
// A redirect to `destino`. The target needs its own entry in the table if it is to answer anything
// but 404.
Servida a(const std::string& destino) {
  return {302, "", destino};
}
// Three assets in a deliberate order: a text file before the AppImage and a second AppImage after
// it. Picking the first asset, or the last AppImage, would give a different address and fail the
// comparison.
const std::string release_con_appimage =
    R"({"assets":[{"name":"notas.txt","browser_download_url":"https://objetos.codigo.zidivur.invalid/notas.txt"},)"
    R"({"name":"ZidiVur-26.12.0.AppImage","browser_download_url":")" +
    appimage_26_12 + R"("},{"name":"Otro.AppImage","browser_download_url":"https://objetos.codigo.zidivur.invalid/o"}]})";

using Servidas = std::vector<std::pair<std::string, Servida>>;

// Plays all the hosts with one TLS server and a table of answers. A test fills the table with
// `servir`, runs a check and then reads the request counts. The server's threads use the table and
// the agents while the test thread changes them, hence the mutex. Data folders point into a
// temporary directory, and the environment variables that could change addresses or keys are
// unset.
class SitiosDeVersiones : public testing::Test {
 protected:
  SitiosDeVersiones()
      : tls({"descargas.zidivur.invalid", "codigo.zidivur.invalid", "objetos.codigo.zidivur.invalid",
             "api.github.com", "espejo.zidivur.invalid", "otro.zidivur.invalid"}) {
    // One handler takes each GET for every host; the Host header in the key is what tells the
    // sites apart.
    tls.servidor->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      const auto clave = req.get_header_value("Host") + req.path;
      std::lock_guard l(m);
      // Recorded before the lookup, so the agent is known even for a request that gets a 404.
      agentes[clave] = req.get_header_value("User-Agent");
      const auto it = servidas.find(clave);
      // A path that was not put in the table is a 404. Many cases depend on this: leaving out
      // `linux_json` is how they make the site's document fail.
      if (it == servidas.end()) {
        res.status = 404;
        res.set_content("{}", "application/json");
        return;
      }
      res.status = it->second.estado;
      if (!it->second.ubicacion.empty())
        res.set_header("Location", it->second.ubicacion);
      // A package goes as bytes: the stand-in would compress a JSON type.
      const auto tipo = it->second.cuerpo.starts_with("#!") ? "application/octet-stream" : "application/json";
      // The provider is called again with the new offset after each piece. For a body of 250,000
      // bytes it writes 100,000, 100,000 and 50,000, and the fourth call ends the answer. The body
      // is copied into the lambda because it runs after the lock is released, when `servir` may
      // already have replaced the table.
      if (it->second.sin_largo) {
        res.set_chunked_content_provider(tipo, [cuerpo = it->second.cuerpo](std::size_t desde, httplib::DataSink& d) {
          if (desde < cuerpo.size())
            d.write(cuerpo.data() + desde, std::min<std::size_t>(100'000, cuerpo.size() - desde));
          else
            d.done();
          return true;
        });
        return;
      }
      res.set_content(it->second.cuerpo, tipo);
    });
    // Started once the handler is in place, so no request can arrive before there is something to
    // answer it.
    tls.arrancar();
    // Loading from a path that does not exist leaves no mirror configured, so tests start from the
    // two built-in feeds.
    cargar_ajustes_remotos("/no/existe/ajustes_remotos.json");
  }
  // Done again on the way out, so that a mirror loaded by `con_espejo` does not reach the next
  // test.
  ~SitiosDeVersiones() override { cargar_ajustes_remotos("/no/existe/ajustes_remotos.json"); }

  // Replaces the whole table; paths from an earlier call become 404. If a path appears twice the
  // last entry stays, which `ofrecer` relies on when it appends its own feed to the entries it is
  // given.
  void servir(const Servidas& s) {
    std::lock_guard l(m);
    servidas.clear();
    for (const auto& [k, v] : s)
      servidas[k] = v;
  }
  // The remote settings name a download mirror: a third feed, and a second "linux.json".
  void con_espejo() {
    const auto archivo = casa / "ajustes_remotos.json";
    // The stream is a temporary, destroyed at the end of this statement, so the text is on disk
    // before the next line loads the file.
    std::ofstream(archivo) << R"({"direcciones":{"descargas":"https://espejo.zidivur.invalid/zv/"}})";
    cargar_ajustes_remotos(archivo);
  }
  // Gives an empty text for a path that was not requested.
  std::string agente(const std::string& clave) {
    std::lock_guard l(m);
    return agentes[clave];
  }

  // Declared before the variables below because they take their paths from it.
  prueba::CarpetaTemporal casa;
  prueba::Variable home{"HOME", casa.ruta().string()};
  prueba::Variable xdg{"XDG_DATA_HOME", (casa / "datos").string()};
  // With no APPIMAGE the commands take the road of the own check. `ConAppImage` sets the variable
  // again with a member of its own, which is built later and so prevails.
  prueba::Variable sin_appimage{"APPIMAGE", std::nullopt};
  // Unset so that a key or an address in the environment of whoever runs the tests cannot change
  // the results.
  prueba::Variable sin_clave{"ZIDIVUR_CLAVE_ACTUALIZACIONES", std::nullopt};
  prueba::Variable d1{"ZIDIVUR_DIR_DESCARGAS", std::nullopt};
  prueba::Variable d2{"ZIDIVUR_DIR_VERSIONES", std::nullopt};
  prueba::Variable d3{"ZIDIVUR_DIR_API_GITHUB", std::nullopt};
  prueba::TiendaTls tls;
  // Guards `servidas` and `agentes`, which the server's threads use.
  std::mutex m;
  std::map<std::string, Servida> servidas;
  std::map<std::string, std::string> agentes;
};

// Pins both the answer and the exact requests that lead to it. A newer version with an https
// address in "linux.json" settles version and address, and the feeds are then asked just for the
// notes. Otherwise the feeds are tried in order for a version, and if it is newer the code host is
// asked for that release's AppImage.
TEST_F(SitiosDeVersiones, LaComprobacionPropiaPreguntaLoJustoYEnOrden) {
  const std::string nueva = R"({"version":"26.12.0","notes":"Notas del feed"})";
  // There are three outcomes to describe: a failure (`error` set), a check that went well and
  // found nothing (both empty), and an update (`esperada` set).
  struct Caso {
    const char* nombre;
    bool estables = false;
    bool espejo = false;
    Servidas servidas;
    std::optional<InfoActualizacion> esperada;  // nothing: no update, unless `error`
    std::string error;                          // the failure's text, when the check fails
    // Expected requests by host and path. Only those of interest are listed; `total` covers the
    // rest.
    std::vector<std::pair<std::string, int>> cuentas;
    // Catches a request to an address the case did not think of: one extra question to any host
    // breaks the sum.
    int total = 0;
  };
  // Fills in the running version, which is the same in all the expected answers.
  const auto info = [](std::string version, std::string notas, std::string descarga) {
    return std::optional(InfoActualizacion{std::move(version), actual, std::move(notas), std::move(descarga)});
  };
  // The numbers assume a running version of at least 26.10.0 and below 26.12.0: the first must
  // count as not newer and the second as an update. Totals can be followed by hand. In "the
  // mirror's feed last" two "linux.json" fail, then two feeds fail, the third answers and the code
  // host gives the asset: 2 + 3 + 1 = 6. In the refused redirects the target does hold a good
  // document, so following it would show up as an update.
  const std::vector<Caso> casos = {
      {"the site's document, leading v's removed, notes from the first feed",
       false, false,
       {{linux_json, doc(R"({"version":"vv26.12.0","url":")" + descarga_sitio + R"("})")},
        {feed_sitio, doc(nueva)}},
       info("26.12.0", "Notas del feed", descarga_sitio), "",
       {{linux_json, 1}, {feed_sitio, 1}}, 2},
      {"notes from the second feed when the first fails",
       false, false,
       {{linux_json, doc(R"({"version":"26.12.0","url":")" + descarga_sitio + R"("})")},
        {feed_sitio, estado(500)}, {feed_repo, doc(R"({"notes":"Del repositorio"})")}},
       info("26.12.0", "Del repositorio", descarga_sitio), "",
       {{feed_sitio, 1}, {feed_repo, 1}}, 3},
      {"no feed at all: empty notes",
       false, false,
       {{linux_json, doc(R"({"version":"26.12.0","url":")" + descarga_sitio + R"(","notes":"no es esto"})")}},
       info("26.12.0", "", descarga_sitio), "",
       {{linux_json, 1}, {feed_sitio, 1}, {feed_repo, 1}}, 3},
      {"notes that are not text are empty",
       false, false,
       {{linux_json, doc(R"({"version":"26.12.0","url":")" + descarga_sitio + R"("})")},
        {feed_sitio, doc(R"({"notes":["a"]})")}},
       info("26.12.0", "", descarga_sitio), "", {}, 2},
      {"an older site document sends the check to the feed; the mirror's document is never asked",
       false, true,
       {{linux_json, doc(R"({"version":"26.10.0","url":")" + descarga_sitio + R"("})")},
        {linux_espejo, doc(R"({"version":"26.12.0","url":")" + descarga_sitio + R"("})")},
        {feed_sitio, doc(nueva)}, {api_26_12, doc(release_con_appimage)}},
       info("26.12.0", "Notas del feed", appimage_26_12), "",
       {{linux_json, 1}, {linux_espejo, 0}, {feed_sitio, 1}, {api_26_12, 1}}, 3},
      {"the mirror's document when the site's fails",
       false, true,
       {{linux_json, estado(503)},
        {linux_espejo, doc(R"({"version":"26.12.0","url":")" + descarga_sitio + R"("})")},
        {feed_sitio, doc(nueva)}},
       info("26.12.0", "Notas del feed", descarga_sitio), "",
       {{linux_json, 1}, {linux_espejo, 1}, {feed_sitio, 1}}, 3},
      {"an http url in the site's document is not used",
       false, false,
       {{linux_json, doc(R"({"version":"26.12.0","url":"http://descargas.zidivur.invalid/Z.AppImage"})")},
        {feed_sitio, doc(nueva)}, {api_26_12, doc(release_con_appimage)}},
       info("26.12.0", "Notas del feed", appimage_26_12), "",
       {{linux_json, 1}, {feed_sitio, 1}, {api_26_12, 1}}, 3},
      {"a version that is not text in the site's document",
       false, false,
       {{linux_json, doc(R"({"version":26,"url":")" + descarga_sitio + R"("})")}, {feed_sitio, doc(nueva)},
        {api_26_12, doc(release_con_appimage)}},
       info("26.12.0", "Notas del feed", appimage_26_12), "", {}, 3},
      {"a beta in the site's document on the stable channel: the stable feed decides",
       true, false,
       {{linux_json, doc(R"({"version":"27.0.0-beta.1","url":")" + descarga_sitio + R"("})")},
        {estable_sitio, doc(nueva)}, {api_26_12, doc(release_con_appimage)}},
       info("26.12.0", "Notas del feed", appimage_26_12), "",
       {{estable_sitio, 1}, {feed_sitio, 0}, {api_26_12, 1}}, 3},
      {"a beta in the site's document on the channel of every release",
       false, false,
       {{linux_json, doc(R"({"version":"27.0.0-beta.1","url":")" + descarga_sitio + R"("})")},
        {feed_sitio, doc(nueva)}},
       info("27.0.0-beta.1", "Notas del feed", descarga_sitio), "", {}, 2},
      {"the feed's leading v's; the first AppImage asset counts",
       false, false,
       {{feed_sitio, doc(R"({"version":"vvv26.12.0","notes":"N"})")}, {api_26_12, doc(release_con_appimage)}},
       info("26.12.0", "N", appimage_26_12), "",
       {{linux_json, 1}, {feed_sitio, 1}, {feed_repo, 0}, {api_26_12, 1}}, 3},
      {"the second feed when the first fails",
       false, false,
       {{feed_sitio, estado(500)}, {feed_repo, doc(nueva)}, {api_26_12, doc(release_con_appimage)}},
       info("26.12.0", "Notas del feed", appimage_26_12), "",
       {{feed_sitio, 1}, {feed_repo, 1}, {api_26_12, 1}}, 4},
      {"the mirror's feed last",
       false, true,
       {{feed_espejo, doc(nueva)}, {api_26_12, doc(release_con_appimage)}},
       info("26.12.0", "Notas del feed", appimage_26_12), "",
       {{linux_json, 1}, {linux_espejo, 1}, {feed_sitio, 1}, {feed_repo, 1}, {feed_espejo, 1}, {api_26_12, 1}}, 6},
      {"a release without an AppImage asset: nothing",
       false, false,
       {{feed_sitio, doc(nueva)},
        {api_26_12, doc(R"({"assets":[{"name":"ZidiVur.deb","browser_download_url":"https://o/z.deb"}]})")}},
       std::nullopt, "", {{api_26_12, 1}}, 3},
      {"an AppImage asset at an http address: nothing",
       false, false,
       {{feed_sitio, doc(nueva)},
        {api_26_12, doc(R"({"assets":[{"name":"Z.AppImage","browser_download_url":"http://objetos/Z.AppImage"}]})")}},
       std::nullopt, "", {}, 3},
      {"an AppImage asset at a file address: nothing",
       false, false,
       {{feed_sitio, doc(nueva)},
        {api_26_12, doc(R"({"assets":[{"name":"Z.AppImage","browser_download_url":"file:///tmp/Z.AppImage"}]})")}},
       std::nullopt, "", {}, 3},
      {"the first AppImage asset's address is not text: nothing",
       false, false,
       {{feed_sitio, doc(nueva)},
        {api_26_12, doc(R"({"assets":[{"name":"A.AppImage","browser_download_url":5},)"
                        R"({"name":"B.AppImage","browser_download_url":")" + appimage_26_12 + R"("}]})")}},
       std::nullopt, "", {}, 3},
      {"assets that are not an array: nothing",
       false, false, {{feed_sitio, doc(nueva)}, {api_26_12, doc(R"({"assets":{}})")}}, std::nullopt, "", {}, 3},
      {"a feed version equal to the running one: nothing, the code host is not asked",
       false, false, {{feed_sitio, doc(std::string(R"({"version":")") + actual + R"("})")}}, std::nullopt, "",
       {{api_26_12, 0}}, 2},
      {"a feed without a version: nothing",
       false, false, {{feed_sitio, doc(R"({"notes":"N"})")}}, std::nullopt, "", {}, 2},
      {"no feed document: the last attempt's error",
       false, false, {{feed_sitio, estado(500)}, {feed_repo, estado(404)}}, std::nullopt,
       "El servidor respondió 404.", {{linux_json, 1}, {feed_sitio, 1}, {feed_repo, 1}}, 3},
      {"a feed that is not JSON counts as none",
       false, false, {{feed_sitio, doc("<html>")}, {feed_repo, estado(403)}}, std::nullopt,
       "El servidor respondió 403.", {}, 3},
      {"the code host's error is the check's",
       false, false, {{feed_sitio, doc(nueva)}, {api_26_12, estado(500)}}, std::nullopt,
       "El servidor respondió 500.", {{api_26_12, 1}}, 3},
      {"a redirect to the asset host is followed",
       false, false,
       {{linux_json, a("https://objetos.codigo.zidivur.invalid/linux.json")},
        {"objetos.codigo.zidivur.invalid/linux.json",
         doc(R"({"version":"26.12.0","url":")" + descarga_sitio + R"("})")},
        {feed_sitio, doc(nueva)}},
       info("26.12.0", "Notas del feed", descarga_sitio), "",
       {{linux_json, 1}, {"objetos.codigo.zidivur.invalid/linux.json", 1}}, 3},
      {"a redirect to http is refused",
       false, false,
       {{linux_json, a("http://objetos.codigo.zidivur.invalid/linux.json")},
        {"objetos.codigo.zidivur.invalid/linux.json",
         doc(R"({"version":"26.12.0","url":")" + descarga_sitio + R"("})")},
        {feed_sitio, doc(std::string(R"({"version":")") + actual + R"("})")}},
       std::nullopt, "", {{"objetos.codigo.zidivur.invalid/linux.json", 0}}, 2},
      {"a redirect to a host off the list is refused",
       false, false,
       {{linux_json, a("https://otro.zidivur.invalid/linux.json")},
        {"otro.zidivur.invalid/linux.json", doc(R"({"version":"26.12.0","url":")" + descarga_sitio + R"("})")},
        {feed_sitio, doc(std::string(R"({"version":")") + actual + R"("})")}},
       std::nullopt, "", {{"otro.zidivur.invalid/linux.json", 0}}, 2},
      {"a feed over 1 MiB is refused",
       false, false,
       {{feed_sitio, doc(R"({"version":"26.12.0","notes":")" + std::string(2 << 20, 'x') + R"("})")},
        {feed_repo, doc(R"({"version":"26.12.0","notes":")" + std::string(2 << 20, 'x') + R"("})")}},
       std::nullopt, "La respuesta de codigo.zidivur.invalid es demasiado grande.", {}, 3},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    servir(c.servidas);
    // Set or cleared in every round, because a mirror loaded by one case would otherwise add
    // requests to the next.
    if (c.espejo)
      con_espejo();
    else
      cargar_ajustes_remotos("/no/existe/ajustes_remotos.json");
    // The counts add up across cases unless they are emptied here, after the setup and before the
    // check.
    tls.reiniciar_cuentas();
    const auto r = buscar_version_nueva(actual, c.estables, urls_actualizacion(c.estables));
    if (!c.error.empty()) {
      // ASSERT leaves the test at once, since reading the error of a result that succeeded makes
      // no sense.
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.error);
    } else {
      ASSERT_TRUE(r) << r.error();
      // There are two layers: the outer result says whether the check could be made, the inner
      // optional whether it found something. That is why the value is read with two stars below.
      ASSERT_EQ(r->has_value(), c.esperada.has_value());
      if (c.esperada) {
        // Comparing the JSON covers all the fields at once and prints a readable difference.
        EXPECT_EQ(json::compacto(a_json(**r)), json::compacto(a_json(*c.esperada)));
      }
    }
    for (const auto& [clave, n] : c.cuentas)
      EXPECT_EQ(tls.cuenta(clave), n) << clave;
    // In the case with empty notes, for instance, the site's document and both feeds make 3 even
    // though none of the feeds answered.
    EXPECT_EQ(tls.total(), c.total);
  }
}

// With no "linux.json" served, the check goes through the feed and so has to ask the releases
// interface, which is the request under study here.
TEST_F(SitiosDeVersiones, ElInterfazDeVersionesRecibeSuAgenteYUnaEtiquetaQueNoSaleDeSuRuta) {
  servir({{feed_sitio, doc(R"({"version":"26.12.0"})")}, {api_26_12, doc(release_con_appimage)}});
  ASSERT_TRUE(buscar_version_nueva(actual, false, urls_actualizacion(false)));
  // The agent seen by the releases interface alone is checked, under the same key as the answer.
  EXPECT_EQ(agente(api_26_12), "Corvalen-ZidiVur");
  // Pieces after a version's third are not read; they cannot walk the releases path.
  servir({{feed_sitio, doc(R"({"version":"26.12.0./../../x?y"})")}});
  tls.reiniciar_cuentas();
  // "26.12.0./../../x?y" reads as 26.12.0 with the remainder dropped, so it counts as newer and
  // the code host is asked for its tag.
  const auto r = buscar_version_nueva(actual, false, urls_actualizacion(false));
  // The tag's address is not in the table, so its 404 becomes the failure of the whole check.
  ASSERT_FALSE(r);
  // The text after the "v" arrives as written, with its "/../" pieces unresolved; the next line
  // makes sure nothing was asked at the root of the host.
  EXPECT_EQ(tls.cuenta("api.github.com/repos/corvalen/zidivur/releases/tags/v26.12.0./../../x?y"), 1);
  EXPECT_EQ(tls.cuenta("api.github.com/x"), 0);
}

TEST_F(SitiosDeVersiones, ListaDeFeedsYAjustesDelActualizador) {
  // The order matters as much as the content: checks try the feeds from first to last.
  EXPECT_EQ(urls_actualizacion(false),
            (std::vector<std::string>{"https://descargas.zidivur.invalid/descargas/latest.json",
                                      "https://codigo.zidivur.invalid/corvalen/zidivur/releases/latest/download/latest.json"}));
  con_espejo();
  // The mirror goes after the two fixed feeds, so it is a last resort and does not replace them.
  // Its base ends in a slash and the result still has a single one.
  EXPECT_EQ(urls_actualizacion(true),
            (std::vector<std::string>{
                "https://descargas.zidivur.invalid/descargas/latest-estable.json",
                "https://codigo.zidivur.invalid/corvalen/zidivur/releases/latest/download/latest-estable.json",
                "https://espejo.zidivur.invalid/zv/latest-estable.json"}));
  {
    // The override also ends in a slash, and the address built from it has no double one. It takes
    // the place of the second feed and leaves the order alone.
    prueba::Variable otra{"ZIDIVUR_DIR_VERSIONES", "https://git.ejemplo.invalid/a/b/"};
    EXPECT_EQ(urls_actualizacion(false)[1], "https://git.ejemplo.invalid/a/b/releases/latest/download/latest.json");
  }

  auto c = configuracion_actualizador(true);
  EXPECT_EQ(c.endpoints, urls_actualizacion(true));
  // With the environment variable unset, the key is the one in the application's own settings; the
  // override is tried below, after this comparison.
  EXPECT_EQ(c.clave_publica, contexto::ajustes_actualizador().clave_publica);
  EXPECT_EQ(c.version_actual, actual);
  EXPECT_EQ(c.conexion, 30s);
  EXPECT_EQ(c.sin_datos, 60s);
  prueba::Variable clave{"ZIDIVUR_CLAVE_ACTUALIZACIONES", "Q0xBVkUgREUgUFJVRUJB"};
  // The text from the environment is passed on as it stands, in place of the built-in key.
  EXPECT_EQ(configuracion_actualizador(false).clave_publica, "Q0xBVkUgREUgUFJVRUJB");
}

// --- The commands -------------------------------------------------------------------------------------

class ComandosDeActualizacion : public SitiosDeVersiones {
 protected:
  // The pending slots, the commands and the hooks live outside the fixture, so they are emptied or
  // set here before each test. The hooks write down what would have happened: events, opened
  // addresses, saved windows and restarts. No browser opens and the test process is not restarted.
  ComandosDeActualizacion() {
    olvidar_actualizaciones_pendientes();
    registrar_comandos_actualizacion();
    fijar_entorno_actualizacion(
        {.emitir =
             [this](std::string_view evento, const json::Valor& datos) {
               std::lock_guard l(m_mundo);
               eventos.emplace_back(std::string(evento), json::compacto(datos));
             },
         .abrir =
             [this](const std::string& url) -> Resultado<void> {
               std::lock_guard l(m_mundo);
               // Noted before the failure is decided, so `abiertas` counts attempts and not
               // successes.
               abiertas.push_back(url);
               if (abridor_falla)
                 return fallo("no hay navegador");
               return {};
             },
         .guardar_ventanas = [this] { std::lock_guard l(m_mundo); ++ventanas_guardadas; },
         .reiniciar = [this] { std::lock_guard l(m_mundo); ++reinicios; }});
  }
  ~ComandosDeActualizacion() override {
    // The hooks go first because they hold a pointer to this fixture, which is about to disappear.
    fijar_entorno_actualizacion({});
    comandos::olvidar_comandos();
    olvidar_actualizaciones_pendientes();
    // These flags belong to the whole process. Left on, they would make the next test's
    // installation refuse to start.
    potato::banderas().bench_en_curso = false;
    potato::banderas().interfaz_oculta = false;
    (void)sesiones::juegos_en_marcha().con([](auto& l) { l.clear(); });
  }
  // Hands over the events and leaves the list empty, so each call sees what happened since the one
  // before. Tests also call it just to discard the events of their setup.
  std::vector<std::pair<std::string, std::string>> tomar_eventos() {
    std::lock_guard l(m_mundo);
    return std::exchange(eventos, {});
  }
  // Its presence means the stable channel; it lies under the temporary XDG_DATA_HOME.
  fs::path marca_canal() { return casa / "datos" / archivos::identificador / "solo_estables"; }
  // Left by an installation that succeeded, just before the restart.
  fs::path marca_actualizando() { return casa / "datos" / archivos::identificador / "actualizando"; }

  // Guards the recordings below, in case a hook is called from a thread other than the test's.
  std::mutex m_mundo;
  std::vector<std::pair<std::string, std::string>> eventos;
  std::vector<std::string> abiertas;
  bool abridor_falla = false;
  int ventanas_guardadas = 0;
  int reinicios = 0;
};

// A site document that announces 26.12.0 but has no notes, so the notes in the answer must come
// from a feed.
const std::string sitio_26_12 = R"({"version":"26.12.0","url":")" + descarga_sitio + R"("})";
// The expected answer for the document above with a feed whose notes are "N". It carries
// `descarga`, which marks a find of the own check.
const std::string info_26_12 = std::string(R"({"version":"26.12.0","actual":")") + actual +
                               R"(","notas":"N","descarga":")" + descarga_sitio + R"("})";

TEST_F(ComandosDeActualizacion, SinAppImageSeAbreLaDescargaDeLaComprobacionPropia) {
  servir({{linux_json, doc(sitio_26_12)}, {feed_sitio, doc(R"({"notes":"N"})")}});
  // Before any check the answer is null and not an error.
  EXPECT_EQ(prueba::invocar("actualizacion_pendiente"), json::Valor(nullptr));
  const auto r = prueba::invocar("actualizacion_buscar");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(json::compacto(*r), info_26_12);
  // The page receives in the event the same text that the command answers, once per check.
  EXPECT_EQ(tomar_eventos(), (std::vector<std::pair<std::string, std::string>>{{"actualizacion", info_26_12}}));
  EXPECT_EQ(json::compacto(*prueba::invocar("actualizacion_pendiente")), info_26_12);

  // Installing checks again and opens the address in the browser: no download, no restart, the slot stays.
  const auto instalar = prueba::invocar("actualizacion_instalar");
  ASSERT_TRUE(instalar) << instalar.error();
  EXPECT_EQ(*instalar, json::Valor(nullptr));
  EXPECT_EQ(abiertas, std::vector<std::string>{descarga_sitio});
  EXPECT_EQ(reinicios, 0);
  EXPECT_EQ(ventanas_guardadas, 0);
  EXPECT_FALSE(fs::exists(marca_actualizando()));
  EXPECT_EQ(json::compacto(*prueba::invocar("actualizacion_pendiente")), info_26_12);

  // A check that fails keeps what the earlier one left: installing still opens it.
  servir({});
  // The events of the steps above are dropped, so that the emptiness checked below belongs to the
  // failed check alone.
  tomar_eventos();
  const auto fallida = prueba::invocar("actualizacion_buscar");
  ASSERT_FALSE(fallida);
  // With nothing served every address gives 404, and the error reported is that of the last feed
  // tried.
  EXPECT_EQ(fallida.error(), "El servidor respondió 404.");
  EXPECT_TRUE(tomar_eventos().empty());  // no event after a failed check
  ASSERT_TRUE(prueba::invocar("actualizacion_instalar"));
  // The second entry comes from the remembered find: no address was being served when it was
  // opened.
  EXPECT_EQ(abiertas, (std::vector<std::string>{descarga_sitio, descarga_sitio}));

  // The opener's failure is the command's.
  abridor_falla = true;
  // The opener is told to fail while the slot is still full, so the error can only come from
  // opening the address.
  const auto sin_navegador = prueba::invocar("actualizacion_instalar");
  ASSERT_FALSE(sin_navegador);
  EXPECT_EQ(sin_navegador.error(), "no hay navegador");
}

// The feed writes the running version with a "v" in front; without removing it the text could not
// be read, and without the comparison it would be offered as an update.
TEST_F(ComandosDeActualizacion, UnaVersionIgualALaQueCorreSeAvisaComoNadaYNoQuedaNadaQueInstalar) {
  servir({{feed_sitio, doc(std::string(R"({"version":"v)") + actual + R"("})")}});
  const auto r = prueba::invocar("actualizacion_buscar");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, json::Valor(nullptr));
  // "Nothing new" is told to the page as a null, unlike a failed check, which sends no event.
  EXPECT_EQ(tomar_eventos(), (std::vector<std::pair<std::string, std::string>>{{"actualizacion", "null"}}));
  EXPECT_EQ(prueba::invocar("actualizacion_pendiente"), json::Valor(nullptr));
  const auto instalar = prueba::invocar("actualizacion_instalar");
  ASSERT_FALSE(instalar);
  // A check that finds nothing leaves the installer without an address, and that is an error and
  // not a silent success.
  EXPECT_EQ(instalar.error(), "No hay ninguna versión nueva");
  EXPECT_TRUE(abiertas.empty());
  EXPECT_EQ(reinicios, 0);
}

TEST_F(ComandosDeActualizacion, ElCambioDeCanalEscribeYBorraLaMarcaYVaciaLoPendiente) {
  servir({{linux_json, doc(sitio_26_12)}, {feed_sitio, doc(R"({"notes":"N"})")}});
  // Fills the slot first; otherwise the later null would prove nothing about the change emptying
  // it.
  ASSERT_TRUE(prueba::invocar("actualizacion_buscar"));
  EXPECT_EQ(prueba::invocar("actualizacion_canal"), json::Valor(false));
  // From here on the stable feed is the one document served, so a check on the wrong channel would
  // fail instead of answering null.
  servir({{estable_sitio, doc(std::string(R"({"version":")") + actual + R"("})")}});

  // Stable: the marker holds "1"; the fresh check on the stable feed finds nothing, and nothing is pending.
  tls.reiniciar_cuentas();
  tomar_eventos();
  // One command writes the marker, empties the slots and checks again on the new channel, and its
  // answer is that of the check.
  auto r = prueba::invocar("actualizacion_canal_cambiar", {{"estables", true}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, json::Valor(nullptr));
  std::ifstream f(marca_canal());
  // Exactly one character, with no line break after it.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "1");
  EXPECT_EQ(prueba::invocar("actualizacion_canal"), json::Valor(true));
  EXPECT_EQ(tls.cuenta(estable_sitio), 1);
  EXPECT_EQ(tls.cuenta(feed_sitio), 0);
  EXPECT_EQ(prueba::invocar("actualizacion_pendiente"), json::Valor(nullptr));
  EXPECT_EQ(tomar_eventos(), (std::vector<std::pair<std::string, std::string>>{{"actualizacion", "null"}}));

  // Back to every release: the marker goes and the fresh check answers the update again.
  servir({{linux_json, doc(R"({"version":"26.10.0","url":")" + descarga_sitio + R"("})")},
          {feed_sitio, doc(R"({"version":"26.12.0","notes":"N"})")}, {api_26_12, doc(release_con_appimage)}});
  r = prueba::invocar("actualizacion_canal_cambiar", {{"estables", false}});
  ASSERT_TRUE(r) << r.error();
  // The site's document is older this time, so the address comes from the release's asset. It
  // differs from the one pending at the start of the test, which shows that the slot was filled
  // anew.
  EXPECT_EQ((*r)["descarga"], appimage_26_12);
  EXPECT_FALSE(fs::exists(marca_canal()));
  EXPECT_EQ(prueba::invocar("actualizacion_canal"), json::Valor(false));
  EXPECT_EQ((*prueba::invocar("actualizacion_pendiente"))["descarga"], appimage_26_12);

  // Deleting a marker that is not there is a success; the slots are emptied even when the check then fails.
  servir({});
  r = prueba::invocar("actualizacion_canal_cambiar", {{"estables", false}});
  // The failure is the check's, not the deletion's: the text below is the 404 of the last feed.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "El servidor respondió 404.");
  EXPECT_EQ(prueba::invocar("actualizacion_pendiente"), json::Valor(nullptr));

  // A marker that cannot be written: the system's text, and the slots keep their content.
  servir({{linux_json, doc(sitio_26_12)}});
  // No feed is served, but notes are optional: the site's document is enough for a find.
  ASSERT_TRUE(prueba::invocar("actualizacion_buscar"));
  // A folder with something inside now occupies the marker's path, so opening it for writing fails
  // with EISDIR.
  fs::create_directories(marca_canal() / "ocupado");
  r = prueba::invocar("actualizacion_canal_cambiar", {{"estables", true}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), std::system_category().message(EISDIR));
  // The order this pins is to write the marker first and empty the slots afterwards, so a failed
  // write changes nothing.
  EXPECT_NE(prueba::invocar("actualizacion_pendiente"), json::Valor(nullptr));
}

// The two refusals must come before the check, not just before the download: with a good update on
// offer, the request count has to stay at zero.
TEST_F(ComandosDeActualizacion, NoSeInstalaDuranteUnJuegoNiUnaPruebaYNadaSalePorLaRed) {
  servir({{linux_json, doc(sitio_26_12)}});
  struct Caso {
    const char* nombre;
    // `deshacer` returns the shared state to rest, since both cases change something that belongs
    // to the whole process.
    std::function<void()> preparar, deshacer;
    std::string error;
  };
  const Caso casos[] = {
      {"a game runs",
       [] { (void)sesiones::juegos_en_marcha().con([](auto& l) { l = {"steam:1"}; }); },
       [] { (void)sesiones::juegos_en_marcha().con([](auto& l) { l.clear(); }); },
       "Cierra el juego antes de actualizar ZidiVur"},
      {"a lab test runs", [] { potato::banderas().bench_en_curso = true; },
       [] { potato::banderas().bench_en_curso = false; },
       "Espera a que acabe la prueba de BenchQor antes de actualizar ZidiVur"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    tls.reiniciar_cuentas();
    c.preparar();
    const auto r = prueba::invocar("actualizacion_instalar");
    // Undone before the assertions: a failed ASSERT leaves the function, and the next case would
    // not find a clean start.
    c.deshacer();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
    EXPECT_EQ(tls.total(), 0);
    EXPECT_TRUE(tomar_eventos().empty());
    EXPECT_TRUE(abiertas.empty());
  }
}

TEST_F(ComandosDeActualizacion, UnaDireccionQueNoEsHttpsHaceFallarLaComprobacionSinPreguntar) {
  // The override changes the site's base address, and with it both the site's document and the
  // first feed.
  prueba::Variable http{"ZIDIVUR_DIR_DESCARGAS", "http://descargas.zidivur.invalid"};
  const auto r = prueba::invocar("actualizacion_buscar");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "http://descargas.zidivur.invalid/descargas/latest.json no es una dirección https válida.");
  // The address is rejected before connecting, so not even the valid second feed is asked.
  EXPECT_EQ(tls.total(), 0);
  EXPECT_TRUE(tomar_eventos().empty());
}

// --- Under an AppImage: our updater first --------------------------------------------------------------

const std::string paquete_url = "https://objetos.codigo.zidivur.invalid/v26.12.0/ZidiVur.AppImage";

// Adds an AppImage on disk, a signing key of its own and a feed that offers a signed package, so
// the commands go through the updater first. The own check remains the fallback for a feed without
// this platform.
class ConAppImage : public ComandosDeActualizacion {
 protected:
  ConAppImage() {
    fs::create_directories(carpeta);
    std::ofstream(appimage) << viejo;
    // An unusual mode, so that keeping the old file's permissions can be told apart from any
    // default a new file would get.
    fs::permissions(appimage, fs::perms(0751));
    paquete = "#!/bin/sh\necho nuevo\nexit 0\n";
    // 614,477 bytes in total, chosen to be more than two pieces of 256 KiB and not a multiple of
    // them.
    paquete.resize(600 * 1024 + 77, '#');
  }
  // The feed offers 26.12.0 under `plataforma`, signed by `firmante` with a comment naming `nombrada`.
  void ofrecer(const prueba::ClaveMinisign& firmante, const std::string& plataforma,
               const std::string& nombrada = "26.12.0", Servidas extra = {}, bool sin_largo = false) {
    // The signature covers the package and also a comment that names a version. With `nombrada`
    // different from 26.12.0 the signature is still genuine, and the mismatch with the feed is
    // what must stop the installation.
    const auto firma = firmante.firmar(paquete, prueba::Forma::prehash,
                                       "timestamp:1700000000\tfile:ZidiVur.AppImage\tversion:" + nombrada);
    json::Valor f = json::Valor::object();
    f["version"] = "26.12.0";
    f["notes"] = "Novedades";
    // With the name of another system here, the feed is well formed but has nothing for this
    // machine.
    f["platforms"][plataforma] = {{"url", paquete_url}, {"signature", prueba::a_base64(firma)}};
    // Appended after the caller's entries, so this feed wins over one given in `extra`.
    extra.emplace_back(feed_sitio, doc(json::compacto(f)));
    extra.emplace_back("objetos.codigo.zidivur.invalid/v26.12.0/ZidiVur.AppImage", Servida{200, paquete, "", sin_largo});
    servir(extra);
  }
  std::string leer(const fs::path& r) {
    std::ifstream f(r, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  // A failed update must leave the folder as it was: same bytes, same mode and no temporary file
  // beside the AppImage.
  void esperar_intacta() {
    EXPECT_EQ(leer(appimage), viejo);
    EXPECT_EQ(fs::status(appimage).permissions(), fs::perms(0751));
    EXPECT_EQ(prueba::nombres_en(carpeta), std::vector<std::string>{"ZidiVur.AppImage"});
  }

  const std::string viejo = "#!/bin/sh\necho viejo\n";
  // These members are built in order: the folder, then the path inside it, then the key, and last
  // the variables that publish the path and the key.
  fs::path carpeta = casa / "programas";
  fs::path appimage = carpeta / "ZidiVur.AppImage";
  std::string paquete;
  prueba::ClaveMinisign clave;
  prueba::Variable con_appimage{"APPIMAGE", appimage.string()};
  prueba::Variable con_clave{"ZIDIVUR_CLAVE_ACTUALIZACIONES", clave.base64_publico()};
};

// There is no `descarga` key, which is how a find of the updater differs from `info_26_12`.
const std::string info_paquete = std::string(R"({"version":"26.12.0","actual":")") + actual + R"(","notas":"Novedades"})";

// The whole good path, from the check to the restart, once with the size announced and once
// without it.
TEST_F(ConAppImage, ElPaqueteFirmadoSustituyeLaAppImageYLaAplicacionVuelveAEmpezar) {
  for (const bool sin_largo : {false, true}) {
    SCOPED_TRACE(sin_largo ? "no length announced" : "with its length");
    // The first round replaces the AppImage, so the old content, its mode and the absence of the
    // marker are set up again for the second.
    prueba::escribir(appimage, viejo);
    fs::permissions(appimage, fs::perms(0751));
    fs::remove(marca_actualizando());
    reinicios = ventanas_guardadas = 0;
    olvidar_actualizaciones_pendientes();
    tomar_eventos();
    ofrecer(clave, std::string(actualizador::clave_plataforma), "26.12.0", {}, sin_largo);
    const auto r = prueba::invocar("actualizacion_buscar");
    ASSERT_TRUE(r) << r.error();
    // Our updater's find has no browser address.
    EXPECT_EQ(json::compacto(*r), info_paquete);
    EXPECT_EQ(tomar_eventos(), (std::vector<std::pair<std::string, std::string>>{{"actualizacion", info_paquete}}));
    EXPECT_EQ(json::compacto(*prueba::invocar("actualizacion_pendiente")), info_paquete);
    EXPECT_EQ(tls.cuenta(linux_json), 0);  // the own check is not asked

    const auto instalar = prueba::invocar("actualizacion_instalar");
    ASSERT_TRUE(instalar) << instalar.error();
    EXPECT_EQ(leer(appimage), paquete);
    // The package brings no mode of its own, so this one was taken from the file it replaced.
    EXPECT_EQ(fs::status(appimage).permissions(), fs::perms(0751));
    // The download waits in this same folder under another name; finding one entry shows that it
    // took the AppImage's place and was not copied.
    EXPECT_EQ(prueba::nombres_en(carpeta), std::vector<std::string>{"ZidiVur.AppImage"});
    EXPECT_TRUE(fs::exists(marca_actualizando()));
    EXPECT_EQ(ventanas_guardadas, 1);
    EXPECT_EQ(reinicios, 1);
    EXPECT_TRUE(abiertas.empty());
    // One progress event per piece: the running total and the announced size, or null without one.
    std::uint64_t antes = 0;
    int progresos = 0;
    for (const auto& [evento, datos] : tomar_eventos()) {
      // Other events may be mixed in; the progress ones are all that is measured here.
      if (evento != "actualizacion_progreso")
        continue;
      const auto v = *json::parsear(datos);
      ASSERT_EQ(v.size(), 2u);
      // The total has to grow with each event, so a repeated or empty piece would be noticed.
      EXPECT_GT(v[0].get<std::uint64_t>(), antes);
      antes = v[0].get<std::uint64_t>();
      EXPECT_EQ(v[1], sin_largo ? json::Valor(nullptr) : json::Valor(paquete.size()));
      ++progresos;
    }
    EXPECT_EQ(antes, paquete.size());
    EXPECT_EQ(progresos, 3);  // two of 256 KiB and the rest
  }
}

TEST_F(ConAppImage, UnFalloDeLaDescargaOLaInstalacionDejaLaAppImageSinMarcaNiReinicio) {
  // A valid key that is not the one in the environment, so its signatures are well made but not
  // accepted.
  prueba::ClaveMinisign otra;
  struct Caso {
    const char* nombre;
    std::function<void()> preparar;
    std::string error;            // the start of the failure's text
    std::function<void()> antes;  // between the download and the installation
  };
  // The cases fail at different points: checking the signature, checking the version it names,
  // fetching the package, and putting it in place. The first three end before the windows are
  // saved, the last one after.
  const Caso casos[] = {
      {"signed by another key", [&] { ofrecer(otra, std::string(actualizador::clave_plataforma)); }, "", {}},
      {"signed for another version", [&] { ofrecer(clave, std::string(actualizador::clave_plataforma), "26.11.9"); },
       "", {}},
      {"the package is not there",
       [&] {
         ofrecer(clave, std::string(actualizador::clave_plataforma));
         // Keeps the signed feed and takes the package away. The entry is copied into the argument
         // before `servir` empties the table.
         servir({{feed_sitio, servidas[feed_sitio]}});
       },
       "Download request failed with status: 404", {}},
      {"the downloaded file is gone before the installation",
       [&] { ofrecer(clave, std::string(actualizador::clave_plataforma)); }, "",
       [&] {
         // The waiting download is recognized by this prefix in the AppImage's folder; deleting it
         // leaves the installer with nothing to move.
         for (const auto& e : fs::directory_iterator(carpeta))
           if (e.path().filename().string().starts_with(".ZidiVur.AppImage.nueva-"))
             fs::remove(e.path());
       }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    c.preparar();
    // The hooks are replaced in each round because `guardar_ventanas` runs the case's step. It is
    // called with the package downloaded and verified but not yet installed, which makes it the
    // place to interfere.
    fijar_entorno_actualizacion(
        {.emitir = [this](std::string_view e, const json::Valor& d) {
           std::lock_guard l(m_mundo);
           eventos.emplace_back(std::string(e), json::compacto(d));
         },
         .abrir = [](const std::string&) -> Resultado<void> { return {}; },
         .guardar_ventanas =
             [&] {
               ++ventanas_guardadas;
               if (c.antes)
                 c.antes();
             },
         .reiniciar = [this] { ++reinicios; }});
    // No search comes before it: the installer looks for the update by itself.
    const auto r = prueba::invocar("actualizacion_instalar");
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().empty());
    // An empty `error` asks just for some text, checked above; otherwise the text has to match in
    // full.
    if (!c.error.empty()) {
      EXPECT_EQ(r.error(), c.error);
    }
    esperar_intacta();
    EXPECT_FALSE(fs::exists(marca_actualizando()));
    EXPECT_EQ(reinicios, 0);
    EXPECT_EQ(ventanas_guardadas, c.antes ? 1 : 0);  // saved only once a verified package is waiting
    // Reset for the next case, because the expectation above is per case and the fixture lives
    // through all of them.
    ventanas_guardadas = 0;
  }
}

TEST_F(ConAppImage, UnFeedSinEstaPlataformaPasaALaComprobacionPropiaYSeAbreSuDireccion) {
  // The feed is readable and its package well signed, but for another system. That is not a
  // failure, so the own check gets its turn.
  ofrecer(clave, "windows-x86_64", "26.12.0", {{linux_json, doc(sitio_26_12)}});
  const auto r = prueba::invocar("actualizacion_buscar");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ((*r)["descarga"], descarga_sitio);
  EXPECT_EQ(tls.cuenta(linux_json), 1);
  ASSERT_TRUE(prueba::invocar("actualizacion_instalar"));
  // The installer follows the same fallback: it opens the address and leaves the AppImage alone.
  EXPECT_EQ(abiertas, std::vector<std::string>{descarga_sitio});
  EXPECT_EQ(reinicios, 0);
  esperar_intacta();
  // The package for the other system was on offer and was not downloaded.
  EXPECT_EQ(tls.cuenta("objetos.codigo.zidivur.invalid/v26.12.0/ZidiVur.AppImage"), 0);
}

// Each path fills its own slot: when the feed starts offering this platform's package, the own check's older
// find stays, and the installer looks at it first.
TEST_F(ConAppImage, CadaCaminoLlenaSuHuecoYElInstaladorMiraPrimeroElEnlace) {
  ofrecer(clave, "windows-x86_64", "26.12.0", {{linux_json, doc(sitio_26_12)}});
  ASSERT_TRUE(prueba::invocar("actualizacion_buscar"));
  // This replaces the table, so `descarga_sitio` is no longer in any served document; from now on
  // it exists just in the slot of the first check.
  ofrecer(clave, std::string(actualizador::clave_plataforma));
  const auto r = prueba::invocar("actualizacion_buscar");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(json::compacto(*r), info_paquete);
  // The pending answer prefers our updater's package; the installer prefers the browser address.
  EXPECT_EQ(json::compacto(*prueba::invocar("actualizacion_pendiente")), info_paquete);
  ASSERT_TRUE(prueba::invocar("actualizacion_instalar"));
  // Proof that the older find was kept: the address is opened even though no document offers it
  // now.
  EXPECT_EQ(abiertas, std::vector<std::string>{descarga_sitio});
  EXPECT_EQ(reinicios, 0);
  esperar_intacta();
  // The channel change empties both: nothing is pending until a check finds something again.
  servir({});
  // The check after the change fails with everything at 404, and the slots are empty all the same.
  ASSERT_FALSE(prueba::invocar("actualizacion_canal_cambiar", {{"estables", true}}));
  EXPECT_EQ(prueba::invocar("actualizacion_pendiente"), json::Valor(nullptr));
}

TEST_F(ConAppImage, UnFeedQueNoSeLeeEsElFalloDeLaComprobacion) {
  // A feed with a version but no `platforms` at all, unlike one whose platforms leave ours out.
  // The good site document is there to show that it is not used to cover the failure.
  servir({{feed_sitio, doc(R"({"version":"26.12.0"})")}, {linux_json, doc(sitio_26_12)}});
  const auto r = prueba::invocar("actualizacion_buscar");
  ASSERT_FALSE(r);
  EXPECT_TRUE(tomar_eventos().empty());
  EXPECT_EQ(tls.cuenta(linux_json), 0);  // not the own check: the feed is there but unusable
  EXPECT_EQ(prueba::invocar("actualizacion_pendiente"), json::Valor(nullptr));
}

// --- The background task ------------------------------------------------------------------------------

struct Parar {};

// Runs the endless task on a fake clock. Each time it sleeps, the hook notes the length and the
// requests so far and then changes the surroundings for what follows that wait.
TEST_F(ComandosDeActualizacion, LaTareaDeFondoEsperaSuTurnoYSuRitmo) {
  auto& banderas = potato::banderas();
  // Starts out of view, so that after the first wait the task has a reason to hold back.
  banderas.interfaz_oculta = true;
  servir({});  // every check fails until told otherwise
  reloj::RelojFalso falso;
  std::vector<long> esperas;
  std::vector<int> peticiones;  // requests made before each wait ended
  falso.al_dormir = [&](reloj::Duracion d) {
    // In whole seconds, to compare with the list below.
    esperas.push_back(std::chrono::duration_cast<std::chrono::seconds>(d).count());
    peticiones.push_back(tls.total());
    // The size is the number of the current wait, counting from one. The first wait changes
    // nothing, so after it the page is still hidden.
    switch (esperas.size()) {
      case 2:  // in view, but a game runs
        banderas.interfaz_oculta = false;
        (void)sesiones::juegos_en_marcha().con([](auto& l) { l = {"steam:1"}; });
        break;
      case 3:  // the game ended, a lab test runs
        (void)sesiones::juegos_en_marcha().con([](auto& l) { l.clear(); });
        banderas.bench_en_curso = true;
        break;
      case 4:  // nothing in the way: the check runs and fails
        banderas.bench_en_curso = false;
        break;
      case 5:  // after the failure's wait, the check succeeds
        // This check costs two requests: the site's document gives 404 and the first feed answers
        // with the running version, so neither the second feed nor the code host is asked. That
        // takes the count from 3 to 5.
        servir({{feed_sitio, doc(std::string(R"({"version":")") + actual + R"("})")}});
        break;
      case 6:
        // The task has no end of its own; an exception out of its sleep is how the test gets back
        // control.
        throw Parar{};
    }
  };
  EXPECT_THROW(tareas::bloquear_en(actualizar_en_segundo_plano()), Parar);
  // The hook refers to local variables, so it is removed as soon as the task is over.
  falso.al_dormir = nullptr;
  // Three seconds at the start, 30 after each of the three turns held back (hidden page, game, lab
  // test), 300 after the failed check and 1800 after the good one.
  EXPECT_EQ(esperas, (std::vector<long>{3, 30, 30, 30, 300, 1800}));
  // Nothing is asked while the page is out of view, a game or a lab test runs; a failed check asks the
  // two feeds and the site's document once each.
  EXPECT_EQ(peticiones, (std::vector<int>{0, 0, 0, 0, 3, 5}));
  // Only the good check tells the page; the task never opens nor installs anything.
  EXPECT_EQ(tomar_eventos(), (std::vector<std::pair<std::string, std::string>>{{"actualizacion", "null"}}));
  EXPECT_TRUE(abiertas.empty());
  EXPECT_EQ(reinicios, 0);
}

// --- News ---------------------------------------------------------------------------------------------

TEST_F(ComandosDeActualizacion, LasNovedadesNoEsperanAlEnvioYMuestranLaComprobacion) {
  // With no games in it, the contribution thread must receive a list of length zero.
  tiendas::Biblioteca biblioteca;  // empty
  comandos::registrar_estado(biblioteca);
  registrar_comandos_novedades();
  // `version` is the expected JSON text. A failed check and one that finds nothing both give null
  // there, so `version_error` is what tells them apart.
  struct Caso {
    const char* nombre;
    Servidas servidas;
    std::string version;
    bool version_error;
    bool sin_datos = false;
  };
  const Caso casos[] = {
      {"a failed check", {}, "null", true},
      {"an update", {{linux_json, doc(sitio_26_12)}, {feed_sitio, doc(R"({"notes":"N"})")}}, info_26_12, false},
      {"no update", {{feed_sitio, doc(std::string(R"({"version":")") + actual + R"("})")}}, "null", false},
      // Without a data folder the database cannot be checked: `bd` is null, the version check still runs.
      {"no data folder", {{feed_sitio, doc(std::string(R"({"version":")") + actual + R"("})")}}, "null", false,
       true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    servir(c.servidas);
    // Left empty in the other cases; when filled, they last until the end of the round and hide
    // the fixture's folders for that time.
    std::optional<prueba::Variable> sin_home, sin_xdg;
    if (c.sin_datos) {
      sin_home.emplace("HOME", std::nullopt);
      sin_xdg.emplace("XDG_DATA_HOME", std::nullopt);
    }
    // The contribution thread stays blocked until the answer is in: the command does not wait for it.
    auto suelta = std::make_shared<std::promise<void>>();
    // Both promises are shared with the thread, which may still be using them when this round is
    // over.
    auto llamada = std::make_shared<std::promise<std::size_t>>();
    fijar_hilo_novedades([suelta, llamada](std::vector<json::Valor> juegos) {
      llamada->set_value(juegos.size());
      // Blocks until the test has its answer. A command that waited for this thread would hang on
      // the call below.
      suelta->get_future().wait();
    });
    const auto r = prueba::invocar("buscar_novedades");
    // Released before the assertions, so that a failed one does not leave the thread blocked.
    suelta->set_value();
    ASSERT_TRUE(r) << r.error();
    auto f = llamada->get_future();
    // A limit on the wait, so a thread that was not started makes the test fail instead of
    // hanging.
    ASSERT_EQ(f.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(f.get(), 0u);
    std::vector<std::string> claves;
    for (const auto& [k, _] : r->items())
      claves.push_back(k);
    // Compared as a list because the order of the keys is pinned too.
    EXPECT_EQ(claves, (std::vector<std::string>{"version", "version_error", "envio", "bd", "bd_nombre"}));
    EXPECT_EQ(json::compacto((*r)["version"]), c.version);
    EXPECT_EQ((*r)["version_error"], c.version_error);
    EXPECT_EQ((*r)["envio"], "");
    // Either value is accepted, because this test does not prepare a database; null is demanded
    // further down, where there is no data folder.
    EXPECT_TRUE((*r)["bd"].is_null() || (*r)["bd"].is_boolean());
    EXPECT_TRUE((*r)["bd_nombre"].is_string());
    if (c.sin_datos) {
      EXPECT_TRUE((*r)["bd"].is_null());
      EXPECT_EQ((*r)["bd_nombre"], "");
    }
  }
  // Removes the test's hook, which would otherwise stay for the tests that follow.
  fijar_hilo_novedades({});
}

}  // namespace
}  // namespace zidivur::app
