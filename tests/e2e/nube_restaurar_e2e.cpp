// The cloud in the real program on a fixture home: a Steam game whose save sits in this home's folder, and a
// Dropbox stand-in (connected in "nube.json") that holds another computer's newer copy of that game, made on
// Windows paths, with an index listing two computers. The card shows both (pictured); playing the game asks
// first (pictured); "Descargar y jugar" puts the other computer's save in this home's folder, keeps the save
// it replaced as the «antes de restaurar» copy and starts the game; the next copy reaches the drive.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "../comun/arbol.h"
#include "../comun/hogar.h"
#include "../nucleo/temporal.h"
#include "../rozovaz/zip_a_mano.h"
#include "conductor.h"
#include "doble_nube.h"
#include "entorno.h"
#include "pagina.h"

namespace zidivur {
namespace {
using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace doble = prueba::nube;

constexpr const char* id = "steam:4242";
// The index lists the computers in the order of their ids: the other one first.
constexpr const char* equipo_otro = "0a1b2c3d4e5f6071";
constexpr const char* equipo_este = "f0e1d2c3b4a59687";

// "YYYY-MM-DD HH-MM-SS al cerrar.zip" for a time, as the copies name an automatic copy.
std::string nombre_de_copia(std::time_t t) {
  std::tm partes{};
  ::localtime_r(&t, &partes);
  char fecha[32]{};
  std::strftime(fecha, sizeof fecha, "%Y-%m-%d %H-%M-%S", &partes);
  return std::string(fecha) + " al cerrar.zip";
}

class NubeRestaurar : public testing::Test {
 protected:
  void SetUp() override {
    variables = prueba::entorno_del_programa(casa, "es_ES.UTF-8", false);
    prueba::terminar_programas(programa);
    ASSERT_TRUE(prueba::esperar_instancia(false));
    (void)hogar.juego_steam(4242, "Moon Garden", "Moon Garden");
    // This computer's save, two days old: the cloud's copy of an hour ago is newer.
    fs::create_directories(guardado);
    prueba::escribir(guardado / "slot1.sav", "partida de este equipo");
    fs::last_write_time(guardado / "slot1.sav", fs::file_time_type::clock::now() - 48h);
    fs::last_write_time(guardado, fs::file_time_type::clock::now() - 48h);

    fs::create_directories(datos);
    prueba::escribir(datos / "general.json",
                     R"({"bandeja": false, "bienvenida": true, "cerrar_ventana_al_jugar": false})");
    prueba::escribir(datos / "rozovaz.json",
                     json::bonito(json::Valor{{"carpeta", copias.string()},
                                              {"manuales", {{id, json::Valor::array({guardado.string()})}}}}));
    // Connected to Dropbox, with the token the stand-in takes.
    const json::Valor nube = {
        {"token", {{"proveedor", "dropbox"}, {"acceso", "token-prueba"}, {"renovar", "renovar-prueba"},
                   {"caduca", 4102444800LL}}},
        {"cuenta", {{"nombre", "ana@example.com"}, {"usado", 123456}, {"total", 2147483648LL}}},
        {"sincronizar", true},
        {"equipo_id", equipo_este},
        {"pendientes", json::Valor::array()}};
    prueba::escribir(datos / "nube.json", json::compacto(nube));
    ::chmod((datos / "nube.json").c_str(), 0600);

    dropbox.fijar_cuenta({{"email", "ana@example.com"}, {"name", {{"display_name", "Ana D"}}}},
                         {{"used", 123456}, {"allocation", {{".tag", "individual"}, {"allocated", 2147483648LL}}}});
    poner_copia_del_otro_equipo();

    // Steam's links open in a handler of the test, which writes down what it was asked to open.
    prueba::instalar_navegador(casa, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + steam.string() + "'\n", {"steam"});
  }
  void TearDown() override { prueba::terminar_programas(programa); }

  // The other computer's copy, made an hour ago under its Windows user's folder, and the index that points
  // to it and lists both computers (this one last seen yesterday).
  void poner_copia_del_otro_equipo() {
    const auto ahora = std::time(nullptr);
    archivo_otro = nombre_de_copia(ahora - 3600);
    rozovaz::Indice indice;
    indice.juego = "Moon Garden";
    indice.id = id;
    indice.fecha = "2026-12-18T09:00:00+01:00";
    indice.motivo = rozovaz::Motivo::al_cerrar;
    indice.partes = {{R"(C:\Users\Ana\AppData\LocalLow\Moon Garden Works\Saves)", true, false}};
    indice.omitidos = 0;
    const auto zip = casa / "copia-del-otro.zip";
    prueba::zip_a_mano(zip, indice, {{"partes/0/slot1.sav", partida_otro}});
    const auto bytes = prueba::leer(zip);
    dropbox.poner("Moon Garden/" + archivo_otro, bytes);

    const json::Valor sincronizacion = {
        {"version", 1},
        {"equipos",
         {{equipo_otro, {{"nombre", "PC de Ana"}, {"visto", ahora - 3600}}},
          {equipo_este, {{"nombre", "Portátil"}, {"visto", ahora - 86400}}}}},
        {"juegos",
         {{id,
           {{"archivo", archivo_otro},
            {"carpeta", "Moon Garden"},
            {"fecha", ahora - 3600},
            {"equipo", equipo_otro},
            {"equipo_nombre", "PC de Ana"},
            {"tamano", bytes.size()}}}}},
        {"huecos", json::Valor::object()},
        {"fijadas", json::Valor::object()}};
    dropbox.poner("sincronizacion.json", json::bonito(sincronizacion));
  }

  json::Valor indice_de_la_nube() const {
    return json::parsear(dropbox.contenido("sincronizacion.json").value_or("")).value_or(json::Valor());
  }

  // The files of the game's local copies folder.
  std::vector<std::string> copias_locales() const {
    std::vector<std::string> r;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(copias / "Moon Garden", ec))
      r.push_back(e.path().filename().string());
    std::sort(r.begin(), r.end());
    return r;
  }

  prueba::Hogar hogar;
  const fs::path casa = hogar.casa();
  std::vector<std::unique_ptr<prueba::Variable>> variables;
  const fs::path datos = casa / "datos" / "com.corvalen.zidivur";
  const fs::path copias = casa / "Copias";
  const fs::path guardado = casa / ".local/share/Moon Garden Works/Saves";
  const fs::path steam = casa / "steam.txt";
  const std::string partida_otro = "partida del PC de Ana";
  std::string archivo_otro;
  doble::Autoridad ca;
  doble::DobleNube dropbox{doble::Proveedor::dropbox, ca};
  doble::Ganchos ganchos{ca, {&dropbox}};
  const std::string programa = ZIDIVUR_PROGRAMA;
  const fs::path salida = fs::path(ZIDIVUR_SALIDA_PRUEBAS);
};

TEST_F(NubeRestaurar, DescargarYJugarTraeLaPartidaDelOtroEquipoYLaSiguienteCopiaSube) {
  prueba::Conductor c;
  ASSERT_TRUE(c.abrir_sesion({{"binary", programa}, {"args", json::Valor::array()}}));
  prueba::PaginaPrincipal pagina(c);
  prueba::PaginaBiblioteca biblioteca(c);
  prueba::PaginaNube nube(c);
  ASSERT_EQ(biblioteca.tarjetas(1), "Moon Garden:sustituto");

  // The card: Dropbox, both computers of the index, this one marked.
  pagina.ir_a("RozoVaz");
  ASSERT_TRUE(pagina.muestra_vista("rozovaz"));
  const auto equipos = nube.equipos(2);
  EXPECT_TRUE(equipos.starts_with("dropbox|Equipos (2)|PC de Ana")) << equipos;
  EXPECT_NE(equipos.find("Portátil(este)"), std::string::npos) << equipos;
  EXPECT_TRUE(pagina.captura(salida / "nube-tarjeta-dos-equipos.png"));

  // Playing the game asks first: the cloud holds the other computer's newer save.
  pagina.ir_a("Biblioteca");
  ASSERT_FALSE(biblioteca.tarjetas(1).empty());
  pagina.escuchar_evento("nube");
  ASSERT_TRUE(biblioteca.doble_clic("Moon Garden"));
  const auto pregunta = nube.pregunta();
  EXPECT_NE(pregunta.find("Hay una partida más nueva en la nube"), std::string::npos) << pregunta;
  EXPECT_NE(pregunta.find("Moon Garden · guardada "), std::string::npos) << pregunta;
  EXPECT_NE(pregunta.find(" en PC de Ana"), std::string::npos) << pregunta;
  EXPECT_TRUE(pagina.captura(salida / "nube-pregunta-jugar.png"));
  EXPECT_FALSE(fs::exists(steam)) << "the game waits for the answer";

  // "Descargar y jugar": the other computer's save, adapted from its Windows folder, is now in this home's
  // folder, and only then the game starts.
  ASSERT_TRUE(nube.elegir("descargar"));
  ASSERT_TRUE(prueba::hasta([&] { return fs::exists(steam); }, 60s)) << "the game never started";
  EXPECT_EQ(prueba::leer(steam), "steam://rungameid/4242\n");
  EXPECT_EQ(prueba::leer(guardado / "slot1.sav"), partida_otro);
  // The cloud's copy is kept among the local copies, with the safety copy of the save it replaced; nothing
  // half-downloaded is left.
  const auto locales = copias_locales();
  EXPECT_NE(std::find(locales.begin(), locales.end(), archivo_otro), locales.end()) << ::testing::PrintToString(locales);
  for (const auto& f : locales)
    EXPECT_FALSE(f.ends_with(".bajando") || f.ends_with(".adaptando") || f.ends_with(".parcial")) << f;
  // The kept copy names this home's folder now, where the other computer's Windows folder was.
  const auto zip = rozovaz::ZipLeido::abrir(copias / "Moon Garden" / archivo_otro);
  ASSERT_TRUE(zip) << zip.error();
  const auto adaptado = rozovaz::leer_indice_copia(*zip);
  ASSERT_TRUE(adaptado) << adaptado.error();
  ASSERT_EQ(adaptado->partes.size(), 1u);
  EXPECT_EQ(adaptado->partes[0].original, guardado.string());

  // The copies list of the game shows the safety copy.
  ASSERT_TRUE(biblioteca.abrir_juego("Moon Garden"));
  biblioteca.pestana("Partidas guardadas");
  const auto lista = c.esperar_texto(
      "const cs = [...document.querySelectorAll('section[data-partidas] li[data-copia]')].map((l) => l.dataset.copia);"
      "return cs.some((x) => x.includes('antes de restaurar')) && cs.includes(" +
          json::compacto(json::Valor(archivo_otro)) + ") ? cs.join('|') : '';",
      60s);
  EXPECT_FALSE(lista.empty()) << "no «antes de restaurar» copy listed";
  c.ejecutar("document.querySelector('section[data-partidas] li[data-copia]')?.scrollIntoView({block: 'center'});"
             "return '';");
  EXPECT_TRUE(pagina.captura(salida / "nube-copias-tras-descargar.png"));

  // The next copy, made by hand, reaches the drive: its file, and the index entry of this computer.
  const auto respaldo = c.invocar("rozovaz_respaldar", {{"id", id}});
  ASSERT_EQ(respaldo.value("ok", false), true) << json::compacto(respaldo);
  const auto nueva = respaldo["v"].value("archivo", "");
  ASSERT_FALSE(nueva.empty()) << json::compacto(respaldo);
  EXPECT_NE(pagina.esperar_evento("nube", "d.subida === 'steam:4242'", 60s), "");
  EXPECT_TRUE(dropbox.existe("Moon Garden/" + nueva));
  const auto indice = indice_de_la_nube();
  ASSERT_TRUE(indice.is_object()) << dropbox.contenido("sincronizacion.json").value_or("(nada)");
  const auto entrada = indice["juegos"][id];
  EXPECT_EQ(entrada.value("archivo", ""), nueva);
  EXPECT_EQ(entrada.value("equipo", ""), equipo_este);
  EXPECT_EQ(entrada.value("carpeta", ""), "Moon Garden");
  // Both computers stay listed; the other computer's copy stays in the cloud.
  EXPECT_EQ(indice["equipos"].size(), 2u);
  EXPECT_TRUE(dropbox.existe("Moon Garden/" + archivo_otro));
}

}  // namespace
}  // namespace zidivur
