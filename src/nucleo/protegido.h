// Shared state behind a mutex that remembers a failure inside it, so later holders can refuse to trust it.
#pragma once

#include <exception>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

#include "nucleo/resultado.h"

namespace zidivur {

inline constexpr const char* texto_envenenado = "poisoned lock: another task failed inside";

template <class T>
class Protegido {
 public:
  Protegido() = default;
  explicit Protegido(T valor) : valor_(std::move(valor)) {}

  // Holds the lock while alive. Leaving its scope by an exception poisons the state.
  class Guardia {
   public:
    T& operator*() const { return dueno_->valor_; }
    T* operator->() const { return &dueno_->valor_; }
    ~Guardia() {
      if (candado_.owns_lock() && std::uncaught_exceptions() > excepciones_)
        dueno_->envenenado_ = true;
    }
    Guardia(Guardia&&) noexcept = default;

   private:
    friend class Protegido;
    explicit Guardia(Protegido* dueno)
        : dueno_(dueno), candado_(dueno->m_), excepciones_(std::uncaught_exceptions()) {}
    Protegido* dueno_;
    std::unique_lock<std::mutex> candado_;
    int excepciones_;
  };

  // Blocks until the lock is free. Fails with texto_envenenado once a holder has failed inside.
  Resultado<Guardia> bloquear() {
    Guardia g(this);
    if (envenenado_)
      return fallo(texto_envenenado);
    return Resultado<Guardia>(std::in_place, std::move(g));
  }

  // Blocks until the lock is free and takes it even after a holder failed inside: for state whose owner
  // knows it stays usable after such a failure (a sampler's counters, a copy kept between calls).
  Guardia tomar() { return Guardia(this); }

  // Runs f(T&) under the lock. An exception from f poisons the state and goes on to the caller.
  template <class F>
  auto con(F&& f) -> Resultado<std::invoke_result_t<F, T&>> {
    using R = std::invoke_result_t<F, T&>;
    auto g = bloquear();
    if (!g)
      return std::unexpected(g.error());
    if constexpr (std::is_void_v<R>) {
      std::forward<F>(f)(**g);
      return {};
    } else {
      return std::forward<F>(f)(**g);
    }
  }

  // Whether a holder failed inside; reading it takes the lock.
  bool envenenado() {
    std::lock_guard l(m_);
    return envenenado_;
  }

 private:
  std::mutex m_;
  bool envenenado_ = false;
  T valor_{};
};

}  // namespace zidivur
