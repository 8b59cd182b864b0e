// Files that other programs own (store launchers' manifests, settings and caches). They are not our data
// files: they are read in one attempt, never retried, never moved aside and never written.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace zidivur::ajenos {

// Text files of others are a few MiB at most; more than this is not the file we look for.
inline constexpr std::size_t limite_texto = std::size_t{64} << 20;

// Any thread; blocks for one read. The file's bytes, or nothing when it is missing, not a regular file
// (a folder, a pipe, a device), larger than `limite` or unreadable. Never waits for a writer.
std::optional<std::string> leer_bytes(const std::filesystem::path& ruta, std::size_t limite);

// The same through another read call: a test's stand-in that hands out the file a byte at a time, as /proc
// hands out a page at a time behind a size of 0.
using Lector = ::ssize_t (*)(int, void*, std::size_t);
std::optional<std::string> leer_bytes(const std::filesystem::path& ruta, std::size_t limite, Lector lector);

// The same, and nothing too when the bytes are not valid UTF-8.
std::optional<std::string> leer_texto(const std::filesystem::path& ruta, std::size_t limite = limite_texto);

// For a fixed name in a folder that every local user may write (the temporary folder): the same, but only
// a regular file of this user's own, not reached through a link in its last step. Anyone could have put
// another user's file, a pipe or a link to a device under that name.
std::optional<std::string> leer_texto_propio(const std::filesystem::path& ruta, std::size_t limite);

// Pure. The text of bytes that may begin with a byte-order mark: UTF-16LE after FF FE (unpaired surrogates
// and invalid units as U+FFFD, an odd last byte dropped), else UTF-8 without a leading EF BB BF, invalid
// sequences as U+FFFD.
std::string texto_con_marca(std::string_view bytes);

// Any thread; blocks for one read. The file's text as texto_con_marca decodes it; nothing when the file is
// missing, not a regular file, larger than `limite` or unreadable.
std::optional<std::string> leer_texto_con_marca(const std::filesystem::path& ruta, std::size_t limite);

// Blocks on the disk. The most recently modified path; those whose time cannot be read come last, ties in
// the order given.
std::optional<std::filesystem::path> mas_reciente(std::vector<std::filesystem::path> rutas);

}  // namespace zidivur::ajenos
