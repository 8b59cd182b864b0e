/*
 * Jobs are closures passed through the queues of one shared Runtime, each queue with its own mutex
 * and condition variable. A fixed set of workers empties cola_, a pool that grows and shrinks
 * empties cola_b_, and one more thread watches timers_ and hands due jobs to the workers instead
 * of running them itself. Suspended coroutines come back through reanudar_en_trabajador, so they
 * continue on a worker. The first call to runtime() builds the object and starts its fixed
 * threads.
 */
#include "nucleo/tareas.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "nucleo/hilos.h"
#include "nucleo/reloj.h"

namespace zidivur::tareas {
namespace {

using namespace std::chrono_literals;
using Trabajo = std::function<void()>;

// Stops a job's exception here, so the calling loop goes on to its next job and the blocking loop
// still reaches the relock and the count that follow.
void ejecutar(Trabajo& t, std::string_view donde) {
  try {
    t();
  } catch (const std::exception& e) {
    hilos::avisar_fallo(donde, e.what());
  } catch (...) {
    hilos::avisar_fallo(donde, "excepción desconocida");
  }
}

// The runtime lives for the whole process and is never destroyed: its threads are detached and may
// still be running while static objects are torn down at exit.
class Runtime {
 public:
  Runtime() {
    // hardware_concurrency may return 0 when the number is unknown; the floor of 2 covers that.
    n_trabajadores_ = std::max(2u, std::thread::hardware_concurrency());
    for (std::size_t i = 0; i < n_trabajadores_; ++i)
      hilos::lanzar("tareas", [this] { bucle_trabajador(); });
    hilos::lanzar("temporizador", [this] { bucle_temporizador(); });
  }

  void lanzar(Trabajo t) {
    {
      std::lock_guard l(m_);
      cola_.push_back(std::move(t));
    }
    cv_.notify_one();
  }

  void bloqueante(Trabajo t) {
    bool crear = false;
    {
      std::lock_guard l(mb_);
      cola_b_.push_back(std::move(t));
      // libres_b_ counts the threads not running a job, those just being started included. With
      // one free and two jobs queued, 1 < 2 starts another; with two free, none starts.
      if (libres_b_ < cola_b_.size() && total_b_ < max_bloqueantes) {
        ++total_b_;
        // Counted before the thread exists, so another caller does not start one more for the same
        // job; a failed start takes both counts back.
        ++libres_b_;
        crear = true;
      }
    }
    if (crear && !hilos::lanzar("bloqueo", [this] { bucle_bloqueante(); })) {
      std::lock_guard l(mb_);
      --total_b_;
      --libres_b_;
    }
    cvb_.notify_one();
  }

  void temporizador(Duracion d, Trabajo t) {
    if (reloj::es_falso()) {
      // Fake time: sleep through the fake clock (instant) so tests never wait for real timers.
      bloqueante([this, d, t = std::move(t)]() mutable {
        reloj::dormir(d);
        lanzar(std::move(t));
      });
      return;
    }
    {
      std::lock_guard l(mt_);
      timers_.emplace(std::chrono::steady_clock::now() + d, std::move(t));
    }
    cvt_.notify_one();
  }

  std::size_t trabajadores() const { return n_trabajadores_; }
  std::size_t bloqueantes() {
    std::lock_guard l(mb_);
    return total_b_;
  }

 private:
  static constexpr std::size_t max_bloqueantes = 512;

  void bucle_trabajador() {
    while (true) {
      Trabajo t;
      {
        std::unique_lock l(m_);
        cv_.wait(l, [this] { return !cola_.empty(); });
        t = std::move(cola_.front());
        cola_.pop_front();
      }
      ejecutar(t, "tareas");
    }
  }

  void bucle_bloqueante() {
    std::unique_lock l(mb_);
    while (true) {
      // An idle thread leaves after 10 s, so a burst of blocking work does not keep its threads.
      if (!cvb_.wait_for(l, 10s, [this] { return !cola_b_.empty(); })) {
        // Both counts drop while mb_ is still held, so bloqueante cannot rely on a thread that is
        // leaving.
        --libres_b_;
        --total_b_;
        return;
      }
      Trabajo t = std::move(cola_b_.front());
      cola_b_.pop_front();
      --libres_b_;
      l.unlock();
      ejecutar(t, "bloqueo");
      l.lock();
      ++libres_b_;
    }
  }

  void bucle_temporizador() {
    std::unique_lock l(mt_);
    while (true) {
      if (timers_.empty()) {
        cvt_.wait(l);
        continue;
      }
      // The map is ordered by time, so the front is due next. An earlier timer added meanwhile
      // wakes the wait, and the loop reads the front again.
      const auto proximo = timers_.begin()->first;
      if (std::chrono::steady_clock::now() < proximo) {
        cvt_.wait_until(l, proximo);
        continue;
      }
      auto t = std::move(timers_.begin()->second);
      timers_.erase(timers_.begin());
      lanzar(std::move(t));
    }
  }

  std::size_t n_trabajadores_ = 0;
  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Trabajo> cola_;

  std::mutex mb_;
  std::condition_variable cvb_;
  std::deque<Trabajo> cola_b_;
  std::size_t total_b_ = 0;
  std::size_t libres_b_ = 0;

  std::mutex mt_;
  std::condition_variable cvt_;
  std::multimap<std::chrono::steady_clock::time_point, Trabajo> timers_;
};

Runtime& runtime() {
  static Runtime* r = new Runtime();
  return *r;
}

}  // namespace

void lanzar(std::function<void()> f) {
  runtime().lanzar(std::move(f));
}

void bloqueante(std::function<void()> f) {
  runtime().bloqueante(std::move(f));
}

void temporizador(Duracion d, std::function<void()> f) {
  runtime().temporizador(d, std::move(f));
}

std::size_t trabajadores() {
  return runtime().trabajadores();
}

std::size_t hilos_bloqueantes() {
  return runtime().bloqueantes();
}

void detalle::reanudar_en_trabajador(std::coroutine_handle<> h) {
  runtime().lanzar([h] { h.resume(); });
}

// correr catches what the task itself throws and passes it to its callback, so what arrives here
// comes from outside those try blocks, such as the callback throwing.
void detalle::Suelta::promise_type::unhandled_exception() {
  hilos::avisar_fallo("tareas", "excepción en una tarea suelta");
}

}  // namespace zidivur::tareas
