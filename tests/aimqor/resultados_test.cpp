// The aim results store on real files in a temporary data folder.
#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

#include "../nucleo/temporal.h"
#include "aimqor/resultados.h"
#include "contribuir/ajustes.h"
#include "contribuir/ciclo.h"
#include "nucleo/archivos.h"
#include "nucleo/json.h"

namespace zidivur::aimqor {
namespace {
namespace fs = std::filesystem;
using prueba::escribir;
using prueba::leer;

json::Valor valor(std::string_view texto) {
  return *json::parsear(texto);
}

// `extra` is raw JSON pasted after the parts, so when it is not empty it has to begin with a
// comma.
json::Valor resultado(std::uint64_t fecha, std::string extra = "") {
  return valor(R"({"modo":"rejilla","fecha":)" + std::to_string(fecha) + R"(,"partes":[])" + extra + "}");
}

class Resultados : public ::testing::Test {
 protected:
  // The results cache belongs to the process, not to the test. Without this a test would see the
  // list of the one before it, whose folder is gone.
  void SetUp() override {
    archivos::olvidar_apartados();
    olvidar_cache_resultados();
  }
  // Runs before the members are destroyed, while the temporary folder and the variables are still
  // in place.
  void TearDown() override { olvidar_cache_resultados(); }
  prueba::CarpetaTemporal casa;
  prueba::Variable home{"HOME", casa.ruta().string()};
  prueba::Variable xdg{"XDG_DATA_HOME", (casa / "datos").string()};
  fs::path archivo = *ruta_aimqor();
};

TEST_F(Resultados, PrimerGuardadoYLimitesDelResultado) {
  // The `enviada` mark handed in by the caller is dropped before storing: a new result cannot
  // claim to have been sent. The other keys keep their order.
  const auto r = guardar_resultado(valor(R"({"modo":"rejilla","fecha":1,"partes":[],"hz":143.9,"enviada":true})"));
  ASSERT_TRUE(r);
  EXPECT_EQ(leer(archivo), R"([{"modo":"rejilla","fecha":1,"partes":[],"hz":143.9}])");
  // The reply is the whole list as it now stands in the file, not just the new entry.
  EXPECT_EQ(*r, valor(leer(archivo)));
  // The date must be written as an unsigned 64-bit integer. So 1.0 and 1e3 are refused although
  // they are whole numbers, and 18446744073709551616 is 2^64, one too many.
  const std::vector<const char*> rechazados = {
      R"({"modo":"rejilla","fecha":1.5,"partes":[]})", R"({"modo":"rejilla","fecha":1.0,"partes":[]})",
      R"({"modo":"rejilla","fecha":1e3,"partes":[]})", R"({"modo":"rejilla","fecha":-1,"partes":[]})",
      R"({"modo":"rejilla","fecha":"1","partes":[]})",  R"({"modo":"rejilla","fecha":18446744073709551616,"partes":[]})",
      R"({"modo":5,"fecha":1,"partes":[]})",            R"({"modo":"rejilla","fecha":1,"partes":{}})",
      R"({"fecha":1,"partes":[]})",                     R"([1])",
  };
  for (const auto* t : rechazados)
    EXPECT_EQ(guardar_resultado(valor(t)).error(), "resultado no válido") << t;
  // 2^64 - 1 is the largest date that fits.
  EXPECT_TRUE(guardar_resultado(valor(R"({"modo":"x","fecha":18446744073709551615,"partes":[]})")));

  // 32,768 bytes stored, one more refused.
  const auto de_tamano = [](std::size_t n) {
    auto r = resultado(9, R"(,"relleno":"")");
    // Measures the result with an empty filler and then adds the missing bytes, so that the
    // compact text is exactly `n` bytes long.
    r["relleno"] = std::string(n - json::compacto(r).size(), 'x');
    return r;
  };
  EXPECT_TRUE(guardar_resultado(de_tamano(tamano_maximo_resultado)));
  EXPECT_EQ(guardar_resultado(de_tamano(tamano_maximo_resultado + 1)).error(), "resultado no válido");

  // A ticket of 200 bytes stays; one of 201 becomes null, the key kept.
  auto con = resultado(10);
  con["ticket"] = std::string(200, 't');
  ASSERT_TRUE(guardar_resultado(con));
  con["ticket"] = std::string(201, 't');
  const auto tras = guardar_resultado(con);
  ASSERT_TRUE(tras);
  // Both runs carry date 10, and the second is added after the first instead of replacing it.
  EXPECT_EQ(tras->at(tras->size() - 2)["ticket"], std::string(200, 't'));
  EXPECT_TRUE(tras->back().contains("ticket"));
  EXPECT_TRUE(tras->back()["ticket"].is_null());
  // The five are the first run, the one with the largest date, the one of exactly the maximum size
  // and the two with tickets; no refused result was added.
  EXPECT_EQ(tras->size(), 5u);
}

TEST_F(Resultados, TopeDeCincoMil) {
  json::Valor lista = json::Valor::array();
  // Dates 0 to 4999 go straight into the file, which is far quicker than 5000 saves, and fill the
  // list to its limit.
  for (std::uint64_t i = 0; i < maximo_resultados; ++i)
    lista.push_back(resultado(i));
  fs::create_directories(archivo.parent_path());
  escribir(archivo, json::compacto(lista));
  const auto r = guardar_resultado(resultado(5000));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->size(), maximo_resultados);
  // The new entry pushes out the oldest, date 0, so the list now runs from 1 to 5000.
  EXPECT_EQ(r->front()["fecha"], 1);
  EXPECT_EQ(r->back()["fecha"], 5000);
  EXPECT_EQ(valor(leer(archivo)), *r);
}

TEST_F(Resultados, BorrarPorFecha) {
  fs::create_directories(archivo.parent_path());
  // Integer dates of 7 stand beside lookalikes, the text "7" and the float 7.0, and an element
  // that is not an object.
  escribir(archivo, R"([{"modo":"a","fecha":7,"partes":[]},3,{"fecha":"7"},{"fecha":7.0},{"modo":"b","fecha":7},{"fecha":8}])");
  // A date that matches nothing is a success, and the file keeps its exact text.
  const auto igual = borrar_resultado(99);
  ASSERT_TRUE(igual);
  EXPECT_EQ(igual->size(), 6u);
  EXPECT_EQ(leer(archivo), R"([{"modo":"a","fecha":7,"partes":[]},3,{"fecha":"7"},{"fecha":7.0},{"modo":"b","fecha":7},{"fecha":8}])");
  const auto r = borrar_resultado(7);
  ASSERT_TRUE(r);
  // Both entries with the integer 7 go, even the one without parts. Elements the program cannot
  // interpret are kept, so deleting one run loses nothing else.
  EXPECT_EQ(json::compacto(*r), R"([3,{"fecha":"7"},{"fecha":7.0},{"fecha":8}])");
  EXPECT_EQ(leer(archivo), json::compacto(*r));
}

TEST_F(Resultados, ArchivoDanadoSeAparta) {
  for (const char* t : {"{}", "[{\"fecha\":1}", "[1] x"}) {
    // Without emptying the cache the second and third texts would not be read at all.
    olvidar_cache_resultados();
    archivos::olvidar_apartados();
    fs::create_directories(archivo.parent_path());
    // The three kinds of damage are a document that is not a list, a list cut short and text after
    // its end.
    escribir(archivo, t);
    EXPECT_EQ(leer_resultados_aim(), json::Valor::array()) << t;
    EXPECT_FALSE(fs::exists(archivo)) << t;
    const fs::path apartado = archivo.string() + ".dañado";
    EXPECT_EQ(leer(apartado), t);
    fs::remove(apartado);
  }
  // Once the damaged file is out of the way, a save starts a new list.
  ASSERT_TRUE(guardar_resultado(resultado(1)));
  EXPECT_EQ(leer(archivo), R"([{"modo":"rejilla","fecha":1,"partes":[]}])");
}

TEST_F(Resultados, EscrituraFallidaDejaLaListaAnterior) {
  ASSERT_TRUE(guardar_resultado(resultado(1)));
  // A folder where the file was: the rename over it fails, also for root.
  fs::remove(archivo);
  fs::create_directory(archivo);
  EXPECT_EQ(guardar_resultado(resultado(2)).error(), "no se pudo guardar");
  EXPECT_EQ(borrar_resultado(1).error(), "no se pudo guardar");
  // The list in memory changes after the write succeeds, not before: run 2 was not added and run 1
  // was not removed.
  EXPECT_EQ(leer_resultados_aim(), json::Valor::array({resultado(1)}));
}

// The cache's lock is held from loading to replacing: saves from many threads all land.
TEST_F(Resultados, GuardadosALaVezNoSePierden) {
  std::vector<std::thread> hilos;
  for (int h = 0; h < 4; ++h)
    hilos.emplace_back([h] {
      // The dates of the four threads do not overlap (0 to 9, 100 to 109 and so on), so the forty
      // runs are all distinct.
      for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(guardar_resultado(resultado(h * 100 + i)));
    });
  for (auto& t : hilos)
    t.join();
  // The cache and the file are checked separately, as a lost update could show in just one of
  // them.
  EXPECT_EQ(leer_resultados_aim().size(), 40u);
  EXPECT_EQ(valor(leer(archivo)).size(), 40u);
}

// A saved run with a ticket sends at once, on its own thread, only when contributions and the aim switch
// are on and the list has a row to send; the save's reply does not wait for the cycle.
TEST_F(Resultados, UnTicketEnviaEnSuPropioHilo) {
  contribuir::olvidar_ajustes_contribuir();
  std::mutex m;
  std::condition_variable cv;
  std::vector<std::pair<std::size_t, bool>> ciclos;
  bool soltar = false;
  // Stands in for the real cycle: it blocks until the test sets `soltar`, then notes its
  // arguments. The wait releases `m`, so the test can take the lock to let it go on.
  contribuir::fijar_ciclo([&](const std::vector<json::Valor>& juegos, bool forzar) {
    std::unique_lock l(m);
    cv.wait(l, [&] { return soltar; });
    ciclos.emplace_back(juegos.size(), forzar);
    cv.notify_all();
    return std::string("enviado");
  });
  // A complete 60-second run that qualifies for sending once it has a ticket, so the ticket is the
  // one thing that varies.
  const auto rejilla = [](std::uint64_t fecha, bool ticket) {
    auto r = valor(R"({"modo":"rejilla","fecha":)" + std::to_string(fecha) +
                   R"(,"duracion":60,"completa":true,"partes":[{"modo":"rejilla","completa":true,"puntos":500}]})");
    if (ticket)
      r["ticket"] = "t";
    return r;
  };
  struct Caso {
    const char* que;
    bool activado, aimqor, ticket;
  };
  // Each case switches off one of the three conditions and leaves the other two on.
  const std::vector<Caso> sin_envio = {
      {"contribuciones apagadas", false, true, true},
      {"métrica aimqor apagada", true, false, true},
      {"sin ticket", true, true, false},
  };
  std::uint64_t fecha = 100;
  for (const auto& c : sin_envio) {
    ASSERT_TRUE(contribuir::contribuir_activar(c.activado)) << c.que;
    contribuir::Metricas metricas;
    metricas.aimqor = c.aimqor;
    ASSERT_TRUE(contribuir::guardar_metricas(metricas)) << c.que;
    ASSERT_TRUE(guardar_resultado(rejilla(++fecha, c.ticket))) << c.que;
  }
  // The last case left contributions on, and the default metrics turn the aim switch back on, so
  // from here the list alone decides.
  contribuir::Metricas metricas;
  ASSERT_TRUE(contribuir::guardar_metricas(metricas));
  // Nothing to send: a run that does not count for the hall, alone in a fresh list.
  olvidar_cache_resultados();
  // The earlier runs with tickets were stored while sending was off and would still qualify, so
  // the list has to start empty.
  fs::remove(archivo);
  auto incompleta = rejilla(++fecha, true);
  incompleta["completa"] = false;
  ASSERT_TRUE(guardar_resultado(incompleta));

  // The save replies while the cycle it started is still held.
  const auto r = guardar_resultado(rejilla(++fecha, true));
  ASSERT_TRUE(r);
  // Getting here proves the point: `soltar` is still false, so a save that waited for the cycle
  // would hang. The two entries are the incomplete run and this one.
  EXPECT_EQ(r->size(), 2u);
  {
    std::unique_lock l(m);
    soltar = true;
    cv.notify_all();
    ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(30), [&] { return !ciclos.empty(); }));
    // No other save started one.
    EXPECT_EQ(ciclos, (std::vector<std::pair<std::size_t, bool>>{{0, true}}));
  }
  // The replacement captures this test's locals by reference, so it is removed before they go out
  // of scope.
  contribuir::fijar_ciclo({});
  contribuir::olvidar_ajustes_contribuir();
}

}  // namespace
}  // namespace zidivur::aimqor
