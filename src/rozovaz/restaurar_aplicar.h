// Putting a copy archive back where its parts came from, and the two runs of the registry program that a
// restore and a slot switch need (import and delete, through the game's own Wine).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/resultado.h"
#include "rozovaz/copias.h"
#include "ubicaciones/seguro.h"

namespace zidivur::rozovaz {

struct OpcionesAplicar {
  ubicaciones::DestinosDelJuego destinos;  // where this game's saves may go
  std::optional<Registro> registro{};      // the game's Wine and prefix; none: registry parts cannot be imported
  unsigned hilos = 0;                      // decompression threads; 0: one per core
  bool* cambio = nullptr;                  // set once a live save was replaced or a registry file imported
  std::vector<std::string>* omitidos = nullptr;  // gets each file left out, "<path> (<reason>)", for the user
};

// What applying an archive will do, decided before anything is written.
struct PlanAplicacion {
  struct Archivo {
    std::uint64_t entrada = 0;
    std::filesystem::path destino;
  };
  struct Clave {
    std::uint64_t entrada = 0;
    std::string numero;  // the part number as the entry's name writes it
    std::string clave;   // the part's key
  };
  std::vector<std::filesystem::path> carpetas;  // made in order, parents first
  std::vector<Archivo> archivos;                // one per destination, the archive's last entry for it
  std::vector<Clave> claves;                    // registry files, in entry order
  struct Omitido {
    std::filesystem::path destino;
    std::string motivo;  // translated
  };
  std::vector<Omitido> omitidos;                // files left out, with why
};

// "<path> (<reason>)": how a file left out is told to the user and to the log.
std::string texto_omitido(const PlanAplicacion::Omitido& o);

// Any thread; pure but for reading the registry entries (each at most 64 MiB) and the environment. Checks
// the index's destinations and every entry's name; the refusal message, or the plan. `copias` is the
// copies folder, where no archive or slots journal is ever restored.
Resultado<PlanAplicacion> planificar_aplicacion(const ZipLeido& zip, const Indice& indice,
                                                const ubicaciones::DestinosDelJuego& destinos,
                                                const std::filesystem::path& copias);

// Any thread; looks at the disk. Nothing when no part of the index would be written through a symbolic
// link below the game's own place that holds it (a link in the save folder may point anywhere); else the
// refusal naming the link. The place itself may be a link: that is where the user keeps those saves.
std::optional<std::string> comprobar_enlaces(const Indice& indice, const ubicaciones::DestinosDelJuego& destinos);

// Blocking; the caller holds bloqueo_operaciones. Removes what a restore or slot switch cut short left
// staged (files ending in ".corvalen-parcial") under these save paths: a folder's whole tree (links are not
// followed), beside a file. Keys are skipped. Failures are ignored.
void quitar_restos_parciales(const std::vector<std::string>& rutas);

// The part number of an entry: an optional "+", then decimal digits, below `partes`; else nothing.
std::optional<std::uint64_t> numero_de_parte(std::string_view texto, std::uint64_t partes);

// A registry file's bytes (UTF-16LE with its mark, else UTF-8) name only the expected key (long form, upper
// case) and keys below it.
bool registro_solo_de(std::string_view bytes, std::string_view clave_esperada);

// Blocking; the caller holds bloqueo_operaciones. Puts the archive's parts in place: every file is first
// decompressed beside its target (".corvalen-parcial", in parallel), the staged files are made durable by
// one sync per file system, then renamed over their targets in archive order and their folders synced;
// registry files are imported last. A refusal or a failure while staging changes no live file. Nothing
// on success; else the message.
std::optional<std::string> aplicar_copia(const std::filesystem::path& archivo, const OpcionesAplicar& opciones);

// Blocking. "reg import" of a registry file into the game's prefix; nothing, or the message.
std::optional<std::string> importar_registro(const std::filesystem::path& archivo, const std::optional<Registro>& registro);
// Blocking. Checks the key, then "reg delete <long key> /f" in the game's prefix; nothing, or the message.
std::optional<std::string> borrar_clave_registro(std::string_view clave, const std::optional<Registro>& registro);

}  // namespace zidivur::rozovaz
