// The only code that reads or writes "hw.json" and "paneles.json".
#include <iostream>
#include <mutex>

#include "hw/hw.h"
#include "nucleo/archivos.h"
#include "nucleo/tr.h"

namespace zidivur::hw {
namespace {

// The function-local static is built on first use, and the language makes that safe when several
// threads arrive at once.
std::mutex& cerrojo_paneles() {
  static std::mutex m;
  return m;
}

std::optional<std::filesystem::path> ruta_paneles() {
  return archivos::ruta_datos("paneles.json");
}

// Under the panels' lock.
Paneles leer_paneles_en(const std::filesystem::path& ruta) {
  return archivos::leer_con_regla<Paneles>(ruta, leer_texto_paneles, Paneles{}).value_or(Paneles{});
}

}  // namespace

std::optional<std::filesystem::path> ruta_hw_json() {
  return archivos::ruta_datos("hw.json");
}

Protegido<std::optional<Hw>>& slot_hw() {
  static Protegido<std::optional<Hw>> slot;
  return slot;
}

std::optional<Hw> hw_guardado() {
  // Taken over after a failure inside: the slot holds a plain copy, usable whatever the holder was doing.
  auto slot = slot_hw().tomar();
  // Only a successful read fills the slot. With no usable file it stays empty, so the next call
  // tries the disk again.
  if (!*slot)
    if (const auto ruta = ruta_hw_json())
      *slot = archivos::leer_con_regla<Hw>(*ruta, leer_hw, std::nullopt);
  return *slot;
}

// Takes no lock itself: the caller must already hold the slot.
bool escribir_hw_json(const Hw& hw) {
  const auto ruta = ruta_hw_json();
  if (ruta && archivos::escribir_atomico(*ruta, texto_indentado(hw)))
    return true;
  std::cerr << "[hw] no se pudo escribir " << (ruta ? ruta->string() : std::string("hw.json")) << '\n';
  return false;
}

Paneles leer_paneles() {
  std::lock_guard l(cerrojo_paneles());
  const auto ruta = ruta_paneles();
  return ruta ? leer_paneles_en(*ruta) : Paneles{};
}

// The lock is held from the read to the write, so two concurrent changes cannot overwrite each
// other. `cambio` runs inside it and must not call leer_paneles or this function, because the
// mutex is not recursive.
Resultado<void> modificar_paneles(const std::function<bool(Paneles&)>& cambio) {
  std::lock_guard l(cerrojo_paneles());
  const auto ruta = ruta_paneles();
  if (!ruta)
    return fallo(std::string(tr("No se pudieron guardar los cambios en el disco.")));
  auto paneles = leer_paneles_en(*ruta);
  // Declining to write counts as success, not as a failure.
  if (!cambio(paneles))
    return {};
  if (!archivos::escribir_atomico(*ruta, texto_paneles(paneles)))
    return fallo(std::string(tr("No se pudieron guardar los cambios en el disco.")));
  return {};
}

}  // namespace zidivur::hw
