// The run panel's and the history's rules: how long a run takes, when the machine check warns, which run a
// result is compared with, the phases' labels and colours, and the evolution chart's geometry.

import { aTraducir } from '../i18n';
import type { Lab } from './tipos';

export interface OpcionesLab {
  cpu: boolean;
  ram: boolean;
  gpu: boolean;
  repeticiones: 1 | 3;
  etiqueta: string;
}

// Seconds per part measured on the reference machine, with r passes; never under a minute.
export function minutosEstimados({ cpu, ram, gpu, repeticiones: r }: Pick<OpcionesLab, 'cpu' | 'ram' | 'gpu' | 'repeticiones'>): number {
  const s = (cpu ? 20 + 12 * r : 0) + (ram ? 12 + 3 * r : 0) + (gpu ? 3 * (5 + 12 * r) : 0);
  return Math.max(1, Math.round(s / 60));
}

export interface Entorno {
  juego_abierto: boolean;
  carga_pct: number;
  procesos: [string, number][];
  sin_enchufe: boolean;
  ahorro: boolean;
  hilos: number;
  hilos_quitados: number;
}

export function entornoDe(v: unknown): Entorno {
  const o = (typeof v === 'object' && v !== null ? v : {}) as Record<string, unknown>;
  const num = (x: unknown) => (typeof x === 'number' && Number.isFinite(x) ? x : 0);
  return {
    juego_abierto: o.juego_abierto === true,
    carga_pct: num(o.carga_pct),
    procesos: Array.isArray(o.procesos)
      ? o.procesos.filter((p): p is [string, number] => Array.isArray(p) && typeof p[0] === 'string')
      : [],
    sin_enchufe: o.sin_enchufe === true,
    ahorro: o.ahorro === true,
    hilos: num(o.hilos),
    hilos_quitados: num(o.hilos_quitados),
  };
}

// Whether the check has something to say before the run: above 15 % of other load, on battery, in power
// saving, or with threads taken away.
export const entornoConAvisos = (e: Entorno): boolean => e.carga_pct > 15 || e.sin_enchufe || e.ahorro || e.hilos_quitados > 0;

// The warnings of a check, in the form a run's warnings take.
export function avisosDeEntorno(e: Entorno): { id: string; n?: number; m?: number; texto?: string }[] {
  const r: { id: string; n?: number; m?: number; texto?: string }[] = [];
  if (e.carga_pct > 15) r.push({ id: 'carga', n: e.carga_pct, texto: e.procesos.map(([n]) => n).join(', ') });
  if (e.sin_enchufe) r.push({ id: 'sin_enchufe' });
  if (e.ahorro) r.push({ id: 'ahorro' });
  if (e.hilos_quitados > 0) r.push({ id: 'afinidad', n: e.hilos_quitados, m: e.hilos + e.hilos_quitados });
  return r;
}

// The run a result is set against: the explicit choice when it is another run, else the next older one.
export function runComparada(historial: readonly Lab[], elegida: Lab | null, explicita: Lab | null): Lab | null {
  if (!elegida) return null;
  if (explicita && explicita.fecha !== elegida.fecha) return explicita;
  const i = historial.findIndex((l) => l.fecha === elegida.fecha);
  return i >= 0 ? (historial[i + 1] ?? null) : null;
}

export const FASES: Record<string, { etiqueta: string; color: string }> = {
  preparar: { etiqueta: aTraducir('Preparando…'), color: '#8a93b2' },
  lab_cpu: { etiqueta: aTraducir('Procesador: pruebas con 1 y con todos los hilos'), color: '#ff9000' },
  lab_escala: { etiqueta: aTraducir('Procesador: escalado por hilos'), color: '#ff3b3b' },
  lab_nucleos: { etiqueta: aTraducir('Procesador: cada núcleo'), color: '#ffd23f' },
  lab_latencia: { etiqueta: aTraducir('Procesador: latencia entre núcleos'), color: '#ff5fb8' },
  lab_ram: { etiqueta: aTraducir('RAM: ancho de banda y latencias'), color: '#3d9bff' },
  lab_gpu: { etiqueta: aTraducir('Gráfica: 1080p, 1440p y 4K (en su propia ventana)'), color: '#2ee6a0' },
  lab_gpu_calculo: { etiqueta: aTraducir('Gráfica: memoria, cálculo y PCIe'), color: '#1de9d0' },
  fin: { etiqueta: aTraducir('Terminando…'), color: '#2ee6a0' },
};

export const faseDe = (fase: unknown) => FASES[typeof fase === 'string' && Object.hasOwn(FASES, fase) ? fase : 'preparar'];

export interface PuntoEvolucion {
  lab: Lab;
  valor: number;
  x: number;
  y: number;
  ancla: 'start' | 'middle' | 'end';
}

// The total when two runs have one, else the processor; oldest first, in a 560 × 110 box. Fewer than two
// points draw nothing.
export function evolucion(historial: readonly Lab[]): { metrica: 'total' | 'cpu'; puntos: PuntoEvolucion[] } | null {
  const con = (m: 'total' | 'cpu') => historial.filter((l) => typeof l.puntos[m] === 'number').reverse();
  const metrica = con('total').length >= 2 ? 'total' : 'cpu';
  const runs = con(metrica);
  if (runs.length < 2) return null;
  const valores = runs.map((l) => l.puntos[metrica] as number);
  const min = Math.min(...valores);
  const rango = Math.max(...valores) - min || 1;
  return {
    metrica,
    puntos: runs.map((lab, i) => ({
      lab,
      valor: valores[i],
      x: 12 + (i / (runs.length - 1)) * 536,
      y: 90 - ((valores[i] - min) / rango) * 70,
      ancla: i === 0 ? 'start' : i === runs.length - 1 ? 'end' : 'middle',
    })),
  };
}
