#version 450
#include "post_comun.glsl"
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 salida;
void main() {
  vec2 t = 1.0 / vec2(textureSize(sampler2D(origen, lineal), 0));
  vec3 s = muestra(origen, uv).rgb * 4.0;
  s += (muestra(origen, uv + vec2(t.x, 0.0)).rgb + muestra(origen, uv - vec2(t.x, 0.0)).rgb +
        muestra(origen, uv + vec2(0.0, t.y)).rgb + muestra(origen, uv - vec2(0.0, t.y)).rgb) * 2.0;
  s += muestra(origen, uv + vec2(t.x, t.y)).rgb + muestra(origen, uv + vec2(-t.x, t.y)).rgb +
       muestra(origen, uv + vec2(t.x, -t.y)).rgb + muestra(origen, uv + vec2(-t.x, -t.y)).rgb;
  salida = vec4(s / 16.0, 1.0);
}
