// "historial.json": the play history every computer of the user shares, joined both ways with the local
// play-history files.
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "app/sincronizar.h"
#include "app/sincronizar_interno.h"
#include "horas/jugado.h"
#include "nucleo/archivos.h"
#include "nucleo/tr.h"

namespace zidivur::app {
namespace {

constexpr std::string_view nombre_historial = "historial.json";
constexpr std::string_view nombre_danado = "historial.dañado.json";
// A cached cloud copy is reused this long after its download; uploads caused by result files alone wait this
// long after the previous upload.
constexpr std::int64_t vigencia = 1800;
// Downloads of "historial.json" in one call at most: the first and two more after losing a race.
constexpr int intentos = 3;

// Seconds from `antes` to `ahora`; a clock that went back counts as none.
std::int64_t transcurrido(std::int64_t ahora, std::int64_t antes) {
  return ahora > antes ? ahora - antes : 0;
}

const json::Valor* miembro(const json::Valor& objeto, std::string_view clave) {
  if (!objeto.is_object())
    return nullptr;
  const auto it = objeto.find(clave);
  return it == objeto.end() ? nullptr : &*it;
}

// Downloads the cloud copy with its tag and merges it into the local files; the cache then holds it.
Resultado<void> bajar_historial(general::HistorialNube& h, std::int64_t ahora) {
  auto bajado = nube_bajar_etiquetado(nombre_historial);
  if (!bajado)
    return std::unexpected(std::move(bajado.error()));
  json::Valor nube = json::Valor::object();
  if (bajado->etiqueta) {
    auto leido = json::parsear(bajado->contenido);
    const auto* archivos = leido ? miembro(*leido, "archivos") : nullptr;
    if (archivos && archivos->is_object()) {
      nube = *archivos;
    } else {
      // Never merged and never lost: kept aside, byte for byte, before the local history replaces it.
      if (auto a = nube_subir_archivo(nombre_danado, bajado->contenido); !a)
        return a;
    }
  }
  const auto sin_guardar = fusionar_historial(nube);
  if (!sin_guardar.empty()) {
    std::string nombres;
    for (const auto& n : sin_guardar)
      nombres += (nombres.empty() ? "" : ", ") + n;
    std::cerr << "[configuracion] lo jugado de la nube no se pudo guardar en " << nombres << '\n';
  }
  h.copia = std::move(nube);
  h.bajado = ahora;
  h.etiqueta = std::move(bajado->etiqueta);
  return {};
}

}  // namespace

std::optional<json::Valor> historial_reunir() {
  if (!archivos::carpeta_datos())
    return std::nullopt;
  json::Valor archivos = json::Valor::object();
  for (const auto& dueno : duenos_historial()) {
    auto leido = dueno.leer();
    if (leido.hallado == Hallado::documento)
      archivos[std::string(dueno.archivo)] = std::move(leido.documento);
  }
  json::Valor v = json::Valor::object();
  v["archivos"] = std::move(archivos);
  return v;
}

Resultado<void> historial_sincronizar(bool forzado) {
  auto guardia = general::bloqueo_historial_nube();
  if (!guardia)
    return std::unexpected(std::move(guardia.error()));
  auto& h = **guardia;
  const auto ahora = ahora_configuracion();
  bool bajar = forzado || !h.copia || transcurrido(ahora, h.bajado) >= vigencia;
  for (int bajadas = 0;;) {
    if (bajar) {
      if (bajadas == intentos)
        return fallo(std::string(tr("Otro equipo está cambiando tu nube a la vez: se volverá a intentar más tarde.")));
      ++bajadas;
      if (auto b = bajar_historial(h, ahora); !b)
        return b;
    }
    static const json::Valor vacio = json::Valor::object();
    const json::Valor& nube = h.copia ? *h.copia : vacio;
    json::Valor local = json::Valor::object();
    if (auto reunido = historial_reunir())
      local = std::move((*reunido)["archivos"]);
    // Each file joined on its own; the merged copy is built only when one of them brought something new, so
    // an idle cycle copies nothing of a large history.
    std::vector<std::pair<std::string_view, json::Valor>> nuevos;
    bool jugado_nuevo = false;
    for (const auto& dueno : duenos_historial()) {
      const auto it = local.find(dueno.archivo);
      if (it == local.end() || it->is_null())
        continue;
      const auto* base = miembro(nube, dueno.archivo);
      auto r = horas::juntar_lo_jugado(dueno.archivo, base ? *base : json::Valor(), std::move(*it));
      if (!r || (base && json::iguales(*r, *base)))
        continue;
      jugado_nuevo = jugado_nuevo || dueno.archivo == "horas.json" || dueno.archivo == "personajes.json";
      nuevos.emplace_back(dueno.archivo, std::move(*r));
    }
    if (nuevos.empty())
      return {};
    if (!forzado && !jugado_nuevo && transcurrido(ahora, h.subido) < vigencia)
      return {};
    if (!h.etiqueta) {
      // The copy held came from this computer's own upload, whose tag the drive did not give: read it again.
      bajar = true;
      continue;
    }
    json::Valor fusion = nube;
    for (auto& [archivo, documento] : nuevos)
      fusion[std::string(archivo)] = std::move(documento);
    json::Valor contenido = json::Valor::object();
    contenido["archivos"] = fusion;
    interno::antes_de_subir(nombre_historial);
    auto subido = nube_subir_condicional(nombre_historial, json::compacto(envolver_configuracion(contenido)),
                                         *h.etiqueta);
    if (!subido)
      return std::unexpected(std::move(subido.error()));
    if (*subido) {
      h.copia = std::move(fusion);
      h.subido = ahora;
      h.etiqueta.reset();
      return {};
    }
    // Another computer wrote it since it was read: read it again and join once more.
    bajar = true;
  }
}

}  // namespace zidivur::app
