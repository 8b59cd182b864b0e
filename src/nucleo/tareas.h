// The task runtime: a worker pool for asynchronous command bodies, a growable pool for blocking work
// (files, databases, network, child processes) and timers. Coroutines return Tarea<T>.
#pragma once

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace zidivur::tareas {

using Duracion = std::chrono::nanoseconds;

// Any thread. Returns at once; f runs on a worker thread.
void lanzar(std::function<void()> f);
// Any thread. Returns at once; f runs on the blocking pool, which grows while every thread is busy.
void bloqueante(std::function<void()> f);
// Any thread. Returns at once; f runs on a worker after d (with a fake clock: after the fake sleep).
void temporizador(Duracion d, std::function<void()> f);

// Thread counts, for diagnostics and tests.
std::size_t trabajadores();
std::size_t hilos_bloqueantes();

template <class T>
class Tarea;

namespace detalle {

template <class T>
struct Resultado {
  std::optional<T> valor;
  void return_value(T v) { valor.emplace(std::move(v)); }
  T tomar() { return std::move(*valor); }
};
template <>
struct Resultado<void> {
  void return_void() {}
  void tomar() {}
};

template <class T>
struct Promesa : Resultado<T> {
  std::exception_ptr error;
  std::coroutine_handle<> continuacion;

  Tarea<T> get_return_object();
  std::suspend_always initial_suspend() noexcept { return {}; }
  struct Final {
    bool await_ready() noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promesa> h) noexcept {
      auto c = h.promise().continuacion;
      return c ? c : std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };
  Final final_suspend() noexcept { return {}; }
  void unhandled_exception() { error = std::current_exception(); }
};

void reanudar_en_trabajador(std::coroutine_handle<> h);

}  // namespace detalle

// A lazy coroutine: it starts when awaited, or when handed to lanzar_tarea or bloquear_en.
template <class T>
class [[nodiscard]] Tarea {
 public:
  using promise_type = detalle::Promesa<T>;

  Tarea(Tarea&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Tarea& operator=(Tarea&& o) noexcept {
    if (this != &o) {
      if (h_)
        h_.destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  ~Tarea() {
    if (h_)
      h_.destroy();
  }

  bool await_ready() const noexcept { return false; }
  std::coroutine_handle<> await_suspend(std::coroutine_handle<> quien) noexcept {
    h_.promise().continuacion = quien;
    return h_;
  }
  T await_resume() {
    if (h_.promise().error)
      std::rethrow_exception(h_.promise().error);
    return h_.promise().tomar();
  }

 private:
  friend struct detalle::Promesa<T>;
  explicit Tarea(std::coroutine_handle<promise_type> h) : h_(h) {}
  std::coroutine_handle<promise_type> h_;
};

template <class T>
Tarea<T> detalle::Promesa<T>::get_return_object() {
  return Tarea<T>(std::coroutine_handle<Promesa>::from_promise(*this));
}

// co_await en_bloqueante(f): runs f on the blocking pool and resumes the coroutine on a worker.
template <class F>
auto en_bloqueante(F f) {
  using R = std::invoke_result_t<F&>;
  struct Espera {
    F f;
    std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> r{};
    std::exception_ptr error;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
      bloqueante([this, h] {
        try {
          if constexpr (std::is_void_v<R>)
            f();
          else
            r.emplace(f());
        } catch (...) {
          error = std::current_exception();
        }
        detalle::reanudar_en_trabajador(h);
      });
    }
    R await_resume() {
      if (error)
        std::rethrow_exception(error);
      if constexpr (!std::is_void_v<R>)
        return std::move(*r);
    }
  };
  return Espera{std::move(f), {}, {}};
}

// co_await esperar(d): resumes on a worker after d.
inline auto esperar(Duracion d) {
  struct Espera {
    Duracion d;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) {
      temporizador(d, [h] { h.resume(); });
    }
    void await_resume() const noexcept {}
  };
  return Espera{d};
}

namespace detalle {
struct Suelta {
  struct promise_type {
    Suelta get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception();
  };
  std::coroutine_handle<promise_type> h;
};

template <class T, class Fin>
Suelta correr(Tarea<T> t, Fin fin) {
  std::exception_ptr error;
  if constexpr (std::is_void_v<T>) {
    try {
      co_await std::move(t);
    } catch (...) {
      error = std::current_exception();
    }
    fin(error);
  } else {
    std::optional<T> valor;
    try {
      valor.emplace(co_await std::move(t));
    } catch (...) {
      error = std::current_exception();
    }
    fin(std::move(valor), error);
  }
}
}  // namespace detalle

// Any thread. Starts the task on a worker; `fin` receives its outcome there (for Tarea<void>:
// fin(std::exception_ptr); otherwise fin(std::optional<T>, std::exception_ptr)).
template <class T, class Fin>
void lanzar_tarea(Tarea<T> t, Fin fin) {
  auto s = detalle::correr(std::move(t), std::move(fin));
  detalle::reanudar_en_trabajador(s.h);
}

// Blocks the calling thread (never a worker) until the task ends; rethrows its exception.
template <class T>
T bloquear_en(Tarea<T> t);

}  // namespace zidivur::tareas

#include <future>

template <class T>
T zidivur::tareas::bloquear_en(Tarea<T> t) {
  std::promise<T> p;
  auto f = p.get_future();
  if constexpr (std::is_void_v<T>) {
    lanzar_tarea(std::move(t), [&p](std::exception_ptr e) {
      if (e)
        p.set_exception(e);
      else
        p.set_value();
    });
  } else {
    lanzar_tarea(std::move(t), [&p](std::optional<T> v, std::exception_ptr e) {
      if (e)
        p.set_exception(e);
      else
        p.set_value(std::move(*v));
    });
  }
  return f.get();
}
