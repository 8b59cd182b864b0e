// Bringing a game's newer slots and its newest copy back from a drive stand-in into a real copies folder.
#include "nube/traer/traer.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "nube/traer/adaptar.h"
#include "nube/sincronizacion/sincronizacion.h"
#include "nucleo/disco.h"
#include "nucleo/json.h"
#include "rozovaz/comandos.h"
#include "rozovaz/nube_entregas.h"
#include "rozovaz/respaldo.h"
#include "traer_prueba.h"

namespace zidivur::nube::prueba_traer {
namespace {

using rozovaz::Hueco;

HuecoRemoto remoto(std::uint32_t n, std::uint64_t fecha, std::string nombre = "Nube") {
  return {.n = n, .nombre = std::move(nombre), .fecha = fecha, .tamano = 1, .equipo = "otro", .equipo_nombre = "Otro"};
}

class TraerHuecos : public ConNube {};

// The next download whose path holds `ruta` answers `estado` (429 asks for 30 s), or with 0 loses its
// connection before any answer.
prueba_drive::doble::Falla falla(int estado, std::string ruta = "Hueco 2.zip") {
  prueba_drive::doble::Falla f;
  f.metodo = "GET";
  f.ruta = std::move(ruta);
  f.estado = estado;
  f.reintentar_tras = 30;
  f.caida = estado == 0;
  return f;
}

// The next download whose path holds `ruta` announces all of `bytes` and sends half of them before the
// connection ends.
prueba_drive::doble::Falla cortada(const std::string& bytes, std::string ruta = "Hueco 2.zip") {
  auto f = falla(200, std::move(ruta));
  f.cuerpo = bytes.substr(0, bytes.size() / 2);
  f.cabeceras = {{"Content-Length", std::to_string(bytes.size())}};
  return f;
}

TEST_F(TraerHuecos, SinNubeSinEntradaOSoloElHuecoEnUsoNoTraeNada) {
  // Only the slot in use: never overwritten.
  poner_huecos({{remoto(1, 1'800'000'000), archivo_de("nube")}});
  poner_locales(1, {{{.n = 1, .nombre = "Hueco 1", .fecha = 5}, archivo_de("local")}});
  auto r = traer_huecos_nube(juego);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, 0u);
  EXPECT_EQ(descargas(), 0u);

  poner_indice(indice_nuevo());  // the index knows no slots of the game
  r = traer_huecos_nube(juego);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, 0u);

  ASSERT_TRUE(desconectar_estado_nube());
  d.limpiar_registro();
  r = traer_huecos_nube(juego);
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, 0u);
  EXPECT_TRUE(d.registro().empty());
  EXPECT_TRUE(eventos().empty());
}

TEST_F(TraerHuecos, SoloSeInstalaLoMasNuevoYLoAnteriorVaAAnteriores) {
  struct Caso {
    std::uint64_t local;
    std::uint32_t instalados;
  };
  for (const Caso c : {Caso{1'700'000'100, 0}, Caso{1'700'000'000, 1}}) {
    fs::remove_all(copias());
    poner_huecos({{remoto(3, 1'700'000'100), archivo_de("nube")}});
    poner_locales(1, {{{.n = 1, .nombre = "Hueco 1", .fecha = 5}, archivo_de("uno")},
                      {{.n = 3, .nombre = "Tres", .fecha = c.local, .tamano = 9}, archivo_de("local")}});
    d.limpiar_registro();
    auto r = traer_huecos_nube(juego);
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(*r, c.instalados);
    EXPECT_EQ(descargas(), c.instalados);
    const auto diario = rozovaz::leer_huecos(huecos());
    ASSERT_TRUE(diario);
    if (c.instalados == 0) {
      EXPECT_EQ(prueba::leer(rozovaz::ruta_zip_hueco(huecos(), 3)), archivo_de("local"));
      continue;
    }
    EXPECT_EQ(prueba::leer(rozovaz::ruta_zip_hueco(huecos(), 3)), archivo_de("nube"));
    EXPECT_EQ(nombres(anteriores()), std::vector<std::string>{"Hueco 3 2023-11-14 22-13-20.zip"});
    EXPECT_EQ(prueba::leer(anteriores() / "Hueco 3 2023-11-14 22-13-20.zip"), archivo_de("local"));
    EXPECT_EQ(diario->lista[1].fecha, 1'700'000'100u);
    EXPECT_EQ(diario->lista[1].nombre, "Nube");
    EXPECT_EQ(diario->lista[1].tamano, archivo_de("nube").size());
    EXPECT_EQ(nombres(huecos()), (std::vector<std::string>{"Anteriores", "Hueco 1.zip", "Hueco 3.zip", "huecos.json"}));
    EXPECT_EQ(eventos(), std::vector<std::string>{R"(rozovaz {"id":"steam:1"})"});
  }
}

TEST_F(TraerHuecos, UnaCarpetaDelIndiceQueNoEsUnNombreSoloNoSeUsa) {
  poner_locales(1, {{{.n = 1, .nombre = "Hueco 1", .fecha = 5}, archivo_de("uno")}});
  for (const char* carpeta : {"..", "a/b", "a\\b", ""}) {
    Indice i = indice_nuevo();
    i.huecos["steam:1"] = HuecosRemotos{.carpeta = carpeta, .lista = {remoto(2, 9)}, .borrados = {}};
    poner_indice(i);
    d.limpiar_registro();
    auto r = traer_huecos_nube(juego);
    ASSERT_FALSE(r) << carpeta;
    EXPECT_EQ(r.error(), "Copia no válida") << carpeta;
    EXPECT_EQ(descargas(), 0u) << carpeta;
  }
}

TEST_F(TraerHuecos, HuecosFueraDeRangoSeBajanYSeDescartan) {
  poner_huecos({{remoto(0, 9), archivo_de("cero")}, {remoto(11, 9), archivo_de("once")}});
  poner_locales(1, {{{.n = 1, .nombre = "Hueco 1", .fecha = 5}, archivo_de("uno")}});
  auto r = traer_huecos_nube(juego);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, 0u);
  EXPECT_EQ(descargas(), 2u);
  EXPECT_EQ(nombres(huecos()), (std::vector<std::string>{"Hueco 1.zip", "huecos.json"}));
  EXPECT_TRUE(eventos().empty());
}

TEST_F(TraerHuecos, InstalarDosVecesDejaUnSoloAnteriorPorHueco) {
  poner_locales(1, {{{.n = 1, .nombre = "Hueco 1", .fecha = 5}, archivo_de("uno")},
                    {{.n = 2, .nombre = "Dos", .fecha = 10}, archivo_de("dos-0")}});
  fs::create_directories(anteriores());
  prueba::escribir(anteriores() / "Hueco 21 1970-01-01 00-00-01.zip", "del 21");
  poner_huecos({{remoto(2, 20), archivo_de("dos-1")}});
  ASSERT_EQ(traer_huecos_nube(juego).value_or(99), 1u);
  poner_huecos({{remoto(2, 30), archivo_de("dos-2")}});
  ASSERT_EQ(traer_huecos_nube(juego).value_or(99), 1u);
  EXPECT_EQ(nombres(anteriores()),
            (std::vector<std::string>{"Hueco 2 1970-01-01 00-00-20.zip", "Hueco 21 1970-01-01 00-00-01.zip"}));
  EXPECT_EQ(prueba::leer(anteriores() / "Hueco 2 1970-01-01 00-00-20.zip"), archivo_de("dos-1"));
  EXPECT_EQ(prueba::leer(rozovaz::ruta_zip_hueco(huecos(), 2)), archivo_de("dos-2"));
}

TEST_F(TraerHuecos, NombresSeLimpianYLaListaSeOrdena) {
  const std::string largo(60, 'x');
  poner_locales(1, {{{.n = 1, .nombre = "Hueco 1", .fecha = 5}, archivo_de("uno")},
                    {{.n = 4, .nombre = "Cuatro", .fecha = 5}, ""}});  // a slot whose archive is missing
  poner_huecos({{remoto(2, 9, "  \x01\x02  "), archivo_de("dos")},
                {remoto(4, 9, largo), archivo_de("cuatro")},
                {remoto(3, 9, "\tTres\x7f "), archivo_de("tres")}});
  ASSERT_EQ(traer_huecos_nube(juego).value_or(99), 3u);
  const auto diario = rozovaz::leer_huecos(huecos());
  ASSERT_TRUE(diario);
  std::vector<std::pair<std::uint32_t, std::string>> lista;
  for (const auto& h : diario->lista)
    lista.emplace_back(h.n, h.nombre);
  EXPECT_EQ(lista, (std::vector<std::pair<std::uint32_t, std::string>>{
                       {1, "Hueco 1"}, {2, "Hueco 2"}, {3, "Tres"}, {4, std::string(40, 'x')}}));
  EXPECT_FALSE(fs::exists(anteriores()));  // nothing stood in place to set aside
}

TEST_F(TraerHuecos, UnFalloTerminaSinDejarDescargasNiInstalarNada) {
  struct Caso {
    const char* que;
    std::function<void()> preparar;
    std::string mensaje;  // empty: any
  };
  const Caso casos[] = {
      {"ya no está en la nube", [&] { d.quitar("Juego/Huecos/Hueco 2.zip"); }, "Ese archivo ya no está en la nube"},
      {"no es un zip", [&] { d.poner("Juego/Huecos/Hueco 2.zip", "basura"); }, ""},
      {"un 500", [&] { d.fallar(falla(500)); }, ""},
      {"un 429 que pide 30 s", [&] { d.fallar(falla(429)); }, ""},
      {"la conexión cae sin respuesta", [&] { d.fallar(falla(0)); }, ""},
      {"la conexión cae a mitad del cuerpo", [&] { d.fallar(cortada(archivo_de("nube"))); }, ""},
  };
  for (const auto& c : casos) {
    fs::remove_all(copias());
    poner_locales(1, {{{.n = 1, .nombre = "Hueco 1", .fecha = 5}, archivo_de("uno")},
                      {{.n = 2, .nombre = "Dos", .fecha = 5}, archivo_de("dos")}});
    poner_huecos({{remoto(2, 9), archivo_de("nube")}});
    c.preparar();
    auto r = traer_huecos_nube(juego);
    ASSERT_FALSE(r) << c.que;
    if (!c.mensaje.empty()) {
      EXPECT_EQ(r.error(), c.mensaje) << c.que;
    }
    EXPECT_EQ(nombres(huecos()), (std::vector<std::string>{"Hueco 1.zip", "Hueco 2.zip", "huecos.json"})) << c.que;
    EXPECT_EQ(prueba::leer(rozovaz::ruta_zip_hueco(huecos(), 2)), archivo_de("dos")) << c.que;
    // One more trigger once the drive answers again does the work.
    poner_huecos({{remoto(2, 9), archivo_de("nube")}});
    ASSERT_EQ(traer_huecos_nube(juego).value_or(99), 1u) << c.que;
    EXPECT_EQ(prueba::leer(rozovaz::ruta_zip_hueco(huecos(), 2)), archivo_de("nube")) << c.que;
  }
  EXPECT_EQ(eventos().size(), std::size(casos));  // one per successful trigger, none for a failure
}

TEST_F(TraerHuecos, ElHuecoBajadoSeAdaptaAEsteEquipo) {
  poner_locales(1, {{{.n = 1, .nombre = "Hueco 1", .fecha = 5}, archivo_de("uno")}});
  poner_huecos({{remoto(2, 9), archivo_de("nube", "C:\\Users\\Ana\\Documents\\Juego\\Saves")}});
  ASSERT_EQ(traer_huecos_nube(juego).value_or(99), 1u);
  const auto leidas = prueba::leer_zip(rozovaz::ruta_zip_hueco(huecos(), 2));
  ASSERT_EQ(leidas.size(), 2u);
  EXPECT_EQ(leidas[1].nombre, "corvalen.json");
  EXPECT_EQ((*json::parsear(leidas[1].datos))["partes"][0]["original"], partidas().string());
}

// The copies' pull seam reaches the real slot pull once cloud sync is installed, and answers its failures.
TEST_F(TraerHuecos, ElPuenteDeLasCopiasTraeLosHuecosConLaSincronizacionInstalada) {
  // Whatever happens, the other tests find the copies' seam empty again.
  struct Desinstalar {
    ~Desinstalar() {
      rozovaz::nube::instalar({});
      rozovaz::fijar_borrado_en_nube({});
      rozovaz::nube::olvidar_entregas();
    }
  } desinstalar;
  poner_locales(1, {{{.n = 1, .nombre = "Hueco 1", .fecha = 5}, archivo_de("uno")},
                    {{.n = 2, .nombre = "Dos", .fecha = 5}, archivo_de("dos")}});
  poner_huecos({{remoto(2, 9), archivo_de("nube")}});
  // With nothing installed the seam only records the hand-off.
  rozovaz::nube::instalar({});
  ASSERT_TRUE(rozovaz::nube::traer_huecos(juego));
  EXPECT_EQ(descargas(), 0u);
  EXPECT_EQ(prueba::leer(rozovaz::ruta_zip_hueco(huecos(), 2)), archivo_de("dos"));

  instalar_sincronizacion();
  auto r = rozovaz::nube::traer_huecos(juego);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(descargas(), 1u);
  EXPECT_EQ(prueba::leer(rozovaz::ruta_zip_hueco(huecos(), 2)), archivo_de("nube"));
  EXPECT_EQ(eventos(), std::vector<std::string>{R"(rozovaz {"id":"steam:1"})"});

  // A slot the drive no longer holds: the failure reaches the caller.
  Indice i = indice_nuevo();
  i.huecos["steam:1"] = HuecosRemotos{.carpeta = "Juego", .lista = {remoto(3, 9)}, .borrados = {}};
  poner_indice(i);
  r = rozovaz::nube::traer_huecos(juego);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Ese archivo ya no está en la nube");
}

// The file steps of a run, as "kind path" lines: what reaches the disk before a final name does.
class Pasos {
 public:
  Pasos() {
    disco::instalar_decorador({.observar = [v = vistos_](disco::Llamada l, const std::string& ruta) {
      if (l == disco::Llamada::sincronizar || l == disco::Llamada::renombrar)
        v->push_back((l == disco::Llamada::sincronizar ? "sync " : "mover ") + ruta);
    }});
  }
  ~Pasos() { disco::quitar_decorador(); }
  // The position of the first step after `desde` that is exactly `paso`; npos when none.
  std::size_t despues(const std::string& paso, std::size_t desde = 0) const {
    for (std::size_t i = desde; i < vistos_->size(); ++i)
      if ((*vistos_)[i] == paso)
        return i;
    return std::string::npos;
  }
  // The path of the first step that begins with `inicio` and ends in `fin` (a download's own name); empty
  // when none.
  std::string primera(const std::string& inicio, const std::string& fin) const {
    for (const auto& v : *vistos_)
      if (v.starts_with(inicio) && v.ends_with(fin))
        return v.substr(v.find(' ') + 1);
    return {};
  }

 private:
  std::shared_ptr<std::vector<std::string>> vistos_ = std::make_shared<std::vector<std::string>>();
};

TEST_F(TraerHuecos, LoBajadoLlegaAlDiscoAntesDeTomarSuNombreYSuCarpetaDespues) {
  poner_locales(1, {{{.n = 1, .nombre = "Hueco 1", .fecha = 5}, archivo_de("uno")}});
  poner_huecos({{remoto(2, 9), archivo_de("nube", "C:\\Users\\Ana\\Documents\\Juego\\Saves")}});
  Pasos pasos;
  ASSERT_EQ(traer_huecos_nube(juego).value_or(99), 1u);
  const auto bajando = pasos.primera("sync " + (huecos() / "Hueco 2.zip.").string(), ".bajando");
  ASSERT_FALSE(bajando.empty());
  const auto adaptando = bajando.substr(0, bajando.size() - std::string(".bajando").size()) + ".adaptando";
  const auto descarga = pasos.despues("sync " + bajando);
  ASSERT_NE(descarga, std::string::npos);
  const auto adaptada = pasos.despues("sync " + adaptando, descarga);
  ASSERT_NE(adaptada, std::string::npos);
  const auto en_su_sitio = pasos.despues("mover " + adaptando, adaptada);
  ASSERT_NE(en_su_sitio, std::string::npos);
  const auto instalada = pasos.despues("mover " + bajando, en_su_sitio);
  ASSERT_NE(instalada, std::string::npos);
  EXPECT_NE(pasos.despues("sync " + huecos().string(), instalada), std::string::npos);
}

class RestaurarNube : public ConNube {
 protected:
  void poner_copia(const std::string& archivo, const std::string& bytes, const std::string& carpeta = "Juego") {
    Indice i = indice_nuevo();
    i.juegos["steam:1"] = Remota{.archivo = archivo, .carpeta = carpeta, .fecha = 9, .equipo = "otro",
                                 .equipo_nombre = "Otro", .tamano = bytes.size()};
    poner_indice(i);
    d.poner(carpeta + "/" + archivo, bytes);
  }
  std::size_t bajadas_de_copia() const {
    std::size_t n = 0;
    for (const auto& p : d.registro())
      if (p.metodo == "GET" && p.destino.find(".zip") != std::string::npos)
        ++n;
    return n;
  }
};

TEST_F(RestaurarNube, TraeAdaptaYRestauraLaUltimaCopia) {
  const std::string archivo = "2024-05-01 18-30-05 manual.zip";
  prueba::escribir(partidas() / "a.sav", "de antes");
  poner_copia(archivo, archivo_de("de la nube", "C:\\Users\\Ana\\Documents\\Juego\\Saves"));
  auto r = restaurar_copia_nube(juego);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(prueba::leer(partidas() / "a.sav"), "de la nube");
  EXPECT_TRUE(fs::exists(copias() / "Juego" / archivo));
  EXPECT_FALSE(fs::exists(copias() / "Juego" / (archivo + ".bajando")));
  // Once here, the copy is restored from the local file, without asking the drive.
  prueba::escribir(partidas() / "a.sav", "otra vez");
  d.limpiar_registro();
  ASSERT_TRUE(restaurar_copia_nube(juego));
  EXPECT_EQ(prueba::leer(partidas() / "a.sav"), "de la nube");
  EXPECT_EQ(bajadas_de_copia(), 0u);
}

TEST_F(RestaurarNube, LosFallosNoDejanDescargasNiRestauranNada) {
  struct Caso {
    const char* que;
    std::function<void()> preparar;
    std::string mensaje;
  };
  const std::string bueno = "2024-05-01 18-30-05 manual.zip";
  const Caso casos[] = {
      {"sin copias en la nube", [&] { poner_indice(indice_nuevo()); }, "Este juego no tiene copias en la nube"},
      {"nombre con ..", [&] { poner_copia("../x.zip", archivo_de("n")); }, "Copia no válida"},
      {"nombre con barra", [&] { poner_copia("a/b.zip", archivo_de("n")); }, "Copia no válida"},
      {"nombre con barra invertida", [&] { poner_copia("a\\b.zip", archivo_de("n")); }, "Copia no válida"},
      {"no termina en .zip", [&] { poner_copia("x.rar", archivo_de("n")); }, "Copia no válida"},
      {"carpeta que sube", [&] { poner_copia(bueno, archivo_de("n"), ".."); }, "Copia no válida"},
      {"carpeta con barra", [&] { poner_copia(bueno, archivo_de("n"), "otro/Juego"); }, "Copia no válida"},
      {"ya no está en la nube",
       [&] {
         poner_copia(bueno, archivo_de("n"));
         d.quitar("Juego/" + bueno);
       },
       "Ese archivo ya no está en la nube"},
      {"sin corvalen.json", [&] {
         const auto ruta = t / "sin.zip";
         prueba::hacer_zip(ruta, {{.nombre = "partes/0/a.sav", .datos = "n"}});
         poner_copia(bueno, prueba::leer(ruta));
       },
       ""},
  };
  for (const auto& c : casos) {
    prueba::escribir(partidas() / "a.sav", "vivo");
    d.limpiar_registro();
    c.preparar();
    auto r = restaurar_copia_nube(juego);
    ASSERT_FALSE(r) << c.que;
    if (!c.mensaje.empty()) {
      EXPECT_EQ(r.error(), c.mensaje) << c.que;
    }
    EXPECT_EQ(prueba::leer(partidas() / "a.sav"), "vivo") << c.que;
    EXPECT_TRUE(nombres(copias() / "Juego").empty()) << c.que;
    if (c.mensaje == "Copia no válida") {
      EXPECT_EQ(bajadas_de_copia(), 0u) << c.que;
    }
  }
}

TEST_F(RestaurarNube, UnaDescargaCortadaNoRestauraNadaYLaSiguienteVez) {
  const std::string archivo = "2024-05-01 18-30-05 manual.zip";
  const auto bytes = archivo_de("de la nube");
  const prueba_drive::doble::Falla fallas[] = {falla(500, "manual.zip"), falla(429, "manual.zip"),
                                               falla(0, "manual.zip"), cortada(bytes, "manual.zip")};
  for (const auto& f : fallas) {
    fs::remove_all(copias());
    prueba::escribir(partidas() / "a.sav", "vivo");
    poner_copia(archivo, bytes);
    d.fallar(f);
    ASSERT_FALSE(restaurar_copia_nube(juego)) << f.estado;
    EXPECT_EQ(prueba::leer(partidas() / "a.sav"), "vivo") << f.estado;
    EXPECT_TRUE(nombres(copias() / "Juego").empty()) << f.estado;
    auto r = restaurar_copia_nube(juego);
    ASSERT_TRUE(r) << f.estado << ": " << r.error();
    EXPECT_EQ(prueba::leer(partidas() / "a.sav"), "de la nube") << f.estado;
  }
}

TEST_F(RestaurarNube, LaCopiaBajadaLlegaAlDiscoAntesDeTomarSuNombre) {
  const std::string archivo = "2024-05-01 18-30-05 manual.zip";
  prueba::escribir(partidas() / "a.sav", "vivo");
  poner_copia(archivo, archivo_de("de la nube"));
  Pasos pasos;
  ASSERT_TRUE(restaurar_copia_nube(juego));
  const auto bajando = pasos.primera("sync " + (copias() / "Juego" / archivo).string() + ".", ".bajando");
  ASSERT_FALSE(bajando.empty());
  const auto descarga = pasos.despues("sync " + bajando);
  ASSERT_NE(descarga, std::string::npos);
  const auto final = pasos.despues("mover " + bajando, descarga);
  ASSERT_NE(final, std::string::npos);
  EXPECT_EQ(pasos.despues("sync " + (copias() / "Juego").string(), final), final + 1);
}

// Copies another computer pinned become pinned here when this computer holds them, and only those.
TEST_F(RestaurarNube, LaCopiaDeLaNubeFijaAquiLasFijadasQueHayEnLaCarpeta) {
  const std::string aqui = "2024-05-01 18-30-05 manual.zip";
  const std::string fuera = "2024-05-02 18-30-05 manual.zip";
  const std::string de_otro_juego = "2024-05-03 18-30-05 manual.zip";
  fs::create_directories(copias() / "Juego");
  prueba::escribir(copias() / "Juego" / aqui, "aquí");
  prueba::escribir(copias() / "Juego" / de_otro_juego, "otro");
  Indice i = indice_nuevo();
  i.juegos["steam:1"] =
      Remota{.archivo = fuera, .carpeta = "Juego", .fecha = 9, .equipo = "otro", .equipo_nombre = "Otro", .tamano = 1};
  i.fijadas["steam:1"] = {fuera, aqui};
  i.fijadas["steam:2"] = {de_otro_juego};
  poner_indice(i);

  auto r = estado_remoto_nube("steam:1");
  ASSERT_TRUE(r) << r.error();
  ASSERT_TRUE(*r);
  EXPECT_EQ((*r)->archivo, fuera);
  // Read back from the saved file, not the cache.
  ubicaciones::olvidar_ajustes_copias();
  const std::map<std::string, std::vector<std::string>> esperadas{{"steam:1", {aqui}}};
  EXPECT_EQ(ubicaciones::leer_ajustes_copias().fijadas, esperadas);
  EXPECT_EQ(eventos(), std::vector<std::string>{R"(rozovaz {"id":"steam:1"})"});

  // Asked again, nothing new is pinned and nothing is told.
  ASSERT_TRUE(estado_remoto_nube("steam:1"));
  EXPECT_EQ(ubicaciones::leer_ajustes_copias().fijadas, esperadas);
  EXPECT_EQ(eventos().size(), 1u);
}

TEST_F(RestaurarNube, UnaCopiaDeHuecoTraePrimeroLosHuecos) {
  const std::string archivo = "2024-05-01 18-30-05 manual [Hueco 2].zip";
  prueba::escribir(partidas() / "a.sav", "vivo");
  poner_locales(1, {{{.n = 1, .nombre = "Hueco 1", .fecha = 5}, archivo_de("uno")}});
  Indice i = indice_nuevo();
  i.juegos["steam:1"] =
      Remota{.archivo = archivo, .carpeta = "Juego", .fecha = 9, .equipo = "otro", .equipo_nombre = "Otro", .tamano = 1};
  i.huecos["steam:1"] = HuecosRemotos{.carpeta = "Juego", .lista = {remoto(2, 9)}, .borrados = {}};
  poner_indice(i);
  d.poner("Juego/" + archivo, archivo_de("de la nube"));
  // The slots fail first: nothing is downloaded or restored.
  auto r = restaurar_copia_nube(juego);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "Ese archivo ya no está en la nube");
  EXPECT_FALSE(fs::exists(copias() / "Juego" / archivo));
  EXPECT_EQ(prueba::leer(partidas() / "a.sav"), "vivo");
  d.poner("Juego/Huecos/Hueco 2.zip", archivo_de("dos"));
  r = restaurar_copia_nube(juego);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(prueba::leer(rozovaz::ruta_zip_hueco(huecos(), 2)), archivo_de("dos"));
  EXPECT_EQ(prueba::leer(partidas() / "a.sav"), "de la nube");
}

// A refused cloud copy is not one of the local copies: it neither stays in the folder nor pushes out one of
// the user's own copies at the next pruning.
TEST_F(RestaurarNube, UnaCopiaRechazadaNoQuedaNiEchaLasPropias) {
  prueba::escribir(partidas() / "a.sav", "vivo");
  std::vector<std::string> propias;
  fs::create_directories(copias() / "Juego");
  for (int i = 1; i <= 5; ++i) {
    propias.push_back("2024-01-0" + std::to_string(i) + " 00-00-00 manual.zip");
    prueba::escribir(copias() / "Juego" / propias.back(), archivo_de("propia " + std::to_string(i)));
  }
  // Newer than every local copy, and its one part lies where no save of this game may go.
  const std::string rechazada = "2099-01-01 00-00-00 manual.zip";
  poner_copia(rechazada, archivo_de("de la nube", (t / "otra" / "parte" / "Cosa").string()));
  auto r = restaurar_copia_nube(juego);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("No se pudo restaurar"), std::string::npos) << r.error();
  EXPECT_EQ(prueba::leer(partidas() / "a.sav"), "vivo");
  EXPECT_EQ(nombres(copias() / "Juego"), propias);

  // The next copy of the game prunes one own copy, the oldest, and no more.
  auto nueva = rozovaz::respaldar_juego(juego, rozovaz::Motivo::manual, rozovaz::Cierre::ninguno);
  ASSERT_TRUE(nueva) << nueva.error();
  auto quedan = propias;
  quedan.erase(quedan.begin());
  quedan.push_back(nueva->archivo);
  std::ranges::sort(quedan);
  EXPECT_EQ(nombres(copias() / "Juego"), quedan);
}

// The next start removes the downloads and rewrites a kill left in every game's copies and slots folders, and
// nothing else: not a copy, not a link of such a name (nor what it points to), not a folder.
TEST_F(TraerHuecos, AlArrancarSeQuitanLasDescargasCortadasYNadaMas) {
  const auto otro = copias() / "Otro";
  fs::create_directories(huecos());
  fs::create_directories(otro / "Huecos");
  const std::vector<fs::path> restos = {copias() / "Juego" / "a.zip.41-1.bajando",
                                        copias() / "Juego" / "a.zip.41-1.adaptando",
                                        huecos() / "Hueco 2.zip.41-2.bajando", otro / "Huecos" / "Hueco 3.zip.7-1.adaptando"};
  const std::vector<fs::path> quedan = {copias() / "Juego" / "a.zip", huecos() / "Hueco 2.zip", t / "fuera.bajando",
                                        huecos() / "huecos.json"};
  for (const auto& r : restos)
    prueba::escribir(r, "resto");
  for (const auto& q : quedan)
    prueba::escribir(q, "queda");
  fs::create_symlink(t / "fuera.bajando", otro / "enlace.bajando");
  fs::create_directories(otro / "carpeta.bajando");
  quitar_bajadas_cortadas();
  for (const auto& r : restos)
    EXPECT_FALSE(fs::exists(r)) << r;
  for (const auto& q : quedan)
    EXPECT_EQ(prueba::leer(q), "queda") << q;
  EXPECT_TRUE(fs::is_symlink(otro / "enlace.bajando"));
  EXPECT_TRUE(fs::is_directory(otro / "carpeta.bajando"));
}

// Two operations that bring the same slot or copy, run at once, made to meet at their worst moment: the second
// download starts right after the first has adapted its file and before it installs it, and writes while the
// first installs. Each must install a whole archive (or find it installed) and leave no temporary behind.
class Simultaneas : public RestaurarNube {
 protected:
  // Holds the second download where it would hurt the first, on the disk seam; no sleep, every wait ends on
  // the other's step (or after 20 s, so that a lost step fails the checks instead of hanging).
  // The first download is the first to be opened; the first is through once its download takes a final name
  // or its operation ends.
  class Cruce {
   public:
    Cruce() {
      disco::instalar_decorador({.observar = [this](disco::Llamada l, const std::string& ruta) { ver(l, ruta); }});
    }
    ~Cruce() { disco::quitar_decorador(); }
    void terminado() {
      std::lock_guard g(m_);
      if (std::this_thread::get_id() == primero_)
        primero_terminado_ = true;
      cv_.notify_all();
    }

   private:
    void ver(disco::Llamada l, const std::string& ruta) {
      const auto yo = std::this_thread::get_id();
      std::unique_lock g(m_);
      const auto esperar = [&](const bool& que) {
        cv_.wait_for(g, std::chrono::seconds(20), [&] { return que; });
      };
      if (l == disco::Llamada::abrir && ruta.ends_with(".bajando")) {
        if (primero_ == std::thread::id{})
          primero_ = yo;
        else if (yo != primero_ && !segundo_abierto_) {
          segundo_abierto_ = true;
          esperar(primero_adaptado_);  // opened (truncated) only once the first file is adapted
        }
      } else if (l == disco::Llamada::escribir && ruta.ends_with(".bajando") && yo != primero_ && segundo_abierto_ &&
                 !segundo_escribe_) {
        segundo_escribe_ = true;
        cv_.notify_all();
        esperar(primero_terminado_);
      } else if (yo == primero_ && renombrado_ && !primero_adaptado_) {
        primero_adaptado_ = true;  // the step after the adapted file took the download's name
        cv_.notify_all();
        esperar(segundo_escribe_);
      }
      if (yo == primero_ && l == disco::Llamada::renombrar && ruta.ends_with(".adaptando"))
        renombrado_ = true;
      // The first one's download takes its final name: the first is through (a restore goes on to its copy,
      // whose download waits for the connection the second holds).
      if (yo == primero_ && l == disco::Llamada::renombrar && ruta.ends_with(".bajando")) {
        primero_terminado_ = true;
        cv_.notify_all();
      }
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::thread::id primero_{};
    bool renombrado_ = false, primero_adaptado_ = false, segundo_abierto_ = false, segundo_escribe_ = false,
         primero_terminado_ = false;
  };

  static std::string contenido_de(const fs::path& zip) {
    for (const auto& e : prueba::leer_zip(zip))
      if (e.nombre == "partes/0/a.sav")
        return e.datos;
    return "?";
  }
};

TEST_F(Simultaneas, DosTraidasORestauracionesDelMismoJuegoNoSePisan) {
  const std::string de_hueco = "2024-05-01 18-30-05 manual [Hueco 2].zip";
  const std::string sin_hueco = "2024-05-01 18-30-05 manual.zip";
  const auto traer = [&]() -> Resultado<void> {
    auto r = traer_huecos_nube(juego);
    return r ? Resultado<void>{} : fallo(r.error());
  };
  const auto restaurar = [&]() { return restaurar_copia_nube(juego); };
  struct Caso {
    const char* que;
    std::string copia;
    std::function<Resultado<void>()> a, b;
    bool restaura;
  };
  const Caso casos[] = {
      {"dos traídas de huecos", de_hueco, traer, traer, false},
      {"una traída y una restauración de una copia de hueco", de_hueco, traer, restaurar, true},
      {"dos restauraciones", sin_hueco, restaurar, restaurar, true},
  };
  // Made on a Windows computer: each download is adapted, and so renamed, before it is installed.
  const auto nube = archivo_de("de la nube", "C:\\Users\\Ana\\Documents\\Juego\\Saves");
  for (const auto& c : casos)
    for (int vez = 1; vez <= 20; ++vez) {
      const auto cual = std::string(c.que) + ", vez " + std::to_string(vez);
      fs::remove_all(copias());
      prueba::escribir(partidas() / "a.sav", "vivo");
      poner_locales(1, {{{.n = 1, .nombre = "Hueco 1", .fecha = 5}, archivo_de("uno")},
                        {{.n = 2, .nombre = "Dos", .fecha = 10}, archivo_de("antes")}});
      Indice i = indice_nuevo();
      i.juegos["steam:1"] = Remota{.archivo = c.copia, .carpeta = "Juego", .fecha = 9, .equipo = "otro",
                                   .equipo_nombre = "Otro", .tamano = 1};
      i.huecos["steam:1"] = HuecosRemotos{.carpeta = "Juego", .lista = {remoto(2, 20)}, .borrados = {}};
      poner_indice(i);
      d.poner("Juego/" + c.copia, nube);
      d.poner("Juego/Huecos/Hueco 2.zip", nube);
      Resultado<void> ra = fallo("sin correr"), rb = fallo("sin correr");
      {
        Cruce cruce;
        std::jthread ha([&] {
          ra = c.a();
          cruce.terminado();
        });
        std::jthread hb([&] {
          rb = c.b();
          cruce.terminado();
        });
      }
      ASSERT_TRUE(ra) << cual << ": " << ra.error();
      ASSERT_TRUE(rb) << cual << ": " << rb.error();
      const auto diario = rozovaz::leer_huecos(huecos());
      ASSERT_TRUE(diario) << cual;
      if (c.copia == de_hueco) {
        const auto h = std::ranges::find(diario->lista, 2u, &rozovaz::Hueco::n);
        ASSERT_NE(h, diario->lista.end()) << cual;
        EXPECT_EQ(h->fecha, 20u) << cual;
      }
      if (c.restaura) {
        EXPECT_EQ(prueba::leer(partidas() / "a.sav"), "de la nube") << cual;
      }
      std::error_code ec;
      for (auto it = fs::recursive_directory_iterator(copias(), ec); it != fs::recursive_directory_iterator(); ++it) {
        const auto n = it->path().filename().string();
        EXPECT_FALSE(n.ends_with(".bajando") || n.ends_with(".adaptando")) << cual << ": " << it->path();
        if (it->path().extension() == ".zip") {
          EXPECT_EQ(rozovaz::abrir_zip(it->path()), std::nullopt) << cual << ": " << it->path();
        }
      }
      if (c.copia == de_hueco && fs::exists(rozovaz::ruta_zip_hueco(huecos(), 2))) {
        EXPECT_EQ(contenido_de(rozovaz::ruta_zip_hueco(huecos(), 2)), "de la nube") << cual;
      }
      if (HasFailure())
        return;
    }
}

}  // namespace
}  // namespace zidivur::nube::prueba_traer
