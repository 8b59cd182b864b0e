// "Tus FPS"'s rules, apart from drawing: the plays as the page reads them, what a play ran with, the average of
// the recent plays, the warnings and maxima of the last one, and the colours of the report's temperatures.
import { escuchar } from '../../../api/puente';
import { t } from '../../../i18n';
import { esPreset, nombrePreset } from '../../presets';
import { textoEscalado, type ResumenGraficos } from './reglas';

// Calls `cb` each time a measured play was stored (the event "fps" with "guardado" true); the way to stop.
export function alGuardarseUnaPartida(cb: () => void): () => void {
  return escuchar<{ guardado?: unknown } | null>('fps', (p) => {
    if (p?.guardado === true) cb();
  });
}

export interface Partida {
  fecha: number;
  segundos: number;
  fps_media: number;
  fps_mediana: number;
  fps_1_bajo: number;
  tirones: number;
  cuello: string | null;
  gpu_uso_pct: number | null;
  ram_max_pct: number | null;
  virtual_max_pct: number | null;
  vram_max_gb: number | null;
  cpu_temp_max: number | null;
  gpu_temp_max: number | null;
  ram_temp_max: number | null;
  generacion_detectada: boolean;
  whea: { total: number; driver: number } | null;
  graficos: ResumenGraficos | null;
}

const esObjeto = (x: unknown): x is Record<string, unknown> => typeof x === 'object' && x !== null && !Array.isArray(x);
const numero = (x: unknown): number | null => (typeof x === 'number' && Number.isFinite(x) ? x : null);

// The answer of fps_juego (newest first), or null when it is not a list; plays without their figures are left out.
export function leerPartidas(x: unknown): Partida[] | null {
  if (!Array.isArray(x)) return null;
  const r: Partida[] = [];
  for (const p of x) {
    if (!esObjeto(p)) continue;
    const fecha = numero(p.fecha);
    const segundos = numero(p.segundos);
    const media = numero(p.fps_media);
    if (fecha === null || segundos === null || media === null) continue;
    const whea = esObjeto(p.whea) ? { total: numero(p.whea.total) ?? 0, driver: numero(p.whea.driver) ?? 0 } : null;
    const g = esObjeto(p.graficos) && typeof p.graficos.motor === 'string' ? (p.graficos as unknown as ResumenGraficos) : null;
    r.push({
      fecha,
      segundos,
      fps_media: media,
      fps_mediana: numero(p.fps_mediana) ?? 0,
      fps_1_bajo: numero(p.fps_1_bajo) ?? 0,
      tirones: numero(p.tirones) ?? 0,
      cuello: typeof p.cuello === 'string' ? p.cuello : null,
      gpu_uso_pct: numero(p.gpu_uso_pct),
      ram_max_pct: numero(p.ram_max_pct),
      virtual_max_pct: numero(p.virtual_max_pct),
      vram_max_gb: numero(p.vram_max_gb),
      cpu_temp_max: numero(p.cpu_temp_max),
      gpu_temp_max: numero(p.gpu_temp_max),
      ram_temp_max: numero(p.ram_temp_max),
      generacion_detectada: p.generacion_detectada === true,
      whea,
      graficos: g,
    });
  }
  return r;
}

// Frame generation set in the settings or seen in the frames.
export const conGeneracion = (p: Partida) => p.generacion_detectada || !!p.graficos?.generacion_frames;

// What a play ran with: its preset's name, resolution and upscaler, then `generacion` when it had frame generation.
export function conQueCorrio(p: Partida, generacion: string): string[] {
  const g = p.graficos;
  const r: string[] = [];
  if (g && esPreset(g.calidad)) r.push(nombrePreset(g.calidad));
  if (g?.resolucion) r.push(g.resolucion);
  if (g?.escalado) r.push(textoEscalado(g.escalado));
  if (conGeneracion(p)) r.push(generacion);
  return r;
}

// The header's brackets and the report's row.
export const descripcionCabecera = (p: Partida) => conQueCorrio(p, t('con generación de fotogramas'));
export const descripcionFila = (p: Partida) =>
  conQueCorrio(p, p.graficos?.generacion_frames ? `FG ${p.graficos.generacion_frames}` : 'FG');

// The average of the recent comparable plays: at least 60 s, without frame generation, without a GPU load
// under 15 %, the newest ten; of those, the ones within 60 % of their median (the upper middle element), when
// more than one remains; the mean weighted by each play's seconds.
export function mediaReciente(partidas: Partida[]): { n: number; fps: number } | null {
  const validas = partidas
    .filter((p) => p.segundos >= 60 && !conGeneracion(p) && !(p.gpu_uso_pct !== null && p.gpu_uso_pct < 15))
    .slice(0, 10);
  if (validas.length === 0) return null;
  const ordenadas = validas.map((p) => p.fps_media).sort((a, b) => a - b);
  const mediana = ordenadas[Math.floor(ordenadas.length / 2)];
  const quedan = validas.filter((p) => p.fps_media >= 0.6 * mediana);
  if (quedan.length <= 1) return null;
  const segundos = quedan.reduce((s, p) => s + p.segundos, 0);
  if (segundos <= 0) return null;
  return { n: quedan.length, fps: Math.round(quedan.reduce((s, p) => s + p.fps_media * p.segundos, 0) / segundos) };
}

export const ROJO = '#ff4d5e';
export const AMARILLO = '#ffd23f';

export const LIMITE_TEMPERATURA = { cpu: 90, gpu: 85, ram: 65 } as const;

// Red from the limit, yellow from 10 °C below it.
export function colorTemperatura(grados: number | null, limite: number): string | undefined {
  if (grados === null) return undefined;
  if (grados >= limite) return ROJO;
  if (grados >= limite - 10) return AMARILLO;
  return undefined;
}

export const textoTemperatura = (grados: number | null) => (grados === null ? '—' : `${Math.round(grados)} °C`);

export const minutos = (segundos: number) => Math.max(1, Math.round(segundos / 60));

export interface Aviso {
  texto: string;
  color: string;
}

export function avisosPartida(p: Partida): { rojos: Aviso[]; amarillos: Aviso[] } {
  const rojos: Aviso[] = [];
  if (p.whea && p.whea.total > 0)
    rojos.push({
      texto: t('Windows corrigió {n} errores de hardware durante la partida (WHEA): estos FPS son con un overclock o undervolt que no es del todo estable.', { n: p.whea.total }),
      color: ROJO,
    });
  if (p.whea && p.whea.driver > 0)
    rojos.push({
      texto: t('El driver de la gráfica se colgó {n} veces durante la partida y Windows lo recuperó: suele ser un overclock o undervolt inestable de la gráfica, o el driver.', { n: p.whea.driver }),
      color: ROJO,
    });
  const amarillos: Aviso[] = [];
  if (p.ram_max_pct !== null && p.ram_max_pct >= 90)
    amarillos.push({ texto: t('La RAM llegó al {n} %: puede dar tirones o cerrarse.', { n: p.ram_max_pct }), color: AMARILLO });
  if (p.virtual_max_pct !== null && p.virtual_max_pct >= 90)
    amarillos.push({
      texto: t('La memoria virtual llegó al {n} %: si la tienes desactivada o es pequeña, el juego se puede cerrar solo.', { n: p.virtual_max_pct }),
      color: AMARILLO,
    });
  return { rojos, amarillos };
}

// "Máximos: RAM 71% · gráfica 5.2 GB · memoria virtual 40%", or null when none is known.
export function maximosPartida(p: Partida): string | null {
  const r: string[] = [];
  if (p.ram_max_pct !== null) r.push(`RAM ${p.ram_max_pct}%`);
  if (p.vram_max_gb !== null) r.push(`${t('gráfica')} ${p.vram_max_gb} GB`);
  if (p.virtual_max_pct !== null) r.push(`${t('memoria virtual')} ${p.virtual_max_pct}%`);
  return r.length ? `${t('Máximos')}: ${r.join(' · ')}` : null;
}

// The index of the play with the highest average, when there are several.
export function mejorPartida(partidas: Partida[]): number | null {
  if (partidas.length < 2) return null;
  let mejor = 0;
  partidas.forEach((p, i) => {
    if (p.fps_media > partidas[mejor].fps_media) mejor = i;
  });
  return mejor;
}

// The note under the report: the processor's temperature needs a sensor program when only the graphics' came.
export const faltaTemperaturaCpu = (partidas: Partida[]) =>
  partidas.some((p) => p.gpu_temp_max !== null) && !partidas.some((p) => p.cpu_temp_max !== null);
