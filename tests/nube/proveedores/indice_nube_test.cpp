// The sync index on each drive's stand-in, through the change cycle its writers follow: the first index of
// an account, two computers creating it at once, a stale tag, a damaged file that stops every writer, and the
// clock offset taken from the content answer.
#include "nube/proveedores/indice.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "doble_nube.h"

namespace zidivur::nube {
namespace {

namespace doble = prueba::nube;

doble::Proveedor del_doble(Proveedor p) {
  switch (p) {
    case Proveedor::onedrive: return doble::Proveedor::onedrive;
    case Proveedor::dropbox: return doble::Proveedor::dropbox;
    case Proveedor::google: return doble::Proveedor::google;
  }
  return doble::Proveedor::onedrive;
}

const std::string danado_esperado =
    "El archivo sincronizacion.json de tu nube está dañado: no se ha subido nada para no perder lo que apunta. "
    "Bórralo de la carpeta de ZidiVur en tu nube y se creará de nuevo.";

class IndiceEnLaNube : public testing::TestWithParam<Proveedor> {
 protected:
  static void SetUpTestSuite() { autoridad = new doble::Autoridad(); }
  static void TearDownTestSuite() { delete autoridad; }

  IndiceEnLaNube() : d(del_doble(GetParam()), *autoridad), ganchos(*autoridad, {&d}) {
    for (auto* c : {&uno, &otro}) {
      c->proveedor = GetParam();
      c->acceso = "token-prueba";
      c->caduca = UINT64_MAX;
    }
  }

  // One writer's change cycle, as the sync runs make it: download, change, upload on condition; a message
  // ends it, false starts it again. Gives the upload results in order, or the message.
  Resultado<std::vector<bool>> ciclo(ConexionNube& c, const std::function<void(Indice&)>& cambio,
                                     int intentos = 3) {
    std::vector<bool> subidas;
    for (int i = 0; i < intentos; ++i) {
      auto bajado = descargar_indice_nube(c);
      if (!bajado)
        return std::unexpected(bajado.error());
      cambio(bajado->indice);
      auto subido = subir_indice_nube(c, serializar_indice_nube(bajado->indice), bajado->etiqueta);
      if (!subido)
        return std::unexpected(subido.error());
      subidas.push_back(*subido);
      if (*subido)
        break;
    }
    return subidas;
  }

  Indice en_la_nube() const {
    const auto texto = d.contenido(nombre_indice);
    if (!texto)
      return {};
    auto i = interpretar_indice(*texto);
    return i ? *i : Indice{};
  }

  static inline doble::Autoridad* autoridad = nullptr;
  doble::DobleNube d;
  doble::Ganchos ganchos;
  ConexionNube uno, otro;
};

// A drive without an index: version 1, nothing in it and no tag; the first upload only creates it.
TEST_P(IndiceEnLaNube, SinIndiceEmpiezaEnVersionUnoYLoCrea) {
  const auto bajado = descargar_indice_nube(uno);
  ASSERT_TRUE(bajado) << bajado.error();
  EXPECT_EQ(bajado->indice, indice_nuevo());
  EXPECT_FALSE(bajado->etiqueta);

  auto indice = bajado->indice;
  indice.equipos["uno"] = {"Sobremesa", 100};
  const auto subido = subir_indice_nube(uno, serializar_indice_nube(indice), bajado->etiqueta);
  ASSERT_TRUE(subido) << subido.error();
  EXPECT_TRUE(*subido);
  EXPECT_EQ(d.contenido(nombre_indice), serializar_indice_nube(indice));

  const auto leido = leer_indice_nube(otro);
  ASSERT_TRUE(leido) << leido.error();
  EXPECT_EQ(*leido, indice);
}

// An index the reader would refuse is never written: every computer, this one included, would be stuck on it.
TEST_P(IndiceEnLaNube, UnIndiceQueNadiePodriaLeerNoSeSube) {
  d.poner(nombre_indice, "{}");
  const auto subido = subir_indice_nube(uno, std::string(tamano_maximo_indice + 1, ' '), d.etiqueta(nombre_indice));
  ASSERT_FALSE(subido);
  EXPECT_NE(subido.error().find("16 MiB"), std::string::npos) << subido.error();
  EXPECT_EQ(d.contenido(nombre_indice), "{}");
  EXPECT_TRUE(d.registro().empty());
}

// Two computers that both found no index: the second create-only upload is refused (false, not a message),
// the first's index stays, and the second's next cycle starts from it and keeps both computers.
TEST_P(IndiceEnLaNube, DosEquiposCreanALaVez) {
  const auto de_uno = descargar_indice_nube(uno);
  const auto de_otro = descargar_indice_nube(otro);
  ASSERT_TRUE(de_uno && de_otro);
  ASSERT_FALSE(de_uno->etiqueta || de_otro->etiqueta);

  auto a = de_uno->indice;
  a.equipos["uno"] = {"Sobremesa", 100};
  auto b = de_otro->indice;
  b.equipos["otro"] = {"Portátil", 200};
  const auto primero = subir_indice_nube(uno, serializar_indice_nube(a), std::nullopt);
  ASSERT_TRUE(primero) << primero.error();
  EXPECT_TRUE(*primero);
  const auto segundo = subir_indice_nube(otro, serializar_indice_nube(b), std::nullopt);
  ASSERT_TRUE(segundo) << segundo.error();
  EXPECT_FALSE(*segundo);
  EXPECT_EQ(en_la_nube(), a);

  const auto otra_vez = ciclo(otro, [](Indice& i) { i.equipos["otro"] = {"Portátil", 300}; });
  ASSERT_TRUE(otra_vez) << otra_vez.error();
  EXPECT_EQ(*otra_vez, std::vector<bool>{true});
  const auto final = en_la_nube();
  EXPECT_EQ(final.equipos.size(), 2u);
  EXPECT_EQ(final.equipos.at("uno").nombre, "Sobremesa");
  EXPECT_EQ(final.equipos.at("otro").visto, 300u);
}

// A tag read before another computer wrote is stale: false, and the other computer's index is kept.
TEST_P(IndiceEnLaNube, EtiquetaViejaNoEscribe) {
  d.poner(nombre_indice, serializar_indice_nube(indice_nuevo()));
  const auto viejo = descargar_indice_nube(uno);
  ASSERT_TRUE(viejo) << viejo.error();
  ASSERT_TRUE(viejo->etiqueta);
  EXPECT_EQ(viejo->etiqueta, d.etiqueta(nombre_indice));

  const auto del_otro = ciclo(otro, [](Indice& i) { i.juegos["g"].archivo = "b.zip"; });
  ASSERT_TRUE(del_otro) << del_otro.error();
  auto mio = viejo->indice;
  mio.juegos["g"].archivo = "a.zip";
  const auto subido = subir_indice_nube(uno, serializar_indice_nube(mio), viejo->etiqueta);
  ASSERT_TRUE(subido) << subido.error();
  EXPECT_FALSE(*subido);
  EXPECT_EQ(en_la_nube().juegos.at("g").archivo, "b.zip");
}

// A damaged file stops the cycle before anything is uploaded, with the sentence that names it; the clock
// offset has still been taken from that answer's "Date".
TEST_P(IndiceEnLaNube, DanadoNuncaSeSobrescribe) {
  const std::vector<std::string> danados = {"", "nul", "\"sincronizacion\"", R"({"version": 1, "equipos": {"e)",
                                            R"({"version": "1"})"};
  for (const auto& texto : danados) {
    d.poner(nombre_indice, texto);
    const auto etiqueta = d.etiqueta(nombre_indice);
    d.fijar_desfase(std::chrono::seconds(10));
    uno.desfase = 0;
    const auto r = ciclo(uno, [](Indice& i) { i.equipos["uno"] = {"Sobremesa", 1}; });
    ASSERT_FALSE(r) << "«" << texto << "» se leyó";
    EXPECT_EQ(r.error(), danado_esperado);
    EXPECT_EQ(d.contenido(nombre_indice), texto);
    EXPECT_EQ(d.etiqueta(nombre_indice), etiqueta);
    EXPECT_GE(uno.desfase, 9) << texto;
    EXPECT_LE(uno.desfase, 10) << texto;
    EXPECT_FALSE(leer_indice_nube(otro)) << texto;
  }
}

// The offset follows the provider's clock on every download that brings content: 10 s ahead, 5 s behind;
// a drive without an index sends no content and leaves the offset as it was.
TEST_P(IndiceEnLaNube, DesfaseDeLaDescarga) {
  uno.desfase = 42;
  ASSERT_TRUE(descargar_indice_nube(uno));
  EXPECT_EQ(uno.desfase, 42);

  d.poner(nombre_indice, "{}");
  for (const int segundos : {10, -5}) {
    d.fijar_desfase(std::chrono::seconds(segundos));
    const auto r = leer_indice_nube(uno);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->version, 0u);
    // The second may turn between the stand-in's answer and our reading of the clock.
    EXPECT_GE(uno.desfase, segundos - 1);
    EXPECT_LE(uno.desfase, segundos);
  }
}

std::string nombre_de_caso(const testing::TestParamInfo<Proveedor>& info) {
  return std::string(nombre_de_proveedor(info.param));
}

INSTANTIATE_TEST_SUITE_P(Proveedores, IndiceEnLaNube,
                         testing::Values(Proveedor::onedrive, Proveedor::dropbox, Proveedor::google), nombre_de_caso);

}  // namespace
}  // namespace zidivur::nube
