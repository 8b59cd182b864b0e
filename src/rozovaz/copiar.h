// Copying one file's bytes to a new name through nucleo/disco, for moves across file systems and exports.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>

namespace zidivur::rozovaz {

enum class Volcar { no, si };

// Any thread; blocks. Creates (or truncates) `hacia`, never through a link, and writes every byte of
// `desde` into it; with Volcar::si the new file is flushed to disk before the answer (and every byte goes
// through nucleo/disco); with Volcar::no the kernel copies when it can. The bytes written, or
// the errno of the first failure (the partial file is left for the caller to remove).
std::expected<std::uint64_t, int> copiar_bytes(const std::filesystem::path& desde, const std::filesystem::path& hacia,
                                               Volcar volcar);

// The system's text for an errno.
std::string texto_de_error(int error);

}  // namespace zidivur::rozovaz
