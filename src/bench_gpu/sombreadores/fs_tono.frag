#version 450
#include "post_comun.glsl"
layout(set = 0, binding = 2) uniform texture2D resplandor;
layout(set = 0, binding = 3) uniform texture2D sombreado;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 salida;
vec3 aces(vec3 x) {
  return clamp((x * (2.51 * x + 0.03)) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
}
void main() {
  float ao = mix(1.0, muestra(sombreado, uv).r, 0.8);
  vec3 c = muestra(origen, uv).rgb * ao + muestra(resplandor, uv).rgb * 0.6;
  vec2 d = uv - 0.5;
  float vineta = 1.0 - dot(d, d) * 0.7;
  salida = vec4(aces(c * 0.9) * vineta, 1.0);
}
