#version 450
// Test only: the shaders' terrain height at given points, to hold against the processor's.
#include "comun.glsl"
layout(local_size_x = 64) in;
layout(set = 0, binding = 0, std430) readonly buffer Puntos { vec2 puntos[]; };
layout(set = 0, binding = 1, std430) buffer Alturas { float alturas[]; };
void main() {
  uint k = gl_GlobalInvocationID.x;
  if (k < uint(puntos.length()))
    alturas[k] = altura(puntos[k].x, puntos[k].y);
}
