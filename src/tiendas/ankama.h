// The Ankama launcher: its installed releases (one "release.json" each under its data folder), every one
// started through the launcher program when it is found.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tiendas/juego.h"

namespace zidivur::tiendas {

struct ReleaseAnkama {
  std::string uid_juego;
  std::string nombre_release;
  std::string titulo;
  std::filesystem::path ubicacion;
  bool actualizando = false;
  bool desactualizado = false;
  bool operator==(const ReleaseAnkama&) const = default;
};

// "zaap" under XDG_CONFIG_HOME, else under ~/.config; nothing when neither variable is set.
std::optional<std::filesystem::path> carpeta_zaap();
std::filesystem::path carpeta_repositorios_ankama(const std::filesystem::path& zaap);

// The launcher installed through Lutris, else an "ankama…appimage" in the usual folders of HOME. In the
// download folders only a file of the user's with its execute bit set counts: whatever a browser just
// saved there must not become the program every Ankama game runs.
std::optional<std::filesystem::path> buscar_launcher_ankama();

// Releases in listing order; unreadable files, releases being installed and gone folders are skipped.
std::vector<ReleaseAnkama> estado_ankama(const std::filesystem::path& repositorios);
// One "release.json" text of the game folder `carpeta_juego`: the release, or nothing.
std::optional<ReleaseAnkama> release_de_json(std::string_view texto, std::string_view carpeta_juego);

std::optional<Juego> juego_ankama(const std::optional<std::filesystem::path>& launcher,
                                  const std::vector<ReleaseAnkama>& todas, const ReleaseAnkama& release);
std::vector<Juego> juegos_ankama();

}  // namespace zidivur::tiendas
