import { describe, expect, it } from 'vitest';

import { clDeModulos, cuentaWhea, detectarOc, textoAviso, textoOc, tiposOc, type RegistroOc } from './avisos';
import { entornoConAvisos, entornoDe, evolucion, minutosEstimados, runComparada } from './panel';
import { cambioPuntos, etiquetaDato, menosMejor, unidadDato, veredicto } from './resultados';
import type { Lab } from './tipos';

const lab = (fecha: number, puntos: Lab['puntos'] = {}, etiqueta = ''): Lab => ({
  fecha,
  etiqueta,
  valida: true,
  repeticiones: 3,
  puntos,
  datos: [],
  ajustes: [],
  avisos: [],
});

describe('the run panel', () => {
  it.each([
    { cpu: true, ram: true, gpu: true, repeticiones: 3, min: 3 },
    { cpu: true, ram: true, gpu: true, repeticiones: 1, min: 2 },
    { cpu: false, ram: false, gpu: true, repeticiones: 1, min: 1 },
    { cpu: true, ram: false, gpu: false, repeticiones: 1, min: 1 },
  ] as const)('estimates $min min', ({ min, ...o }) => {
    expect(minutosEstimados(o)).toBe(min);
  });

  it.each([
    { e: { carga_pct: 15 }, avisa: false },
    { e: { carga_pct: 15.5 }, avisa: true },
    { e: { sin_enchufe: true }, avisa: true },
    { e: { ahorro: true }, avisa: true },
    { e: { hilos_quitados: 2 }, avisa: true },
    { e: 'no es un objeto', avisa: false },
  ])('warns $avisa for $e', ({ e, avisa }) => {
    expect(entornoConAvisos(entornoDe(e))).toBe(avisa);
  });

  it('compares with the explicit run, else the next older one', () => {
    const h = [lab(3), lab(2), lab(1)];
    expect(runComparada(h, h[1], null)?.fecha).toBe(1);
    expect(runComparada(h, h[2], null)).toBeNull();
    expect(runComparada(h, h[2], h[0])?.fecha).toBe(3);
    // The explicit run is the chosen one: the next older one instead.
    expect(runComparada(h, h[0], h[0])?.fecha).toBe(2);
  });

  it('draws the evolution of the total oldest first, or of the processor', () => {
    const e = evolucion([lab(3, { total: 1200 }, 'c'), lab(2, { cpu: 5 }), lab(1, { total: 1000 }, 'a')]);
    expect(e?.metrica).toBe('total');
    expect(e?.puntos.map((p) => [p.lab.fecha, p.x, p.y, p.ancla])).toEqual([
      [1, 12, 90, 'start'],
      [3, 548, 20, 'end'],
    ]);
    const cpu = evolucion([lab(3, { cpu: 7, total: 9 }), lab(2, { cpu: 7 }), lab(1, { cpu: 7 })]);
    expect(cpu?.metrica).toBe('cpu');
    // Equal values: the range counts as 1, every point on the bottom line.
    expect(cpu?.puntos.map((p) => [p.x, p.y])).toEqual([
      [12, 90],
      [280, 90],
      [548, 90],
    ]);
    expect(evolucion([lab(1, { total: 5 })])).toBeNull();
  });
});

describe('results', () => {
  it.each([
    { este: { id: 'ram.latencia', valor: 97, ruido: 2 }, otro: { id: 'ram.latencia', valor: 100 }, tipo: 'mejora' },
    { este: { id: 'ram.latencia', valor: 103, ruido: 2 }, otro: { id: 'ram.latencia', valor: 100 }, tipo: 'empeora' },
    { este: { id: 'x', valor: 97, ruido: 2, menos_mejor: true }, otro: { id: 'x', valor: 100 }, tipo: 'mejora' },
    { este: { id: 'ram.latencia', valor: 98.8 }, otro: { id: 'ram.latencia', valor: 100 }, tipo: 'margen' },
    { este: { id: 'cpu.juego.n', valor: 110 }, otro: { id: 'cpu.juego.n', valor: 100, ruido: 12 }, tipo: 'margen' },
    { este: { id: 'cpu.juego.n', valor: 110 }, otro: { id: 'cpu.juego.n', valor: 100 }, tipo: 'mejora' },
    { este: { id: 'cpu.juego.n', valor: 110 }, otro: { id: 'cpu.juego.n', valor: 0 }, tipo: null },
    { este: { id: 'cpu.juego.n', valor: 110 }, otro: undefined, tipo: null },
  ])('$este.valor against $otro.valor: $tipo', ({ este, otro, tipo }) => {
    expect(veredicto(este, otro)?.tipo ?? null).toBe(tipo);
  });

  it('labels, units and direction of the data keys', () => {
    expect(etiquetaDato('cpu.juego_cache.n')).toBe('Juego en caché · todos los hilos');
    expect(etiquetaDato('gpu.4k.fps_1')).toBe('4K · 1 % más lento');
    expect(etiquetaDato('cpu.nueva_prueba.1')).toBe('cpu.nueva_prueba.1');
    expect(['cpu.vectorial.n', 'cpu.entre_nucleos_max', 'ram.copia_1ccd', 'ram.l2', 'gpu.vram.errores', 'gpu.1440p.vram_temp'].map(unidadDato)).toEqual([
      'GFLOPS', 'ns', 'GB/s', 'ns', '', '°C',
    ]);
    expect(['ram.latencia_carga', 'gpu.4k.temp', 'gpu.4k.vatios', 'gpu.4k.hotspot', 'ram.l3', 'gpu.4k.fps'].map(menosMejor)).toEqual([
      true, true, true, true, true, false,
    ]);
    expect(cambioPuntos(1100, 1000)).toBeCloseTo(10);
    expect(cambioPuntos(1100, null)).toBeNull();
  });
});

describe('warnings and overclock', () => {
  const base: RegistroOc = { cpu: 'AMD Ryzen 7 9800X3D 8-Core Processor', gpu: 'AMD Radeon RX 9070 XT', portatil: false, datos: {}, ajustes: {} };
  const memoria = (ram: string) => ({ RAM: ram, 'RAM de fábrica': '6000', 'tCL-tRCD-tRP-tRAS': '28-36-36-76', Módulos: '2 × 32 GB Kingston CL30' });

  it.each<{ ajustes: Record<string, string>; tipos: string }>([
    { ajustes: memoria('6000'), tipos: 'RAM' },
    { ajustes: memoria('5950'), tipos: 'RAM' },
    { ajustes: memoria('5900'), tipos: '' },
    { ajustes: { ...memoria('6200'), 'tCL-tRCD-tRP-tRAS': '30-36-36-76' }, tipos: 'RAM' },
    { ajustes: { ...memoria('6100'), 'tCL-tRCD-tRP-tRAS': '30-36-36-76' }, tipos: '' },
    { ajustes: { PPT: '230 W' }, tipos: 'CPU' },
    { ajustes: { PPT: '178 W' }, tipos: '' },
    // 2540 MHz × 8 = 20.32 Gbps is within 2 % of the factory 20; 2600 (20.8) is not.
    { ajustes: { 'VRAM MHz': '2540' }, tipos: '' },
    { ajustes: { 'VRAM MHz': '2600' }, tipos: 'GPU' },
  ])('$ajustes finds "$tipos"', ({ ajustes, tipos }) => {
    expect(tiposOc(detectarOc({ ...base, ajustes }))).toBe(tipos);
  });

  it('reads the processor clock and words the findings', () => {
    const h = detectarOc({ ...base, datos: { 'cpu.mhz_1': 5400 }, ajustes: memoria('6000') });
    expect(textoOc(h)).toBe(
      'Overclock detectado:\nProcesador a 5400 MHz con 1 núcleo (de fábrica, 5200 MHz)\nRAM a 6000 MT/s CL28 (sus módulos son de 6000 MT/s CL30)',
    );
    expect(detectarOc({ ...base, portatil: true, datos: { 'cpu.mhz_1': 5400 }, ajustes: memoria('6400') })).toEqual([]);
    expect(detectarOc({ ...base, datos: { 'cpu.mhz_1': 5270 } })).toEqual([]);
  });

  it.each([
    ['KF560C30-32', 30],
    ['F5-6000J3038F16GX2', 0],
    ['CMH32GX5M2B6000C30', 30],
    ['C8', 0],
    ['KF560C300', 0],
  ] as const)('modules %s have CL %d', (m, cl) => {
    expect(clDeModulos(m)).toBe(cl);
  });

  it('words the warnings', () => {
    expect(textoAviso({ id: 'carga', n: 23.5, texto: 'steam, discord' })).toBe(
      'Otros programas usaban el 23,5 % del procesador (steam, discord). Ciérralos y vuelve a pasarla para un resultado justo.',
    );
    expect(textoAviso({ id: 'afinidad', n: 4, m: 16 })).toContain('faltaban 4 de los 16 hilos');
    expect(textoAviso({ id: 'parada_calor', n: 95, texto: 'lab_ram' })).toBe(
      'Se paró al llegar a 95 °C para no forzar el procesador, en «RAM: ancho de banda y latencias»: lo que faltaba no se pasó.',
    );
    expect(textoAviso({ id: 'parada_calor', n: 95, texto: 'lab_gpu' })).toBe('Se paró al llegar a 95 °C para no forzar el procesador.');
    expect(textoAviso({ id: 'whea', n: 0 })).toBeNull();
    expect(textoAviso({ id: 'whea' })).toBeNull();
    expect(textoAviso({ id: 'nuevo_aviso' })).toBe('nuevo_aviso');
    expect(cuentaWhea({ ajustes: { WHEA: '3' }, avisos: [] })).toBe(3);
    expect(cuentaWhea({ ajustes: { WHEA: '3' }, avisos: [{ id: 'whea', n: 5 }] })).toBe(5);
    expect(cuentaWhea({ ajustes: {} })).toBeNull();
  });
});
