import { describe, expect, it } from 'vitest';

import { rangoCpu, rangoGpu, RANKING_CPU, RANKING_GPU } from './ranking';

describe('the rankings', () => {
  it('hold their lists, best first, with laptop cards among the graphics', () => {
    expect([RANKING_CPU.length, new Set(RANKING_CPU).size, RANKING_GPU.length, new Set(RANKING_GPU).size]).toEqual([308, 308, 206, 206]);
    expect(RANKING_CPU.slice(0, 2)).toEqual(['AMD Ryzen 7 9850X3D', 'AMD Ryzen 7 9800X3D']);
    expect(RANKING_CPU.slice(-1)).toEqual(['Intel Core 2 Duo E7400']);
    expect(RANKING_GPU[10]).toBe('NVIDIA GeForce RTX 5090 Laptop GPU');
    expect(RANKING_GPU.slice(-3)).toEqual(['Intel HD Graphics 4000', 'Intel HD Graphics 3000', 'Intel HD Graphics 2000']);
    expect(RANKING_GPU.filter((g) => g.includes('Laptop GPU'))).toHaveLength(17);
  });

  const en = (lista: readonly string[], nombre: string) => lista.indexOf(nombre);
  it.each([
    // The longest entry the reported name contains, not the 9800X3D's shorter neighbours.
    { nombre: 'AMD Ryzen 7 9800X3D 8-Core Processor', rango: 1 },
    { nombre: 'Intel(R) Core(TM) i5-13600KF', rango: en(RANKING_CPU, 'Intel Core i5-13600K') },
    { nombre: '13th Gen Intel(R) Core(TM) i9-13900K', rango: en(RANKING_CPU, 'Intel Core i9-13900K') },
    { nombre: 'Intel(R) Core(TM)2 Duo CPU E8400 @ 3.00GHz', rango: en(RANKING_CPU, 'Intel Core 2 Duo E8400') },
    { nombre: 'AMD Ryzen 7 7840HS w/ Radeon 780M Graphics', rango: en(RANKING_CPU, 'AMD Ryzen 7 7840HS') },
    { nombre: 'Qualcomm Snapdragon X Elite', rango: null },
  ])('processor $nombre', ({ nombre, rango }) => {
    expect(rangoCpu(nombre)).toBe(rango);
  });

  it.each([
    { nombre: 'NVIDIA GeForce RTX 4090', rango: 1 },
    // A laptop card is ranked among the laptop entries only, and a desktop card never lands on one.
    { nombre: 'NVIDIA GeForce RTX 4090 Laptop GPU', rango: en(RANKING_GPU, 'NVIDIA GeForce RTX 4090 Laptop GPU') },
    { nombre: 'NVIDIA GeForce RTX 4060 Laptop GPU', rango: en(RANKING_GPU, 'NVIDIA GeForce RTX 4060 Laptop GPU') },
    { nombre: 'NVIDIA GeForce RTX 2080 Super with Max-Q Design', rango: en(RANKING_GPU, 'NVIDIA GeForce RTX 2080 Super') },
    // Without its memory size, a variant stands for the plain name at the variant's place.
    { nombre: 'NVIDIA GeForce RTX 4060 Ti', rango: en(RANKING_GPU, 'NVIDIA GeForce RTX 4060 Ti 16GB') },
    { nombre: 'AMD Radeon RX 7600S', rango: en(RANKING_GPU, 'AMD Radeon RX 7600S') },
    { nombre: 'Matrox G200', rango: null },
  ])('graphics $nombre', ({ nombre, rango }) => {
    expect(rango).not.toBe(-1);
    expect(rangoGpu(nombre)).toBe(rango);
  });
});
