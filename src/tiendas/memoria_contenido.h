// What was derived from another program's file, kept beside the very bytes it came from. Each scan still
// reads the file whole; only when its bytes are exactly those met last time at that path is the derived
// value taken again instead of parsing them anew. Nothing can be stale: any change of a byte parses again.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "nucleo/ajenos.h"
#include "nucleo/texto.h"

namespace zidivur::tiendas {

// Every memory of parsed files, so that a restart can be imitated (benchmarks of a first scan).
class MemoriaOlvidable {
 public:
  virtual void olvidar() = 0;
  static void olvidar_todas() {
    std::lock_guard l(registro_m());
    for (auto* m : registro())
      m->olvidar();
  }

 protected:
  MemoriaOlvidable() {
    std::lock_guard l(registro_m());
    registro().push_back(this);
  }
  ~MemoriaOlvidable() {
    std::lock_guard l(registro_m());
    std::erase(registro(), this);
  }

 private:
  static std::vector<MemoriaOlvidable*>& registro() {
    static std::vector<MemoriaOlvidable*> r;
    return r;
  }
  static std::mutex& registro_m() {
    static std::mutex m;
    return m;
  }
};

template <class T>
class MemoriaContenido final : public MemoriaOlvidable {
 public:
  // The value for the file's current bytes: derivar(text) is called, outside the lock, only when the bytes
  // differ from the remembered ones (or nothing is remembered). Nothing when the file cannot be read or is not
  // UTF-8 text; derivar answers nothing for text it cannot use, and that answer is remembered too.
  template <class F>
  std::optional<std::shared_ptr<const T>> obtener(const std::filesystem::path& ruta, F&& derivar) {
    auto bytes = ajenos::leer_bytes(ruta, ajenos::limite_texto);
    if (!bytes)
      return std::nullopt;
    const auto clave = ruta.native();
    {
      std::lock_guard l(m_);
      if (const auto it = por_ruta_.find(clave); it != por_ruta_.end() && it->second.bytes == *bytes)
        return it->second.valor;
    }
    // Remembered bytes were checked when they were first met; new ones are checked now.
    if (!texto::utf8_valido(*bytes))
      return std::nullopt;
    std::shared_ptr<const T> valor = derivar(std::string_view(*bytes));
    std::lock_guard l(m_);
    // A handful of files per store; paths that come and go (tests, moved folders) must not pile up.
    if (por_ruta_.size() >= maximo && !por_ruta_.contains(clave))
      por_ruta_.clear();
    por_ruta_.insert_or_assign(clave, Recordado{std::move(*bytes), valor});
    return valor;
  }

  void olvidar() override {
    std::lock_guard l(m_);
    por_ruta_.clear();
  }

 private:
  static constexpr std::size_t maximo = 64;
  struct Recordado {
    std::string bytes;
    std::shared_ptr<const T> valor;  // null: the text gave nothing usable
  };
  std::mutex m_;
  std::unordered_map<std::string, Recordado> por_ruta_;
};

}  // namespace zidivur::tiendas
