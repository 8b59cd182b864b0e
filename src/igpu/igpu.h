// Graphics names: the common form of a hardware name, whether a graphics name is integrated in the processor,
// and the real integrated model deduced from the processor's model number (the system reports integrated
// graphics as "AMD Radeon Graphics" or "Intel UHD Graphics", which say nothing of their power). Pure
// functions, any thread; the expressions behind them are compiled once per process and shared.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zidivur::igpu {

// Lower case, "(r)", "(tm)", "®" and "™" made blanks, words joined by single blanks.
// «Intel(R) Core(TM) i7-8750H» → «intel core i7-8750h».
std::string normalizar_nombre_hw(std::string_view nombre);

// The name denotes graphics built into the processor ("AMD Radeon Graphics", "AMD Radeon 780M", "Intel UHD
// Graphics 630"), not a card (a Radeon RX, an Arc A770, any GeForce).
bool marca_grafica(std::string_view gpu);

// The integrated model behind a generic integrated name, read from the processor's model («AMD Radeon
// Graphics» with «AMD Ryzen 7 7840HS» → «AMD Radeon 780M»); any other name, or a processor the tables do not
// know, gives the graphics name unchanged.
std::string grafica_integrada_de_cpu(std::string_view gpu, std::string_view cpu);

// "Intel " + name + " (" + units + " EU)": «Intel UHD Graphics (24 EU)».
std::string formatear_igpu_intel(std::string_view nombre, std::uint32_t unidades);
// "AMD Radeon Vega " + n.
std::string formatear_vega(int n);

// --- Whether two machines have the same hardware ---------------------------------------------------------

// The same letters and digits in the same order, each lower-cased, everything else left out: «GeForce
// RTX-4090» and «geforce rtx 4090» are equal. Letters and digits are Unicode's (alphabetic, numeric).
bool iguales_alfanumericos(std::string_view a, std::string_view b);

// Whether a recorded session (its graphics and processor names) was made on a machine with these: its
// graphics, made specific from its processor, must equal `gpu` when there is any, and its processor `cpu`
// when it names one.
bool coincide_equipo(std::string_view gpu_sesion, std::string_view cpu_sesion, std::string_view gpu,
                     std::string_view cpu);
// The same for any record with the two names (a stored session, a community row).
template <class Registro>
bool coincide_equipo(const Registro& r, std::string_view gpu, std::string_view cpu) {
  return coincide_equipo(r.gpu, r.cpu, gpu, cpu);
}

// --- The two model tables, for tests ---------------------------------------------------------------------

// What a table says of a model: it has no row for it, the processor has no integrated graphics, or its name.
enum class Hallazgo { sin_fila, sin_grafica, nombre };
struct Igpu {
  Hallazgo hallazgo = Hallazgo::sin_fila;
  std::string nombre;  // only with Hallazgo::nombre
  bool operator==(const Igpu&) const = default;
};

// Intel Core i3/i5/i7/i9: the tier (3, 5, 7 or 9), the model's four or five digits and its lower-case
// suffix («7», «8750», «h»).
Igpu identificar_igpu(std::uint32_t nivel, std::string_view digitos, std::string_view sufijo);
// AMD Ryzen 3/5/7/9: the four-digit model number and its lower-case suffix (7840, «hs»).
Igpu igpu_amd(std::uint32_t modelo, std::string_view sufijo);

}  // namespace zidivur::igpu
