// The comparison's charts: several runs' series on one set of axes (threads or block sizes on a log scale),
// the per-core points as grouped bars, and a core-to-core heat map's colours.

export interface Linea {
  puntos: { x: number; y: number; vx: number; vy: number }[];
  vacia: boolean;
}
export interface Lineas {
  lineas: Linea[];
  rejilla: { y: number; valor: number }[];
  etiquetas: { x: number; texto: string }[];
}

const tamano = (kb: number) => (kb >= 1_048_576 ? `${kb / 1_048_576} GB` : kb >= 1024 ? `${kb / 1024} MB` : `${kb} KB`);

// 560 × 170: x from 36 to 552 over log2 of x, y = 152 − v ÷ top × 140 with top the largest value (at least 1).
// `tamanos` labels the block sizes 32 KB, 1 MB, 32 MB and 1 GB; otherwise every x of any series is labelled.
export function lineasVarias(series: readonly (readonly (readonly [number, number])[])[], tamanos: boolean): Lineas | null {
  const todos = series.flat().filter(([x]) => x > 0);
  if (todos.length === 0) return null;
  const menor = Math.log2(Math.min(...todos.map(([x]) => x)));
  const mayorX = Math.max(...todos.map(([x]) => x));
  const rango = Math.log2(mayorX) - menor || 1;
  const techo = Math.max(1, ...todos.map(([, y]) => y));
  const x = (v: number) => 36 + ((Math.log2(v) - menor) / rango) * 516;
  const y = (v: number) => 152 - (v / techo) * 140;
  const xs = tamanos ? [32, 1024, 32768, 1_048_576].filter((kb) => kb <= mayorX && Math.log2(kb) >= menor) : [...new Set(todos.map(([v]) => v))].sort((a, b) => a - b);
  return {
    lineas: series.map((s) => {
      const puntos = s.filter(([vx]) => vx > 0).map(([vx, vy]) => ({ x: x(vx), y: y(vy), vx, vy }));
      return { puntos, vacia: puntos.length === 0 };
    }),
    rejilla: [0.25, 0.5, 0.75, 1].map((f) => ({ y: y(techo * f), valor: Math.round(techo * f) })),
    etiquetas: xs.map((v) => ({ x: x(v), texto: tamanos ? tamano(v) : String(v) })),
  };
}

export interface BarraNucleo {
  serie: number;
  nucleo: number;
  x: number;
  ancho: number;
  alto: number;
  puntos: number;
  mhz: number | null;
}

// One slot of 516 ÷ cores per core from x 36, its bars sharing 80 % of it; heights over 140 against the best.
// Up to 24 cores every label shows, above that every other one.
export function barrasNucleos(series: readonly (readonly (readonly [number, number, number | null])[])[]): { barras: BarraNucleo[]; etiquetas: { x: number; n: number }[] } | null {
  const nucleos = [...new Set(series.flatMap((s) => s.map(([n]) => n)))].sort((a, b) => a - b);
  if (nucleos.length === 0) return null;
  const hueco = 516 / nucleos.length;
  const ancho = (hueco * 0.8) / series.length;
  const techo = Math.max(1, ...series.flatMap((s) => s.map(([, p]) => p)));
  const barras = series.flatMap((s, i) =>
    s.map(([n, puntos, mhz]) => {
      const k = nucleos.indexOf(n);
      return { serie: i, nucleo: n, x: 36 + k * hueco + hueco * 0.1 + i * ancho, ancho, alto: (puntos / techo) * 140, puntos, mhz };
    }),
  );
  const etiquetas = nucleos.map((n, k) => ({ x: 36 + (k + 0.5) * hueco, n })).filter((_, k) => nucleos.length <= 24 || k % 2 === 0);
  return { barras, etiquetas };
}

// The heat map's cell colour: green at the fastest pair, red from 2.5 times it; empty cells nearly clear.
export function colorCalor(v: number, menor: number): string {
  if (!(v > 0) || !(menor > 0)) return 'hsla(0, 0%, 100%, 0.03)';
  const f = Math.min(1, Math.max(0, (v / menor - 1) / 1.5));
  return `hsla(${150 - 170 * f}, 80%, ${45 + 5 * f}%, 0.85)`;
}
