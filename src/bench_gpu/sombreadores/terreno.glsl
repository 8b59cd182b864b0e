// A horizontal position of the terrain grid for a vertex index: 512 × 512 quads of two triangles.
vec2 punto_terreno(uint i) {
  const vec2 esquinas[6] = vec2[6](vec2(0, 0), vec2(0, 1), vec2(1, 0), vec2(1, 0), vec2(0, 1), vec2(1, 1));
  uint q = i / 6u;
  vec2 g = vec2(float(q % 512u), float(q / 512u)) + esquinas[i % 6u];
  return (g / 512.0 - 0.5) * TAM;
}
// A gem's vertex placed, scaled and turned.
vec3 colocar(vec3 v, vec4 inst, vec4 extra, float t) {
  float a = extra.y + t * extra.x;
  float s = inst.w;
  vec3 l = vec3(v.x * s, v.y * s * 1.7, v.z * s);
  return inst.xyz + vec3(l.x * cos(a) - l.z * sin(a), l.y, l.x * sin(a) + l.z * cos(a));
}
