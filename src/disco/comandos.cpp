/*
 * Answers the page's requests about game folders and network speed, handing the measuring to a
 * blocking thread and turning the results into JSON. The disk commands that measure or open
 * something first copy the game list out of the library store and return its error if that fails.
 * The two that take a path check it with es_de_biblioteca before they measure or open it, so a
 * path outside the libraries gets a translated refusal. Stopping a disk measurement only raises a
 * flag that the running walk reads.
 */
#include "disco/comandos.h"

#include <filesystem>
#include <system_error>

#include "comandos/comandos.h"
#include "disco/medida/medir.h"
#include "disco/red.h"
#include "nucleo/tareas.h"
#include "nucleo/tr.h"
#include "plataforma/abridor.h"
#include "tiendas/biblioteca.h"
#include "tiendas/comandos.h"

namespace zidivur::discos {
namespace {
namespace fs = std::filesystem;

Resultado<std::vector<tiendas::Juego>> copiar_juegos(tiendas::Biblioteca& biblioteca) {
  return biblioteca.con([](const std::unordered_map<std::string, tiendas::Juego>& mapa) {
    std::vector<tiendas::Juego> v;
    v.reserve(mapa.size());
    for (const auto& [id, j] : mapa)
      v.push_back(j);
    return v;
  });
}

// Splits at both kinds of separator and looks for a piece that is exactly "..": "/juegos/../x" is
// caught at its third piece (the first is empty), while "a..b" passes.
bool tiene_punto_punto(const std::string& ruta) {
  std::size_t i = 0;
  while (i <= ruta.size()) {
    auto j = ruta.find_first_of("/\\", i);
    if (j == std::string::npos)
      j = ruta.size();
    if (ruta.compare(i, j - i, "..") == 0 && j - i == 2)
      return true;
    i = j + 1;
  }
  return false;
}

// Whole components, case kept: /juegos/Uno lies in /juegos, /juegos2 does not.
bool lleva_dentro(const fs::path& exterior, const fs::path& interior) {
  auto e = exterior.begin();
  auto i = interior.begin();
  for (; e != exterior.end(); ++e, ++i) {
    if (e->empty())
      continue;  // a trailing separator
    // The interior path ended first or took another branch. Equal paths run the loop to its end,
    // so a folder counts as inside itself.
    if (i == interior.end() || *e != *i)
      return false;
  }
  return true;
}

const char* fuera_de_biblioteca = "Esa carpeta no es de una biblioteca de juegos";

tareas::Tarea<Resultado<json::Valor>> diskqor_estado(tiendas::Biblioteca& biblioteca) {
  auto juegos = copiar_juegos(biblioteca);
  if (!juegos)
    co_return std::unexpected(juegos.error());
  auto estado = co_await tareas::en_bloqueante([&] { return medir_disco(*juegos); });
  co_return a_json(estado);
}

tareas::Tarea<Resultado<json::Valor>> diskqor_medir(tiendas::Biblioteca& biblioteca) {
  auto juegos = copiar_juegos(biblioteca);
  if (!juegos)
    co_return std::unexpected(juegos.error());
  auto estado = co_await tareas::en_bloqueante([&] { return medir_bibliotecas(*juegos); });
  if (!estado)
    co_return std::unexpected(estado.error());
  co_return a_json(*estado);
}

tareas::Tarea<Resultado<json::Valor>> diskqor_dentro(std::string ruta, tiendas::Biblioteca& biblioteca) {
  auto juegos = copiar_juegos(biblioteca);
  if (!juegos)
    co_return std::unexpected(juegos.error());
  // The check reads the disk too, so it shares the blocking thread. No value means the path was
  // refused; an empty list is a folder with nothing to show.
  auto partes = co_await tareas::en_bloqueante([&]() -> std::optional<std::vector<ParteCarpeta>> {
    if (!es_de_biblioteca(*juegos, ruta))
      return std::nullopt;
    return medir_dentro(ruta);
  });
  if (!partes)
    co_return fallo(std::string(tr(fuera_de_biblioteca)));
  co_return a_json(*partes);
}

// Without an argument the library run is the one stopped, not the breakdown.
Resultado<void> diskqor_parar(std::optional<bool> dentro) {
  if (dentro.value_or(false))
    parar_dentro();
  else
    parar_bibliotecas();
  return {};
}

Resultado<void> diskqor_abrir(std::string ruta, tiendas::Biblioteca& biblioteca) {
  auto juegos = copiar_juegos(biblioteca);
  if (!juegos)
    return std::unexpected(juegos.error());
  if (!es_de_biblioteca(*juegos, ruta))
    return fallo(std::string(tr(fuera_de_biblioteca)));
  std::error_code ec;
  // A file, or a path whose type cannot be read, is shown in the file manager instead.
  if (fs::is_directory(ruta, ec))
    return plataforma::abrir_carpeta(ruta);
  return plataforma::mostrar_en_gestor(ruta);
}

tareas::Tarea<Resultado<json::Valor>> red_medir() {
  auto r = co_await tareas::en_bloqueante([] { return medir_red(); });
  if (!r)
    co_return std::unexpected(r.error());
  co_return json::Valor(*r);
}

Resultado<void> red_parar() {
  parar_red();
  return {};
}

}  // namespace

bool es_de_biblioteca(const std::vector<tiendas::Juego>& juegos, const std::string& ruta) {
  if (ruta.empty() || tiene_punto_punto(ruta))
    return false;
  std::error_code ec;
  // Links are resolved before comparing, so a link inside a library is judged by where it leads.
  const auto canonica = fs::canonical(ruta, ec);
  if (ec)
    return false;
  for (const auto& g : agrupar_por_biblioteca(juegos)) {
    std::vector<std::string> raices{g.ruta};
    for (const auto& [id, carpeta] : g.juegos)
      raices.push_back(carpeta);
    for (const auto& r : raices) {
      // canonical clears ec on success, so a root that cannot be resolved is passed over without
      // spoiling the next one.
      const auto c = fs::canonical(r, ec);
      if (!ec && lleva_dentro(c, canonica))
        return true;
    }
  }
  return false;
}

void registrar_comandos() {
  comandos::registrar<"diskqor_estado">(diskqor_estado);
  comandos::registrar<"diskqor_medir">(diskqor_medir);
  comandos::registrar<"diskqor_dentro">(diskqor_dentro);
  comandos::registrar<"diskqor_parar">(diskqor_parar);
  comandos::registrar<"diskqor_abrir">(diskqor_abrir);
  comandos::registrar<"red_medir">(red_medir);
  comandos::registrar<"red_parar">(red_parar);
}

}  // namespace zidivur::discos
