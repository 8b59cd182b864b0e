// The page's bridge as a test script speaks it, without the page's own module: a large answer comes named in
// the reply, {"ok":true,"r":"…"}, and is fetched once from the page's scheme, as the page's bridge does.
#pragma once

namespace zidivur::prueba {

inline constexpr const char* abrir_respuesta_js =
    "const abrirRespuesta = async (r) => {"
    "  if (typeof r === 'string' && r.startsWith('{\"ok\":true,\"r\":\"')) {"
    "    const x = await fetch('/__respuestas/' + JSON.parse(r).r, {cache: 'no-store'});"
    "    if (x.ok) return x.text();"
    "  }"
    "  return r;"
    "};";

}  // namespace zidivur::prueba
