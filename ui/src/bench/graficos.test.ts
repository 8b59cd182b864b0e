import { expect, it } from 'vitest';

import { barras, curvaLatencia } from './graficos';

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
