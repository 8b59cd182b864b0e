// Filling the image cache ahead of the page: one background pass at a time over the library's cover and
// background addresses, a one-time shrink of oversized full copies, and the sweep of stale files.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "nucleo/reloj.h"

namespace zidivur::imagenes {

inline constexpr std::string_view marcador_reducidas = ".reducidas1";

// Blocks for the whole pass (downloads, then a pause after each). Ends early, with no marker and no
// sweep, after 5 transient failures in a row.
void precargar_portadas(const std::filesystem::path& datos, const std::vector<std::string>& textos,
                        reloj::Duracion pausa = std::chrono::milliseconds(40));

// How a thread is started; tests replace it to see a refusal.
using Lanzador = std::function<bool(std::string nombre, std::function<void()> cuerpo)>;

enum class InicioPrecarga { iniciada, ya_activa, sin_hilo };
// Any thread; returns at once. Starts a pass on its own thread unless one is running; when the thread
// cannot start the flag is cleared again, so a later call can try anew.
InicioPrecarga iniciar_precarga(std::filesystem::path datos, std::vector<std::string> textos,
                                reloj::Duracion pausa = std::chrono::milliseconds(40), Lanzador lanzador = {});

bool precarga_activa();

}  // namespace zidivur::imagenes
