#version 450
#include "calculo_comun.glsl"
void main() {
  const vec4 m = vec4(0.9999);
  const vec4 s = vec4(0.0001);
  vec4 x0 = vec4(float(gl_GlobalInvocationID.x & 255u) * 0.001, 0.5, 0.25, 0.125);
  vec4 x1 = x0 + 0.1, x2 = x0 + 0.2, x3 = x0 + 0.3, x4 = x0 + 0.4, x5 = x0 + 0.5, x6 = x0 + 0.6, x7 = x0 + 0.7;
  for (uint k = 0u; k < vueltas; ++k) {
    x0 = fma(x0, m, s);
    x1 = fma(x1, m, s);
    x2 = fma(x2, m, s);
    x3 = fma(x3, m, s);
    x4 = fma(x4, m, s);
    x5 = fma(x5, m, s);
    x6 = fma(x6, m, s);
    x7 = fma(x7, m, s);
  }
  const vec4 t = x0 + x1 + x2 + x3 + x4 + x5 + x6 + x7;
  // Never true in practice; the sum of all lanes keeps every chain alive.
  if (t.x + t.y + t.z + t.w == -1.0)
    b[0] = uvec4(1u);
}
