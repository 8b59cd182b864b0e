#version 450
layout(location = 0) out vec2 ndc;
void main() {
  int i = gl_VertexIndex;
  vec2 uv = vec2(float((i << 1) & 2), float(i & 2));
  ndc = uv * 2.0 - 1.0;
  gl_Position = vec4(ndc, 1.0, 1.0);
}
