// The copies summary through the command table: the cache, the background refresh and its event.
#include "rozovaz/resumen.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <chrono>
#include <condition_variable>
#include <thread>

#include "../ubicaciones/arbol.h"
#include "copias_prueba.h"

namespace zidivur::rozovaz {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using prueba::invocar;

void con_fecha(const fs::path& p, std::int64_t segundos) {
  struct utimbuf t{segundos, segundos};
  ASSERT_EQ(::utime(p.c_str(), &t), 0);
}

class ResumenCopias : public prueba::ConCopias {
 protected:
  void SetUp() override {
    ConCopias::SetUp();
    copias = t / "copias";
    partidas = t / "partidas";
    // Uno: a 10-byte save folder and three copies, the newest a safety copy.
    // Dos: copies only. Tres: a save folder only. Cuatro: only safety copies. Cinco: nothing.
    prueba::arbol(partidas, {"uno/a.sav=12345", "uno/sub/b.sav=67890", "tres/c.sav=xyz"});
    prueba::arbol(copias, {"Uno/2026-01-01 10-00-00 al cerrar.zip=zz", "Uno/2026-01-02 10-00-00 manual.zip=zz",
                           "Uno/2026-01-03 10-00-00 antes de restaurar.zip=zz", "Dos/2026-02-01 10-00-00 manual.zip=z",
                           "Cuatro/2026-03-01 10-00-00 antes de restaurar.zip=z"});
    con_fecha(copias / "Uno/2026-01-02 10-00-00 manual.zip", 1'767'348'000);
    con_fecha(copias / "Dos/2026-02-01 10-00-00 manual.zip", 1'769'940'000);
    ASSERT_TRUE(ubicaciones::modificar_ajustes_copias([&](ubicaciones::AjustesCopias& a) {
      a.carpeta = copias.string();
      a.manuales["steam:1"] = {(partidas / "uno").string()};
      a.manuales["steam:3"] = {(partidas / "tres").string()};
    }));
    instalado("steam:1", "Uno");
    instalado("steam:2", "Dos");
    instalado("steam:3", "Tres");
    instalado("steam:4", "Cuatro");
    instalado("steam:5", "Cinco");
  }
  void TearDown() override {
    esperar_fin_de_refresco();
    ConCopias::TearDown();
  }
  void instalado(const std::string& id, const std::string& nombre) {
    juego(id, nombre);
    (void)biblioteca_->con([&](auto& m) { m[id].instalado = true; });
  }
  fs::path cache() const { return datos() / "rozovaz_resumen.json"; }
  void esperar_fin_de_refresco() {
    for (int i = 0; i < 3000 && resumen_en_curso(); ++i)
      std::this_thread::sleep_for(10ms);
    ASSERT_FALSE(resumen_en_curso());
  }
  std::size_t eventos_resumen() {
    std::size_t n = 0;
    for (const auto& e : eventos())
      n += e.starts_with("rozovaz_resumen ");
    return n;
  }

  fs::path copias, partidas;
  const std::string esperado =
      R"({"steam:1":{"tamano":10,"copias":2,"ultima":1767348000},"steam:2":{"tamano":0,"copias":1,"ultima":1769940000},)"
      R"("steam:3":{"tamano":3,"copias":0,"ultima":null},"steam:4":{"tamano":0,"copias":0,"ultima":null}})";
};

// First use: the page waits for the whole computation, the cache is written and no event is sent.
TEST_F(ResumenCopias, SinCacheCalculaEnPrimerPlanoYLaEscribe) {
  const auto r = invocar("rozovaz_resumen");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(json::compacto(*r), esperado);
  EXPECT_EQ(prueba::leer(cache()), esperado);
  EXPECT_FALSE(resumen_en_curso());
  EXPECT_EQ(eventos_resumen(), 0u);
}

// With a cache the answer is the cache as it was; the refresh then rewrites it and announces the new one.
TEST_F(ResumenCopias, ConCacheContestaLaCacheYRefrescaDetras) {
  const std::string viejo = R"({"steam:9":{"tamano":1,"copias":1,"ultima":5}})";
  prueba::escribir_con_carpetas(cache(), viejo);
  const auto r = invocar("rozovaz_resumen");
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(json::compacto(*r), viejo);
  esperar_fin_de_refresco();
  EXPECT_EQ(prueba::leer(cache()), esperado);
  EXPECT_EQ(eventos(), std::vector<std::string>{"rozovaz_resumen " + esperado});
}

// Calls while a refresh runs answer the cache and start none beside it; once it ends, one more refresh runs, so a
// copy made after the running one measured its game still reaches the page.
TEST_F(ResumenCopias, LasLlamadasDuranteUnRefrescoDejanUnoDespuesYNingunoALaVez) {
  prueba::escribir_con_carpetas(cache(), "{}");
  std::mutex m;
  std::condition_variable cv;
  bool soltar = false;
  int emitidos = 0;
  ubicaciones::fijar_emisor([&](std::string_view, const json::Valor&) {
    std::unique_lock l(m);
    ++emitidos;
    cv.notify_all();  // the test waits for this announcement
    cv.wait(l, [&] { return soltar; });
  });
  ASSERT_TRUE(invocar("rozovaz_resumen"));
  for (int i = 0; i < 3000 && !resumen_en_curso(); ++i)
    std::this_thread::sleep_for(1ms);
  {
    // The running refresh has measured and waits in its announcement: what changes now, it did not see.
    std::unique_lock l(m);
    ASSERT_TRUE(cv.wait_for(l, 30s, [&] { return emitidos == 1; }));
  }
  prueba::escribir(partidas / "uno" / "nueva.sav", "+++++");
  for (int i = 0; i < 3; ++i) {
    const auto otra = invocar("rozovaz_resumen");
    ASSERT_TRUE(otra);
    EXPECT_NE(json::compacto(*otra).find(R"("steam:1":{"tamano":10,)"), std::string::npos) << json::compacto(*otra);
  }
  {
    std::lock_guard l(m);
    soltar = true;
  }
  cv.notify_all();
  esperar_fin_de_refresco();
  EXPECT_EQ(emitidos, 2);
  EXPECT_NE(prueba::leer(cache()).find(R"("steam:1":{"tamano":15,)"), std::string::npos) << prueba::leer(cache());
}

// A cache the page cannot trust is set aside and the summary computed while the page waits.
TEST_F(ResumenCopias, UnaCacheInservibleSeApartaYSeCalculaDeNuevo) {
  const std::string casos[] = {
      R"({"steam:1":{"tamano":1}})",                          // no "copias"
      R"({"steam:1":{"tamano":1,"tamano":2,"copias":0}})",    // "tamano" twice
      R"({"steam:1":{"tamano":-1,"copias":0}})",
      R"([1,2])",
      R"({"steam:1":{"tamano":1,"copias":0)",
  };
  for (const auto& texto : casos) {
    prueba::escribir_con_carpetas(cache(), texto);
    fs::remove(fs::path(cache().string() + ".dañado"));
    const auto r = invocar("rozovaz_resumen");
    ASSERT_TRUE(r) << texto;
    EXPECT_EQ(json::compacto(*r), esperado) << texto;
    EXPECT_EQ(prueba::leer(fs::path(cache().string() + ".dañado")), texto);
    EXPECT_FALSE(resumen_en_curso()) << texto;
  }
  // A missing "ultima" reads as null, other keys are ignored.
  const auto mapa = resumen_de_texto(R"({"a":{"copias":2,"otra":[],"tamano":7}})");
  ASSERT_TRUE(mapa);
  EXPECT_EQ(mapa->at("a"), (Resumen{7, 2, std::nullopt}));
}

// No installed game: the cache is answered and no refresh starts; without a cache the answer is {}.
TEST_F(ResumenCopias, SinJuegosInstaladosNoHayRefresco) {
  (void)biblioteca_->con([](auto& m) {
    for (auto& [id, j] : m)
      j.instalado = false;
  });
  auto r = invocar("rozovaz_resumen");
  ASSERT_TRUE(r);
  EXPECT_EQ(json::compacto(*r), "{}");
  EXPECT_EQ(prueba::leer(cache()), "{}");
  r = invocar("rozovaz_resumen");
  EXPECT_FALSE(resumen_en_curso());
  EXPECT_EQ(eventos_resumen(), 0u);
}

// A refresh that fails inside (here its event) still clears its flag, so the next call refreshes again.
TEST_F(ResumenCopias, UnRefrescoQueFallaDejaLaBanderaLibre) {
  prueba::escribir_con_carpetas(cache(), "{}");
  std::atomic<int> llamadas{0};
  ubicaciones::fijar_emisor([&](std::string_view, const json::Valor&) {
    ++llamadas;
    throw std::runtime_error("sin página");
  });
  ASSERT_TRUE(invocar("rozovaz_resumen"));
  esperar_fin_de_refresco();
  ASSERT_TRUE(invocar("rozovaz_resumen"));
  esperar_fin_de_refresco();
  EXPECT_EQ(llamadas.load(), 2);
}

}  // namespace
}  // namespace zidivur::rozovaz
