// The compute tests' bindings: the input block, the output block and the record of the dispatch.
layout(local_size_x = 256) in;
layout(set = 0, binding = 0, std430) readonly buffer Entrada { uvec4 a[]; };
layout(set = 0, binding = 1, std430) buffer Salida { uvec4 b[]; };
layout(set = 0, binding = 2, std140) uniform P { uint n; uint vueltas; uint hilos; uint nada; };

uvec4 esperado(uint i, uint semilla) {
  uint x = (i ^ semilla) * 0x9E3779B1u;
  return uvec4(x, ~x, x ^ 0xAAAAAAAAu, (x >> 7) ^ 0x55555555u);
}
