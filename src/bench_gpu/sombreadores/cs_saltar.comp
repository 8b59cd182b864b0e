#version 450
layout(local_size_x = 32) in;
layout(set = 0, binding = 0, std430) readonly buffer Cadena { uint cadena[]; };
layout(set = 0, binding = 1, std430) buffer Estado { uint estado[]; };
layout(set = 0, binding = 2, std140) uniform P { uint n; uint vueltas; uint hilos; uint nada; };
void main() {
  // The start comes from memory so the compiler cannot tell that every invocation follows the same chain.
  uint k = estado[gl_LocalInvocationIndex];
  for (uint v = 0u; v < vueltas; ++v)
    k = cadena[k];
  estado[gl_LocalInvocationIndex] = k;
}
