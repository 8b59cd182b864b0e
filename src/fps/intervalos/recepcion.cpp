// One datagram off the receiver's socket: its sender's credentials, the descriptors it carried closed, and the
// check of its bytes.
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "fps/intervalos/intervalos.h"

namespace zidivur::fps {

bool recibir_un_datagrama(int zocalo, std::vector<unsigned char>& bufer, std::vector<float>& muestras,
                          const AlRecibir& al_recibir) {
  if (bufer.size() < 65536)
    bufer.resize(65536);
  // Room for the credentials and four descriptors; what does not fit the kernel closes itself (MSG_CTRUNC).
  alignas(cmsghdr) unsigned char control[64];
  iovec iov{bufer.data(), bufer.size()};
  msghdr m{};
  m.msg_iov = &iov;
  m.msg_iovlen = 1;
  m.msg_control = control;
  m.msg_controllen = sizeof control;
  // Any local user may send to the name, with descriptors in it: they come close-on-exec, so a program started
  // by another thread before they are closed below inherits none.
  const auto n = ::recvmsg(zocalo, &m, MSG_CMSG_CLOEXEC);
  if (n < 0)
    return false;
  std::optional<Remitente> de;
  const unsigned char* const fin_control = control + m.msg_controllen;
  for (auto* c = CMSG_FIRSTHDR(&m); c; c = CMSG_NXTHDR(&m, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_len < CMSG_LEN(0))
      continue;
    const unsigned char* datos = CMSG_DATA(c);
    const auto* fin = reinterpret_cast<const unsigned char*>(c) + c->cmsg_len;
    if (fin > fin_control)
      fin = fin_control;
    if (c->cmsg_type == SCM_RIGHTS) {
      // Every one, before the sender or the bytes are looked at: nothing here reads them, and kept they filled
      // the descriptor table until saves and settings writes failed. A cut control buffer holds the ones that
      // fitted.
      for (; datos + sizeof(int) <= fin; datos += sizeof(int)) {
        int fd;
        std::memcpy(&fd, datos, sizeof fd);
        ::close(fd);
      }
    } else if (c->cmsg_type == SCM_CREDENTIALS && datos + sizeof(ucred) <= fin) {
      ucred u;
      std::memcpy(&u, datos, sizeof u);
      de = Remitente{u.pid < 1 ? 0u : static_cast<std::uint32_t>(u.pid), u.uid};
    }
  }
  // The credentials' uid is the sender's real user; the name is this real user's (capa-fps/protocolo.h).
  if (!de || de->pid == 0 || de->uid != ::getuid() ||
      !leer_intervalos(std::span<const unsigned char>(bufer.data(), static_cast<std::size_t>(n)), muestras))
    return true;
  al_recibir(de->pid, muestras);
  return true;
}

}  // namespace zidivur::fps
