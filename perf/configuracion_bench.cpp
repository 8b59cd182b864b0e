// An idle cycle of the "configuracion" thread: a drive connected (a Dropbox stand-in), no choice pending,
// nothing changed since the previous cycle and the cached copy of "historial.json" fresh. Such a cycle gathers
// every settings file and the five play-history files, finds them equal to what the cloud already holds, and
// must send nothing. With full-size files (2,000 games of play time, 5,000 aim results, 50 benchmark and 50
// lab results, every settings file present):
//   ours  one ciclo_configuracion();
//   jq    `jq -c .` over the same files, each once, in one jq process with its output thrown away.
// One jq process for all the files and not one per file: starting 21 processes would weigh a few
// milliseconds of process start-up on jq's side, and the comparison is of the work on the JSON, which one
// process does entirely. The cycle reads the cloud state file twice (once for the thread, once for the
// settings); jq reads it once.
// Goal: ours / jq at most 1.5. Also printed: the requests the stand-in received during the idle cycles
// (must be 0) and the sizes of the files.
//
// The stand-in runs in a child forked before any thread starts; everything lives in one folder on /dev/shm
// (ZIDIVUR_BENCH_CARPETA chooses another).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/sincronizar.h"
#include "carpeta_bench.h"
#include "doble_en_hijo.h"
#include "doble_nube.h"
#include "general/configuracion_nube.h"
#include "mediana.h"
#include "nube/estado.h"
#include "nucleo/archivos.h"
#include "nucleo/json.h"
#include "procesador.h"
#include "informe.h"

// posix_spawnp in correr_jq takes the environment as an argument, so jq starts with the variables
// this process holds at that moment, the XDG folders set in main included.
extern char** environ;

namespace {
namespace fs = std::filesystem;
namespace doble = zidivur::prueba::nube;
using namespace zidivur;
using json::Valor;
using Reloj = std::chrono::steady_clock;

constexpr const char* token = "token-prueba";
// Lies past the generated "fecha" and "ultima_vez" values, the latest of which is 1'796'000'000,
// so no such date is in the future for a cycle. Raising those ranges means raising this too.
constexpr std::int64_t ahora_fijo = 1'797'000'000;  // the cycles' clock: the history copy never grows old

// Set once in main. Both XDG folders are placed below it, so the data folder that the cycles use
// is inside it as well.
fs::path carpeta;
fs::path datos;                  // the data folder
// Filled by preparar_nuestro once the cycles have settled, because two of the files are state that
// the preparation itself writes. The order is the order of jq's arguments and of the size table.
std::vector<fs::path> leidos;    // every file the cycle reads, once each: jq's arguments
std::uint64_t bytes_leidos = 0;

// ---------------------------------------------------------------------------------------------------------
// The files, from a fixed seed, shaped as their owners write them.

std::mt19937_64 azar(20261218);
// Both ends are included. Every draw comes from the one generator, so the contents depend on the
// order of the calls: an extra draw in one file changes all the values drawn after it. Braced
// lists are evaluated left to right, which keeps the draws inside one entry in a fixed order. The
// distributions' algorithm belongs to the standard library, so another library may give other
// values from the same seed.
int entre(int a, int b) { return std::uniform_int_distribution<int>(a, b)(azar); }
double real(double a, double b) { return std::uniform_real_distribution<double>(a, b)(azar); }
std::string texto(const char* prefijo, int n) { return prefijo + std::to_string(n); }

// Turns a count of months since January 2021 into a key: k = 14 gives year 2021 + 1 and month 1 +
// 2, "2022-03".
std::string mes(int k) {
  char b[24];
  std::snprintf(b, sizeof b, "%04d-%02d", 2021 + k / 12, 1 + k % 12);
  return b;
}

// Needs datos to be set and its folder to exist. The flush comes before the check because a write
// error may show only when the buffer is emptied. A failure ends the whole run: with a file short
// or absent, the two sides would be timed on something else.
void escribir(std::string_view nombre, const Valor& v) {
  const auto ruta = datos / nombre;
  std::ofstream f(ruta, std::ios::binary);
  f << json::bonito(v);
  if (!f.flush()) {
    std::fprintf(stderr, "no se pudo escribir %s\n", ruta.c_str());
    std::exit(1);
  }
}

// The number in each id grows with i, so the 2,000 keys are distinct and none overwrites another.
// The prefix goes round the three stores by i % 3.
Valor horas() {
  Valor d = Valor::object();
  for (int i = 0; i < 2000; ++i) {
    Valor exes = Valor::array();
    for (int e = entre(1, 3); e > 0; --e)
      exes.push_back(texto("bin/win64/juego", i) + "_" + std::to_string(e) + ".exe");
    Valor meses = Valor::object();
    const int primero = entre(0, 40);
    // A run of consecutive months. It starts at 40 at the latest and has at most 12 months, so the
    // last possible m is 51, "2025-04", and the bound of 60 is not reached with these ranges.
    for (int m = primero, n = entre(1, 12); n > 0 && m < 60; ++m, --n)
      meses[mes(m)] = entre(60, 90'000);
    d[texto(i % 3 == 0 ? "steam:" : i % 3 == 1 ? "gog:" : "epic:", 100'000 + i)] = {
        {"segundos", entre(60, 2'000'000)}, {"ultima_vez", 1'700'000'000 + entre(0, 90'000'000)},
        {"sesiones", entre(1, 900)},         {"exes", exes},
        {"meses", meses}};
  }
  return d;
}

// 40 games with one to four characters each. The ids start at 200'000, beyond the range that
// horas() uses, so these games have no entry in horas.json.
Valor personajes() {
  Valor d = Valor::object();
  for (int j = 0; j < 40; ++j) {
    Valor lista = Valor::array();
    for (int p = entre(1, 4); p > 0; --p) {
      Valor dias = Valor::object();
      // The dates are drawn independently and a repeated one overwrites the earlier value, so k is
      // the upper limit of the entries and not their exact number. Days stop at 28 to be valid in
      // every month.
      for (int k = entre(1, 60); k > 0; --k) {
        char dia[32];
        std::snprintf(dia, sizeof dia, "2026-%02d-%02d", entre(1, 12), entre(1, 28));
        dias[dia] = entre(60, 20'000);
      }
      lista.push_back({{"nombre", texto("Personaje", p)}, {"clase", p % 2 ? "mago" : "guerrero"},
                       {"servidor", p % 3 ? "Europa" : "América"}, {"nivel", entre(1, 80)},
                       {"segundos", entre(600, 800'000)}, {"ultima_vez", 1'790'000'000 + entre(0, 6'000'000)},
                       {"sesiones", entre(1, 400)}, {"dias", dias}});
    }
    d[texto("steam:", 200'000 + j)] = lista;
  }
  return d;
}

// Results are an hour apart plus at most 3,000 s, less than the hour, so the dates strictly
// ascend: entry 0 ends at +3000 and entry 1 starts at +3600. The last ten entries are the ones
// with "enviada" false.
Valor aim() {
  Valor d = Valor::array();
  for (int i = 0; i < 5000; ++i)
    d.push_back({{"fecha", 1'750'000'000 + i * 3600 + entre(0, 3000)}, {"enviada", i < 4990},
                 {"modo", i % 4 == 0 ? "flick" : i % 4 == 1 ? "tracking" : i % 4 == 2 ? "microflick" : "reflejos"},
                 {"puntos", entre(100, 120'000)}, {"precision", real(0.2, 1.0)}, {"aciertos", entre(10, 300)},
                 {"fallos", entre(0, 200)}, {"reaccion_ms", real(140, 420)}, {"duracion", 60},
                 {"sensibilidad", real(0.2, 3.0)}, {"dpi", 800}, {"fov", 103}, {"juego", "steam:730"}});
  return d;
}

// Builds both bench.json and benchlab.json. The common part is the machine, the scores and the
// list of measurements, with 12 or 60 rows. The lab adds settings, per-core tables and a curve,
// and the plain one adds a game and its frame rates. Dates go back a day per entry, so the newest
// result comes first.
Valor banco(bool laboratorio) {
  Valor d = Valor::array();
  for (int i = 0; i < 50; ++i) {
    Valor r = {{"fecha", 1'796'000'000 - i * 86'400}, {"enviada", true}, {"etiqueta", texto("Prueba ", i)},
               {"valida", i % 7 != 0}, {"cpu", "AMD Ryzen 7 7800X3D 8-Core Processor"},
               {"gpu", "AMD Radeon RX 7900 XT"}, {"ram", "32 GB DDR5-6000"}, {"version_gpu", "24.12.1"}};
    Valor puntos = {{"pt", entre(800, 1400)}, {"pc", entre(800, 1400)}, {"pr", entre(800, 1400)},
                    {"pg", entre(800, 1400)}};
    r["puntos"] = puntos;
    // The trailing underscore keeps this list apart from the global datos, which is the folder's
    // path.
    Valor datos_ = Valor::array();
    for (int k = 0; k < (laboratorio ? 60 : 12); ++k)
      datos_.push_back({{"id", texto("cpu.prueba", k)}, {"valor", real(1, 20'000)}, {"unidad", "pts"},
                        {"ruido", real(0, 3)}, {"menos_mejor", k % 5 == 0}});
    r["datos"] = datos_;
    if (laboratorio) {
      Valor ajustes = Valor::array();
      for (int k = 0; k < 40; ++k)
        ajustes.push_back({texto("Ajuste ", k), texto("valor ", entre(0, 9999))});
      r["ajustes"] = ajustes;
      Valor nucleos = Valor::array(), matriz = Valor::array(), curva = Valor::array();
      for (int k = 0; k < 16; ++k) {
        nucleos.push_back({{"n", k}, {"puntos", entre(500, 900)}, {"mhz", entre(4000, 5200)}, {"clase", "p"}});
        Valor fila = Valor::array();
        // One row of a 16 by 16 table with zeros on the diagonal. The zero is written 0.0 so that
        // both branches are double and the row holds one kind of number.
        for (int m = 0; m < 16; ++m)
          fila.push_back(k == m ? 0.0 : real(15, 90));
        matriz.push_back(fila);
      }
      // The shift binds tighter than the comparison, so the limit is 2^20. Doubling from 4, which
      // is 2^2, gives 19 points.
      for (int kb = 4; kb <= 1 << 20; kb *= 2)
        curva.push_back({kb, real(0.8, 110)});
      r["nucleos"] = nucleos;
      r["entre_nucleos"] = matriz;
      r["curva"] = curva;
      Valor gpu = Valor::array();
      for (const char* id : {"1080p", "1440p", "4k"})
        gpu.push_back({{"id", id}, {"fps", real(40, 300)}, {"fps_1", real(30, 200)}, {"fps_01", real(20, 150)}});
      r["gpu"] = gpu;
    } else {
      r["juego"] = texto("steam:", 300'000 + i % 9);
      r["fps"] = real(40, 300);
      r["fps_1"] = real(30, 200);
      r["fps_01"] = real(20, 150);
      r["resolucion"] = "2560x1440";
    }
    d.push_back(r);
  }
  return d;
}

// The settings files, each with as many entries as a long-used installation gathers.
void escribir_ajustes() {
  escribir("general.json", {{"bandeja", true}, {"con_windows", true}, {"bienvenida", true}, {"potato_al_iniciar", false},
                            {"potato_plus", false}, {"discord", true}, {"potato_al_jugar", true},
                            {"cerrar_ventana_al_jugar", false}, {"cerrar_chat_al_jugar", true}});
  // Both maps use ids from the low end of the range in horas.json, in steps of 7 and 5, so they
  // share some games (100'000, 100'035 and so on) and differ in the rest.
  Valor por_juego = Valor::object(), exclusiones = Valor::object();
  for (int i = 0; i < 120; ++i) {
    por_juego[texto("steam:", 100'000 + i * 7)] = entre(1, 20);
    exclusiones[texto("steam:", 100'000 + i * 5)] = Valor::array({"logs/", "shadercache/", "*.tmp"});
  }
  escribir("rozovaz.json", {{"carpeta", "/home/jugador/Copias de partidas"}, {"al_cerrar", true}, {"config", false},
                            {"copias_por_juego", 5}, {"copias_juego", por_juego}, {"exclusiones", exclusiones},
                            {"sin_auto", Valor::array({"steam:100007", "gog:100011"})}, {"carpeta_linux", "/home/jugador/Copias"}});
  Valor silenciados = Valor::array();
  for (int i = 0; i < 30; ++i)
    silenciados.push_back(texto("usuario", i));
  escribir("chat.json", {{"silenciados", silenciados}, {"teamspeak", true}, {"abrir_al_iniciar", false},
                         {"mantener_al_cerrar", true}, {"acoplado", false}});
  escribir("metricas.json", {{"rutas", true}, {"hardware", true}, {"pantallas", true}, {"perifericos", false}, {"red", true},
                             {"pais", true}, {"partidas", true}, {"bench", true}, {"aimqor", true}});
  Valor elementos = Valor::array();
  for (int i = 0; i < 40; ++i)
    elementos.push_back({{"id", texto("elemento", i)}, {"x", real(0, 1)}, {"y", real(0, 1)}, {"escala", real(0.5, 2)},
                         {"color", "#ff9000"}, {"visible", i % 3 != 0}, {"fuente", "JetBrains Mono"}});
  escribir("hud.json", {{"activo", true}, {"tecla", "F12"}, {"elementos", elementos}, {"opacidad", 0.85}});
  escribir("mirilla.json", {{"activa", true}, {"forma", "cruz"}, {"color", "#2ee6a0"}, {"grosor", 2}, {"largo", 8},
                            {"hueco", 3}, {"punto", true}, {"contorno", true}, {"codigo", "CSGO-abcde-fghij-klmno-pqrst-uvwxy"}});
  escribir("vividirov.json", {{"activo", true}, {"segundos", 60}, {"fps", 60}, {"calidad", "alta"}, {"carpeta", "/home/jugador/Vídeos/Clips"},
                              {"tecla", "Alt+F10"}, {"microfono", false}, {"codificador", "vaapi"}});
  Valor paneles = Valor::object();
  for (int i = 0; i < 12; ++i)
    paneles[texto("panel", i)] = {{"x", entre(0, 1800)}, {"y", entre(0, 1000)}, {"ancho", 320}, {"alto", 200}, {"visible", true}};
  escribir("paneles.json", paneles);
  Valor sueltos = Valor::array();
  for (int i = 0; i < 25; ++i)
    sueltos.push_back({{"id", texto("sinlauncher:00000000", 1000 + i)}, {"nombre", texto("Juego suelto ", i)},
                       {"exe", texto("/home/jugador/Juegos/Suelto", i) + "/juego.exe"}, {"carpeta", texto("/home/jugador/Juegos/Suelto", i)},
                       {"portada", nullptr}});
  escribir("sin_launcher.json", {{"juegos", sueltos}, {"carpetas", Valor::array({"/home/jugador/Juegos"})}, {"ignorados", Valor::array()}});
  // With a step of 3, every key is also a "steam:" game of horas.json: there that prefix falls on
  // multiples of 3, and the last one here, 100'897, is within its 2,000 games.
  Valor marcas = Valor::object();
  for (int i = 0; i < 300; ++i)
    marcas[texto("steam:", 100'000 + i * 3)] = {{"favorito", i % 4 == 0}, {"oculto", i % 17 == 0}, {"etiquetas", Valor::array({"rpg"})}};
  escribir("clasificados.json", {{"marcas", marcas}});
  escribir("bench_ajustes.json", {{"duracion", 60}, {"resoluciones", Valor::array({"1080p", "1440p", "4k"})}, {"avanzado", true}});
  escribir("aimqor_ajustes.json", {{"juego", "steam:730"}, {"sensibilidad", 1.25}, {"dpi", 800}, {"fov", 103}, {"volumen", 0.6}});
  escribir("contribuir.json", {{"activado", true}, {"instalacion", "0123456789abcdef0123456789abcdef"}, {"ultimo_envio", 1'796'000'000},
                               {"enviados", 412}});
  Valor interfaz = {{"tema", "medianoche"}, {"idioma", "es"}, {"ligero", false}, {"tiendasOcultas", Valor::array({"xbox"})},
                    {"ordenTiendas", Valor::array({"steam", "gog", "epic", "heroic", "lutris"})}, {"menuOculto", Valor::array()},
                    {"qorsArriba", true}};
  escribir("interfaz.json", interfaz);
}

// Needs datos from main. The order of the calls is part of the contents, since all the files draw
// from the same generator, starting with the settings.
void escribir_todo() {
  fs::create_directories(datos);
  escribir_ajustes();
  escribir("horas.json", horas());
  escribir("personajes.json", personajes());
  escribir("aimqor.json", aim());
  escribir("bench.json", banco(false));
  escribir("benchlab.json", banco(true));
}

// ---------------------------------------------------------------------------------------------------------
// The stand-in's process. Line orders in, one line out:
//   peticiones  -> "<count>" and the requests by endpoint since the last call; the log is cleared

[[noreturn]] void servir_doble(int entrada, int salida) {
  {
    // These live in an inner block so that they are destroyed before _exit, which runs no
    // destructors. _exit itself is used because this process is a fork: a normal exit would also
    // run the static destructors and flush the stdio buffers copied from the parent.
    doble::Autoridad ca;
    doble::DobleNube dbx(doble::Proveedor::dropbox, ca);
    std::FILE* in = ::fdopen(entrada, "r");
    std::FILE* out = ::fdopen(salida, "w");
    std::fprintf(out, "%s\n%s\n", ca.pem().c_str(), dbx.conectar_a().c_str());
    // A stream on a pipe is fully buffered, so without the flush the authority's certificate and
    // the address would stay here while the parent waits for them. The same holds for each answer
    // below.
    std::fflush(out);
    char orden_linea[4096];
    // Ends when the parent closes its end of the pipe, or dies, and fgets returns null. That is
    // how the child finishes, as there is no order for it.
    while (std::fgets(orden_linea, sizeof orden_linea, in)) {
      std::string orden(orden_linea, std::strcspn(orden_linea, "\n"));
      // An unknown order is still answered with one line, which keeps orders and answers paired.
      std::string respuesta = "?";
      if (orden == "peticiones") {
        // Groups equal requests by method, route and status, sorted by the map. Three requests
        // could give "3 | 1 GET /a 200 | 2 POST /b 200". The total goes first because peticiones()
        // reads the number from the start of the line.
        std::map<std::string, int> cuenta;
        const auto registro = dbx.registro();
        for (const auto& v : registro)
          ++cuenta[v.metodo + " " + v.ruta() + " " + std::to_string(v.estado)];
        respuesta = std::to_string(registro.size());
        for (const auto& [k, n] : cuenta)
          respuesta += " | " + std::to_string(n) + " " + k;
        dbx.limpiar_registro();
      }
      std::fprintf(out, "%s\n", respuesta.c_str());
      std::fflush(out);
    }
  }
  ::_exit(0);
}

// Assigned in main before any thread exists, asked through peticiones() and stopped at the end of
// main.
perf::DobleEnHijo doble_dbx;

// Counts the requests since the previous call, because the child clears its log with each answer.
// Calling it in between for any other purpose would take requests away from the next count. atoi
// stops at the first character that is not a digit, so "3 | 1 GET ..." gives 3.
int peticiones(std::string* detalle = nullptr) {
  const auto r = doble_dbx.preguntar("peticiones");
  if (detalle)
    *detalle = r;
  return std::atoi(r.c_str());
}

// ---------------------------------------------------------------------------------------------------------
// Our side, made ready: a drive connected, the welcome done, no choice pending, and the cycles that upload
// this computer's settings and play history run until one sends nothing.

void preparar_nuestro() {
  nube::Local estado = nube::estado_nube_inicial();
  estado.token = nube::Token{nube::Proveedor::dropbox, token, "renovar-prueba", 4'102'444'800};
  estado.equipo_id = "0123456789abcdef";
  if (auto r = nube::fijar_estado_nube(estado); !r) {
    std::fprintf(stderr, "no se pudo escribir nube.json: %s\n", r.error().c_str());
    std::exit(1);
  }
  if (!general::guardar_estado_config_nube(general::EstadoNube{})) {
    std::fprintf(stderr, "no se pudo escribir el estado de la configuración en la nube\n");
    std::exit(1);
  }
  // In place before the first cycle, so that the preparation and the timed cycles all see the same
  // instant and no time passes between them.
  app::fijar_reloj_configuracion({.dormir = {}, .ahora = [] { return ahora_fijo; }});
  int primeras = 0;
  // Each turn runs a cycle and asks how many requests it made, and the first silent one ends the
  // loop. The test for silence comes before the limit, so a fourth cycle that sends nothing is
  // still accepted.
  for (int ciclo = 1;; ++ciclo) {
    app::ciclo_configuracion();
    std::string detalle;
    const int n = peticiones(&detalle);
    if (ciclo == 1)
      primeras = n;
    std::printf("ciclo de preparación %d: %s\n", ciclo, detalle.c_str());
    if (n == 0)
      break;
    if (ciclo == 4) {
      std::fprintf(stderr, "el ciclo no se queda en reposo: sigue enviando tras 4 ciclos\n");
      std::exit(1);
    }
  }
  // A first cycle without requests also leaves the loop at once, but then the silence comes from
  // the cloud not being in use, and the benchmark would time a cycle that does much less.
  if (primeras == 0) {
    std::fprintf(stderr, "el primer ciclo no subió nada: la nube no está conectada\n");
    std::exit(1);
  }
  // What the cycle reads, each once, for jq: the settings, the page's settings, the play history, the drive's
  // connection and the cloud state.
  for (const auto* n : {"general.json", "rozovaz.json", "chat.json", "metricas.json", "hud.json", "mirilla.json",
                        "vividirov.json", "paneles.json", "sin_launcher.json", "clasificados.json", "bench_ajustes.json",
                        "aimqor_ajustes.json", "contribuir.json", "interfaz.json", "horas.json", "personajes.json",
                        "aimqor.json", "bench.json", "benchlab.json", "nube.json", "configuracion_nube.json"}) {
    // Checked after the cycles so that the two cloud state files exist and have their final size.
    // A name missing here would otherwise surface only later, as a failure of jq on a file it
    // cannot open.
    const auto ruta = datos / n;
    if (!fs::is_regular_file(ruta)) {
      std::fprintf(stderr, "falta %s\n", ruta.c_str());
      std::exit(1);
    }
    leidos.push_back(ruta);
    bytes_leidos += fs::file_size(ruta);
  }
}

// jq with its standard output on /dev/null.
bool correr_jq() {
  std::vector<std::string> args = {"jq", "-c", "."};
  for (const auto& r : leidos)
    args.push_back(r.string());
  std::vector<char*> argv;
  // The pointers are taken once args is complete: a push_back could move the strings and leave the
  // earlier pointers dangling. The list must end in a null pointer.
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t acciones;
  posix_spawn_file_actions_init(&acciones);
  // Applied in the child only, on descriptor 1. Standard error is left alone, so jq's own
  // complaints still reach the terminal.
  posix_spawn_file_actions_addopen(&acciones, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // Looks jq up in PATH and returns the error number directly instead of setting errno. A pid is
  // there to wait for only when it returns 0.
  const int e = posix_spawnp(&pid, "jq", &acciones, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&acciones);
  if (e != 0)
    return false;
  int estado = 0;
  ::waitpid(pid, &estado, 0);
  // jq leaves with a status other than 0 when a file cannot be read or parsed, so a partial read
  // does not count as a valid round.
  return WIFEXITED(estado) && WEXITSTATUS(estado) == 0;
}

// ---------------------------------------------------------------------------------------------------------
// Figures.

std::map<std::string, std::vector<double>> tiempos;
// Added up over all the timed cycles and used for the exit status of main. The detail beside it is
// kept only from the last cycle that sent something.
int peticiones_en_reposo = 0;
std::string detalle_reposo;

// Times f with its own clock and hands the figure to the library, which therefore needs
// UseManualTime. The same figures are kept in tiempos under the side's name, for the medians that
// main prints. When f returns false the round leaves no figure and the benchmark ends there,
// marked as failed.
template <class F>
void medir(benchmark::State& st, const std::string& lado, F&& f) {
  for (auto _ : st) {
    const auto t0 = Reloj::now();
    const bool bien = f();
    const auto t = std::chrono::duration<double>(Reloj::now() - t0).count();
    if (!bien) {
      st.SkipWithError((lado + " falló").c_str());
      return;
    }
    st.SetIterationTime(t);
    tiempos[lado].push_back(t);
  }
  // Both sides are credited with the same bytes, those of the files in leidos, so their
  // throughputs compare directly.
  st.SetBytesProcessed(static_cast<std::int64_t>(bytes_leidos * st.iterations()));
}

void BM_Ciclo(benchmark::State& st) {
  // Asking the child for its count is part of the timed body, so our figure includes one round
  // trip over the pipes as well as the cycle. The call also empties the log, so each round counts
  // only its own requests.
  medir(st, "nuestro", [] {
    app::ciclo_configuracion();
    std::string detalle;
    if (const int n = peticiones(&detalle); n > 0) {
      peticiones_en_reposo += n;
      detalle_reposo = detalle;
    }
    return true;
  });
}
void BM_Jq(benchmark::State& st) {
  medir(st, "jq", [] { return correr_jq(); });
}

// Fixing the iterations gives both sides the same number of samples and keeps the library from
// running trial rounds to choose a number, which would add their times to tiempos.
#define BANCO(f) BENCHMARK(f)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20)
BANCO(BM_Ciclo);
BANCO(BM_Jq);

using perf::mediana;

using perf::minimo;

}  // namespace

// The order matters: the fork comes before any thread, the environment before the first question
// about the data folder, the files before the first cycle, and the settled cycles before the
// benchmarks.
int main(int argc, char** argv) {
  perf::CarpetaBench trabajo("zidivur-bench-config");
  carpeta = trabajo.ruta();
  ::signal(SIGPIPE, SIG_IGN);
  // Before any thread: the stand-in's process is a plain copy of this one.
  doble_dbx = perf::arrancar_en_hijo(servir_doble);
  ::setenv("XDG_DATA_HOME", (carpeta / "datos").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (carpeta / "config").c_str(), 1);
  fs::create_directories(carpeta / "config");
  // Asked only after XDG_DATA_HOME points into the work folder. The program's own function gives
  // the path, so the files are written exactly where the cycles will look for them.
  const auto d = archivos::ruta_datos("general.json");
  if (!d) {
    std::fprintf(stderr, "sin carpeta de datos\n");
    return 1;
  }
  datos = d->parent_path();
  escribir_todo();
  preparar_nuestro();
  std::printf("%zu archivos, %.2f MiB en %s\n", leidos.size(), static_cast<double>(bytes_leidos) / (1 << 20),
              carpeta.c_str());
  for (const auto& r : leidos)
    std::printf("  %-22s %8.1f KiB\n", r.filename().c_str(), static_cast<double>(fs::file_size(r)) / 1024);

  benchmark::Initialize(&argc, argv);
  zidivur::perf::ConFallos informe;
  benchmark::RunSpecifiedBenchmarks(&informe);
  if (const auto estado = zidivur::perf::sin_figuras(informe))
    return *estado;
  benchmark::Shutdown();

  // operator[] creates an empty list for a side that did not run, for instance when a filter left
  // it out. The checks for a positive median keep such a side out of the table and out of the
  // ratio.
  const auto m = [](const std::string& n) { return mediana(tiempos[n]); };
  std::printf("\nmedianas (los más rápidos entre paréntesis):\n");
  for (const auto* lado : {"nuestro", "jq"})
    if (m(lado) > 0)
      std::printf("  %-8s %8.2f ms (%.2f ms) en %zu rondas\n", lado, m(lado) * 1e3, minimo(tiempos[lado]) * 1e3,
                  tiempos[lado].size());
  std::printf("peticiones al doble durante los ciclos en reposo: %d%s\n", peticiones_en_reposo,
              peticiones_en_reposo ? ("  ¡DEBERÍAN SER 0! " + detalle_reposo).c_str() : "");
  if (m("nuestro") > 0 && m("jq") > 0) {
    // With medians of 30 ms and 25 ms this prints 1.20, and 40 ms against 25 ms gives 1.60 and the
    // warning. Missing the goal only prints: the exit status depends on the requests alone.
    const double razon = m("nuestro") / m("jq");
    std::printf("nuestro / jq = %.2f (objetivo <= 1.5)%s; los más rápidos: %.2f\n", razon,
                razon > 1.5 ? "  FUERA DEL OBJETIVO" : "", minimo(tiempos["nuestro"]) / minimo(tiempos["jq"]));
  }
  doble_dbx.parar();
  return peticiones_en_reposo == 0 ? 0 : 1;
}
