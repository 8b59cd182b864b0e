#version 450
#include "escena_comun.glsl"
layout(location = 0) out vec2 uv;
layout(location = 1) out vec3 color;
void main() {
  const vec2 esquinas[6] = vec2[6](vec2(-1, -1), vec2(1, -1), vec2(-1, 1), vec2(-1, 1), vec2(1, -1), vec2(1, 1));
  uint j = uint(gl_InstanceIndex);
  uint k = j % uint(NUM_LUCES);
  float t = E.cam.w;
  float f1 = hashf(3u * j + 1u), f2 = hashf(3u * j + 2u), f3 = hashf(3u * j + 3u);
  vec3 centro = E.luces[k].pos.xyz;
  float tamano = 0.07 + 0.06 * f2;
  float fuerza = 1.2 + 2.5 * f2;
  if (j < uint(NUM_LUCES)) {
    tamano = 0.9;
    fuerza = 5.0;
  } else {
    float angulo = f1 * 6.2831853 + t * (0.5 + 1.6 * f2) * (f3 > 0.5 ? 1.0 : -1.0);
    float radio = 0.7 + 7.0 * f3 * f3;
    float alto = (f2 - 0.5) * 5.0 + 0.6 * sin(1.3 * t + 25.0 * f1);
    centro += vec3(radio * cos(angulo), alto, radio * sin(angulo));
  }
  vec2 esquina = esquinas[gl_VertexIndex];
  vec3 p = centro + (E.der.xyz * esquina.x + E.arriba.xyz * esquina.y) * tamano;
  gl_Position = E.vp * vec4(p, 1.0);
  uv = esquina;
  color = E.luces[k].color.rgb * fuerza;
}
