// The cloud stand-ins themselves, spoken to with cpp-httplib's client under the providers' real host names
// and the test authority: what later cloud tests rely on (tags, sessions, pages, tokens, faults) must hold.
#include <gtest/gtest.h>
#include <httplib.h>

#include <ctime>
#include <functional>
#include <memory>
#include <thread>

#include "doble_nube.h"

namespace zidivur::prueba::nube {
namespace {
using namespace std::chrono_literals;

class Dobles : public testing::Test {
 protected:
  // Runs once before the first test, so openssl makes one authority for the suite and not one per
  // test.
  static void SetUpTestSuite() { autoridad = new Autoridad(); }
  static void TearDownTestSuite() { delete autoridad; }

  // A copy of the reply that outlives the client that received it. A connection dropped without an
  // answer leaves every member at its default, which is how a `caida` fault is recognised.
  struct Respuesta {
    int estado = 0;  // 0: no answer
    std::string cuerpo;
    httplib::Headers cabeceras;
    // A missing header and an empty one both read as an empty text. httplib compares header names
    // without regard to case.
    std::string cabecera(const char* n) const {
      const auto it = cabeceras.find(n);
      return it == cabeceras.end() ? std::string() : it->second;
    }
  };

  // One request to `anfitrion` (a real provider name) at the stand-in's port, trusting only the test's authority.
  static Respuesta pedir(const DobleNube& d, const std::string& metodo, const std::string& anfitrion,
                         const std::string& destino, httplib::Headers cabeceras = {}, std::string cuerpo = {}) {
    // The client is given the real name so that the certificate is checked against it; the address
    // map on the next line changes just where the connection goes.
    httplib::SSLClient c(anfitrion, d.puerto());
    c.set_hostname_addr_map({{anfitrion, "127.0.0.1"}});
    c.set_ca_cert_path(autoridad->pem().string());
    c.enable_server_certificate_verification(true);
    c.set_url_encode(false);
    // Bodies are handed over as sent, so the tests compare the very bytes of the answer.
    c.set_decompress(false);
    httplib::Request q;
    q.method = metodo;
    q.path = destino;
    q.headers = std::move(cabeceras);
    q.body = std::move(cuerpo);
    // An empty Authorization given by the test means "send none".
    if (!q.has_header("Authorization"))
      q.headers.emplace("Authorization", "Bearer token-prueba");
    else if (q.get_header_value("Authorization").empty())
      q.headers.erase("Authorization");
    // The result is false when no HTTP answer arrived, for instance after a refused certificate or
    // a closed connection; an error status such as 404 is still a result.
    auto r = c.send(q);
    if (!r)
      return {};
    return {r->status, r->body, r->headers};
  }
  // A body that is not JSON gives a null value here, so the mistake shows at the caller's look-up
  // or expectation.
  static json::Valor json_de(const Respuesta& r) { return json::parsear(r.cuerpo).value_or(json::Valor()); }

  // A pointer, because constructing the object would run openssl during static initialisation;
  // `SetUpTestSuite` fills it before any test uses it.
  static inline Autoridad* autoridad = nullptr;
};

constexpr const char* graph = "graph.microsoft.com";
constexpr const char* dbx_api = "api.dropboxapi.com";
constexpr const char* dbx_contenido = "content.dropboxapi.com";
constexpr const char* google = "www.googleapis.com";
// Graph addresses a file by path between two colons: this prefix opens the path and the caller
// closes it, as in "approot:/ZidiVur/a:/content". Without a closing colon the request is for the
// item's metadata.
constexpr const char* item = "/v1.0/me/drive/special/approot:/ZidiVur/";

// Uploads "bytes" under "Mi juego/a.zip" the simple way, then downloads it with its tag: the tag seen by the
// client is the stand-in's, the content and the "Date" skew are those set.
TEST_F(Dobles, IdaYVueltaConEtiquetaPorProveedor) {
  struct Caso {
    Proveedor p;
    std::function<Respuesta(DobleNube&, const std::string&)> subir;
    std::function<std::pair<Respuesta, std::string>(DobleNube&)> bajar;  // reply and tag seen
  };
  const Caso casos[] = {
      {Proveedor::onedrive,
       [](DobleNube& d, const std::string& b) {
         return pedir(d, "PUT", graph, std::string(item) + "Mi%20juego/a.zip:/content", {}, b);
       },
       [](DobleNube& d) {
         // The tag comes from a metadata request before the download. Nothing writes in between,
         // so tag and content belong to the same version.
         const auto meta = pedir(d, "GET", graph, std::string(item) + "Mi%20juego/a.zip?$select=eTag");
         return std::pair{pedir(d, "GET", graph, std::string(item) + "Mi%20juego/a.zip:/content"),
                          json_de(meta).value("eTag", "")};
       }},
      {Proveedor::dropbox,
       [](DobleNube& d, const std::string& b) {
         return pedir(d, "POST", dbx_contenido, "/2/files/upload",
                      {{"Content-Type", "application/octet-stream"},
                       {"Dropbox-API-Arg", R"({"path":"/ZidiVur/Mi juego/a.zip","mode":"overwrite","mute":true})"}},
                      b);
       },
       [](DobleNube& d) {
         // Dropbox needs no second request: the file's metadata, "rev" included, comes with the
         // content in the "Dropbox-API-Result" header.
         auto r = pedir(d, "POST", dbx_contenido, "/2/files/download",
                        {{"Dropbox-API-Arg", R"({"path":"/ZidiVur/Mi juego/a.zip"})"}});
         const auto meta = json::parsear(r.cabecera("Dropbox-API-Result")).value_or(json::Valor());
         return std::pair{r, meta.value("rev", "")};
       }},
      {Proveedor::google,
       [](DobleNube& d, const std::string& b) {
         // An existing file is replaced with one media PATCH.
         if (d.existe("Mi juego/a.zip")) {
           // Goes down by ids from the root through "Corvalen ZidiVur" and "Mi juego" to the file.
           // Taking the first child each time works because this test puts a single object at each
           // level.
           const auto id = d.hijos_drive(d.hijos_drive(d.hijos_drive("root").at(0)).at(0)).at(0);
           return pedir(d, "PATCH", google, "/upload/drive/v3/files/" + id + "?uploadType=media", {}, b);
         }
         // Folder "Corvalen ZidiVur", then "Mi juego" in it, then a resumable creation and its one PUT.
         std::string padre = "root";
         // Each reply's id becomes the parent of the next object: the first folder goes under
         // "root", the second under the first, and the file below goes into the second.
         for (const char* nombre : {"Corvalen ZidiVur", "Mi juego"}) {
           json::Valor c = {{"name", nombre}, {"mimeType", "application/vnd.google-apps.folder"}, {"parents", {padre}}};
           padre = json_de(pedir(d, "POST", google, "/drive/v3/files?fields=id", {{"Content-Type", "application/json"}},
                                 json::compacto(c)))
                       .value("id", "");
         }
         json::Valor a = {{"name", "a.zip"}, {"parents", {padre}}};
         // This request carries just the metadata and the announced size; the bytes go to the
         // session address returned in "Location".
         const auto inicio =
             pedir(d, "POST", google, "/upload/drive/v3/files?uploadType=resumable",
                   {{"Content-Type", "application/json"}, {"X-Upload-Content-Length", std::to_string(b.size())}},
                   json::compacto(a));
         const auto loc = inicio.cabecera("Location");
         EXPECT_EQ(loc.rfind("https://www.googleapis.com/upload/drive/v3/files?", 0), 0u) << loc;
         // `pedir` takes host and target apart, so the address is cut at "/upload". The empty
         // Authorization makes this PUT go out without the token: the session address is enough to
         // identify the upload.
         return pedir(d, "PUT", google, loc.substr(loc.find("/upload")), {{"Authorization", ""}}, b);
       },
       [](DobleNube& d) {
         const auto padre = d.hijos_drive(d.hijos_drive("root").at(0)).at(0);
         // Decoded, this reads: name = 'a.zip' and '<padre>' in parents and trashed = false. "+"
         // stands for a space, "%3D" for "=" and "%27" for the apostrophe.
         const auto q = "name+%3D+%27a.zip%27+and+%27" + padre + "%27+in+parents+and+trashed+%3D+false";
         const auto id = json_de(pedir(d, "GET", google,
                                       "/drive/v3/files?q=" + q + "&fields=files(id)&orderBy=createdTime&pageSize=10"))
                             .at("files")
                             .at(0)
                             .value("id", "");
         // The look-up has a text as its default, so "version" is expected as a JSON string and
         // can be compared directly with `etiqueta`.
         const auto v = json_de(pedir(d, "GET", google, "/drive/v3/files/" + id + "?fields=version"));
         return std::pair{pedir(d, "GET", google, "/drive/v3/files/" + id + "?alt=media"), v.value("version", "")};
       }},
  };
  // The space after \x04 also ends the escape: a "c" right behind it would be read as one more hex
  // digit. The text is 10 bytes long, a size the log check below relies on.
  const std::string bytes = "PK\x03\x04 copia";
  for (const auto& c : casos) {
    SCOPED_TRACE(static_cast<int>(c.p));
    DobleNube d(c.p, *autoridad);
    // Set before the first request, so every answer of this round carries the shifted clock.
    d.fijar_desfase(3600s);
    const auto subida = c.subir(d, bytes);
    // A range and not one status, because a creation may answer 200 or 201 depending on the
    // provider.
    ASSERT_GE(subida.estado, 200);
    ASSERT_LT(subida.estado, 300) << subida.cuerpo;
    EXPECT_EQ(d.contenido("Mi juego/a.zip"), bytes);
    // The download uses the provider's protocol, while `contenido` and `etiqueta` look straight
    // into the drive, so the two views are checked against each other.
    const auto [r, etiqueta] = c.bajar(d);
    EXPECT_EQ(r.estado, 200) << r.cuerpo;
    EXPECT_EQ(r.cuerpo, bytes);
    EXPECT_FALSE(etiqueta.empty());
    EXPECT_EQ(d.etiqueta("Mi juego/a.zip"), etiqueta);
    // Writing again moves the tag on.
    ASSERT_LT(c.subir(d, bytes + "2").estado, 300);
    // The second upload has different bytes under the same name. For Google it goes through the
    // PATCH branch, since the file now exists.
    EXPECT_NE(d.etiqueta("Mi juego/a.zip"), etiqueta);
    // The "Date" header carries the skew.
    std::tm tm{};
    ASSERT_TRUE(strptime(r.cabecera("Date").c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm)) << r.cabecera("Date");
    // `timegm` reads the broken-down time as UTC, which is what the header states; `mktime` would
    // add the machine's time zone. The 5 seconds allow for the time between the answer and this
    // line.
    EXPECT_NEAR(static_cast<double>(timegm(&tm) - std::time(nullptr)), 3600, 5);
    // The log has every request, the body's size and hash, and never the token.
    const auto vistas = d.registro();
    ASSERT_FALSE(vistas.empty());
    // The first upload is found by its 10 bytes: the other requests have no body, a longer JSON
    // one, or the 11 bytes of the second upload.
    const auto& primera_con_cuerpo =
        *std::find_if(vistas.begin(), vistas.end(), [&](const PeticionVista& v) { return v.tamano == bytes.size(); });
    EXPECT_EQ(primera_con_cuerpo.sha256, sha256_hex(bytes));
    for (const auto& v : vistas)
      EXPECT_NE(v.cabecera("Authorization").value_or(""), "Bearer token-prueba") << v.destino;
  }
}

// A 20-byte file goes up in chunks of 8, 8 and 4 bytes to the session's own host, then comes back
// directly and through a redirect. Neither the upload address nor the download address may receive
// the Bearer token.
TEST_F(Dobles, SesionDeOneDriveEnTrozosConsecutivosSinAutorizacion) {
  DobleNube d(Proveedor::onedrive, *autoridad);
  d.fijar_limite_memoria(8);  // the file goes through the stand-in's spill to disk
  const auto s =
      pedir(d, "POST", graph, std::string(item) + "g/grande.zip:/createUploadSession",
            {{"Content-Type", "application/json"}}, R"({"item":{"@microsoft.graph.conflictBehavior":"replace"}})");
  ASSERT_EQ(s.estado, 200) << s.cuerpo;
  const auto url = json_de(s).value("uploadUrl", "");
  ASSERT_EQ(url.rfind("https://api.onedrive.com/", 0), 0u) << url;
  // Keeps the path and query of the address, since the host is passed to `pedir` separately.
  const auto ruta = url.substr(std::string("https://api.onedrive.com").size());
  const std::string datos = "0123456789abcdefghij";
  // "Content-Range" names the first and last byte, both included, and the total: `trozo(8, 8)`
  // sends "bytes 8-15/20". The default `extra` leaves the token out.
  const auto trozo = [&](std::size_t a, std::size_t n, httplib::Headers extra = {{"Authorization", ""}}) {
    extra.emplace("Content-Range",
                  "bytes " + std::to_string(a) + "-" + std::to_string(a + n - 1) + "/" + std::to_string(datos.size()));
    return pedir(d, "PUT", "api.onedrive.com", ruta, extra, datos.substr(a, n)).estado;
  };
  struct Paso {
    const char* que;
    std::size_t desde, largo;
    int estado;
  };
  // The order matters, as each step builds on the session the previous ones left. After bytes 0-7
  // the session expects byte 8, so starting at 12 or again at 0 gets 416 without spoiling the
  // session. Bytes 16-19 reach the total of 20 and commit the file.
  const Paso pasos[] = {
      {"first chunk", 0, 8, 202},    {"a gap is refused", 12, 8, 416},       {"a repeated range is refused", 0, 8, 416},
      {"the next chunk", 8, 8, 202}, {"the last chunk commits", 16, 4, 201},
  };
  for (const auto& p : pasos)
    EXPECT_EQ(trozo(p.desde, p.largo), p.estado) << p.que;
  EXPECT_EQ(d.contenido("g/grande.zip"), datos);
  EXPECT_EQ(d.sha256("g/grande.zip"), sha256_hex(datos));
  // Served back from its chunks; with Graph's redirect, only to a request that left the token behind.
  EXPECT_EQ(pedir(d, "GET", graph, std::string(item) + "g/grande.zip:/content").cuerpo, datos);
  d.fijar_descargas_redirigidas(true);
  // The 302 is seen as such because httplib does not follow redirects unless told to, and `pedir`
  // does not ask for it.
  const auto r302 = pedir(d, "GET", graph, std::string(item) + "g/grande.zip:/content");
  ASSERT_EQ(r302.estado, 302);
  const auto destino = r302.cabecera("Location").substr(std::string("https://api.onedrive.com").size());
  EXPECT_EQ(pedir(d, "GET", "api.onedrive.com", destino, {{"Authorization", ""}}).cuerpo, datos);
  // Same address, but with the default token that `pedir` adds when no Authorization is given.
  EXPECT_EQ(pedir(d, "GET", "api.onedrive.com", destino).estado, 400);

  // A chunk that carries the Bearer token to the upload address is a client mistake.
  const auto otra = json_de(pedir(d, "POST", graph, std::string(item) + "g/b.zip:/createUploadSession",
                                  {{"Content-Type", "application/json"}},
                                  R"({"item":{"@microsoft.graph.conflictBehavior":"replace"}})"))
                        .value("uploadUrl", "");
  // The range 0-3 of 4 fits the four bytes sent and the session is fresh, so the token is the one
  // thing wrong with this request.
  const auto r = pedir(d, "PUT", "api.onedrive.com", otra.substr(otra.find("/sesion")),
                       {{"Content-Range", "bytes 0-3/4"}}, "abcd");
  EXPECT_EQ(r.estado, 400) << r.cuerpo;
}

// Each request of a Dropbox session states the offset it continues from, which must equal the
// bytes received so far. The test goes from 0 to 5 to 10, with one wrong offset in between.
TEST_F(Dobles, SesionDeDropboxConDesplazamientos) {
  DobleNube d(Proveedor::dropbox, *autoridad);
  const httplib::Headers octetos = {{"Content-Type", "application/octet-stream"}};
  // Works on a copy, so `octetos` stays free of an argument header for the next call.
  const auto con_arg = [&](const std::string& arg) {
    auto h = octetos;
    h.emplace("Dropbox-API-Arg", arg);
    return h;
  };
  const auto s = pedir(d, "POST", dbx_contenido, "/2/files/upload_session/start", con_arg(R"({"close": false})"));
  ASSERT_EQ(s.estado, 200) << s.cuerpo;
  const auto id = json_de(s).value("session_id", "");
  const auto anexar = [&](std::uint64_t offset, const std::string& b) {
    json::Valor a = {{"cursor", {{"session_id", id}, {"offset", offset}}}, {"close", false}};
    return pedir(d, "POST", dbx_contenido, "/2/files/upload_session/append_v2", con_arg(json::compacto(a)), b);
  };
  EXPECT_EQ(anexar(0, "hola ").estado, 200);
  // The session holds the 5 bytes of "hola ", so offset 3 is refused and the answer names 5 as the
  // right one. "xx" must not be kept: the next append at 5 succeeds and the final content lacks
  // it.
  const auto mal = anexar(3, "xx");
  EXPECT_EQ(mal.estado, 409);
  EXPECT_EQ(json_de(mal)["error"].value("correct_offset", 0), 5);
  EXPECT_EQ(anexar(5, "mundo").estado, 200);
  // Finishing sends no bytes here, so its offset is the total, 5 + 5 = 10. The file gets its name
  // only now, from "commit".
  json::Valor fin = {{"cursor", {{"session_id", id}, {"offset", 10}}},
                     {"commit", {{"path", "/ZidiVur/año/b.zip"}, {"mode", "overwrite"}, {"mute", true}}}};
  // The path's "ñ" travels as \u00f1: the header stays ASCII.
  const auto r = pedir(d, "POST", dbx_contenido, "/2/files/upload_session/finish", con_arg(fin.dump(-1, ' ', true)));
  EXPECT_EQ(r.estado, 200) << r.cuerpo;
  EXPECT_EQ(d.contenido("año/b.zip"), "hola mundo");
  // The same argument with raw UTF-8 is not header-safe.
  const auto crudo = pedir(d, "POST", dbx_contenido, "/2/files/upload",
                           con_arg(R"({"path":"/ZidiVur/año/c.zip","mode":"overwrite","mute":true})"), "x");
  // The encoding of "ñ" is what this checks: path, mode and content type have the same form as in
  // accepted uploads.
  EXPECT_EQ(crudo.estado, 400);
}

TEST_F(Dobles, ListadosPorPaginas) {
  DobleNube dbx(Proveedor::dropbox, *autoridad);
  // Six entries lie directly in "j": five files and the folder "Huecos". The file inside "Huecos"
  // must not show, since the listing does not go down into folders.
  for (const char* n : {"j/1.zip", "j/2.zip", "j/3.zip", "j/4.zip", "j/5.zip", "j/Huecos/Hueco 1.zip"})
    dbx.poner(n, "x");
  // Smaller than the "limit" of 2000 the client asks for, so this size rules: six entries make
  // three pages.
  dbx.fijar_tamano_pagina(2);
  const httplib::Headers js = {{"Content-Type", "application/json"}};
  auto r = pedir(dbx, "POST", dbx_api, "/2/files/list_folder", js, R"({"path":"/ZidiVur/j","limit":2000})");
  std::vector<std::string> vistos;
  int paginas = 1;
  while (true) {
    ASSERT_EQ(r.estado, 200) << r.cuerpo;
    // Kept in a variable because the loop iterates over a part of it; a temporary would be
    // destroyed before the first pass.
    const auto v = json_de(r);
    for (const auto& e : v["entries"])
      vistos.push_back(e.value(".tag", "") + ":" + e.value("name", ""));
    // This flag ends the listing, not a short page: the third page is as full as the others.
    if (!v.value("has_more", false))
      break;
    ++paginas;
    // The cursor alone carries the listing on, so neither path nor limit is repeated. Each page's
    // own cursor is used for the next request.
    r = pedir(dbx, "POST", dbx_api, "/2/files/list_folder/continue", js,
              json::compacto({{"cursor", v.value("cursor", "")}}));
  }
  EXPECT_EQ(paginas, 3);
  EXPECT_EQ(vistos, (std::vector<std::string>{"file:1.zip", "file:2.zip", "file:3.zip", "file:4.zip", "file:5.zip",
                                              "folder:Huecos"}));
  // A missing folder is 409 at Dropbox, whereas OneDrive answers 404 for it below.
  EXPECT_EQ(pedir(dbx, "POST", dbx_api, "/2/files/list_folder", js, R"({"path":"/ZidiVur/nada","limit":2000})").estado,
            409);

  // OneDrive answers one page; folders come without "file".
  DobleNube od(Proveedor::onedrive, *autoridad);
  od.poner("j/1.zip", "abc");
  od.poner("j/Huecos/Hueco 1.zip", "x");
  const auto l = json_de(pedir(od, "GET", graph, std::string(item) + "j:/children?$select=name,size,file&$top=999"));
  // Asserted, because the lines below index both elements.
  ASSERT_EQ(l["value"].size(), 2u);
  EXPECT_EQ(l["value"][0].value("size", 0), 3);
  EXPECT_TRUE(l["value"][0].contains("file"));
  EXPECT_FALSE(l["value"][1].contains("file"));
  EXPECT_EQ(pedir(od, "GET", graph, std::string(item) + "nada:/children?$select=name,size,file&$top=999").estado, 404);
}

// Google Drive's few queries: by name (quoted, escaped) and kind in one folder, oldest first, and moves.
TEST_F(Dobles, DriveBuscaPorNombreEnOrdenDeCreacionYMueve) {
  DobleNube d(Proveedor::google, *autoridad);
  // Two folders of the same name in the same place, which Drive allows; the first made is the
  // older. The file after them has that name too, so only the kind tells it apart.
  const auto vieja = d.crear_objeto_drive("Corvalen ZidiVur", "root", true);
  const auto nueva = d.crear_objeto_drive("Corvalen ZidiVur", "root", true);
  const auto archivo = d.crear_objeto_drive("Corvalen ZidiVur", "root", false, "no soy carpeta");
  const auto juego = d.crear_objeto_drive("Assassin's Creed", nueva, true);
  const auto copia = d.crear_objeto_drive("c.zip", nueva, false, "12345");
  // Encodes every byte that is not a letter or digit: the apostrophe, 0x27, becomes "%27" and a
  // space "%20". The bytes are taken as unsigned because `isalnum` is undefined for negative
  // values.
  const auto cod = [](const std::string& t) {
    std::string r;
    for (unsigned char c : t)
      r += std::isalnum(c) ? std::string(1, static_cast<char>(c))
                           : "%" + std::string(1, "0123456789ABCDEF"[c >> 4]) + "0123456789ABCDEF"[c & 15];
    return r;
  };
  // Joins id, name and size of each file into one text, with absent fields empty. So "files(id)"
  // yields plain ids, while "files(name,size)" yields "c.zip5" for a 5-byte "c.zip".
  const auto ids = [&](const std::string& q, const char* campos = "files(id)",
                       const char* resto = "&orderBy=createdTime&pageSize=10") {
    const auto r = pedir(d, "GET", google, "/drive/v3/files?q=" + cod(q) + "&fields=" + campos + resto);
    std::vector<std::string> v;
    // An answer without "files", such as a refused query, counts as an empty list, so the 400 case
    // can be compared like the others.
    const auto j = json_de(r).value("files", json::Valor::array());
    for (const auto& f : j)
      v.push_back(f.value("id", "") + f.value("name", "") + f.value("size", ""));
    return std::pair{r.estado, v};
  };
  const std::string carpetas = " and mimeType = 'application/vnd.google-apps.folder'";
  struct Caso {
    const char* que;
    std::string q;
    std::pair<int, std::vector<std::string>> esperado;
  };
  // In the escaped case the C++ text \\' sends a backslash and an apostrophe, which Drive's query
  // syntax reads as a literal apostrophe. The last case looks for "c.zip" in the older folder
  // while the file lies in the newer one: an empty list with 200, not an error.
  const Caso casos[] = {
      {"folders of a name, oldest first",
       "name = 'Corvalen ZidiVur' and 'root' in parents and trashed = false" + carpetas,
       {200, {vieja, nueva}}},
      {"any kind of a name",
       "name = 'Corvalen ZidiVur' and 'root' in parents and trashed = false",
       {200, {vieja, nueva, archivo}}},
      {"an escaped apostrophe",
       "name = 'Assassin\\'s Creed' and '" + nueva + "' in parents and trashed = false" + carpetas,
       {200, {juego}}},
      {"an apostrophe left bare is a bad query",
       "name = 'Assassin's Creed' and '" + nueva + "' in parents and trashed = false",
       {400, {}}},
      {"another folder holds nothing of that name",
       "name = 'c.zip' and '" + vieja + "' in parents and trashed = false",
       {200, {}}},
  };
  for (const auto& c : casos)
    EXPECT_EQ(ids(c.q), c.esperado) << c.que;
  // The listing of files leaves folders out and gives sizes as text.
  EXPECT_EQ(ids("'" + nueva + "' in parents and trashed = false and mimeType != 'application/vnd.google-apps.folder'",
                "files(name,size)", "&pageSize=1000"),
            (std::pair<int, std::vector<std::string>>{200, {"c.zip5"}}));
  // A move names the old parent; the wrong one is refused.
  const auto mover = [&](const std::string& de) {
    return pedir(d, "PATCH", google, "/drive/v3/files/" + copia + "?addParents=" + vieja + "&removeParents=" + de,
                 {{"Content-Type", "application/json"}}, "{}")
        .estado;
  };
  // The wrong parent is tried first, while the file still lies in `nueva`. The refusal must leave
  // it there, or the correct move on the next line would fail.
  EXPECT_EQ(mover(vieja), 400);
  EXPECT_EQ(mover(nueva), 200);
  EXPECT_EQ(d.hijos_drive(vieja), std::vector<std::string>{copia});
  EXPECT_EQ(d.contenido("c.zip"), "12345");  // names resolve through the oldest folder
}

// A write on a stale tag is refused with each provider's answer for it.
TEST_F(Dobles, EtiquetaViejaRechazada) {
  struct Caso {
    Proveedor p;
    std::function<int(DobleNube&, const std::string& etiqueta)> escribir;
    int estado;
  };
  const Caso casos[] = {
      {Proveedor::onedrive,
       [](DobleNube& d, const std::string& t) {
         return pedir(d, "PUT", graph, std::string(item) + "sincronizacion.json:/content", {{"If-Match", t}}, "{}")
             .estado;
       },
       412},
      {Proveedor::dropbox,
       [](DobleNube& d, const std::string& t) {
         // The "update" mode names the revision the write is based on. With "autorename" false a
         // conflict is refused and not stored under another name.
         json::Valor a = {{"path", "/ZidiVur/sincronizacion.json"},
                          {"mode", {{".tag", "update"}, {"update", t}}},
                          {"autorename", false},
                          {"mute", true}};
         return pedir(d, "POST", dbx_contenido, "/2/files/upload",
                      {{"Content-Type", "application/octet-stream"}, {"Dropbox-API-Arg", json::compacto(a)}}, "{}")
             .estado;
       },
       409},
  };
  for (const auto& c : casos) {
    DobleNube d(c.p, *autoridad);
    d.poner("sincronizacion.json", "{\"version\":1}");
    // Read once and used for both writes: the first one moves the tag on, which makes this value
    // stale for the second.
    const auto vieja = *d.etiqueta("sincronizacion.json");
    EXPECT_EQ(c.escribir(d, vieja), 200) << static_cast<int>(c.p);
    EXPECT_EQ(c.escribir(d, vieja), c.estado) << static_cast<int>(c.p);
    EXPECT_EQ(d.contenido("sincronizacion.json"), "{}");
  }
  // Create-only writes meet a file that appeared meanwhile.
  DobleNube od(Proveedor::onedrive, *autoridad);
  od.poner("sincronizacion.json", "{}");
  // "conflictBehavior=fail" asks for creation only, so a file that already exists gives 409,
  // unlike the 412 of a stale "If-Match".
  EXPECT_EQ(pedir(od, "PUT", graph,
                  std::string(item) + "sincronizacion.json:/content?@microsoft.graph.conflictBehavior=fail", {}, "{}")
                .estado,
            409);
}

// Every round queues two faults and checks that a request takes just the one that matches it,
// once.
TEST_F(Dobles, FallaDeUnSoloUso) {
  DobleNube d(Proveedor::onedrive, *autoridad);
  d.poner("a", "x");
  const auto ruta = std::string(item) + "a:/content";
  struct Caso {
    Falla f;
    int estado;  // of the first request; the second gets the normal 200
  };
  // The piece "/a:" matches the path ".../ZidiVur/a:/content". The dropped connection is seen as
  // status 0, and the delay without a status still gives the normal 200.
  const Caso casos[] = {
      {{.metodo = "GET", .ruta = "/a:", .estado = 429, .reintentar_tras = 7}, 429},
      {{.ruta = "/a:", .estado = 507}, 507},
      {{.metodo = "GET", .caida = true}, 0},
      {{.ruta = "a:/content", .retraso = 50ms}, 200},
  };
  for (const auto& c : casos) {
    // Queued ahead of the case's fault, so the GET has to pass over it to reach its own.
    d.fallar({.metodo = "PUT", .estado = 500});  // does not match a GET and stays queued
    d.fallar(c.f);
    const auto primera = pedir(d, "GET", graph, ruta);
    EXPECT_EQ(primera.estado, c.estado);
    if (c.estado == 429)
      EXPECT_EQ(primera.cabecera("Retry-After"), "7");
    const auto segunda = pedir(d, "GET", graph, ruta);
    EXPECT_EQ(segunda.estado, 200);
    // What remains is the PUT fault. The PUT on the next line takes it, so the following round
    // starts with an empty queue.
    EXPECT_EQ(d.fallas_pendientes(), 1u);
    EXPECT_EQ(pedir(d, "PUT", graph, ruta, {}, "y").estado, 500);
    d.poner("a", "x");
  }
  // A held request waits for soltar().
  d.fallar({.retener = true});
  // `pedir` blocks until the answer arrives, so the held request needs its own thread while this
  // one releases it.
  std::thread t([&] { EXPECT_EQ(pedir(d, "GET", graph, ruta).estado, 200); });
  // Has to come before `soltar`, which frees just the requests held at that moment. Released too
  // early, the request would be held afterwards and `join` would not return.
  EXPECT_TRUE(d.esperar_retenida(5s));
  d.soltar();
  t.join();
}

// A distant server, as the sync benchmark asks for: every answer waits the delay, and bodies in both directions
// share the line, two uploads at once taking as long as their sum at the rate. Lower bounds only: a loaded
// machine may make it slower, never faster. The bytes pass unchanged.
TEST_F(Dobles, RetrasoYLineaCompartida) {
  DobleNube d(Proveedor::dropbox, *autoridad);
  const auto subir = [&](const std::string& nombre, const std::string& bytes) {
    // The name is pasted into the JSON as it is, so it must be ASCII and need no escaping.
    return pedir(d, "POST", dbx_contenido, "/2/files/upload",
                 {{"Content-Type", "application/octet-stream"},
                  {"Dropbox-API-Arg", R"({"path":"/ZidiVur/)" + nombre + R"(","mode":"overwrite","mute":true})"}},
                 bytes);
  };
  using Reloj = std::chrono::steady_clock;
  // Uses the steady clock, so an adjustment of the system time cannot distort the measurement.
  const auto durante = [](const std::function<void()>& f) {
    const auto t0 = Reloj::now();
    f();
    return Reloj::now() - t0;
  };

  // Three requests one after the other wait 3 × 40 ms, hence the bound of 120 ms.
  d.fijar_retraso(40ms);
  EXPECT_GE(durante([&] {
              for (int i = 0; i < 3; ++i)
                EXPECT_EQ(subir("r.bin", "x").estado, 200);
            }),
            120ms);
  // Switched off again, so the measurements below show the line's rate alone.
  d.fijar_retraso(0ms);

  // 16 MiB/s: 2 × 2 MiB up at once take 0.25 s of line, 2 MiB down 0.125 s (less the 5 ms burst each).
  d.fijar_ancho_de_banda(16u << 20);
  std::string a(2u << 20, '\0'), b(2u << 20, '\0');
  // The product alone repeats every 256 bytes, so a lost or swapped block could go unnoticed. The
  // shifted term changes the pattern every 512 bytes in `a` and every 2048 in `b`.
  for (std::size_t i = 0; i < a.size(); ++i)
    a[i] = static_cast<char>(i * 131 + (i >> 9)), b[i] = static_cast<char>(i * 7 + (i >> 11));
  EXPECT_GE(durante([&] {
              // One upload runs in a second thread and the other in this one, so both compete for
              // the line. With a cap per connection they would finish together after about 125 ms
              // and miss the 240 ms bound.
              std::thread otra([&] { EXPECT_EQ(subir("a.bin", a).estado, 200); });
              EXPECT_EQ(subir("b.bin", b).estado, 200);
              otra.join();
            }),
            240ms);
  EXPECT_EQ(d.sha256("a.bin"), sha256_hex(a));
  EXPECT_EQ(d.sha256("b.bin"), sha256_hex(b));
  // Declared outside the timed function so that the reply can be checked after the clock has
  // stopped.
  Respuesta bajada;
  EXPECT_GE(durante([&] {
              bajada = pedir(d, "POST", dbx_contenido, "/2/files/download",
                             {{"Dropbox-API-Arg", R"({"path":"/ZidiVur/a.bin"})"}});
            }),
            120ms);
  EXPECT_EQ(bajada.estado, 200);
  // Compared inside EXPECT_TRUE so that a mismatch does not print two texts of 2 MiB.
  EXPECT_TRUE(bajada.cuerpo == a);
}

// A body streamed without its length (chunked) is refused: the cloud code always announces the exact size.
TEST_F(Dobles, CuerpoSinLongitudRechazado) {
  DobleNube d(Proveedor::onedrive, *autoridad);
  // Built by hand because `pedir` sends a complete body, for which httplib announces the length.
  httplib::SSLClient c(graph, d.puerto());
  c.set_hostname_addr_map({{graph, "127.0.0.1"}});
  c.set_ca_cert_path(autoridad->pem().string());
  c.set_url_encode(false);
  c.set_default_headers({{"Authorization", "Bearer token-prueba"}});
  // A content provider without a size makes httplib send the body in chunks, with no
  // "Content-Length".
  const auto r = c.Put((std::string(item) + "a:/content").c_str(),
                       [](std::size_t, httplib::DataSink& sink) {
                         sink.write("abc", 3);
                         sink.done();
                         return true;
                       },
                       "application/octet-stream");
  ASSERT_TRUE(r);
  // 411 is HTTP's "Length Required". The file must not appear, yet the log still counts the 3
  // bytes that arrived.
  EXPECT_EQ(r->status, 411);
  EXPECT_FALSE(d.existe("a"));
  EXPECT_EQ(d.registro().at(0).tamano, 3u);
}

TEST_F(Dobles, BearerEquivocadoRecibe401) {
  // An empty `tipo` means a request without content type or body. Otherwise the body is "null",
  // the JSON form of a Dropbox call without arguments.
  struct Caso {
    Proveedor p;
    const char *metodo, *anfitrion, *destino, *tipo;
  };
  const Caso casos[] = {
      {Proveedor::onedrive, "GET", graph, "/v1.0/me?$select=displayName,mail,userPrincipalName", ""},
      {Proveedor::google, "GET", google,
       "/drive/v3/about?fields=user(displayName,emailAddress),storageQuota(limit,usage)", ""},
      {Proveedor::dropbox, "POST", dbx_api, "/2/users/get_current_account", "application/json"},
  };
  for (const auto& c : casos) {
    DobleNube d(c.p, *autoridad);
    d.fijar_cuenta({{"mail", "ana@example.org"}});
    httplib::Headers h;
    if (*c.tipo)
      h.emplace("Content-Type", c.tipo);
    // Sent first with the accepted token, which proves the request itself is right; the 401s below
    // can then come from the token alone.
    const auto bien = pedir(d, c.metodo, c.anfitrion, c.destino, h, *c.tipo ? "null" : "");
    EXPECT_EQ(bien.estado, 200) << bien.cuerpo;
    // In turn: a wrong token, the right token without a scheme, and the right token under the
    // wrong scheme.
    for (const char* a : {"Bearer otro", "token-prueba", "Basic token-prueba"}) {
      auto h2 = h;
      h2.emplace("Authorization", a);
      EXPECT_EQ(pedir(d, c.metodo, c.anfitrion, c.destino, h2, *c.tipo ? "null" : "").estado, 401) << a;
    }
    // Replaces the accepted token, so the default one that `pedir` adds, good a moment ago, is now
    // refused.
    d.fijar_token("nuevo");
    EXPECT_EQ(pedir(d, c.metodo, c.anfitrion, c.destino, h, *c.tipo ? "null" : "").estado, 401);
  }
}

// Plays the whole sign-in for each provider: authorization address, code sent back to the redirect
// address, and exchange of the code with the PKCE verifier.
TEST_F(Dobles, IntercambioConPkce) {
  // `campos` goes into the authorization address already encoded; `registro` is appended to the
  // form of the token request and therefore starts with "&".
  struct Caso {
    Proveedor p;
    const char *autorizacion, *campos, *token_anfitrion, *token_ruta, *registro;
  };
  const Caso casos[] = {
      {Proveedor::onedrive, "https://login.microsoftonline.com/common/oauth2/v2.0/authorize",
       "client_id=ms&scope=offline_access+User.Read+Files.ReadWrite.AppFolder&response_mode=query&prompt=select_"
       "account",
       "login.microsoftonline.com", "/common/oauth2/v2.0/token",
       "&client_id=ms&scope=offline_access+User.Read+Files.ReadWrite.AppFolder"},
      {Proveedor::google, "https://accounts.google.com/o/oauth2/v2/auth",
       "client_id=gg&scope=https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fdrive.file&access_type=offline&prompt=consent",
       "oauth2.googleapis.com", "/token", "&client_id=gg&client_secret=sec"},
      {Proveedor::dropbox, "https://www.dropbox.com/oauth2/authorize",
       "client_id=dbx&token_access_type=offline&scope=account_info.read+files.metadata.read+files.content.read+files."
       "content.write",
       "api.dropboxapi.com", "/oauth2/token", "&client_id=dbx"},
  };
  // PKCE allows verifiers of 43 to 128 characters; 86 lies within that range.
  const std::string verificador(86, 'v');
  const auto codificar = [](const std::string& t) {
    std::string r;
    for (char ch : t)
      r += ch == ':' ? std::string("%3A") : ch == '/' ? std::string("%2F") : std::string(1, ch);
    return r;
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.token_anfitrion);
    DobleNube d(c.p, *autoridad);
    // The Dropbox form ends in "/", the others do not. The same text goes into the authorization
    // and the exchange, and the address sent back must start with it.
    const auto redirect = std::string("http://localhost:4711") + (c.p == Proveedor::dropbox ? "/" : "");
    const auto url = std::string(c.autorizacion) + "?" + c.campos +
                     "&response_type=code&redirect_uri=" + codificar(redirect) +
                     "&state=estado22&code_challenge=" + desafio_pkce(verificador) + "&code_challenge_method=S256";
    const auto vuelta = d.autorizar(url);
    ASSERT_TRUE(vuelta) << vuelta.error();
    ASSERT_EQ(vuelta->rfind(redirect + "?code=", 0), 0u) << *vuelta;
    EXPECT_TRUE(vuelta->ends_with("&state=estado22"));
    // The code starts after the redirect address and the 6 characters of "?code=", and runs up to
    // the first "&", where "state" follows.
    const auto codigo = vuelta->substr(redirect.size() + 6, vuelta->find('&') - redirect.size() - 6);
    // Bound to the first code, so both calls below try the same one and differ in the verifier
    // alone.
    const auto cambiar = [&](const std::string& v) {
      return pedir(d, "POST", c.token_anfitrion, c.token_ruta,
                   {{"Content-Type", "application/x-www-form-urlencoded"}, {"Authorization", ""}},
                   "grant_type=authorization_code&code=" + codigo + "&redirect_uri=" + codificar(redirect) +
                       "&code_verifier=" + v + c.registro);
    };
    // A wrong verifier spends the code: the right one afterwards is refused too, as at the real services.
    EXPECT_EQ(cambiar(std::string(86, 'w')).estado, 400);
    EXPECT_EQ(cambiar(verificador).estado, 400);
    // The first code is spent, so the exchange that should succeed needs a new one; the same
    // address and challenge may be used again.
    const auto otra = d.autorizar(url);
    ASSERT_TRUE(otra);
    const auto codigo2 = otra->substr(redirect.size() + 6, otra->find('&') - redirect.size() - 6);
    const auto r = pedir(d, "POST", c.token_anfitrion, c.token_ruta,
                         {{"Content-Type", "application/x-www-form-urlencoded"}, {"Authorization", ""}},
                         "grant_type=authorization_code&code=" + codigo2 + "&redirect_uri=" + codificar(redirect) +
                             "&code_verifier=" + verificador + c.registro);
    ASSERT_EQ(r.estado, 200) << r.cuerpo;
    const auto t = json_de(r);
    // The refused exchanges must not have issued anything, so the first token in the list is this
    // one.
    EXPECT_EQ(t.value("access_token", ""), d.tokens_emitidos().at(0));
    EXPECT_EQ(t.value("refresh_token", ""), "renovar-prueba");
    // A mistake in the authorization address is reported, not answered with a code.
    EXPECT_FALSE(d.autorizar(std::string(url).replace(url.find("S256"), 4, "plain")));
    // The same page over HTTPS on the authorization host sends the browser back with a 302.
    const auto sin_esquema = url.substr(8);
    // The address without its scheme is split at the first "/": host before it, path and query
    // from there on.
    const auto pagina = pedir(d, "GET", sin_esquema.substr(0, sin_esquema.find('/')),
                              sin_esquema.substr(sin_esquema.find('/')), {{"Authorization", ""}});
    EXPECT_EQ(pagina.estado, 302);
    EXPECT_EQ(pagina.cabecera("Location").rfind(redirect + "?code=", 0), 0u) << pagina.cabecera("Location");
  }
}

}  // namespace
}  // namespace zidivur::prueba::nube
