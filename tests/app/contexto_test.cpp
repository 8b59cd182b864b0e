#include "../comun/arbol.h"
#include "contexto/contexto.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <iterator>

#include "../nucleo/temporal.h"

namespace zidivur::contexto {
namespace {

TEST(Contexto, IdentidadYVersion) {
  auto c = construir();
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(c->identidad.version, "26.11.0-beta.6");
  EXPECT_EQ(c->version.mayor, 26u);
  EXPECT_EQ(c->version.previa, "beta.6");
  for (const auto* mala : {"26.11", "26.11.0-", "026.1.0", "a.b.c", "1.2.3.4"})
    EXPECT_FALSE(leer_version(mala)) << mala;
}

// The updater's feeds keep their file names and paths; the key is a whole minisign public key file in
// base64 (a comment line and an Ed25519 key line), so the update code can verify packages with it.
TEST(Contexto, ElActualizadorLlevaSusFuentesYUnaClaveMinisign) {
  auto c = construir();
  ASSERT_TRUE(c);
  const auto& a = c->actualizador;
  ASSERT_EQ(a.endpoints.size(), 2u);
  EXPECT_TRUE(a.endpoints[0].starts_with("https://")) << a.endpoints[0];
  EXPECT_TRUE(a.endpoints[0].ends_with("/descargas/latest.json")) << a.endpoints[0];
  EXPECT_TRUE(a.endpoints[1].starts_with("https://")) << a.endpoints[1];
  EXPECT_TRUE(a.endpoints[1].ends_with("/releases/latest/download/latest.json")) << a.endpoints[1];
  EXPECT_EQ(a.modo_instalacion, "passive");

  ASSERT_EQ(a.clave_publica.size(), 152u);
  std::string archivo(a.clave_publica.size(), '\0');
  std::size_t largo = 0;
  ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(archivo.data()), archivo.size(),
                              a.clave_publica.data(), a.clave_publica.size(), nullptr, &largo, nullptr,
                              sodium_base64_VARIANT_ORIGINAL),
            0);
  archivo.resize(largo);
  const auto salto = archivo.find('\n');
  ASSERT_NE(salto, std::string::npos);
  EXPECT_TRUE(archivo.starts_with("untrusted comment: ")) << archivo;
  std::string linea = archivo.substr(salto + 1);
  while (!linea.empty() && linea.back() == '\n')
    linea.pop_back();
  unsigned char clave[64];
  ASSERT_EQ(sodium_base642bin(clave, sizeof clave, linea.data(), linea.size(), nullptr, &largo, nullptr,
                              sodium_base64_VARIANT_ORIGINAL),
            0)
      << linea;
  EXPECT_EQ(largo, 2u + 8u + crypto_sign_PUBLICKEYBYTES);  // "Ed", key id, Ed25519 public key
  EXPECT_EQ(clave[0], 'E');
  EXPECT_EQ(clave[1], 'd');
}

TEST(Contexto, ElIconoEsUnPngDe32) {
  auto c = construir();
  ASSERT_TRUE(c);
  ASSERT_GT(c->icono_png.size(), 24u);
  EXPECT_TRUE(c->icono_png.starts_with("\x89PNG"));
  EXPECT_EQ(static_cast<unsigned char>(c->icono_png[19]), 32u);  // IHDR width, low byte
}

TEST(Pagina, CadaRutaDaUnArchivoYElHtmlLlevaLaPolitica) {
  auto c = construir();
  ASSERT_TRUE(c);
  struct Caso {
    const char* ruta;
    const char* servida;
  };
  const Caso casos[] = {{"/", "/index.html"},         {"", "/index.html"},
                        {"/index", "/index.html"},    {"/assets/x.js", "/index.html"},
                        {"/INDEX.HTML", "/index.html"}, {"/index.html/", "/index.html"}};
  for (const auto& caso : casos) {
    const auto p = servir(*c, caso.ruta);
    EXPECT_EQ(p.ruta, caso.servida) << caso.ruta;
    EXPECT_EQ(p.tipo, "text/html");
    ASSERT_EQ(p.cabeceras.size(), 1u);
    EXPECT_EQ(p.cabeceras[0].first, "Content-Security-Policy");
  }
  const auto politica = politica_para_pagina(*c);
  EXPECT_NE(politica.find("script-src 'self' 'sha256-"), std::string::npos) << politica;
  EXPECT_NE(politica.find("frame-src 'none'"), std::string::npos);
}

// The built page has a single html file, so every rule's answer there equals the last resort. Over a
// table with more files each rule has paths only it serves: without it they would get "/index.html".
TEST(Pagina, CadaReglaDeRutaLlegaASuArchivo) {
  auto c = construir();
  ASSERT_TRUE(c);
  const Activo tabla[] = {
      {"/ajustes.html", "a"}, {"/assets/a b.js", "j"}, {"/chat/index.html", "c"}, {"/index.html", "i"}};
  ASSERT_TRUE(std::is_sorted(std::begin(tabla), std::end(tabla), [](auto& x, auto& y) { return x.ruta < y.ruta; }));
  struct Caso {
    const char* ruta;
    const char* servida;
  };
  const Caso casos[] = {
      {"/ajustes", "/ajustes.html"},                 // with ".html"
      {"/chat", "/chat/index.html"},                 // with "/index.html" below it
      {"/assets/a%20b.js", "/assets/a b.js"},        // percent-decoded
      {"/chat%2Findex%2ehtml", "/chat/index.html"},  // decoded before the lookup, either case
      {"/chat/", "/chat/index.html"},                // trailing slashes dropped
      {"/ajustes//", "/ajustes.html"},
      {"/assets/a b.js", "/assets/a b.js"},          // as asked
      {"/otra", "/index.html"},                      // anything else: the page itself
      {"/%2E%2E/chat/index.html", "/index.html"},    // dot segments name no key: nothing climbs
  };
  for (const auto& caso : casos)
    EXPECT_EQ(servir(*c, tabla, caso.ruta).ruta, caso.servida) << caso.ruta;
}

TEST(Pagina, LosScriptsSeSirvenConSuTipoYSuHash) {
  auto c = construir();
  ASSERT_TRUE(c);
  std::size_t scripts = 0;
  for (const auto& a : activos()) {
    if (!a.ruta.ends_with(".js"))
      continue;
    ++scripts;
    const auto p = servir(*c, a.ruta);
    EXPECT_EQ(p.tipo, "text/javascript");
    EXPECT_TRUE(p.cabeceras.empty());
    // What is served is the page's build output byte for byte, as the build found it on disk.
    EXPECT_EQ(p.cuerpo, prueba::leer(std::filesystem::path(ZIDIVUR_PAGINA) / std::string(a.ruta.substr(1))))
        << a.ruta;
    unsigned char h[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(h, reinterpret_cast<const unsigned char*>(a.datos.data()), a.datos.size());
    char b64[64];
    sodium_bin2base64(b64, sizeof b64, h, sizeof h, sodium_base64_VARIANT_ORIGINAL);
    const auto esperado = std::string("'sha256-") + b64 + "'";
    EXPECT_NE(std::find(c->hashes_scripts.begin(), c->hashes_scripts.end(), esperado), c->hashes_scripts.end());
  }
  EXPECT_EQ(c->hashes_scripts.size(), scripts);
  EXPECT_TRUE(std::is_sorted(c->hashes_scripts.begin(), c->hashes_scripts.end()));
  // The page has no inline script.
  const auto indice = buscar_activo("/index.html");
  ASSERT_TRUE(indice);
  EXPECT_EQ(indice->datos.find("<script>"), std::string_view::npos);
}

}  // namespace
}  // namespace zidivur::contexto
