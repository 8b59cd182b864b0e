// Tests: calls a command through the table as the bridge does and waits for its one answer (every command
// answers from another thread).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string_view>

#include "comandos/comandos.h"

namespace zidivur::prueba {

inline Resultado<json::Valor> invocar(std::string_view nombre, const json::Valor& args = json::Valor::object()) {
  auto p = std::make_shared<std::promise<Resultado<json::Valor>>>();
  auto f = p->get_future();
  if (!comandos::atender_invocacion(nombre, args, comandos::Llamante{"main"},
                                    [p](Resultado<json::Valor> r) { p->set_value(std::move(r)); }))
    return fallo("no atendida");
  EXPECT_EQ(f.wait_for(std::chrono::seconds(30)), std::future_status::ready) << nombre;
  return f.get();
}

}  // namespace zidivur::prueba
