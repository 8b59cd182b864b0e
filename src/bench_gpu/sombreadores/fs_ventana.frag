#version 450
#include "post_comun.glsl"
layout(set = 0, binding = 2, std140) uniform Ventana {
  vec2 escala;
  float avance;
  float relleno;
} V;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 salida;
void main() {
  if (uv.y > 0.994) {
    salida = vec4(uv.x < V.avance ? paleta(uint(floor(uv.x * 8.0))) : vec3(0.01, 0.01, 0.015), 1.0);
    return;
  }
  vec2 u = (uv - 0.5) / V.escala + 0.5;
  if (u.x < 0.0 || u.x > 1.0 || u.y < 0.0 || u.y > 1.0) {
    salida = vec4(0.0, 0.0, 0.0, 1.0);
    return;
  }
  salida = vec4(muestra(origen, u).rgb, 1.0);
}
