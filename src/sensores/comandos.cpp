/*
 * Answers the page's request for a live sample without taking a reading while the main window is
 * out of sight. The command moves to a blocking task, which asks the GUI thread about the window,
 * waits, and then returns a reading or an empty sample.
 */
#include "sensores/comandos.h"

#include <iostream>

#include "comandos/comandos.h"
#include "nucleo/tareas.h"
#include "plataforma/gui.h"
#include "plataforma/ventana.h"
#include "sensores/muestra.h"

namespace zidivur::sensores {
namespace {

EstadoVentana preguntar_a_la_ventana() {
  return plataforma::en_hilo_gui_y_esperar([] {
    EstadoVentana e;
    const auto v = plataforma::buscar_ventana("main");
    if (!v)
      return e;
    e.existe = true;
    // Each question has its own try: one that throws leaves its field empty and the other keeps
    // its answer.
    try {
      e.visible = v->visible();
    } catch (...) {
    }
    try {
      e.minimizada = v->minimizada();
    } catch (...) {
    }
    return e;
  });
}

std::function<EstadoVentana()>& consulta_ventana() {
  static std::function<EstadoVentana()> c = preguntar_a_la_ventana;
  return c;
}

// A hidden or minimised page asks on its timer all the same: it gets the empty sample and costs no reading.
Muestra lectura_para_la_pagina() {
  if (!estado_ventana_principal())
    return Muestra{};
  return tomar_lectura(true);
}

tareas::Tarea<Resultado<json::Valor>> hud_lectura() {
  Muestra m;
  try {
    m = co_await tareas::en_bloqueante(lectura_para_la_pagina);
  } catch (const std::exception& e) {
    // `m` is still the empty sample here, so the page gets an answer of the usual shape.
    std::cerr << "[sensores] hud_lectura: " << e.what() << '\n';
  }
  co_return a_json(m);
}

}  // namespace

bool ventana_principal_vista(const EstadoVentana& e) {
  if (!e.existe)
    return true;
  // An empty optional equals neither true nor false: visibility unknown but minimizada true still
  // gives false.
  if (e.visible == false)
    return false;
  return e.minimizada != true;
}

bool estado_ventana_principal() {
  EstadoVentana e;
  try {
    e = consulta_ventana()();
  } catch (...) {
    // Without a window the state counts as seen, so a query that throws lets the reading go ahead.
    e = EstadoVentana{};
  }
  return ventana_principal_vista(e);
}

void fijar_consulta_ventana(std::function<EstadoVentana()> consulta) {
  consulta_ventana() = std::move(consulta);
}

void registrar_comandos() {
  comandos::registrar<"hud_lectura">(hud_lectura);
}

}  // namespace zidivur::sensores
