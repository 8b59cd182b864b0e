#include "rozovaz/restaurar.h"
#include "rozovaz/restaurar_aplicar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "../ubicaciones/arbol.h"
#include "copias_prueba.h"
#include "fotos.h"
#include "nucleo/disco.h"
#include "nucleo/proceso.h"
#include "nucleo/reloj.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "rozovaz/cambio_hueco.h"
#include "rozovaz/huecos.h"
#include "rozovaz/nube_entregas.h"
#include "rozovaz/operaciones.h"
#include "rozovaz/respaldo.h"
#include "tiendas/biblioteca.h"
#include "zip_a_mano.h"

namespace zidivur::rozovaz {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using prueba::invocar;

using prueba::contenidos_en_copias;
using prueba::foto;

class Restaurar : public prueba::ConCopias {
 protected:
  void SetUp() override {
    ConCopias::SetUp();
    juego("steam:1", "Juego");
    prueba::arbol(partidas(), {"uno.sav=partida uno", "sub/dos.sav=partida dos"});
    fs::create_directories(extra());
    ASSERT_TRUE(ubicaciones::modificar_ajustes_copias([&](ubicaciones::AjustesCopias& a) {
      a.carpeta = copias().string();
      a.manuales["steam:1"] = {partidas().string(), extra().string()};
      // A folder of the game that is left out of its copies: still one of its places.
      a.sin_copiar["steam:1"] = {extra().string()};
      a.config = false;
    }));
    nube::olvidar_entregas();
    fijar_juegos_en_marcha({});
  }
  void TearDown() override {
    fijar_juegos_en_marcha({});
    disco::quitar_decorador();
    ConCopias::TearDown();
  }
  fs::path copias() const { return t / "copias"; }
  fs::path partidas() const { return t / "partidas"; }
  fs::path extra() const { return t / "extra"; }
  fs::path del_juego() const { return copias() / "Juego"; }
  fs::path huecos() const { return del_juego() / "Huecos"; }
  tiendas::Juego el_juego() const { return tiendas::buscar_juego(*biblioteca_, "steam:1").value(); }
};

TEST_F(Restaurar, ElProgramaDevuelveLasPartidasYBorraLoQueSobra) {
  auto hecha = invocar("rozovaz_respaldar", {{"id", "steam:1"}});
  ASSERT_TRUE(hecha) << hecha.error();
  const std::string archivo = (*hecha)["archivo"];
  prueba::escribir(partidas() / "uno.sav", "cambiada");
  prueba::escribir(partidas() / "nueva.sav", "añadida después");
  fs::remove(partidas() / "sub/dos.sav");
  prueba::escribir(partidas() / "lanzar.exe", "MZ");  // a program is never cleaned up
  olvidar_eventos();

  auto r = invocar("rozovaz_restaurar", {{"id", "steam:1"}, {"archivo", archivo}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(foto(partidas()), (std::map<std::string, std::string>{
                                  {"uno.sav", "partida uno"}, {"sub/dos.sav", "partida dos"}, {"lanzar.exe", "MZ"}}));
  const auto lista = lista_de_copias(copias(), "Juego");
  ASSERT_EQ(lista.size(), 2u);
  EXPECT_EQ(lista[0].motivo, Motivo::antes_de_restaurar);
  EXPECT_NE(lista[0].archivo.find("antes de restaurar"), std::string::npos) << lista[0].archivo;
  EXPECT_TRUE(contenidos_en_copias(copias()).contains("añadida después"));
  EXPECT_EQ(eventos().back(), R"(rozovaz {"id":"steam:1","nombre":"Juego","restaurada":true})");
  EXPECT_EQ(nube::entregas().back().rfind("lanzar_sincronizacion steam:1", 0), 0u) << nube::entregas().back();

  // While the game runs, nothing is touched.
  fijar_juegos_en_marcha({.esta_jugando = [](std::string_view id) { return id == "steam:1"; }, .alguno = [] { return true; }});
  prueba::escribir(partidas() / "uno.sav", "jugando");
  EXPECT_EQ(invocar("rozovaz_restaurar", {{"id", "steam:1"}, {"archivo", archivo}}).error(),
            std::string(tr("Cierra el juego antes de restaurar una copia")));
  EXPECT_EQ(prueba::leer(partidas() / "uno.sav"), "jugando");
  fijar_juegos_en_marcha({});
  // A damaged copy is refused before any safety copy.
  auto bytes = prueba::leer(del_juego() / archivo);
  bytes[bytes.rfind("uno.sav") - 30] ^= 0x55;
  prueba::escribir(del_juego() / archivo, bytes);
  const auto msg = invocar("rozovaz_restaurar", {{"id", "steam:1"}, {"archivo", archivo}});
  ASSERT_FALSE(msg);
  EXPECT_EQ(msg.error().rfind("La copia está dañada y no se puede restaurar (", 0), 0u) << msg.error();
  EXPECT_EQ(lista_de_copias(copias(), "Juego").size(), 2u);
}

// A copy that holds a program (taken in before such files were refused) is restored without it, and the
// answer names it with its reason, for the page to say so beside "restored".
TEST_F(Restaurar, LoQueNoSeRestauraLoDiceLaRespuesta) {
  prueba::escribir(partidas() / "lanzar.exe", "MZ");
  auto hecha = invocar("rozovaz_respaldar", {{"id", "steam:1"}});
  ASSERT_TRUE(hecha) << hecha.error();
  fs::remove(partidas() / "lanzar.exe");

  auto r = invocar("rozovaz_restaurar", {{"id", "steam:1"}, {"archivo", (*hecha)["archivo"]}});
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(fs::exists(partidas() / "lanzar.exe"));
  EXPECT_EQ((*r)["omitidos"], json::Valor::array({(partidas() / "lanzar.exe").string() + " (" +
                                                  std::string(tr("programa o script")) + ")"}));

  // Everything put back: the list is empty.
  auto limpia = invocar("rozovaz_respaldar", {{"id", "steam:1"}});
  ASSERT_TRUE(limpia) << limpia.error();
  auto otra = invocar("rozovaz_restaurar", {{"id", "steam:1"}, {"archivo", (*limpia)["archivo"]}});
  ASSERT_TRUE(otra) << otra.error();
  EXPECT_EQ((*otra)["omitidos"], json::Valor::array());
}

// The safety copy is strict: what it cannot save refuses the restore before any live file or copy changes.
TEST_F(Restaurar, LoQueNoSePuedeGuardarAntesRechazaLaRestauracionSinTocarNada) {
  auto hecha = invocar("rozovaz_respaldar", {{"id", "steam:1"}});
  ASSERT_TRUE(hecha) << hecha.error();
  const std::string archivo = (*hecha)["archivo"];
  // A copy that also holds a registry key: this game has no Wine prefix, so the key cannot be exported.
  Indice i;
  i.juego = "Juego";
  i.id = "steam:1";
  i.fecha = "2026-01-01T00:00:00+00:00";
  i.omitidos = 0;
  i.partes = {{partidas().string(), true, false}, {"HKCU\\Software\\Estudio\\Juego", false, true}};
  const std::string con_clave = "2020-01-01 00-00-00 manual.zip";
  prueba::zip_a_mano(del_juego() / con_clave, i,
                     {{"partes/0/uno.sav", "de la copia"},
                      {"partes/1/Juego.reg", "Windows Registry Editor Version 5.00\r\n\r\n"
                                             "[HKEY_CURRENT_USER\\Software\\Estudio\\Juego]\r\n"}});
  prueba::escribir(partidas() / "uno.sav", "cambiada");
  prueba::escribir(partidas() / "nueva.sav", "añadida");
  const auto vivo = foto(partidas());
  std::set<std::string> antes;
  for (const auto& e : fs::directory_iterator(del_juego()))
    antes.insert(e.path().filename().string());

  auto no_hecha = [](const std::string& e) {
    return texto::rellenar_plantilla(tr("No se pudo hacer la copia: {e}"), {{"e", e}});
  };
  const struct {
    const char* que;
    std::string copia;
    std::optional<disco::Averia> averia;
    std::string mensaje;  // the start of the refusal
  } casos[] = {
      {"archivo ilegible", archivo, disco::Averia{disco::Llamada::abrir, 1, EACCES, "nueva.sav"},
       no_hecha(std::strerror(EACCES))},
      {"lectura rota", archivo, disco::Averia{disco::Llamada::leer, 1, EIO, "uno.sav"},
       no_hecha(std::strerror(EIO))},
      {"clave sin exportar", con_clave, std::nullopt,
       no_hecha("Este juego no tiene prefijo de Wine")},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    if (c.averia)
      disco::instalar_decorador({.averias = {*c.averia}});
    const auto r = invocar("rozovaz_restaurar", {{"id", "steam:1"}, {"archivo", c.copia}});
    disco::quitar_decorador();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().rfind(c.mensaje, 0), 0u) << r.error();
    EXPECT_EQ(foto(partidas()), vivo);
    std::set<std::string> ahora;
    for (const auto& e : fs::directory_iterator(del_juego()))
      ahora.insert(e.path().filename().string());
    EXPECT_EQ(ahora, antes);
  }
  // Without the fault the same restore goes through and keeps what it replaced.
  ASSERT_TRUE(invocar("rozovaz_restaurar", {{"id", "steam:1"}, {"archivo", archivo}}));
  EXPECT_EQ(prueba::leer(partidas() / "uno.sav"), "partida uno");
  EXPECT_TRUE(contenidos_en_copias(copias()).contains("añadida"));
}

// A copy the restore refuses (a part outside the game, an entry climbing out of its part) changes nothing:
// no safety copy is written and no copy is pruned, however often it is tried.
TEST_F(Restaurar, UnaCopiaRechazadaNoEscribeNiPodaNada) {
  ASSERT_TRUE(ubicaciones::modificar_ajustes_copias([](ubicaciones::AjustesCopias& a) { a.copias_por_juego = 1; }));
  auto buena = invocar("rozovaz_respaldar", {{"id", "steam:1"}});
  ASSERT_TRUE(buena) << buena.error();
  Indice i;
  i.juego = "Juego";
  i.id = "steam:1";
  i.fecha = "2026-01-01T00:00:00+00:00";
  i.omitidos = 0;
  struct Caso {
    const char* que;
    std::vector<Parte> partes;
    std::vector<std::pair<std::string, std::string>> entradas;
  };
  const std::vector<Caso> casos = {
      {"parte fuera del juego",
       {{partidas().string(), true, false}, {(t / "casa/.config/autostart").string(), true, false}},
       {{"partes/0/uno.sav", "de fuera"}, {"partes/1/x.desktop", "[Desktop Entry]"}}},
      {"entrada que sale de su parte",
       {{partidas().string(), true, false}},
       {{"partes/0/uno.sav", "de fuera"}, {"partes/0/../x.sav", "de fuera"}}},
  };
  for (const auto& c : casos) {
    i.partes = c.partes;
    const std::string mala = "2026-01-01 00-00-00 manual.zip";
    prueba::zip_a_mano(del_juego() / mala, i, c.entradas);
    std::set<std::string> antes;
    for (const auto& e : fs::directory_iterator(del_juego()))
      antes.insert(e.path().filename().string());
    for (int vez = 0; vez < 3; ++vez) {
      auto r = invocar("rozovaz_restaurar", {{"id", "steam:1"}, {"archivo", mala}});
      ASSERT_FALSE(r) << c.que;
      EXPECT_TRUE(r.error().starts_with("No se pudo restaurar (")) << c.que << ": " << r.error();
      EXPECT_FALSE(r.error().contains("«Antes de restaurar»")) << c.que;
    }
    std::set<std::string> despues;
    for (const auto& e : fs::directory_iterator(del_juego()))
      despues.insert(e.path().filename().string());
    EXPECT_EQ(despues, antes) << c.que;
    EXPECT_EQ(prueba::leer(partidas() / "uno.sav"), "partida uno") << c.que;
    EXPECT_FALSE(fs::exists(t / "casa/.config/autostart/x.desktop")) << c.que;
    EXPECT_FALSE(fs::exists(t / "x.sav")) << c.que;
    fs::remove(del_juego() / mala);
  }
}

// What a restore cut short leaves staged (".corvalen-parcial") is no save: no copy takes it in, a copy that
// holds one from an older version puts each save back with its own bytes, and the restore clears it away.
TEST_F(Restaurar, LoQueDejaUnaRestauracionCortadaNoEsUnaPartida) {
  prueba::escribir(partidas() / "uno.sav.corvalen-parcial", "resto");
  auto hecha = invocar("rozovaz_respaldar", {{"id", "steam:1"}});
  ASSERT_TRUE(hecha) << hecha.error();
  EXPECT_FALSE(contenidos_en_copias(copias()).contains("resto"));

  Indice i;
  i.juego = "Juego";
  i.id = "steam:1";
  i.fecha = "2026-01-01T00:00:00+00:00";
  i.omitidos = 0;
  i.partes = {{partidas().string(), true, false}};
  std::vector<std::pair<std::string, std::string>> entradas;
  for (int n = 0; n < 8; ++n) {
    entradas.push_back({"partes/0/p" + std::to_string(n) + ".sav", "propia " + std::to_string(n)});
    entradas.push_back({"partes/0/p" + std::to_string(n) + ".sav.corvalen-parcial", "resto " + std::to_string(n)});
  }
  prueba::zip_a_mano(del_juego() / "2026-01-01 00-00-00 manual.zip", i, entradas);
  auto r = invocar("rozovaz_restaurar", {{"id", "steam:1"}, {"archivo", "2026-01-01 00-00-00 manual.zip"}});
  ASSERT_TRUE(r) << r.error();
  for (int n = 0; n < 8; ++n)
    EXPECT_EQ(prueba::leer(partidas() / ("p" + std::to_string(n) + ".sav")), "propia " + std::to_string(n)) << n;
  for (const auto& e : fs::recursive_directory_iterator(partidas()))
    EXPECT_FALSE(e.path().string().ends_with(".corvalen-parcial")) << e.path();
}

// While a restore stages its files, the data folder names every folder it stages in; once it ends, nothing.
// The next start removes the staged files of a recorded folder and only those, and a record it cannot read is
// moved aside, not taken as a list.
TEST_F(Restaurar, LoQuePreparaUnaRestauracionQuedaAnotadoParaElArranque) {
  const auto anotacion = datos() / "rozovaz_restaurando";
  auto hecha = invocar("rozovaz_respaldar", {{"id", "steam:1"}});
  ASSERT_TRUE(hecha) << hecha.error();
  std::set<std::string> anotadas;
  bool anotada_a_tiempo = true;
  {
    disco::Decorador d;
    d.observar = [&](disco::Llamada l, const std::string& ruta) {
      if (l != disco::Llamada::renombrar || !ruta.ends_with(".corvalen-parcial"))
        return;
      const auto bytes = prueba::leer(anotacion);
      anotada_a_tiempo = anotada_a_tiempo && !bytes.empty();
      for (std::size_t i = 0; i < bytes.size();) {
        const auto fin = std::min(bytes.find('\0', i), bytes.size());
        anotadas.insert(bytes.substr(i, fin - i));
        i = fin + 1;
      }
    };
    disco::instalar_decorador(std::move(d));
    auto r = invocar("rozovaz_restaurar", {{"id", "steam:1"}, {"archivo", (*hecha)["archivo"]}});
    disco::quitar_decorador();
    ASSERT_TRUE(r) << r.error();
  }
  EXPECT_TRUE(anotada_a_tiempo);
  EXPECT_EQ(anotadas, (std::set<std::string>{partidas().string(), (partidas() / "sub").string()}));
  EXPECT_FALSE(fs::exists(anotacion));

  struct Caso {
    const char* que;
    std::string anotacion;
    bool quitado;
  };
  const Caso casos[] = {
      {"la carpeta anotada", partidas().string() + '\0' + t.ruta().string() + '\0', true},
      {"otra carpeta", (partidas() / "sub").string() + std::string(1, '\0'), false},
      {"una anotación que no es una lista", "basura", false},
      {"una ruta relativa", "partidas" + std::string(1, '\0'), false},
  };
  for (const auto& c : casos) {
    fs::remove_all(datos() / "rozovaz_restaurando.dañado");
    prueba::escribir(anotacion, c.anotacion);
    prueba::escribir(partidas() / "uno.sav.corvalen-parcial", "resto");
    prueba::escribir(t / "fuera.sav", "de otro");
    fs::remove(partidas() / "enlace.corvalen-parcial");
    fs::create_symlink(t / "fuera.sav", partidas() / "enlace.corvalen-parcial");
    fs::create_directories(partidas() / "carpeta.corvalen-parcial");
    quitar_restos_de_restauraciones();
    EXPECT_EQ(fs::exists(partidas() / "uno.sav.corvalen-parcial"), !c.quitado) << c.que;
    EXPECT_EQ(prueba::leer(partidas() / "uno.sav"), "partida uno") << c.que;
    EXPECT_TRUE(fs::is_symlink(partidas() / "enlace.corvalen-parcial")) << c.que;
    EXPECT_EQ(prueba::leer(t / "fuera.sav"), "de otro") << c.que;
    EXPECT_TRUE(fs::is_directory(partidas() / "carpeta.corvalen-parcial")) << c.que;
    EXPECT_FALSE(fs::exists(anotacion)) << c.que;
    const bool mala = c.anotacion.find('\0') == std::string::npos || c.anotacion[0] != '/';
    EXPECT_EQ(fs::exists(datos() / "rozovaz_restaurando.dañado"), mala) << c.que;
  }
}

// A part of the copy that lies behind a link in the save folder would be written wherever the link points:
// the restore is refused before anything is written.
TEST_F(Restaurar, UnEnlaceEnElCaminoDeUnaParteRechazaLaRestauracion) {
  fs::create_directories(t / "fuera");
  fs::create_directory_symlink(t / "fuera", partidas() / "enlace");
  Indice i;
  i.juego = "Juego";
  i.id = "steam:1";
  i.fecha = "2026-01-01T00:00:00+00:00";
  i.omitidos = 0;
  i.partes = {{(partidas() / "enlace").string(), true, false}};
  fs::create_directories(del_juego());
  prueba::zip_a_mano(del_juego() / "2026-01-01 00-00-00 manual.zip", i, {{"partes/0/x.sav", "por el enlace"}});
  const auto antes = foto(del_juego());
  auto r = invocar("rozovaz_restaurar", {{"id", "steam:1"}, {"archivo", "2026-01-01 00-00-00 manual.zip"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "No se pudo restaurar (No se restaura: " + (partidas() / "enlace").string() +
                           " es un enlace y la copia escribiría fuera de las carpetas del juego.).");
  EXPECT_FALSE(fs::exists(t / "fuera" / "x.sav"));
  EXPECT_EQ(foto(del_juego()), antes);
}

TEST_F(Restaurar, HuecoVacioYVueltaDejanLasPartidasComoEstaban) {
  const auto antes = foto(partidas());
  ASSERT_TRUE(invocar("huecos_cambiar", {{"id", "steam:1"}, {"n", 2}, {"modo", "vacio"}}));
  EXPECT_TRUE(fs::is_directory(partidas()));
  EXPECT_TRUE(foto(partidas()).empty());
  prueba::escribir(partidas() / "otra.sav", "del hueco dos");
  ASSERT_TRUE(invocar("huecos_cambiar", {{"id", "steam:1"}, {"n", 1}, {"modo", ""}}));
  EXPECT_EQ(foto(partidas()), antes);
  ASSERT_TRUE(invocar("huecos_cambiar", {{"id", "steam:1"}, {"n", 2}, {"modo", ""}}));
  EXPECT_EQ(foto(partidas()), (std::map<std::string, std::string>{{"otra.sav", "del hueco dos"}}));
  auto estado = invocar("huecos_estado", {{"id", "steam:1"}});
  ASSERT_TRUE(estado);
  EXPECT_EQ((*estado)["activo"], 2);
  EXPECT_EQ((*estado)["lista"].size(), 2u);
  EXPECT_TRUE((*estado)["aviso"].is_null());
  // Rename and delete run off the window's thread and wait for the lock.
  ASSERT_TRUE(invocar("huecos_renombrar", {{"id", "steam:1"}, {"n", 1}, {"nombre", "  Antes\x01 del jefe  "}}));
  EXPECT_EQ(leer_huecos(huecos())->lista[0].nombre, "Antes del jefe");
  EXPECT_EQ(invocar("huecos_borrar", {{"id", "steam:1"}, {"n", 2}}).error(),
            std::string(tr("No se puede borrar el hueco puesto: cambia antes a otro")));
  ASSERT_TRUE(invocar("huecos_borrar", {{"id", "steam:1"}, {"n", 1}}));
  EXPECT_FALSE(fs::exists(ruta_zip_hueco(huecos(), 1)));
}

// A program in a save folder (a game's own executable, in a folder taken for its saves): putting a slot back
// refuses programs, so a switch leaves it where it is instead of keeping it only inside the slot's archive.
TEST_F(Restaurar, UnCambioDeHuecoDejaLosProgramasEnSuSitio) {
  prueba::escribir_con_carpetas(partidas() / "Juego.exe", "MZ programa");
  prueba::escribir_con_carpetas(partidas() / "bin/ayuda.dll", "MZ biblioteca");
  const auto antes = foto(partidas());
  ASSERT_TRUE(invocar("huecos_cambiar", {{"id", "steam:1"}, {"n", 2}, {"modo", "vacio"}}));
  EXPECT_EQ(foto(partidas()),
            (std::map<std::string, std::string>{{"Juego.exe", "MZ programa"}, {"bin/ayuda.dll", "MZ biblioteca"}}));
  prueba::escribir(partidas() / "otra.sav", "del hueco dos");
  ASSERT_TRUE(invocar("huecos_cambiar", {{"id", "steam:1"}, {"n", 1}, {"modo", ""}}));
  EXPECT_EQ(foto(partidas()), antes);
  // Nothing set aside is left behind once the switch is done.
  for (const auto& e : fs::recursive_directory_iterator(t.ruta()))
    EXPECT_EQ(e.path().string().find(".corvalen-apartado"), std::string::npos) << e.path();
}

// With a cloud drive connected, asking for the slots starts one fetch of the game's slots per 300 s and answers
// without waiting for it; a failed fetch is one line, not a failed answer.
TEST_F(Restaurar, ElEstadoDeLosHuecosTraeLosDeLaNubeComoMuchoCadaCincoMinutos) {
  // The last start per game lives as long as the process: each run of this test starts on a clock of its own.
  static int vez = 0;
  reloj::RelojFalso reloj(reloj::Sistema{std::chrono::seconds{1'800'000'000 + 10'000 * ++vez}});
  const auto traidas = [] {
    return std::ranges::count(nube::entregas(), std::string("traer_huecos steam:1"));
  };
  const auto esperar_traidas = [&](long n) {
    for (int i = 0; i < 500 && traidas() < n; ++i)
      std::this_thread::sleep_for(10ms);
    return traidas() == n;
  };
  const auto estado = [&] { return invocar("huecos_estado", {{"id", "steam:1"}}).has_value(); };

  ASSERT_TRUE(estado());
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(traidas(), 0) << "no drive connected";
  nube::fijar_unidad_conectada(true);
  ASSERT_TRUE(estado());
  EXPECT_TRUE(esperar_traidas(1));
  reloj.avanzar(299s);
  ASSERT_TRUE(estado());
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(traidas(), 1) << "a second fetch within 300 s";
  reloj.avanzar(1s);
  nube::fijar_fallo_traer("sin red");
  testing::internal::CaptureStderr();
  ASSERT_TRUE(estado());
  EXPECT_TRUE(esperar_traidas(2));
  std::this_thread::sleep_for(200ms);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("nube: no se pudieron traer los huecos de Juego: sin red\n"),
            std::string::npos);
}

// A slot archive made elsewhere writes a folder that the stored slot never named: its old content goes into
// the archive of the slot left, and comes back with it.
TEST_F(Restaurar, UnDestinoDeMasDelHuecoQuedaGuardadoAntesDeCambiar) {
  prueba::escribir(extra() / "x.cfg", "viejo");
  fs::create_directories(huecos());
  Indice i;
  i.juego = "Juego";
  i.id = "steam:1";
  i.fecha = "2026-01-01T00:00:00+00:00";
  i.omitidos = 0;
  i.partes = {{partidas().string(), true, false}, {extra().string(), true, false}};
  prueba::zip_a_mano(ruta_zip_hueco(huecos(), 2), i, {{"partes/0/uno.sav", "dos"}, {"partes/1/x.cfg", "nuevo"}});
  Archivo a = huecos_por_defecto();
  a.lista.push_back({2, "Hueco 2", 1700000000, 10});
  ASSERT_TRUE(guardar_huecos(huecos(), a));
  ASSERT_TRUE(invocar("huecos_cambiar", {{"id", "steam:1"}, {"n", 2}, {"modo", ""}}));
  EXPECT_EQ(prueba::leer(extra() / "x.cfg"), "nuevo");
  EXPECT_TRUE(contenidos_en_copias(huecos()).contains("viejo"));
  ASSERT_TRUE(invocar("huecos_cambiar", {{"id", "steam:1"}, {"n", 1}, {"modo", ""}}));
  EXPECT_EQ(prueba::leer(extra() / "x.cfg"), "viejo");
  EXPECT_EQ(prueba::leer(partidas() / "uno.sav"), "partida uno");
}

TEST_F(Restaurar, UnEnlaceApartadoNoSeLlevaSuDestino) {
  prueba::arbol(t.ruta(), {"fuera/tesoro.sav=no tocar"});
  fs::create_directory_symlink(t / "fuera", partidas() / "enlace");
  ASSERT_TRUE(invocar("huecos_cambiar", {{"id", "steam:1"}, {"n", 2}, {"modo", "vacio"}}));
  EXPECT_EQ(prueba::leer(t / "fuera/tesoro.sav"), "no tocar");
  ASSERT_TRUE(invocar("huecos_cambiar", {{"id", "steam:1"}, {"n", 1}, {"modo", ""}}));
  EXPECT_EQ(prueba::leer(t / "fuera/tesoro.sav"), "no tocar");
  EXPECT_EQ(prueba::leer(partidas() / "uno.sav"), "partida uno");
}

// ---- Crash harness: a child ends before its k-th disk change; recovery runs; nothing is lost ------------

// A plain test: the fixture would point HOME and the data folder at a fresh folder of its own.
TEST(RestaurarHijo, DISABLED_HijoQueMuere) {
  const char* k = std::getenv("ZIDIVUR_PRUEBA_MORIR");
  const char* que = std::getenv("ZIDIVUR_PRUEBA_QUE");
  ASSERT_TRUE(k && que);
  tiendas::Juego j;
  j.id = "steam:1";
  j.nombre = "Juego";
  const std::string op = que;
  disco::instalar_decorador({.morir_antes_de_mutacion = std::stoull(k)});
  bool bien = false;
  {
    if (op.starts_with("restaurar:")) {
      bien = !restaurar_copia(j, op.substr(10));
    } else {
      std::lock_guard l(bloqueo_operaciones());
      const auto n = static_cast<std::uint32_t>(std::stoul(op.substr(op.find(':') + 1)));
      bien = cambiar_hueco(j, n, modo_de_cambio(op.substr(0, op.find(':')))).has_value();
    }
  }
  disco::quitar_decorador();
  std::_Exit(bien ? 0 : 1);
}

TEST_F(Restaurar, UnFinAbruptoEnCualquierPasoNoPierdeNingunaPartida) {
  // The fixture's folders are the child's too: it reads the same settings from the same environment.
  auto hecha = invocar("rozovaz_respaldar", {{"id", "steam:1"}});
  ASSERT_TRUE(hecha) << hecha.error();
  const std::string copia = (*hecha)["archivo"];
  prueba::escribir(partidas() / "uno.sav", "cambiada");
  prueba::escribir(partidas() / "nueva.sav", "añadida");
  // Slot 2 exists (made empty, one save written), slot 1 active again.
  ASSERT_TRUE(invocar("huecos_cambiar", {{"id", "steam:1"}, {"n", 2}, {"modo", "vacio"}}));
  prueba::escribir(partidas() / "del_dos.sav", "hueco dos");
  ASSERT_TRUE(invocar("huecos_cambiar", {{"id", "steam:1"}, {"n", 1}, {"modo", ""}}));
  const auto inicio = foto(partidas());
  const auto dos = std::map<std::string, std::string>{{"del_dos.sav", "hueco dos"}};
  const fs::path respaldo_vivo = t / "vivo";
  fs::copy(partidas(), respaldo_vivo, fs::copy_options::recursive);
  const fs::path respaldo_copias = t / "copias_antes";
  fs::copy(copias(), respaldo_copias, fs::copy_options::recursive);
  const fs::path datos_antes = t / "datos_antes";
  fs::copy(datos(), datos_antes, fs::copy_options::recursive);

  for (const std::string& op : {"restaurar:" + copia, std::string(":2"), std::string("vacio:3"), std::string("copia:4")}) {
    for (int k = 1;; ++k) {
      SCOPED_TRACE(op + " k=" + std::to_string(k));
      // Back to the starting state.
      fs::remove_all(partidas());
      fs::copy(respaldo_vivo, partidas(), fs::copy_options::recursive);
      fs::remove_all(copias());
      fs::copy(respaldo_copias, copias(), fs::copy_options::recursive);
      fs::remove_all(datos());
      fs::copy(datos_antes, datos(), fs::copy_options::recursive);
      ubicaciones::olvidar_ajustes_copias();
      proceso::Orden orden{
          .argumentos = {fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=RestaurarHijo.DISABLED_HijoQueMuere",
                         "--gtest_also_run_disabled_tests"},
          // Generous: on a loaded two-core machine a child that starts the whole test binary can be slow.
          .limite = std::chrono::seconds(180),
          .entorno = {{"ZIDIVUR_PRUEBA_MORIR", std::to_string(k)}, {"ZIDIVUR_PRUEBA_QUE", op},
                      {"HOME", (t / "casa").string()}, {"XDG_DATA_HOME", (t / "datos").string()},
                      {"XDG_CONFIG_HOME", (t / "config").string()}}};
      auto salida = proceso::ejecutar(orden);
      ASSERT_TRUE(salida.has_value()) << salida.error();
      const bool terminado = salida->codigo == 0;
      if (!terminado) {
        ASSERT_EQ(salida->codigo, 86) << salida->salida.substr(0, 2000) << salida->error.substr(0, 2000);
      }
      // Recovery, as the next load of the slots does it.
      {
        std::lock_guard l(bloqueo_operaciones());
        (void)estado_huecos(el_juego());
      }
      // I1: every content from before is live or in an archive that reads whole.
      const auto vivo = foto(partidas());
      const auto guardado = contenidos_en_copias(copias());
      for (const auto& [ruta, datos_] : inicio)
        EXPECT_TRUE((vivo.contains(ruta) && vivo.at(ruta) == datos_) || guardado.contains(datos_)) << ruta;
      EXPECT_TRUE(vivo.contains("del_dos.sav") || guardado.contains("hueco dos"));
      // I2: no archive under a final name that does not read whole.
      for (const auto& e : fs::recursive_directory_iterator(copias()))
        if (e.path().extension() == ".zip") {
          EXPECT_FALSE(abrir_zip(e.path())) << e.path();
        }
      // I4: the journal is idle and the live saves are one slot's exactly.
      const auto diario = leer_huecos(huecos());
      ASSERT_TRUE(diario.has_value());
      EXPECT_FALSE(diario->cambiando.has_value());
      EXPECT_TRUE(diario->apartados.empty());
      if (!op.starts_with("restaurar:")) {
        if (diario->activo == 1)
          EXPECT_EQ(vivo, inicio);
        else if (diario->activo == 2)
          EXPECT_EQ(vivo, dos);
        else if (diario->activo == 3)
          EXPECT_TRUE(vivo.empty());
        else
          EXPECT_EQ(vivo, inicio);
      }
      if (terminado)
        break;
      ASSERT_LT(k, 400);
    }
  }
}

}  // namespace
}  // namespace zidivur::rozovaz

// ---- A full disk: the safety copy, the slot archive and the copy in place each fail cleanly -------------

namespace zidivur::rozovaz {
namespace {

std::string aleatorio(std::size_t n, unsigned semilla) {
  std::string s(n, '\0');
  std::uint64_t x = 0x9E3779B97F4A7C15ull * (semilla + 1);
  for (auto& c : s) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    c = static_cast<char>(x);
  }
  return s;
}

// Runs inside its own mount namespace with a 1 MiB tmpfs at ZIDIVUR_PRUEBA_LLENO.
TEST(RestaurarLleno, DISABLED_Hijo) {
  const char* lleno = std::getenv("ZIDIVUR_PRUEBA_LLENO");
  const char* fuera = std::getenv("ZIDIVUR_PRUEBA_FUERA");
  const char* que = std::getenv("ZIDIVUR_PRUEBA_QUE");
  ASSERT_TRUE(lleno && fuera && que);
  const fs::path chico = lleno, grande = fuera;
  const std::string caso = que;
  const fs::path partidas = chico / "partidas";
  const fs::path copias = caso == "aplicar" ? grande / "copias" : chico / "copias";
  ::setenv("HOME", (grande / "casa").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (grande / "datos").c_str(), 1);
  fs::create_directories(partidas);
  prueba::escribir(partidas / "uno.sav", "partida uno");
  ASSERT_TRUE(ubicaciones::modificar_ajustes_copias([&](ubicaciones::AjustesCopias& a) {
    a.carpeta = copias.string();
    a.manuales["steam:1"] = {partidas.string()};
    a.config = false;
  }));
  tiendas::Juego j;
  j.id = "steam:1";
  j.nombre = "Juego";
  // The copy to restore: small here, larger than the free space in the last case.
  if (caso == "aplicar")
    prueba::escribir(partidas / "grande.bin", aleatorio(900'000, 1));
  auto copia = hacer_copia(copias, "Juego", "steam:1", {partidas.string()}, Motivo::manual, false, 1);
  ASSERT_TRUE(copia) << copia.error();
  fs::remove(partidas / "grande.bin");
  if (caso != "aplicar")
    prueba::escribir(partidas / "grande.bin", aleatorio(600'000, 2));
  else
    // Neither the copy's 900 kB nor a second set of the live 600 kB fit: putting the safety copy back fails too.
    prueba::escribir(partidas / "relleno.bin", aleatorio(600'000, 3));
  prueba::escribir(partidas / "uno.sav", "cambiada");
  const auto antes = foto(partidas);

  std::string mensaje;
  if (caso == "hueco") {
    std::lock_guard l(bloqueo_operaciones());
    auto r = cambiar_hueco(j, 2, ModoCambio::vacio);
    ASSERT_FALSE(r);
    mensaje = r.error();
    EXPECT_EQ(mensaje.rfind("No se pudo guardar el hueco puesto (no se ha cambiado nada): ", 0), 0u) << mensaje;
  } else {
    auto r = restaurar_copia(j, copia->archivo);
    ASSERT_TRUE(r) << "restaurada; en vivo: " << foto(partidas).size() << " archivos";
    mensaje = *r;
    if (caso == "seguridad") {
      EXPECT_EQ(mensaje.rfind("No se pudo hacer la copia: ", 0), 0u) << mensaje;
    } else {
      // Staging failed before any save was replaced: the user hears that nothing changed.
      EXPECT_EQ(mensaje.rfind("No se pudo restaurar (", 0), 0u) << mensaje;
      EXPECT_TRUE(mensaje.ends_with("). Se ha dejado tu partida como estaba.")) << mensaje;
    }
  }
  std::printf("mensaje: %s\n", mensaje.c_str());
  // I1: the live saves are as they were.
  EXPECT_EQ(foto(partidas), antes);
  for (const auto& e : fs::recursive_directory_iterator(chico))
    EXPECT_FALSE(e.path().string().ends_with(".parcial") || e.path().string().ends_with(".corvalen-parcial")) << e.path();
}

TEST(RestaurarLleno, SinSitioCadaPasoFallaConSuMensajeYNadaSePierde) {
  prueba::CarpetaTemporal t;
  for (const char* caso : {"seguridad", "hueco", "aplicar"}) {
    SCOPED_TRACE(caso);
    const auto lleno = t / (std::string("lleno_") + caso);
    const auto fuera = t / (std::string("fuera_") + caso);
    fs::create_directories(lleno);
    fs::create_directories(fuera);
    proceso::Orden orden{
        .argumentos = {"unshare", "-Urm", "sh", "-c",
                       "mount -t tmpfs -o size=1m tmpfs \"$1\" || exit 77; shift; exec \"$@\"", "sh", lleno.string(),
                       fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=RestaurarLleno.DISABLED_Hijo",
                       "--gtest_also_run_disabled_tests"},
        .limite = std::chrono::seconds(120),
        .entorno = {{"ZIDIVUR_PRUEBA_LLENO", lleno.string()}, {"ZIDIVUR_PRUEBA_FUERA", fuera.string()},
                    {"ZIDIVUR_PRUEBA_QUE", caso}}};
    auto salida = proceso::ejecutar(orden);
    ASSERT_TRUE(salida.has_value());
    if (salida->codigo == 77 || (salida->codigo != 0 && salida->salida.find("[ RUN") == std::string::npos))
      GTEST_SKIP() << "no se puede montar un tmpfs aquí: " << salida->error;
    EXPECT_EQ(salida->codigo, 0) << caso << "\n" << salida->salida.substr(0, 4000);
  }
}

// Wine's import ends a line at LF, CRLF or a lone CR: a header of another key hidden behind lone CRs is still
// another key.
TEST(RegistroSoloDe, CadaFinDeLineaDeWineSeparaLasCabeceras) {
  const std::string esperada = "HKEY_CURRENT_USER\\SOFTWARE\\EMPRESA\\JUEGO";
  const std::string propia = "[HKEY_CURRENT_USER\\Software\\Empresa\\Juego]";
  const std::string ajena = "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]";
  for (const std::string fin : {"\n", "\r\n", "\r"}) {
    SCOPED_TRACE(testing::PrintToString(fin));
    const std::string suya = "REGEDIT4" + fin + fin + propia + fin + "\"a\"=\"b\"" + fin;
    EXPECT_TRUE(registro_solo_de(suya, esperada));
    EXPECT_FALSE(registro_solo_de(suya + ajena + fin + "\"x\"=\"y\"" + fin, esperada));
  }
}

}  // namespace
}  // namespace zidivur::rozovaz
