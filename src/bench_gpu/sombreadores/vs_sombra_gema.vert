#version 450
#include "escena_comun.glsl"
#include "terreno.glsl"
layout(location = 0) in vec3 posicion;
layout(location = 1) in vec3 normal_malla;
layout(location = 2) in vec4 inst;
layout(location = 3) in vec4 extra;
void main() {
  gl_Position = E.luz_vp * vec4(colocar(posicion, inst, extra, E.cam.w), 1.0);
}
