// The settings bundle in the cloud drive: the state file, the transfers, the envelope, the three-way merge and
// two computers synchronising through one drive stand-in.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "dos_equipos.h"
#include "hud/ajustes/ajustes.h"
#include "nucleo/archivos.h"

namespace zidivur::app::prueba_sincronizar {
namespace {

using general::EstadoNube;

// A bundle as the gathering gives it, with these settings files.
PaqueteReunido paquete(const json::Valor& archivos, std::vector<std::string> ilegibles = {}) {
  // The switch and the interface hold fixed values, so two bundles from here differ just in their
  // settings files and in the names listed as unreadable.
  json::Valor p = json::Valor::object();
  p["archivos"] = archivos;
  p["con_windows"] = false;
  p["interfaz"] = nullptr;
  return PaqueteReunido{std::move(p), std::move(ilegibles)};
}

// Covers both halves: "hud.json" and the "carpeta" of "rozovaz.json" travel in the system half,
// while the other files and "max" travel in the common one.
const json::Valor inicial = J(R"({"general.json":{"bandeja":true},"chat.json":{"x":1,"y":2},
  "mirilla.json":{"color":"rojo","tam":3},"hud.json":{"pos":"arriba"},"rozovaz.json":{"carpeta":"/c","max":5}})");

// --- The state file.

TEST(EstadoNubeTexto, SoloUnObjetoConPendienteBooleanoYSinMiembrosRepetidosSirve) {
  // An empty comun stands for a base that is absent or null in the text.
  struct Caso {
    std::string_view texto;
    bool sirve;
    bool pendiente = false;
    std::optional<std::string_view> comun = std::nullopt;
  };
  // Member order is free, unknown members are ignored and a base may be a value other than an
  // object. "pendiente" must be present and a real boolean, so 0 is refused, and a repeated member
  // spoils the text even inside a base.
  const Caso casos[] = {
      {R"({"pendiente":false,"base_comun":{"a":1},"base_sistema":null})", true, false, R"({"a":1})"},
      {R"({"pendiente":true,"desconocido":[1]})", true, true},
      {R"({"base_sistema":{},"pendiente":false,"base_comun":[]})", true, false, "[]"},
      {R"({"base_comun":{"a":1}})", false},
      {R"({"pendiente":"no"})", false},
      {R"({"pendiente":0})", false},
      {R"({"pendiente":false,"pendiente":true})", false},
      {R"({"pendiente":false,"base_comun":{"a":1,"a":2}})", false},
      {"[]", false},
      {"null", false},
      {"{", false},
      {"", false},
  };
  for (const auto& c : casos) {
    const auto e = general::interpretar_estado_config_nube(c.texto);
    ASSERT_EQ(e.has_value(), c.sirve) << c.texto;
    // A refused text has no fields to compare.
    if (!e)
      continue;
    EXPECT_EQ(e->pendiente, c.pendiente) << c.texto;
    EXPECT_EQ(e->base_comun.has_value(), c.comun.has_value()) << c.texto;
    // EXPECT does not stop the test, so this guard keeps a missing base from being dereferenced
    // after a failed check above.
    if (c.comun && e->base_comun) {
      EXPECT_TRUE(json::iguales(*e->base_comun, J(*c.comun))) << c.texto;
    }
  }
  // Gives n nested lists inside the outer object, which is a depth of n + 1: hondo(2) holds
  // "base_comun":[[]] and is 3 deep. The limit is therefore reached with n one below it and
  // exceeded with n equal to it.
  const auto hondo = [](std::size_t n) {
    return R"({"pendiente":false,"base_comun":)" + std::string(n, '[') + std::string(n, ']') + "}";
  };
  EXPECT_TRUE(general::interpretar_estado_config_nube(hondo(general::profundidad_estado_config_nube - 1)));
  EXPECT_FALSE(general::interpretar_estado_config_nube(hondo(general::profundidad_estado_config_nube)));
}

class EstadoFichero : public DosEquipos {};

TEST_F(EstadoFichero, UnArchivoInservibleSeApartaYValeElEstadoPorDefecto) {
  const auto ruta = datos() / "configuracion_nube.json";
  // All three are well-formed JSON; they fail on the rules of the state: no "pendiente", a
  // repeated member, and a list in place of an object.
  for (std::string_view texto : {R"({"base_comun":{"a":1}})", R"({"pendiente":false,"pendiente":false})", "[]"}) {
    SCOPED_TRACE(texto);
    // Emptying the folder removes the file set aside in the previous round, which would otherwise
    // be able to satisfy the check on the ".dañado" copy.
    fs::remove_all(datos());
    fs::create_directories(datos());
    prueba::escribir(ruta, std::string(texto));
    testing::internal::CaptureStderr();
    const auto e = estado_nube_leer();
    const auto err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(e.base_comun);
    EXPECT_FALSE(fs::exists(ruta));
    // The bytes are kept as they were, so nothing of the unusable file is lost.
    EXPECT_EQ(prueba::leer(datos() / "configuracion_nube.json.dañado"), texto);
    EXPECT_NE(err.find("[datos]"), std::string::npos) << err;
  }
}

TEST_F(EstadoFichero, ElEstadoPorDefectoEsperaLaEleccionSoloTrasLaBienvenidaYConNube) {
  // Of the four combinations, just the one with the welcome done and a cloud connected leaves the
  // choice pending.
  for (bool bienvenida : {false, true})
    for (bool conectada : {false, true}) {
      SCOPED_TRACE(std::to_string(bienvenida) + " " + std::to_string(conectada));
      fs::remove_all(datos());
      fs::create_directories(datos());
      // The folder was emptied behind the program's back, so what it remembers from the previous
      // round has to go too.
      olvidar_todo();
      prueba::escribir(datos() / "general.json", bienvenida ? R"({"bienvenida":true})" : R"({"bienvenida":false})");
      if (conectada) {
        ASSERT_TRUE(nube::conectar_estado_nube(
            nube::Token{nube::Proveedor::onedrive, "token-prueba", "renovar-prueba", UINT64_MAX}));
      }
      const auto e = estado_nube_leer();
      EXPECT_EQ(e.pendiente, bienvenida && conectada);
      EXPECT_FALSE(e.base_comun);
      EXPECT_FALSE(e.base_sistema);
      // Reading never writes the default back.
      EXPECT_FALSE(fs::exists(datos() / "configuracion_nube.json"));
    }
}

TEST_F(EstadoFichero, SeGuardaCompactoConLasBasesAusentesComoNull) {
  // The 1.0 must come back as 1.0 and not as 1: the merge takes the two for different values, so a
  // base rewritten as 1 would show a local change that nobody made.
  poner_estado(EstadoNube{.pendiente = true, .base_comun = J(R"({"a":1.0})"), .base_sistema = std::nullopt});
  EXPECT_EQ(prueba::leer(datos() / "configuracion_nube.json"),
            R"({"pendiente":true,"base_comun":{"a":1.0},"base_sistema":null})");
  const auto e = estado_nube_leer();
  EXPECT_TRUE(e.pendiente);
  EXPECT_TRUE(json::iguales(*e.base_comun, J(R"({"a":1.0})")));
  EXPECT_FALSE(e.base_sistema);
}

// --- The envelope and the merge.

TEST_F(EstadoFichero, ElSobreVaDelanteYElContenidoReemplazaEnSuSitio) {
  // The bundle brings its own "equipo": its value replaces the envelope's but stays in the
  // envelope's position, while members the envelope lacks follow after it in their own order.
  const auto v = envolver_configuracion(J(R"({"archivos":{},"equipo":"otro","extra":1})"));
  EXPECT_EQ(json::compacto(v), std::string(R"({"version":1,"zidivur":")") + ZIDIVUR_VERSION +
                                   R"(","equipo":"otro","sistema":"linux","fecha":1700000000,"archivos":{},"extra":1})");
  // A clock before 1970 gives date 0 instead of a negative number, and a bundle that is not an
  // object adds nothing to the envelope.
  ahora = -5;
  EXPECT_EQ(json::compacto(envolver_configuracion(J("[1,2]"))),
            std::string(R"({"version":1,"zidivur":")") + ZIDIVUR_VERSION +
                R"(","equipo":"Equipo A","sistema":"linux","fecha":0})");
}

TEST(FusionarMitad, CadaCambioLocalPisaSoloLoSuyoYLoDemasQuedaComoEnLaNube) {
  // The four texts are halves of the bundle: what the cloud holds, what this computer last agreed
  // on, what it has now, and the result due.
  struct Caso {
    std::string_view que, nube, base, local, esperado;
  };
  // A local value wins where it differs from the base; elsewhere the cloud's stays. With cloud
  // x=7, y=2, base x=1, y=2 and local x=1, y=3 the result is x=7, y=3. The comparison goes down to
  // the members of each file and replaces whole anything deeper, except in "marcas" of
  // "clasificados.json", which is merged mark by mark.
  const Caso casos[] = {
      {"base nula: todo lo local es nuevo, lo que solo está en la nube se queda",
       R"({"archivos":{"chat.json":{"x":9},"solo_nube.json":{"a":1}}})", "null",
       R"({"archivos":{"chat.json":{"x":1,"y":2}}})",
       R"({"archivos":{"chat.json":{"x":1,"y":2},"solo_nube.json":{"a":1}}})"},
      {"un miembro quitado aquí sigue en la nube", R"({"archivos":{"chat.json":{"x":1,"y":2}}})",
       R"({"archivos":{"chat.json":{"x":1,"y":2}}})", R"({"archivos":{"chat.json":{"x":1}}})",
       R"({"archivos":{"chat.json":{"x":1,"y":2}}})"},
      {"lo no cambiado aquí guarda el cambio de otro equipo", R"({"archivos":{"chat.json":{"x":7,"y":2}}})",
       R"({"archivos":{"chat.json":{"x":1,"y":2}}})", R"({"archivos":{"chat.json":{"x":1,"y":3}}})",
       R"({"archivos":{"chat.json":{"x":7,"y":3}}})"},
      {"1 y 1.0 difieren", R"({"archivos":{"f.json":{"v":1}}})", R"({"archivos":{"f.json":{"v":1}}})",
       R"({"archivos":{"f.json":{"v":1.0}}})", R"({"archivos":{"f.json":{"v":1.0}}})"},
      {"el orden de los miembros no es un cambio", R"({"archivos":{"f.json":{"o":{"a":5}}}})",
       R"({"archivos":{"f.json":{"o":{"a":1,"b":2}}}})", R"({"archivos":{"f.json":{"o":{"b":2,"a":1}}}})",
       R"({"archivos":{"f.json":{"o":{"a":5}}}})"},
      {"más hondo que un archivo se reemplaza entero",
       R"({"archivos":{"sin_launcher.json":{"juegos":[1,3],"o":{"p":1,"q":2}}}})",
       R"({"archivos":{"sin_launcher.json":{"juegos":[1],"o":{"p":1}}}})",
       R"({"archivos":{"sin_launcher.json":{"juegos":[1,2],"o":{"p":2}}}})",
       R"({"archivos":{"sin_launcher.json":{"juegos":[1,2],"o":{"p":2}}}})"},
      {"las marcas se juntan una a una", R"({"archivos":{"clasificados.json":{"marcas":{"a":true}}}})",
       R"({"archivos":{"clasificados.json":{"marcas":{}}}})",
       R"({"archivos":{"clasificados.json":{"marcas":{"b":false}}}})",
       R"({"archivos":{"clasificados.json":{"marcas":{"a":true,"b":false}}}})"},
      {"dentro de una marca, entera", R"({"archivos":{"clasificados.json":{"marcas":{"x":{"p":1,"q":2}}}}})",
       R"({"archivos":{"clasificados.json":{"marcas":{"x":{"p":1}}}}})",
       R"({"archivos":{"clasificados.json":{"marcas":{"x":{"p":2}}}}})",
       R"({"archivos":{"clasificados.json":{"marcas":{"x":{"p":2}}}}})"},
      {"interfaz miembro a miembro", R"({"interfaz":{"tema":"oscuro","idioma":"de"}})",
       R"({"interfaz":{"tema":"oscuro","idioma":"es"}})", R"({"interfaz":{"tema":"claro","idioma":"es"}})",
       R"({"interfaz":{"tema":"claro","idioma":"de"}})"},
      {"una nube que no es objeto", "[]", "null", R"({"archivos":{"a.json":{}}})", R"({"archivos":{"a.json":{}}})"},
      {"un nulo local sin base no pisa", R"({"interfaz":{"t":1}})", "null", R"({"interfaz":null})",
       R"({"interfaz":{"t":1}})"},
      {"un miembro nuevo va al final", R"({"archivos":{"b.json":1}})", R"({"archivos":{}})",
       R"({"archivos":{"a.json":2}})", R"({"archivos":{"b.json":1,"a.json":2}})"},
  };
  for (const auto& c : casos) {
    const auto r = fusionar_mitad(J(c.nube), J(c.base), J(c.local));
    // Compared as text, so that the order of the members and the difference between 1 and 1.0
    // count too.
    EXPECT_EQ(json::compacto(r), json::compacto(J(c.esperado))) << c.que;
  }
}

// --- Transfers.

class Transferencias : public DosEquipos {};

TEST_F(Transferencias, BajarYSubirConYSinEtiqueta) {
  // A file that is not in the drive is a successful answer with no content, not an error.
  EXPECT_EQ(nube_bajar_archivo("nada.json").value(), std::nullopt);
  ASSERT_TRUE(nube_subir_archivo("a.json", "uno"));
  EXPECT_EQ(nube_bajar_archivo("a.json").value(), "uno");
  ASSERT_TRUE(nube_subir_archivo("a.json", "dos"));
  EXPECT_EQ(d.contenido("a.json"), "dos");

  const auto e = nube_bajar_etiquetado("a.json").value();
  EXPECT_EQ(e.contenido, "dos");
  EXPECT_EQ(e.etiqueta, d.etiqueta("a.json"));
  // Another write changes the tag, so the one read above is now stale.
  d.poner("a.json", "de otro");
  // A lost race comes back as the value false, apart from the errors, and leaves the other
  // writer's content in place.
  EXPECT_FALSE(nube_subir_condicional("a.json", "tres", e.etiqueta).value());
  EXPECT_EQ(d.contenido("a.json"), "de otro");
  EXPECT_TRUE(nube_subir_condicional("a.json", "tres", d.etiqueta("a.json")).value());
  EXPECT_EQ(d.contenido("a.json"), "tres");
  // A tag for a file that does not exist cannot match. No tag at all means "create it": accepted
  // for the first upload of "b.json" and refused for the second, when the file is already there.
  EXPECT_FALSE(nube_subir_condicional("b.json", "x", "no-esta").value());
  EXPECT_TRUE(nube_subir_condicional("b.json", "x", std::nullopt).value());
  EXPECT_FALSE(nube_subir_condicional("b.json", "y", std::nullopt).value());
}

TEST_F(Transferencias, UnaDescargaDeMasDeDieciseisMiBFalla) {
  // One byte over the limit fails; the file of exactly the limit, further down, still comes
  // through whole.
  d.poner("grande.json", std::string(nube::limite_etiquetado + 1, 'x'));
  const auto r = nube_bajar_archivo("grande.json");
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("demasiado grande"), std::string::npos) << r.error();
  d.poner("justo.json", std::string(nube::limite_etiquetado, 'x'));
  EXPECT_EQ(nube_bajar_archivo("justo.json").value()->size(), nube::limite_etiquetado);
}

TEST_F(Transferencias, SinNubeConectadaFallanConElAviso) {
  ASSERT_TRUE(nube::desconectar_estado_nube());
  // All four transfers are tried, since each one has to notice the missing connection by itself.
  const std::vector<std::string> errores = {nube_subir_archivo("a.json", "x").error(),
                                             nube_bajar_archivo("a.json").error(),
                                             nube_bajar_etiquetado("a.json").error(),
                                             nube_subir_condicional("a.json", "x", std::nullopt).error()};
  for (const auto& e : errores)
    EXPECT_EQ(e, "No hay ninguna nube conectada");
  // The refusal comes before any request is sent.
  EXPECT_TRUE(d.registro().empty());
}

// A 401 renews the token and repeats the transfer once; the renewed token is kept for its connection. A second
// 401 is the answer.
TEST_F(Transferencias, UnRechazoDelTokenSeReintentaExactamenteUnaVez) {
  d.poner("a.json", "uno");
  const auto cuatro_cero_uno = doble::Falla{.metodo = "GET", .ruta = "a.json", .estado = 401, .cuerpo = {}};
  struct Caso {
    int rechazos;
    bool bien;
  };
  // With one rejection the second try succeeds. With two, the second 401 is the result. With three
  // the result is the same and one fault is left unused, which proves there was no third try.
  for (const auto& c : {Caso{1, true}, Caso{2, false}, Caso{3, false}}) {
    SCOPED_TRACE(c.rechazos);
    d.limpiar_registro();
    const auto emitidos = d.tokens_emitidos().size();
    for (int k = 0; k < c.rechazos; ++k)
      d.fallar(cuatro_cero_uno);
    const auto r = nube_bajar_archivo("a.json");
    EXPECT_EQ(r.has_value(), c.bien) << (r ? "" : r.error());
    EXPECT_EQ(pedidas("GET", "a.json").size(), 2u);
    EXPECT_EQ(d.fallas_pendientes(), static_cast<std::size_t>(c.rechazos > 2 ? c.rechazos - 2 : 0));
    // The renewed token is the connection's and is saved for it.
    ASSERT_EQ(d.tokens_emitidos().size(), emitidos + 1);
    EXPECT_EQ(nube::leer_estado_nube().token->acceso, d.tokens_emitidos().back());
    // Uses up the fault left by the third case, which would otherwise hit the upload below.
    while (d.fallas_pendientes())
      (void)nube_bajar_archivo("a.json");
  }
  d.limpiar_registro();
  // Uploads follow the same rule: one 401, one renewal, and the content arrives on the second
  // request.
  d.fallar({.metodo = "PUT", .ruta = "a.json", .estado = 401, .cuerpo = {}});
  EXPECT_TRUE(nube_subir_archivo("a.json", "dos"));
  EXPECT_EQ(pedidas("PUT", "a.json").size(), 2u);
  EXPECT_EQ(d.contenido("a.json"), "dos");
}

TEST_F(Transferencias, UnTokenRenovadoTrasDesconectarNoSeGuarda) {
  ASSERT_TRUE(nube_subir_archivo("a.json", "uno"));  // the connection is built for this generation
  ASSERT_TRUE(nube::desconectar_estado_nube());
  {
    // The guard lives in this block alone and is released before the state is read below.
    auto g = nube::bloqueo_nube();
    ASSERT_TRUE(g->conexion);
    // Plays a renewal that was under way when the user disconnected: the old connection accepts
    // the token, but it must not reach the saved state.
    EXPECT_TRUE(g->conexion->tomar_token(nube::Token{nube::Proveedor::onedrive, "tarde", "tarde-r", 99}));
  }
  EXPECT_FALSE(nube::leer_estado_nube().token);
  // The check is repeated once the remembered state is dropped, and then on the bytes of the file,
  // so a token that was just hidden in one of them would be found.
  nube::olvidar_estado_nube();
  EXPECT_FALSE(nube::leer_estado_nube().token);
  EXPECT_EQ(prueba::leer(datos() / "nube.json").find("tarde"), std::string::npos);
  EXPECT_EQ(nube_bajar_archivo("a.json").error(), "No hay ninguna nube conectada");
}

// --- Two computers.

class Sincronizar : public DosEquipos {
 protected:
  // The provider is a parameter so that OtraNube can run the same helpers against other drives.
  explicit Sincronizar(doble::Proveedor p = doble::Proveedor::onedrive) : DosEquipos(p) {}

  // Both computers start in agreement with the cloud on `inicial`.
  void acordados() {
    // A fills the empty drive and B then finds its own values there. Each computer ends with its
    // own state file and base. B stays the computer in use, so a test has to choose one before
    // going on.
    for (char e : {'A', 'B'}) {
      usar(e);
      poner_estado(EstadoNube{});
      configuracion_sincronizar(paquete(inicial));
    }
    ASSERT_TRUE(json::iguales(estado_escrito()["base_comun"], configuracion_partir(paquete(inicial).paquete).first));
    // Clears the requests of the preparation, so that the tests count just their own.
    d.limpiar_registro();
  }

  // Takes the files by value, so the caller's set is left as it was. The pointer may name a member
  // that does not exist yet, which is then created: "/chat.json/z" adds z beside x and y.
  static json::Valor con(json::Valor archivos, std::string_view puntero, json::Valor valor) {
    archivos[json::Valor::json_pointer(std::string(puntero))] = std::move(valor);
    return archivos;
  }

  // Runs a synchronisation and gives what it wrote on standard error.
  std::string sincronizar(const PaqueteReunido& p) {
    // An empty result is itself a check: the cycle had nothing to report.
    testing::internal::CaptureStderr();
    configuracion_sincronizar(p);
    return testing::internal::GetCapturedStderr();
  }
};

TEST_F(Sincronizar, CadaEquipoSubeSuCambioSinDeshacerElDelOtro) {
  acordados();
  usar('A');
  const auto a = con(inicial, "/mirilla.json/color", "verde");
  EXPECT_EQ(sincronizar(paquete(a)), "");
  usar('B');
  // Built on the initial files, not on A's: B still has the crosshair in red, equal to its base,
  // so its upload must leave A's green alone.
  const auto b = con(con(inicial, "/chat.json/x", 10), "/chat.json/z", true);
  EXPECT_EQ(sincronizar(paquete(b)), "");
  const auto nube = en_la_nube("configuracion.json");
  EXPECT_EQ(nube["archivos"]["mirilla.json"], J(R"({"color":"verde","tam":3})"));
  EXPECT_EQ(nube["archivos"]["chat.json"], J(R"({"x":10,"y":2,"z":true})"));
  // B's upload kept the previous bytes, A's upload.
  EXPECT_EQ(J(d.contenido("configuracion.anterior.json").value())["equipo"], "Equipo A");
  EXPECT_EQ(J(d.contenido("configuracion.json").value())["equipo"], "Equipo B");
  // Only the common half changed.
  EXPECT_TRUE(pedidas("", "configuracion-linux").empty());

  // A's half equals its base: no transfer, and A does not take B's change this way.
  usar('A');
  d.limpiar_registro();
  EXPECT_EQ(sincronizar(paquete(a)), "");
  EXPECT_TRUE(d.registro().empty());

  // Two members of one file changed on the two computers.
  const auto a2 = con(a, "/chat.json/y", 20);
  // A still has x=1, the same as its base, so the cloud keeps B's 10 and takes just the new y.
  EXPECT_EQ(sincronizar(paquete(a2)), "");
  EXPECT_EQ(en_la_nube("configuracion.json")["archivos"]["chat.json"], J(R"({"x":10,"y":20,"z":true})"));
}

TEST_F(Sincronizar, UnMiembroQuitadoAquiSigueEnLaNube) {
  acordados();
  usar('A');
  auto a = inicial;
  json::quitar_miembro(a["chat.json"], "y");
  a["chat.json"]["x"] = 5;
  EXPECT_EQ(sincronizar(paquete(a)), "");
  EXPECT_EQ(en_la_nube("configuracion.json")["archivos"]["chat.json"], J(R"({"x":5,"y":2})"));
  // The base records what this computer had, without "y", and not the merged result. Otherwise the
  // absent "y" would be compared again in each cycle.
  EXPECT_TRUE(json::iguales(estado_escrito()["base_comun"], configuracion_partir(paquete(a).paquete).first));
}

TEST_F(Sincronizar, LaPrimeraVezLoLocalPisaYLoQueSoloTieneLaNubeSeQueda) {
  // The drive already holds settings from elsewhere, and this computer has no base to compare
  // with.
  d.poner("configuracion.json", R"({"version":1,"archivos":{"chat.json":{"x":99,"w":1},"bench_ajustes.json":{}}})");
  usar('A');
  poner_estado(EstadoNube{});
  EXPECT_EQ(sincronizar(paquete(inicial)), "");
  const auto nube = en_la_nube("configuracion.json");
  // With no base each local member counts as a change: x goes from 99 to 1 and y is added at the
  // end, while w, unknown here, stays.
  EXPECT_EQ(nube["archivos"]["chat.json"], J(R"({"x":1,"w":1,"y":2})"));
  EXPECT_EQ(nube["archivos"]["bench_ajustes.json"], J("{}"));
  EXPECT_EQ(nube["archivos"]["general.json"], J(R"({"bandeja":true})"));
  // The system half: the four system members of "rozovaz.json" only, and the start-at-login switch.
  EXPECT_EQ(en_la_nube("configuracion-linux.json"),
            J(R"({"archivos":{"hud.json":{"pos":"arriba"},"rozovaz.json":{"carpeta":"/c"}},"con_windows":false})"));
  EXPECT_EQ(nube["archivos"]["rozovaz.json"], J(R"({"max":5})"));
  // Nothing was there before the system half: no previous copy of it.
  EXPECT_TRUE(d.existe("configuracion.anterior.json"));
  EXPECT_FALSE(d.existe("configuracion-linux.anterior.json"));
  // The indented form.
  EXPECT_EQ(d.contenido("configuracion-linux.json")->substr(0, 16), "{\n  \"version\": 1");
  const auto estado = estado_escrito();
  EXPECT_EQ(estado["pendiente"], false);
  EXPECT_TRUE(json::iguales(estado["base_sistema"], configuracion_partir(paquete(inicial).paquete).second));
}

TEST_F(Sincronizar, UnaNubeConUnaListaVaciaSeGuardaComoAnterior) {
  // An empty list is valid JSON, so it is handled as content and not as damage: it is kept as the
  // previous copy, and the merge starts again from an object.
  d.poner("configuracion.json", "[]");
  usar('A');
  poner_estado(EstadoNube{});
  EXPECT_EQ(sincronizar(paquete(inicial)), "");
  EXPECT_EQ(d.contenido("configuracion.anterior.json"), "[]");
  EXPECT_TRUE(json::iguales(en_la_nube("configuracion.json"), configuracion_partir(paquete(inicial).paquete).first));
}

TEST_F(Sincronizar, SiLaNubeYaTieneLoFusionadoNoSeSubeNadaPeroLaBaseAvanza) {
  acordados();
  usar('A');
  const auto a = con(inicial, "/chat.json/x", 3);
  usar('B');
  EXPECT_EQ(sincronizar(paquete(a)), "");  // B makes the same change first
  usar('A');
  d.limpiar_registro();
  EXPECT_EQ(sincronizar(paquete(a)), "");
  EXPECT_TRUE(pedidas("PUT").empty());
  // One download is needed to find out that the merged half is equal to what the drive holds.
  EXPECT_EQ(pedidas("GET", "configuracion.json:/content").size(), 1u);
  // The base moves on even without an upload; if it did not, the half would look changed in each
  // later cycle.
  EXPECT_TRUE(json::iguales(estado_escrito()["base_comun"], configuracion_partir(paquete(a).paquete).first));
}

TEST_F(Sincronizar, UnFalloDejaLaMitadYSuBaseParaElProximoCiclo) {
  acordados();
  usar('A');
  const auto antes_nube = d.contenido("configuracion.json");
  const auto antes_estado = prueba::leer(datos() / "configuracion_nube.json");
  // One change in each half, so both have something to send.
  const auto a = con(con(inicial, "/chat.json/x", 4), "/hud.json/pos", "abajo");
  struct Caso {
    doble::Falla falla;
    std::string_view linea;
  };
  // One fault for each step of sending a half, in their order: download, copy of the previous
  // version, upload. A failure in any of them ends the work on that half.
  const Caso casos[] = {
      {{.metodo = "GET", .ruta = "configuracion.json", .estado = 500, .cuerpo = {}},
       "[configuracion] no se pudo bajar configuracion.json: "},
      {{.metodo = "PUT", .ruta = "configuracion.anterior.json", .estado = 500, .cuerpo = {}},
       "[configuracion] no se pudo guardar la anterior de configuracion.json: "},
      {{.metodo = "PUT", .ruta = "/configuracion.json", .estado = 500, .cuerpo = {}},
       "[configuracion] no se pudo subir configuracion.json: "},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.linea);
    d.fallar(c.falla);
    // The system half has to fail as well. If it went up in the first round its base would
    // advance, and the state file would no longer match the bytes saved above.
    d.fallar({.metodo = "PUT", .ruta = "configuracion-linux.json", .estado = 500, .cuerpo = {}});
    const auto err = sincronizar(paquete(a));
    // Position 0: the common half is handled first, so its line opens the output.
    EXPECT_EQ(err.find(c.linea), 0u) << err;
    EXPECT_NE(err.find("[configuracion] no se pudo subir configuracion-linux.json: "), std::string::npos) << err;
    EXPECT_EQ(d.contenido("configuracion.json"), antes_nube);
    EXPECT_EQ(prueba::leer(datos() / "configuracion_nube.json"), antes_estado);
    // Both faults were met, so the failures come from the steps intended.
    EXPECT_EQ(d.fallas_pendientes(), 0u);
  }
  // The next cycle without faults sends both.
  EXPECT_EQ(sincronizar(paquete(a)), "");
  EXPECT_EQ(en_la_nube("configuracion.json")["archivos"]["chat.json"]["x"], 4);
  EXPECT_EQ(en_la_nube("configuracion-linux.json")["archivos"]["hud.json"]["pos"], "abajo");
}

TEST_F(Sincronizar, UnaNubeDanadaNoSeSobrescribeEnNingunCiclo) {
  acordados();
  d.poner("configuracion.json", "{roto");
  usar('A');
  const auto a = con(con(inicial, "/chat.json/x", 4), "/hud.json/pos", "abajo");
  // The second cycle shows that the first left nothing behind, such as an advanced base, that
  // would let the damaged file be overwritten later.
  for (int ciclo = 0; ciclo < 2; ++ciclo) {
    d.limpiar_registro();
    EXPECT_EQ(sincronizar(paquete(a)), "[configuracion] configuracion.json de la nube está dañado: no se sube\n");
    EXPECT_EQ(d.contenido("configuracion.json"), "{roto");
    // The dot in the route takes in "configuracion.json" and its previous copy, but not the system
    // half, which does go up.
    EXPECT_TRUE(pedidas("PUT", "/configuracion.").empty());
  }
  // The other half went up all the same, and only the common base stayed.
  EXPECT_EQ(en_la_nube("configuracion-linux.json")["archivos"]["hud.json"]["pos"], "abajo");
  EXPECT_TRUE(json::iguales(estado_escrito()["base_comun"], configuracion_partir(paquete(inicial).paquete).first));
}

TEST_F(Sincronizar, ConLaEleccionPendienteNoSeHaceNada) {
  usar('A');
  // While the user has not chosen between the cloud's settings and the local ones, a cycle makes
  // no request and leaves the mark set.
  poner_estado(EstadoNube{.pendiente = true});
  EXPECT_EQ(sincronizar(paquete(inicial)), "");
  EXPECT_TRUE(d.registro().empty());
  EXPECT_EQ(estado_escrito()["pendiente"], true);
}

// A file that could not be read is missing from the bundle: sending its half would take that for a removal
// and the next cycle would overwrite the other computers' values with this one's.
TEST_F(Sincronizar, UnArchivoIlegibleUnCicloNoCuestaNada) {
  acordados();
  usar('B');
  const auto b = con(inicial, "/mirilla.json/color", "azul");
  EXPECT_EQ(sincronizar(paquete(b)), "");
  usar('A');
  auto ilegible = con(con(inicial, "/chat.json/x", 8), "/hud.json/pos", "abajo");
  // The file leaves the bundle and its name goes into the unreadable list: the list is what tells
  // this case from a file really removed.
  json::quitar_miembro(ilegible, "mirilla.json");
  d.limpiar_registro();
  const auto err = sincronizar(paquete(ilegible, {"mirilla.json"}));
  EXPECT_EQ(err, "[configuracion] configuracion.json no se sube: no se pudo leer mirilla.json\n");
  // The half is left before its download, not just before its upload.
  EXPECT_TRUE(pedidas("", "/configuracion.").empty());
  EXPECT_EQ(en_la_nube("configuracion-linux.json")["archivos"]["hud.json"]["pos"], "abajo");
  // The base still holds the crosshair, so once the file is readable A's red is seen as unchanged
  // and B's blue survives.
  EXPECT_TRUE(json::iguales(estado_escrito()["base_comun"], configuracion_partir(paquete(inicial).paquete).first));

  // "rozovaz.json" travels in both halves: both wait.
  auto sin_rozovaz = inicial;
  json::quitar_miembro(sin_rozovaz, "rozovaz.json");
  d.limpiar_registro();
  EXPECT_EQ(sincronizar(paquete(sin_rozovaz, {"rozovaz.json"})),
            "[configuracion] configuracion.json no se sube: no se pudo leer rozovaz.json\n"
            "[configuracion] configuracion-linux.json no se sube: no se pudo leer rozovaz.json\n");
  EXPECT_TRUE(d.registro().empty());

  // Readable again: A's change goes up, B's crosshair stays.
  const auto a = con(con(inicial, "/chat.json/x", 8), "/hud.json/pos", "abajo");
  EXPECT_EQ(sincronizar(paquete(a)), "");
  const auto nube = en_la_nube("configuracion.json");
  EXPECT_EQ(nube["archivos"]["mirilla.json"]["color"], "azul");
  EXPECT_EQ(nube["archivos"]["chat.json"]["x"], 8);
  EXPECT_EQ(nube["archivos"]["rozovaz.json"], J(R"({"max":5})"));
}

// Real files on both computers. On one start A's "hud.json" cannot be read (a folder in its place) and the
// HUD thread, first to read it, moves it aside; A's cycles must not take that for a removal. Once the file is
// back, B's value of the HUD survives in the drive.
TEST_F(Sincronizar, UnArchivoIlegibleUnArranqueYLuegoRepuestoNoDeshaceElValorDelOtroEquipo) {
  const std::string hud = R"({"pantalla": "arriba", "siempre": true})";
  for (char e : {'A', 'B'}) {
    usar(e);
    fs::create_directories(datos());
    prueba::escribir(datos() / "hud.json", hud);
    prueba::escribir(datos() / "chat.json", R"({"abrir": false})");
    poner_estado(EstadoNube{});
    const auto r = configuracion_reunir();
    ASSERT_TRUE(r);
    configuracion_sincronizar(*r);
  }
  // An ASSERT inside this lambda returns from the lambda alone; the test itself goes on.
  const auto ciclo = [this] {
    const auto r = configuracion_reunir();
    ASSERT_TRUE(r);
    sincronizar(*r);
  };
  usar('B');
  prueba::escribir(datos() / "hud.json", R"({"pantalla": "abajo", "siempre": true})");
  ciclo();
  ASSERT_EQ(en_la_nube("configuracion-linux.json")["archivos"]["hud.json"]["pantalla"], "abajo");

  // A's start with a folder where its file was: the HUD thread reads first, then two cycles.
  usar('A');
  // Stands for a new start of the program: what was noted about files set aside belongs to the
  // earlier run.
  archivos::olvidar_apartados();
  fs::rename(datos() / "hud.json", t / "hud.json.guardado");
  fs::create_directories(datos() / "hud.json");
  // The call is made for its side effect of reading the file, and its notice is kept out of the
  // test output.
  testing::internal::CaptureStderr();
  (void)hud::almacen_hud();
  testing::internal::GetCapturedStderr();
  ASSERT_FALSE(fs::exists(datos() / "hud.json")) << "the HUD moved it aside";
  // Two cycles, because the file is no longer there in either: each must still know that it was
  // set aside and not removed.
  ciclo();
  ciclo();
  // Had the entry left the base, the restored file would count as a new local value and overwrite
  // B's "abajo".
  EXPECT_TRUE(estado_escrito()["base_sistema"]["archivos"].contains("hud.json"));

  // The next start finds the file back.
  archivos::olvidar_apartados();
  fs::rename(t / "hud.json.guardado", datos() / "hud.json");
  d.limpiar_registro();
  ciclo();
  EXPECT_TRUE(pedidas("", "configuracion-linux").empty()) << "nothing changed here since the agreement";
  EXPECT_EQ(en_la_nube("configuracion-linux.json")["archivos"]["hud.json"]["pantalla"], "abajo");
}

// B reads the file, A uploads, then B uploads: B's conditional upload is refused and B merges again.
TEST_F(Sincronizar, LaCarreraEntreDosEquiposGuardaAmbosCambios) {
  acordados();
  const auto a = con(inicial, "/mirilla.json/color", "verde");
  const auto b = con(inicial, "/chat.json/x", 10);
  int veces = 0;
  // Runs between the download and the upload of a half. The counter lets it act once, and also
  // stops it from starting over when A's own synchronisation comes through here. Computer B must
  // be back in use before returning, since its upload then continues.
  fijar_antes_de_subir([&](std::string_view nombre) {
    if (nombre != "configuracion.json" || veces++ > 0)
      return;
    usar('A');
    configuracion_sincronizar(paquete(a));
    usar('B');
  });
  usar('B');
  EXPECT_EQ(sincronizar(paquete(b)), "");
  // The hook refers to local variables of this test, so it is removed before they go.
  fijar_antes_de_subir({});
  const auto nube = en_la_nube("configuracion.json");
  EXPECT_EQ(nube["archivos"]["mirilla.json"]["color"], "verde");
  EXPECT_EQ(nube["archivos"]["chat.json"]["x"], 10);
  // The second try saves again what it has just read, so the previous copy is A's upload and not
  // the version B read first.
  EXPECT_EQ(J(d.contenido("configuracion.anterior.json").value())["equipo"], "Equipo A");
  EXPECT_EQ(pedidas("GET", "/configuracion.json:/content").size(), 3u);  // B, A, B again
  EXPECT_TRUE(json::iguales(estado_escrito()["base_comun"], configuracion_partir(paquete(b).paquete).first));
}

class OtraNube : public Sincronizar, public testing::WithParamInterface<doble::Proveedor> {
 protected:
  OtraNube() : Sincronizar(GetParam()) {}
};

// Dropbox writes on condition of the revision read; Google Drive compares the version just before writing.
// Either way a lost race is told apart from a failure.
TEST_P(OtraNube, LaCarreraEntreDosEquiposGuardaAmbosCambios) {
  acordados();
  const auto a = con(inicial, "/hud.json/pos", "abajo");
  // B changes both halves, but the race is set up in the system half alone; the common one must go
  // up as usual.
  const auto b = con(con(inicial, "/rozovaz.json/carpeta", "/otra"), "/chat.json/x", 3);
  int veces = 0;
  fijar_antes_de_subir([&](std::string_view nombre) {
    if (nombre != "configuracion-linux.json" || veces++ > 0)
      return;
    usar('A');
    configuracion_sincronizar(paquete(a));
    usar('B');
  });
  usar('B');
  EXPECT_EQ(sincronizar(paquete(b)), "");
  EXPECT_EQ(veces, 3);  // B's first try, A's own, B's second
  const auto sistema = en_la_nube("configuracion-linux.json");
  EXPECT_EQ(sistema["archivos"]["hud.json"]["pos"], "abajo");
  EXPECT_EQ(sistema["archivos"]["rozovaz.json"]["carpeta"], "/otra");
  EXPECT_EQ(en_la_nube("configuracion.json")["archivos"]["chat.json"]["x"], 3);
}

// OneDrive is left out because the Sincronizar tests already use it by default. The function gives
// each run a readable name in place of an index.
INSTANTIATE_TEST_SUITE_P(Proveedores, OtraNube, testing::Values(doble::Proveedor::dropbox, doble::Proveedor::google),
                         [](const auto& caso) {
                           return caso.param == doble::Proveedor::dropbox ? std::string("Dropbox")
                                                                          : std::string("Google");
                         });

TEST_F(Sincronizar, TresCarrerasPerdidasDejanLaMitadParaElProximoCiclo) {
  acordados();
  usar('A');
  int veces = 0;
  // The same bytes are written again before each try. The content does not change but the tag
  // does, and that alone is enough to refuse the conditional upload.
  fijar_antes_de_subir([&](std::string_view) {
    ++veces;
    d.poner("configuracion.json", d.contenido("configuracion.json").value());  // a new tag every time
  });
  const auto a = con(inicial, "/chat.json/x", 10);
  const auto err = sincronizar(paquete(a));
  fijar_antes_de_subir({});
  EXPECT_EQ(veces, 3);
  EXPECT_NE(err.find("[configuracion] configuracion.json cambió en la nube 3 veces"), std::string::npos) << err;
  EXPECT_EQ(en_la_nube("configuracion.json")["archivos"]["chat.json"]["x"], 1);
  // With the base unmoved the change still shows, and the next cycle, free of races, sends it.
  EXPECT_TRUE(json::iguales(estado_escrito()["base_comun"], configuracion_partir(paquete(inicial).paquete).first));
  EXPECT_EQ(sincronizar(paquete(a)), "");
  EXPECT_EQ(en_la_nube("configuracion.json")["archivos"]["chat.json"]["x"], 10);
}

// Random changes on two computers and random cycles between them: once both synchronised last, every member
// that only one computer ever changed holds that computer's last value in the cloud.
TEST_F(Sincronizar, DoscientosCambiosAlAzarNoPierdenNada) {
  acordados();
  // A fixed seed makes each run repeat the same sequence, so a failure at step k can be
  // reproduced.
  std::mt19937 azar(42);
  std::map<char, json::Valor> local{{'A', inicial}, {'B', inicial}};
  // Members each computer may change: its own, and a few both change.
  const std::map<char, std::vector<std::string>> suyos = {
      {'A', {"/chat.json/x", "/mirilla.json/tam", "/hud.json/pos", "/rozovaz.json/max", "/chat.json/n"}},
      {'B', {"/chat.json/y", "/general.json/bandeja", "/rozovaz.json/carpeta", "/nuevo.json/v", "/chat.json/n"}}};
  // Notes who touched each member; the last check can foresee a value just for those with a single
  // author.
  std::map<std::string, std::set<char>> cambiado_por;
  for (int k = 0; k < 200; ++k) {
    const char e = azar() % 2 ? 'A' : 'B';
    const auto& p = suyos.at(e)[azar() % suyos.at(e).size()];
    local[e][json::Valor::json_pointer(p)] = static_cast<int>(azar() % 1000);
    cambiado_por[p].insert(e);
    // Around one change in three is followed by a cycle, on a computer drawn separately, so
    // changes pile up on both sides before they meet.
    if (azar() % 3 == 0) {
      const char s = azar() % 2 ? 'A' : 'B';
      usar(s);
      ASSERT_EQ(sincronizar(paquete(local[s])), "") << k;
    }
  }
  // Sends whatever is still waiting. B goes last and must leave in place what A has just sent.
  for (char e : {'A', 'B'}) {
    usar(e);
    ASSERT_EQ(sincronizar(paquete(local[e])), "");
  }
  json::Valor nube = en_la_nube("configuracion.json");
  const json::Valor sistema = en_la_nube("configuracion-linux.json");
  // Joins the two halves again so that one pointer finds any member. "rozovaz.json" is in both of
  // them and is joined member by member, since copying it whole would drop the common "max".
  for (const auto& [clave, valor] : sistema["archivos"].items())
    if (clave != "rozovaz.json")
      nube["archivos"][clave] = valor;
  for (const auto& [clave, valor] : sistema["archivos"]["rozovaz.json"].items())
    nube["archivos"]["rozovaz.json"][clave] = valor;
  int comprobados = 0;
  for (const auto& [p, quienes] : cambiado_por) {
    // Both computers may change "/chat.json/n", and there the result depends on who synchronised
    // later.
    if (quienes.size() != 1)
      continue;
    ++comprobados;
    const char e = *quienes.begin();
    EXPECT_EQ(nube["archivos"][json::Valor::json_pointer(p)], local[e][json::Valor::json_pointer(p)]) << p << " " << e;
  }
  // Four members belong to A alone and four to B alone. The count makes sure that all eight were
  // really changed and compared.
  EXPECT_EQ(comprobados, 8);
}

}  // namespace
}  // namespace zidivur::app::prueba_sincronizar
