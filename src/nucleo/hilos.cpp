#include "nucleo/hilos.h"

#include <pthread.h>

#include <atomic>
#include <exception>
#include <iostream>
#include <memory>

namespace zidivur::hilos {
namespace {

std::atomic<AvisoFallo> aviso_fallo{nullptr};

struct Arranque {
  std::string nombre;
  std::function<void()> cuerpo;
  bool correcto = false;
};

void* principal(void* p) {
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
  a.release();  // the thread owns it now
  return true;
}

bool ejecutar_y_esperar(std::string nombre, std::function<void()> cuerpo, std::size_t pila) {
  Arranque a{std::move(nombre), std::move(cuerpo)};
  pthread_t hilo;
  if (!crear(hilo, pila, false, principal, &a))
    return false;
  ::pthread_join(hilo, nullptr);
  return a.correcto;
}

void fijar_aviso_fallo(AvisoFallo aviso) {
  aviso_fallo.store(aviso);
}

void avisar_fallo(std::string_view donde, std::string_view mensaje) {
  std::cerr << "[hilos] " << donde << ": " << mensaje << '\n';
  if (auto aviso = aviso_fallo.load())
    aviso(donde, mensaje);
}

}  // namespace zidivur::hilos
