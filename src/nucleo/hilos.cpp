/*
 * Runs functions on named pthreads and stops every exception at the thread's top, where it is
 * reported. All threads start through `crear` and run `principal`; what differs is who owns the
 * `Arranque`: a detached thread frees its own, a joined one borrows it until the join. `Cola`
 * builds on `lanzar`, with its counters and pending jobs guarded by one mutex.
 */
#include "nucleo/hilos.h"

#include <pthread.h>

#include <atomic>
#include <exception>
#include <iostream>
#include <memory>

namespace zidivur::hilos {
namespace {

// Atomic because the hook can be replaced while other threads report failures.
std::atomic<AvisoFallo> aviso_fallo{nullptr};

struct Arranque {
  std::string nombre;
  std::function<void()> cuerpo;
  // Written by the thread and read only after the join, so it needs no lock.
  bool correcto = false;
};

void* principal(void* p) {
  // The name is cut to 15 bytes because Linux refuses longer ones.
  auto* a = static_cast<Arranque*>(p);
  ::pthread_setname_np(::pthread_self(), a->nombre.substr(0, 15).c_str());
  try {
    a->cuerpo();
    a->correcto = true;
  } catch (const std::exception& e) {
    avisar_fallo(a->nombre, e.what());
  } catch (...) {
    avisar_fallo(a->nombre, "excepción desconocida");
  }
  return nullptr;
}

void* principal_separado(void* p) {
  std::unique_ptr<Arranque> a(static_cast<Arranque*>(p));
  principal(a.get());
  return nullptr;
}

// On false no thread exists and `a` still belongs to the caller.
bool crear(pthread_t& hilo, std::size_t pila, bool separado, void* (*f)(void*), Arranque* a) {
  pthread_attr_t attr;
  if (::pthread_attr_init(&attr) != 0)
    return false;
  ::pthread_attr_setstacksize(&attr, pila);
  if (separado)
    ::pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  const bool bien = ::pthread_create(&hilo, &attr, f, a) == 0;
  ::pthread_attr_destroy(&attr);
  return bien;
}

}  // namespace

bool lanzar(std::string nombre, std::function<void()> cuerpo, std::size_t pila) {
  auto a = std::make_unique<Arranque>(Arranque{std::move(nombre), std::move(cuerpo)});
  pthread_t hilo;
  if (!crear(hilo, pila, true, principal_separado, a.get()))
    return false;
  // Only lets go of the pointer, without touching the object, which a quick thread may already
  // have deleted.
  a.release();  // the thread owns it now
  return true;
}

bool ejecutar_y_esperar(std::string nombre, std::function<void()> cuerpo, std::size_t pila) {
  // Can live on this stack because the join below outlasts the thread's use of it.
  Arranque a{std::move(nombre), std::move(cuerpo)};
  pthread_t hilo;
  if (!crear(hilo, pila, false, principal, &a))
    return false;
  ::pthread_join(hilo, nullptr);
  return a.correcto;
}

struct Unible::Estado {
  Arranque a;
  pthread_t hilo{};
  // Means started and not yet joined: even after the body has ended, `unir` must run before
  // another `iniciar`.
  bool activo = false;
};

Unible::Unible() : e_(new Estado) {}

Unible::~Unible() {
  // The join comes first because the thread still uses the `Arranque` inside `e_`.
  unir();
  delete e_;
}

bool Unible::iniciar(std::string nombre, std::function<void()> cuerpo, std::size_t pila) {
  if (e_->activo)
    return false;
  e_->a = Arranque{std::move(nombre), std::move(cuerpo)};
  e_->activo = crear(e_->hilo, pila, false, principal, &e_->a);
  return e_->activo;
}

void Unible::unir() {
  if (!e_->activo)
    return;
  ::pthread_join(e_->hilo, nullptr);
  e_->activo = false;
}

Cola::Cola(std::string nombre, std::size_t hilos) : nombre_(std::move(nombre)), maximo_(hilos < 1 ? 1 : hilos) {}

void Cola::poner(std::function<void()> trabajo) {
  bool crear_hilo = false;
  {
    std::lock_guard l(m_);
    pendientes_.push_back(std::move(trabajo));
    // One more thread when the jobs waiting outnumber the idle threads, up to the maximum.
    if (hilos_ < maximo_ && pendientes_.size() > hilos_ - ocupados_) {
      // Counted under the lock, before the thread exists, so that other callers already see it as
      // idle. With 2 threads, both busy, one waiting job (1 > 0) asks for a third.
      ++hilos_;
      crear_hilo = true;
    }
  }
  hay_trabajo_.notify_one();
  if (crear_hilo && !lanzar(nombre_, [this] { atender(); })) {
    std::lock_guard l(m_);
    // Taking the count back lets a later `poner` try again; the job stays in the queue.
    --hilos_;
    if (hilos_ == 0)
      avisar_fallo(nombre_, "no se pudo crear el hilo de la cola");
  }
}

void Cola::esperar_vacia() {
  std::unique_lock l(m_);
  // Both tests are needed, since a running job has already left `pendientes_`. Jobs put during the
  // wait prolong it.
  vacia_.wait(l, [this] { return pendientes_.empty() && ocupados_ == 0; });
}

void Cola::atender() {
  std::unique_lock l(m_);
  for (;;) {
    hay_trabajo_.wait(l, [this] { return !pendientes_.empty(); });
    auto trabajo = std::move(pendientes_.front());
    pendientes_.pop_front();
    // Raised before unlocking, or `esperar_vacia` could find the queue empty with this job still
    // to run.
    ++ocupados_;
    l.unlock();
    try {
      trabajo();
    } catch (const std::exception& e) {
      avisar_fallo(nombre_, e.what());
    } catch (...) {
      avisar_fallo(nombre_, "excepción desconocida");
    }
    // Destroys what the job captured before it counts as ended, and outside the lock, so a
    // destructor there may call `poner`.
    trabajo = nullptr;
    l.lock();
    --ocupados_;
    if (pendientes_.empty() && ocupados_ == 0)
      vacia_.notify_all();
  }
}

void fijar_aviso_fallo(AvisoFallo aviso) {
  aviso_fallo.store(aviso);
}

void avisar_fallo(std::string_view donde, std::string_view mensaje) {
  std::cerr << "[hilos] " << donde << ": " << mensaje << '\n';
  // Loaded once, so the pointer tested is the one called.
  if (auto aviso = aviso_fallo.load())
    aviso(donde, mensaje);
}

}  // namespace zidivur::hilos
