#include "nube/proveedores/google.h"

#include <algorithm>
#include <cstdio>

#include "nube/proveedores/marco.h"
#include "nube/proveedores/respuestas.h"
#include "nucleo/direcciones.h"
#include "nucleo/json.h"
#include "nucleo/tr.h"

namespace zidivur::nube {
namespace {

// A listing of 1000 children is a few hundred KiB; the limit keeps an answer from filling the memory.
constexpr std::uint64_t limite_respuesta = 16u << 20;

std::string api(std::string_view ruta) {
  return direcciones::direccion(direcciones::Servicio::api_google) + std::string(ruta);
}

http::Peticion peticion(std::string metodo, std::string url) {
  auto p = cliente_nube(std::move(metodo), std::move(url));
  p.limite_cuerpo = limite_respuesta;
  return p;
}

// A body cut at the limit is not read at all: a listing's prefix would look like a shorter listing.
Resultado<void> entero(const http::Respuesta& r) {
  if (r.cortado)
    return fallo("respuesta de más de " + std::to_string(limite_respuesta) + " bytes");
  return {};
}

std::string escapar_consulta(std::string_view nombre) {
  std::string r;
  for (const char c : nombre) {
    if (c == '\\' || c == '\'')
      r += '\\';
    r += c;
  }
  return r;
}

}  // namespace

Resultado<std::optional<std::string>> carpeta_drive(ConexionNube& conexion, std::string_view ruta, bool crear) {
  auto& cache = conexion.carpetas_drive;
  if (const auto it = cache.find(std::string(ruta)); it != cache.end())
    return it->second;

  std::vector<std::string> segmentos{std::string(carpeta_aplicacion_drive)};
  for (std::size_t i = 0; i <= ruta.size();) {
    const auto fin = std::min(ruta.find('/', i), ruta.size());
    if (fin > i)
      segmentos.emplace_back(ruta.substr(i, fin - i));
    i = fin + 1;
  }

  std::string padre = "root";
  std::string clave;
  for (std::size_t n = 0; n < segmentos.size(); ++n) {
    const auto& segmento = segmentos[n];
    if (n > 0)
      clave = clave.empty() ? segmento : clave + "/" + segmento;
    if (const auto it = cache.find(clave); it != cache.end()) {
      padre = it->second;
      continue;
    }
    auto hallada = buscar_en_carpeta_drive(conexion, segmento, padre, true);
    if (!hallada)
      return std::unexpected(std::move(hallada.error()));
    std::string id;
    if (*hallada) {
      id = **hallada;
    } else {
      if (!crear)
        return std::optional<std::string>();
      auto p = peticion("POST", api("/drive/v3/files?fields=id"));
      p.cabeceras.emplace_back("Content-Type", "application/json");
      json::Valor cuerpo = json::Valor::object();
      cuerpo["name"] = segmento;
      cuerpo["mimeType"] = tipo_carpeta_drive;
      cuerpo["parents"] = json::Valor::array({padre});
      p.cuerpo = json::compacto(cuerpo);
      auto r = pedir(conexion, std::move(p));
      if (!r)
        return std::unexpected(std::move(r.error()));
      if (auto e = entero(*r); !e)
        return std::unexpected(std::move(e.error()));
      auto creada = leer_texto_drive(r->cuerpo, "id");
      if (!creada)
        return std::unexpected(std::move(creada.error()));
      if (!*creada)
        return fallo(std::string(tr("Google Drive no creó la carpeta")));
      id = std::move(**creada);
    }
    cache[clave] = id;
    padre = std::move(id);
  }
  return padre;
}

Resultado<std::optional<std::string>> buscar_en_carpeta_drive(ConexionNube& conexion, std::string_view nombre,
                                                              std::string_view padre, bool solo_carpetas) {
  auto q = "name = '" + escapar_consulta(nombre) + "' and '" + std::string(padre) + "' in parents and trashed = false";
  if (solo_carpetas)
    q += " and mimeType = '" + std::string(tipo_carpeta_drive) + "'";
  auto r = pedir(conexion, peticion("GET", http::con_consulta(api("/drive/v3/files"), {{"q", q},
                                                                                        {"fields", "files(id)"},
                                                                                        {"orderBy", "createdTime"},
                                                                                        {"pageSize", "10"}})));
  if (!r)
    return std::unexpected(std::move(r.error()));
  if (auto e = entero(*r); !e)
    return std::unexpected(std::move(e.error()));
  auto archivos = leer_archivos_drive(r->cuerpo);
  if (!archivos)
    return std::unexpected(std::move(archivos.error()));
  std::vector<std::string> ids;
  for (auto& a : *archivos)
    if (!a.id.empty())
      ids.push_back(std::move(a.id));
  if (ids.empty())
    return std::optional<std::string>();
  if (solo_carpetas)
    for (std::size_t i = 1; i < ids.size(); ++i)
      if (auto m = juntar_carpetas_drive(conexion, ids[0], ids[i]); !m) {
        const auto linea = "nube: no se pudieron juntar las carpetas repetidas «" + std::string(nombre) +
                           "»: " + m.error() + "\n";
        std::fwrite(linea.data(), 1, linea.size(), stderr);
      }
  return ids[0];
}

Resultado<void> juntar_carpetas_drive(ConexionNube& conexion, std::string_view conservada,
                                      std::string_view repetida) {
  auto en_k = listar_carpeta_drive(conexion, conservada);
  if (!en_k)
    return std::unexpected(std::move(en_k.error()));
  auto en_r = listar_carpeta_drive(conexion, repetida);
  if (!en_r)
    return std::unexpected(std::move(en_r.error()));
  for (const auto& hijo : *en_r) {
    const auto igual = std::find_if(en_k->begin(), en_k->end(), [&](const EntradaDrive& e) {
      return e.nombre == hijo.nombre && e.es_carpeta == hijo.es_carpeta;
    });
    if (igual != en_k->end()) {
      if (hijo.es_carpeta)
        if (auto m = juntar_carpetas_drive(conexion, igual->id, hijo.id); !m)
          return m;
      continue;
    }
    auto p = peticion("PATCH", http::con_consulta(api("/drive/v3/files/" + http::codificar(hijo.id)),
                                                  {{"addParents", std::string(conservada)},
                                                   {"removeParents", std::string(repetida)}}));
    p.cabeceras.emplace_back("Content-Type", "application/json");
    p.cuerpo = "{}";
    if (auto r = pedir(conexion, std::move(p)); !r)
      return std::unexpected(std::move(r.error()));
  }
  std::erase_if(conexion.carpetas_drive, [&](const auto& par) { return par.second == repetida; });
  return {};
}

Resultado<std::vector<EntradaDrive>> listar_carpeta_drive(ConexionNube& conexion, std::string_view carpeta) {
  auto r = pedir(conexion, peticion("GET", http::con_consulta(api("/drive/v3/files"),
                                                               {{"q", "'" + std::string(carpeta) +
                                                                          "' in parents and trashed = false"},
                                                                {"fields", "files(id,name,mimeType)"},
                                                                {"orderBy", "createdTime"},
                                                                {"pageSize", "1000"}})));
  if (!r)
    return std::unexpected(std::move(r.error()));
  if (auto e = entero(*r); !e)
    return std::unexpected(std::move(e.error()));
  return leer_archivos_drive(r->cuerpo);
}

Resultado<std::optional<std::string>> buscar_archivo_drive(ConexionNube& conexion, std::string_view nombre) {
  const auto barra = nombre.rfind('/');
  const auto carpeta = barra == std::string_view::npos ? std::string_view() : nombre.substr(0, barra);
  const auto base = barra == std::string_view::npos ? nombre : nombre.substr(barra + 1);
  auto id = carpeta_drive(conexion, carpeta, false);
  if (!id || !*id)
    return id;
  return buscar_en_carpeta_drive(conexion, base, **id, false);
}

Resultado<std::optional<std::string>> version_drive(ConexionNube& conexion, std::string_view id) {
  auto r = enviar_autorizada(conexion, peticion("GET", api("/drive/v3/files/" + http::codificar(id)) +
                                                           "?fields=version"));
  if (!r)
    return std::unexpected(std::move(r.error()));
  if (r->estado == 404)
    return std::optional<std::string>();
  if (!r->exito())
    return fallo(error_de_proveedor("Google Drive", r));
  if (auto e = entero(*r); !e)
    return std::unexpected(std::move(e.error()));
  return leer_texto_drive(r->cuerpo, "version");
}

}  // namespace zidivur::nube
