#version 450
#extension GL_EXT_samplerless_texture_functions : require
layout(set = 0, binding = 0) uniform texture2D profundidad;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 salida;

// The distance in world units of a depth of the camera's projection (near 0.5, far 1200).
float distancia(float z) {
  const float a = 1200.0 / (0.5 - 1200.0);
  const float b = 0.5 * 1200.0 / (0.5 - 1200.0);
  return b / (z + a);
}
float leer(ivec2 p) {
  return texelFetch(profundidad, p, 0).r;
}
void main() {
  ivec2 p = ivec2(gl_FragCoord.xy);
  float z = leer(p);
  if (z >= 1.0) {
    salida = vec4(1.0);
    return;
  }
  ivec2 tam = textureSize(profundidad, 0);
  float d0 = distancia(z);
  float radio = clamp(60.0 / d0, 2.0, 40.0) * 8.0;
  float giro = float((uint(p.x) * 1973u + uint(p.y) * 9277u) % 64u) * 0.0982;
  float oclusion = 0.0;
  for (int k = 0; k < 16; ++k) {
    float angulo = float(k) * 2.39996 + giro;
    float r = radio * float(k + 1) / 16.0;
    ivec2 q = clamp(ivec2(vec2(p) + vec2(cos(angulo), sin(angulo)) * r), ivec2(0), tam - 1);
    float dif = d0 - distancia(leer(q));
    if (dif > 0.05 && dif < 4.0)
      oclusion += 1.0 - dif / 4.0;
  }
  salida = vec4(1.0 - oclusion / 16.0 * 0.85);
}
