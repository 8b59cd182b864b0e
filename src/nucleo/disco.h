// The file operations of every path that writes save data or its settings, behind one seam so that tests can
// make the disk fail (full, broken, refused, across devices, short writes) or the process die mid-write.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zidivur::disco {

// The kinds of call, for the test decorator's counters.
enum class Llamada : std::uint8_t {
  abrir,
  leer,
  escribir,
  sincronizar,
  renombrar,
  borrar,
  crear_carpeta,
  listar,
  cambiar_modo,
};
inline constexpr std::size_t numero_de_llamadas = 9;

// Any thread; each is the system call of the same meaning (errno set on failure) unless a test decorator is
// installed. Reads and writes repeat nothing: EINTR and short counts are the caller's business.
int abrir(const std::filesystem::path& ruta, int flags, mode_t modo = 0);
int abrir_en(int carpeta, const char* nombre, int flags, mode_t modo = 0);
ssize_t leer(int fd, void* datos, std::size_t n);
ssize_t leer_en(int fd, void* datos, std::size_t n, off_t posicion);
ssize_t escribir(int fd, const void* datos, std::size_t n);
ssize_t escribir_en(int fd, const void* datos, std::size_t n, off_t posicion);
int sincronizar(int fd);
// syncfs: everything written on the file system that holds `fd`, in one call (counted as a flush).
int sincronizar_sistema(int fd);
int renombrar(const std::filesystem::path& desde, const std::filesystem::path& hacia);
// A rename that fails with EEXIST instead of replacing what `hacia` names (counted as a rename).
int renombrar_sin_reemplazar(const std::filesystem::path& desde, const std::filesystem::path& hacia);
// A second name for a file (a hard link); fails with EEXIST when `hacia` names something (counted as a rename).
int enlazar(const std::filesystem::path& desde, const std::filesystem::path& hacia);
int borrar(const std::filesystem::path& ruta);
// fchmod: a file put in place of another takes the old one's mode before the rename.
int cambiar_modo(int fd, mode_t modo);
int crear_carpeta(const std::filesystem::path& ruta, mode_t modo);

struct Entrada {
  std::string nombre;
  unsigned char tipo = 0;  // DT_* of the listing; DT_UNKNOWN when the file system does not say
};
// The entries of a folder in listing order, without "." and "..". -1 with errno when it cannot be listed.
int listar(const std::filesystem::path& carpeta, std::vector<Entrada>& entradas);

// Writes all of `n` bytes (EINTR and short writes repeated); false with errno set otherwise.
bool escribir_todo(int fd, const void* datos, std::size_t n);
bool escribir_todo_en(int fd, const void* datos, std::size_t n, off_t posicion);

// Creates the folder and its missing parents, each through `crear_carpeta`. False with errno set; ENOTDIR when
// something that is not a folder stands at `carpeta`.
bool crear_carpetas(const std::filesystem::path& carpeta);

// Makes a rename or a new entry in `carpeta` durable.
int sincronizar_carpeta(const std::filesystem::path& carpeta);

// ---- Test seam -------------------------------------------------------------------------------------------

// One injected failure: the `enesima` call (1-based, counted from installation) of kind `llamada` fails with
// `error`; with `error` 0 a write writes only half its bytes (at least one), a short write. With `ruta`, only
// calls on a path ending in it count (reads, writes and flushes know the path their descriptor was opened
// with), so one file of many can be made to fail.
struct Averia {
  Llamada llamada;
  std::uint64_t enesima = 1;
  int error = 0;
  std::string ruta{};
};

struct Decorador {
  std::vector<Averia> averias{};
  // Ends the process with _exit(muerte_codigo) just before the k-th call that changes the disk (write,
  // fsync, rename, unlink, mkdir, fchmod; 1-based). 0: never.
  std::uint64_t morir_antes_de_mutacion = 0;
  int muerte_codigo = 86;
  // Sees every call before it runs (kind and path when it has one); for tests that count or block calls.
  std::function<void(Llamada, const std::string&)> observar{};
};

// Installs a decorator for the whole process (replacing any) and resets its counters; `quitar_decorador`
// removes it. For tests only: crash tests run the test binary afresh in a child, never a fork of a
// threaded process.
void instalar_decorador(Decorador decorador);
void quitar_decorador();
// How many calls of a kind went through since the decorator was installed.
std::uint64_t cuenta(Llamada llamada);

}  // namespace zidivur::disco
