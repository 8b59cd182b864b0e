#version 450
#define CON_SOMBRA
#include "escena_comun.glsl"
layout(location = 0) in vec3 mundo;
layout(location = 1) in vec3 normal_in;
layout(location = 0) out vec4 salida;
void main() {
  vec3 p = mundo;
  vec3 n = normalize(normal_in);
  vec2 q = vec2(p.x + p.z, p.x - p.z) / 9.0;
  vec2 fq = floor(q);
  ivec2 celda = ivec2(a_entero(fq.x), a_entero(fq.y));
  vec2 fr = q - fq;
  float borde = min(min(fr.x, 1.0 - fr.x), min(fr.y, 1.0 - fr.y));
  vec3 diamante = paleta(hashu((uint(celda.x) * 7919u) ^ (uint(celda.y) * 104729u)));
  float detalle = fbm(p.xz * 0.35);
  vec3 hierba = mix(vec3(0.05, 0.09, 0.04), diamante * 0.35, 0.55) * (0.7 + 0.6 * detalle);
  float linea = smoothstep(0.0, 0.04, borde);
  vec3 suelo = mix(vec3(0.9, 0.85, 0.75) * 0.5, hierba, linea);
  vec3 roca = vec3(0.22, 0.2, 0.21) * (0.6 + 0.8 * fbm(p.xz * 0.9 + p.y));
  vec3 arena = vec3(0.5, 0.42, 0.3) * (0.8 + 0.4 * detalle);
  vec3 base = mix(roca, suelo, smoothstep(0.7, 0.85, n.y));
  base = mix(arena, base, smoothstep(0.6, 2.0, p.y));
  vec3 c = iluminar(p, n, base, 0.15 + 0.3 * (1.0 - linea), 24.0);
  salida = vec4(niebla(c, p), 1.0);
}
