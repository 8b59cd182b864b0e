#version 450
#include "calculo_comun.glsl"
void main() {
  const uvec4 v = uvec4(gl_GlobalInvocationID.x, vueltas, 7u, 9u);
  for (uint i = gl_GlobalInvocationID.x; i < n; i += hilos)
    b[i] = v;
}
