/*
 * Maps slash-separated remote names onto Google Drive, where files and folders are addressed by id
 * and several items may share a name. An operation first walks the folder part down from the
 * application folder, then looks up the base name in the last folder, and only then reads, writes
 * or deletes by the id found. The walk leaves folder ids in conexion.carpetas_drive, which later
 * calls on the same connection reuse and which merging repeated folders prunes. Tagged reads and
 * conditional writes are built from the plain lookup and upload plus Drive's file version. A
 * missing file or folder is an ordinary result here, distinct from a failed request.
 */
#include "nube/proveedores/google.h"

#include <algorithm>
#include <cstdio>

#include "nube/proveedores/marco.h"
#include "nube/proveedores/respuestas.h"
#include "nucleo/direcciones.h"
#include "nucleo/json.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"

namespace zidivur::nube {
namespace {

std::string api(std::string_view ruta) {
  return direcciones::direccion(direcciones::Servicio::api_google) + std::string(ruta);
}

constexpr std::string_view nombre_drive = "Google Drive";

// A remote name's folder part (empty: the application folder) and its base name.
std::pair<std::string_view, std::string_view> partir(std::string_view nombre) {
  // Splits at the last slash: "a/b/c.txt" gives "a/b" and "c.txt". Both parts are views into
  // `nombre`, so its text must outlive them.
  const auto barra = nombre.rfind('/');
  if (barra == std::string_view::npos)
    return {{}, nombre};
  return {nombre.substr(0, barra), nombre.substr(barra + 1)};
}

std::string ruta_archivo(std::string_view id) { return api("/drive/v3/files/" + http::codificar(id)); }

// Text inside a Drive query stands between single quotes, so an apostrophe or backslash in a name
// gets a backslash before it: l'agua becomes l\'agua. Unescaped, the apostrophe would end the
// literal early and change the query.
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

// Resolves a folder path to its id one segment at a time, since Drive has no lookup by path. The
// optional is empty when a segment is missing and `crear` is false; with `crear`, missing segments
// are made on the way down.
Resultado<std::optional<std::string>> carpeta_drive(ConexionNube& conexion, std::string_view ruta, bool crear) {
  auto& cache = conexion.carpetas_drive;
  if (const auto it = cache.find(std::string(ruta)); it != cache.end())
    return it->second;

  // The application folder is always the first segment, so an empty `ruta` resolves to that folder
  // itself. Empty pieces are dropped: "a//b/" yields "a" and "b" after it.
  std::vector<std::string> segmentos{std::string(carpeta_aplicacion_drive)};
  for (std::size_t i = 0; i <= ruta.size();) {
    const auto fin = std::min(ruta.find('/', i), ruta.size());
    if (fin > i)
      segmentos.emplace_back(ruta.substr(i, fin - i));
    i = fin + 1;
  }

  // "root" is Drive's alias for the top of the user's drive; from there on `padre` holds the id of
  // the folder resolved last.
  std::string padre = "root";
  std::string clave;
  for (std::size_t n = 0; n < segmentos.size(); ++n) {
    const auto& segmento = segmentos[n];
    // The application folder keeps the empty key, and its name is not part of the others: "a/b" is
    // cached under "", "a" and "a/b". These are the keys the shortcut at the top looks for.
    if (n > 0)
      clave = clave.empty() ? segmento : clave + "/" + segmento;
    if (const auto it = cache.find(clave); it != cache.end()) {
      padre = it->second;
      continue;
    }
    // Asking for folders only keeps a file of the same name from being taken as a path segment,
    // and also triggers the merging of repeated folders.
    auto hallada = buscar_en_carpeta_drive(conexion, segmento, padre, true);
    if (!hallada)
      return std::unexpected(std::move(hallada.error()));
    std::string id;
    if (*hallada) {
      id = **hallada;
    } else {
      // Absence is not cached, so a folder created later, here or on another computer, is found by
      // the next call.
      if (!crear)
        return std::optional<std::string>();
      auto p = cliente_acotado("POST", api("/drive/v3/files?fields=id"));
      p.cabeceras.emplace_back("Content-Type", "application/json");
      json::Valor cuerpo = json::Valor::object();
      cuerpo["name"] = segmento;
      cuerpo["mimeType"] = tipo_carpeta_drive;
      cuerpo["parents"] = json::Valor::array({padre});
      p.cuerpo = json::compacto(cuerpo);
      auto r = pedir(conexion, std::move(p));
      if (!r)
        return std::unexpected(std::move(r.error()));
      if (auto e = respuesta_entera(*r); !e)
        return std::unexpected(std::move(e.error()));
      auto creada = leer_texto_drive(r->cuerpo, "id");
      if (!creada)
        return std::unexpected(std::move(creada.error()));
      if (!*creada)
        return fallo(std::string(tr("Google Drive no creó la carpeta")));
      id = std::move(**creada);
    }
    // Stored as soon as it is known, so a failure deeper in the path keeps the part already
    // resolved. The copy into the cache must come before the move into `padre`, which empties
    // `id`.
    cache[clave] = id;
    padre = std::move(id);
  }
  return padre;
}

// Finds an item by exact name in one folder. Drive permits several of the same name, so they are
// asked for oldest first and the first id wins; computers that see the same items thereby settle
// on the same one.
Resultado<std::optional<std::string>> buscar_en_carpeta_drive(ConexionNube& conexion, std::string_view nombre,
                                                              std::string_view padre, bool solo_carpetas) {
  auto q = "name = '" + escapar_consulta(nombre) + "' and '" + std::string(padre) + "' in parents and trashed = false";
  if (solo_carpetas)
    q += " and mimeType = '" + std::string(tipo_carpeta_drive) + "'";
  auto r = pedir(conexion, cliente_acotado("GET", http::con_consulta(api("/drive/v3/files"), {{"q", q},
                                                                                        {"fields", "files(id)"},
                                                                                        {"orderBy", "createdTime"},
                                                                                        {"pageSize", "10"}})));
  if (!r)
    return std::unexpected(std::move(r.error()));
  if (auto e = respuesta_entera(*r); !e)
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
  // Repeated folders, as two computers creating the same path at once can leave, are emptied into
  // the oldest. A failed merge is only reported on stderr: the oldest id is still a valid answer,
  // and the caller's operation goes on.
  if (solo_carpetas)
    for (std::size_t i = 1; i < ids.size(); ++i)
      if (auto m = juntar_carpetas_drive(conexion, ids[0], ids[i]); !m) {
        const auto linea = "nube: no se pudieron juntar las carpetas repetidas «" + std::string(nombre) +
                           "»: " + m.error() + "\n";
        std::fwrite(linea.data(), 1, linea.size(), stderr);
      }
  return ids[0];
}

// Moves into `conservada` the children of `repetida` that have no counterpart there, a counterpart
// being an item of the same name and kind. The folder `repetida` itself is not deleted.
Resultado<void> juntar_carpetas_drive(ConexionNube& conexion, std::string_view conservada,
                                      std::string_view repetida) {
  auto en_k = listar_carpeta_drive(conexion, conservada);
  if (!en_k)
    return std::unexpected(std::move(en_k.error()));
  auto en_r = listar_carpeta_drive(conexion, repetida);
  if (!en_r)
    return std::unexpected(std::move(en_r.error()));
  // With "x/" and "a.txt" in the kept folder and "x/", "a.txt" and "b.txt" in the repeated one,
  // "b.txt" moves, the two "x/" are merged by recursion, and the repeated "a.txt" stays where it
  // is, so neither content is lost.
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
    // Swapping parents moves the item without copying it and keeps its id, so ids already cached
    // for a moved folder remain good. The empty JSON object leaves its metadata alone.
    auto p = cliente_acotado("PATCH", http::con_consulta(api("/drive/v3/files/" + http::codificar(hijo.id)),
                                                  {{"addParents", std::string(conservada)},
                                                   {"removeParents", std::string(repetida)}}));
    p.cabeceras.emplace_back("Content-Type", "application/json");
    p.cuerpo = "{}";
    if (auto r = pedir(conexion, std::move(p)); !r)
      return std::unexpected(std::move(r.error()));
  }
  // A path cached with the repeated folder's id must be resolved afresh, or new files would go on
  // landing there. Subfolders merged by recursion had their own entries dropped by the inner call.
  std::erase_if(conexion.carpetas_drive, [&](const auto& par) { return par.second == repetida; });
  return {};
}

// Files and folders together, told apart by their MIME type. Oldest first matters to the merge,
// whose search takes the first match and so prefers the oldest counterpart.
Resultado<std::vector<EntradaDrive>> listar_carpeta_drive(ConexionNube& conexion, std::string_view carpeta) {
  auto r = pedir(conexion, cliente_acotado("GET", http::con_consulta(api("/drive/v3/files"),
                                                               {{"q", "'" + std::string(carpeta) +
                                                                          "' in parents and trashed = false"},
                                                                {"fields", "files(id,name,mimeType)"},
                                                                {"orderBy", "createdTime"},
                                                                {"pageSize", "1000"}})));
  if (!r)
    return std::unexpected(std::move(r.error()));
  if (auto e = respuesta_entera(*r); !e)
    return std::unexpected(std::move(e.error()));
  return leer_archivos_drive(r->cuerpo);
}

// The folder is resolved without creating it, so looking for a file makes no folders. When that
// gives an error or nothing, the result is passed on as it is, and callers can tell a failure from
// an absence.
Resultado<std::optional<std::string>> buscar_archivo_drive(ConexionNube& conexion, std::string_view nombre) {
  const auto [carpeta, base] = partir(nombre);
  auto id = carpeta_drive(conexion, carpeta, false);
  if (!id || !*id)
    return id;
  return buscar_en_carpeta_drive(conexion, base, **id, false);
}

// The version serves as the tag for conditional writes. It stays text because Drive sends this
// number as a JSON string, and it is only compared for equality.
Resultado<std::optional<std::string>> version_drive(ConexionNube& conexion, std::string_view id) {
  auto r = enviar_autorizada(conexion, cliente_acotado("GET", api("/drive/v3/files/" + http::codificar(id)) +
                                                           "?fields=version"));
  if (!r)
    return std::unexpected(std::move(r.error()));
  // The file may have been deleted since its id was looked up; that is reported as absence, not as
  // an error.
  if (r->estado == 404)
    return std::optional<std::string>();
  if (!r->exito())
    return fallo(error_de_proveedor("Google Drive", r));
  if (auto e = respuesta_entera(*r); !e)
    return std::unexpected(std::move(e.error()));
  return leer_texto_drive(r->cuerpo, "version");
}

// Writes the content under `nombre`, replacing an existing file by its id so that no second file
// of that name appears. A new file takes the resumable way whatever its size, because its name and
// parent have to travel along with the content.
Resultado<void> subir_google(ConexionNube& conexion, std::string_view nombre, const http::FuenteBytes& fuente,
                             std::uint64_t tamano) {
  auto hallado = buscar_archivo_drive(conexion, nombre);
  if (!hallado)
    return std::unexpected(std::move(hallado.error()));

  // A small existing file is replaced in one media request. Otherwise a resumable upload is opened: that
  // request only announces the size, and its answer names the address that takes the bytes.
  http::Peticion apertura;
  if (*hallado) {
    const auto destino = api("/upload/drive/v3/files/" + http::codificar(**hallado));
    if (tamano <= simple_google) {
      auto p = cliente_acotado("PATCH", destino + "?uploadType=media");
      p.tramo = http::Tramo{fuente, 0, tamano};
      if (auto r = pedir(conexion, std::move(p)); !r)
        return std::unexpected(std::move(r.error()));
      return {};
    }
    apertura = cliente_acotado("PATCH", destino + "?uploadType=resumable");
    apertura.cuerpo = "{}";
  } else {
    const auto [carpeta, base] = partir(nombre);
    // Only now may folders be created: the lookup above found no file, perhaps because part of its
    // path is missing. Segments it did resolve come from the cache.
    auto padre = carpeta_drive(conexion, carpeta, true);
    if (!padre)
      return std::unexpected(std::move(padre.error()));
    if (!*padre)
      return fallo(std::string(tr("Google Drive no creó la carpeta")));
    apertura = cliente_acotado("POST", api("/upload/drive/v3/files?uploadType=resumable"));
    json::Valor cuerpo = json::Valor::object();
    cuerpo["name"] = std::string(base);
    cuerpo["parents"] = json::Valor::array({**padre});
    apertura.cuerpo = json::compacto(cuerpo);
  }
  apertura.cabeceras.emplace_back("Content-Type", "application/json");
  // Announces the size of the content that follows in the second request; this one carries only
  // the metadata.
  apertura.cabeceras.emplace_back("X-Upload-Content-Length", std::to_string(tamano));
  auto abierta = pedir(conexion, std::move(apertura));
  if (!abierta)
    return std::unexpected(std::move(abierta.error()));
  const auto direccion = abierta->cabecera("Location");
  // Checked before any content leaves: without an address, or with one that is not https, the
  // upload stops here.
  if (!direccion || !http::es_https(*direccion))
    return fallo(std::string(tr("Google Drive no dio dirección de subida")));

  // The address itself grants the upload: no token goes with the bytes, wherever Google points them.
  auto p = cliente_acotado("PUT", *direccion);
  p.tramo = http::Tramo{fuente, 0, tamano};
  // Sent directly instead of through the connection's authorised calls, so the status has to be
  // checked here as well as the transport error.
  auto r = http::enviar(p);
  if (!r || !r->exito())
    return fallo(error_de_proveedor(nombre_drive, r));
  return {};
}

Resultado<std::optional<Descargado>> descargar_google(ConexionNube& conexion, std::string_view nombre,
                                                      const http::Sumidero& sumidero) {
  auto hallado = buscar_archivo_drive(conexion, nombre);
  if (!hallado)
    return std::unexpected(std::move(hallado.error()));
  // A name that does not exist is an empty optional, and the sink is left untouched.
  if (!*hallado)
    return std::optional<Descargado>();
  // The content goes to the sink; only an error page is kept, and the client keeps that one short.
  auto p = cliente_nube("GET", ruta_archivo(**hallado) + "?alt=media");
  p.sumidero = sumidero;
  return como_descarga(nombre_drive, enviar_autorizada(conexion, std::move(p)));
}

// A folder that does not exist lists as empty and is not created by asking. Subfolders are
// excluded in the query itself, so the reader sees files only.
Resultado<std::vector<ArchivoRemoto>> listar_google(ConexionNube& conexion, std::string_view carpeta) {
  auto id = carpeta_drive(conexion, carpeta, false);
  if (!id)
    return std::unexpected(std::move(id.error()));
  if (!*id)
    return std::vector<ArchivoRemoto>();
  const auto q = "'" + **id + "' in parents and trashed = false and mimeType != '" +
                 std::string(tipo_carpeta_drive) + "'";
  auto r = pedir(conexion, cliente_acotado("GET", http::con_consulta(api("/drive/v3/files"), {{"q", q},
                                                                                        {"fields", "files(name,size)"},
                                                                                        {"pageSize", "1000"}})));
  if (!r)
    return std::unexpected(std::move(r.error()));
  if (auto e = respuesta_entera(*r); !e)
    return std::unexpected(std::move(e.error()));
  return leer_listado_drive(r->cuerpo);
}

Resultado<void> borrar_google(ConexionNube& conexion, std::string_view nombre) {
  auto hallado = buscar_archivo_drive(conexion, nombre);
  if (!hallado)
    return std::unexpected(std::move(hallado.error()));
  // Deleting what is not there succeeds, so a repeated call gives the same result.
  if (!*hallado)
    return {};
  auto r = enviar_autorizada(conexion, cliente_acotado("DELETE", ruta_archivo(**hallado)));
  if (!r)
    return std::unexpected(std::move(r.error()));
  // Gone already (another computer deleted it since the lookup): what was asked for holds.
  if (r->exito() || es_ausente(r->estado))
    return {};
  return fallo(error_de_proveedor(nombre_drive, r));
}

Resultado<Etiquetado> descargar_etiquetado_google(ConexionNube& conexion, std::string_view nombre) {
  auto hallado = buscar_archivo_drive(conexion, nombre);
  if (!hallado)
    return std::unexpected(std::move(hallado.error()));
  if (!*hallado)
    return Etiquetado{};
  // The version is read before the content on purpose. If another computer writes in between,
  // version 7 may be paired with the content of 8; the next conditional upload then sees 8, not 7,
  // and refuses. Read the other way round, old content could carry the tag 8 and overwrite a
  // change nobody here had seen.
  auto version = version_drive(conexion, **hallado);
  if (!version)
    return std::unexpected(std::move(version.error()));
  if (!*version)
    return Etiquetado{};

  auto r = pedir_etiquetado(conexion, nombre_drive, nombre,
                            cliente_nube("GET", ruta_archivo(**hallado) + "?alt=media"));
  if (!r)
    return std::unexpected(std::move(r.error()));
  if (!*r)
    return Etiquetado{};
  // Initialised by position: content, tag, headers. The order has to follow the fields of
  // Etiquetado.
  return Etiquetado{std::move((*r)->cuerpo), std::move(*version), std::move((*r)->cabeceras)};
}

// True means written; false means the condition did not hold and nothing was written; errors
// travel separately. An absent `etiqueta` demands that the file not exist yet.
Resultado<bool> subir_condicional_google(ConexionNube& conexion, std::string_view nombre, std::string_view bytes,
                                         const std::optional<std::string>& etiqueta) {
  auto hallado = buscar_archivo_drive(conexion, nombre);
  if (!hallado)
    return std::unexpected(std::move(hallado.error()));
  // Stays empty when there is no file, and also when it vanishes between the lookup and the
  // version request.
  std::optional<std::string> actual;
  if (*hallado) {
    auto v = version_drive(conexion, **hallado);
    if (!v)
      return std::unexpected(std::move(v.error()));
    actual = std::move(*v);
  }
  // Drive takes no condition on a write: the versions are compared here, and another computer writing
  // between this comparison and the write goes unnoticed.
  const bool sigue_igual = *hallado ? actual == etiqueta : !etiqueta;
  // With "8" on Drive, the tag "8" goes on, while "7" or no tag stops here. With no file, no tag
  // goes on and "7" stops, since the file it described is gone.
  if (!sigue_igual)
    return false;
  // The upload looks the name up again and picks between replacing and creating by what it finds
  // then.
  if (auto r = subir_google(conexion, nombre, http::fuente_de_memoria(bytes), bytes.size()); !r)
    return std::unexpected(std::move(r.error()));
  return true;
}

}  // namespace zidivur::nube
