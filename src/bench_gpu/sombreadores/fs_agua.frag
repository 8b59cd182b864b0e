#version 450
#define CON_SOMBRA
#include "escena_comun.glsl"
layout(location = 0) in vec3 mundo;
layout(location = 0) out vec4 salida;
void main() {
  vec3 p = mundo;
  float t = E.cam.w;
  float ox = ruido(p.xz * 0.18 + vec2(0.35 * t, 0.0)) + 0.5 * ruido(p.xz * 0.55 - vec2(0.0, 0.6 * t));
  float oz = ruido(p.zx * 0.18 - vec2(0.3 * t, 0.0)) + 0.5 * ruido(p.zx * 0.55 + vec2(0.5 * t, 0.0));
  vec3 n = normalize(vec3((ox - 0.75) * 0.35, 1.0, (oz - 0.75) * 0.35));
  vec3 v = normalize(E.cam.xyz - p);
  vec3 r = reflect(-v, n);
  float fresnel = 0.03 + 0.97 * pow(1.0 - max(dot(n, v), 0.0), 5.0);
  vec3 c = mix(vec3(0.004, 0.025, 0.04), cielo(r), fresnel) +
           vec3(1.0, 0.75, 0.5) * pow(max(dot(r, E.sol.xyz), 0.0), 400.0) * 6.0 * sombra_en(p);
  for (int i = 0; i < NUM_LUCES; ++i) {
    vec3 d = E.luces[i].pos.xyz - p;
    float atenuacion = E.luces[i].pos.w / (1.0 + dot(d, d) * 0.15);
    c += E.luces[i].color.rgb * pow(max(dot(r, normalize(d)), 0.0), 180.0) * atenuacion * 2.0;
  }
  salida = vec4(niebla(c, p), 1.0);
}
