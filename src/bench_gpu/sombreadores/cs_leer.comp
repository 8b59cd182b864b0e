#version 450
#include "calculo_comun.glsl"
void main() {
  uvec4 acc = uvec4(0u);
  for (uint i = gl_GlobalInvocationID.x; i < n; i += hilos)
    acc ^= a[i];
  // Never true in practice; it keeps the loads from being dropped.
  if (acc.x == 0xFFFFFFFFu && acc.y == 0x9E3779B9u)
    b[0] = acc;
}
