import { describe, expect, it } from 'vitest';

import { barras, barrasNucleos, curvaLatencia, mapaCalor } from './graficos';
import type { Lab } from './tipos';
import { ajusteVram, avisoVramOc } from './vram';

it('scales the bars to the largest value, never to less than 1', () => {
  expect(barras([[1, 50], [2, 100]]).map((b) => b.fraccion)).toEqual([0.5, 1]);
  expect(barras([[1, 0.5]])[0].fraccion).toBe(0.5);
});

it('lays the latency curve over log2 of the size against the top of both runs', () => {
  const c = curvaLatencia([[16, 1], [1024, 10], [1_048_576, 80]], [[16, 1], [1_048_576, 100]]);
  expect(c?.esta.map((p) => [p.x, p.y])).toEqual([
    [30, 150.6],
    [30 + (6 / 16) * 522, 138],
    [552, 40],
  ]);
  expect(c?.otra.at(-1)).toEqual({ x: 552, y: 12 });
  expect(c?.rejilla.map((r) => r.valor)).toEqual([25, 50, 75, 100]);
  expect(c?.tamanos.map((t) => t.texto)).toEqual(['32 KB', '1 MB', '32 MB', '1 GB']);
  // The graphics curve stops at 256 MB: no "1 GB" label beyond it.
  expect(curvaLatencia([[16, 1], [262_144, 300]])?.tamanos.map((t) => t.texto)).toEqual(['32 KB', '1 MB', '32 MB']);
  expect(curvaLatencia([])).toBeNull();
});

it.each([
  {
    caso: 'the best core yellow, a lower class purple, the rest orange',
    nucleos: [
      { n: 0, puntos: 90, mhz: 5400, clase: 1 },
      { n: 1, puntos: 100, mhz: 5500, clase: 1 },
      { n: 2, puntos: 50, mhz: 3900, clase: 0 },
    ],
    colores: ['#ff9000', '#ffd23f', '#b06bff'],
    fracciones: [0.9, 1, 0.5],
  },
  // The best core keeps its colour even when it is of the lower class; one class only: no purple at all.
  { caso: 'best of the lower class', nucleos: [{ n: 0, puntos: 80, clase: 2 }, { n: 1, puntos: 81, clase: 1 }], colores: ['#ff9000', '#ffd23f'], fracciones: [80 / 81, 1] },
  { caso: 'one class', nucleos: [{ n: 0, puntos: 0.5, clase: 0 }, { n: 1, puntos: 0.25, clase: 0 }], colores: ['#ffd23f', '#ff9000'], fracciones: [0.5, 0.25] },
])('colours each core: $caso', ({ nucleos, colores, fracciones }) => {
  const b = barrasNucleos(nucleos);
  expect(b.map((x) => x.color)).toEqual(colores);
  expect(b.map((x) => x.fraccion)).toEqual(fracciones);
  expect(b.filter((x) => x.mejor)).toHaveLength(1);
});

it('colours the core-to-core map from the smallest latency, limited at two and a half times it', () => {
  const c = mapaCalor([
    [0, 20, 35, 80],
    [20, 0, 25, 70],
    [35, 25, 0, 60],
    [80, 70, 60, 0],
  ]);
  const color = (i: number, j: number) => c?.find((x) => x.i === i && x.j === j)?.color;
  expect(color(0, 1)).toBe('hsl(150 80% 45% / 0.85)');
  // 35 / 20 − 1 = 0.75 → t 0.5.
  expect(color(0, 2)).toBe('hsl(65 80% 47.5% / 0.85)');
  // 4× the smallest is past 2.5×: t stays 1.
  expect(color(0, 3)).toBe('hsl(-20 80% 50% / 0.85)');
  expect(color(2, 2)).toBe('rgba(255, 255, 255, 0.03)');
  expect(c).toHaveLength(16);
  expect(mapaCalor([[0]])).toBeNull();
});

describe('the graphics memory against its clock', () => {
  let fecha = 100;
  const run = (mhz: number, lectura: number, extra: Partial<Lab> = {}, escritura?: number): Lab => ({
    fecha: fecha--,
    etiqueta: `${mhz}`,
    valida: true,
    repeticiones: 3,
    version_gpu: 2,
    gpu_modelo: 'AMD Radeon RX 9070 XT',
    puntos: {},
    datos: [
      { id: 'gpu.vram.lectura', valor: lectura, ruido: 0.5 },
      ...(escritura === undefined ? [] : [{ id: 'gpu.vram.escritura', valor: escritura }]),
    ],
    ajustes: [['VRAM MHz', String(mhz)]],
    avisos: [],
    ...extra,
  });

  it.each([
    // Raised from 2500 to 2700 MHz and reads 4 % less: correcting errors.
    { caso: 'against the compared run', esta: [2700, 576], otro: [2500, 600], resto: [], aviso: '2700 MHz, antes 2500) y lee un 4,0 %' },
    { caso: 'a loss inside the noise', esta: [2700, 595], otro: [2500, 600], resto: [], aviso: null },
    // The compared run has a higher clock: the fastest reader below this clock instead (610 at 2600, not 600 at 2500).
    { caso: 'against the best lower run', esta: [2700, 586], otro: [2800, 500], resto: [[2500, 600], [2600, 610]], aviso: '2700 MHz, antes 2600) y lee un 3,9 %' },
    // A run of another card or an invalid one does not count.
    { caso: 'only comparable runs', esta: [2700, 500], otro: null, resto: [[2500, 600, { gpu_modelo: 'NVIDIA GeForce RTX 4070' }], [2500, 600, { valida: false }]], aviso: null },
    { caso: 'no lower clock', esta: [2500, 500], otro: [2700, 600], resto: [], aviso: null },
  ] as const)('warns $caso', ({ esta, otro, resto, aviso }) => {
    const lab = run(esta[0], esta[1]);
    const o = otro ? run(otro[0], otro[1]) : null;
    const h = [lab, ...(o ? [o] : []), ...resto.map((r) => run(r[0], r[1], r[2] as Partial<Lab> | undefined))];
    const texto = avisoVramOc(lab, o, h);
    if (aviso === null) expect(texto).toBeNull();
    else expect(texto).toContain(aviso);
  });

  it('lays out the tuning chart and finds the peak and the start of error correction', () => {
    const lab = run(2600, 600, {}, 500);
    const h = [run(2700, 570, {}, 505), lab, run(2500, 580, {}, 480), run(2500, 560), run(2505, 581, { gpu_modelo: 'otra' })];
    const a = ajusteVram(lab, h);
    expect(a).not.toBeNull();
    // Bottom 0.98 × 480, top 1.01 × 600.
    expect(a?.rejilla.map((r) => r.valor)).toEqual([470, 538, 606]);
    expect(a?.lectura.map((p) => p.x)).toEqual([40, 294, 548]);
    expect(a?.lectura[1].y).toBeCloseTo(12 + (1 - (600 - 470.4) / (606 - 470.4)) * 156, 6);
    expect(a?.escritura).toHaveLength(3);
    expect(a?.mejor).toEqual({ mhz: 2600, lectura: 600, x: 294 });
    expect(a?.corrige?.mhz).toBe(2700);
    expect(a?.veredicto).toEqual({ texto: 'Tu mejor punto: 2600 MHz (600,0 GB/s). Con 2700 MHz lee un 5,0 % menos: ya corrige errores.', color: '#ffd23f' });
    expect(a?.puntos.map((p) => [p.mhz, p.elegida, p.mejor])).toEqual([
      [2700, false, false],
      [2600, true, true],
      [2500, false, false],
      [2500, false, false],
    ]);
    // Another run chosen: still rising at the top, and this run below the best.
    const baja = h[2];
    expect(ajusteVram(baja, [baja, run(2600, 590)])?.veredicto).toEqual({
      texto: 'Tu mejor punto por ahora: 2600 MHz (590,0 GB/s). Aún no ha bajado al subir: puedes seguir probando. Esta prueba: 2500 MHz.',
      color: '#2ee6a0',
    });
  });

  it('labels the best clock, the first one and those more than 26 units apart', () => {
    const mhz = [2000, 2010, 2060, 2070, 2090, 2500];
    const h = mhz.map((m) => run(m, m === 2070 ? 700 : 600));
    expect(ajusteVram(h[0], h)?.etiquetas.map((e) => [e.mhz, e.mejor])).toEqual([
      [2000, false],
      [2060, false],
      [2070, true],
      [2500, false],
    ]);
  });

  it('is not drawn with every run at one clock', () => {
    const h = [run(2500, 600), run(2500, 610)];
    expect(ajusteVram(h[0], h)).toBeNull();
  });
});
