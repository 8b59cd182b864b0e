#version 450
#define CON_SOMBRA
#include "escena_comun.glsl"
layout(location = 0) in vec3 mundo;
layout(location = 1) in vec3 normal_in;
layout(location = 2) flat in uint color;
layout(location = 3) flat in float luz;
layout(location = 0) out vec4 salida;
void main() {
  vec3 p = mundo;
  vec3 n = normalize(normal_in);
  float t = E.cam.w;
  vec3 col = paleta(color);
  vec3 v = normalize(E.cam.xyz - p);
  float borde = pow(1.0 - max(dot(n, v), 0.0), 3.0);
  vec3 c = iluminar(p, n, col * 0.55, 1.4, 90.0) + col * borde * 0.8 + col * luz * (2.5 + 1.5 * sin(3.0 * t + 0.2 * p.x));
  salida = vec4(niebla(c, p), 1.0);
}
