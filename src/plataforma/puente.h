// The page bridge: commands arrive from the application's own pages and are answered exactly once;
// events go the other way, to every own page.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/json.h"

namespace zidivur::plataforma {

// The answer to one page call. Copies share it; only the first answer counts. Answering happens on the
// GUI thread; a call whose last copy is dropped unanswered is rejected with a message.
class Respuesta {
 public:
  // Any thread. Resolves the page's promise with the value.
  void valor(const json::Valor& v) const;
  // Any thread. Rejects the page's promise with the text.
  void error(std::string_view texto) const;
  bool respondida() const;

  struct Estado;
  explicit Respuesta(std::shared_ptr<Estado> e) : e_(std::move(e)) {}

 private:
  std::shared_ptr<Estado> e_;
};

struct Llamada {
  std::string nombre;
  json::Valor args;     // always an object
  std::string ventana;  // the calling window's label
  Respuesta respuesta;
};

// GUI thread. Receives every page call; returns false for a name it does not know, which the bridge
// rejects with "Command <name> not found".
using ManejadorLlamadas = std::function<bool(Llamada&)>;
void fijar_manejador_llamadas(ManejadorLlamadas m);

// The page operations of the shell itself (window requests), granted per window label (glob patterns).
struct Permiso {
  std::vector<std::string> ventanas;
  std::vector<std::string> operaciones;
};
void fijar_permisos(std::vector<Permiso> permisos);
bool permitido(std::string_view ventana, std::string_view operacion);

// What the page operations "app_nombre", "app_version" and "app_identificador" answer.
struct DatosApp {
  std::string nombre, version, identificador;
};
void fijar_datos_app(DatosApp datos);

// Origins whose pages count as the application's own (besides the page scheme), e.g. a development server.
void fijar_origen_propio(std::string origen);
bool es_pagina_propia(std::string_view uri);

// Any thread. Returns at once; delivery happens on the GUI thread, in order, to every own page of a
// window that the permission tables name.
void emitir(std::string_view nombre, const json::Valor& datos);

}  // namespace zidivur::plataforma
