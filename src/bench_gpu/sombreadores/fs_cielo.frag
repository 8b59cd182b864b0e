#version 450
#include "escena_comun.glsl"
layout(location = 0) in vec2 ndc;
layout(location = 0) out vec4 salida;
void main() {
  float tn = E.adelante.w;
  float t = E.cam.w;
  vec3 d = normalize(E.adelante.xyz + E.der.xyz * ndc.x * tn * (16.0 / 9.0) + E.arriba.xyz * ndc.y * tn);
  vec3 c = cielo(d);
  if (d.y > 0.0) {
    vec2 uv = d.xz / (d.y + 0.12);
    float tau = t * 0.05;
    float a = fbm(uv * vec2(0.8, 2.6) + vec2(tau, -0.7 * tau));
    float b = fbm(uv * 1.7 - vec2(1.3 * tau, 0.0) + a * 1.5);
    float banda = smoothstep(0.45, 0.8, b) * smoothstep(0.0, 0.25, d.y) * (1.0 - smoothstep(0.55, 0.95, d.y));
    c += mix(vec3(0.0, 0.9, 0.6), vec3(0.8, 0.1, 0.9), a) * banda * 1.4;
    vec2 fc = floor(uv * 90.0);
    float h = hash2(ivec2(a_entero(fc.x), a_entero(fc.y)));
    if (h > 0.996)
      c += vec3(1.0, 0.95, 0.9) * (h - 0.996) * 900.0 * smoothstep(0.1, 0.4, d.y);
  }
  salida = vec4(c, 1.0);
}
