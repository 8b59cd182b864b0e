// A drive's stand-in served from a child forked before any thread starts, so that its memory, its threads and
// its files of received bodies stay out of the figures of the process being measured. The child reads one
// order per line and answers one line; its first two lines name its CA file and where each host's port 443
// really is ("host:443:127.0.0.1:port", comma-separated), and both are handed to our HTTP client here. Closing
// its input makes it tidy its folders up and leave.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace zidivur::perf {

struct DobleEnHijo {
  pid_t pid = -1;
  std::FILE* a = nullptr;
  std::FILE* de = nullptr;
  std::string ca;
  std::vector<std::string> conectar;  // "host:443:127.0.0.1:port" each

  std::string preguntar(const std::string& orden) {
    std::fprintf(a, "%s\n", orden.c_str());
    std::fflush(a);
    std::string r;
    char buf[1 << 16];
    while (std::fgets(buf, sizeof buf, de)) {
      r += buf;
      if (!r.empty() && r.back() == '\n')
        break;
    }
    if (!r.empty())
      r.pop_back();
    return r;
  }

  void parar() {
    std::fclose(a);
    ::waitpid(pid, nullptr, 0);
    std::fclose(de);
  }
};

// `servir` runs in the child with the order and answer descriptors and never returns.
inline DobleEnHijo arrancar_en_hijo(void (*servir)(int ordenes, int respuestas)) {
  int ida[2], vuelta[2];
  if (::pipe(ida) || ::pipe(vuelta)) {
    std::perror("pipe");
    std::exit(1);
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(ida[1]);
    ::close(vuelta[0]);
    servir(ida[0], vuelta[1]);
    ::_exit(0);
  }
  ::close(ida[0]);
  ::close(vuelta[1]);
  ::fcntl(ida[1], F_SETFD, FD_CLOEXEC);
  ::fcntl(vuelta[0], F_SETFD, FD_CLOEXEC);
  DobleEnHijo d{pid, ::fdopen(ida[1], "w"), ::fdopen(vuelta[0], "r"), {}, {}};
  std::string lineas[2];
  for (auto& l : lineas) {
    char buf[4096];
    if (!std::fgets(buf, sizeof buf, d.de)) {
      std::fprintf(stderr, "el doble no arrancó\n");
      std::exit(1);
    }
    l.assign(buf, std::strcspn(buf, "\n"));
  }
  d.ca = lineas[0];
  std::stringstream s(lineas[1]);
  for (std::string e; std::getline(s, e, ',');)
    d.conectar.push_back(e);
  ::setenv("ZIDIVUR_HTTP_CA", d.ca.c_str(), 1);
  ::setenv("ZIDIVUR_HTTP_CONECTAR_A", lineas[1].c_str(), 1);
  return d;
}

// A text between double quotes for a curl configuration file.
inline std::string entre_comillas(const std::string& s) {
  std::string r = "\"";
  for (const char c : s) {
    if (c == '"' || c == '\\')
      r += '\\';
    r += c;
  }
  return r + "\"";
}

}  // namespace zidivur::perf
