// Bringing back copies made while the copies folder setting was broken (empty or relative): the body of the
// thread "rozovaz-carpeta".
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zidivur::rozovaz {

// Any thread; blocks under bloqueo_operaciones for the whole move. Moves the contents of every existing folder
// that the rejected text names from the executable's folder, the working folder and the home folder into the
// copies folder. Only texts that name the brand and hold no ".." are followed. Reports nothing.
void recuperar_carpeta_rota(const std::string& rechazada, const std::filesystem::path& copias);

// Moves a tree's regular files into `destino`, merging: a name taken in the target stays in the source;
// links and devices stay. Across file systems a file is copied to a temporary name beside its target,
// flushed, renamed and only then deleted from the source. `destino` itself is never entered.
void mover_contenido(const std::filesystem::path& origen, const std::filesystem::path& destino);

// The folders the rejected text names, in the order they are handled (for the thread and its tests).
std::vector<std::filesystem::path> candidatas_carpeta_rota(const std::string& rechazada,
                                                           const std::vector<std::filesystem::path>& bases);

// The thread body of the setup step: saves the repaired settings, then recovers.
void reparar_carpeta_copias(const std::string& rechazada, const std::string& copias);

}  // namespace zidivur::rozovaz
