// The graphics memory's clock against how fast it reads, over the user's runs with the same card: past its
// limit the memory does not crash, it corrects errors and reads less, so the best setting is the peak.

import { numero } from '../api/formato';
import { t } from '../i18n';
import { numeroBench } from './resultados';
import type { Lab } from './tipos';

export const mhzVram = (l: Lab): number => {
  const s = l.ajustes.find(([k]) => k === 'VRAM MHz')?.[1];
  const m = /\d+(?:[.,]\d+)?/.exec(s ?? '');
  return m ? Number(m[0].replace(',', '.')) : 0;
};

const dato = (l: Lab, id: string) => l.datos.find((d) => d.id === id);

// The runs to set against `lab`: valid, same card and graphics test version, with a memory clock and a read.
export function comparablesVram(lab: Lab, historial: readonly Lab[]): Lab[] {
  return historial.filter(
    (l) => l.valida && l.gpu_modelo === lab.gpu_modelo && l.version_gpu === lab.version_gpu && mhzVram(l) > 0 && dato(l, 'gpu.vram.lectura') !== undefined,
  );
}

// The red line when this run raised the memory clock and reads less by at least the noise: against the
// compared run when its clock was lower, else against the fastest-reading comparable run of a lower clock.
export function avisoVramOc(lab: Lab, otro: Lab | null, historial: readonly Lab[]): string | null {
  const mhz = mhzVram(lab);
  const lectura = dato(lab, 'gpu.vram.lectura');
  if (!(mhz > 0) || !lectura) return null;
  let base: Lab | null = otro && mhzVram(otro) > 0 && mhzVram(otro) < mhz && dato(otro, 'gpu.vram.lectura') ? otro : null;
  if (!base)
    for (const l of comparablesVram(lab, historial))
      if (mhzVram(l) < mhz && (!base || (dato(l, 'gpu.vram.lectura')?.valor ?? 0) > (dato(base, 'gpu.vram.lectura')?.valor ?? 0))) base = l;
  const antes = base && dato(base, 'gpu.vram.lectura');
  if (!base || !antes || !antes.valor) return null;
  const perdida = ((antes.valor - lectura.valor) / antes.valor) * 100;
  const margen = Math.max(1.5, lectura.ruido ?? 0, antes.ruido ?? 0);
  if (perdida < margen) return null;
  return t('Has subido la memoria de la gráfica ({a} MHz, antes {b}) y lee un {n} % menos: está corrigiendo errores. Bájala hasta que la lectura deje de bajar.', {
    a: numero(mhz),
    b: numero(mhzVram(base)),
    n: numeroBench(perdida, 1),
  });
}

export interface PuntoAjuste {
  lab: Lab;
  mhz: number;
  lectura: number;
  x: number;
  y: number;
  elegida: boolean;
  mejor: boolean;
}

export interface AjusteVram {
  puntos: PuntoAjuste[];
  lectura: { x: number; y: number }[];
  escritura: { x: number; y: number }[];
  rejilla: { y: number; valor: number }[];
  etiquetas: { x: number; mhz: number; mejor: boolean }[];
  mejor: { mhz: number; lectura: number; x: number };
  corrige: { mhz: number; perdida: number } | null;
  veredicto: { texto: string; color: string };
}

// 560 × 190: x over the clock between the lowest and the highest; y over the reads and writes with a little
// room above and below. Nothing with fewer than two different clocks.
export function ajusteVram(lab: Lab, historial: readonly Lab[]): AjusteVram | null {
  const runs = comparablesVram(lab, historial);
  if (!runs.includes(lab) && mhzVram(lab) > 0 && dato(lab, 'gpu.vram.lectura')) runs.push(lab);
  const porMhz = new Map<number, { lectura: number; escritura: number | null }>();
  for (const l of runs) {
    const m = mhzVram(l);
    const r = dato(l, 'gpu.vram.lectura')!.valor;
    const w = dato(l, 'gpu.vram.escritura')?.valor ?? null;
    const p = porMhz.get(m);
    porMhz.set(m, { lectura: Math.max(r, p?.lectura ?? -Infinity), escritura: w === null ? (p?.escritura ?? null) : Math.max(w, p?.escritura ?? -Infinity) });
  }
  if (porMhz.size < 2) return null;
  const claves = [...porMhz.keys()].sort((a, b) => a - b);
  const valores = claves.flatMap((m) => [porMhz.get(m)!.lectura, ...(porMhz.get(m)!.escritura === null ? [] : [porMhz.get(m)!.escritura!])]);
  const abajo = 0.98 * Math.min(...valores);
  const arriba = 1.01 * Math.max(...valores);
  const menor = claves[0];
  const x = (m: number) => 40 + ((m - menor) / (claves.at(-1)! - menor || 1)) * 508;
  const y = (v: number) => 12 + (1 - (v - abajo) / (arriba - abajo || 1)) * 156;
  const mejorMhz = claves.reduce((a, m) => (porMhz.get(m)!.lectura > porMhz.get(a)!.lectura ? m : a), claves[0]);
  const mejorLectura = porMhz.get(mejorMhz)!.lectura;
  const siguiente = claves.find((m) => m > mejorMhz);
  const corrige = siguiente === undefined ? null : { mhz: siguiente, perdida: ((mejorLectura - porMhz.get(siguiente)!.lectura) / mejorLectura) * 100 };
  const etiquetas: AjusteVram['etiquetas'] = [];
  for (const m of claves) {
    const previa = etiquetas.at(-1);
    if (m === mejorMhz || !previa || x(m) - previa.x > 26) etiquetas.push({ x: x(m), mhz: m, mejor: m === mejorMhz });
  }
  const gbs = (v: number) => numeroBench(v, 1);
  let texto = corrige
    ? t('Tu mejor punto: {m} MHz ({v} GB/s). Con {p} MHz lee un {n} % menos: ya corrige errores.', {
        m: numero(mejorMhz),
        v: gbs(mejorLectura),
        p: numero(corrige.mhz),
        n: numeroBench(corrige.perdida, 1),
      })
    : t('Tu mejor punto por ahora: {m} MHz ({v} GB/s). Aún no ha bajado al subir: puedes seguir probando.', { m: numero(mejorMhz), v: gbs(mejorLectura) });
  const propia = dato(lab, 'gpu.vram.lectura')?.valor;
  if (mhzVram(lab) !== mejorMhz && propia !== undefined && mejorLectura > propia) texto += ` ${t('Esta prueba: {m} MHz.', { m: numero(mhzVram(lab)) })}`;
  return {
    puntos: runs.map((l) => {
      const m = mhzVram(l);
      const r = dato(l, 'gpu.vram.lectura')!.valor;
      return { lab: l, mhz: m, lectura: r, x: x(m), y: y(r), elegida: l === lab, mejor: m === mejorMhz && r === mejorLectura };
    }),
    lectura: claves.map((m) => ({ x: x(m), y: y(porMhz.get(m)!.lectura) })),
    escritura: claves.filter((m) => porMhz.get(m)!.escritura !== null).map((m) => ({ x: x(m), y: y(porMhz.get(m)!.escritura!) })),
    rejilla: [abajo, (abajo + arriba) / 2, arriba].map((v) => ({ y: y(v), valor: Math.round(v) })),
    etiquetas,
    mejor: { mhz: mejorMhz, lectura: mejorLectura, x: x(mejorMhz) },
    corrige,
    veredicto: { texto, color: corrige ? '#ffd23f' : '#2ee6a0' },
  };
}
