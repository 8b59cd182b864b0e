#version 450
#include "escena_comun.glsl"
#include "terreno.glsl"
void main() {
  vec2 xz = punto_terreno(uint(gl_VertexIndex));
  gl_Position = E.luz_vp * vec4(xz.x, altura(xz.x, xz.y), xz.y, 1.0);
}
