// The crosshair as data: its default style, a rasteriser that draws a style pixel for pixel as the overlay
// does (offsets in tenths of a pixel included), and the crosshair codes and settings of Counter-Strike 2 and
// VALORANT. Pure: the screen height in physical pixels is always an argument.
import type { Mirilla } from '../api/tipos';

export const MIRILLA_POR_DEFECTO: Readonly<Mirilla> = {
  forma: 'cruz',
  color: '#2ee6a0',
  opacidad: 100,
  grosor: 2,
  largo: 6,
  separacion: 3,
  radio: 8,
  punto: false,
  punto_tam: 2,
  contorno: 1,
  color_contorno: '#000000',
  dx: 0,
  dy: 0,
};

// A stored or pasted style over the defaults: only keys of the record, each of the default's type.
export function leerMirilla(valor: unknown): Mirilla {
  const m: Mirilla = { ...MIRILLA_POR_DEFECTO };
  if (valor && typeof valor === 'object') {
    const v = valor as Record<string, unknown>;
    for (const clave of Object.keys(MIRILLA_POR_DEFECTO) as (keyof Mirilla)[])
      if (typeof v[clave] === typeof MIRILLA_POR_DEFECTO[clave]) (m as unknown as Record<string, unknown>)[clave] = v[clave];
  }
  return m;
}

export function mismaMirilla(a: Mirilla, b: Mirilla): boolean {
  return (Object.keys(MIRILLA_POR_DEFECTO) as (keyof Mirilla)[]).every((k) => a[k] === b[k]);
}

// One pixel of a drawn crosshair, relative to the screen's centre pixel: its colour (0–255 per channel) and
// opacity (0–1).
export interface PixelMirilla {
  x: number;
  y: number;
  r: number;
  g: number;
  b: number;
  a: number;
}

type Rgb = [number, number, number];

// The overlay's rule, so that a colour looks the same on screen, in the previews and in the codes: leading "#"
// marks are dropped, the next six characters are RRGGBB in hexadecimal and the rest is ignored; anything else
// is white.
export function leerColor(texto: string): Rgb {
  const m = /^#*([0-9a-fA-F]{6})/.exec(texto);
  if (!m) return [255, 255, 255];
  const n = parseInt(m[1], 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
}

const hex2 = (v: number) =>
  Math.min(255, Math.max(0, Math.round(Number.isFinite(v) ? v : 0)))
    .toString(16)
    .padStart(2, '0');
export const colorHex = ([r, g, b]: Rgb) => `#${hex2(r)}${hex2(g)}${hex2(b)}`;

const VACIA = 0;
const PRINCIPAL = 1;
const CONTORNO = 2;

// The grid of a style: side 2R + 1 around the centre, each cell empty, main colour or outline.
export function rejillaMirilla(m: Mirilla): { radio: number; celdas: Uint8Array } {
  const grosor = Math.max(0, m.grosor);
  const r0 = m.forma === 'circulo' ? m.radio + grosor : m.forma === 'punto' ? m.punto_tam : m.separacion + m.largo + grosor;
  const R = Math.min(Math.max(r0, m.punto_tam) + m.contorno + 2, 200);
  const S = 2 * R + 1;
  const celdas = new Uint8Array(S * S);
  const marcar = (x: number, y: number) => {
    if (x >= -R && x <= R && y >= -R && y <= R) celdas[(y + R) * S + (x + R)] = PRINCIPAL;
  };
  // A size past the grid keeps its parity, so the shape stays centred the same way.
  const ajustar = (v: number) => (v <= S ? v : S + 1 - (v % 2));
  const s = ajustar(Math.max(m.grosor, 1));
  const c = Math.floor((s - 1) / 2);
  const l = s - 1 - c;
  const u = l - c;

  if (m.forma === 'cruz' || m.forma === 't') {
    const desde = Math.max(m.separacion, -R - 1);
    const hasta = Math.min(m.separacion + m.largo, R + 1);
    for (let i = desde; i < hasta; i++)
      for (let w = -c; w <= l; w++) {
        marcar(i + u, w);
        marcar(-i, w);
        marcar(w, i + u);
        if (m.forma === 'cruz') marcar(w, -i);
      }
  } else if (m.forma === 'circulo') {
    const t = s / 2;
    const medio = u / 2;
    for (let y = -R; y <= R; y++)
      for (let x = -R; x <= R; x++)
        if (Math.abs(Math.sqrt((x - medio) ** 2 + (y - medio) ** 2) - m.radio) <= t) marcar(x, y);
  }
  if (m.punto || m.forma === 'punto') {
    let d = ajustar(Math.max(m.punto_tam, 1));
    if (m.forma !== 'punto' && d % 2 !== s % 2) d += 1;
    const a = Math.floor((d - 1) / 2);
    const b = d - 1 - a;
    for (let y = -a; y <= b; y++) for (let x = -a; x <= b; x++) marcar(x, y);
  }

  const f = Math.min(m.contorno, S);
  if (f > 0) {
    // A square dilation, rows then columns, with running counts so that a wide outline costs no more.
    const filas = new Int32Array(S * S);
    const previa = new Int32Array(S + 1);
    for (let y = 0; y < S; y++) {
      for (let x = 0; x < S; x++) previa[x + 1] = previa[x] + (celdas[y * S + x] === PRINCIPAL ? 1 : 0);
      for (let x = 0; x < S; x++) filas[y * S + x] = previa[Math.min(S - 1, x + f) + 1] - previa[Math.max(0, x - f)];
    }
    for (let x = 0; x < S; x++) {
      for (let y = 0; y < S; y++) previa[y + 1] = previa[y] + (filas[y * S + x] > 0 ? 1 : 0);
      for (let y = 0; y < S; y++) {
        const i = y * S + x;
        if (celdas[i] === VACIA && previa[Math.min(S - 1, y + f) + 1] - previa[Math.max(0, y - f)] > 0) celdas[i] = CONTORNO;
      }
    }
  }
  return { radio: R, celdas };
}

const decimas = (v: number) => (Number.isFinite(v) ? Math.round(v * 10) / 10 : 0);

// The grid does not depend on the offset, and an arrow step of the editor changes nothing else: the last
// grid is kept with the style it was made for.
let ultimaRejilla: { clave: string; rejilla: ReturnType<typeof rejillaMirilla> } | null = null;
function rejillaDe(m: Mirilla) {
  const clave = JSON.stringify({ ...m, dx: 0, dy: 0 });
  if (ultimaRejilla?.clave !== clave) ultimaRejilla = { clave, rejilla: rejillaMirilla(m) };
  return ultimaRejilla.rejilla;
}

// The pixels of a style as the overlay draws them at the screen's centre.
export function rasterizar(m: Mirilla): PixelMirilla[] {
  const { radio: R, celdas } = rejillaDe(m);
  const S = 2 * R + 1;
  const o = Math.min(100, Math.max(0, m.opacidad)) / 100;
  const colores: (Rgb | null)[] = [null, leerColor(m.color), leerColor(m.color_contorno)];
  const dx = decimas(m.dx);
  const dy = decimas(m.dy);
  const ix = Math.floor(dx);
  const iy = Math.floor(dy);
  const p = dx - ix;
  const q = dy - iy;
  const pixeles: PixelMirilla[] = [];
  if (p <= 0.001 && q <= 0.001) {
    for (let y = 0; y < S; y++)
      for (let x = 0; x < S; x++) {
        const c = colores[celdas[y * S + x]];
        if (c) pixeles.push({ x: x - R + ix, y: y - R + iy, r: c[0], g: c[1], b: c[2], a: o });
      }
    return pixeles;
  }
  // Between two pixels: each one blends its four neighbours of the grid by how much of each it covers. The
  // colours go premultiplied by kind of cell, and the loop allocates nothing: a step of the editor redraws
  // grids of 401 px a side.
  const w0 = (1 - p) * (1 - q);
  const w1 = p * (1 - q);
  const w2 = (1 - p) * q;
  const w3 = p * q;
  const A = [0, o, o];
  const Rr = [0, 0, 0];
  const Gg = [0, 0, 0];
  const Bb = [0, 0, 0];
  for (let k = 1; k < 3; k++) {
    const c = colores[k]!;
    Rr[k] = c[0] * o;
    Gg[k] = c[1] * o;
    Bb[k] = c[2] * o;
  }
  // Each grid row's first and last drawn cell: an output row only looks between those of its two rows.
  const desde = new Int32Array(S).fill(S);
  const hasta = new Int32Array(S).fill(-1);
  for (let y = 0; y < S; y++)
    for (let x = 0; x < S; x++)
      if (celdas[y * S + x] !== VACIA) {
        if (desde[y] === S) desde[y] = x;
        hasta[y] = x;
      }
  for (let y = 0; y <= S; y++) {
    const fila = y < S ? y * S : -1;
    const arriba = y > 0 ? (y - 1) * S : -1;
    const x0 = Math.min(y < S ? desde[y] : S, y > 0 ? desde[y - 1] : S);
    const x1 = Math.max(y < S ? hasta[y] : -1, y > 0 ? hasta[y - 1] : -1) + 1;
    for (let x = x0; x <= x1; x++) {
      const k0 = fila >= 0 && x < S ? celdas[fila + x] : VACIA;
      const k1 = fila >= 0 && x > 0 ? celdas[fila + x - 1] : VACIA;
      const k2 = arriba >= 0 && x < S ? celdas[arriba + x] : VACIA;
      const k3 = arriba >= 0 && x > 0 ? celdas[arriba + x - 1] : VACIA;
      if ((k0 | k1 | k2 | k3) === 0) continue;
      const a = A[k0] * w0 + A[k1] * w1 + A[k2] * w2 + A[k3] * w3;
      if (a <= 0.002) continue;
      const r = Rr[k0] * w0 + Rr[k1] * w1 + Rr[k2] * w2 + Rr[k3] * w3;
      const g = Gg[k0] * w0 + Gg[k1] * w1 + Gg[k2] * w2 + Gg[k3] * w3;
      const b = Bb[k0] * w0 + Bb[k1] * w1 + Bb[k2] * w2 + Bb[k3] * w3;
      pixeles.push({ x: x - R + ix, y: y - R + iy, r: r / a, g: g / a, b: b / a, a });
    }
  }
  return pixeles;
}

// Draws a style on a canvas of device pixels, each crosshair pixel a k × k square, around the canvas's
// centre pixel; the canvas is cleared first. Pixels off the canvas are not drawn.
export function dibujarMirilla(ctx: CanvasRenderingContext2D, m: Mirilla, k: number, pixeles = rasterizar(m)): void {
  const { width, height } = ctx.canvas;
  ctx.clearRect(0, 0, width, height);
  const cx = Math.floor(width / 2 / k);
  const cy = Math.floor(height / 2 / k);
  const x0 = -cx - 1;
  const x1 = Math.ceil(width / k) - cx;
  const y0 = -cy - 1;
  const y1 = Math.ceil(height / k) - cy;
  let ultimo = '';
  for (const px of pixeles) {
    if (px.x < x0 || px.x > x1 || px.y < y0 || px.y > y1) continue;
    const estilo = `rgba(${Math.round(px.r)},${Math.round(px.g)},${Math.round(px.b)},${px.a})`;
    if (estilo !== ultimo) ctx.fillStyle = ultimo = estilo;
    ctx.fillRect((cx + px.x) * k, (cy + px.y) * k, k, k);
  }
}

// What a conversion from a game can give: numbers beyond the overlay's sliders are held to these.
const LIMITES: [keyof Mirilla, number, number][] = [
  ['opacidad', 0, 100],
  ['grosor', 0, 20],
  ['largo', 0, 100],
  ['separacion', 0, 100],
  ['punto_tam', 0, 20],
  ['contorno', 0, 5],
];

export function acotarMirilla(m: Mirilla): Mirilla {
  const r = { ...m };
  for (const [k, lo, hi] of LIMITES) {
    const v = r[k] as number;
    (r as unknown as Record<string, number>)[k] = Number.isFinite(v)
      ? Math.min(hi, Math.max(lo, v))
      : (MIRILLA_POR_DEFECTO[k] as number);
  }
  return r;
}

const PRESETS: Rgb[] = [
  [255, 0, 0],
  [0, 255, 0],
  [255, 255, 0],
  [0, 0, 255],
  [0, 255, 255],
];

// A crosshair as a game describes it, before it becomes a style.
interface DeJuego {
  forma: number;
  punto: boolean;
  t: boolean;
  color: Rgb;
  alfa: number;
  contorno: boolean;
  colorContorno: Rgb | null;
  grosor: number;
  largo: number;
  separacion: number;
  // The screen height its sizes were made for; null: they are for this one.
  alto: number | null;
}

function deCs2(j: DeJuego, alto: number): Mirilla {
  const g = j.alto ? alto / j.alto : 1;
  const grosor = Math.max(1, Math.round(j.grosor * g));
  return acotarMirilla({
    ...MIRILLA_POR_DEFECTO,
    forma: j.forma === 6 ? 'punto' : j.t ? 't' : 'cruz',
    color: colorHex(j.color),
    opacidad: Math.round((j.alfa / 255) * 100),
    grosor,
    largo: Math.max(1, Math.round(j.largo * g)),
    separacion: Math.max(0, Math.round(j.separacion * g)),
    punto: j.punto,
    punto_tam: grosor,
    contorno: j.contorno ? 1 : 0,
    color_contorno: j.colorContorno ? colorHex(j.colorContorno) : '#000000',
  });
}

// The convars of CS2's settings file (setting → text) as a style, for a screen `alto` physical pixels high.
export function mirillaDeCs2(convars: Record<string, string>, alto: number): Mirilla {
  const tiene = (n: string) => Object.prototype.hasOwnProperty.call(convars, n);
  const num = (n: string, d: number) => {
    const m = tiene(n) ? /^\s*[+-]?(\d+(\.\d*)?|\.\d+)/.exec(convars[n]) : null;
    return m ? parseFloat(m[0]) : d;
  };
  const on = (n: string) => tiene(n) && (convars[n] === 'true' || convars[n] === '1');
  const nueva = tiene('cl_crosshair_length');
  const indice = num('cl_crosshaircolor', 0);
  const color: Rgb =
    tiene('cl_crosshaircolor') && Number.isInteger(indice) && indice >= 0 && indice < 5
      ? PRESETS[indice]
      : [num('cl_crosshaircolor_r', 0), num('cl_crosshaircolor_g', 255), num('cl_crosshaircolor_b', 0)];
  const alfa = nueva
    ? num('cl_crosshaircolor_a', 255)
    : on('cl_crosshairusealpha')
      ? num('cl_crosshairalpha', 255)
      : 255;
  return deCs2(
    {
      forma: num('cl_crosshairstyle', 4),
      punto: on('cl_crosshairdot'),
      t: on('cl_crosshair_t'),
      color,
      alfa,
      contorno: num('cl_crosshair_drawoutline', 0) > 0,
      colorContorno: tiene('cl_crosshairoutline_r')
        ? [num('cl_crosshairoutline_r', 0), num('cl_crosshairoutline_g', 0), num('cl_crosshairoutline_b', 0)]
        : null,
      ...(nueva
        ? {
            grosor: num('cl_crosshair_thickness', 1),
            largo: num('cl_crosshair_length', 5),
            separacion: num('cl_crosshair_gap', 4),
            alto: num('cl_crosshair_screen_height', 1080),
          }
        : {
            grosor: Math.round((num('cl_crosshairthickness', 0.5) * alto) / 480),
            largo: Math.round((num('cl_crosshairsize', 5) * alto) / 480),
            separacion: 4 + num('cl_crosshairgap', 0),
            alto: null,
          }),
    },
    alto,
  );
}

// CS2's codes are numbers written in base 57, least significant digit first.
const ALFABETO_57 = 'ABCDEFGHJKLMNOPQRSTUVWXYZabcdefhijkmnopqrstuvwxyz23456789';

// The n bytes of a base-57 text, or null: a character outside the alphabet, a number that does not fit in
// n bytes, or a first byte that is not the sum of the others.
export function bytesBase57(texto: string, n: number): Uint8Array | null {
  let valor = 0n;
  for (let i = texto.length - 1; i >= 0; i--) {
    const d = ALFABETO_57.indexOf(texto[i]);
    if (d < 0) return null;
    valor = valor * 57n + BigInt(d);
  }
  const bytes = new Uint8Array(n);
  for (let i = n - 1; i >= 0; i--) {
    bytes[i] = Number(valor & 255n);
    valor >>= 8n;
  }
  if (valor !== 0n) return null;
  let suma = 0;
  for (let i = 1; i < n; i++) suma += bytes[i];
  return bytes[0] === suma % 256 ? bytes : null;
}

// The inverse: bytes as one big-endian number in `digitos` base-57 digits.
export function textoBase57(bytes: Uint8Array, digitos: number): string {
  let valor = 0n;
  for (const b of bytes) valor = (valor << 8n) | BigInt(b);
  let r = '';
  for (let i = 0; i < digitos; i++) {
    r += ALFABETO_57[Number(valor % 57n)];
    valor /= 57n;
  }
  return r;
}

function deCodigoCsgo(b: Uint8Array, alto: number): Mirilla | null {
  const version = b[1];
  if (version === 1) {
    const preset = b[10] & 7;
    return deCs2(
      {
        forma: (b[13] >> 1) & 7,
        punto: (b[13] & 16) !== 0,
        t: (b[13] & 128) !== 0,
        color: preset < 5 ? PRESETS[preset] : [b[4], b[5], b[6]],
        alfa: b[13] & 64 ? b[7] : 255,
        contorno: (b[10] & 8) !== 0,
        colorContorno: null,
        grosor: Math.round(((b[12] / 10) * alto) / 480),
        largo: Math.round(((b[14] / 10) * alto) / 480),
        separacion: 4 + ((b[2] << 24) >> 24) / 10,
        alto: null,
      },
      alto,
    );
  }
  if (version === 3 || version === 4) {
    const w = (b[10] | (b[11] << 8) | (b[12] << 16) | (b[13] << 24)) >>> 0;
    return deCs2(
      {
        forma: b[2] & 15,
        punto: (b[2] & 64) !== 0,
        t: (b[2] & 128) !== 0,
        color: [b[3], b[4], b[5]],
        alfa: b[6],
        contorno: version === 3 ? (b[2] & 32) !== 0 : ((w >>> 28) & 3) !== 0,
        colorContorno: null,
        grosor: (w >>> 23) & 31,
        largo: b[8],
        separacion: b[7],
        alto: b[14] + 256 * b[15],
      },
      alto,
    );
  }
  return null;
}

function deCodigoCs(b: Uint8Array, alto: number): Mirilla | null {
  if (b[1] !== 1) return null;
  return deCs2(
    {
      forma: b[4] & 31,
      punto: (b[4] & 64) !== 0,
      t: (b[4] & 128) !== 0,
      color: [b[5], b[6], b[7]],
      alfa: b[8],
      contorno: b[13] >> 6 !== 0,
      colorContorno: [b[9], b[10], b[11]],
      grosor: Math.min(32, b[13] & 63),
      largo: b[16],
      separacion: ((b[14] | (b[15] << 8)) << 16) >> 16,
      alto: b[2] + 256 * b[3],
    },
    alto,
  );
}

const PALETA_VALORANT = ['#ffffff', '#00ff00', '#7fff00', '#dfff00', '#ffff00', '#00ffff', '#ff00ff', '#ff0000'];

function deValorant(texto: string): Mirilla | null {
  const campos = texto.split(';');
  if (campos.length < 3 || campos[0] !== '0') return null;
  const p = campos.indexOf('P');
  if (p < 0) return null;
  const v = new Map<string, string>();
  for (let i = p + 1; i < campos.length; i += 2) {
    const nombre = campos[i];
    // The primary crosshair's fields end where the aim-down-sights ("A") or sniper ("S") ones begin.
    if (nombre === 'A' || nombre === 'S') break;
    if (i + 1 < campos.length) v.set(nombre, campos[i + 1]);
  }
  const POR_DEFECTO: Record<string, number> = {
    c: 0, h: 1, t: 1, o: 0.5, d: 0, z: 2, a: 1,
    '0b': 1, '0t': 2, '0l': 6, '0o': 3, '0a': 0.8,
    '1b': 1, '1t': 2, '1l': 2, '1o': 10, '1a': 0.35,
  };
  const num = (n: string) => {
    const x = v.has(n) ? parseFloat(v.get(n)!) : NaN;
    return Number.isFinite(x) ? x : POR_DEFECTO[n];
  };
  const si = (n: string) => num(n) !== 0;
  const u = v.get('u') ?? '';
  const color =
    num('c') === 8 && /^[0-9a-fA-F]{6}/.test(u)
      ? `#${u.slice(0, 6).toLowerCase()}`
      : (PALETA_VALORANT[num('c')] ?? '#ffffff');
  const base: Mirilla = {
    ...MIRILLA_POR_DEFECTO,
    color,
    contorno: si('h') ? Math.max(1, Math.round(num('t'))) : 0,
    color_contorno: '#000000',
  };
  const prefijo = si('0b') ? '0' : si('1b') ? '1' : null;
  if (prefijo === null)
    return acotarMirilla({
      ...base,
      forma: 'punto',
      opacidad: Math.round(num('a') * 100),
      punto: true,
      punto_tam: Math.max(1, Math.round(num('z'))),
    });
  return acotarMirilla({
    ...base,
    forma: 'cruz',
    opacidad: Math.round(num(`${prefijo}a`) * 100),
    grosor: Math.max(1, Math.round(num(`${prefijo}t`))),
    largo: Math.max(1, Math.round(num(`${prefijo}l`))),
    separacion: Math.max(0, Math.round(num(`${prefijo}o`))),
    punto: si('d'),
    punto_tam: Math.max(1, Math.round(num('z'))),
  });
}

export type Juego = 'CS2' | 'VALORANT';

// A pasted text as a game's crosshair code, for a screen `alto` physical pixels high; null when it is none.
// Blanks around it and every dash are ignored (codes are often pasted with them).
export function leerCodigoJuego(texto: string, alto: number): { juego: Juego; mirilla: Mirilla } | null {
  const limpio = texto.trim().replace(/-/g, '');
  let m: RegExpExecArray | null;
  if ((m = /^CSGO([A-Za-z0-9]{25})$/.exec(limpio))) {
    const b = bytesBase57(m[1], 18);
    const mirilla = b && deCodigoCsgo(b, alto);
    return mirilla ? { juego: 'CS2', mirilla } : null;
  }
  if ((m = /^CS([A-Za-z0-9]{44})$/.exec(limpio))) {
    const b = bytesBase57(m[1], 32);
    const mirilla = b && deCodigoCs(b, alto);
    return mirilla ? { juego: 'CS2', mirilla } : null;
  }
  const mirilla = deValorant(limpio);
  return mirilla ? { juego: 'VALORANT', mirilla } : null;
}

export type AvisoJuego = 'circulo' | 't' | 'posicion';

const acotar = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, Math.round(Number.isFinite(v) ? v : 0)));

export function codigoCs2(m: Mirilla, alto: number): { codigo: string; avisos: AvisoJuego[] } {
  const b = new Uint8Array(32);
  const [r, g, bl] = leerColor(m.color);
  const [ro, go, bo] = leerColor(m.color_contorno);
  const h = acotar(alto, 0, 65535);
  b[1] = 1;
  b[2] = h & 255;
  b[3] = h >> 8;
  b[4] = (m.forma === 'punto' ? 6 : 4) + (m.punto ? 64 : 0) + (m.forma === 't' ? 128 : 0);
  b[5] = r;
  b[6] = g;
  b[7] = bl;
  b[8] = acotar(m.opacidad * 2.55, 0, 255);
  b[9] = ro;
  b[10] = go;
  b[11] = bo;
  b[12] = 255;
  b[13] = acotar(m.forma === 'punto' ? m.punto_tam : m.grosor, 0, 32) + (m.contorno > 0 ? 64 : 0);
  const hueco = acotar(m.separacion, -3840, 3840) & 0xffff;
  b[14] = hueco & 255;
  b[15] = hueco >> 8;
  b[16] = acotar(m.largo, 0, 255);
  b.set([1, 7, 128, 209, 3, 90], 17);
  let suma = 0;
  for (let i = 1; i < 32; i++) suma += b[i];
  b[0] = suma % 256;
  const avisos: AvisoJuego[] = [];
  if (m.forma === 'circulo') avisos.push('circulo');
  if (m.dx !== 0 || m.dy !== 0) avisos.push('posicion');
  return { codigo: `CS${textoBase57(b, 44)}`, avisos };
}

export function codigoValorant(m: Mirilla): { codigo: string; avisos: AvisoJuego[] } {
  const [r, g, b] = leerColor(m.color);
  const hex = (v: number) => v.toString(16).padStart(2, '0').toUpperCase();
  const o = String(acotar(m.opacidad, 0, 100) / 100);
  const campos: (string | number)[] = ['c', 8, 'u', `${hex(r)}${hex(g)}${hex(b)}FF`, 'h', m.contorno > 0 ? 1 : 0];
  if (m.contorno > 0) campos.push('t', acotar(m.contorno, 1, 6), 'o', 1);
  campos.push('d', m.punto || m.forma === 'punto' ? 1 : 0, 'z', acotar(m.punto_tam, 1, 6), 'a', o);
  if (m.forma === 'punto') campos.push('0b', 0);
  else
    campos.push('0t', acotar(m.grosor, 0, 10), '0l', acotar(m.largo, 0, 20), '0o', acotar(m.separacion, 0, 20), '0a', o, '0m', 0, '0f', 0);
  campos.push('1b', 0);
  const avisos: AvisoJuego[] = [];
  if (m.forma === 'circulo') avisos.push('circulo');
  if (m.forma === 't') avisos.push('t');
  if (m.dx !== 0 || m.dy !== 0) avisos.push('posicion');
  return { codigo: ['0', 'P', ...campos].join(';'), avisos };
}

// The screen height in physical pixels, as the conversions use it.
export const altoFisico = (alto: number, proporcion: number) => Math.round(alto * proporcion);
