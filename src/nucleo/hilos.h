// Named background threads: detached, with a chosen stack, and nothing thrown ever escapes them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace zidivur::hilos {

inline constexpr std::size_t pila_por_defecto = 2 * 1024 * 1024;

// Any thread. Starts `cuerpo` on a detached thread named `nombre` (the system shows its first 15 bytes).
// False when the thread could not be started. An exception that leaves `cuerpo` is reported on standard
// error as "[hilos] <nombre>: <motivo>" and handed to the failure hook.
bool lanzar(std::string nombre, std::function<void()> cuerpo, std::size_t pila = pila_por_defecto);

// Blocks: runs `cuerpo` on a new thread with the given stack and waits for it. False when the thread
// could not start or `cuerpo` threw (reported as above).
bool ejecutar_y_esperar(std::string nombre, std::function<void()> cuerpo, std::size_t pila);

// Called with the thread's name and the message of every exception caught at a thread's top; the
// failure reports install theirs at start-up. Any thread; the hook must not throw.
using AvisoFallo = void (*)(std::string_view hilo, std::string_view mensaje);
void fijar_aviso_fallo(AvisoFallo aviso);

// Reports a failure caught at the top of some other loop (the task runtime, GLib callbacks).
void avisar_fallo(std::string_view donde, std::string_view mensaje);

}  // namespace zidivur::hilos
