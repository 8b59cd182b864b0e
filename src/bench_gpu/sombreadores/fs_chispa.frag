#version 450
layout(location = 0) in vec2 uv;
layout(location = 1) in vec3 color;
layout(location = 0) out vec4 salida;
void main() {
  float d = max(1.0 - length(uv), 0.0);
  salida = vec4(color * d * d, 0.0);
}
