// The scene uniform and the lighting shared by the scene's entry points.
#include "comun.glsl"

struct Luz {
  vec4 pos;    // w: intensity
  vec4 color;  // w: 1
};
layout(set = 0, binding = 0, std140) uniform Escena {
  mat4 vp;
  mat4 luz_vp;
  vec4 cam;  // w: scene time
  vec4 sol;
  vec4 der;
  vec4 arriba;
  vec4 adelante;  // w: tangent of half the vertical field of view
  Luz luces[NUM_LUCES];
} E;

float fbm(vec2 p) {
  float suma = 0.0, amplitud = 0.5;
  vec2 q = p;
  for (int i = 0; i < 4; ++i) {
    suma += ruido(q) * amplitud;
    q = q * 2.07 + vec2(5.3, 1.7);
    amplitud *= 0.5;
  }
  return suma;
}

vec3 cielo(vec3 d) {
  float y = max(d.y, 0.0);
  vec3 c = mix(vec3(0.62, 0.30, 0.34), vec3(0.03, 0.04, 0.14), pow(y, 0.45));
  float s = max(dot(d, E.sol.xyz), 0.0);
  c += vec3(1.0, 0.55, 0.25) * (pow(s, 6.0) * 0.45 + pow(s, 900.0) * 12.0);
  return c;
}

#ifdef CON_SOMBRA
layout(set = 0, binding = 1) uniform texture2D sombra;
layout(set = 0, binding = 2) uniform samplerShadow cmp;

float sombra_en(vec3 p) {
  vec4 c = E.luz_vp * vec4(p, 1.0);
  vec2 uv = vec2(c.x * 0.5 + 0.5, -c.y * 0.5 + 0.5);
  float z = c.z - 0.0012;
  float suma = 0.0;
  for (int y = -2; y <= 2; ++y)
    for (int x = -2; x <= 2; ++x)
      suma += texture(sampler2DShadow(sombra, cmp), vec3(uv + vec2(x, y) / 2048.0, z));
  return suma / 25.0;
}

vec3 niebla(vec3 c, vec3 p) {
  vec3 d = E.cam.xyz - p;
  float f = 1.0 - exp(-length(d) * 0.0026);
  return mix(c, cielo(-normalize(d)) * 0.8, f);
}

vec3 iluminar(vec3 p, vec3 n, vec3 base, float brillo, float dureza) {
  vec3 v = normalize(E.cam.xyz - p);
  vec3 l = E.sol.xyz;
  vec3 h = normalize(l + v);
  vec3 color_sol = vec3(1.0, 0.78, 0.6) * 1.6;
  float s = sombra_en(p);
  vec3 c = base * (max(dot(n, l), 0.0) * color_sol * s + vec3(0.07, 0.08, 0.16) * (0.55 + 0.45 * n.y));
  c += color_sol * pow(max(dot(n, h), 0.0), dureza) * brillo * s;
  for (int i = 0; i < NUM_LUCES; ++i) {
    vec3 d = E.luces[i].pos.xyz - p;
    float r2 = dot(d, d);
    vec3 ld = d / sqrt(r2);
    float atenuacion = E.luces[i].pos.w / (1.0 + r2);
    c += E.luces[i].color.rgb * atenuacion *
         (base * max(dot(n, ld), 0.0) + pow(max(dot(n, normalize(ld + v)), 0.0), dureza) * brillo);
  }
  return c;
}
#endif
