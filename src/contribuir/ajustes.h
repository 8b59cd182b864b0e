// The contribution settings ("contribuir.json": the master switch, the installation's anonymous id and the
// send cycle's bookkeeping) and the consent switches ("metricas.json"), both in the data folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <functional>
#include <string>
#include <vector>

#include "nucleo/json.h"
#include "nucleo/resultado.h"

namespace zidivur::contribuir {

struct Ajustes {
  bool activado = false;
  std::string instalacion;           // 32 lower-case hex digits, or empty
  std::vector<std::string> huellas;  // oldest first, at most 5000
  std::uint64_t ultimo_intento = 0;
  std::uint64_t ultimo_error = 0;
  std::string ultimo_envio;
  std::string hw_huella;
  std::uint64_t hw_enviado = 0;
  std::uint64_t red_enviada = 0;
  std::uint32_t formato = 0;
  std::string motivo_error;
  std::string motivo_fecha;

  bool operator==(const Ajustes&) const = default;
};
ZIDIVUR_REGISTRO(Ajustes, activado, instalacion, huellas, ultimo_intento, ultimo_error, ultimo_envio, hw_huella,
                 hw_enviado, red_enviada, formato, motivo_error, motivo_fecha)

// Pure. The settings of a file's text: missing or mistyped members take their defaults; not a JSON object
// (or nested deeper than 64): an error text.
Resultado<Ajustes> leer_ajustes(std::string_view texto);
// Pure. All twelve keys in order, two-space indentation.
std::string escribir_ajustes(const Ajustes& a);

// Any thread. A copy of the settings; the first call reads the file (up to 450 ms of retries), later calls
// use the process-wide copy (read again only when the data folder changed). A damaged or unreadable file is
// moved aside and the defaults are used (contributions off).
Ajustes contribuir_leer();
// Any thread. Writes the settings (atomically) and replaces the copy in memory even when the write failed;
// false when it failed.
bool guardar_ajustes_contribuir(const Ajustes& a);
// Forgets the copy in memory, so the next read goes to the file again (tests, a changed data folder).
void olvidar_ajustes_contribuir();
// Lifts the switch-offs kept in memory after a failed write (tests only: in the program they hold until
// exit or until a change reaches the disk).
void olvidar_topes();

// Any thread. 16 random bytes as 32 lower-case hexadecimal digits (empty when no randomness is available).
std::string hex_aleatorio();

// Any thread. A fresh random version-4 UUID: 32 lower-case hex digits in groups of 8-4-4-4-12 (empty when no
// randomness is available).
std::string nuevo_uuid();
// The installation id of a contribution settings file elsewhere (the uninstall survey's), when it holds one.
std::optional<std::string> instalacion_de(const std::filesystem::path& ruta);

// Any thread. The installation id, made (16 random bytes, hex) and stored when there is none yet; never
// replaced once made.
std::string id_instalacion();

// Any thread; blocks. Read, change and write under the settings' lock, so a change from elsewhere is never
// undone. A failed write fails with the translated message and leaves the copy in memory as the file is.
// Without a data folder the change lives in memory only.
Resultado<Ajustes> modificar_ajustes_contribuir(const std::function<void(Ajustes&)>& cambio);

// Switches contributions on or off; switching on makes the installation id when there is none. A failed
// write fails with a message for the user and leaves in force the most restrictive of the file and the
// request: a switch-off holds until exit (or a later switch-on that is written), a switch-on does not start.
Resultado<void> contribuir_activar(bool activo);
// Whether the user switched contributions on.
bool activado();

// The nine consent switches, one per kind of data.
struct Metricas {
  bool rutas = true;
  bool hardware = true;
  bool pantallas = true;
  bool perifericos = true;
  bool red = true;
  bool pais = true;
  bool partidas = true;
  bool bench = true;
  bool aimqor = true;

  bool operator==(const Metricas&) const = default;
};
ZIDIVUR_REGISTRO(Metricas, rutas, hardware, pantallas, perifericos, red, pais, partidas, bench, aimqor)

// Pure. An object (a missing key counts as true) or an array of the nine booleans in order; anything else
// is an error text.
Resultado<Metricas> leer_metricas(std::string_view texto);
std::string escribir_metricas(const Metricas& m);
// Pure. The switches the page sends: an object with all nine as booleans (other keys ignored). A missing or
// mistyped key is an error text, never a default: a switch the user did not set must not turn sharing on.
Resultado<Metricas> metricas_completas(const json::Valor& v);

// Any thread; reads the file on every call. Missing file or no data folder: all on. Unreadable after the
// retries: all off for this call. Damaged: moved aside, replaced by a file with all off, all off.
Metricas metricas_leer();
// Any thread. Writes the switches to the file atomically; fails, with a message for the user, when there
// is no data folder or the write failed (the file then keeps what it had, and every switch the change
// turned off reads as off in this process until a later change is written).
Resultado<void> guardar_metricas(const Metricas& m);

}  // namespace zidivur::contribuir
