// Integer hashes, value noise, terrain height and palette: the same constants and steps as the processor's
// copy in escena.cpp, so that both compute the same ground.
#define NUM_LUCES 48
#define N_TERRENO 512
#define TAM 440.0

uint hashu(uint x) {
  uint v = x * 747796405u + 2891336453u;
  uint w = ((v >> ((v >> 28u) + 4u)) ^ v) * 277803737u;
  return (w >> 22u) ^ w;
}
float hashf(uint x) {
  return float(hashu(x) >> 8u) * (1.0 / 16777216.0);
}
float hash2(ivec2 i) {
  uint h = hashu((uint(i.x) * 1597334677u) ^ hashu(uint(i.y)));
  return float(h >> 8u) * (1.0 / 16777216.0);
}
// A float to int with NaN as 0 and the range's limits beyond it (a plain conversion is undefined there).
int a_entero(float v) {
  if (isnan(v))
    return 0;
  if (v >= 2147483648.0)
    return 2147483647;
  if (v <= -2147483648.0)
    return int(0x80000000u);
  return int(v);
}
float mezclar(float p, float q, float s) {
  return p + (q - p) * s;
}
float ruido(vec2 p) {
  vec2 fl = floor(p);
  ivec2 i = ivec2(a_entero(fl.x), a_entero(fl.y));
  vec2 f = p - fl;
  vec2 u = f * f * (3.0 - 2.0 * f);
  float a = hash2(i), b = hash2(i + ivec2(1, 0)), c = hash2(i + ivec2(0, 1)), d = hash2(i + ivec2(1, 1));
  return mezclar(mezclar(a, b, u.x), mezclar(c, d, u.x), u.y);
}
float altura(float x, float z) {
  float suma = 0.0, amplitud = 1.0;
  vec2 q = vec2(x, z) * 0.011;
  for (int i = 0; i < 5; ++i) {
    suma += ruido(q) * amplitud;
    q = q * 2.03 + vec2(17.0, 9.0);
    amplitud *= 0.5;
  }
  float r = sqrt(x * x + z * z) / 190.0;
  return (suma - 0.75) * 30.0 + r * r * 55.0 - 4.0;
}
vec3 paleta(uint i) {
  const vec3 p[8] = vec3[8](vec3(1.0, 0.28, 0.0), vec3(1.0, 0.64, 0.05), vec3(0.01, 0.81, 0.66),
                            vec3(1.0, 0.12, 0.48), vec3(0.05, 0.33, 1.0), vec3(0.43, 0.15, 1.0),
                            vec3(0.03, 0.79, 0.35), vec3(1.0, 0.04, 0.04));
  return p[i & 7u];
}
