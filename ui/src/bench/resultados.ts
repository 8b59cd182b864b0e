// How one run's figures are shown and set against another's: the number form, the labels and units of the
// data keys, which are better lower, and the verdict of a change against the tests' noise.

import { numero } from '../api/formato';
import { aTraducir, t } from '../i18n';
import type { Dato } from './tipos';

// Decimals by size: none from 100, one from 10, else two.
export const decimalesDe = (v: number): number => (Math.abs(v) >= 100 ? 0 : Math.abs(v) >= 10 ? 1 : 2);

// The page's number form: the locale, a fixed number of decimals, "—" for none.
export function numeroBench(v: number | null | undefined, decimales = 0): string {
  if (v === null || v === undefined || !Number.isFinite(v)) return '—';
  return numero(v, { minimumFractionDigits: decimales, maximumFractionDigits: decimales });
}

export const conSigno = (v: number, decimales = 1): string => (v > 0 ? '+' : v < 0 ? '−' : '') + numeroBench(Math.abs(v), decimales);

const PRUEBAS: Record<string, string> = {
  comprimir: aTraducir('Comprimir'),
  resumenes: aTraducir('Cifrar y resumir'),
  fisica: aTraducir('Física'),
  logica: aTraducir('Lógica'),
  juego: aTraducir('Juego'),
  juego_cache: aTraducir('Juego en caché'),
};
const ISA: Record<string, string> = { avx512: 'AVX-512', avx2: 'AVX2', sse2: 'SSE2' };

const ETIQUETAS: Record<string, string> = {
  'cpu.un_nucleo': aTraducir('1 núcleo (las 5 pruebas)'),
  'cpu.todos': aTraducir('Todos los núcleos (las 5 pruebas)'),
  'cpu.mhz_1': aTraducir('MHz con 1 hilo'),
  'cpu.entre_nucleos': aTraducir('Latencia entre núcleos (media)'),
  'cpu.entre_nucleos_ccd': aTraducir('Latencia entre núcleos del mismo CCD (para comparar en igualdad)'),
  'cpu.entre_nucleos_max': aTraducir('Latencia entre núcleos (la peor)'),
  'cpu.pts_vatio': aTraducir('Puntos por vatio (todos los núcleos)'),
  'ram.lectura': aTraducir('Lectura'),
  'ram.lectura_1ccd': aTraducir('Lectura con un solo CCD (para comparar en igualdad)'),
  'ram.escritura_1ccd': aTraducir('Escritura con un solo CCD'),
  'ram.copia_1ccd': aTraducir('Copia con un solo CCD'),
  'ram.escritura': aTraducir('Escritura'),
  'ram.copia': aTraducir('Copia'),
  'ram.latencia': aTraducir('Latencia (1 GB)'),
  'ram.latencia_carga': aTraducir('Latencia con carga'),
  'ram.l1': aTraducir('Latencia de la caché L1 (32 KB)'),
  'ram.l2': aTraducir('Latencia de la caché L2 (512 KB)'),
  'ram.l3': aTraducir('Latencia de la caché L3 (16 MB)'),
  'gpu.vram.lectura': aTraducir('VRAM: lectura'),
  'gpu.vram.escritura': aTraducir('VRAM: escritura'),
  'gpu.vram.copia': aTraducir('VRAM: copia'),
  'gpu.vram.latencia': aTraducir('VRAM: latencia'),
  'gpu.vram.errores': aTraducir('VRAM: errores (tiene que ser 0)'),
  'gpu.tflops': aTraducir('Cálculo puro (FP32)'),
  'gpu.pcie.subida': aTraducir('PCIe: del PC a la gráfica'),
  'gpu.pcie.bajada': aTraducir('PCIe: de la gráfica al PC'),
};
const METRICAS_GPU: Record<string, string> = {
  fps: aTraducir('FPS'),
  fps_1: aTraducir('1 % más lento'),
  fps_01: aTraducir('0,1 % más lento'),
  fps_vatio: aTraducir('FPS por vatio'),
  mhz: aTraducir('MHz'),
  temp: aTraducir('temperatura máxima'),
  vatios: aTraducir('consumo máximo'),
  hotspot: aTraducir('punto más caliente'),
  vram_temp: aTraducir('temperatura de la memoria'),
  voltaje: aTraducir('voltaje máximo'),
};
const RESOLUCIONES: Record<string, string> = { '1080p': '1080p', '1440p': '1440p', '4k': '4K' };

// The label of a data key; a key this page does not know shows itself.
export function etiquetaDato(id: string): string {
  if (Object.hasOwn(ETIQUETAS, id)) return t(ETIQUETAS[id]);
  const cpu = /^cpu\.([a-z_]+)\.(1|n)$/.exec(id);
  if (cpu && Object.hasOwn(PRUEBAS, cpu[1]))
    return `${t(PRUEBAS[cpu[1]])} · ${cpu[2] === '1' ? t('1 hilo') : t('todos los hilos')}`;
  const vec = /^cpu\.vectorial\.(1|n)$/.exec(id);
  if (vec) return `${t('Vectorial')} · ${vec[1] === '1' ? t('1 hilo') : t('todos los hilos')}`;
  const gpu = /^gpu\.(1080p|1440p|4k)\.([a-z_0-9]+)$/.exec(id);
  if (gpu && Object.hasOwn(METRICAS_GPU, gpu[2])) return `${RESOLUCIONES[gpu[1]]} · ${t(METRICAS_GPU[gpu[2]])}`;
  return id;
}

// The vectorial test's label with the instruction set it ran.
export const etiquetaVectorial = (id: string, isa: string | undefined): string =>
  isa && Object.hasOwn(ISA, isa) ? `${etiquetaDato(id)} (${ISA[isa]})` : etiquetaDato(id);

// The unit of a key whose value carries none (the community's rows).
export function unidadDato(id: string): string {
  if (/^cpu\.vectorial\./.test(id)) return 'GFLOPS';
  if (id === 'cpu.mhz_1') return 'MHz';
  if (id.startsWith('cpu.entre_nucleos')) return 'ns';
  if (id === 'cpu.pts_vatio') return 'pts/W';
  if (id.startsWith('cpu.')) return '';
  if (/^ram\.(lectura|escritura|copia)/.test(id)) return 'GB/s';
  if (id.startsWith('ram.')) return 'ns';
  if (id === 'gpu.vram.latencia') return 'ns';
  if (id === 'gpu.vram.errores') return '';
  if (id.startsWith('gpu.vram.') || id.startsWith('gpu.pcie.')) return 'GB/s';
  if (id === 'gpu.tflops') return 'TFLOPS';
  const m = /^gpu\.(?:1080p|1440p|4k)\.([a-z_0-9]+)$/.exec(id)?.[1];
  const unidades: Record<string, string> = { fps: 'FPS', fps_1: 'FPS', fps_01: 'FPS', fps_vatio: 'FPS/W', mhz: 'MHz', temp: '°C', hotspot: '°C', vram_temp: '°C', vatios: 'W', voltaje: 'V' };
  return m && Object.hasOwn(unidades, m) ? unidades[m] : '';
}

export function menosMejor(id: string): boolean {
  return (
    /latencia|entre_nucleos/.test(id) ||
    /(?:^|\.)(?:hotspot|vram_temp|voltaje)$/.test(id) ||
    /\.temp$|\.vatios$/.test(id) ||
    ['ram.l1', 'ram.l2', 'ram.l3'].includes(id)
  );
}

export type Veredicto = { tipo: 'margen' | 'mejora' | 'empeora'; cambio: number; margen: number };

// The change against the other run, judged against the larger of 1.5 % and either run's measured spread;
// nothing when the other run lacks the point or it is 0.
export function veredicto(este: Dato, otro: Dato | undefined): Veredicto | null {
  if (!otro || !otro.valor) return null;
  const cambio = ((este.valor - otro.valor) / otro.valor) * 100;
  const margen = Math.max(1.5, este.ruido ?? 0, otro.ruido ?? 0);
  if (Math.abs(cambio) <= margen) return { tipo: 'margen', cambio, margen };
  const abajo = este.menos_mejor ?? menosMejor(este.id);
  return { tipo: (cambio > 0) !== abajo ? 'mejora' : 'empeora', cambio, margen };
}

// A score card's change: null unless both runs have the points.
export function cambioPuntos(nuevo: number | null | undefined, viejo: number | null | undefined): number | null {
  if (typeof nuevo !== 'number' || typeof viejo !== 'number' || !viejo) return null;
  return ((nuevo - viejo) / viejo) * 100;
}

export const colorCambio = (c: number): string => (Math.abs(c) < 1.5 ? '#8a93b2' : c > 0 ? '#2ee6a0' : '#ff3b3b');

// The settings' groups, as the settings section and the community's comparison show them.
const AJUSTES_RAM = ['Capacidad', 'Módulos', 'RAM de fábrica', 'RAM', 'UCLK:MCLK', 'MCLK', 'UCLK', 'FCLK', 'VSOC', 'tCL-tRCD-tRP-tRAS', 'tRC', 'tRFC', 'tRFC (ns)', 'tRRDS', 'tRRDL', 'tFAW', 'tWTRS', 'tWTRL', 'tWR', 'tRTP', 'tCWL', 'GDM', 'Command Rate', 'Temp. RAM máx.'];
const AJUSTES_GPU = ['VRAM', 'Driver', 'PCIe', 'Resizable BAR', 'Límite de consumo de la gráfica', 'Gráfica MHz', 'VRAM MHz', 'Gráfica frenada por'];
const AJUSTES_SISTEMA = ['Windows', 'Plan de energía', 'Programación de GPU por hardware', 'Integridad de memoria', 'Modo de juego'];

export function grupoAjuste(nombre: string): 'cpu' | 'ram' | 'gpu' | 'sistema' {
  if (AJUSTES_RAM.includes(nombre)) return 'ram';
  if (AJUSTES_GPU.includes(nombre) || nombre.startsWith('Gráfica ')) return 'gpu';
  if (AJUSTES_SISTEMA.includes(nombre)) return 'sistema';
  return 'cpu';
}
