#version 450
#include "calculo_comun.glsl"
shared uint fallos;
void main() {
  // Workgroup memory starts undefined.
  if (gl_LocalInvocationIndex == 0u)
    fallos = 0u;
  barrier();
  uint c = 0u;
  for (uint i = gl_GlobalInvocationID.x; i < n; i += hilos)
    if (any(notEqual(a[i], esperado(i, vueltas))))
      ++c;
  if (c != 0u)
    atomicAdd(fallos, c);
  barrier();
  if (gl_LocalInvocationIndex == 0u) {
    const uint w = gl_WorkGroupID.x;
    b[w] = uvec4(b[w].x + fallos, 0u, 0u, 0u);
  }
}
