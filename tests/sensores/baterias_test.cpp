/*
 * Follows battery data from its sources to what is shown: a power-supply tree becomes a
 * `BateriaEquipo`, UPower properties become a `Bateria`, and that in turn gets a display name. The
 * tree tests point the real reader at sample or temporary folders through an environment variable.
 * The cache tests replace the source with a lambda and the clock with `RelojFalso`, so intervals
 * of 30 and 180 seconds pass at once. The refresh still runs in the background, so a test has to
 * wait for it before judging its result.
 */
#include "../comun/arbol.h"
#include "sensores/baterias.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "../nucleo/temporal.h"
#include "nucleo/reloj.h"
#include "nucleo/tr.h"
#include "refresco.h"
#include "sensores/baterias_internas.h"

namespace zidivur::sensores {

// GoogleTest finds `PrintTo` through the namespace of the argument's type, so both overloads stay
// outside the anonymous namespace below. A failed comparison then prints JSON instead of raw
// bytes.
void PrintTo(const BateriaEquipo& b, std::ostream* os) {
  *os << json::compacto(json::Valor(b));
}
void PrintTo(const Bateria& b, std::ostream* os) {
  *os << json::compacto(json::Valor(b));
}

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path datos = ZIDIVUR_DATOS_SENSORES;

// An empty `nivel` means the charge is unknown, which is different from 0. The fields not set here
// keep their defaults, and comparisons with the expected value include them.
Bateria dispositivo(std::string id, std::string tipo, std::string nombre, std::optional<std::uint8_t> nivel = {},
                    bool cargando = false) {
  Bateria b;
  b.id = std::move(id);
  b.tipo = std::move(tipo);
  b.nombre = std::move(nombre);
  b.nivel = nivel;
  b.cargando = cargando;
  return b;
}

std::optional<BateriaEquipo> leer_en(const fs::path& raiz) {
  // The reader takes no path, so the root travels in the environment. The variable needs a name:
  // an unnamed temporary would be destroyed before the next statement ran.
  prueba::Variable sys("ZIDIVUR_RAIZ_SYS", raiz.string());
  return leer_baterias_sys();
}

TEST(BateriasSys, LasMaquinasDeEjemplo) {
  struct Caso {
    const char* arbol;
    std::optional<BateriaEquipo> esperado;
  };
  const Caso casos[] = {
      // On mains and charging; the mouse's battery and the USB-C port beside it change nothing.
      {"fuentes-portatil-intel", BateriaEquipo{87, true, true, std::nullopt}},
      {"fuentes-portatil-en-bateria", BateriaEquipo{23, false, false, std::nullopt}},
      // Only wireless devices' batteries: the computer has none of its own.
      {"fuentes-sobremesa-inalambricos", std::nullopt},
      {"no-existe", std::nullopt},
  };
  for (const auto& c : casos)
    EXPECT_EQ(leer_en(datos / c.arbol), c.esperado) << c.arbol;
}

TEST(BateriasSys, ElJsonLlevaSusCuatroClavesEnOrden) {
  // The comparison is on text, so the order of the keys counts, and an unknown `minutos` must
  // appear as null rather than be left out.
  json::Valor j = *leer_en(datos / "fuentes-portatil-intel");
  EXPECT_EQ(json::compacto(j), R"({"nivel":87,"enchufado":true,"cargando":true,"minutos":null})");
}

// A power-supply folder written for one case: each entry's files, by name.
struct Fuente {
  std::string nombre;
  // Pairs of file name and content. The content "<carpeta>" is a marker: it makes a folder with
  // that name in place of the file.
  std::vector<std::pair<std::string, std::string>> archivos;
};

std::optional<BateriaEquipo> leer_fuentes(const std::vector<Fuente>& fuentes) {
  prueba::CarpetaTemporal t;
  const auto carpeta = t / "class" / "power_supply";
  // Created even when `fuentes` is empty, so that case tests an empty folder and not a missing
  // one.
  fs::create_directories(carpeta);
  for (const auto& f : fuentes) {
    fs::create_directories(carpeta / f.nombre);
    for (const auto& [archivo, contenido] : f.archivos) {
      if (contenido == "<carpeta>")
        fs::create_directories(carpeta / f.nombre / archivo);  // a read of it fails
      else
        prueba::escribir(carpeta / f.nombre / archivo, contenido);
    }
  }
  // The reading has to happen here, while `t` still holds the temporary folder.
  return leer_en(t.ruta());
}

Fuente bateria(std::string capacidad, std::optional<std::string> estado = std::nullopt, std::string nombre = "BAT0") {
  Fuente f{std::move(nombre), {{"type", "Battery\n"}, {"capacity", std::move(capacidad)}}};
  // Without `estado` no status file is written at all, which is not the same case as an empty one.
  if (estado)
    f.archivos.emplace_back("status", *estado);
  return f;
}
Fuente red(const char* online) {
  return {"AC", {{"type", "Mains\n"}, {"online", online}}};
}

TEST(BateriasSys, LaCargaYLasDosBanderas) {
  struct Caso {
    const char* que;
    std::vector<Fuente> fuentes;
    std::optional<BateriaEquipo> esperado;
  };
  // The expected values are level, plugged in, charging. With no mains entry, "Charging" or "Full"
  // is enough to count as plugged in, while "Discharging" or no status is not. With mains online
  // the computer is plugged in even if it is discharging. The capacity has to fit in 8 bits before
  // it is limited to 100: 255 becomes 100, but 256 gives no battery.
  const Caso casos[] = {
      {"red y descargando", {red("1\n"), bateria("87\n", "Discharging\n")}, BateriaEquipo{87, true, false, {}}},
      {"red y cargando", {red("1\n"), bateria("87\n", "Charging\n")}, BateriaEquipo{87, true, true, {}}},
      {"red sin estado", {red("1\n"), bateria("87\n")}, BateriaEquipo{87, true, false, {}}},
      {"sin red y cargando", {bateria("50", "Charging")}, BateriaEquipo{50, true, true, {}}},
      {"sin red y llena", {bateria("100", "Full")}, BateriaEquipo{100, true, false, {}}},
      {"sin red y descargando", {bateria("50", "Discharging")}, BateriaEquipo{50, false, false, {}}},
      {"sin red y sin estado", {bateria("50")}, BateriaEquipo{50, false, false, {}}},
      {"red desconectada", {red("0\n"), bateria("50", "Discharging")}, BateriaEquipo{50, false, false, {}}},
      // Only "Mains" is mains: a USB port that is online is not.
      {"puerto usb en línea",
       {{"ucsi-source-psy-USBC000:001", {{"type", "USB"}, {"online", "1"}}}, bateria("50", "Discharging")},
       BateriaEquipo{50, false, false, {}}},
      {"capacidad con +", {bateria("+87")}, BateriaEquipo{87, false, false, {}}},
      {"capacidad 255", {bateria("255")}, BateriaEquipo{100, false, false, {}}},
      {"capacidad 256", {bateria("256")}, std::nullopt},
      {"capacidad 87%", {bateria("87%")}, std::nullopt},
      {"capacidad -5", {bateria("-5")}, std::nullopt},
      {"capacidad +", {bateria("+")}, std::nullopt},
      {"capacidad vacía", {bateria("\n")}, std::nullopt},
      {"capacidad que no se lee", {bateria("<carpeta>")}, std::nullopt},
      {"sin capacidad", {{"BAT0", {{"type", "Battery"}, {"status", "Full"}}}}, std::nullopt},
      {"solo red", {red("1")}, std::nullopt},
      {"carpeta vacía", {}, std::nullopt},
      // A device's battery is skipped even when it comes first; the first of the computer's own wins.
      {"la de un dispositivo no cuenta",
       {{"AAA-raton", {{"type", "Battery"}, {"scope", "Device\n"}, {"capacity", "10"}}},
        bateria("60", "Discharging", "BAT0"), bateria("30", "Charging", "BAT1")},
       BateriaEquipo{60, false, false, {}}},
      {"alcance de sistema", {{"BAT0", {{"type", "Battery"}, {"scope", "System"}, {"capacity", "70"}}}},
       BateriaEquipo{70, false, false, {}}},
      {"tipo que no se lee", {{"BAT0", {{"type", "<carpeta>"}, {"capacity", "70"}}}}, std::nullopt},
  };
  for (const auto& c : casos)
    EXPECT_EQ(leer_fuentes(c.fuentes), c.esperado) << c.que;
}

TEST(BateriasUpower, CadaDispositivoSegunSusPropiedades) {
  struct Caso {
    const char* que;
    PropiedadesUpower p;
    std::optional<Bateria> esperado;
  };
  // The defaults stand for a device that reports neither charge nor state: -1 is outside the valid
  // range and reads as unknown. `alimenta` is false because a device that powers the system would
  // be dropped.
  const auto upower = [](std::uint32_t tipo, std::string modelo, double porcentaje = -1, std::uint32_t estado = 0) {
    PropiedadesUpower p;
    p.tipo = tipo;
    p.alimenta = false;
    p.modelo = std::move(modelo);
    p.porcentaje = porcentaje;
    p.estado = estado;
    return p;
  };
  // The blanks around model and serial must disappear from both the name and the id. The id is
  // also in lower case, while the name keeps its capitals.
  auto con_serie = upower(5, "  G502 LIGHTSPEED ", 99.5, 2);
  con_serie.serie = " 1A2B ";
  auto sin_modelo = upower(6, "");
  sin_modelo.serie = "X9";
  auto sin_tipo = upower(5, "Ratón");
  sin_tipo.tipo.reset();
  auto ausente = upower(5, "Ratón", 50);
  ausente.presente = false;
  auto alimenta = upower(5, "Ratón", 50);
  alimenta.alimenta = true;
  // The range is checked before rounding: 99.5 rounds to 100 and 0.5 to 1, but 100.4 is above 100
  // and gives no level, though it would round to 100. States 1 and 5 count as charging; 0, 2 and 4
  // do not. A missing model becomes "?" in the name and in the id, where the serial still tells
  // devices apart. Lowering the id's case covers accented letters too, as "RATÓN" shows.
  const Caso casos[] = {
      {"ratón con serie", con_serie, dispositivo("upower:g502 lightspeed 1a2b", "raton", "G502 LIGHTSPEED", 100, false)},
      {"100.0", upower(17, "Arctis Nova 7", 100.0, 1), dispositivo("upower:arctis nova 7", "cascos", "Arctis Nova 7", 100, true)},
      {"100.4", upower(19, "Arctis Nova 7", 100.4, 5), dispositivo("upower:arctis nova 7", "cascos", "Arctis Nova 7", {}, true)},
      {"-1", upower(12, "DualSense", -1, 4), dispositivo("upower:dualsense", "mando", "DualSense", {}, false)},
      {"0.5", upower(12, "DualSense", 0.5), dispositivo("upower:dualsense", "mando", "DualSense", 1, false)},
      {"sin modelo", sin_modelo, dispositivo("upower:? x9", "teclado", "?", {}, false)},
      // Kinds UPower calls only "other" or "Bluetooth": the model's words decide, controllers first.
      {"wh-1000xm4", upower(28, "WH-1000XM4", 80), dispositivo("upower:wh-1000xm4", "cascos", "WH-1000XM4", 80, false)},
      {"pro controller keyboard", upower(28, "Pro Controller Keyboard"),
       dispositivo("upower:pro controller keyboard", "mando", "Pro Controller Keyboard", {}, false)},
      {"teclado por palabra", upower(28, "BlackWidow V3"), dispositivo("upower:blackwidow v3", "teclado", "BlackWidow V3", {}, false)},
      {"ratón por palabra", upower(28, "RATÓN inalámbrico"),
       dispositivo("upower:ratón inalámbrico", "raton", "RATÓN inalámbrico", {}, false)},
      {"otro", upower(26, "Galaxy Watch5"), dispositivo("upower:galaxy watch5", "otro", "Galaxy Watch5", {}, false)},
      // The computer's battery (2), mains (1), a UPS (3), whatever powers the system or is gone: never listed.
      {"batería del equipo", upower(2, "BAT0", 80), std::nullopt},
      {"red", upower(1, "AC"), std::nullopt},
      {"sai", upower(3, "UPS"), std::nullopt},
      {"desconocido", upower(0, "mouse"), std::nullopt},
      {"sin tipo", sin_tipo, std::nullopt},
      {"no presente", ausente, std::nullopt},
      {"alimenta el equipo", alimenta, std::nullopt},
  };
  for (const auto& c : casos)
    EXPECT_EQ(bateria_upower(c.p), c.esperado) << c.que;
}

TEST(BateriasUpower, ElJsonLlevaSusSieteClavesEnOrden) {
  const Bateria b = dispositivo("upower:x", "cascos", "X", 40, true);
  // `micro` and `aviso` were never set, and they still appear, as null.
  EXPECT_EQ(json::compacto(json::Valor(b)),
            R"({"id":"upower:x","tipo":"cascos","nombre":"X","nivel":40,"cargando":true,"micro":null,"aviso":null})");
}

TEST(NombreDispositivo, ElDelUsuarioLaClaseOElModelo) {
  // The kind's name is translated, so the expected words depend on the language in force. The
  // checks below do not stop the test when they fail, so the last line still sets Spanish again.
  idioma::fijar_idioma("es");
  const Bateria cascos = dispositivo("upower:arctis", "cascos", "Arctis Nova 7");
  struct Caso {
    const char* que;
    std::vector<hud::Pila> pilas;
    Bateria b;
    std::string esperado;
  };
  // The user's name wins, trimmed, and applies even when the entry's last field is false. Kind
  // "otro" has no word of its own and shows the model cut to 12 characters: "Galaxy Watch5 Pro"
  // becomes "Galaxy Watch". Characters are counted, not bytes, or the accented case would come out
  // shorter; the cut also leaves its final blank in place.
  const Caso casos[] = {
      {"nombre propio", {{"upower:otro", "Otro", true}, {"upower:arctis", "  Mis cascos ", false}}, cascos, "Mis cascos"},
      // Only the first entry of the id counts: when its name is blank, the kind names the device.
      {"primero en blanco", {{"upower:arctis", " ", true}, {"upower:arctis", "Segundo", true}}, cascos, "Cascos"},
      {"cascos", {}, cascos, "Cascos"},
      {"ratón", {}, dispositivo("upower:g502", "raton", "G502"), "Ratón"},
      {"mando", {}, dispositivo("upower:ds", "mando", "DualSense"), "Mando"},
      {"teclado", {}, dispositivo("upower:k", "teclado", "K70"), "Teclado"},
      {"otro largo", {}, dispositivo("upower:w", "otro", "Galaxy Watch5 Pro"), "Galaxy Watch"},
      {"otro con acentos", {}, dispositivo("upower:w", "otro", "Ñandú ñandú ñandú"), "Ñandú ñandú "},
      {"otro corto", {}, dispositivo("upower:w", "otro", "Pen"), "Pen"},
  };
  for (const auto& c : casos)
    EXPECT_EQ(nombre_dispositivo_bateria(c.pilas, c.b), c.esperado) << c.que;
  idioma::fijar_idioma("en");
  // The same device gives another word after the change, so the name is looked up at each call.
  EXPECT_EQ(nombre_dispositivo_bateria({}, cascos), "Headset");
  idioma::fijar_idioma("es");
}

// A source whose reading the test lets go of when it wants, counting the readings.
struct LectorRetenido {
  std::atomic<int> lecturas{0};
  std::promise<void> empezada;
  std::promise<void> soltar;
  // Initialised from `soltar`, so it must be declared after it. A promise gives out its future
  // just once, and the shared copy is what the reader waits on.
  std::shared_future<void> soltada{soltar.get_future().share()};
  std::vector<Bateria> lista;

  CacheBaterias::Lector lector() {
    // Captures `this`, so the source has to outlive the cache that holds the lambda; the test
    // declares it first for that reason.
    return [this] {
      // Only the first reading signals and waits. A second `set_value` on the same promise would
      // throw.
      if (lecturas.fetch_add(1) == 0) {
        empezada.set_value();
        soltada.wait();
      }
      return lista;
    };
  }
};

TEST(CacheBaterias, UnSoloRefrescoALaVezYNingunaLecturaEspera) {
  reloj::RelojFalso reloj;
  LectorRetenido fuente;
  fuente.lista = {dispositivo("upower:a", "raton", "A", 50)};
  CacheBaterias cache(30s, 180s, fuente.lector());
  EXPECT_TRUE(cache.leer().empty());  // the first read starts the refresh and answers what there was
  // Once this returns, the first reading is under way and held, so the count of 1 checked below is
  // not a matter of timing.
  fuente.empezada.get_future().wait();
  // While the refresh is held, reads from several threads answer at once and start no other one, not even
  // when the interval has passed.
  reloj.avanzar(60s);
  std::vector<std::thread> hilos;
  std::atomic<int> vacias{0};
  for (int h = 0; h < 4; ++h)
    hilos.emplace_back([&] {
      // Four threads with 50 reads each make 200, and all must be empty because the held refresh
      // has published nothing yet. The counter is atomic because the threads share it.
      for (int i = 0; i < 50; ++i)
        vacias += cache.leer().empty() ? 1 : 0;
    });
  for (auto& h : hilos)
    h.join();
  EXPECT_EQ(vacias.load(), 200);
  EXPECT_EQ(fuente.lecturas.load(), 1);
  fuente.soltar.set_value();
  // Letting the reader go is not enough: the list has to be stored before the next read looks at
  // it.
  cache.esperar_refresco();
  ASSERT_EQ(cache.leer().size(), 1u);
  // Younger than the interval: no new refresh.
  reloj.avanzar(29s);
  // The clock stands at 89 s. The age counts from the end of the refresh at 60 s, so it is 29 s;
  // counted from its start at 0 s, a second reading would already have been due.
  cache.leer();
  cache.esperar_refresco();
  EXPECT_EQ(fuente.lecturas.load(), 1);
  // Exactly 30 s old: the limit itself is enough to start a refresh.
  reloj.avanzar(1s);
  cache.leer();
  cache.esperar_refresco();
  EXPECT_EQ(fuente.lecturas.load(), 2);
}

TEST(CacheBaterias, UnDispositivoQueNoSeVeSigue180Segundos) {
  reloj::RelojFalso reloj;
  // The first round sees both devices and later ones only the mouse, now at 65. A new level for
  // the mouse beside the old 40 for the headset tells a fresh reading from a remembered one. It is
  // atomic because the lambda runs in the background refresh.
  std::atomic<std::size_t> ronda{0};
  const Bateria cascos = dispositivo("upower:cascos", "cascos", "Cascos", 40);
  const Bateria raton = dispositivo("upower:raton", "raton", "Ratón", 70);
  CacheBaterias cache(30s, 180s, [&] {
    const auto r = ronda.fetch_add(1);
    if (r == 0)
      return std::vector<Bateria>{cascos, raton};
    return std::vector<Bateria>{dispositivo("upower:raton", "raton", "Ratón", 65)};
  });
  const auto refrescada = [&] { return niveles(tras_refresco(cache)); };
  using V = std::vector<std::string>;
  // Time 0, when the headset is seen for the last time; the 180 s count from here.
  EXPECT_EQ(refrescada(), (V{"Cascos 40", "Ratón 70"}));
  reloj.avanzar(30s);  // switched off: kept with its last level, after what the reader sees
  EXPECT_EQ(refrescada(), (V{"Ratón 65", "Cascos 40"}));
  reloj.avanzar(149s);  // 179 s unseen at this refresh
  EXPECT_EQ(refrescada(), (V{"Ratón 65", "Cascos 40"}));
  reloj.avanzar(1s);  // 180 s, but no refresh is due: the list stays as it was
  EXPECT_EQ(refrescada(), (V{"Ratón 65", "Cascos 40"}));
  reloj.avanzar(29s);  // the next refresh drops it
  // The clock is at 209 s, 30 s after the refresh at 179 s, so one is due again. The headset has
  // now been unseen for 209 s, past the 180 s limit. Devices are dropped during a refresh, so one
  // can stay listed somewhat longer than the limit.
  EXPECT_EQ(refrescada(), (V{"Ratón 65"}));
}

}  // namespace
}  // namespace zidivur::sensores
