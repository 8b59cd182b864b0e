// The editor of a game's own settings file: its options with the summary, the copy of the file as it was
// before the first change ("graficos_originales"), writing changes and putting the copy back.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "graficos/resumen.h"
#include "graficos_editar/escritores.h"
#include "graficos_editar/opciones.h"
#include "nucleo/json.h"
#include "nucleo/resultado.h"
#include "tiendas/juego.h"

namespace zidivur::graficos_editar {

struct EditorGraficos {
  graficos::ResumenGraficos graficos;
  std::vector<AjusteGrafico> ajustes;
  bool copia = false;
};
json::Valor a_json(const EditorGraficos& e);

// The copy's file name: the first 8 bytes of the SHA-256 of the lower-cased path, in hexadecimal, ".json".
std::string nombre_copia_graficos(std::string_view ruta);
// "<data folder>/graficos_originales" (not created here), or the reason there is no data folder.
Resultado<std::filesystem::path> originales_graficos();

// Any thread but the GUI's; blocks on the disk. The editor of a settings source, its copies in `copias`.
EditorGraficos cargar_editor_de(const graficos::ResumenGraficos& fuente, const std::filesystem::path& copias,
                                const std::optional<std::string>& marca);
// Any thread but the GUI's; blocks on the disk and on the settings file's own lock. Writes the changes into
// the source's file (taking the copy first when there is none), or puts the copy back when `restaurar`. A
// settings file reached through a link is written only when it lies in its own folder or in one of
// `carpetas_juego` (the game's install folder and prefix).
Resultado<EditorGraficos> aplicar_de(const graficos::ResumenGraficos& fuente, const std::filesystem::path& copias,
                                     Cambios cambios, bool restaurar, const std::optional<std::string>& marca,
                                     const std::vector<std::filesystem::path>& carpetas_juego = {});

// The same for a library game, its settings found by the lookup; nothing when it has none.
Resultado<std::optional<EditorGraficos>> cargar_editor_graficos(const tiendas::Juego& juego);
Resultado<std::optional<EditorGraficos>> aplicar_graficos(const tiendas::Juego& juego, Cambios cambios,
                                                          bool restaurar);

// Replaces a game's file by new bytes through a flushed temporary file and a rename: a symbolic link is
// followed and its target replaced, and the file keeps its permission bits. False with errno on failure; the
// old file is then untouched. Temporaries of this file left by a writer that is gone (a killed save) are
// removed first.
bool reemplazar_archivo_juego(const std::filesystem::path& ruta, std::string_view bytes);

// Any thread but the GUI's; blocks on the disk and on each settings file's lock. At start: the temporaries a
// killed save or restore left beside every settings file the editor has a copy of (every file it wrote to
// keeps one until its restore, which writes before deleting it).
void quitar_temporales_graficos();
void quitar_temporales_graficos(const std::filesystem::path& copias);

}  // namespace zidivur::graficos_editar
