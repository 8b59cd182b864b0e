// The crosshair check's painted backgrounds (each always the same: its own seeded generator), how well a
// crosshair stands out on one, the advice that follows, and the crosshair scaled to a game resolution.
import type { Mirilla } from '../api/tipos';
import { leerColor } from '../hud/mirilla_juegos';
import { aTraducir } from '../i18n';

export const FONDOS = [
  { id: 'cielo', nombre: aTraducir('Cielo claro'), muestra: '#8ec9f5' },
  { id: 'desierto', nombre: aTraducir('Desierto'), muestra: '#e2b874' },
  { id: 'hierba', nombre: aTraducir('Hierba'), muestra: '#4f9a3a' },
  { id: 'nieve', nombre: aTraducir('Nieve'), muestra: '#eef4fb' },
  { id: 'noche', nombre: aTraducir('Noche'), muestra: '#101a33' },
  { id: 'interior', nombre: aTraducir('Interior oscuro'), muestra: '#2a2622' },
  { id: 'humo', nombre: aTraducir('Humo y fuego'), muestra: '#d8641f' },
] as const;
export type IdFondo = (typeof FONDOS)[number]['id'];

export const COLORES_SUGERIDOS = ['#00ff00', '#ff00ff', '#00ffff', '#ffff00', '#ff3b3b', '#ffffff', '#2ee6a0', '#ff5fb8', '#b06bff'];

// s -> (s * 1664525 + 1013904223) mod 2^32, output s / 2^32.
export function generador(semilla: number): () => number {
  let s = semilla >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

type Ctx = CanvasRenderingContext2D;

function degradado(ctx: Ctx, y0: number, y1: number, paradas: [number, string][]) {
  const g = ctx.createLinearGradient(0, y0, 0, y1);
  for (const [p, c] of paradas) g.addColorStop(p, c);
  return g;
}

function franja(ctx: Ctx, w: number, y0: number, y1: number, paradas: [number, string][]) {
  ctx.fillStyle = degradado(ctx, y0, y1, paradas);
  ctx.fillRect(0, y0, w, y1 - y0);
}

// Colour stops of "rgba(r,g,b,a)" fading to the same colour at opacity 0.
const transparente = (c: string) => c.replace(/,\s*[\d.]+\)$/, ',0)');

function manchas(ctx: Ctx, azar: () => number, w: number, h: number, n: number, colores: string[], tam: number, estirar = 1, alto = h) {
  for (let i = 0; i < n; i++) {
    const x = azar() * w;
    const y = azar() * alto;
    const r = tam * (0.4 + azar()) * Math.min(w, h);
    const c = colores[i % colores.length];
    ctx.save();
    ctx.translate(x, y);
    ctx.scale(estirar, 1);
    const g = ctx.createRadialGradient(0, 0, 0, 0, 0, r);
    g.addColorStop(0, c);
    g.addColorStop(1, transparente(c));
    ctx.fillStyle = g;
    ctx.fillRect(-r, -r, 2 * r, 2 * r);
    ctx.restore();
  }
}

export function pintarFondo(ctx: Ctx, id: IdFondo, w: number, h: number): void {
  const azar = generador(FONDOS.findIndex((f) => f.id === id) + 7);
  switch (id) {
    case 'cielo':
      franja(ctx, w, 0, h, [[0, '#3f8fd8'], [0.55, '#9fd2f7'], [1, '#e6f4ff']]);
      manchas(ctx, azar, w, h, 12, ['rgba(255,255,255,.85)', 'rgba(240,246,255,.7)'], 0.1, 2.4);
      return;
    case 'desierto': {
      franja(ctx, w, 0, h / 2, [[0, '#f3d9a4'], [1, '#fff3d6']]);
      franja(ctx, w, h / 2, h, [[0, '#d9a75e'], [1, '#b98446']]);
      ['#c99551', '#bd8b4b', '#a8763d'].forEach((color, i) => {
        const p = azar() * 6;
        ctx.beginPath();
        ctx.moveTo(0, h);
        for (let x = 0; x <= w + 8; x += 8) ctx.lineTo(x, h * (0.5 + 0.12 * i) - Math.sin((x / w) * 5 + p) * 0.05 * h);
        ctx.lineTo(w, h);
        ctx.closePath();
        ctx.fillStyle = color;
        ctx.fill();
      });
      return;
    }
    case 'hierba': {
      franja(ctx, w, 0, 0.48 * h, [[0, '#9cc9e8'], [1, '#d8ecf5']]);
      franja(ctx, w, 0.48 * h, h, [[0, '#5fa843'], [1, '#2f6b22']]);
      ctx.lineWidth = 1;
      for (let i = 0; i < 1.5 * w; i++) {
        const x = azar() * w;
        const y = 0.46 * h + azar() * 0.54 * h;
        const largo = 4 + azar() * 12;
        ctx.strokeStyle = azar() < 0.5 ? '#3c7f2a' : '#7cc45a';
        const lado = azar() * 4 - 2;
        ctx.beginPath();
        ctx.moveTo(x, y);
        ctx.lineTo(x + lado, y - largo);
        ctx.stroke();
      }
      manchas(ctx, azar, w, h, 5, ['rgba(40,90,30,.9)'], 0.1, 1.6, 0.45 * h);
      return;
    }
    case 'nieve':
      franja(ctx, w, 0, h / 2, [[0, '#cfd9e3'], [1, '#f4f7fb']]);
      franja(ctx, w, h / 2, h, [[0, '#ffffff'], [1, '#dfe8f2']]);
      manchas(ctx, azar, w, h, 10, ['rgba(170,190,215,.45)', 'rgba(255,255,255,.9)'], 0.14, 1.8);
      return;
    case 'noche': {
      franja(ctx, w, 0, h, [[0, '#050814'], [0.6, '#0f1a35'], [1, '#1c1630']]);
      const estrellas = Math.floor((w * h) / 900);
      for (let i = 0; i < estrellas; i++) {
        const o = 0.3 + azar() * 0.7;
        ctx.fillStyle = `rgba(255,255,255,${o})`;
        ctx.fillRect(Math.floor(azar() * w), Math.floor(azar() * 0.7 * h), 1, 1);
      }
      manchas(ctx, azar, w, h, 3, ['rgba(255,190,110,.25)'], 0.15);
      return;
    }
    case 'interior':
      franja(ctx, w, 0, h, [[0, '#1b1916'], [1, '#2c2723']]);
      ctx.fillStyle = '#23201c';
      for (let x = 0; x < w; x += w / 9) ctx.fillRect(Math.round(x), 0, 2, h);
      franja(ctx, w, 0.62 * h, h, [[0, '#3a332c'], [1, '#141210']]);
      manchas(ctx, azar, w, h, 2, ['rgba(255,214,150,.35)'], 0.25);
      return;
    case 'humo':
      franja(ctx, w, 0, h, [[0, '#4a4644'], [0.5, '#8a5a3a'], [1, '#e3641c']]);
      manchas(ctx, azar, w, h, 8, ['rgba(255,140,40,.8)', 'rgba(255,220,120,.6)'], 0.12);
      manchas(ctx, azar, w, h, 12, ['rgba(120,120,120,.7)', 'rgba(70,70,70,.7)', 'rgba(180,180,180,.5)'], 0.16, 1.5);
      return;
  }
}

// The score of a crosshair over some RGBA pixels: the 20th percentile of how far its colours are from them.
export function visibilidad(m: Mirilla, pixeles: ArrayLike<number>): number {
  const o = Math.min(100, Math.max(0, m.opacidad)) / 100;
  const c = leerColor(m.color);
  const k = m.contorno > 0 ? leerColor(m.color_contorno) : null;
  const dist = (a: readonly number[], i: number) => Math.hypot(a[0] - pixeles[i], a[1] - pixeles[i + 1], a[2] - pixeles[i + 2]);
  const puntos: number[] = [];
  for (let i = 0; i + 3 < pixeles.length; i += 4) puntos.push(Math.max(dist(c, i) * o, k ? dist(k, i) * o * 0.8 : 0));
  puntos.sort((a, b) => a - b);
  return puntos.length ? puntos[Math.floor(puntos.length * 0.2)] : 0;
}

export const UMBRAL_VISIBLE = 90;

export interface Consejo {
  perdida: IdFondo[];
  contorno: boolean;
  color: string | null;
}

// `muestras`: the 28 x 28 pixels around the centre of each background.
export function aconsejar(m: Mirilla, muestras: Record<IdFondo, ArrayLike<number>>): Consejo {
  const ids = FONDOS.map((f) => f.id);
  const peor = (x: Mirilla) => Math.min(...ids.map((id) => visibilidad(x, muestras[id])));
  const perdida = ids.filter((id) => visibilidad(m, muestras[id]) < UMBRAL_VISIBLE);
  if (!perdida.length) return { perdida, contorno: false, color: null };
  const contorno = m.contorno === 0 && peor({ ...m, contorno: 1, color_contorno: '#000000' }) >= UMBRAL_VISIBLE;
  let color: string | null = null;
  let mejor = peor(m);
  for (const c of COLORES_SUGERIDOS) {
    if (c === m.color.toLowerCase()) continue;
    const p = peor({ ...m, color: c });
    if (p > mejor) {
      mejor = p;
      color = c;
    }
  }
  return { perdida, contorno, color };
}

// The preview's scale for a game resolution: the game's pixels per screen pixel.
export function escalaResolucion(altoJuego: number | null, altoPantalla: number, proporcion: number): number {
  if (!altoJuego) return 1;
  const r = altoJuego / (altoPantalla * proporcion);
  return Math.abs(r - 1) < 0.05 ? 1 : Math.min(2, Math.max(0.25, r));
}

const MINIMOS: Partial<Record<keyof Mirilla, number>> = { grosor: 1, largo: 1, separacion: 0, radio: 2, punto_tam: 1, contorno: 1 };

// Every size that is not 0 scaled and rounded, never under its minimum; the offsets scaled.
export function escalarMirilla(m: Mirilla, s: number): Mirilla {
  if (s === 1) return m;
  const r = { ...m, dx: m.dx * s, dy: m.dy * s };
  for (const [k, min] of Object.entries(MINIMOS) as [keyof Mirilla, number][]) {
    const v = m[k] as number;
    if (v !== 0) (r as unknown as Record<string, number>)[k] = Math.max(min, Math.round(v * s));
  }
  return r;
}

// The off-screen canvas of a preview of W x H device pixels at scale s.
export const tamanoFuera = (W: number, H: number, s: number) => ({ ancho: Math.round(W * s), alto: Math.round(H * s) });

export const RESOLUCIONES: { nombre: string; alto: number | null }[] = [
  { nombre: aTraducir('Tu pantalla'), alto: null },
  { nombre: '4K', alto: 2160 },
  { nombre: '1440p', alto: 1440 },
  { nombre: '1080p', alto: 1080 },
  { nombre: '720p', alto: 720 },
  { nombre: '640×480', alto: 480 },
];
