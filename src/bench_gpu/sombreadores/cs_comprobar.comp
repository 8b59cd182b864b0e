#version 450
#include "comun.glsl"
layout(local_size_x = 64) in;
layout(set = 0, binding = 0, std430) readonly buffer Tabla { uint tabla[]; };
layout(set = 0, binding = 1, std430) buffer Errores { uint errores; };
void main() {
  uint k = gl_GlobalInvocationID.x;
  uint x = k * 2654435761u + 12345u;
  for (uint r = 0u; r < 256u; ++r)
    x = hashu(x ^ r);
  if (x != tabla[k])
    atomicAdd(errores, 1u);
}
