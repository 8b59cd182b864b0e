#version 450
#include "post_comun.glsl"
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 salida;
void main() {
  salida = vec4(reducir(uv).rgb, 1.0);
}
