// The settings bundle on real data folders: what is gathered, how it is cut in two, and what applying one
// from another machine leaves in each file and in each module's memory.
#include "app/configuracion.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "bench/ajustes.h"
#include "bench/archivo.h"
#include "bench/comunidad/resultados.h"
#include "bench/historial.h"
#include "hud/ajustes/ajustes.h"
#include "hw/hw.h"
#include "mirilla/ajustes/ajustes.h"
#include "../comun/lineas.h"
#include "nucleo/disco.h"
#include "paquete_prueba.h"
#include "personajes/personajes.h"

namespace zidivur::app {
namespace {
namespace fs = std::filesystem;
using namespace prueba_paquete;

// With nothing on disk the bundle still has its three members, and a missing file is not an
// unreadable one: it is simply absent from "archivos" and from the list of unreadable names.
TEST_F(Paquete, UnaCarpetaSinAjustesDaArchivosVaciosEInterfazNula) {
  const auto r = configuracion_reunir();
  ASSERT_TRUE(r);
  EXPECT_EQ(C(r->paquete), R"({"archivos":{},"con_windows":false,"interfaz":null})");
  EXPECT_TRUE(r->ilegibles.empty());
}

// Files travel whole, unknown keys such as "extra" included, and need not be objects:
// bench_ajustes.json goes as a list. The exception is contribuir.json, cut down to its "activado"
// switch so that the installation's own data stays on this computer.
TEST_F(Paquete, SeReuneCadaArchivoEnElOrdenDeLaTablaYDeContribuirSoloElInterruptor) {
  // Written in reverse order: the bundle follows the table, not the disk.
  poner("contribuir.json", R"({"activado":true,"instalacion":"abc","huellas":["x"]})");
  poner("aimqor_ajustes.json", R"({"sensibilidad":1.5})");
  poner("bench_ajustes.json", "[1,2]");
  poner("sin_launcher.json", R"({"juegos":[],"carpetas":["/juegos"],"quitadas":[]})");
  poner("hud.json", R"({"visible":true})");
  poner("general.json", R"({"bandeja":false,"extra":1})");
  poner("interfaz.json", R"({"tema":"oscuro"})");
  poner("horas.json", R"({})");  // play history travels apart
  auto r = configuracion_reunir();
  ASSERT_TRUE(r);
  EXPECT_EQ(C(r->paquete),
            R"({"archivos":{"general.json":{"bandeja":false,"extra":1},"hud.json":{"visible":true},)"
            R"("sin_launcher.json":{"juegos":[],"carpetas":["/juegos"],"quitadas":[]},"bench_ajustes.json":[1,2],)"
            R"("aimqor_ajustes.json":{"sensibilidad":1.5},"contribuir.json":{"activado":true}},)"
            R"("con_windows":false,"interfaz":{"tema":"oscuro"}})");

  struct Caso {
    const char* contribuir;
    const char* reunido;  // nullptr: left out
  };
  // Without the switch an object still travels, as an empty one; a document that is not an object
  // has no switch to take and is left out.
  const Caso casos[] = {
      {R"({"instalacion":"abc"})", "{}"},
      {R"({"activado":false})", R"({"activado":false})"},
      {"[true]", nullptr},
  };
  for (const auto& c : casos) {
    poner("contribuir.json", c.contribuir);
    r = configuracion_reunir();
    ASSERT_TRUE(r);
    const auto& a = r->paquete["archivos"];
    if (c.reunido)
      EXPECT_EQ(C(a["contribuir.json"]), c.reunido) << c.contribuir;
    else
      EXPECT_FALSE(a.contains("contribuir.json")) << c.contribuir;
  }
}

// Four ways of being unreadable: broken text, a repeated key and a folder in the file's place,
// both for a settings file and for the interface. The good hud.json beside them shows that one bad
// file does not stop the rest.
TEST_F(Paquete, UnArchivoQueNoSePuedeLeerSeNombraYNoViajaNiSeSobrescribe) {
  poner("chat.json", "{ no es json");
  poner("metricas.json", R"({"rutas":false,"rutas":true})");  // a key twice: not the module's file
  carpeta_en_lugar_de("mirilla.json");
  carpeta_en_lugar_de("interfaz.json");
  poner("hud.json", R"({"visible":true})");
  // The damaged files are reported on standard error; capturing it keeps the test's output
  // readable.
  testing::internal::CaptureStderr();
  const auto r = configuracion_reunir();
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r);
  // Same order as the bundle: the files of the table first, the interface last. An unreadable
  // interface is named here and also travels as null.
  EXPECT_EQ(r->ilegibles, (std::vector<std::string>{"chat.json", "metricas.json", "mirilla.json", "interfaz.json"}));
  EXPECT_EQ(C(r->paquete["archivos"]), R"({"hud.json":{"visible":true}})");
  EXPECT_TRUE(r->paquete["interfaz"].is_null());
  // Our damaged file is moved aside whole; a folder is not ours to move.
  EXPECT_EQ(prueba::leer(datos() / "chat.json.dañado"), "{ no es json");
  EXPECT_EQ(prueba::leer(datos() / "mirilla.json" / "dentro"), "lo que había");
  // Damaged consent switches give way to all of them off, as their module does, never to the defaults (on).
  EXPECT_TRUE(fs::exists(datos() / "metricas.json.dañado"));
  // Taking the last of the two repeated keys would have given true; the rewritten file says false.
  EXPECT_EQ((*en_disco("metricas.json"))["rutas"], false);
  EXPECT_FALSE(contribuir::metricas_leer().hardware);
}

// A settings file whose owner moved it aside in this run (the HUD thread reads its file at start, before any
// cycle) is named unreadable until the next start, even once a file stands there again: taken for a removal,
// its half would drop it from the base and the next cycle would send this computer's value over the other
// computers'. The bundle still carries whatever stands there (the copy file exports it).
TEST_F(Paquete, UnArchivoQueSuDuenoApartoEnEstaSesionSigueIlegibleHastaLaProxima) {
  struct Caso {
    const char* archivo;
    bool carpeta;  // a folder in its place; otherwise damaged text
    // The read by which the file's own module notices the damage and moves the file aside, before
    // the bundle looks at it.
    std::function<void()> leer_el_dueno;
  };
  const Caso casos[] = {
      {"general.json", true, [] { (void)general_leer(); }},
      {"rozovaz.json", true, [] { (void)ubicaciones::leer_ajustes_copias(); }},
      {"metricas.json", false, [] { (void)contribuir::metricas_leer(); }},
      {"hud.json", true, [] { (void)hud::almacen_hud(); }},
      {"mirilla.json", true, [] { (void)mirilla::almacen_mirilla(); }},
      {"paneles.json", true, [] { (void)hw::leer_paneles(); }},
      {"sin_launcher.json", true, [] { (void)tiendas::leer_sin_launcher(); }},
      {"clasificados.json", true, [] { (void)comunidad::copiar_marcas(); }},
      // The bench leaves a folder where it is (the bundle's own read then finds it): damaged text it moves.
      {"bench_ajustes.json", false, [] { (void)bench::leer_ajustes_bench(); }},
      {"contribuir.json", true, [] { (void)contribuir::contribuir_leer(); }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.archivo);
    // Both calls are needed for a fresh start: one drops what the modules hold in memory, the
    // other the list of files moved aside in this run. Without the second, the name left by the
    // previous case would show up in this one's list.
    olvidar_todo();
    archivos::olvidar_apartados();
    if (c.carpeta)
      carpeta_en_lugar_de(c.archivo);
    else
      poner(c.archivo, "{ no es json");
    testing::internal::CaptureStderr();
    c.leer_el_dueno();
    auto r = configuracion_reunir();
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r);
    EXPECT_TRUE(fs::exists(datos() / (std::string(c.archivo) + ".dañado"))) << "its owner moved it aside";
    // The file may no longer be there when the bundle looks, so the name can only come from the
    // memory of what was moved aside, not from a failed read.
    EXPECT_EQ(r->ilegibles, std::vector<std::string>{c.archivo});
    // Gone, or (the consent switches) written afresh all off by the owner.
    EXPECT_EQ(r->paquete["archivos"].contains(c.archivo), fs::exists(datos() / c.archivo));

    // Put back in the same run: still not what this start could read.
    fs::remove(datos() / c.archivo);
    // An empty object is perfectly readable, so what is checked is that the name stays listed
    // because of this run's history. The content travels nonetheless: being listed and being
    // carried are independent.
    poner(c.archivo, "{}");
    r = configuracion_reunir();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ilegibles, std::vector<std::string>{c.archivo});
    EXPECT_TRUE(r->paquete["archivos"].contains(c.archivo));

    // The next start reads it.
    archivos::olvidar_apartados();
    // Same file, same content as before; only the memory has been dropped, and the name goes with
    // it.
    olvidar_todo();
    r = configuracion_reunir();
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->ilegibles.empty());
    EXPECT_TRUE(r->paquete["archivos"].contains(c.archivo));
    // Removes the .dañado copy too, so that the next case begins with an empty data folder.
    fs::remove(datos() / c.archivo);
    for (const auto& e : fs::directory_iterator(datos()))
      fs::remove_all(e.path());
  }
}

// The bundle reads without the files' locks. Here a writer holding the bench lock stores its good settings
// during the bundle's last retry, so the bundle's read fails while the file on disk is good: that file stays
// where it is, nothing is set aside, and the bundle carries what the writer stored.
TEST_F(Paquete, UnArchivoQueSuEscritorGuardoMientrasSeLeiaNoSeAparta) {
  // The text is damaged at first on purpose: if the bundle judged the file by this old content, or
  // by its failed reads, it would move aside the good one stored meanwhile.
  poner("bench_ajustes.json", "{roto");
  // Reads one to four of this file fail with EIO, which uses up the bundle's attempts. The disk
  // itself is never at fault, so a later look finds whatever stands there.
  disco::Decorador d;
  for (std::uint64_t i = 1; i <= 4; ++i)
    d.averias.push_back({disco::Llamada::leer, i, EIO, "bench_ajustes.json"});
  disco::instalar_decorador(d);
  int suenos = 0;
  // The pause between attempts is the hook for the second writer. Four attempts have three pauses,
  // so acting on the third puts the store just before the last failing read.
  reloj.al_dormir = [&](reloj::Duracion) {
    if (++suenos == 3) {
      // Taken as the module itself would take it: the store happens under the bench lock, which
      // the bundle's plain reads do not hold.
      const auto cerrojo = bench::bloqueo_bench();
      EXPECT_TRUE(bench::guardar_ajustes_bench({.apodo = "escritor"}));
    }
  };
  testing::internal::CaptureStderr();
  const auto r = configuracion_reunir();
  testing::internal::GetCapturedStderr();
  // The hook refers to a local counter and the decorator is a local object, so both are taken out
  // before the first ASSERT, which may leave the function early.
  reloj.al_dormir = {};
  disco::quitar_decorador();
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->ilegibles.empty());
  // The "enviado" key was not given by the writer: it comes from the module's full form, proof
  // that the bundle carries the stored file and not the damaged text.
  EXPECT_EQ(C(r->paquete["archivos"]["bench_ajustes.json"]), R"({"apodo":"escritor","enviado":null})");
  EXPECT_FALSE(fs::exists(datos() / "bench_ajustes.json.dañado"));
  EXPECT_EQ(bench::leer_ajustes_bench().apodo, "escritor");
}

// Most files go whole to one half. Only rozovaz.json is cut by member: "manuales", "sin_copiar",
// "exclusiones" and "carpeta" belong to the system half, the rest to the common one. The common
// half keeps an empty object when nothing is left, while the system half gets no entry when none
// of the four came. Input of the wrong shape gives two halves with an empty "archivos", never an
// error.
TEST(Partir, CadaArchivoVaASuMitadYLasCopiasSeCortanPorMiembro) {
  struct Caso {
    const char* que;
    const char* paquete;
    const char* comun;
    const char* sistema;
  };
  const Caso casos[] = {
      {"carpeta al sistema, compresión a la común",
       R"({"archivos":{"rozovaz.json":{"carpeta":"/c","compresion":"maxima"}}})",
       R"({"archivos":{"rozovaz.json":{"compresion":"maxima"}}})", R"({"archivos":{"rozovaz.json":{"carpeta":"/c"}}})"},
      {"sin ninguno de los cuatro no hay copias en el sistema",
       R"({"archivos":{"rozovaz.json":{"al_cerrar":true}}})", R"({"archivos":{"rozovaz.json":{"al_cerrar":true}}})",
       R"({"archivos":{}})"},
      {"los cuatro, y la común vacía",
       R"({"archivos":{"rozovaz.json":{"manuales":{},"sin_copiar":{},"exclusiones":"","carpeta":null}}})",
       R"({"archivos":{"rozovaz.json":{}}})",
       R"({"archivos":{"rozovaz.json":{"manuales":{},"sin_copiar":{},"exclusiones":"","carpeta":null}}})"},
      {"copias que no son objeto van enteras a la común", R"({"archivos":{"rozovaz.json":[1]}})",
       R"({"archivos":{"rozovaz.json":[1]}})", R"({"archivos":{}})"},
      {"archivos del sistema en su orden, interfaz y arranque",
       R"({"archivos":{"vividirov.json":1,"general.json":2,"hud.json":3,"sin_launcher.json":4,"paneles.json":5,)"
       R"("mirilla.json":6},"con_windows":true,"interfaz":{"a":1}})",
       R"({"archivos":{"general.json":2,"mirilla.json":6},"interfaz":{"a":1}})",
       R"({"archivos":{"vividirov.json":1,"hud.json":3,"sin_launcher.json":4,"paneles.json":5},"con_windows":true})"},
      {"interfaz nula y arranque que no es booleano se quedan fuera",
       R"({"archivos":{},"interfaz":null,"con_windows":"si"})", R"({"archivos":{}})", R"({"archivos":{}})"},
      {"un paquete que no es objeto", "[]", R"({"archivos":{}})", R"({"archivos":{}})"},
      {"archivos que no son objeto", R"({"archivos":[1]})", R"({"archivos":{}})", R"({"archivos":{}})"},
  };
  for (const auto& c : casos) {
    // Compared as text, so the order of the members counts too, not just their values.
    const auto [comun, sistema] = configuracion_partir(J(c.paquete));
    EXPECT_EQ(C(comun), c.comun) << c.que;
    EXPECT_EQ(C(sistema), c.sistema) << c.que;
  }
}

// A "sistema" that is text wins over everything. Without one, a bundle with a non-empty "equipo"
// is taken for Windows and the rest for Linux: {"sistema":3,"equipo":"PC"} gives "windows" because
// 3 is not text, and an empty "equipo" counts as none.
TEST(Sistema, ElSistemaDeUnPaquete) {
  const std::pair<const char*, const char*> casos[] = {
      {R"({"equipo":"PC"})", "windows"},
      {R"({"equipo":""})", "linux"},
      {"{}", "linux"},
      {R"({"sistema":"linux","equipo":"PC"})", "linux"},
      {R"({"sistema":"macos"})", "macos"},
      {R"({"sistema":3,"equipo":"PC"})", "windows"},
      {"[1]", "linux"},
  };
  for (const auto& [paquete, sistema] : casos)
    EXPECT_EQ(configuracion_sistema(J(paquete)), sistema) << paquete;
}

TEST_F(Paquete, AplicarMezclaCadaArchivoSobreElLocalYDevuelveElOrigen) {
  // "abrir" is on both sides, "solo_aqui" only here and "nuevo" only in the bundle: one key for
  // each way a merge can go.
  poner("chat.json", R"({"abrir":true,"solo_aqui":1})");
  poner("horas.json", R"({})");
  // Besides two good settings files the bundle brings a history file, an unknown name and a
  // contribuir.json that is a list. None of these three is applied, and none makes the call fail.
  const auto r = configuracion_aplicar(J(R"({
    "version":1,"equipo":"Sobremesa","fecha":1700000000,
    "archivos":{"chat.json":{"abrir":false,"nuevo":2},"horas.json":{"x":1},"otro.json":{},
                "bench_ajustes.json":{"apodo":"Lunara","pasadas":3},"contribuir.json":[true]},
    "interfaz":{"tema":"claro"}})"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(C(json::Valor(*r)), R"({"interfaz":{"tema":"claro"},"equipo":"Sobremesa","fecha":1700000000})");
  // The incoming value wins on a shared key, which keeps its place; new keys go at the end.
  // Replacing the file instead of merging would lose "solo_aqui".
  EXPECT_EQ(C(*en_disco("chat.json")), R"({"abrir":false,"solo_aqui":1,"nuevo":2})");
  // Through its owner, in the owner's form: what the record does not hold is not kept.
  EXPECT_EQ(prueba::leer(datos() / "bench_ajustes.json"), "{\n  \"apodo\": \"Lunara\",\n  \"enviado\": null\n}");
  EXPECT_EQ(C(*en_disco("interfaz.json")), R"({"tema":"claro"})");
  // Names outside the thirteen are not settings: left alone.
  EXPECT_EQ(C(*en_disco("horas.json")), "{}");
  EXPECT_FALSE(fs::exists(datos() / "otro.json"));
  EXPECT_FALSE(fs::exists(datos() / "contribuir.json"));

  // Origin data of the wrong kind is not an error: a number as "equipo" becomes empty text and a
  // negative "fecha" becomes 0. With no "archivos" at all the call still succeeds.
  const auto vacio = configuracion_aplicar(J(R"({"equipo":3,"fecha":-1})"));
  ASSERT_TRUE(vacio);
  EXPECT_EQ(C(json::Valor(*vacio)), R"({"interfaz":null,"equipo":"","fecha":0})");
}

// Applying any bundle ends the welcome, even when it carries no usable general.json or one that
// says "bienvenida":false. The first case shows both sides of it: "bandeja" comes from the bundle,
// "bienvenida" does not, and "discord", which the bundle does not mention, keeps the local false.
TEST_F(Paquete, ElGeneralAplicadoTerminaLaBienvenidaYRenuevaLaCopiaEnMemoria) {
  struct Caso {
    const char* que;
    const char* paquete;
    bool bandeja;
  };
  const Caso casos[] = {
      {"un general que llega", R"({"archivos":{"general.json":{"bandeja":false,"bienvenida":false}}})", false},
      {"un general nulo no trae nada", R"({"archivos":{"general.json":null}})", true},
      {"un general que no es objeto no trae nada", R"({"archivos":{"general.json":[false]}})", true},
      {"sin general", R"({"archivos":{}})", true},
  };
  for (const auto& c : casos) {
    poner("general.json", R"({"bandeja":true,"discord":false})");
    // Drops the copy left by the previous case; otherwise the file just written would not be the
    // one read below.
    olvidar_todo();
    EXPECT_FALSE(general_leer().bienvenida);  // the cached copy, to be renewed by the apply
    ASSERT_TRUE(configuracion_aplicar(J(c.paquete))) << c.que;
    const auto g = general_leer();
    EXPECT_TRUE(g.bienvenida) << c.que;
    EXPECT_EQ(g.bandeja, c.bandeja) << c.que;
    EXPECT_FALSE(g.discord) << c.que;
    // Memory and disk are checked apart: a renewed copy in memory over an old file would bring the
    // welcome back at the next start.
    const auto disco = en_disco("general.json");
    ASSERT_TRUE(disco) << c.que;
    EXPECT_EQ((*disco)["bienvenida"], true) << c.que;
  }
}

// A document its owner here cannot take is skipped and named: the same bundle would be refused on every try,
// so failing would leave a choice that can never be finished. The welcome ends all the same.
TEST_F(Paquete, UnDocumentoQueSuDuenoNoAceptaNoSeGuardaYSeNombra) {
  poner("general.json", R"({"bandeja":false})");
  poner("rozovaz.json", R"({"carpeta":"/copias","al_cerrar":false})");
  poner("bench_ajustes.json", R"({"apodo":"Lunara"})");
  testing::internal::CaptureStderr();
  // Four documents with a value or shape their owners refuse, and a good mirilla.json among them
  // that has to be stored all the same.
  const auto r = configuracion_aplicar(J(R"({"archivos":{
      "general.json":{"bandeja":"sí"},"rozovaz.json":5,"mirilla.json":{"activa":true},
      "hud.json":{"hud":{"fondo":300}},"bench_ajustes.json":[3]}})"));
  const auto registro = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(C(json::Valor(*r)),
            R"({"interfaz":null,"equipo":"","fecha":0,"omitidos":["general.json","rozovaz.json","hud.json","bench_ajustes.json"]})");
  // Besides being returned in "omitidos", a skipped document leaves a line in the log with its
  // name.
  for (const char* nombre : {"general.json", "rozovaz.json", "hud.json", "bench_ajustes.json"})
    EXPECT_NE(registro.find(std::string("[configuracion] ") + nombre), std::string::npos) << registro;
  // Compared byte for byte: a refused document must not even cause the local file to be rewritten
  // in another form.
  EXPECT_EQ(prueba::leer(datos() / "bench_ajustes.json"), R"({"apodo":"Lunara"})");
  // This file is written despite its refused document, but just to end the welcome; the tray
  // switch keeps its local value.
  EXPECT_EQ((*en_disco("general.json"))["bandeja"], false);
  EXPECT_EQ((*en_disco("general.json"))["bienvenida"], true);
  EXPECT_EQ(C(*en_disco("rozovaz.json")), R"({"carpeta":"/copias","al_cerrar":false})");
  // The overlays' files go through their modules: the crosshair's record is stored whole, the HUD's look
  // that does not fit its record is not.
  EXPECT_EQ((*en_disco("mirilla.json"))["activa"], true);
  // The bundle did not bring a shape: the module completed the record with its default before
  // storing it.
  EXPECT_EQ((*en_disco("mirilla.json"))["mirilla"]["forma"], "cruz");
  EXPECT_FALSE(en_disco("hud.json"));
  EXPECT_FALSE(general_leer().bandeja);
  EXPECT_TRUE(general_leer().bienvenida);
}

// The recorder's settings go through their module: a document its record refuses is named and not stored; one
// it takes is written in the module's own full form, with a folder that exists nowhere here left out.
TEST_F(Paquete, LosAjustesDeVividirovPasanPorSuModulo) {
  // Must survive the first apply untouched, which is why its 40 differs from the incoming 90.
  poner("vividirov.json", R"({"segundos":40})");
  testing::internal::CaptureStderr();
  // Only "fps" is wrong, being text, yet the valid "segundos" beside it is not taken either: a
  // document is accepted or refused as a whole.
  auto r = configuracion_aplicar(J(R"({"archivos":{"vividirov.json":{"segundos":90,"fps":"60"}}})"));
  const auto registro = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(C(json::Valor(*r)), R"({"interfaz":null,"equipo":"","fecha":0,"omitidos":["vividirov.json"]})");
  EXPECT_NE(registro.find("[configuracion] vividirov.json"), std::string::npos) << registro;
  EXPECT_EQ(prueba::leer(datos() / "vividirov.json"), R"({"segundos":40})");

  // The same 90 is now accepted. A folder that cannot be used here does not cause a refusal; it is
  // dropped and the rest is stored.
  r = configuracion_aplicar(J(R"({"archivos":{"vividirov.json":{"segundos":90,"carpeta":"/no/existe/aqui/clips"}}})"));
  ASSERT_TRUE(r) << r.error();
  const auto guardado = en_disco("vividirov.json");
  ASSERT_TRUE(guardado);
  EXPECT_EQ((*guardado)["segundos"], 90);
  EXPECT_TRUE((*guardado)["carpeta"].is_null());
  // Neither the old file nor the bundle had a shortcut: it comes from the module's defaults,
  // written out in full.
  EXPECT_EQ((*guardado)["tecla"]["texto"], "Alt + F10");
}

// Unlike a document the owner refuses, which is skipped, a file that cannot be read or written
// makes the whole call fail, since a later try may succeed. The failure comes at the end: the
// other files have been stored by then, and the error names every file that failed, not just the
// first.
TEST_F(Paquete, UnaCarpetaEnLugarDeUnArchivoHaceFallarYLosDemasSeGuardan) {
  carpeta_en_lugar_de("chat.json");
  carpeta_en_lugar_de("general.json");
  carpeta_en_lugar_de("interfaz.json");
  testing::internal::CaptureStderr();
  const auto r = configuracion_aplicar(J(R"({"archivos":{"chat.json":{"a":1},"general.json":{"discord":false},
      "mirilla.json":{"activa":true}},"interfaz":{"tema":"claro"}})"));
  testing::internal::GetCapturedStderr();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No se pudieron guardar estos archivos: chat.json, general.json, interfaz.json");
  EXPECT_EQ((*en_disco("mirilla.json"))["activa"], true);
  // The folders are still in place with their contents, neither moved aside nor replaced.
  for (const char* nombre : {"chat.json", "general.json", "interfaz.json"})
    EXPECT_EQ(prueba::leer(datos() / nombre / "dentro"), "lo que había") << nombre;
  // The bundle's false did not reach the disk, so it must not be left in memory either.
  EXPECT_TRUE(general_leer().discord);
}

// The folder comes from another computer, so it is taken only if it is an absolute path that
// exists here or whose parent does. In the other cases the local folder stays, while the rest of
// the document is applied.
TEST_F(Paquete, LasCopiasTomanLaCarpetaQueExisteAquiOLaQuePodriaCrearse) {
  const auto existe = (t / "Copias").string();
  fs::create_directories(existe);
  const auto nueva = (t / "Nuevas").string();  // its parent exists
  struct Caso {
    const char* que;
    // A JSON value rather than text, so that null and a number can be tried as well.
    json::Valor carpeta;
    std::string queda;
  };
  const Caso casos[] = {
      {"existe", existe, existe},
      {"se puede crear", nueva, nueva},
      {"ni ella ni su padre", "/no/existe/nada", "/local"},
      {"relativa", "Copias", "/local"},
      {"nula", nullptr, "/local"},
      {"de otra clase", 7, "/local"},
  };
  for (const auto& c : casos) {
    poner("rozovaz.json", R"({"carpeta":"/local","compresion":"normal"})");
    olvidar_todo();
    json::Valor paquete = J(R"({"archivos":{"rozovaz.json":{"compresion":"maxima"}}})");
    // Set apart from the literal because two of the paths depend on the test's temporary folder.
    paquete["archivos"]["rozovaz.json"]["carpeta"] = c.carpeta;
    ASSERT_TRUE(configuracion_aplicar(paquete)) << c.que;
    const auto a = ubicaciones::leer_ajustes_copias();
    EXPECT_EQ(a.carpeta, c.queda) << c.que;
    // Checked in the refused cases too: losing the folder must not lose the compression.
    EXPECT_EQ(a.compresion, "maxima") << c.que;
    // The module's memory and the file must agree, or the next start would go back to a different
    // folder.
    EXPECT_EQ((*en_disco("rozovaz.json"))["carpeta"], c.queda) << c.que;
  }
}

TEST_F(Paquete, LasMarcasDeAmbosLadosSeUnen) {
  // One mark is only here, one is on both sides with opposite answers, and the bundle adds a
  // third.
  poner("clasificados.json", R"({"marcas":{
      "steam:1":{"es_juego":true,"nombre":"Uno","tienda":"steam","id_tienda":"1","enviada":true},
      "steam:2":{"es_juego":true,"nombre":"Dos","tienda":"steam","id_tienda":"2","enviada":true}}})");
  ASSERT_TRUE(configuracion_aplicar(J(R"({"archivos":{"clasificados.json":{"marcas":{
      "steam:2":{"es_juego":false,"nombre":"Dos","tienda":"steam","id_tienda":"2","enviada":false},
      "steam:3":{"es_juego":false,"nombre":"Tres","tienda":"steam","id_tienda":"3"}}}}})")));
  const auto m = comunidad::copiar_marcas();
  ASSERT_EQ(m.size(), 3u);
  EXPECT_TRUE(m.at("steam:1").es_juego);
  // On a clash the incoming mark wins: steam:2 was a game here and is not one afterwards. The
  // local-only steam:1 is kept, which makes three.
  EXPECT_FALSE(m.at("steam:2").es_juego);
  EXPECT_EQ(m.at("steam:3").nombre, "Tres");
  EXPECT_EQ((*en_disco("clasificados.json"))["marcas"].size(), 3u);
}

TEST_F(Paquete, LasContribucionesSoloTomanElInterruptor) {
  // Values that differ from the incoming ones in all three keys, so a key copied by mistake would
  // show.
  poner("contribuir.json", R"({"activado":false,"instalacion":"0123456789abcdef0123456789abcdef","ultimo_envio":"x"})");
  ASSERT_TRUE(configuracion_aplicar(
      J(R"({"archivos":{"contribuir.json":{"activado":true,"instalacion":"otra","ultimo_envio":"y"}}})")));
  const auto a = contribuir::contribuir_leer();
  EXPECT_TRUE(a.activado);
  EXPECT_EQ(a.instalacion, "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(a.ultimo_envio, "x");
  EXPECT_EQ((*en_disco("contribuir.json"))["activado"], true);
}

// Lists from two computers are joined by program, not by id, and paths are compared without regard
// to case. What is already here keeps its own record and its place; what comes is added at the
// end, provided it exists on this computer and its record can be read.
TEST_F(Paquete, LosJuegosSinLauncherSeUnenYLoQueSoloEstaAquiSeQueda) {
  const auto propio = programa("Propio/propio.exe");
  const auto comun = programa("Comun/Juego.exe");
  const auto ajeno = programa("Ajeno/ajeno.exe");
  const auto carpeta_ajena = (t / "juegos").string();
  const auto mis = (t / "mis").string(), mis_mayusculas = (t / "MIS").string();
  fs::create_directories(mis);
  // On a file system that tells capitals apart these are two real folders. Both exist, so the
  // second can only be dropped for being the same path in other letters, not for being missing.
  fs::create_directories(mis_mayusculas);
  json::Valor local = {{"juegos", json::Valor::array({{{"id", "sinlauncher:1"}, {"nombre", "Propio"}, {"exe", propio}},
                                                      {{"id", "sinlauncher:2"}, {"nombre", "Común"}, {"exe", comun}}})},
                       {"carpetas", json::Valor::array({mis})},
                       {"quitadas", json::Valor::array()}};
  poner("sin_launcher.json", C(local));
  // The module's cache holds the old list: the apply must go through it, or its next change writes that back.
  ASSERT_EQ(tiendas::leer_sin_launcher().juegos.size(), 2u);

  std::string comun_mayusculas = comun;
  comun_mayusculas.replace(comun_mayusculas.find("Juego.exe"), 9, "JUEGO.EXE");
  // The program has to exist under this spelling as well, or the entry would be dropped as missing
  // and the comparison of paths would go untested.
  prueba::escribir(comun_mayusculas, "MZ");  // the same program as another machine spells it
  // Five entries, of which one is added: the first is already here in other letters, the third has
  // no program on this computer, the fourth lacks its id and the last is not even an object. Two
  // local games plus that one make the three expected below.
  json::Valor entrante = {
      {"juegos", json::Valor::array({{{"id", "sinlauncher:9"}, {"nombre", "Común otra vez"}, {"exe", comun_mayusculas}},
                                     {{"id", "sinlauncher:3"}, {"nombre", "Ajeno"}, {"exe", ajeno}},
                                     {{"id", "sinlauncher:4"}, {"nombre", "Falta"}, {"exe", "/no/existe.exe"}},
                                     {{"nombre", "Sin id"}, {"exe", ajeno}},
                                     "no es un juego"})},
      {"carpetas", json::Valor::array({mis_mayusculas, carpeta_ajena, "/no/existe"})},
      {"quitadas", json::Valor::array({"/media/x"})}};
  ASSERT_TRUE(configuracion_aplicar(json::Valor{{"archivos", {{"sin_launcher.json", entrante}}}}));
  auto s = tiendas::leer_sin_launcher();
  ASSERT_EQ(s.juegos.size(), 3u);
  EXPECT_EQ(s.juegos[0].nombre, "Propio");
  // The local record stays, with its name; the incoming "Común otra vez" is the same program.
  EXPECT_EQ(s.juegos[1].nombre, "Común");
  EXPECT_EQ(s.juegos[2].nombre, "Ajeno");
  // The folder in capitals is taken as the one already listed, and the one that does not exist is
  // left out.
  EXPECT_EQ(s.carpetas, (std::vector<std::string>{mis, carpeta_ajena}));
  // Removed paths are joined without asking whether they exist: /media/x is kept.
  EXPECT_EQ(s.quitadas, (std::vector<std::string>{"/media/x"}));

  // A later change of the module keeps what was applied.
  ASSERT_TRUE(tiendas::sueltos_modificar([](tiendas::SinLauncher& x) { x.quitadas.push_back("/media/y"); }));
  // Forces the next read to come from the file, which shows that the change was stored on top of
  // the applied list.
  tiendas::sueltos_olvidar_cache();
  s = tiendas::leer_sin_launcher();
  EXPECT_EQ(s.juegos.size(), 3u);
  EXPECT_EQ(s.carpetas.size(), 2u);

  // Every incoming program missing here: this machine's games all stay.
  ASSERT_TRUE(configuracion_aplicar(J(R"({"archivos":{"sin_launcher.json":{"juegos":[
      {"id":"a","nombre":"A","exe":"/no/a.exe"}]}}})")));
  // An incoming list in which nothing is usable adds nothing, and is never taken as an order to
  // empty the local one.
  EXPECT_EQ(tiendas::leer_sin_launcher().juegos.size(), 3u);
}

TEST_F(Paquete, SinCarpetaDeDatosNoSeAplicaNada) {
  prueba::escribir(t / "archivo", "x");
  // The data folder would have to be created beneath a regular file, which cannot be done.
  prueba::Variable sin{"XDG_DATA_HOME", (t / "archivo" / "dentro").string()};
  const auto r = configuracion_aplicar(J(R"({"archivos":{"chat.json":{}}})"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No se encuentra la carpeta de datos de ZidiVur");
}

TEST_F(Paquete, ElArranqueConElSistemaSigueAlPaqueteYSuFalloNoDetieneNada) {
  // Sets a known program for the autostart entry to launch, since the test itself is not running
  // from an AppImage.
  prueba::Variable appimage{"APPIMAGE", "/opt/ZidiVur/zidivur.AppImage"};
  poner("general.json", R"({"bandeja":false})");
  // The entry is looked for under the test's own configuration folder, so the real session of
  // whoever runs the tests is left alone.
  const auto entrada = t / "config" / "autostart" / "Corvalen ZidiVur.desktop";
  ASSERT_TRUE(configuracion_aplicar(J(R"({"con_windows":true})")));
  EXPECT_TRUE(fs::is_regular_file(entrada));
  // general.json holds no such switch: the value reflects the entry that now exists in the system.
  EXPECT_EQ(configuracion_reunir()->paquete["con_windows"], true);
  EXPECT_FALSE(general_leer().bandeja);  // the tray switch is the one here, not the bundle's business

  ASSERT_TRUE(configuracion_aplicar(J(R"({"con_windows":false})")));
  // Turning it off removes the entry rather than leaving a disabled one behind.
  EXPECT_FALSE(fs::exists(entrada));

  // The autostart folder cannot be made: the line on standard error, and the rest is applied.
  fs::remove_all(t / "config");
  fs::create_directories(t / "config");
  // A plain file where the folder should go, so the entry cannot be written whatever the
  // permissions.
  prueba::escribir(t / "config" / "autostart", "no soy una carpeta");
  testing::internal::CaptureStderr();
  const auto r = configuracion_aplicar(J(R"({"con_windows":true,"archivos":{"chat.json":{"a":1}}})"));
  const auto err = testing::internal::GetCapturedStderr();
  // The autostart failure does not turn the result into an error: it is told only through the log
  // line checked below.
  ASSERT_TRUE(r);
  EXPECT_NE(err.find("[configuracion] iniciar con el sistema: "), std::string::npos) << err;
  EXPECT_EQ(C(*en_disco("chat.json")), R"({"a":1})");
}

// --- Play history coming in.

TEST_F(Paquete, LoJugadoQueLlegaSeJuntaConElEstadoCompartidoYConLosArchivos) {
  horas::Horas h;
  (void)h.con([&](horas::DatosHoras& d) {
    // The shared state knows its own file, so a merge into it can be stored: both are checked
    // below.
    d.archivo = datos() / "horas.json";
    d.juegos["steam:1"] = {100, 10, 1, {}, {}};
  });
  // From here on the merge goes through this object and not straight to the file. Writing the file
  // alone would leave the running counters unaware of the new hours, and their next save would
  // overwrite them.
  comandos::registrar_estado(h);
  poner("aimqor.json", R"([{"fecha":1,"enviada":false}])");
  poner("bench.json", R"([{"fecha":5}])");
  // Covers a new game, a result present on both sides, a null and a name that is not a history
  // file. The last two are ignored without being named as failures.
  const auto no = fusionar_historial(J(R"({
      "horas.json":{"steam:2":{"segundos":60,"ultima_vez":20,"sesiones":1}},
      "aimqor.json":[{"fecha":1},{"fecha":2,"puntos":7}],
      "bench.json":[{"fecha":5}],
      "personajes.json":null,
      "otro.json":[1]})"));
  EXPECT_TRUE(no.empty());
  (void)h.con([&](horas::DatosHoras& d) {
    EXPECT_EQ(d.juegos.size(), 2u);
    EXPECT_EQ(d.juegos.at("steam:2").segundos, 60u);
  });
  EXPECT_EQ((*en_disco("horas.json")).size(), 2u);
  // Results are matched by "fecha". The local one keeps its own "enviada":false, so it is still
  // pending here; the one that arrives is marked as sent, since it belongs to the computer that
  // made it.
  EXPECT_EQ(C(*en_disco("aimqor.json")), R"([{"fecha":1,"enviada":false},{"fecha":2,"puntos":7,"enviada":true}])");
  EXPECT_FALSE(fs::exists(datos() / "personajes.json"));
}

TEST_F(Paquete, LoJugadoQueSuDuenoNoAceptaSeNombraYNadaCambia) {
  horas::Horas h;
  (void)h.con([&](horas::DatosHoras& d) {
    d.archivo = datos() / "horas.json";
    d.juegos["steam:1"] = {100, 10, 1, {}, {}};
  });
  comandos::registrar_estado(h);
  carpeta_en_lugar_de("bench.json");
  testing::internal::CaptureStderr();
  // The play-time record without "sesiones" is left out alone: nothing else came, so nothing is stored.
  const auto no = fusionar_historial(J(R"({"horas.json":{"steam:2":{"segundos":60}},"bench.json":[{"fecha":1}],
      "aimqor.json":{"no":"es una lista"}})"));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(no, (std::vector<std::string>{"bench.json"}));
  (void)h.con([&](horas::DatosHoras& d) { EXPECT_EQ(d.juegos.size(), 1u); });
  // The state did not change, so its file is not even created.
  EXPECT_FALSE(fs::exists(datos() / "horas.json"));
  EXPECT_FALSE(fs::exists(datos() / "aimqor.json"));
}

TEST_F(Paquete, SinEstadoCompartidoLasHorasSeJuntanEnSuArchivo) {
  poner("horas.json", R"({"steam:1":{"segundos":100,"ultima_vez":10,"sesiones":1}})");
  EXPECT_TRUE(fusionar_historial(J(R"({"horas.json":{"steam:1":{"segundos":50,"ultima_vez":30,"sesiones":4}}})")).empty());
  // Each figure keeps the larger of the two: 100 seconds, 30 and 4 sessions. Adding them up would
  // give 150 seconds and count the same play again each time a copy is merged.
  EXPECT_EQ(C(*en_disco("horas.json")), R"({"steam:1":{"segundos":100,"ultima_vez":30,"sesiones":4}})");
}

using prueba::lineas_con;

TEST_F(Paquete, UnRegistroEntranteIlegibleSeDejaFueraSoloYElRestoSeJunta) {
  // "steam:2" and the character Lunara both lack "sesiones"; each has good neighbours that must
  // not be lost with it.
  const auto entrante = J(R"({
      "horas.json":{"steam:1":{"segundos":500,"ultima_vez":40,"sesiones":2},
                    "steam:2":{"segundos":60,"ultima_vez":20},
                    "steam:3":{"segundos":70,"ultima_vez":20,"sesiones":1}},
      "personajes.json":{"ankama:dofus":[{"nombre":"Lunara","clase":"Arquera","segundos":9,"ultima_vez":1},
                                         {"nombre":"Tork","clase":"Yopuka","servidor":"Imagiro","segundos":30,
                                          "ultima_vez":5,"sesiones":1}]}})");
  // The same copy goes through both routes, the shared state and the bare file, and has to give
  // the same file.
  for (const bool compartido : {true, false}) {
    SCOPED_TRACE(compartido ? "el estado compartido" : "el archivo");
    // Each round starts from nothing. The object registered in the first round dies with it, so
    // the second must not find it still registered.
    olvidar_todo();
    fs::remove_all(datos());
    fs::create_directories(datos());
    horas::Horas h;
    if (compartido) {
      (void)h.con([&](horas::DatosHoras& d) {
        d.archivo = datos() / "horas.json";
        d.juegos["steam:1"] = {100, 10, 1, {}, {}};
      });
      comandos::registrar_estado(h);
    } else {
      poner("horas.json", R"({"steam:1":{"segundos":100,"ultima_vez":10,"sesiones":1}})");
    }
    testing::internal::CaptureStderr();
    const auto no = fusionar_historial(entrante);
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(no.empty());
    const auto lineas = lineas_con(err, "[datos] ");
    // One line for each record left out, naming the game it belongs to, in the order in which the
    // files are merged.
    ASSERT_EQ(lineas.size(), 2u) << err;
    EXPECT_NE(lineas[0].find("steam:2"), std::string::npos) << lineas[0];
    EXPECT_NE(lineas[1].find("ankama:dofus"), std::string::npos) << lineas[1];
    const auto horas = en_disco("horas.json");
    ASSERT_TRUE(horas);
    EXPECT_FALSE(horas->contains("steam:2"));
    // The larger of 100 and 500, not their sum.
    EXPECT_EQ((*horas)["steam:1"]["segundos"], 500);
    EXPECT_EQ((*horas)["steam:3"]["segundos"], 70);
    EXPECT_EQ(C(*en_disco("personajes.json")),
              R"({"ankama:dofus":[{"nombre":"Tork","clase":"Yopuka","servidor":"Imagiro","segundos":30,)"
              R"("ultima_vez":5,"sesiones":1}]})");
    // The memory must hold the same two games as the file, steam:1 and steam:3.
    if (compartido)
      (void)h.con([&](horas::DatosHoras& d) { EXPECT_EQ(d.juegos.size(), 2u); });
  }
}

// History that cannot be read is treated differently from settings: the file stays where it is
// with its text intact, nothing is moved aside, and its name is returned so the caller knows it
// was not merged. The cases are truncated text, text that is no JSON, and a repeated key.
TEST_F(Paquete, UnArchivoDeLoJugadoIlegibleSeDejaComoEstaYSeSalta) {
  struct Caso {
    const char* archivo;
    const char* local;
    const char* entrante;
  };
  const Caso casos[] = {
      {"bench.json", "[{\"fecha\":1}", R"([{"fecha":2}])"},
      {"benchlab.json", "no es json", R"([{"fecha":2}])"},
      {"aimqor.json", R"([{"fecha":1,"fecha":1}])", R"([{"fecha":2}])"},
      {"horas.json", R"({"steam:1":)", R"({"steam:2":{"segundos":1,"ultima_vez":1,"sesiones":1}})"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.archivo);
    olvidar_todo();
    fs::remove_all(datos());
    fs::create_directories(datos());
    poner(c.archivo, c.local);
    testing::internal::CaptureStderr();
    const auto no = fusionar_historial(J(std::string(R"({")") + c.archivo + R"(":)" + c.entrante +
                                         R"(,"bench.json":[{"fecha":9}],"horas.json":{"steam:9":{"segundos":1,)"
                                         R"("ultima_vez":1,"sesiones":1}}})"));
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(no, std::vector<std::string>{c.archivo});
    // Neither replaced by the incoming records nor rewritten: what can still be rescued by hand
    // remains.
    EXPECT_EQ(prueba::leer(datos() / c.archivo), c.local);
    EXPECT_FALSE(fs::exists(datos() / (std::string(c.archivo) + ".dañado")));
    // One line for the damaged file and no more: the other files that come along are readable.
    EXPECT_EQ(lineas_con(err, "[datos] ").size(), 1u) << err;
  }
  // The others still merge: with benchlab.json unreadable, bench.json and horas.json were written.
  olvidar_todo();
  fs::remove_all(datos());
  fs::create_directories(datos());
  poner("benchlab.json", "no es json");
  testing::internal::CaptureStderr();
  (void)fusionar_historial(J(R"({"benchlab.json":[{"fecha":2}],"bench.json":[{"fecha":9}]})"));
  testing::internal::GetCapturedStderr();
  // Written by its owner, every key of the record in its own form.
  bench::comunidad::Resultado llegado;
  // The expected record is built with the module's own type and writer, so the comparison follows
  // its format. "enviada" is set because results that come from elsewhere arrive marked as sent.
  llegado.fecha = 9;
  llegado.enviada = true;
  EXPECT_EQ(prueba::leer(datos() / "bench.json"), bench::comunidad::texto_resultados_bench({llegado}));
}

TEST_F(Paquete, UnResultadoEntranteQueElBenchNoLeeSeDejaFueraYElRestoSeJunta) {
  // An empty list is a readable file, so the merge into it goes ahead.
  poner("benchlab.json", "[]");
  testing::internal::CaptureStderr();
  // In benchlab.json the middle record has a negative "hilos"; in bench.json the only record has
  // text as its date. One file loses a record and the other is left with none.
  const auto no = fusionar_historial(J(R"({"benchlab.json":[{"fecha":3},{"fecha":2,"hilos":-1},{"fecha":1}],
      "bench.json":[{"fecha":"ayer"}]})"));
  const auto err = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(no.empty());
  const auto lineas = lineas_con(err, "[datos] ");
  ASSERT_EQ(lineas.size(), 2u) << err;
  // In the owners' merging order.
  EXPECT_NE(lineas[0].find("bench.json entrante: se deja fuera el registro 0"), std::string::npos) << lineas[0];
  EXPECT_NE(lineas[1].find("benchlab.json entrante: se deja fuera el registro 1"), std::string::npos) << lineas[1];
  const auto runs = bench::leer_historial_lab();
  ASSERT_EQ(runs.size(), 2u);
  // The two good records stay, newest first.
  EXPECT_EQ(runs[0].fecha, 3u);
  EXPECT_EQ(runs[1].fecha, 1u);
  EXPECT_TRUE(runs[0].enviada);
  // Nothing readable came for the results: the file is not even made.
  EXPECT_FALSE(fs::exists(datos() / "bench.json"));
}

// As with the other history files, a folder in the way is reported by name, and neither the folder
// nor its contents are touched.
TEST_F(Paquete, LosPersonajesConUnaCarpetaEnSuLugarNoSeGuardanNiSeApartan) {
  carpeta_en_lugar_de("personajes.json");
  testing::internal::CaptureStderr();
  const auto no = fusionar_historial(J(R"({"personajes.json":{"ankama:dofus":[{"nombre":"L","clase":"A",)"
                                       R"("segundos":1,"ultima_vez":1,"sesiones":1}]}})"));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(no, std::vector<std::string>{"personajes.json"});
  EXPECT_EQ(prueba::leer(datos() / "personajes.json" / "dentro"), "lo que había");
  EXPECT_FALSE(fs::exists(datos() / "personajes.json.dañado"));
}

// Merging must be repeatable, because the same copy can arrive more than once. The first merge
// changes something in each file; the second finds everything already there and must leave both
// the contents and the file times alone.
TEST_F(Paquete, LaMismaCopiaDosVecesNoEscribeNadaLaSegunda) {
  horas::Horas h;
  (void)h.con([&](horas::DatosHoras& d) {
    d.archivo = datos() / "horas.json";
    d.juegos["steam:1"] = {100, 10, 1, {}, {}};
  });
  comandos::registrar_estado(h);
  // Two characters alike but for the server, with 50 and 80 seconds. The incoming one names no
  // server, so the seconds have to decide which of them it is.
  poner("personajes.json", R"({"ankama:dofus":[{"nombre":"L","clase":"A","servidor":"S","segundos":50,)"
                           R"("ultima_vez":1,"sesiones":1},{"nombre":"L","clase":"A","servidor":"T","segundos":80,)"
                           R"("ultima_vez":1,"sesiones":1}]})");
  const auto copia = J(R"({
      "horas.json":{"steam:1":{"segundos":300,"ultima_vez":5,"sesiones":3,"meses":{"2026-01":300}}},
      "personajes.json":{"ankama:dofus":[{"nombre":"L","clase":"A","segundos":20,"ultima_vez":9,"sesiones":4,
                                          "dias":{"2026-01-02":20}}]},
      "aimqor.json":[{"fecha":3}],
      "bench.json":[{"fecha":1},{"fecha":2}],
      "benchlab.json":[{"fecha":4}]})");
  ASSERT_TRUE(fusionar_historial(copia).empty());
  // The server-less character went into its twin with the most seconds, whose server stays.
  {
    auto g = personajes::bloqueo_personajes();
    // Brings the module's lists up to date with the file before they are read. The block around it
    // releases the lock before the second merge.
    personajes::refrescar_personajes(*g);
    const auto& lista = g->listas.at("ankama:dofus");
    ASSERT_EQ(lista.size(), 2u);
    // The twin on T has 80 seconds against 50, so it takes the sessions and the day that came.
    EXPECT_EQ(lista[1].servidor, "T");
    EXPECT_EQ(lista[1].sesiones, 4u);
    EXPECT_EQ(lista[1].dias.at("2026-01-02"), 20u);
  }
  // personajes_sesiones.json is not part of the copy, but the merge of the characters leaves it
  // behind, so it must not be rewritten either.
  const std::vector<std::string> nombres = {"horas.json", "personajes.json", "personajes_sesiones.json",
                                            "aimqor.json", "bench.json", "benchlab.json"};
  // The files are dated an hour back so that a new write shows clearly, however coarse the file
  // system's times are.
  const auto antes = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const auto& n : nombres) {
    ASSERT_TRUE(fs::exists(datos() / n)) << n;
    fs::last_write_time(datos() / n, antes);
  }
  std::map<std::string, std::string> textos;
  for (const auto& n : nombres)
    textos[n] = prueba::leer(datos() / n);
  ASSERT_TRUE(fusionar_historial(copia).empty());
  for (const auto& n : nombres) {
    // The time catches a rewrite with identical contents, which comparing the text alone would
    // miss.
    EXPECT_EQ(fs::last_write_time(datos() / n), antes) << n;
    EXPECT_EQ(prueba::leer(datos() / n), textos[n]) << n;
  }
}

}  // namespace
}  // namespace zidivur::app
