// The community nickname, "bench_ajustes.json": the nickname the results appear under and the one last sent,
// so that a changed nickname is sent once. Sole owner of the file.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "bench/archivo.h"
#include "bench/registros.h"
#include "nucleo/resultado.h"

namespace zidivur::bench {

struct AjustesBench {
  std::string apodo;
  std::optional<std::string> enviado;  // nothing sent yet
  bool operator==(const AjustesBench&) const = default;
};
ZIDIVUR_REGISTRO_BENCH(AjustesBench, apodo, enviado)

std::optional<std::filesystem::path> ruta_ajustes_bench();
// Any thread; blocks. The path resolves and the file's metadata can be read.
bool hay_ajustes_bench();

// Pure. Strict: a JSON object, a repeated key refused, unknown keys skipped.
Resultado<AjustesBench> ajustes_bench_de_texto(std::string_view texto);
std::string texto_ajustes_bench(const AjustesBench& a);

// Any thread; blocks. The defaults without a file; a file that cannot be read or parsed is moved aside.
AjustesBench leer_ajustes_bench();
Lectura<AjustesBench> leer_ajustes_bench_con(SiIlegible si_ilegible);
// False when nothing was written.
bool guardar_ajustes_bench(const AjustesBench& a);

// Any thread; blocks. Under bloqueo_bench: read (fresh), `cambiar`, write; fails as modificar_archivo.
Resultado<void> modificar_ajustes_bench(const std::function<void(AjustesBench&)>& cambiar);

}  // namespace zidivur::bench
