#version 450
layout(location = 0) out vec2 uv;
void main() {
  int i = gl_VertexIndex;
  uv = vec2(float((i << 1) & 2), float(i & 2));
  gl_Position = vec4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, 0.0, 1.0);
}
