// The geometry of the detail charts: bars against the largest value, and the latency curve over block sizes
// on a log scale with the compared run's line beside it.

export interface Barra {
  x: number;
  valor: number;
  fraccion: number;
}

export function barras(pares: readonly (readonly [number, number])[]): Barra[] {
  const mayor = Math.max(1, ...pares.map(([, v]) => v));
  return pares.map(([x, valor]) => ({ x, valor, fraccion: valor / mayor }));
}

export interface Curva {
  esta: { kb: number; ns: number; x: number; y: number }[];
  otra: { x: number; y: number }[];
  rejilla: { y: number; valor: number }[];
  tamanos: { x: number; texto: string }[];
}

// 560 × 170: x over log2 of the size between the smallest and the largest of both runs, y against the largest
// latency of both (at least 1).
export function curvaLatencia(esta: readonly (readonly [number, number])[], otra: readonly (readonly [number, number])[] = []): Curva | null {
  if (esta.length === 0) return null;
  const todos = [...esta, ...otra];
  const menor = Math.log2(Math.min(...todos.map(([kb]) => kb)));
  const mayorKb = Math.max(...todos.map(([kb]) => kb));
  const rango = Math.log2(mayorKb) - menor || 1;
  const techo = Math.max(1, ...todos.map(([, ns]) => ns));
  const x = (kb: number) => 30 + ((Math.log2(kb) - menor) / rango) * 522;
  const y = (ns: number) => 152 - (ns / techo) * 140;
  const texto = (kb: number) => (kb >= 1_048_576 ? '1 GB' : kb >= 1024 ? `${kb / 1024} MB` : `${kb} KB`);
  return {
    esta: esta.map(([kb, ns]) => ({ kb, ns, x: x(kb), y: y(ns) })),
    otra: otra.map(([kb, ns]) => ({ x: x(kb), y: y(ns) })),
    rejilla: [0.25, 0.5, 0.75, 1].map((f) => ({ y: y(techo * f), valor: Math.round(techo * f) })),
    tamanos: [32, 1024, 32768, 1_048_576].filter((kb) => kb <= mayorKb).map((kb) => ({ x: x(kb), texto: texto(kb) })),
  };
}

export interface BarraNucleo {
  n: number;
  mhz: number | null;
  puntos: number;
  fraccion: number;
  color: string;
  mejor: boolean;
}

// Each core's points: the best one yellow, the cores of a lower class than the fastest kind (efficiency
// cores, the second die's cores) purple, the rest orange.
export function barrasNucleos(nucleos: readonly { n: number; puntos: number; mhz?: number | null; clase: number }[]): BarraNucleo[] {
  const mayor = Math.max(1, ...nucleos.map((c) => c.puntos));
  const alta = Math.max(...nucleos.map((c) => c.clase));
  const mejor = nucleos.reduce<number>((m, c, i) => (c.puntos > nucleos[m].puntos ? i : m), 0);
  return nucleos.map((c, i) => ({
    n: c.n,
    mhz: c.mhz ?? null,
    puntos: c.puntos,
    fraccion: c.puntos / mayor,
    mejor: i === mejor,
    color: i === mejor ? '#ffd23f' : c.clase < alta ? '#b06bff' : '#ff9000',
  }));
}

export interface CeldaCalor {
  i: number;
  j: number;
  ns: number;
  color: string;
}

// The core-to-core latencies as coloured cells: green at the smallest latency, through yellow to red at two
// and a half times it. A cell without a figure (a core with itself) is nearly transparent.
export function mapaCalor(m: readonly (readonly number[])[]): CeldaCalor[] | null {
  if (m.length < 2) return null;
  const positivos = m.flat().filter((v) => v > 0);
  const menor = positivos.length ? Math.min(...positivos) : 1;
  return m.flatMap((fila, i) =>
    fila.map((ns, j) => {
      if (!(ns > 0)) return { i, j, ns, color: 'rgba(255, 255, 255, 0.03)' };
      const t = Math.min(1, Math.max(0, (ns / menor - 1) / 1.5));
      return { i, j, ns, color: `hsl(${150 - 170 * t} 80% ${45 + 5 * t}% / 0.85)` };
    }),
  );
}
