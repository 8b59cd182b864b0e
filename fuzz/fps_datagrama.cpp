// An "AFP1" datagram from any local process, received as the receiver receives it (over a socket pair, with
// the descriptors and credentials the input asks for) and filed as its intervals, and the same bytes as a
// game's convar or INI text for its menu caps: refused or read, never a crash or a read past the bytes; every
// descriptor the datagram carried is closed, whatever the bytes; the statistics keep their bounds whatever the
// intervals.
//
// The input: one byte (bits 0–3: how many copies of a pipe's reading end the datagram carries, 0 to 15; bit 4:
// the receiving end does not ask for credentials), then the datagram, which is also the text.
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <span>
#include <string_view>
#include <vector>

#include "fps/intervalos/intervalos.h"

namespace {

using namespace zidivur;

void anotar(std::span<const float> muestras, std::size_t tam) {
  fps::ProcesoFps p;
  // Past its first minute, and a game with a menu cap when the length's lowest bit says so.
  p.tiempo_total = 60'000;
  if (!muestras.empty() && (tam & 1))
    p.topes = {1000.0 / 120};
  const reloj::Monotono ahora{};
  fps::anotar_intervalos(p, muestras, ahora);
  fps::anotar_intervalos(p, muestras, ahora);
  if (p.ventana.size() > 1 && p.suma_ventana > 1000 + 1e-6)
    __builtin_trap();
  const auto contados = std::accumulate(p.histograma.begin(), p.histograma.end(), std::uint64_t{0});
  if (contados != p.frames || p.tirones > p.frames || (!p.histograma.empty() && p.histograma.size() != fps::cubos_histograma))
    __builtin_trap();
}

// Sends the datagram with `copias` of a pipe's reading end and receives it; afterwards nothing but the pipe's
// writing end may be left of the pipe: a write to it must find no reader.
void recibir(std::span<const unsigned char> datagrama, int copias, bool credenciales) {
  int par[2], tubo[2];
  if (::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0, par) != 0)
    return;
  if (::pipe2(tubo, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(par[0]);
    ::close(par[1]);
    return;
  }
  const int si = credenciales ? 1 : 0;
  (void)::setsockopt(par[0], SOL_SOCKET, SO_PASSCRED, &si, sizeof si);
  alignas(cmsghdr) unsigned char control[CMSG_SPACE(15 * sizeof(int))] = {};
  iovec iov{const_cast<unsigned char*>(datagrama.data()), datagrama.size()};
  msghdr m{};
  m.msg_iov = &iov;
  m.msg_iovlen = 1;
  if (copias > 0) {
    m.msg_control = control;
    m.msg_controllen = CMSG_SPACE(copias * sizeof(int));
    auto* c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(copias * sizeof(int));
    for (int i = 0; i < copias; ++i)
      std::memcpy(CMSG_DATA(c) + i * sizeof(int), &tubo[0], sizeof(int));
  }
  const bool enviado = ::sendmsg(par[1], &m, MSG_DONTWAIT) == static_cast<ssize_t>(datagrama.size());
  ::close(tubo[0]);
  if (enviado) {
    std::vector<unsigned char> bufer;
    std::vector<float> muestras;
    bool llamado = false;
    if (!fps::recibir_un_datagrama(par[0], bufer, muestras, [&](std::uint32_t pid, std::span<const float> v) {
          llamado = true;
          if (pid == 0 || v.size() > (datagrama.size() - 8) / 4)
            __builtin_trap();
          anotar(v, datagrama.size());
        }))
      __builtin_trap();
    if (llamado != (credenciales && fps::intervalos_de(datagrama).has_value()))
      __builtin_trap();
  }
  ::close(par[0]);
  ::close(par[1]);
  // Every copy of the reading end that arrived was closed: the pipe has no reader left.
  const char b = 0;
  if (::write(tubo[1], &b, 1) != -1 || errno != EPIPE)
    __builtin_trap();
  ::close(tubo[1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tam) {
  static const bool sin_sigpipe = [] { return ::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
  (void)sin_sigpipe;
  if (tam == 0)
    return 0;
  const std::uint8_t forma = datos[0];
  const std::span<const unsigned char> bytes(datos + 1, tam - 1);
  recibir(bytes, forma & 0x0F, (forma & 0x10) == 0);
  std::vector<float> muestras;
  if (fps::leer_intervalos(bytes, muestras)) {
    if (muestras.size() > (bytes.size() - 8) / 4)
      __builtin_trap();
    anotar(muestras, bytes.size());
  }
  const std::string_view texto(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  (void)fps::topes_cs2_de(texto);
  (void)fps::topes_marvel_de(texto);
  return 0;
}
