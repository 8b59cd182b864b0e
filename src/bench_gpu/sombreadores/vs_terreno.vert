#version 450
#include "escena_comun.glsl"
#include "terreno.glsl"
layout(location = 0) out vec3 mundo;
layout(location = 1) out vec3 normal;
void main() {
  vec2 xz = punto_terreno(uint(gl_VertexIndex));
  float h = altura(xz.x, xz.y);
  normal = normalize(vec3(h - altura(xz.x + 0.6, xz.y), 0.6, h - altura(xz.x, xz.y + 0.6)));
  mundo = vec3(xz.x, h, xz.y);
  gl_Position = E.vp * vec4(mundo, 1.0);
}
