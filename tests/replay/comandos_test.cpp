// The replay page's commands through the real command table, on a data folder and a clips folder made in a
// temporary folder.
#include "replay/comandos.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>

#include "../comandos/invocar.h"
#include "../nucleo/temporal.h"
#include "hud/ajustes/ajustes.h"
#include "nucleo/archivos.h"
#include "nucleo/base64.h"
#include "nucleo/disco.h"
#include "nucleo/proceso.h"
#include "replay/ajustes/ajustes.h"
#include "replay/clips.h"
#include "replay/ajustes/estado.h"

namespace zidivur::replay {
namespace {
namespace fs = std::filesystem;
using prueba::invocar;

// Calls the replay page's commands by name with JSON arguments, as the page would, and checks
// their answers, the messages they send to the recorder and what they leave on disk. The fixture
// registers the command table afresh and builds a clips folder under a temporary videos folder,
// while mensajes_con stands in for the recorder. Commands that take a clip go through
// comprobar_clip first, so its rules are tested directly and then again through the commands.
// Saving a still image is also run in a child process that dies at each successive disk change.
// The text below is the refusal for a path that is not an acceptable clip.
constexpr const char* no_es_clip = "Ese archivo no es un clip de VividiRov";
// Only the signature at the start is that of a real PNG; the rest is plain text. The save accepts
// it, so the image itself is not decoded.
const std::string png = "\x89PNG\r\n\x1a\nresto de la imagen";

class ComandosReplay : public testing::Test {
 protected:
  // The command table, the memory of files set aside and the overlay's reread flag belong to the
  // process, not to the test, so each is reset before it is used. The clips folder has to exist
  // too, since checking a clip against a missing folder is an error.
  void SetUp() override {
    archivos::olvidar_apartados();
    comandos::olvidar_comandos();
    registrar_comandos();
    fs::create_directories(clips);
    // Makes the default clips folder resolve to `clips` without any folder being chosen in the
    // settings.
    prueba::escribir_creando(t / "config" / "user-dirs.dirs", "XDG_VIDEOS_DIR=\"" + (t / "Videos").string() + "\"\n");
    hud::hud_releer() = false;
  }
  // Also empties the channel slot, in case a test was cut short while mensajes_con had its sender
  // there.
  void TearDown() override {
    comandos::olvidar_comandos();
    *canal_replay().tomar() = std::nullopt;
  }
  // The content is arbitrary text: the checks made here look at the path and the extension, not at
  // the video.
  fs::path clip(const std::string& nombre, const std::string& bytes = "mkv") const {
    prueba::escribir_creando(clips / nombre, bytes);
    return clips / nombre;
  }
  prueba::CarpetaTemporal t;
  prueba::Variable datos{"XDG_DATA_HOME", t.ruta().string()};
  prueba::Variable config{"XDG_CONFIG_HOME", (t / "config").string()};
  const fs::path clips = t / "Videos" / "VividiRov";
};

// A success is turned into a text as well, so comparing it with an expected error fails and shows
// what was answered, instead of reading an error that is not there.
std::string error_de(const Resultado<json::Valor>& r) {
  return r ? "respondió " + json::compacto(*r) : r.error();
}

// A recorder stand-in on the channel slot: what the commands sent, in order.
std::vector<std::size_t> mensajes_con(const std::function<void()>& accion) {
  // The channel holds what is sent, so the action can run to its end with nobody receiving. Only
  // then is it drained, on the same thread.
  auto [e, r] = Canal<MensajeReplay>::crear();
  *canal_replay().tomar() = std::move(e);
  accion();
  *canal_replay().tomar() = std::nullopt;
  std::vector<std::size_t> tipos;
  // A deadline of now takes what is already queued and ends at the first empty read, without
  // waiting. Each message is noted by its position in the MensajeReplay variant.
  while (auto m = r.recibir_hasta(std::chrono::steady_clock::now()))
    tipos.push_back(m->index());
  return tipos;
}

TEST_F(ComandosReplay, LaVistaDeUnSistemaNuevoEsLaDelGrabadorEnReposo) {
  const auto v = invocar("replay_estado");
  ASSERT_TRUE(v) << v.error();
  std::vector<std::string> claves;
  for (const auto& [k, _] : v->items())
    claves.push_back(k);
  // The keys are compared as a sequence, so their order in the answer is checked along with their
  // names.
  EXPECT_EQ(claves, (std::vector<std::string>{"ajustes", "carpeta", "calculo", "formatos", "sitios", "hud", "grabando",
                                              "grabacion", "error", "tecla_ocupada", "tecla_grabar_ocupada",
                                              "tecla_pausa_ocupada", "ultimo_clip", "probando"}));
  EXPECT_EQ((*v)["ajustes"], json::Valor(AjustesReplay{}));
  EXPECT_EQ((*v)["carpeta"], clips.string());
  EXPECT_EQ((*v)["calculo"]["segundos"], 30);
  // The same figure the estimate gives for 30 s with default settings: the view is priced from the
  // settings it shows.
  EXPECT_DOUBLE_EQ((*v)["calculo"]["mb_clip"].get<double>(), 77.0496);
  EXPECT_EQ(json::compacto((*v)["formatos"]) + json::compacto((*v)["sitios"]), "[][]");
  EXPECT_EQ((*v)["hud"], json::Valor::array({"grabando", "libre", "clip"}));
  EXPECT_EQ(json::compacto((*v)["grabando"]) + json::compacto((*v)["grabacion"]) + json::compacto((*v)["error"]) +
                json::compacto((*v)["ultimo_clip"]),
            "nullnullnullnull");
  for (const auto* k : {"tecla_ocupada", "tecla_grabar_ocupada", "tecla_pausa_ocupada", "probando"})
    EXPECT_EQ((*v)[k], false) << k;
}

TEST_F(ComandosReplay, GuardarLimitaAvisaAlGrabadorYRespondeConLaVistaNueva) {
  Resultado<json::Valor> v;
  // Just one key is sent and the others take their defaults. The 2 seconds are raised to the
  // minimum of 5, and both the settings and the estimate in the answer must show the saved value,
  // not the one sent.
  const auto enviados = mensajes_con([&] { v = invocar("replay_guardar", {{"ajustes", {{"segundos", 2}}}}); });
  ASSERT_TRUE(v) << v.error();
  EXPECT_EQ((*v)["ajustes"]["segundos"], 5);
  EXPECT_EQ((*v)["calculo"]["segundos"], 5);
  EXPECT_EQ(enviados, std::vector<std::size_t>{MensajeReplay(AjustesGuardados{}).index()});
  EXPECT_EQ(leer_ajustes_replay().segundos, 5u);

  // A save that fails answers the owner's text, and the recorder is told nothing.
  prueba::escribir(t / "bloqueo", "x");
  // The data folder now lies beneath a plain file, so the save cannot make it. No message may go
  // out, or the recorder would reread settings that never changed.
  prueba::Variable datos_en_archivo{"XDG_DATA_HOME", (t / "bloqueo").string()};
  const auto nada = mensajes_con([&] { v = invocar("replay_guardar", {{"ajustes", json::Valor::object()}}); });
  EXPECT_EQ(error_de(v), std::error_code(ENOTDIR, std::generic_category()).message());
  EXPECT_TRUE(nada.empty());
}

TEST_F(ComandosReplay, LasOrdenesRespondenNullYLlegan) {
  std::vector<Resultado<json::Valor>> r;
  const auto enviados = mensajes_con([&] {
    for (const auto* c : {"replay_clip_ya", "replay_grabar", "replay_pausar"})
      r.push_back(invocar(c));
    r.push_back(invocar("replay_probar", {{"activo", true}}));
  });
  for (const auto& x : r)
    EXPECT_TRUE(x && x->is_null()) << error_de(x);
  // Positions in the MensajeReplay variant, in the order of the calls: clip now, record, pause,
  // test. Reordering the variant's alternatives changes these numbers.
  EXPECT_EQ(enviados, (std::vector<std::size_t>{2, 4, 5, 3}));
  // And with nobody listening, the same answers.
  for (const auto* c : {"replay_clip_ya", "replay_grabar", "replay_pausar"})
    EXPECT_TRUE(invocar(c)) << c;
}

TEST_F(ComandosReplay, ArgumentosQueNoEncajanSeRechazanAntesDelCuerpo) {
  // The number given as text and the negative count both fail while the arguments are being
  // converted, so the refusal is the table's own and not a text from the command.
  EXPECT_NE(error_de(invocar("replay_calcular", {{"ajustes", {{"fps", "60"}}}, {"segundos", 30}})).find("invalid"),
            std::string::npos);
  EXPECT_NE(error_de(invocar("replay_calcular", {{"ajustes", json::Valor::object()}, {"segundos", -1}})).find("invalid"),
            std::string::npos);
  // The seconds of the call are used as given: 600 here, not the 30 that the settings carry by
  // default.
  const auto calculo = invocar("replay_calcular", {{"ajustes", {{"fps", 30}}}, {"segundos", 600}});
  ASSERT_TRUE(calculo) << calculo.error();
  EXPECT_EQ((*calculo)["segundos"], 600);
  EXPECT_EQ((*calculo)["fps"], 30);
}

TEST_F(ComandosReplay, LaListaDeInsigniasSeGuardaEnLaFilaReplayDelHud) {
  // An empty list is a choice of its own, to show no badges, and must not be taken for a missing
  // value and replaced by the defaults.
  ASSERT_TRUE(invocar("replay_hud", {{"datos", json::Valor::array()}}));
  // SetUp lowered this flag, so finding it raised shows that the command asked the overlay to read
  // its settings again.
  EXPECT_TRUE(hud::hud_releer().load());
  const auto fila = hud::insignia_grabacion(hud::almacen_hud().hud.elementos);
  EXPECT_TRUE(fila.datos.empty());
  EXPECT_EQ((*invocar("replay_estado"))["hud"], json::Valor::array());
  ASSERT_TRUE(invocar("replay_hud", {{"datos", {"escritorio", "clip"}}}));
  EXPECT_EQ((*invocar("replay_estado"))["hud"], json::Valor::array({"escritorio", "clip"}));
}

// A path is judged by where it really leads, after links and dots are resolved, and not by how it
// is written. A link outside the folder that leads to a clip inside is therefore accepted, and a
// link inside that leads out is refused.
TEST_F(ComandosReplay, LaComprobacionDeUnClip) {
  fs::create_directories(t / "fuera");
  prueba::escribir(t / "fuera" / "ajeno.mkv", "x");
  fs::create_symlink(t / "fuera" / "ajeno.mkv", clips / "enlace.mkv");
  const auto dentro = clip("juego/partida.mkv");
  fs::create_symlink(dentro, t / "fuera" / "atajo.mkv");
  // The sibling's name begins with the clips folder's whole name, so comparing the paths as plain
  // text would wrongly take it as inside. They have to be compared folder by folder.
  prueba::escribir_creando(t / "Videos" / "VividiRov2" / "vecino.mkv", "x");
  struct Caso {
    const char* que;
    std::string ruta;
    std::optional<fs::path> aceptada;  // else the not-a-clip text
  };
  const Caso casos[] = {
      {"en una subcarpeta", dentro.string(), dentro},
      {"mayúsculas", clip("CLIP.MP4").string(), clips / "CLIP.MP4"},
      {"mezcla", clip("clip.Mkv").string(), clips / "clip.Mkv"},
      {"con . y ..", (clips / "juego" / ".." / "." / "juego" / "partida.mkv").string(), dentro},
      {"fuera que lleva dentro", (t / "fuera" / "atajo.mkv").string(), dentro},
      {"sube con ..", (clips / ".." / "VividiRov2" / "vecino.mkv").string(), std::nullopt},
      {"carpeta hermana con el mismo principio", (t / "Videos" / "VividiRov2" / "vecino.mkv").string(), std::nullopt},
      {"enlace que sale", (clips / "enlace.mkv").string(), std::nullopt},
      {"otra extensión", clip("clip.webm").string(), std::nullopt},
      {"sin extensión", clip("clip").string(), std::nullopt},
      {"solo el punto", clip("clip.").string(), std::nullopt},
      {"extensión no UTF-8", clip("clip.mk\xff").string(), std::nullopt},
      {"la carpeta misma", clips.string(), std::nullopt},
  };
  for (const auto& c : casos) {
    const auto r = comprobar_clip(c.ruta);
    if (c.aceptada) {
      // The accepted path comes back in canonical form, so callers work on the real file and not
      // on the link or the dotted path they were given.
      EXPECT_TRUE(r && *r == fs::canonical(*c.aceptada)) << c.que << ": " << (r ? r->string() : r.error());
    } else {
      EXPECT_TRUE(!r && r.error() == no_es_clip) << c.que << ": " << (r ? r->string() : r.error());
    }
  }
  // What does not exist is the file system's answer, not the not-a-clip text; so is a missing folder.
  const auto falta = comprobar_clip((clips / "falta.mkv").string());
  ASSERT_FALSE(falta);
  EXPECT_NE(falta.error(), no_es_clip);
  EXPECT_NE(falta.error().find("No such file"), std::string::npos) << falta.error();
  // The clip is a valid one; it is the folder to check against that does not exist, and that alone
  // must make the check fail.
  EXPECT_FALSE(comprobar_clip_en(t / "no-hay", dentro.string()));
}

// These commands answer "linux" once the path has passed the check. Each is called with a clip and
// again with a file outside the folder, which shows that the check comes before that answer.
TEST_F(ComandosReplay, LosComandosDeEdicionCompruebanYRespondenLinuxSinTocarElClip) {
  const auto c = clip("juego/partida.mkv", "bytes del clip");
  const auto antes = fs::last_write_time(c);
  // The first track is written as an object and the second as a list by position, and the
  // arguments are accepted with both forms.
  const json::Valor exportar = {{"ruta", c.string()}, {"desde", 0}, {"hasta", 2.5},
                                {"pistas", {{{"activa", true}, {"volumen", 1}}, {false, 0.5}}}, {"juntar", false}};
  struct Llamada {
    const char* comando;
    json::Valor args;
  };
  const Llamada llamadas[] = {
      {"replay_abrir_clip", {{"ruta", c.string()}}},
      {"replay_renombrar", {{"ruta", c.string()}, {"nombre", "otro"}}},
      {"replay_borrar_clip", {{"ruta", c.string()}}},
      {"replay_exportar", {{"exportar", exportar}}},
  };
  for (const auto& l : llamadas) {
    EXPECT_EQ(error_de(invocar(l.comando, l.args)), "linux") << l.comando;
    auto fuera = l.args;
    // The export carries its path one level deeper than the other commands. The reference changes
    // it in place inside the copied arguments.
    auto& ruta = fuera.contains("exportar") ? fuera["exportar"]["ruta"] : fuera["ruta"];
    ruta = (t / "config" / "user-dirs.dirs").string();
    EXPECT_EQ(error_de(invocar(l.comando, fuera)), no_es_clip) << l.comando;
  }
  EXPECT_EQ(prueba::nombres_en(clips / "juego"), std::vector<std::string>{"partida.mkv"});
  EXPECT_EQ(prueba::leer(c), "bytes del clip");
  EXPECT_EQ(fs::last_write_time(c), antes);

  // An export that lacks a key is the table's refusal, before any check of the path.
  auto sin_juntar = exportar;
  sin_juntar.erase("juntar");
  // The path does not exist either, so checking it first would give the file system's error
  // instead of the "invalid" expected below.
  sin_juntar["ruta"] = "/no/existe.mkv";
  const auto r = error_de(invocar("replay_exportar", {{"exportar", sin_juntar}}));
  EXPECT_NE(r.find("invalid"), std::string::npos) << r;
  // The clip list stays empty, whatever the folder holds.
  EXPECT_EQ(json::compacto(*invocar("replay_clips")), "[]");
}

TEST_F(ComandosReplay, LaImagenFijaSoloAceptaBase64EstrictoDeUnPng) {
  const auto c = clip("juego/partida.mkv");
  // The sample is 26 bytes long, two more than a multiple of three, so its code ends in one "=".
  // The case without padding depends on that: with a length divisible by three there would be
  // nothing to cut and the text would stay valid.
  const auto b64 = base64::codificar(png);
  struct Caso {
    const char* que;
    std::string datos;
    bool decodificable;
  };
  // For the loose bits, the five bytes give a last group of "RyE=". Its third character carries
  // four bits of data and two that must be zero; changing E (000100) to R (010001) sets the last
  // of them, which a lenient decoder would ignore.
  const Caso casos[] = {
      {"con un salto de línea", b64.substr(0, 8) + "\n" + b64.substr(8), false},
      {"con un blanco al final", b64 + " ", false},
      {"sin relleno", b64.substr(0, b64.find('=')), false},
      {"relleno de más", b64 + "====", false},
      {"con prefijo de dirección de datos", "data:image/png;base64," + b64, false},
      {"bits sueltos en el último grupo", base64::codificar("\x89PNG!").replace(6, 1, "R"), false},
      {"un JPEG bien codificado", base64::codificar("\xff\xd8\xff\xe0 jpeg"), true},
      {"demasiado corto", base64::codificar("\x89PN"), true},
  };
  for (const auto& k : casos) {
    const auto r = invocar("replay_guardar_imagen", {{"ruta", c.string()}, {"segundo", 1}, {"datos", k.datos}});
    // There are two separate refusals: text that is not strict Base64, and bytes that decode well
    // but do not begin with the PNG signature. Three bytes are too few to hold it.
    if (k.decodificable)
      EXPECT_EQ(error_de(r), "PNG") << k.que;
    else
      EXPECT_EQ(error_de(r), "Los datos de la imagen no son Base64 válido.") << k.que;
  }
  EXPECT_EQ(prueba::nombres_en(clips / "juego"), std::vector<std::string>{"partida.mkv"});
  // The path check comes first.
  EXPECT_EQ(error_de(invocar("replay_guardar_imagen",
                             {{"ruta", (t / "config" / "user-dirs.dirs").string()}, {"segundo", 1}, {"datos", b64}})),
            no_es_clip);
}

// The image is named after the clip without its last extension, so "partida.larga.mkv" keeps its
// inner dot, followed by the second with one decimal. 12.34 and 12.31 both give "12,3", and the
// later one takes the number (2).
TEST_F(ComandosReplay, LaImagenFijaTomaElPrimerNombreLibreJuntoAlClip) {
  const auto c = clip("juego/partida.larga.mkv");
  const auto guardar = [&](double segundo) {
    const auto r = invocar("replay_guardar_imagen",
                           {{"ruta", c.string()}, {"segundo", segundo}, {"datos", base64::codificar(png)}});
    // A failure becomes a path that matches no expected name, so the comparison prints the reason.
    return r ? fs::path(r->get<std::string>()) : fs::path("fallo: " + r.error());
  };
  const auto carpeta = clips / "juego";
  EXPECT_EQ(guardar(12.34), carpeta / "partida.larga 12,3 s.png");
  EXPECT_EQ(guardar(12.31), carpeta / "partida.larga 12,3 s (2).png");
  // Anything standing at a name takes it: a folder, or a link that leads nowhere.
  fs::create_directory(carpeta / "partida.larga 60,0 s.png");
  // A check that follows links would report this name as free, since its target does not exist.
  // The link itself has to count, or the image would collide with it.
  fs::create_symlink(carpeta / "nada", carpeta / "partida.larga 60,0 s (2).png");
  EXPECT_EQ(guardar(59.96), carpeta / "partida.larga 60,0 s (3).png");
  EXPECT_EQ(guardar(-5), carpeta / "partida.larga 0,0 s.png");
  EXPECT_EQ(prueba::leer(carpeta / "partida.larga 0,0 s.png"), png);
  // The complete listing also shows that no temporary file is left behind after the saves.
  EXPECT_EQ(prueba::nombres_en(carpeta),
            (std::vector<std::string>{"partida.larga 0,0 s.png", "partida.larga 12,3 s (2).png",
                                      "partida.larga 12,3 s.png", "partida.larga 60,0 s (2).png",
                                      "partida.larga 60,0 s (3).png", "partida.larga 60,0 s.png",
                                      "partida.larga.mkv"}));
}

TEST(TextoDeSegundos, UnDecimalConComa) {
  // Rounding may carry into the whole part, as 59.96 does to reach "60,0". Negative values are
  // shown as zero, and minus zero must not come out with its sign.
  const std::pair<double, const char*> casos[] = {{12.34, "12,3"}, {3, "3,0"}, {-5, "0,0"}, {59.96, "60,0"},
                                                  {0.05, "0,1"},  {-0.0, "0,0"}};
  for (const auto& [s, texto] : casos)
    EXPECT_EQ(texto_segundos(s), texto) << s;
}

// The child half of the crash test: dies before the k-th change to the disk while saving one image.
TEST(ImagenHijo, DISABLED_MuereAMitadDeGuardarUnaImagen) {
  // Both values come from the parent test through the environment. The disabled name keeps this
  // half out of a normal run, where they are not set.
  const char* k = std::getenv("ZIDIVUR_PRUEBA_MORIR");
  const char* clip = std::getenv("ZIDIVUR_PRUEBA_CLIP");
  ASSERT_TRUE(k && clip);
  disco::instalar_decorador({.morir_antes_de_mutacion = std::stoull(k)});
  // Must produce the same bytes as `entera` in the parent test, which compares the saved file with
  // them.
  const auto r = guardar_imagen(clip, 1, base64::codificar(std::string(png) + std::string(300000, 'p')));
  disco::quitar_decorador();
  // Ends at once with a code the parent can read: 0 when the save was completed, 1 when it
  // reported an error. The test framework's own ending and its exit code are skipped.
  std::_Exit(r ? 0 : 1);
}

TEST_F(ComandosReplay, UnFinAbruptoAlGuardarLaImagenNoDejaMediaImagen) {
  const auto c = clip("juego/partida.mkv");
  const std::string entera = std::string(png) + std::string(300000, 'p');
  // Moves the point of death one disk change later on each turn: before the first, before the
  // second, and so on. It ends when k exceeds the changes a save makes and the child finishes
  // normally.
  for (int k = 1;; ++k) {
    // Runs this same test program again with only the child test selected. A separate process is
    // needed because the death must be a real one, with no destructors or cleanup.
    proceso::Orden orden{.argumentos = {fs::read_symlink("/proc/self/exe").string(),
                                        "--gtest_filter=ImagenHijo.DISABLED_MuereAMitadDeGuardarUnaImagen",
                                        "--gtest_also_run_disabled_tests"},
                         .limite = std::chrono::seconds(30),
                         .entorno = {{"ZIDIVUR_PRUEBA_MORIR", std::to_string(k)},
                                     {"ZIDIVUR_PRUEBA_CLIP", c.string()},
                                     {"XDG_DATA_HOME", t.ruta().string()},
                                     {"XDG_CONFIG_HOME", (t / "config").string()}}};
    auto salida = proceso::ejecutar(orden);
    ASSERT_TRUE(salida.has_value());
    const auto nombres = prueba::nombres_en(clips / "juego");
    if (salida->codigo == 0) {
      // No change left to die before: the image is whole, beside the clip.
      EXPECT_EQ(nombres, (std::vector<std::string>{"partida 1,0 s.png", "partida.mkv"})) << "k=" << k;
      EXPECT_EQ(prueba::leer(clips / "juego" / "partida 1,0 s.png"), entera);
      break;
    }
    // The code expected of a child that died at the chosen change. A save that returns an error
    // ends with 1 instead and fails here.
    ASSERT_EQ(salida->codigo, 86) << salida->error;
    // Until it has its name nothing of the image is seen, not even a temporary file; once named it is whole
    // (only the folder's flush comes after).
    if (nombres.size() == 2) {
      EXPECT_EQ(nombres, (std::vector<std::string>{"partida 1,0 s.png", "partida.mkv"})) << "k=" << k;
      EXPECT_EQ(prueba::leer(clips / "juego" / "partida 1,0 s.png"), entera) << "k=" << k;
      // If the image stayed, the next child would find the name taken and save under "(2)", and
      // the listings expected here would no longer match.
      fs::remove(clips / "juego" / "partida 1,0 s.png");
    } else {
      EXPECT_EQ(nombres, std::vector<std::string>{"partida.mkv"}) << "k=" << k;
    }
    // Ends the test if the child never gets to finish, instead of going round forever.
    ASSERT_LT(k, 50);
  }
}

// The answer does not depend on the method, the query, a Range header or the path. Headers and
// type are empty too, so the page gets nothing but the status.
TEST(EsquemaClips, CadaPeticionRecibeUn404Vacio) {
  const plataforma::SolicitudEsquema pedidas[] = {
      {"clips://localhost/", "GET", "/", std::nullopt, {}},
      {"clips://localhost/?r=%2Fhome%2Fa%2Fclip.mkv", "GET", "/", "r=%2Fhome%2Fa%2Fclip.mkv", {{"Range", "bytes=0-"}}},
      {"clips://localhost/?r=x&p=2", "HEAD", "/", "r=x&p=2", {}},
      {"clips://otro/../../etc/passwd", "GET", "/../../etc/passwd", std::nullopt, {}},
  };
  for (const auto& s : pedidas) {
    const auto r = respuesta_clips(s);
    EXPECT_EQ(r.estado, 404) << s.uri;
    EXPECT_TRUE(r.cuerpo.empty() && r.estatico.empty() && r.cabeceras.empty() && r.tipo.empty()) << s.uri;
  }
}

}  // namespace
}  // namespace zidivur::replay
