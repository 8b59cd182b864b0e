// The three bench files on real data folders: their exact layout, the strictness of their readers, the
// best-result marks, and what a damaged, unreadable or missing file, a folder in a file's place and a
// non-finite value do to them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <functional>
#include <limits>

#include "bench/ajustes.h"
#include "bench/archivo.h"
#include "bench/comunidad/resultados.h"
#include "bench/historial.h"
#include "carpeta.h"

namespace zidivur::bench {
namespace {
using namespace prueba_bench;
using comunidad::Resultado;
using zidivur::prueba::leer;

using Archivos = CarpetaBench;

// Copies each reference file into the test's own folder, reads it, spot-checks values that are
// easy to lose, and writes it back. The final comparison against the original bytes covers key
// order, number spelling, escapes and indentation, so a change to any of these in the writer fails
// here.
TEST_F(Archivos, LosArchivosDeReferenciaSeLeenYSeEscribenIgualByteAByte) {
  copiar_dato("benchlab.json");
  const auto runs = leer_historial_lab();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].etiqueta, "Tras limpiar el \"disipador\"");
  // Compared exactly, so the value has to stay a double from text to memory. Floats near 41234 are
  // 1/256 apart and cannot hold 41234.5678.
  EXPECT_EQ(runs[0].datos[0].valor, 41234.5678);
  EXPECT_EQ(runs[0].nucleos[1].mhz, std::nullopt);
  EXPECT_EQ(runs[0].ajustes[0], (ParTextos{"Perfil de energía", "rendimiento"}));
  EXPECT_EQ(runs[0].avisos[1].texto, "navegador\tabierto");
  EXPECT_FALSE(runs[1].piezas);
  EXPECT_TRUE(runs[0].mejor);
  // The save has to be asserted first: if it failed, the untouched copy would still be on disk and
  // the byte comparison below would pass for nothing.
  ASSERT_TRUE(guardar_historial_lab(runs));
  EXPECT_EQ(en_disco("benchlab.json"), leer(fs::path(ZIDIVUR_DATOS_BENCH) / "benchlab.json"));

  copiar_dato("bench.json");
  const auto resultados = comunidad::leer_resultados_bench();
  ASSERT_EQ(resultados.size(), 2u);
  // Three nested optionals, checked from the outside in. The assertion ends the test before the
  // next line dereferences an empty one.
  ASSERT_TRUE(resultados[0].ram && resultados[0].ram->real && resultados[0].ram->real->completos);
  EXPECT_EQ(resultados[0].ram->real->completos->trfc, 560u);
  // The blanks around the adapter name belong to the stored text, so neither reader nor writer may
  // trim it.
  EXPECT_EQ(resultados[0].gpu->adaptador, " NVIDIA GeForce RTX 3060 ");
  ASSERT_TRUE(comunidad::guardar_resultados_bench(resultados));
  EXPECT_EQ(en_disco("bench.json"), leer(fs::path(ZIDIVUR_DATOS_BENCH) / "bench.json"));
}

// Empty lists must come out as exactly "[]", with no line break. The settings still write both
// keys, with the unsent nickname as an explicit null rather than a left-out key.
TEST_F(Archivos, SinNadaQueGuardarSeEscribenDosCaracteres) {
  ASSERT_TRUE(guardar_historial_lab({}));
  EXPECT_EQ(en_disco("benchlab.json"), "[]");
  ASSERT_TRUE(comunidad::guardar_resultados_bench({}));
  EXPECT_EQ(en_disco("bench.json"), "[]");
  ASSERT_TRUE(guardar_ajustes_bench({}));
  EXPECT_EQ(en_disco("bench_ajustes.json"), "{\n  \"apodo\": \"\",\n  \"enviado\": null\n}");
}

// Each of these damages the whole file: moved aside with its exact bytes, one line, an empty list.
TEST_F(Archivos, CadaFaltaDeRigorApartaElArchivoEnteroConSusBytes) {
  // One row is a file name and the text to put in it. The name also picks which of the three
  // readers runs, and the text is kept to compare with what was set aside.
  struct Caso {
    const char* archivo;
    std::string texto;
  };
  // One fault per row. The limits are one step past the type: 256 for 8 bits, 4294967296 for 32
  // and 18446744073709551616 for 64. 2.0 and 1e2 are whole in value but not written as integers,
  // and are refused too. Null is refused where the field is not optional, and a pair must have
  // exactly two items.
  const Caso casos[] = {
      {"benchlab.json", ""},
      {"benchlab.json", "{}"},
      {"benchlab.json", "[1]"},
      {"benchlab.json", "[] x"},
      {"benchlab.json", "[{\"fecha\":1,\"fecha\":2}]"},
      {"benchlab.json", "[{\"gpu\":[{\"id\":\"a\",\"id\":\"b\"}]}]"},
      {"benchlab.json", "[{\"nucleos\":[{\"clase\":256}]}]"},
      {"benchlab.json", "[{\"hilos\":-1}]"},
      {"benchlab.json", "[{\"version\":2.0}]"},
      {"benchlab.json", "[{\"version\":1e2}]"},
      {"benchlab.json", "[{\"version\":4294967296}]"},
      {"benchlab.json", "[{\"fecha\":18446744073709551616}]"},
      {"benchlab.json", "[{\"nucleos\":[{\"puntos\":null}]}]"},
      {"benchlab.json", "[{\"datos\":[{\"valor\":null}]}]"},
      {"benchlab.json", "[{\"etiqueta\":null}]"},
      {"benchlab.json", "[{\"valida\":1}]"},
      {"benchlab.json", "[{\"puntos\":{\"total\":-1}}]"},
      {"benchlab.json", "[{\"escalado\":[[1,2,3]]}]"},
      {"benchlab.json", "[{\"escalado\":[[1]]}]"},
      {"benchlab.json", "[{\"escalado\":[[-1,2]]}]"},
      {"benchlab.json", "[{\"escalado\":[[1.5,2]]}]"},
      {"benchlab.json", "[{\"curva\":[[1,null]]}]"},
      {"benchlab.json", "[{\"entre_nucleos\":[[1,null]]}]"},
      {"benchlab.json", "[{\"ajustes\":[[\"a\"]]}]"},
      {"benchlab.json", "[{\"ajustes\":[[\"a\",1]]}]"},
      {"benchlab.json", "[{\"piezas\":7}]"},
      {"benchlab.json", "[{\"piezas\":{\"ram_gb\":15.5}}]"},
      {"benchlab.json", "[{\"piezas\":{\"cpu_nucleos\":-4}}]"},
      {"benchlab.json", "[{\"piezas\":{\"portatil\":null}}]"},
      {"benchlab.json", "[{\"avisos\":[{\"n\":\"x\"}]}]"},
      {"benchlab.json", "[{\"datos\":{}}]"},
      {"benchlab.json", "[{\"x\":{\"a\":1,\"a\":2}}]"},  // a repeated key anywhere
      {"benchlab.json", "[\"\xff\"]"},
      {"benchlab.json", std::string(40, '[') + std::string(40, ']')},
      {"bench.json", "{}"},
      {"bench.json", "[{\"cpu\":{\"pruebas\":[{\"un_nucleo\":-1}]}}]"},
      {"bench.json", "[{\"cpu\":{\"juego_cache\":[1,2]}}]"},
      {"bench.json", "[{\"cpu\":{\"un_nucleo\":null}}]"},
      {"bench.json", "[{\"ram\":{\"real\":{\"completos\":{\"gdm\":1}}}}]"},
      {"bench.json", "[{\"gpu\":{\"pcie\":{\"lineas\":1.5}}}]"},
      {"bench.json", "[{\"gpu\":{\"frenos\":[null]}}]"},
      {"bench_ajustes.json", "no es json"},
      {"bench_ajustes.json", "[]"},
      {"bench_ajustes.json", "{\"apodo\":1}"},
      {"bench_ajustes.json", "{\"apodo\":\"a\",\"apodo\":\"b\"}"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(std::string(c.archivo) + ": " + c.texto);
    // Clears the folder left by the previous row. Otherwise an old ".dañado" copy could be found
    // in place of the one this row must produce.
    fs::remove_all(datos());
    poner(c.archivo, c.texto);
    testing::internal::CaptureStderr();
    bool vacio = false;
    // The view makes this a comparison of characters; comparing two plain char pointers would
    // compare addresses.
    if (std::string_view(c.archivo) == "benchlab.json")
      vacio = leer_historial_lab().empty();
    else if (std::string_view(c.archivo) == "bench.json")
      vacio = comunidad::leer_resultados_bench().empty();
    else
      vacio = leer_ajustes_bench() == AjustesBench{};
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(vacio);
    const auto lineas = lineas_con(err, "[datos] ");
    // Exactly one line per damaged file. This must stop the test on a mismatch, because the next
    // check indexes the first line.
    ASSERT_EQ(lineas.size(), 1u) << err;
    // Fixes the path and the word that follows it, but leaves the reason after the colon free to
    // change.
    EXPECT_TRUE(lineas[0].starts_with("[datos] " + ruta(c.archivo).string() + " dañado: ")) << lineas[0];
    EXPECT_FALSE(fs::exists(ruta(c.archivo)));
    // The original name is gone and the copy holds the same bytes, invalid UTF-8 included, so the
    // user's data can still be recovered by hand.
    EXPECT_EQ(leer(ruta(std::string(c.archivo) + ".dañado")), c.texto);
  }
}

// The lenient side of the reader: absent keys take defaults, unknown keys are skipped, and key
// order is free. Each text is read and turned back into JSON, which shows every default at once.
TEST_F(Archivos, LoQueLaReglaAceptaSeLeeConSusValoresPorDefecto) {
  struct Caso {
    std::string texto;
    std::string escrito;  // the run written back, compact
  };
  // The keys between "fecha" and "piezas", ending in a comma. Each expected text is built as date,
  // this piece, the parts value and then the remaining keys, so a new field in the run has to be
  // added to the right piece.
  const std::string vacia =
      R"("version":0,"version_gpu":0,"zidivur":"","etiqueta":"","repeticiones":0,"cpu_modelo":"","gpu_modelo":"",)"
      R"("hilos":0,"ram_texto":"",)";
  const std::string resto =
      R"("instrucciones":"","puntos":{"total":null,"cpu":null,"ram":null,"gpu":null},"datos":[],"escalado":[],)"
      R"("nucleos":[],"entre_nucleos":[],"curva":[],"ancho_hilos":[],"gpu":[],"curva_gpu":[],"ajustes":[],)"
      R"("avisos":[],"valida":false,"enviada":false,"no_mejora":false,"mejor":false)";
  // What an empty parts object expands to: plain fields become zero, empty text or false, while
  // the three optional ones, gpu_w, ram_mts_fabrica and ram_cl, are written as null.
  const std::string piezas_vacias =
      R"({"cpu_marca":"","cpu_modelo":"","cpu_nucleos":0,"cpu_hilos":0,"gpu_marca":"","gpu_modelo":"",)"
      R"("gpu_vram_gb":0.0,"gpu_w":null,"ram_gb":0,"ram_tipo":"","ram_mts":0,"ram_mts_fabrica":null,"ram_cl":null,)"
      R"("ram_modulos":0,"portatil":false})";
  // An absent "piezas" and a null one both give null, but {} gives a full object of defaults. In
  // the last row the 10 is the length of the text "datos":[] that is swapped for the filled list;
  // the swap works on a copy, so the shared piece stays as it was.
  const Caso casos[] = {
      {R"([{"fecha":5}])", R"({"fecha":5,)" + vacia + R"("piezas":null,)" + resto + "}"},
      {R"([{"fecha":5,"piezas":null}])", R"({"fecha":5,)" + vacia + R"("piezas":null,)" + resto + "}"},
      {R"([{"fecha":5,"piezas":{}}])", R"({"fecha":5,)" + vacia + R"("piezas":)" + piezas_vacias + "," + resto + "}"},
      // Unknown keys, in a run and in a value, are skipped and gone at the next write.
      {R"([{"otra":[1,{"x":null}],"fecha":5,"datos":[{"id":"a","extra":true}]}])",
       R"({"fecha":5,)" + vacia + R"("piezas":null,)" +
           std::string(resto).replace(resto.find(R"("datos":[])"), 10,
                                      R"("datos":[{"id":"a","valor":0.0,"ruido":0.0,"unidad":"","menos_mejor":false}])") +
           "}"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.texto);
    poner("benchlab.json", c.texto);
    const auto runs = leer_historial_lab();
    ASSERT_EQ(runs.size(), 1u);
    // Converted in memory and printed compact, so this checks keys and defaults apart from the
    // indentation the file uses.
    EXPECT_EQ(json::compacto(json::Valor(runs[0])), c.escrito);
  }
  // Keys in any order, a point's whole y written with ".0", a warning with only its id, "mhz": null.
  poner("benchlab.json",
        R"([{"avisos":[{"id":"x"}],"curva":[[1,2]],"nucleos":[{"mhz":null,"n":3}],"fecha":9}])");
  const auto runs = leer_historial_lab();
  ASSERT_EQ(runs.size(), 1u);
  // The whole number 2 is accepted for y, which is a float, and is then printed as 2.0. The first
  // number of the pair stays an integer and prints as 1.
  EXPECT_EQ(runs[0].curva[0], (PuntoCurva{1, 2.0F}));
  const auto j = json::Valor(runs[0]);
  EXPECT_EQ(json::compacto(j["curva"]), "[[1,2.0]]");
  EXPECT_EQ(json::compacto(j["avisos"]), R"([{"id":"x","n":null,"m":null,"texto":null}])");
  EXPECT_EQ(json::compacto(j["nucleos"]), R"([{"n":3,"clase":0,"puntos":0.0,"mhz":null}])");
  // White space around the list, and nothing else, is an empty history; nothing is moved.
  for (const char* texto : {"[]", " \n\t[]\r\n"}) {
    // The text must be unchanged after reading: a read of a valid empty list neither tidies the
    // file nor rewrites it.
    poner("benchlab.json", texto);
    EXPECT_TRUE(leer_historial_lab().empty());
    EXPECT_EQ(en_disco("benchlab.json"), texto);
  }
}

TEST_F(Archivos, LasPruebasYElJuegoDeCacheTambienSeLeenComoListas) {
  poner("bench.json", R"([{"cpu":{"pruebas":[["comprimir",1400,8000]],"juego_cache":[64,900,5100]}}])");
  const auto r = comunidad::leer_resultados_bench();
  ASSERT_EQ(r.size(), 1u);
  ASSERT_TRUE(r[0].cpu);
  EXPECT_EQ(r[0].cpu->pruebas.at(0), (comunidad::CpuPrueba{"comprimir", 1400, 8000}));
  EXPECT_EQ(r[0].cpu->juego_cache, (comunidad::JuegoCache{64, 900, 5100}));
  // Written back as objects.
  EXPECT_EQ(json::compacto(json::Valor(r[0])["cpu"]["juego_cache"]), R"({"mb":64,"un_nucleo":900,"todos":5100})");
}

// A file that does not exist is the normal first start, not a failure: defaults are answered and
// nothing is printed.
TEST_F(Archivos, SinArchivoNadaSeApartaYNadaSeDice) {
  testing::internal::CaptureStderr();
  EXPECT_TRUE(leer_historial_lab().empty());
  EXPECT_TRUE(comunidad::leer_resultados_bench().empty());
  EXPECT_EQ(leer_ajustes_bench(), AjustesBench{});
  EXPECT_FALSE(hay_ajustes_bench());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Reading must not create even the data folder, and the zero sleep shows that a file which is
  // simply absent does not go through the retries.
  EXPECT_FALSE(fs::exists(datos()));
  EXPECT_EQ(reloj.dormido(), std::chrono::milliseconds(0));
}

// An absent "enviado" reads as no value, so a file with only the nickname is valid. The unknown
// key "otro" is accepted on reading and is gone after the save.
TEST_F(Archivos, UnApodoSinEnviadoSeLeeConEnviadoNulo) {
  poner("bench_ajustes.json", R"({"apodo":"Lunara","otro":1})");
  EXPECT_TRUE(hay_ajustes_bench());
  EXPECT_EQ(leer_ajustes_bench(), (AjustesBench{"Lunara", std::nullopt}));
  ASSERT_TRUE(guardar_ajustes_bench({"Lunara", "Lun"}));
  EXPECT_EQ(en_disco("bench_ajustes.json"), "{\n  \"apodo\": \"Lunara\",\n  \"enviado\": \"Lun\"\n}");
}

// The first two read attempts fail with EIO and the third gets through, so both runs arrive and
// the file stays in place. The waits run on the fake clock: 300 ms are counted without the test
// really sleeping.
TEST_F(Archivos, UnErrorDeLecturaQueSePasaEnLosReintentosDaSusPruebas) {
  copiar_dato("benchlab.json");
  disco::instalar_decorador({.averias = {{disco::Llamada::leer, 1, EIO, "benchlab.json"},
                                         {disco::Llamada::leer, 2, EIO, "benchlab.json"}}});
  EXPECT_EQ(leer_historial_lab().size(), 2u);
  EXPECT_EQ(reloj.dormido(), std::chrono::milliseconds(300));
  EXPECT_TRUE(fs::exists(ruta("benchlab.json")));
}

// The project's rule settles what the history's own rule leaves open: an unreadable file is set aside with
// its bytes like a damaged one, so no change stored afterwards replaces it with a short list.
TEST_F(Archivos, UnArchivoQueNoSePuedeLeerSeApartaYNoSeReemplaza) {
  copiar_dato("benchlab.json");
  const auto antes = en_disco("benchlab.json");
  disco::Decorador d;
  // Four failures use up the first attempt and its three retries. With one fewer, the last retry
  // would succeed and the file would not be set aside.
  for (std::uint64_t i = 1; i <= 4; ++i)
    d.averias.push_back({disco::Llamada::leer, i, EIO, "benchlab.json"});
  disco::instalar_decorador(d);
  testing::internal::CaptureStderr();
  // Storing still succeeds: the unreadable file is moved away first and the new run starts a fresh
  // list.
  EXPECT_TRUE(guardar_lab_nuevo(Lab{.fecha = 42}));
  const auto err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(lineas_con(err, "[datos] ").size(), 1u) << err;
  // The total wait before giving up. It is 150 ms more than in the previous test, where the third
  // attempt succeeded.
  EXPECT_EQ(reloj.dormido(), std::chrono::milliseconds(450));
  EXPECT_EQ(leer(ruta("benchlab.json.dañado")), antes);
  disco::quitar_decorador();
  const auto runs = leer_historial_lab();
  // Only the new run is in the live file; the earlier history is whole in the copy checked above,
  // not merged and not overwritten.
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].fecha, 42u);
}

// benchlab_historial and the other plain reads take no lock. Here a writer holding bloqueo_bench stores its
// good file during the reader's last retry, so the reader's read fails while the file on disk is good: that
// file stays where it is, nothing is set aside, and the reader answers what the writer stored.
TEST_F(Archivos, UnaLecturaSinCerrojoNoApartaLoQueUnEscritorGuardoEntretanto) {
  // For each file, the save that plays the writer and a check that reads the file again and
  // recognises the value that writer stored.
  struct Caso {
    const char* nombre;
    std::function<bool()> guardar;
    std::function<bool()> lee_lo_guardado;
  };
  const Caso casos[] = {
      {"benchlab.json", [] { return guardar_historial_lab({Lab{.fecha = 42}}); },
       [] {
         const auto r = leer_historial_lab();
         return r.size() == 1 && r[0].fecha == 42u;
       }},
      {"bench.json", [] { return comunidad::guardar_resultados_bench({Resultado{.fecha = 42}}); },
       [] {
         const auto r = comunidad::leer_resultados_bench();
         return r.size() == 1 && r[0].fecha == 42u;
       }},
      {"bench_ajustes.json", [] { return guardar_ajustes_bench({.apodo = "escritor"}); },
       [] { return leer_ajustes_bench().apodo == "escritor"; }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    // The starting content is broken on purpose, so the reader can only answer the expected value
    // if it got it from what the writer stored meanwhile.
    poner(c.nombre, "roto");
    disco::Decorador d;
    for (std::uint64_t i = 1; i <= 4; ++i)
      d.averias.push_back({disco::Llamada::leer, i, EIO, c.nombre});
    disco::instalar_decorador(d);
    int suenos = 0;
    bool guardado = false;
    // The hook runs inside the reader's fake sleep. The third sleep is the last one, so the writer
    // stores its file just before the fourth attempt, which still fails with EIO. That leaves the
    // reader with a failed read and a good file on disk.
    reloj.al_dormir = [&](reloj::Duracion) {
      if (++suenos == 3) {
        const auto cerrojo = bloqueo_bench();
        guardado = c.guardar();
      }
    };
    testing::internal::CaptureStderr();
    // This call does the whole scene: four failed reads, the save from inside the third sleep, and
    // the answer. It is true only if the reader looks at the disk again before deciding that the
    // file is lost.
    EXPECT_TRUE(c.lee_lo_guardado());
    testing::internal::GetCapturedStderr();
    // The hook holds references to variables of this loop turn, so it has to be removed before
    // they go out of scope.
    reloj.al_dormir = {};
    disco::quitar_decorador();
    // Proves that the third sleep took place and that the save inside it worked; without this, the
    // other checks could pass or fail for an unrelated reason.
    EXPECT_TRUE(guardado);
    EXPECT_TRUE(c.lee_lo_guardado());
    EXPECT_FALSE(fs::exists(ruta(std::string(c.nombre) + ".dañado")));
  }
}

// With a folder under the file's name, reads answer the defaults and every kind of save fails. The
// folder is neither replaced nor set aside, since its contents may be the user's.
TEST_F(Archivos, UnaCarpetaEnLugarDelArchivoNuncaSeReemplaza) {
  for (const char* nombre : {"benchlab.json", "bench.json", "bench_ajustes.json"}) {
    SCOPED_TRACE(nombre);
    fs::remove_all(datos());
    carpeta_en_lugar_de(nombre);
    testing::internal::CaptureStderr();
    // Written with its namespace because the short name Resultado means the community result in
    // this test. It holds the outcome of the read-change-write call, whichever branch runs.
    zidivur::Resultado<void> r;
    if (std::string_view(nombre) == "benchlab.json") {
      EXPECT_TRUE(leer_historial_lab().empty());
      EXPECT_FALSE(guardar_historial_lab({Lab{}}));
      r = guardar_lab_nuevo(Lab{.fecha = 1});
    } else if (std::string_view(nombre) == "bench.json") {
      EXPECT_TRUE(comunidad::leer_resultados_bench().empty());
      EXPECT_FALSE(comunidad::guardar_resultados_bench({Resultado{}}));
      // Even when the caller asks for unreadable files to be set aside, a folder is not moved: the
      // call returns an error.
      r = comunidad::modificar_resultados_bench(SiIlegible::apartar, [](auto& l) { l.push_back({}); });
    } else {
      EXPECT_EQ(leer_ajustes_bench(), AjustesBench{});
      EXPECT_FALSE(guardar_ajustes_bench({"x", std::nullopt}));
      r = modificar_ajustes_bench([](AjustesBench& a) { a.apodo = "x"; });
    }
    const auto err = testing::internal::GetCapturedStderr();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "No se pudieron guardar los cambios en el disco.");
    // The file placed inside the folder before the calls is still there with its text, so the
    // folder was not emptied or rebuilt either.
    EXPECT_EQ(leer(ruta(nombre) / "dentro"), "lo que había");
    EXPECT_FALSE(fs::exists(ruta(std::string(nombre) + ".dañado")));
    // At least one line rather than exactly one, because each branch makes three calls and more
    // than one of them may report the problem.
    EXPECT_GE(lineas_con(err, "[datos] ").size(), 1u) << err;
  }
}

// JSON has no way to write NaN or infinity. If they were stored as null in a plain number, the
// strict reader would refuse the file and the whole history would be set aside for one bad
// measurement. So plain numbers are stored as 0 and optional ones as null.
TEST_F(Archivos, UnNoNumeroOUnNumeroDemasiadoGrandeNoCuestaElHistorial) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Lab l{.fecha = 7, .valida = true};
  l.piezas = Piezas{.gpu_vram_gb = nan};
  l.datos = {{.id = "cpu.todos", .valor = std::nan(""), .ruido = inf}};
  l.escalado = {{1, nan}};
  l.nucleos = {{.n = 0, .puntos = -inf}};
  l.entre_nucleos = {{0, nan}};
  l.gpu = {{.id = "1080p", .fps = nan, .fps_1 = 1, .fps_01 = nan, .vatios = inf}};
  l.avisos = {{.id = "t", .n = nan}};
  ASSERT_TRUE(guardar_lab_nuevo(l));
  testing::internal::CaptureStderr();
  auto runs = leer_historial_lab();
  // Silence shows that the file just written passes the strict reader; a damaged file would have
  // printed a line.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_EQ(runs.size(), 1u);
  // This reference points into the list, which is assigned again further down, so it must not be
  // used after that.
  const auto& r = runs[0];
  EXPECT_EQ(r.piezas->gpu_vram_gb, 0.0F);
  EXPECT_EQ(r.datos[0].valor, 0.0);
  EXPECT_EQ(r.datos[0].ruido, 0.0F);
  EXPECT_EQ(r.escalado[0].y, 0.0F);
  EXPECT_EQ(r.nucleos[0].puntos, 0.0F);
  EXPECT_EQ(r.entre_nucleos[0][1], 0.0F);
  EXPECT_EQ(r.gpu[0].fps, 0.0F);
  EXPECT_EQ(r.gpu[0].fps_01, std::nullopt);  // an optional value keeps null
  EXPECT_EQ(r.gpu[0].vatios, std::nullopt);
  EXPECT_EQ(r.avisos[0].n, std::nullopt);

  // 1e39 reads into a 32-bit float as infinity: written back as 0, read again.
  poner("benchlab.json", R"([{"fecha":8,"datos":[{"ruido":1e39}],"curva":[[1,-1e39]]}])");
  // The largest 32-bit float is about 3.4e38, so both numbers overflow in memory although the text
  // is valid JSON. The run must still be accepted here and only become 0 on the next save.
  runs = leer_historial_lab();
  ASSERT_EQ(runs.size(), 1u);
  ASSERT_TRUE(guardar_historial_lab(runs));
  runs = leer_historial_lab();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].datos[0].ruido, 0.0F);
  EXPECT_EQ(runs[0].curva[0].y, 0.0F);

  // The same rule in the other file: lectura, escala and the y of a cache point are plain and turn
  // into 0, while temp_max is optional and stays empty.
  comunidad::Resultado b{.fecha = 3};
  b.ram = comunidad::ResRam{.lectura = nan, .caches = {{32, inf}}};
  b.cpu = comunidad::ResCpu{.escala = inf, .temp_max = nan};
  ASSERT_TRUE(comunidad::guardar_resultados_bench({b}));
  const auto lista = comunidad::leer_resultados_bench();
  ASSERT_EQ(lista.size(), 1u);
  EXPECT_EQ(lista[0].ram->lectura, 0.0F);
  EXPECT_EQ(lista[0].ram->caches[0].y, 0.0F);
  EXPECT_EQ(lista[0].cpu->escala, 0.0F);
  EXPECT_EQ(lista[0].cpu->temp_max, std::nullopt);
}

// New runs go to the front and the list is cut at 50. After storing dates 1 to 51, the front is 51
// and the back is 2: only the oldest, date 1, was dropped.
TEST_F(Archivos, LaPruebaNuevaVaDelanteYQuedanCincuenta) {
  for (std::uint64_t f = 1; f <= 51; ++f)
    ASSERT_TRUE(guardar_lab_nuevo(Lab{.fecha = f}));
  const auto runs = leer_historial_lab();
  ASSERT_EQ(runs.size(), 50u);
  EXPECT_EQ(runs.front().fecha, 51u);
  EXPECT_EQ(runs.back().fecha, 2u);
}

// Builds a run with just the fields that decide the best mark: both versions, the total and
// whether it is valid.
Lab prueba(std::uint32_t version, std::uint32_t version_gpu, std::optional<std::uint32_t> total, bool valida = true) {
  Lab l{.version = version, .version_gpu = version_gpu, .valida = valida};
  l.puntos.total = total;
  return l;
}

// One best run for each pair of version and GPU version. In the third row, 10 and 20 share the
// pair 3/1, so 20 wins, while 5 is alone in 3/2 and wins there. On a tie the earlier run in the
// list keeps the mark.
TEST(MejoresLab, UnoPorParDeVersiones) {
  struct Caso {
    const char* nombre;
    std::vector<Lab> runs;
    std::vector<bool> mejor;
  };
  // Invalid runs do not compete, so 10 beats an invalid 5000. The last row starts with a mark
  // already set on the lower run, which checks that old marks are cleared and not just added to.
  const Caso casos[] = {
      {"totales 900, 1000, 1000: el segundo", {prueba(3, 2, 900), prueba(3, 2, 1000), prueba(3, 2, 1000)},
       {false, true, false}},
      {"sin total o no válida nunca",
       {prueba(3, 2, std::nullopt), prueba(3, 2, 5000, false), prueba(3, 2, 10)}, {false, false, true}},
      {"dos versiones de GPU", {prueba(3, 1, 10), prueba(3, 2, 5), prueba(3, 1, 20)}, {false, true, true}},
      {"ninguna cuenta", {prueba(3, 2, std::nullopt), prueba(3, 2, 1, false)}, {false, false}},
      {"la marca guardada no cuenta", {[] { auto l = prueba(3, 2, 5); l.mejor = true; return l; }(), prueba(3, 2, 6)},
       {false, true}},
  };
  // Taken by copy because the function sets the marks in place and the table is constant.
  for (auto c : casos) {
    marcar_mejores_lab(c.runs);
    std::vector<bool> mejor;
    for (const auto& l : c.runs)
      mejor.push_back(l.mejor);
    EXPECT_EQ(mejor, c.mejor) << c.nombre;
  }
}

// Builds a result with only some components: a ram of 0 leaves out the memory part and an empty
// version_gpu leaves out the GPU part, whatever its score. The processor part is present in each
// one, so a row without a processor score passes un_nucleo as 0.
Resultado resultado(std::uint32_t version, std::uint32_t un_nucleo, std::uint32_t todos, std::uint32_t ram,
                    std::optional<std::uint32_t> version_gpu, std::uint32_t gpu, bool valida = true) {
  Resultado r{.version = version, .valida = valida};
  r.cpu = comunidad::ResCpu{.un_nucleo = un_nucleo, .todos = todos};
  if (ram)
    r.ram = comunidad::ResRam{.puntos = ram};
  if (version_gpu)
    r.gpu = comunidad::ResGpu{.version = *version_gpu, .puntos = gpu};
  return r;
}

TEST(MejoresBench, CadaComponenteCompiteDentroDeSuVersion) {
  struct Caso {
    const char* nombre;
    std::vector<Resultado> lista;
    std::vector<bool> mejor;
  };
  // One win in any component is enough for the mark. In the last row the first result wins on
  // processor and GPU, the second on memory with 900 against 100, so both are marked. In the row
  // before it, 10 and 10 lose on processor, but GPU version 3 has no rival.
  const Caso casos[] = {
      {"iguales: el primero", {resultado(7, 1000, 8000, 0, {}, 0), resultado(7, 1000, 8000, 0, {}, 0)},
       {true, false}},
      {"no válida nunca", {resultado(7, 1000, 8000, 0, {}, 0), resultado(7, 9000, 9000, 0, {}, 0, false)},
       {true, false}},
      {"un núcleo 0 no tiene cpu", {resultado(7, 0, 8000, 0, {}, 0)}, {false}},
      {"otra versión de GPU compite aparte",
       {resultado(7, 1000, 8000, 0, 2, 900), resultado(7, 10, 10, 0, 3, 100)}, {true, true}},
      {"cada componente marca el suyo",
       {resultado(7, 2000, 8000, 100, 2, 500), resultado(7, 1000, 8000, 900, 2, 400)}, {true, true}},
  };
  for (auto c : casos) {
    comunidad::marcar_mejores_bench(c.lista);
    std::vector<bool> mejor;
    for (const auto& r : c.lista)
      mejor.push_back(r.mejor);
    EXPECT_EQ(mejor, c.mejor) << c.nombre;
  }
}

// These inputs are chosen so that each component scores 1000 and the total does too. The keys say
// which scores may be compared: the processor uses the result's version, 7, the GPU its own, 2,
// and the total carries both as 7 * 1000 + 2 = 7002.
TEST(Puntos, LosCuatroComponentes) {
  auto p = comunidad::calcular_puntos(resultado(7, 1000, 9850, 1000, 2, 1000));
  ASSERT_TRUE(p.cpu && p.ram && p.gpu && p.total);
  EXPECT_DOUBLE_EQ(p.cpu->valor, 1000.0);
  EXPECT_EQ(p.cpu->clave, 7u);
  EXPECT_EQ(p.gpu->clave, 2u);
  EXPECT_DOUBLE_EQ(p.total->valor, 1000.0);
  EXPECT_EQ(p.total->clave, 7002u);
  // A single-core score of 0 removes the processor score and with it the total, while memory and
  // GPU keep theirs. An incomplete result thus cannot compete on the total.
  p = comunidad::calcular_puntos(resultado(7, 0, 9850, 1000, 2, 1000));
  EXPECT_FALSE(p.cpu);
  EXPECT_FALSE(p.total);
  EXPECT_TRUE(p.ram && p.gpu);
}

// The five fields are processor model, GPU model, memory type, memory size and whether it is a
// laptop. Each row changes a fresh copy of the base: brand, video memory, threads and memory
// timings may differ, but the five must match exactly, upper and lower case included.
TEST(MismoEquipo, SoloCuentanCincoCampos) {
  const Piezas base{.cpu_marca = "AMD", .cpu_modelo = "Ryzen 5", .gpu_modelo = "RX 6600", .gpu_vram_gb = 8,
                    .ram_gb = 16, .ram_tipo = "DDR4", .portatil = false};
  struct Caso {
    const char* nombre;
    void (*cambiar)(Piezas&);
    bool mismo;
  };
  const Caso casos[] = {
      {"igual", [](Piezas&) {}, true},
      {"otra marca", [](Piezas& p) { p.cpu_marca = "Intel"; }, true},
      {"otra memoria de vídeo", [](Piezas& p) { p.gpu_vram_gb = 4; }, true},
      {"otros hilos y velocidades", [](Piezas& p) { p.cpu_hilos = 12; p.ram_mts = 3600; p.ram_cl = 16; }, true},
      {"mayúsculas del modelo de GPU", [](Piezas& p) { p.gpu_modelo = "rx 6600"; }, false},
      {"otro procesador", [](Piezas& p) { p.cpu_modelo = "Ryzen 7"; }, false},
      {"otro tipo de memoria", [](Piezas& p) { p.ram_tipo = "DDR5"; }, false},
      {"otra cantidad de memoria", [](Piezas& p) { p.ram_gb = 32; }, false},
      {"portátil", [](Piezas& p) { p.portatil = true; }, false},
  };
  for (const auto& c : casos) {
    Piezas otra = base;
    c.cambiar(otra);
    EXPECT_EQ(mismo_equipo(base, otra), c.mismo) << c.nombre;
  }
}

}  // namespace
}  // namespace zidivur::bench
