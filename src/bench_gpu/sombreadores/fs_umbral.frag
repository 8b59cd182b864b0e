#version 450
#include "post_comun.glsl"
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 salida;
void main() {
  vec3 c = min(reducir(uv).rgb, vec3(40.0));
  float l = max(c.r, max(c.g, c.b));
  float k = clamp(l - 0.8, 0.0, 1.0);
  float peso = max(k * k * 0.5, l - 1.3) / max(l, 0.0001);
  salida = vec4(c * max(peso, 0.0), 1.0);
}
