// The training room drawn with WebGL 2: six dark walls with a one-metre grid in each wall's colour, lit
// spheres for the targets (numbered ones carry their number facing the camera), targets growing in and
// bursting when hit. It only draws what it is given; the drill decides what is there.
import { direccion, OJO, type Diana } from './modos';

const PAREDES: { color: string; esquinas: number[]; normal: [number, number, number] }[] = [
  // floor, ceiling, front, back, left, right
  { color: '#3d9bff', esquinas: [-12, 0, -20, 12, 0, -20, 12, 0, 6, -12, 0, 6], normal: [0, 1, 0] },
  { color: '#b06bff', esquinas: [-12, 9, -20, -12, 9, 6, 12, 9, 6, 12, 9, -20], normal: [0, -1, 0] },
  { color: '#1de9d0', esquinas: [-12, 0, -20, -12, 9, -20, 12, 9, -20, 12, 0, -20], normal: [0, 0, 1] },
  { color: '#ffd23f', esquinas: [-12, 0, 6, 12, 0, 6, 12, 9, 6, -12, 9, 6], normal: [0, 0, -1] },
  { color: '#ff9000', esquinas: [-12, 0, -20, -12, 0, 6, -12, 9, 6, -12, 9, -20], normal: [1, 0, 0] },
  { color: '#2ee6a0', esquinas: [12, 0, -20, 12, 9, -20, 12, 9, 6, 12, 0, 6], normal: [-1, 0, 0] },
];

const rgb = (hex: string): [number, number, number] => {
  const n = parseInt(hex.slice(1), 16);
  return [((n >> 16) & 255) / 255, ((n >> 8) & 255) / 255, (n & 255) / 255];
};

const V_PARED = `#version 300 es
in vec3 pos;
uniform mat4 vp;
out vec3 mundo;
void main() { mundo = pos; gl_Position = vp * vec4(pos, 1.0); }`;

const F_PARED = `#version 300 es
precision highp float;
in vec3 mundo;
uniform vec3 color;
uniform vec3 normal;
uniform vec3 ojo;
out vec4 salida;
void main() {
  vec3 base = vec3(0.035, 0.04, 0.075) * (0.8 + 0.2 * abs(normal.y));
  vec3 q = abs(fract(mundo + 0.5) - 0.5) / (1.5 * fwidth(mundo));
  // The coordinate along the normal is constant on a wall: it draws no line.
  vec3 m = mix(q, vec3(1e4), abs(normal));
  float linea = 1.0 - clamp(min(min(m.x, m.y), m.z), 0.0, 1.0);
  float f = clamp(distance(mundo, ojo) / 30.0, 0.0, 1.0);
  salida = vec4(base + color * linea * 0.5 * (1.0 - 0.6 * f), 1.0);
}`;

const V_BOLA = `#version 300 es
in vec3 pos;
uniform mat4 vp;
uniform vec3 centro;
uniform float radio;
out vec3 n;
out vec3 mundo;
void main() { n = pos; mundo = centro + pos * radio; gl_Position = vp * vec4(mundo, 1.0); }`;

const F_BOLA = `#version 300 es
precision highp float;
in vec3 n;
in vec3 mundo;
uniform vec3 color;
uniform vec3 ojo;
uniform float opacidad;
uniform int plano;
out vec4 salida;
void main() {
  vec3 N = normalize(n);
  vec3 V = normalize(ojo - mundo);
  if (plano == 1) { salida = vec4(color * opacidad, opacidad); return; }
  float difusa = max(dot(N, normalize(vec3(0.35, 0.8, 0.5))), 0.0);
  float borde = pow(1.0 - max(dot(N, V), 0.0), 2.5);
  salida = vec4(color * (0.4 + 0.7 * difusa) + color * borde * 0.6, opacidad);
}`;

const V_NUMERO = `#version 300 es
in vec2 esquina;
uniform mat4 vp;
uniform vec3 centro;
uniform vec3 derecha;
uniform vec3 arriba;
uniform float radio;
uniform float celda;
out vec2 uv;
void main() {
  uv = vec2((celda + (esquina.x * 0.5 + 0.5)) / 30.0, 0.5 - esquina.y * 0.5);
  vec3 p = centro + (derecha * esquina.x + arriba * esquina.y) * radio * 0.8;
  gl_Position = vp * vec4(p, 1.0);
}`;

const F_NUMERO = `#version 300 es
precision highp float;
in vec2 uv;
uniform sampler2D tira;
out vec4 salida;
void main() { salida = texture(tira, uv); }`;

function compilar(gl: WebGL2RenderingContext, v: string, f: string): WebGLProgram {
  const p = gl.createProgram()!;
  for (const [tipo, fuente] of [
    [gl.VERTEX_SHADER, v],
    [gl.FRAGMENT_SHADER, f],
  ] as const) {
    const s = gl.createShader(tipo)!;
    gl.shaderSource(s, fuente);
    gl.compileShader(s);
    if (!gl.getShaderParameter(s, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(s) ?? 'shader');
    gl.attachShader(p, s);
    gl.deleteShader(s);
  }
  gl.linkProgram(p);
  if (!gl.getProgramParameter(p, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(p) ?? 'program');
  return p;
}

function esfera(segmentos = 28, anillos = 18): { vertices: Float32Array<ArrayBuffer>; indices: Uint16Array<ArrayBuffer> } {
  const v: number[] = [];
  const i: number[] = [];
  for (let a = 0; a <= anillos; a++) {
    const th = (a / anillos) * Math.PI;
    for (let s = 0; s <= segmentos; s++) {
      const ph = (s / segmentos) * 2 * Math.PI;
      v.push(Math.sin(th) * Math.cos(ph), Math.cos(th), Math.sin(th) * Math.sin(ph));
    }
  }
  for (let a = 0; a < anillos; a++)
    for (let s = 0; s < segmentos; s++) {
      const p = a * (segmentos + 1) + s;
      const q = p + segmentos + 1;
      i.push(p, q, p + 1, p + 1, q, q + 1);
    }
  return { vertices: new Float32Array(v), indices: new Uint16Array(i) };
}

// The numbers 1 to 30, one 128 px cell each: white, heavy, with a black stroke.
function tiraNumeros(): HTMLCanvasElement {
  const c = document.createElement('canvas');
  c.width = 128 * 30;
  c.height = 128;
  const ctx = c.getContext('2d');
  if (!ctx) return c;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.lineJoin = 'round';
  for (let n = 1; n <= 30; n++) {
    ctx.font = `900 ${n < 10 ? 100 : 90}px sans-serif`;
    const ancho = ctx.measureText(String(n)).width;
    const x = (n - 1) * 128 + 64;
    ctx.save();
    if (ancho > 122) {
      ctx.translate(x, 64);
      ctx.scale(122 / ancho, 1);
      ctx.translate(-x, -64);
    }
    ctx.lineWidth = 14;
    ctx.strokeStyle = '#000';
    ctx.strokeText(String(n), x, 68);
    ctx.fillStyle = '#fff';
    ctx.fillText(String(n), x, 68);
    ctx.restore();
  }
  return c;
}

type Mat4 = Float32Array;

function perspectiva(fovy: number, aspecto: number, cerca: number, lejos: number): Mat4 {
  const f = 1 / Math.tan(fovy / 2);
  const m = new Float32Array(16);
  m[0] = f / aspecto;
  m[5] = f;
  m[10] = (lejos + cerca) / (cerca - lejos);
  m[11] = -1;
  m[14] = (2 * lejos * cerca) / (cerca - lejos);
  return m;
}

function mirar(ojo: readonly number[], dir: readonly number[]): { m: Mat4; derecha: number[]; arriba: number[] } {
  const f = dir;
  // right = f x up(0,1,0)
  let r = [-f[2], 0, f[0]];
  const lr = Math.hypot(r[0], r[2]) || 1;
  r = [r[0] / lr, 0, r[2] / lr];
  const u = [r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]];
  const m = new Float32Array(16);
  m.set([r[0], u[0], -f[0], 0, r[1], u[1], -f[1], 0, r[2], u[2], -f[2], 0]);
  m[12] = -(r[0] * ojo[0] + r[1] * ojo[1] + r[2] * ojo[2]);
  m[13] = -(u[0] * ojo[0] + u[1] * ojo[1] + u[2] * ojo[2]);
  m[14] = f[0] * ojo[0] + f[1] * ojo[1] + f[2] * ojo[2];
  m[15] = 1;
  return { m, derecha: r, arriba: u };
}

function multiplicar(a: Mat4, b: Mat4): Mat4 {
  const r = new Float32Array(16);
  for (let c = 0; c < 4; c++) for (let f = 0; f < 4; f++) r[c * 4 + f] = a[f] * b[c * 4] + a[4 + f] * b[c * 4 + 1] + a[8 + f] * b[c * 4 + 2] + a[12 + f] * b[c * 4 + 3];
  return r;
}

export interface Estallido {
  diana: Diana;
  desde: number;
}

export interface Escena {
  yaw: number;
  pitch: number;
  // Vertical field of view in degrees.
  fovy: number;
  // The 4:3 screen shapes: stretched or with bars.
  pantalla: '169' | '43e' | '43b';
  dianas: readonly Diana[];
  estallidos: readonly Estallido[];
  ahora: number;
}

export class Sala {
  private gl: WebGL2RenderingContext;
  private pared: WebGLProgram;
  private bola: WebGLProgram;
  private numero: WebGLProgram;
  private buferes: WebGLBuffer[] = [];
  private vaoPared: WebGLVertexArrayObject;
  private vaoBola: WebGLVertexArrayObject;
  private vaoNumero: WebGLVertexArrayObject;
  private nIndices: number;
  private tira: WebGLTexture | null = null;

  // Throws when the canvas gives no WebGL 2.
  constructor(private lienzo: HTMLCanvasElement) {
    // No multisampling: on a software renderer it costs more than the whole room, and the grid lines are
    // smoothed by their shader.
    const gl = lienzo.getContext('webgl2', { antialias: false, alpha: false });
    if (!gl) throw new Error('webgl2');
    this.gl = gl;
    this.pared = compilar(gl, V_PARED, F_PARED);
    this.bola = compilar(gl, V_BOLA, F_BOLA);
    this.numero = compilar(gl, V_NUMERO, F_NUMERO);

    const buffer = (datos: BufferSource, tipo: number = gl.ARRAY_BUFFER) => {
      const b = gl.createBuffer()!;
      gl.bindBuffer(tipo, b);
      gl.bufferData(tipo, datos, gl.STATIC_DRAW);
      this.buferes.push(b);
      return b;
    };
    this.vaoPared = gl.createVertexArray()!;
    gl.bindVertexArray(this.vaoPared);
    buffer(new Float32Array(PAREDES.flatMap((p) => p.esquinas)));
    gl.enableVertexAttribArray(gl.getAttribLocation(this.pared, 'pos'));
    gl.vertexAttribPointer(gl.getAttribLocation(this.pared, 'pos'), 3, gl.FLOAT, false, 0, 0);

    const { vertices, indices } = esfera();
    this.nIndices = indices.length;
    this.vaoBola = gl.createVertexArray()!;
    gl.bindVertexArray(this.vaoBola);
    buffer(vertices);
    gl.enableVertexAttribArray(gl.getAttribLocation(this.bola, 'pos'));
    gl.vertexAttribPointer(gl.getAttribLocation(this.bola, 'pos'), 3, gl.FLOAT, false, 0, 0);
    buffer(indices, gl.ELEMENT_ARRAY_BUFFER);

    this.vaoNumero = gl.createVertexArray()!;
    gl.bindVertexArray(this.vaoNumero);
    buffer(new Float32Array([-1, -1, 1, -1, -1, 1, 1, 1]));
    gl.enableVertexAttribArray(gl.getAttribLocation(this.numero, 'esquina'));
    gl.vertexAttribPointer(gl.getAttribLocation(this.numero, 'esquina'), 2, gl.FLOAT, false, 0, 0);
    gl.bindVertexArray(null);
  }

  private texturaNumeros(): WebGLTexture {
    if (this.tira) return this.tira;
    const gl = this.gl;
    this.tira = gl.createTexture()!;
    gl.bindTexture(gl.TEXTURE_2D, this.tira);
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, tiraNumeros());
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
    gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
    return this.tira;
  }

  // The canvas follows its CSS size times the pixel ratio.
  ajustar(): void {
    const dpr = window.devicePixelRatio || 1;
    const w = Math.max(1, Math.round(this.lienzo.clientWidth * dpr));
    const h = Math.max(1, Math.round(this.lienzo.clientHeight * dpr));
    if (this.lienzo.width !== w || this.lienzo.height !== h) {
      this.lienzo.width = w;
      this.lienzo.height = h;
    }
  }

  dibujar(e: Escena): void {
    const gl = this.gl;
    this.ajustar();
    const W = this.lienzo.width;
    const H = this.lienzo.height;
    let vx = 0;
    let vw = W;
    if (e.pantalla === '43b' && W / H > 4 / 3) {
      vw = Math.round((H * 4) / 3);
      vx = Math.round((W - vw) / 2);
      gl.viewport(0, 0, W, H);
      gl.clearColor(0, 0, 0, 1);
      gl.clear(gl.COLOR_BUFFER_BIT);
    }
    gl.viewport(vx, 0, vw, H);
    gl.enable(gl.SCISSOR_TEST);
    gl.scissor(vx, 0, vw, H);
    gl.clearColor(0.02, 0.024, 0.05, 1);
    gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
    gl.disable(gl.SCISSOR_TEST);
    gl.enable(gl.DEPTH_TEST);

    const aspecto = e.pantalla === '169' ? vw / H : 4 / 3;
    const dir = direccion(e.yaw, e.pitch);
    const vista = mirar(OJO, dir);
    const vp = multiplicar(perspectiva((e.fovy * Math.PI) / 180, aspecto, 0.05, 100), vista.m);

    gl.useProgram(this.pared);
    gl.bindVertexArray(this.vaoPared);
    gl.uniformMatrix4fv(gl.getUniformLocation(this.pared, 'vp'), false, vp);
    gl.uniform3fv(gl.getUniformLocation(this.pared, 'ojo'), OJO);
    PAREDES.forEach((p, i) => {
      gl.uniform3fv(gl.getUniformLocation(this.pared, 'color'), rgb(p.color));
      gl.uniform3fv(gl.getUniformLocation(this.pared, 'normal'), p.normal);
      gl.drawArrays(gl.TRIANGLE_FAN, i * 4, 4);
    });

    gl.useProgram(this.bola);
    gl.bindVertexArray(this.vaoBola);
    const u = (n: string) => gl.getUniformLocation(this.bola, n);
    gl.uniformMatrix4fv(u('vp'), false, vp);
    gl.uniform3fv(u('ojo'), OJO);
    gl.uniform1i(u('plano'), 0);
    gl.uniform1f(u('opacidad'), 1);
    for (const d of e.dianas) {
      const p = Math.min(1, Math.max(0, (e.ahora - d.desde) / 80));
      gl.uniform3fv(u('centro'), d.centro);
      gl.uniform1f(u('radio'), d.radio * (0.6 + 0.4 * (Number.isFinite(p) ? p : 1)));
      gl.uniform3fv(u('color'), rgb(d.color));
      gl.drawElements(gl.TRIANGLES, this.nIndices, gl.UNSIGNED_SHORT, 0);
    }
    const vivos = e.estallidos.filter((s) => e.ahora - s.desde < 160);
    if (vivos.length) {
      gl.enable(gl.BLEND);
      gl.blendFunc(gl.ONE, gl.ONE);
      gl.depthMask(false);
      gl.uniform1i(u('plano'), 1);
      for (const s of vivos) {
        const p = Math.max(0, (e.ahora - s.desde) / 160);
        gl.uniform3fv(u('centro'), s.diana.centro);
        gl.uniform1f(u('radio'), s.diana.radio * (1 + 0.8 * p));
        gl.uniform1f(u('opacidad'), 0.7 * (1 - p));
        gl.uniform3fv(u('color'), rgb(s.diana.color));
        gl.drawElements(gl.TRIANGLES, this.nIndices, gl.UNSIGNED_SHORT, 0);
      }
      gl.depthMask(true);
      gl.disable(gl.BLEND);
    }

    const numeradas = e.dianas.filter((d) => d.numero);
    if (numeradas.length) {
      gl.useProgram(this.numero);
      gl.bindVertexArray(this.vaoNumero);
      gl.disable(gl.DEPTH_TEST);
      gl.enable(gl.BLEND);
      gl.blendFunc(gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA);
      gl.activeTexture(gl.TEXTURE0);
      gl.bindTexture(gl.TEXTURE_2D, this.texturaNumeros());
      const n = (x: string) => gl.getUniformLocation(this.numero, x);
      gl.uniformMatrix4fv(n('vp'), false, vp);
      gl.uniform3fv(n('derecha'), vista.derecha);
      gl.uniform3fv(n('arriba'), vista.arriba);
      gl.uniform1i(n('tira'), 0);
      for (const d of numeradas) {
        gl.uniform3fv(n('centro'), d.centro);
        gl.uniform1f(n('radio'), d.radio);
        gl.uniform1f(n('celda'), d.numero! - 1);
        gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
      }
      gl.disable(gl.BLEND);
    }
    gl.bindVertexArray(null);
  }

  destruir(): void {
    const gl = this.gl;
    for (const b of this.buferes) gl.deleteBuffer(b);
    for (const v of [this.vaoPared, this.vaoBola, this.vaoNumero]) gl.deleteVertexArray(v);
    for (const p of [this.pared, this.bola, this.numero]) gl.deleteProgram(p);
    if (this.tira) gl.deleteTexture(this.tira);
  }
}
