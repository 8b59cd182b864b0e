// The recorder's settings on real temporary folders, their estimate, and the two slots a recorder would fill.
#include "replay/ajustes/ajustes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

#include "../nucleo/temporal.h"
#include "nucleo/archivos.h"
#include "replay/ajustes/estado.h"

namespace zidivur::replay {
namespace {
namespace fs = std::filesystem;

// Checks how the recorder's settings are read, repaired, saved and priced, and how its two
// process-wide slots behave with and without a recorder. Tests that touch the disk use this
// fixture, which points the data and config folders at a temporary one, so reads and saves meet in
// the same real file. The estimate tests are pure arithmetic and need no folder. The slot tests
// install a channel through CanalInstalado, whose destructor empties the slot again, because what
// one test leaves there would be seen by the next.
class AjustesDeReplay : public testing::Test {
 protected:
  // What the process remembers of files set aside would otherwise carry over from one test to the
  // next.
  void SetUp() override { archivos::olvidar_apartados(); }
  fs::path archivo() const { return *ruta_ajustes_replay(); }
  // Writes the text as it is, past guardar_ajustes_replay, so that a test can present files the
  // save would never produce.
  void escribir(const std::string& texto) const { prueba::escribir_creando(archivo(), texto); }
  // Must stay the first member: the two variables below take their values from it, and members are
  // built in order of declaration and destroyed in reverse, so the folder outlives them.
  prueba::CarpetaTemporal t;
  prueba::Variable datos{"XDG_DATA_HOME", t.ruta().string()};
  prueba::Variable config{"XDG_CONFIG_HOME", (t / "config").string()};
};

// Starts from the default record and applies one change, so each case states just where it differs
// from the defaults.
AjustesReplay con(const std::function<void(AjustesReplay&)>& cambio) {
  AjustesReplay a;
  cambio(a);
  return a;
}

TEST(EstimacionReplay, LosEjemplosYLosBordesDeLaResolucionYLaCalidad) {
  struct Caso {
    const char* que;
    AjustesReplay a;
    std::uint32_t segundos;
    // Filled by position in the cases below: after the quantiser come the ceiling, the rounded
    // "normal" rate, the number of tracks and the seconds, then the two sizes. Reordering the
    // fields of the result would shift these values.
    CalculoReplay esperado;
  };
  // Game and Discord sound stay on, but without separate tracks they share one, so the estimate
  // counts a single track: (2.21184 + 0.16) * 60 / 8 = 17.7888 MB.
  const auto pocos = con([](AjustesReplay& a) {
    a.resolucion = "720", a.fps = 30, a.calidad = "baja", a.pistas_separadas = false;
    a.audio_micro = a.audio_resto = false;
  });
  // The ceiling depends on the picture as well: 100 Mbps at 1080p and 60 FPS, 22 at 720p and 30
  // FPS. That is why a custom 500 comes out as 100, while 0.2 is raised to 1.
  const Caso casos[] = {
      {"por defecto, 30 s", {}, 30, {1920, 1080, 60, "h264", 19.90656, 23, 100, 20, 4, 30, 77.0496, 90.18624, 0}},
      {"720p, 30 FPS, baja, dos fuentes en una pista, 60 s", pocos, 60,
       {1280, 720, 30, "h264", 2.21184, 28, 22, 4, 1, 60, 17.7888, 26.38176, 0}},
      // Above the ceiling the custom rate is the ceiling, and a custom rate has no quantiser.
      {"personalizada por encima del techo",
       con([](AjustesReplay& a) { a.calidad = "personalizada", a.mbps = 500; }), 10,
       {1920, 1080, 60, "h264", 100, std::nullopt, 100, 20, 4, 10, 125.8, 158.96, 0}},
      {"personalizada por debajo de 1 Mbps", con([](AjustesReplay& a) { a.calidad = "personalizada", a.mbps = 0.2; }),
       10, {1920, 1080, 60, "h264", 1, std::nullopt, 100, 20, 4, 10, 2.05, 10.46, 0}},
      // Without a rate of its own "personalizada" costs what "normal" does, still without a quantiser.
      {"personalizada sin Mbps", con([](AjustesReplay& a) { a.calidad = "personalizada"; }), 30,
       {1920, 1080, 60, "h264", 19.90656, std::nullopt, 100, 20, 4, 30, 77.0496, 90.18624, 0}},
      {"ultra con tasa fija", con([](AjustesReplay& a) { a.calidad = "ultra", a.qp_constante = false; }), 1,
       {1920, 1080, 60, "h264", 49.7664, std::nullopt, 100, 20, 4, 1, 6.3008, 26.9024, 0}},
      {"sin sonido", con([](AjustesReplay& a) { a.audio_juego = a.audio_discord = a.audio_micro = a.audio_resto = false; }),
       30, {1920, 1080, 60, "h264", 19.90656, 23, 100, 20, 0, 30, 74.6496, 87.62624, 0}},
  };
  for (const auto& c : casos) {
    const auto r = estimar_tamano_clip(c.a, c.segundos);
    EXPECT_EQ(r.ancho, c.esperado.ancho) << c.que;
    EXPECT_EQ(r.alto, c.esperado.alto) << c.que;
    EXPECT_EQ(r.fps, c.esperado.fps) << c.que;
    EXPECT_EQ(r.formato, "h264") << c.que;
    EXPECT_DOUBLE_EQ(r.mbps, c.esperado.mbps) << c.que;
    EXPECT_EQ(r.qp, c.esperado.qp) << c.que;
    EXPECT_DOUBLE_EQ(r.max_mbps, c.esperado.max_mbps) << c.que;
    EXPECT_DOUBLE_EQ(r.mbps_normal, c.esperado.mbps_normal) << c.que;
    EXPECT_EQ(r.pistas, c.esperado.pistas) << c.que;
    EXPECT_EQ(r.segundos, c.esperado.segundos) << c.que;
    EXPECT_DOUBLE_EQ(r.mb_clip, c.esperado.mb_clip) << c.que;
    EXPECT_DOUBLE_EQ(r.mb_memoria, c.esperado.mb_memoria) << c.que;
    // The estimate leaves this field at 0 in each case; it does not measure the machine's memory.
    EXPECT_EQ(r.ram_libre, 0) << c.que;
  }
}

// Text that is not a plain number falls back to 1080 rows, and taller values are held to 1080. For
// 721 the width comes from the height as asked, 721 * 16 / 9 = 1281.8, giving 1282, while the
// height drops to the even 720; taking the width from 720 would have given 1280.
TEST(EstimacionReplay, LaAlturaSeLeeComoNumeroYSeQuedaPorDebajoDe1080Filas) {
  struct Caso {
    const char* resolucion;
    std::uint32_t ancho, alto;
  };
  const Caso casos[] = {
      {"nativa", 1920, 1080}, {"1440", 1920, 1080}, {"1080", 1920, 1080}, {"721", 1282, 720},
      {"+720", 1280, 720},    {"-720", 1920, 1080}, {"", 1920, 1080},     {"+", 1920, 1080},
      {"720p", 1920, 1080},   {" 720", 1920, 1080}, {"99999999999", 1920, 1080},
  };
  for (const auto& c : casos) {
    const auto r = estimar_tamano_clip(con([&](AjustesReplay& a) { a.resolucion = c.resolucion; }), 30);
    // The quotes in the message make the empty text and the leading blank visible when a case
    // fails.
    EXPECT_EQ(r.ancho, c.ancho) << '"' << c.resolucion << '"';
    EXPECT_EQ(r.alto, c.alto) << '"' << c.resolucion << '"';
  }
}

TEST_F(AjustesDeReplay, SinArchivoSeLeenLosValoresDeLaTabla) {
  const auto a = leer_ajustes_replay();
  EXPECT_EQ(a, AjustesReplay{});
  // Comparing with a default record alone would not notice a changed default, so the three
  // shortcuts are also pinned by value.
  EXPECT_EQ(a.tecla, (Tecla{1, 121, "Alt + F10"}));
  EXPECT_EQ(a.tecla_grabar, (Tecla{1, 120, "Alt + F9"}));
  EXPECT_EQ(a.tecla_pausa, (Tecla{1, 119, "Alt + F8"}));
}

// A missing or unknown key is harmless, but one bad value discards the whole record. Most of the
// bad cases carry a valid 90 for the seconds to show that nothing is salvaged from them: the
// result is the full default, with 30.
TEST_F(AjustesDeReplay, UnArchivoParcialCompletaYUnoInvalidoEnteroDaLosValoresPorDefectoSinPerderse) {
  struct Caso {
    const char* que;
    std::string texto;
    AjustesReplay esperado;
  };
  const Caso casos[] = {
      {"solo segundos", R"({"segundos": 90})", con([](AjustesReplay& a) { a.segundos = 90; })},
      {"claves desconocidas", R"({"otra": [1], "activo": true})", con([](AjustesReplay& a) { a.activo = true; })},
      {"tecla sin texto", R"({"segundos": 90, "tecla": {"mods": 2, "vk": 65}})", {}},
      {"fps como texto", R"({"segundos": 90, "fps": "60"})", {}},
      {"clave repetida", R"({"segundos": 90, "segundos": 60})", {}},
      {"texto tras el objeto", R"({"segundos": 90} {})", {}},
      {"no es JSON", R"({"segundos": 90,)", {}},
      {"una lista", R"([false, null, 90])", {}},
      {"por_juego negativo", R"({"segundos": 90, "por_juego": {"steam:1": -1}})", {}},
  };
  for (const auto& c : casos) {
    escribir(c.texto);
    EXPECT_EQ(leer_ajustes_replay(), c.esperado) << c.que;
    // What could not be used is kept aside, byte for byte, so that the next save does not replace it.
    const bool valido = c.esperado != AjustesReplay{};
    // The suffix goes after the complete file name, extension included. Whether a copy is expected
    // is derived from the expected record, so a valid case must differ from the defaults in
    // something.
    const auto apartado = fs::path(archivo().string() + ".dañado");
    EXPECT_EQ(fs::exists(apartado), !valido) << c.que;
    if (!valido) {
      EXPECT_EQ(prueba::leer(apartado), c.texto) << c.que;
      // Without this the next case would find the earlier copy, and a valid file would seem to
      // have been set aside.
      fs::remove(apartado);
    }
  }
}

// The list of games keeps the order it was given, while the times per game are sorted by bytes, so
// "Steam:1" precedes "gog:3" because capitals have lower codes than small letters.
TEST_F(AjustesDeReplay, ElArchivoSeEscribeEnElOrdenDeLaTablaConLosJuegosEnOrdenDeBytes) {
  const auto a = con([](AjustesReplay& x) {
    x.juegos = std::vector<std::string>{"steam:2", "gog:1"};
    x.por_juego = {{"steam:9", 60}, {"Steam:1", 20}, {"gog:3", 45}};
    x.carpeta = " /clips ";
  });
  ASSERT_TRUE(guardar_ajustes_replay(a));
  // The whole text is compared, so key order, two-space indentation, the 0.0 of a whole rate and
  // the absence of a final line break are all part of the format.
  EXPECT_EQ(prueba::leer(archivo()), R"({
  "activo": false,
  "juegos": [
    "steam:2",
    "gog:1"
  ],
  "segundos": 30,
  "por_juego": {
    "Steam:1": 20,
    "gog:3": 45,
    "steam:9": 60
  },
  "calidad": "normal",
  "mbps": 0.0,
  "qp_constante": true,
  "pistas_separadas": true,
  "hud_en_grabacion": true,
  "resolucion": "nativa",
  "formato": "auto",
  "codificador": "grafica",
  "contenedor": "mkv",
  "fps": 60,
  "audio_juego": true,
  "audio_discord": true,
  "audio_micro": true,
  "audio_resto": true,
  "micro_limpio": true,
  "en_disco": false,
  "carpeta": " /clips ",
  "tecla": {
    "mods": 1,
    "vk": 121,
    "texto": "Alt + F10"
  },
  "tecla_grabar": {
    "mods": 1,
    "vk": 120,
    "texto": "Alt + F9"
  },
  "tecla_pausa": {
    "mods": 1,
    "vk": 119,
    "texto": "Alt + F8"
  },
  "grabar_siempre": false,
  "grabar_siempre_juegos": []
})");
  EXPECT_EQ(leer_ajustes_replay(), a);
}

// The general seconds are brought into 5 to 86400, and the frame rate becomes 30 up to 30 and 60
// above it, so 31 is saved as 60 and 0 as 30.
TEST_F(AjustesDeReplay, GuardarLimitaLosSegundosLosTiemposPorJuegoYLosFps) {
  struct Caso {
    std::uint32_t segundos, segundos_guardados;
    std::uint32_t fps, fps_guardados;
  };
  const Caso casos[] = {{0, 5, 30, 30}, {4, 5, 31, 60}, {100000, 86400, 0, 30}, {86400, 86400, 61, 60}, {5, 5, 144, 60}};
  for (const auto& c : casos) {
    const auto a = con([&](AjustesReplay& x) {
      x.segundos = c.segundos, x.fps = c.fps;
      x.por_juego = {{"a", 4}, {"b", 5}, {"c", 100000}};
      x.mbps = -3, x.calidad = "rara";
    });
    ASSERT_TRUE(guardar_ajustes_replay(a));
    const auto leido = leer_ajustes_replay();
    EXPECT_EQ(leido.segundos, c.segundos_guardados) << c.segundos;
    EXPECT_EQ(leido.fps, c.fps_guardados) << c.fps;
    // Times per game follow another rule than the general one: 4 is dropped instead of raised to
    // 5, and 100000 stays because there is no upper limit here.
    EXPECT_EQ(leido.por_juego, (std::map<std::string, std::uint32_t>{{"b", 5}, {"c", 100000}}));
    // Nothing else is checked or changed.
    EXPECT_EQ(leido.mbps, -3);
    EXPECT_EQ(leido.calidad, "rara");
  }
}

// (Without any data folder the save answers "sin carpeta de datos": the home from the user database always
// gives one here, so only the folder that cannot be made is shown.)
TEST_F(AjustesDeReplay, GuardarDondeNoSePuedeHacerLaCarpetaFallaConElTextoDelSistema) {
  // A plain file stands where the data folder should be, so making a folder beneath it fails with
  // ENOTDIR whatever the user's permissions.
  prueba::escribir(t / "bloqueo", "x");
  prueba::Variable datos_en_archivo{"XDG_DATA_HOME", (t / "bloqueo").string()};
  const auto r = guardar_ajustes_replay({});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), std::error_code(ENOTDIR, std::generic_category()).message());
}

TEST_F(AjustesDeReplay, LaCarpetaDeLosClips) {
  const auto videos = t / "Vídeos";
  struct Caso {
    const char* que;
    std::optional<std::string> carpeta;
    bool con_videos;
    std::optional<std::string> tmpdir;
    fs::path esperada;
  };
  // Blanks only decide whether a folder was chosen at all. A text with something else in it is
  // used untrimmed, so " /mis clips " keeps both its blanks. The videos folder is never made
  // beforehand, so the answer does not depend on its existence.
  const Caso casos[] = {
      {"sin elegir", std::nullopt, true, "/var/tmp", videos / "VividiRov"},
      {"solo blancos", " \t ", true, "/var/tmp", videos / "VividiRov"},
      {"vacía", "", true, "/var/tmp", videos / "VividiRov"},
      {"con blancos alrededor, tal cual", " /mis clips ", true, "/var/tmp", " /mis clips "},
      {"sin carpeta de vídeos", std::nullopt, false, "/var/tmp", "/var/tmp/VividiRov"},
      {"sin carpeta de vídeos ni TMPDIR", std::nullopt, false, std::nullopt, "/tmp/VividiRov"},
  };
  for (const auto& c : casos) {
    // Removes the folder list that an earlier case wrote; otherwise the cases without a videos
    // folder would still find one.
    fs::remove_all(t / "config");
    if (c.con_videos)
      prueba::escribir_creando(t / "config" / "user-dirs.dirs", "XDG_VIDEOS_DIR=\"" + videos.string() + "\"\n");
    prueba::Variable tmp{"TMPDIR", c.tmpdir};
    EXPECT_EQ(carpeta_clips(con([&](AjustesReplay& a) { a.carpeta = c.carpeta; })), c.esperada) << c.que;
  }
}

// The bundle's change goes through the owner's lock and writes the record as the owner does.
TEST_F(AjustesDeReplay, ModificarLeeCambiaYEscribe) {
  ASSERT_TRUE(guardar_ajustes_replay(con([](AjustesReplay& a) { a.segundos = 40; })));
  auto r = modificar_ajustes_replay([](AjustesReplay& a) { a.activo = true; });
  ASSERT_TRUE(r);
  EXPECT_EQ(leer_ajustes_replay(), con([](AjustesReplay& a) { a.segundos = 40, a.activo = true; }));
  // A change that leaves by an exception writes nothing.
  EXPECT_THROW(modificar_ajustes_replay([](AjustesReplay& a) {
                 // The change is made before the throw, so a save of the half-changed record would
                 // show up below as 99 instead of 40.
                 a.segundos = 99;
                 throw std::runtime_error("no");
               }),
               std::runtime_error);
  EXPECT_EQ(leer_ajustes_replay().segundos, 40u);
}

// --- The slots.

class CanalInstalado {
 public:
  // Keeps the receiving end and puts the sending end in the process-wide slot, which is where the
  // code under test looks for a recorder.
  CanalInstalado() {
    auto [e, r] = Canal<MensajeReplay>::crear();
    receptor_.emplace(std::move(r));
    *canal_replay().tomar() = std::move(e);
  }
  // An emptied slot means "no recorder" to whatever test runs next.
  ~CanalInstalado() { *canal_replay().tomar() = std::nullopt; }
  // Gives nothing once the wait is over. The default of 10 s is a generous limit for a busy
  // machine, not an expected delay.
  std::optional<MensajeReplay> recibir(std::chrono::milliseconds espera = std::chrono::seconds(10)) {
    return receptor_->recibir_hasta(std::chrono::steady_clock::now() + espera);
  }

 private:
  std::optional<Canal<MensajeReplay>::Receptor> receptor_;
};

TEST(RanurasDeReplay, SinGrabadorLosMensajesSePierdenYElEstadoEsElDeReposo) {
  enviar_replay(ClipYa{});
  orden_replay_juegos({"steam:1"});
  const auto e = leer_estado_replay();
  EXPECT_FALSE(e.grabando || e.grabacion || e.error || e.ultimo_clip);
  EXPECT_FALSE(e.tecla_ocupada || e.tecla_grabar_ocupada || e.tecla_pausa_ocupada || e.probando);
  // Nothing listens: the stop does not wait for its 5 s.
  const auto antes = std::chrono::steady_clock::now();
  detener_replay();
  // The limit lies below the 5 s a stop may wait for its answer, so running into that wait fails
  // the test, with room left for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - antes, std::chrono::seconds(4));
}

TEST(RanurasDeReplay, UnGrabadorInstaladoRecibeLosMensajesEnOrdenYAcusaLaParada) {
  CanalInstalado canal;
  orden_replay_juegos({"steam:1", "gog:2"});
  enviar_replay(Probar{true});
  auto m = canal.recibir();
  ASSERT_TRUE(m && std::holds_alternative<Juegos>(*m));
  EXPECT_EQ(std::get<Juegos>(*m).ids, (std::vector<std::string>{"steam:1", "gog:2"}));
  m = canal.recibir();
  ASSERT_TRUE(m && std::holds_alternative<Probar>(*m));
  EXPECT_TRUE(std::get<Probar>(*m).activo);

  // The recorder answers the stop: detener_replay returns on the answer.
  std::thread grabador([&] {
    // The stop blocks its caller until it is answered, so the recorder's side has to run on
    // another thread. A failed assertion here leaves just this lambda, and the join below still
    // happens.
    auto d = canal.recibir();
    ASSERT_TRUE(d && std::holds_alternative<Detener>(*d));
    std::get<Detener>(*d).acuse.enviar(Acuse{});
  });
  detener_replay();
  grabador.join();
  // One that drops the channel instead ends the wait as well.
  std::thread otro([&] { (void)canal.recibir(); });
  // The other thread discards the message it receives, which destroys the reply end inside it.
  // That alone has to release the caller.
  detener_replay();
  otro.join();
}

TEST(RanurasDeReplay, UnaRanuraEnvenenadaPierdeLosMensajesYDaElReposo) {
  CanalInstalado canal;
  // A state unlike the resting one is stored and read back first, so that the resting answer
  // further down can only come from the poisoning.
  EstadoReplay ocupado;
  ocupado.error = "fallo";
  ocupado.probando = true;
  *estado_replay().tomar() = ocupado;
  EXPECT_EQ(leer_estado_replay().error, "fallo");
  // An exception that leaves while the slot is held poisons it. The channel and the state are
  // separate slots, so each needs its own.
  EXPECT_THROW(canal_replay().con([](auto&) { throw std::runtime_error("dentro"); }), std::runtime_error);
  EXPECT_THROW(estado_replay().con([](auto&) { throw std::runtime_error("dentro"); }), std::runtime_error);
  enviar_replay(Grabar{});
  // The channel still exists and has its receiver, so an empty result means the message was
  // dropped on the way in. Nothing is expected, hence the short wait.
  EXPECT_FALSE(canal.recibir(std::chrono::milliseconds(1)));
  EXPECT_FALSE(leer_estado_replay().probando);
  detener_replay();
}

}  // namespace
}  // namespace zidivur::replay
