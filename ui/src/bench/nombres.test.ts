import { describe, expect, it } from 'vitest';

import { fabricaCpu, fabricaGpu, gbpsDeMhz, nombrePieza, normalizarNombre, rangoEn } from './nombres';

describe('the factory tables', () => {
  it.each([
    // The longest row wins: not a shorter one the name also contains.
    { nombre: 'AMD Ryzen 7 9800X3D 8-Core Processor', cpu: { mhz: 5200, tdp: 120 } },
    { nombre: 'Intel(R) Core(TM) i5-13600KF', cpu: { mhz: 5100, tdp: null } },
    { nombre: '13th Gen Intel(R) Core(TM) i9-13900K @ 3.00GHz', cpu: { mhz: 5800, tdp: null } },
    { nombre: 'AMD Ryzen 9 7950X3D 16-Core Processor', cpu: { mhz: 5700, tdp: 120 } },
    { nombre: 'AMD Ryzen 7 9800X3D Laptop', cpu: null },
    { nombre: 'AMD Ryzen 7 7840HS w/ Radeon 780M Graphics', cpu: null },
    { nombre: '', cpu: null },
  ])('$nombre', ({ nombre, cpu }) => {
    expect(fabricaCpu(nombre)).toEqual(cpu);
  });

  it('tells the graphics cards apart by their longest row, and leaves laptops out', () => {
    expect(fabricaGpu('NVIDIA GeForce RTX 4080 SUPER')).toBe(23);
    expect(fabricaGpu('NVIDIA GeForce RTX 4080')).toBe(22.4);
    expect(fabricaGpu('AMD Radeon RX 7900 XTX')).toBe(20);
    expect(fabricaGpu('NVIDIA GeForce RTX 4080 Laptop GPU')).toBeNull();
  });

  it('normalises both sides to whole words', () => {
    expect(normalizarNombre('Intel(R) Core(TM)2 Duo CPU E8400 @ 3.00GHz', true)).toBe(' intel core 2 duo e8400 ');
    expect(normalizarNombre('Intel Core i5-12400F', true)).toBe(' intel core i5 12400 ');
  });
});

describe('memory clock to data rate', () => {
  it.each([
    { mhz: 1250, gpu: 'AMD Radeon RX 6800 XT', gbps: 10 },
    { mhz: 10501, gpu: 'NVIDIA GeForce RTX 4090', gbps: 21.002 },
    { mhz: 300, gpu: 'NVIDIA GeForce RTX 4090', gbps: null },
    { mhz: 2000, gpu: 'Radeon RX 580', gbps: 8 },
    { mhz: 2000, gpu: 'AMD Radeon R9 390', gbps: 8 },
    { mhz: 1000, gpu: 'Intel Arc A770', gbps: null },
  ])('$mhz MHz on $gpu', ({ mhz, gpu, gbps }) => {
    const r = gbpsDeMhz(mhz, gpu);
    if (gbps === null) expect(r).toBeNull();
    else expect(r).toBeCloseTo(gbps, 6);
  });
});

describe('rankings and part names', () => {
  const lista = ['NVIDIA GeForce RTX 4090', 'NVIDIA GeForce RTX 4060 Ti 16GB', 'NVIDIA GeForce RTX 4060 Laptop GPU', 'NVIDIA GeForce RTX 4060'];
  it('keeps laptops and desktops on their own side', () => {
    expect(rangoEn(lista, 'NVIDIA GeForce RTX 4060 Laptop GPU')).toBe(2);
    expect(rangoEn(lista, 'NVIDIA GeForce RTX 4060')).toBe(3);
    expect(rangoEn(lista, 'NVIDIA GeForce RTX 4060 Ti')).toBe(1);
    expect(rangoEn(lista, 'Matrox G200')).toBeNull();
  });
  it('drops the makers words', () => {
    expect(nombrePieza('13th Gen Intel(R) Core(TM) i7-13700K')).toBe('i7-13700K');
    expect(nombrePieza('13th Gen Intel(R) Core(TM) i7-13700K', true)).toBe('13th Gen i7-13700K');
    expect(nombrePieza('AMD')).toBe('—');
  });
});
