// What the post-processing entry points share: the source texture and its sampler.
#include "comun.glsl"
layout(set = 0, binding = 0) uniform texture2D origen;
layout(set = 0, binding = 1) uniform sampler lineal;

vec4 muestra(texture2D t, vec2 uv) {
  return textureLod(sampler2D(t, lineal), uv, 0.0);
}
vec4 reducir(vec2 uv) {
  vec2 t = 1.0 / vec2(textureSize(sampler2D(origen, lineal), 0));
  return (muestra(origen, uv + vec2(-t.x, -t.y)) + muestra(origen, uv + vec2(t.x, -t.y)) +
          muestra(origen, uv + vec2(-t.x, t.y)) + muestra(origen, uv + vec2(t.x, t.y))) * 0.25;
}
