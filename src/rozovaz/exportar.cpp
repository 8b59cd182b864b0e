// Export of copy archives into a dated folder that the user picks.
#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <vector>

#include "nucleo/disco.h"
#include "nucleo/reloj.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "plataforma/dialogos.h"
#include "ubicaciones/ajustes_copias.h"
#include "rozovaz/comandos_internos.h"
#include "rozovaz/copias.h"
#include "rozovaz/copiar.h"
#include "tiendas/biblioteca.h"

namespace zidivur::rozovaz {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view sufijo_parcial = ".parcial";

std::string fecha_local() {
  const std::time_t ahora = static_cast<std::time_t>(reloj::unix_segundos());
  std::tm tm{};
  ::localtime_r(&ahora, &tm);
  char texto[16];
  std::strftime(texto, sizeof texto, "%Y-%m-%d", &tm);
  return texto;
}

// A copied archive waiting under its temporary name.
struct Pendiente {
  fs::path parcial;
  fs::path final;
};

// Makes every archive copied so far durable under its own name: the data first (one flush of the whole
// file system, as `sync -f` does), then the renames, then the folders that hold the new names. A removable
// drive pulled after the answer keeps what the answer counted.
Resultado<void> asentar(const fs::path& exportacion, std::vector<Pendiente>& pendientes) {
  auto volcar_todo = [&]() -> int {
    const int fd = ::open(exportacion.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
      return errno;
    const int r = ::syncfs(fd) == 0 ? 0 : errno;
    ::close(fd);
    return r;
  };
  if (pendientes.empty())
    return {};
  if (const int e = volcar_todo()) {
    for (const auto& p : pendientes)
      disco::borrar(p.parcial);
    pendientes.clear();
    return fallo(texto_de_error(e));
  }
  for (std::size_t i = 0; i < pendientes.size(); ++i) {
    if (disco::renombrar(pendientes[i].parcial, pendientes[i].final) != 0) {
      const int e = errno;
      for (std::size_t k = i; k < pendientes.size(); ++k)
        disco::borrar(pendientes[k].parcial);
      pendientes.clear();
      return fallo(texto_de_error(e));
    }
  }
  pendientes.clear();
  // The new names and folders: one more flush of the file system rather than one per folder.
  if (const int e = volcar_todo())
    return fallo(texto_de_error(e));
  return {};
}

}  // namespace

Resultado<json::Valor> exportar_copias(const std::vector<tiendas::Juego>& juegos, const std::string& modo,
                                       const std::optional<std::string>& id) {
  plataforma::PeticionDialogo p;
  p.titulo = std::string(tr("¿Dónde copio las copias de tus partidas?"));
  p.carpeta = true;
  auto elegida = plataforma::elegir_ruta(p);
  if (!elegida)
    return std::unexpected(elegida.error());
  if (!*elegida)
    return json::Valor();
  std::vector<const tiendas::Juego*> sueltos;
  const tiendas::Juego* encontrado = nullptr;
  for (const auto& j : juegos) {
    if (j.id.starts_with("sinlauncher:"))
      sueltos.push_back(&j);
    if (id && !encontrado && j.id == *id)
      encontrado = &j;
  }
  if (modo == "juego" && !encontrado)
    return fallo(std::string(tr("Elige un juego")));
  const fs::path copias = ubicaciones::carpeta_de_copias();
  const fs::path exportacion = **elegida / ("Corvalen ZidiVur - Copias " + fecha_local());

  std::vector<fs::path> carpetas;
  std::error_code ec;
  auto si_existe = [&](const tiendas::Juego& j) {
    auto c = carpeta_del_juego(copias, j.nombre);
    if (fs::is_directory(c, ec))
      carpetas.push_back(std::move(c));
  };
  if (modo == "juego") {
    si_existe(*encontrado);
  } else if (modo == "sueltos") {
    for (const auto* j : sueltos)
      si_existe(*j);
  } else {
    std::vector<disco::Entrada> entradas;
    if (disco::listar(copias, entradas) != 0)
      return fallo(texto_de_error(errno));
    for (const auto& e : entradas) {
      const auto c = copias / e.nombre;
      if (fs::is_directory(c, ec))
        carpetas.push_back(c);
    }
  }

  std::uint64_t archivos = 0, bytes = 0;
  std::vector<Pendiente> pendientes;
  for (const auto& carpeta : carpetas) {
    // The folder as found: deriving it again from its name would miss one whose name a game's name never
    // gives (ending in a space, say).
    auto lista = copias_de_la_carpeta(carpeta);
    if (modo == "ultimas") {
      std::erase_if(lista, [](const Copia& c) { return c.motivo == Motivo::antes_de_restaurar; });
      if (lista.size() > 1)
        lista.resize(1);
    }
    if (lista.empty())
      continue;
    const auto destino = exportacion / texto::reparar_utf8(carpeta.filename().string());
    fs::create_directories(destino, ec);
    if (ec) {
      const auto texto = ec.message();
      (void)asentar(exportacion, pendientes);
      return fallo(texto);
    }
    for (const auto& c : lista) {
      // Copied under a temporary name: a full drive or a pulled cable leaves no truncated archive under a
      // name that looks like a copy.
      Pendiente pendiente{destino / (c.archivo + std::string(sufijo_parcial)), destino / c.archivo};
      auto n = copiar_bytes(carpeta / c.archivo, pendiente.parcial, Volcar::no);
      if (!n) {
        disco::borrar(pendiente.parcial);
        (void)asentar(exportacion, pendientes);
        return fallo(texto_de_error(n.error()));
      }
      pendientes.push_back(std::move(pendiente));
      ++archivos;
      bytes += *n;
    }
  }
  if (archivos == 0)
    return fallo(std::string(tr("No hay copias que llevar")));
  if (auto a = asentar(exportacion, pendientes); !a)
    return std::unexpected(a.error());
  json::Valor r = json::Valor::object();
  r["copias"] = archivos;
  r["bytes"] = bytes;
  r["carpeta"] = texto::reparar_utf8(exportacion.string());
  return r;
}

tareas::Tarea<Resultado<json::Valor>> rozovaz_exportar(tiendas::Biblioteca& biblioteca, std::string modo,
                                                       std::optional<std::string> id) {
  auto juegos = biblioteca.con([](const auto& m) {
    std::vector<tiendas::Juego> r;
    r.reserve(m.size());
    for (const auto& [clave, j] : m)
      r.push_back(j);
    return r;
  });
  if (!juegos)
    co_return std::unexpected(juegos.error());
  // The dialog waits for the user and the copies for the disk: on the blocking pool.
  auto r = co_await tareas::en_bloqueante([&juegos, &modo, &id] { return exportar_copias(*juegos, modo, id); });
  co_return r;
}

}  // namespace zidivur::rozovaz
