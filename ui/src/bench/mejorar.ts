// "Where to improve": among the community's rows with the user's own parts, who scores more in each part and
// which of the settings both recorded differ from the user's.

import { esPropiaDe, piezasDeLab, validas, type Filtros } from './hall';
import { mismaPieza, nombrePieza } from './nombres';
import type { FilaHall, Lab } from './tipos';

export type Parte = 'cpu' | 'ram' | 'gpu';

const AJUSTES_PARTE: Record<Parte, readonly string[]> = {
  cpu: ['PPT', 'TDC', 'EDC', 'PL1', 'PL2', 'MHz todos', 'Vcore máx.', 'Temp. máx.', 'Plan de energía', 'Integridad de memoria'],
  ram: ['RAM', 'FCLK', 'UCLK', 'UCLK:MCLK', 'tCL-tRCD-tRP-tRAS', 'tRFC', 'tRFC (ns)', 'tRC', 'tRRDS', 'tRRDL', 'tFAW', 'tWR', 'tRTP', 'GDM', 'Command Rate', 'VSOC'],
  gpu: ['Gráfica MHz', 'VRAM MHz', 'Límite de consumo de la gráfica', 'Gráfica consumo máx.', 'Gráfica frenada por', 'PCIe', 'Resizable BAR', 'Driver', 'Programación de GPU por hardware'],
};

const PUNTOS: Record<Parte, 'cpu_score' | 'ram_score' | 'gpu_score'> = { cpu: 'cpu_score', ram: 'ram_score', gpu: 'gpu_score' };

export interface Mejora {
  parte: Parte;
  pieza: string;
  // Rows with the part and the score, and how many of them score more.
  con: number;
  mejores: number;
  mejor: FilaHall | null;
  pct: number;
  // Settings both have and that differ: name, theirs, the user's.
  distintos: [string, string, string][];
}

export function dondeMejorar(filas: readonly FilaHall[], runs: readonly Lab[], mejor: Lab, sistema: Filtros['sistema']): Mejora[] {
  const propias = validas(runs);
  const otras = filas.filter((f) => !f.old_version && (sistema === 'todos' || f.os === sistema) && !esPropiaDe(f, propias));
  const { cpu, gpu } = piezasDeLab(mejor);
  const mios = new Map(mejor.ajustes);
  const r: Mejora[] = [];
  for (const parte of ['cpu', 'ram', 'gpu'] as const) {
    const modelo = parte === 'gpu' ? gpu : cpu;
    const mio = mejor.puntos[parte];
    if (!modelo || typeof mio !== 'number') continue;
    const con = otras.filter((f) => mismaPieza(parte === 'gpu' ? f.gpu_model : f.cpu_model, modelo) && f[PUNTOS[parte]] !== null);
    const encima = con.filter((f) => (f[PUNTOS[parte]] ?? 0) > mio).sort((a, b) => (b[PUNTOS[parte]] ?? 0) - (a[PUNTOS[parte]] ?? 0));
    const top = encima[0] ?? null;
    const suyos = new Map(top?.settings ?? []);
    r.push({
      parte,
      pieza: nombrePieza(modelo),
      con: con.length,
      mejores: encima.length,
      mejor: top,
      pct: top && mio ? (((top[PUNTOS[parte]] ?? 0) - mio) / mio) * 100 : 0,
      distintos: top
        ? AJUSTES_PARTE[parte].flatMap((k): [string, string, string][] => {
            const a = suyos.get(k);
            const b = mios.get(k);
            return a !== undefined && b !== undefined && a !== b ? [[k, a, b]] : [];
          })
        : [],
    });
  }
  return r;
}
