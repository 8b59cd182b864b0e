#version 450
#include "escena_comun.glsl"
#include "terreno.glsl"
layout(location = 0) in vec3 posicion;
layout(location = 1) in vec3 normal_malla;
layout(location = 2) in vec4 inst;
layout(location = 3) in vec4 extra;
layout(location = 0) out vec3 mundo;
layout(location = 1) out vec3 normal;
layout(location = 2) flat out uint color;
layout(location = 3) flat out float luz;
void main() {
  float t = E.cam.w;
  mundo = colocar(posicion, inst, extra, t);
  vec3 n = normalize(vec3(normal_malla.x, normal_malla.y / 1.7, normal_malla.z));
  float a = extra.y + t * extra.x;
  normal = vec3(n.x * cos(a) - n.z * sin(a), n.y, n.x * sin(a) + n.z * cos(a));
  color = uint(extra.z);
  luz = extra.w;
  gl_Position = E.vp * vec4(mundo, 1.0);
}
