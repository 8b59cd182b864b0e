// Whether a game runs on this PC: the four levels, the library filter over them, and the rules of the "En tu
// PC" panel over a frame-rate estimate (the extra preset, the user's upscaling, ray-tracing and frame-generation
// choices, the conditions line and what limits the frame rate). Pure: the panel draws what these give.
import type { NivelRequisitos } from '../api/tipos';
import { aTraducir, t } from '../i18n';

export const NIVELES: Record<NivelRequisitos, { texto: string; explicacion: string; color: string }> = {
  recomendado: { texto: aTraducir('Va sobrado'), explicacion: aTraducir('Tu PC supera los requisitos recomendados'), color: '#2ee6a0' },
  minimo: { texto: aTraducir('Funciona'), explicacion: aTraducir('Tu PC cumple los requisitos mínimos, pero no los recomendados'), color: '#ffd23f' },
  no: { texto: aTraducir('No llega'), explicacion: aTraducir('Tu PC no llega a los requisitos mínimos'), color: '#ff4d5e' },
  sin_datos: { texto: aTraducir('Sin datos'), explicacion: aTraducir('No se conocen los requisitos de este juego'), color: '#8a93b2' },
};

export function esNivel(x: unknown): x is NivelRequisitos {
  return x === 'recomendado' || x === 'minimo' || x === 'no' || x === 'sin_datos';
}

export type FiltroNivel = '' | 'recomendado' | 'funciona' | 'no';

export function pasaFiltro(filtro: FiltroNivel, nivel: NivelRequisitos | undefined): boolean {
  if (filtro === '') return true;
  if (filtro === 'funciona') return nivel === 'recomendado' || nivel === 'minimo';
  return nivel === filtro;
}

// --- Requirement detail -------------------------------------------------------------------------------

export interface ReqTexto {
  cpu_texto: string | null;
  gpu_texto: string | null;
  ram_gb: number | null;
}
export interface DetalleRequisitos {
  nivel: NivelRequisitos;
  minimo: ReqTexto | null;
  recomendado: ReqTexto | null;
}

function leerReq(x: unknown): ReqTexto | null {
  if (typeof x !== 'object' || x === null) return null;
  const o = x as Record<string, unknown>;
  return {
    cpu_texto: typeof o.cpu_texto === 'string' ? o.cpu_texto : null,
    gpu_texto: typeof o.gpu_texto === 'string' ? o.gpu_texto : null,
    ram_gb: typeof o.ram_gb === 'number' && Number.isFinite(o.ram_gb) ? o.ram_gb : null,
  };
}

export function leerDetalle(x: unknown): DetalleRequisitos | null {
  if (typeof x !== 'object' || x === null) return null;
  const o = x as Record<string, unknown>;
  if (!esNivel(o.nivel)) return null;
  return { nivel: o.nivel, minimo: leerReq(o.minimo), recomendado: leerReq(o.recomendado) };
}

// The rows of one requirement column, each left out when empty: processor, graphics, memory.
export function filasRequisito(r: ReqTexto | null): { etiqueta: string; valor: string }[] {
  if (!r) return [];
  const filas: { etiqueta: string; valor: string }[] = [];
  if (r.cpu_texto) filas.push({ etiqueta: t('Procesador'), valor: r.cpu_texto });
  if (r.gpu_texto) filas.push({ etiqueta: t('Gráfica'), valor: r.gpu_texto });
  if (r.ram_gb !== null) filas.push({ etiqueta: t('Memoria'), valor: `${Math.round(r.ram_gb * 10) / 10} GB RAM` });
  return filas;
}

// --- The estimate -------------------------------------------------------------------------------------

export interface PorCalidad {
  calidad: string;
  fps: number;
  gpu: number | null;
  cpu: number | null;
}
export interface Generacion {
  nombre: string;
  veces: number;
  factor: number;
}
export interface Estimacion {
  fps: number;
  fps_min: number;
  fps_max: number;
  fps_1_bajo: number;
  resolucion: string;
  calidad: string;
  fuente: 'tuyas' | 'comunidad' | 'requisitos' | string;
  partidas: number;
  misma_gpu: boolean;
  equipos: number;
  escalado: string;
  trazado_rayos: boolean;
  opciones: { escalado: string | null; rayos: number | null; tiene_rayos: boolean; generacion: Generacion[] };
  por_calidad: PorCalidad[];
  limita: 'cpu' | 'gpu' | null;
  limita_seguro: boolean;
  sobrado: boolean;
  cpu_puntera: boolean;
  fps_gpu: number | null;
  fps_cpu: number | null;
  pantalla_hz: number;
  gpu_uso_pct: number | null;
  ram_corta: boolean;
  vram_corta: boolean;
  ram_usada_gb: number;
  vram_usada_gb: number;
}

export const CALIDADES: Record<string, { nombre: string; color: string }> = {
  bajo: { nombre: aTraducir('Bajo'), color: '#3d9bff' },
  medio: { nombre: aTraducir('Medio'), color: '#2ee6a0' },
  alto: { nombre: aTraducir('Alto'), color: '#ffd23f' },
  ultra: { nombre: aTraducir('Ultra'), color: '#ff9000' },
  cabronazo: { nombre: aTraducir('Cabronazo'), color: '#ff4d5e' },
};

export function colorFps(fps: number): string {
  return fps >= 60 ? '#2ee6a0' : fps >= 30 ? '#ffd23f' : '#ff4d5e';
}

export type ModoEscalado = '' | 'calidad' | 'equilibrado' | 'rendimiento';

export function factorEscalado(modo: string): number {
  if (modo === '') return 1;
  if (modo === 'calidad') return 1.36;
  if (modo === 'equilibrado') return 1.47;
  if (modo === 'rendimiento') return 1.64;
  return modo.includes('ultra rendimiento') ? 1.85 : 1.2;
}

// The upscaling mode the game runs with, read from the estimate's setting text.
export function modoDelJuego(escalado: string): ModoEscalado {
  const e = escalado.toLowerCase();
  if (e === '' || e.includes('nativo')) return '';
  for (const m of ['rendimiento', 'equilibrado', 'calidad'] as const) if (e.includes(m)) return m;
  return 'calidad';
}

// A few games have a preset above Ultra: Borderlands 3, Tiny Tina's Wonderlands.
export function conPresetExtra(nombre: string, e: Estimacion): Estimacion {
  if (!/borderlands[^a-z]*[34]|wonderlands/i.test(nombre)) return e;
  const alto = e.por_calidad.find((p) => p.calidad === 'alto');
  if (!alto) return e;
  const gpu = alto.gpu === null ? null : Math.round(alto.gpu * 0.65);
  const fps = gpu === null ? alto.fps : alto.cpu === null ? gpu : Math.min(gpu, alto.cpu);
  return { ...e, por_calidad: [...e.por_calidad, { calidad: 'cabronazo', fps, gpu, cpu: alto.cpu }] };
}

export interface Elecciones {
  escalado: ModoEscalado | null; // null: the game's
  rayos: boolean | null; // null: the game's
  generacion: number; // 0 off, else the 1-based option
}
export const SIN_ELECCIONES: Elecciones = { escalado: null, rayos: null, generacion: 0 };

export interface Ajustada {
  fps: number;
  fps_min: number;
  fps_max: number;
  fps_1_bajo: number;
  por_calidad: { calidad: string; fps: number }[];
  factorRayos: number | null; // null: the cost of ray tracing in this game is not known
  generacion: Generacion | null;
}

export function ajustar(e: Estimacion, el: Elecciones): Ajustada {
  const propio = modoDelJuego(e.escalado);
  const escala = factorEscalado(el.escalado ?? propio) / factorEscalado(propio);
  let rayos = 1;
  if (el.rayos !== null && el.rayos !== e.trazado_rayos && e.opciones.rayos !== null)
    rayos = el.rayos ? e.opciones.rayos : 1 / e.opciones.rayos;
  const generacion = el.generacion > 0 ? (e.opciones.generacion[el.generacion - 1] ?? null) : null;
  const gen = generacion?.factor ?? 1;
  const por_calidad = e.por_calidad.map((p) => {
    const base = p.gpu === null ? (p.cpu ?? p.fps * escala * rayos) : p.cpu === null ? p.gpu * escala * rayos : Math.min(p.gpu * escala * rayos, p.cpu);
    return { calidad: p.calidad, fps: Math.round(base * gen) };
  });
  const actual = por_calidad.find((p) => p.calidad === e.calidad);
  const fps = actual ? actual.fps : e.fps;
  const razon = e.fps === 0 ? 1 : fps / e.fps;
  return {
    fps,
    fps_min: Math.round(e.fps_min * razon),
    fps_max: Math.round(e.fps_max * razon),
    fps_1_bajo: Math.round((e.fps_1_bajo * razon) / gen),
    por_calidad,
    factorRayos: e.opciones.rayos,
    generacion,
  };
}

export function nombreTecnica(e: Estimacion): string {
  return e.opciones.escalado ?? e.escalado.split(/\s+/)[0] ?? '';
}

const MODOS: Record<Exclude<ModoEscalado, ''>, string> = {
  calidad: aTraducir('calidad'),
  equilibrado: aTraducir('equilibrado'),
  rendimiento: aTraducir('rendimiento'),
};

export function textoModo(tecnica: string, modo: ModoEscalado): string {
  return modo === '' ? t('sin reescalado') : `${tecnica} (${t(MODOS[modo])})`;
}

export function lineaCondiciones(e: Estimacion, el: Elecciones, a: Ajustada): string {
  const modo = el.escalado ?? modoDelJuego(e.escalado);
  const rayos = el.rayos ?? e.trazado_rayos;
  return [
    textoModo(nombreTecnica(e), modo),
    rayos ? t('con trazado de rayos') : t('sin trazado de rayos'),
    a.generacion ? `${t('con generación de fotogramas')} (${a.generacion.nombre} ×${a.generacion.veces})` : t('sin generación de fotogramas'),
  ].join(' · ');
}

// What limits the frame rate, the first that applies, with its colour; null when nothing is said.
export function queLimita(e: Estimacion, fps: number): { texto: string; color: string } | null {
  const verde = '#2ee6a0';
  if (e.pantalla_hz > 0 && fps >= e.pantalla_hz)
    return { texto: t('Va por encima de los {hz} Hz de tu pantalla: con piezas mejores no notarías la diferencia.', { hz: String(Math.round(e.pantalla_hz)) }), color: verde };
  if (!e.limita_seguro)
    return e.sobrado ? { texto: t('Tu gráfica y tu procesador superan de sobra los recomendados de este juego.'), color: verde } : null;
  if (!e.limita) return null;
  const g = e.fps_gpu === null ? null : Math.round(e.fps_gpu);
  const c = e.fps_cpu === null ? null : Math.round(e.fps_cpu);
  if (e.fps_gpu !== null && e.fps_cpu !== null && Math.max(e.fps_gpu, e.fps_cpu) <= 1.15 * Math.min(e.fps_gpu, e.fps_cpu))
    return { texto: t('Gráfica y procesador van parejos (≈ {g} y {c} FPS): para ganar bastante habría que mejorar los dos.', { g: String(g), c: String(c) }), color: '#3d9bff' };
  const naranja = '#ff9000';
  if (e.limita === 'cpu' && e.cpu_puntera)
    return { texto: t('Lo limita el propio juego: tu procesador ya es de los más rápidos y una gráfica mejor no subiría los FPS.'), color: naranja };
  if (e.limita === 'gpu') {
    if (c !== null)
      return { texto: t('Limita la gráfica. Tu procesador daría para unos {c} FPS: cambiarlo apenas subiría los FPS; con una gráfica mejor podrías acercarte a esos {c}.', { c: String(c) }), color: verde };
    if (e.gpu_uso_pct === null)
      return { texto: t('Limita la gráfica: un procesador mejor no subiría los FPS; una gráfica mejor o bajar los gráficos, sí.'), color: verde };
    return { texto: t('Limita la gráfica (va al {n} %): un procesador mejor no subiría los FPS; una gráfica mejor o bajar los gráficos, sí.', { n: String(Math.round(e.gpu_uso_pct)) }), color: verde };
  }
  if (g !== null)
    return {
      texto: t('Limita el procesador. Tu gráfica daría para unos {g} FPS: cambiarla apenas subiría los FPS; con un procesador mejor podrías acercarte a esos {g}. Bajar los gráficos casi no ayuda y subirlos casi no cuesta FPS.', { g: String(g) }),
      color: naranja,
    };
  return { texto: t('Limita el procesador: una gráfica mejor no subiría los FPS y bajar los gráficos casi no ayuda; un procesador mejor, sí.'), color: naranja };
}

// The estimate as the native side sends it; null for anything that is not one.
export function leerEstimacion(x: unknown): Estimacion | null {
  if (typeof x !== 'object' || x === null) return null;
  const o = x as Record<string, unknown>;
  if (typeof o.fps !== 'number' || !Array.isArray(o.por_calidad)) return null;
  const n = (v: unknown, d = 0) => (typeof v === 'number' && Number.isFinite(v) ? v : d);
  const nn = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : null);
  const s = (v: unknown) => (typeof v === 'string' ? v : '');
  const op = (typeof o.opciones === 'object' && o.opciones !== null ? o.opciones : {}) as Record<string, unknown>;
  return {
    fps: n(o.fps),
    fps_min: n(o.fps_min),
    fps_max: n(o.fps_max),
    fps_1_bajo: n(o.fps_1_bajo),
    resolucion: s(o.resolucion),
    calidad: s(o.calidad),
    fuente: s(o.fuente),
    partidas: n(o.partidas),
    misma_gpu: o.misma_gpu === true,
    equipos: n(o.equipos),
    escalado: s(o.escalado),
    trazado_rayos: o.trazado_rayos === true,
    opciones: {
      escalado: typeof op.escalado === 'string' ? op.escalado : null,
      rayos: nn(op.rayos),
      tiene_rayos: op.tiene_rayos === true,
      generacion: Array.isArray(op.generacion)
        ? op.generacion.flatMap((g: unknown) => {
            if (typeof g !== 'object' || g === null) return [];
            const x2 = g as Record<string, unknown>;
            return typeof x2.nombre === 'string' ? [{ nombre: x2.nombre, veces: n(x2.veces, 1), factor: n(x2.factor, 1) }] : [];
          })
        : [],
    },
    por_calidad: o.por_calidad.flatMap((p: unknown) => {
      if (typeof p !== 'object' || p === null) return [];
      const q = p as Record<string, unknown>;
      return typeof q.calidad === 'string' ? [{ calidad: q.calidad, fps: n(q.fps), gpu: nn(q.gpu), cpu: nn(q.cpu) }] : [];
    }),
    limita: o.limita === 'cpu' || o.limita === 'gpu' ? o.limita : null,
    limita_seguro: o.limita_seguro === true,
    sobrado: o.sobrado === true,
    cpu_puntera: o.cpu_puntera === true,
    fps_gpu: nn(o.fps_gpu),
    fps_cpu: nn(o.fps_cpu),
    pantalla_hz: n(o.pantalla_hz),
    gpu_uso_pct: nn(o.gpu_uso_pct),
    ram_corta: o.ram_corta === true,
    vram_corta: o.vram_corta === true,
    ram_usada_gb: n(o.ram_usada_gb),
    vram_usada_gb: n(o.vram_usada_gb),
  };
}
