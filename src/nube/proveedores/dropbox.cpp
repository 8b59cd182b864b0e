#include "nube/proveedores/dropbox.h"

#include <algorithm>

#include "nube/proveedores/marco.h"
#include "nucleo/direcciones.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"

namespace zidivur::nube {
namespace {

constexpr std::string_view visible = "Dropbox";

// 20 million entries: a folder that still says "has_more" after this is not answering sensibly.
constexpr std::size_t paginas_maximas = 10'000;

std::string api(std::string_view ruta) {
  return direcciones::direccion(direcciones::Servicio::api_dropbox) + std::string(ruta);
}

// A call of the API host: a JSON argument in the body, a JSON answer.
http::Peticion llamada(std::string_view ruta, const json::Valor& argumento) {
  auto p = cliente_acotado("POST", api(ruta));
  p.cabeceras.emplace_back("Content-Type", "application/json");
  p.cuerpo = json::compacto(argumento);
  return p;
}

// A request of the content host: the argument travels in "Dropbox-API-Arg", the body is the file's bytes
// (empty unless a piece of a source is given).
http::Peticion de_contenido(std::string_view ruta, std::string argumento) {
  auto p = cliente_acotado("POST", direcciones::direccion(direcciones::Servicio::contenido_dropbox) + std::string(ruta));
  p.cabeceras.emplace_back("Dropbox-API-Arg", std::move(argumento));
  p.cabeceras.emplace_back("Content-Type", "application/octet-stream");
  return p;
}

json::Valor con_ruta(std::string_view nombre) {
  json::Valor v = json::Valor::object();
  v["path"] = ruta_dropbox(nombre);
  return v;
}

json::Valor cursor(const std::string& sesion, std::uint64_t offset) {
  json::Valor v = json::Valor::object();
  v["session_id"] = sesion;
  v["offset"] = offset;
  return v;
}

Resultado<void> hecho(const Resultado<http::Respuesta>& r) {
  if (!r)
    return std::unexpected(r.error());
  return {};
}


}  // namespace

std::string ruta_dropbox(std::string_view nombre) {
  return "/" + ruta_en_carpeta(nombre);
}

Resultado<void> subir_dropbox(ConexionNube& conexion, std::string_view nombre, const http::FuenteBytes& fuente,
                              std::uint64_t tamano) {
  if (tamano <= simple_dropbox) {
    auto arg = con_ruta(nombre);
    arg["mode"] = "overwrite";
    arg["mute"] = true;
    auto p = de_contenido("/2/files/upload", json_para_cabecera(arg));
    p.tramo = http::Tramo{fuente, 0, tamano};
    return hecho(pedir(conexion, std::move(p)));
  }

  // The fixed text, blank included, is what the session's start takes.
  auto inicio = pedir(conexion, de_contenido("/2/files/upload_session/start", R"({"close": false})"));
  if (!inicio)
    return std::unexpected(std::move(inicio.error()));
  if (auto e = respuesta_entera(*inicio); !e)
    return e;
  auto sesion = leer_sesion_dropbox(inicio->cuerpo);
  if (!sesion)
    return std::unexpected(std::move(sesion.error()));
  if (!*sesion)
    return fallo(std::string(tr("Dropbox no abrió la subida")));

  // Each chunk is authorised on its own: a long session may outlive the token it started with.
  for (std::uint64_t offset = 0; offset < tamano;) {
    const auto trozo = std::min(tamano - offset, tramo_dropbox);
    json::Valor arg = json::Valor::object();
    arg["cursor"] = cursor(**sesion, offset);
    arg["close"] = false;
    auto p = de_contenido("/2/files/upload_session/append_v2", json_para_cabecera(arg));
    p.tramo = http::Tramo{fuente, offset, trozo};
    if (auto r = pedir(conexion, std::move(p)); !r)
      return std::unexpected(std::move(r.error()));
    offset += trozo;
  }

  auto commit = con_ruta(nombre);
  commit["mode"] = "overwrite";
  commit["mute"] = true;
  json::Valor arg = json::Valor::object();
  arg["cursor"] = cursor(**sesion, tamano);
  arg["commit"] = std::move(commit);
  return hecho(pedir(conexion, de_contenido("/2/files/upload_session/finish", json_para_cabecera(arg))));
}

Resultado<std::optional<Descargado>> descargar_dropbox(ConexionNube& conexion, std::string_view nombre,
                                                       const http::Sumidero& sumidero) {
  auto p = de_contenido("/2/files/download", json_para_cabecera(con_ruta(nombre)));
  p.limite_cuerpo = 0;  // the sink takes the content; an error body is bounded by the client
  p.sumidero = sumidero;
  return como_descarga(visible, enviar_autorizada(conexion, std::move(p)));
}

Resultado<std::vector<ArchivoRemoto>> listar_dropbox(ConexionNube& conexion, std::string_view carpeta) {
  auto arg = con_ruta(carpeta);
  arg["limit"] = 2000;
  auto r = enviar_autorizada(conexion, llamada("/2/files/list_folder", arg));
  if (!r)
    return std::unexpected(std::move(r.error()));
  // 409 to the first page: the folder does not exist. To a continuation it is a failure like any other.
  if (r->estado == 409)
    return std::vector<ArchivoRemoto>();
  if (!r->exito())
    return fallo(error_de_proveedor(visible, r));

  std::vector<ArchivoRemoto> lista;
  for (std::size_t paginas = 1;; ++paginas) {
    if (auto e = respuesta_entera(*r); !e)
      return std::unexpected(std::move(e.error()));
    auto pagina = leer_pagina_dropbox(r->cuerpo);
    if (!pagina)
      return std::unexpected(std::move(pagina.error()));
    std::move(pagina->archivos.begin(), pagina->archivos.end(), std::back_inserter(lista));
    if (!pagina->mas)
      return lista;
    if (paginas == paginas_maximas)
      return fallo(texto::rellenar_plantilla(tr("{nombre} no terminó de dar la lista de la carpeta {carpeta}."),
                                             {{"nombre", std::string(visible)},
                                              {"carpeta", std::string(ruta_dropbox(carpeta))}}));
    json::Valor siguiente = json::Valor::object();
    siguiente["cursor"] = pagina->cursor;
    r = pedir(conexion, llamada("/2/files/list_folder/continue", siguiente));
    if (!r)
      return std::unexpected(std::move(r.error()));
  }
}

Resultado<void> borrar_dropbox(ConexionNube& conexion, std::string_view nombre) {
  auto r = enviar_autorizada(conexion, llamada("/2/files/delete_v2", con_ruta(nombre)));
  if (!r)
    return std::unexpected(std::move(r.error()));
  // Already gone counts as deleted.
  if (r->exito() || es_ausente(r->estado))
    return {};
  return fallo(error_de_proveedor(visible, r));
}

Resultado<Etiquetado> descargar_etiquetado_dropbox(ConexionNube& conexion, std::string_view nombre) {
  auto r = pedir_etiquetado(conexion, visible, nombre,
                            de_contenido("/2/files/download", json_para_cabecera(con_ruta(nombre))));
  if (!r)
    return std::unexpected(std::move(r.error()));
  if (!*r)
    return Etiquetado{};
  Etiquetado e;
  e.etiqueta = rev_de_resultado((*r)->cabecera("Dropbox-API-Result"));
  e.contenido = std::move((*r)->cuerpo);
  e.cabeceras = std::move((*r)->cabeceras);
  return e;
}

Resultado<bool> subir_condicional_dropbox(ConexionNube& conexion, std::string_view nombre, std::string_view bytes,
                                          const std::optional<std::string>& etiqueta) {
  // An empty tag is no condition at all: the write replaces whatever is there.
  if (etiqueta && etiqueta->empty()) {
    if (auto r = subir_dropbox(conexion, nombre, http::fuente_de_memoria(bytes), bytes.size()); !r)
      return std::unexpected(std::move(r.error()));
    return true;
  }
  auto arg = con_ruta(nombre);
  if (etiqueta) {
    json::Valor modo = json::Valor::object();
    modo[".tag"] = "update";
    modo["update"] = *etiqueta;
    arg["mode"] = std::move(modo);
  } else {
    arg["mode"] = "add";
  }
  arg["autorename"] = false;
  arg["mute"] = true;
  auto p = de_contenido("/2/files/upload", json_para_cabecera(arg));
  p.tramo = http::Tramo{http::fuente_de_memoria(bytes), 0, bytes.size()};
  auto r = enviar_autorizada(conexion, std::move(p));
  if (!r)
    return std::unexpected(std::move(r.error()));
  if (r->exito())
    return true;
  // The provider refuses a stale "update" or an "add" over an existing file as a conflict of the path.
  if (r->estado == 409) {
    if (r->cuerpo.find("conflict") != std::string::npos)
      return false;
    return fallo(error_de_estado(visible, r->estado, r->cuerpo));
  }
  return fallo(error_de_proveedor(visible, r));
}

}  // namespace zidivur::nube
