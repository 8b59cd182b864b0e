// The baseline of the benchmarks that read other programs' files: each file opened, read whole into one
// buffer and closed, nothing more.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <vector>

namespace zidivur::perf {

// The bytes read from all of them.
inline std::size_t leer_plano(const std::vector<std::filesystem::path>& archivos) {
  static std::vector<char> buf(std::size_t{1} << 26);
  std::size_t total = 0;
  for (const auto& p : archivos) {
    const int fd = ::open(p.c_str(), O_RDONLY);
    if (fd < 0)
      continue;
    for (ssize_t n; (n = ::read(fd, buf.data(), buf.size())) > 0;)
      total += static_cast<std::size_t>(n);
    ::close(fd);
  }
  return total;
}

}  // namespace zidivur::perf
