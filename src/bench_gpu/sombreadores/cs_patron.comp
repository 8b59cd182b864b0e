#version 450
#include "calculo_comun.glsl"
void main() {
  for (uint i = gl_GlobalInvocationID.x; i < n; i += hilos)
    b[i] = esperado(i, vueltas);
}
