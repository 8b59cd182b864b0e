// The lab history, "benchlab.json": the stored lab runs, newest first, with the best run of each pair of
// test versions marked. Sole owner of the file; every read-change-write holds bloqueo_bench.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/archivo.h"
#include "bench/piezas.h"
#include "nucleo/resultado.h"

namespace zidivur::bench {

struct Puntos {
  std::optional<std::uint32_t> total;
  std::optional<std::uint32_t> cpu;
  std::optional<std::uint32_t> ram;
  std::optional<std::uint32_t> gpu;
  bool operator==(const Puntos&) const = default;
};
ZIDIVUR_REGISTRO_BENCH(Puntos, total, cpu, ram, gpu)

struct Dato {
  std::string id;  // "cpu.todos", "ram.lectura", …
  double valor = 0;
  float ruido = 0;
  std::string unidad;
  bool menos_mejor = false;
  bool operator==(const Dato&) const = default;
};
ZIDIVUR_REGISTRO_BENCH(Dato, id, valor, ruido, unidad, menos_mejor)

struct NucleoLab {
  std::uint32_t n = 0;
  std::uint8_t clase = 0;
  float puntos = 0;
  std::optional<std::uint32_t> mhz;
  bool operator==(const NucleoLab&) const = default;
};
ZIDIVUR_REGISTRO_BENCH(NucleoLab, n, clase, puntos, mhz)

struct GpuRes {
  std::string id;
  float fps = 0;
  float fps_1 = 0;
  std::optional<float> fps_01;
  std::optional<std::uint32_t> mhz;
  std::optional<float> vatios;
  bool operator==(const GpuRes&) const = default;
};
ZIDIVUR_REGISTRO_BENCH(GpuRes, id, fps, fps_1, fps_01, mhz, vatios)

struct Lab {
  std::uint64_t fecha = 0;  // Unix seconds; identifies the run for the commands
  std::uint32_t version = 0;
  std::uint32_t version_gpu = 0;
  std::string zidivur;
  std::string etiqueta;
  std::uint32_t repeticiones = 0;
  std::string cpu_modelo;
  std::string gpu_modelo;
  std::uint64_t hilos = 0;
  std::string ram_texto;
  std::optional<Piezas> piezas;
  std::string instrucciones;
  Puntos puntos;
  std::vector<Dato> datos;
  std::vector<PuntoCurva> escalado;
  std::vector<NucleoLab> nucleos;
  std::vector<std::vector<float>> entre_nucleos;
  std::vector<PuntoCurva> curva;
  std::vector<PuntoCurva> ancho_hilos;
  std::vector<GpuRes> gpu;
  std::vector<PuntoCurva> curva_gpu;
  std::vector<ParTextos> ajustes;
  std::vector<Aviso> avisos;
  bool valida = false;
  bool enviada = false;
  bool no_mejora = false;
  bool mejor = false;  // recomputed on every read
  bool operator==(const Lab&) const = default;
};
ZIDIVUR_REGISTRO_BENCH(Lab, fecha, version, version_gpu, zidivur, etiqueta, repeticiones, cpu_modelo, gpu_modelo,
                       hilos, ram_texto, piezas, instrucciones, puntos, datos, escalado, nucleos, entre_nucleos,
                       curva, ancho_hilos, gpu, curva_gpu, ajustes, avisos, valida, enviada, no_mejora, mejor)

inline constexpr std::size_t maximo_historial_lab = 50;

// The data folder's "benchlab.json"; nothing without a data folder.
std::optional<std::filesystem::path> ruta_historial_lab();

// Pure. The file's text to its runs: a JSON array of runs and nothing else; any value of the wrong kind, a
// repeated key, a number out of range or null where the field is not optional refuses the whole text.
Resultado<std::vector<Lab>> historial_lab_de_texto(std::string_view texto);
// Pure. One run from a JSON value by the same rules.
Resultado<Lab> lab_de_json(const json::Valor& j);
// Pure. The file's exact text: two-space indentation, every key, "[]" for no runs, no final line feed.
std::string texto_historial_lab(const std::vector<Lab>& runs);

// Any thread; blocks. The runs in file order with `mejor` recomputed; empty without a data folder or a
// file. A file that exists but cannot be read or parsed is moved aside (".dañado", its bytes exact) and
// gives an empty list; a folder in its place is left there.
std::vector<Lab> leer_historial_lab();
Lectura<std::vector<Lab>> leer_historial_lab_con(SiIlegible si_ilegible);

// Any thread; blocks. The whole file replaced by the list through the atomic write; false when nothing
// was written (no data folder, or the write failed: the file is then as it was).
bool guardar_historial_lab(const std::vector<Lab>& runs);

// `mejor` on the first valid run with a total of each (version, version_gpu) whose total no later run
// beats strictly; false on every other run.
void marcar_mejores_lab(std::vector<Lab>& runs);

// The same machine: equal processor and graphics models and memory type (bytes exact), memory size and
// laptop flag.
bool mismo_equipo(const Piezas& a, const Piezas& b);

// Any thread; blocks. Every change of the history: under bloqueo_bench, read, `cambiar` in memory, write.
// Fails, and writes nothing, when the file exists but cannot be used and is left where it is (a folder in
// its place, or SiIlegible::dejar), or when `cambiar` throws (the exception goes on to the caller); fails
// with "No se pudieron guardar los cambios en el disco." when the write fails, the file then as it was.
Resultado<void> modificar_historial_lab(SiIlegible si_ilegible, const std::function<void(std::vector<Lab>&)>& cambiar);

// The lab run's storing step: the run at the front, the list cut to its first 50.
Resultado<void> guardar_lab_nuevo(Lab run);

}  // namespace zidivur::bench
