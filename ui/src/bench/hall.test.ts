import { describe, expect, it } from 'vitest';

import { ayudaDato } from './ayudas';
import { bloquesComparacion, celdasNum, comparableDeFila, comparableDeLab, nombresCortos, umbralRuido, type FilaNum } from './comparables';
import { barrasNucleos, colorCalor, lineasVarias } from './hall/geometria';
import { alternarElegida, FILTROS_INICIALES, hueco, listaHall, mejorRun, paginaDe, puestoConPiezas, versionesAntiguas, type Filtros } from './hall';
import { dondeMejorar } from './mejorar';
import { valorAjuste } from './valorAjuste';
import { filaHallDe, type FilaHall, type Lab } from './tipos';

const fila = (position: number, extra: Record<string, unknown> = {}): FilaHall => {
  const f = filaHallDe({ position, os: 'windows', total: 1000, cpu_score: 1000, ram_score: 1000, gpu_score: 1000, cpu_model: 'AMD Ryzen 7 7800X3D', gpu_model: 'NVIDIA GeForce RTX 4080', ...extra });
  if (!f) throw new Error('fila');
  return f;
};
const run = (fecha: number, puntos: Lab['puntos'], extra: Partial<Lab> = {}): Lab => ({
  fecha,
  etiqueta: '',
  valida: true,
  repeticiones: 3,
  version: 2,
  puntos,
  datos: [],
  ajustes: [],
  avisos: [],
  cpu_modelo: 'AMD Ryzen 7 7800X3D',
  gpu_modelo: 'NVIDIA GeForce RTX 4080',
  ...extra,
});
const filtros = (f: Partial<Filtros> = {}): Filtros => ({ ...FILTROS_INICIALES, ...f });

describe('a community row', () => {
  it.each([
    { v: { position: 1, cpu_cores: '8' }, fila: false },
    { v: { position: 1, run_on: 3 }, fila: false },
    { v: { position: 1, gpu_vram_gb: null, isa: 'avx2' }, fila: true },
    { v: { position: '1' }, fila: false },
  ])('$v', ({ v, fila }) => {
    expect(filaHallDe(v) !== null).toBe(fila);
  });

  it('keeps only the well-formed points of its series', () => {
    const f = filaHallDe({ position: 1, curves: { threads: [[1, 100], [2, 'x']], cores: [[0, 90, 5000], [1, 80], ['2', 70]], latencia: [[0, 'a']], ram: 'no' } });
    expect(f?.curves).toEqual({ ram: [], gpu: [], threads: [[1, 100]], bandwidth: [], cores: [[0, 90, 5000], [1, 80, null]], latencia: [] });
  });
});

describe('the hall list and the rank', () => {
  it('counts the rows above the user, one more for the would-be sentence', () => {
    const filas = Array.from({ length: 10 }, (_, i) => fila(i + 1, { total: 2000 - i }));
    const l = listaHall(filas, [run(1, { total: 1500 })], filtros());
    expect([l.puesto, l.dentro, l.filas.length]).toEqual([11, false, 10]);
  });

  it('finds the own row by its four scores on this system only, and does not count it above the user', () => {
    const mia = { total: 1500, cpu: 1400, ram: 900, gpu: 1600 };
    const filas = [
      fila(1, { total: 1600 }),
      fila(2, { os: 'linux', total: 1500, cpu_score: 1400, ram_score: 900, gpu_score: 1600 }),
      fila(3, { total: 1500, cpu_score: 1400, ram_score: 900, gpu_score: 1600 }),
    ];
    const l = listaHall(filas, [run(1, mia), run(2, { total: 1550 }, { valida: false })], filtros());
    expect(l.propias).toEqual([false, true, false]);
    expect([l.puesto, l.dentro]).toEqual([2, true]);
  });

  it.each([
    // A row without os is a Windows row.
    { f: { sistema: 'windows' }, filas: [fila(1, { os: undefined }), fila(2, { os: 'linux' })], quedan: [1] },
    { f: { sistema: 'linux' }, filas: [fila(1, { os: undefined }), fila(2, { os: 'linux' })], quedan: [2] },
    { f: { tipo: 'portatil' }, filas: [fila(1, { laptop: true }), fila(2)], quedan: [1] },
    { f: { tipo: 'sobremesa' }, filas: [fila(1, { laptop: true }), fila(2)], quedan: [2] },
    // A row with a processor beyond its factory clock is an overclock; one without a model passes either way.
    { f: { conOc: 'con' }, filas: [fila(1, { data: { 'cpu.mhz_1': 5400 } }), fila(2, { data: { 'cpu.mhz_1': 5000 } }), fila(3, { cpu_model: null })], quedan: [1, 3] },
    { f: { conOc: 'sin' }, filas: [fila(1, { data: { 'cpu.mhz_1': 5400 } }), fila(2, { data: { 'cpu.mhz_1': 5000 } }), fila(3, { cpu_model: null })], quedan: [2, 3] },
    // Only rows with a value in the tab.
    { f: { pestana: 'gpu' }, filas: [fila(1, { gpu_score: null }), fila(2)], quedan: [2] },
  ] as { f: Partial<Filtros>; filas: FilaHall[]; quedan: number[] }[])('filter $f', ({ f, filas, quedan }) => {
    expect(listaHall(filas, [], filtros(f)).filas.map((x) => x.position)).toEqual(quedan);
  });

  it('keeps old versions apart, falls back to the first one, and gives no rank there', () => {
    const filas = [fila(1), fila(2, { old_version: true, lab_version: 1, gpu_version: 1, total: 3000 }), fila(3, { old_version: true, lab_version: 1, gpu_version: 2 })];
    expect(versionesAntiguas(filas, filtros())).toEqual(['1|1', '1|2']);
    expect(listaHall(filas, [run(1, { total: 1 })], filtros()).filas.map((x) => x.position)).toEqual([1]);
    const vieja = listaHall(filas, [run(1, { total: 1 })], filtros({ antigua: '1|2' }));
    expect([vieja.antigua, vieja.filas.map((x) => x.position), vieja.puesto]).toEqual(['1|2', [3], null]);
    expect(listaHall(filas, [], filtros({ antigua: '9|9' })).antigua).toBe('1|1');
  });

  it('ranks among the same parts', () => {
    const filas = [
      fila(1, { cpu_score: 1200 }),
      fila(2, { cpu_score: 900 }),
      fila(3, { cpu_score: 800 }),
      fila(4, { cpu_score: 5000, cpu_model: 'Intel Core i9-14900K' }),
    ];
    const l = listaHall(filas, [run(1, { cpu: 1000 })], filtros({ pestana: 'cpu' }));
    expect(puestoConPiezas(l, 'cpu', 'AMD Ryzen 7 7800X3D', null)).toEqual({ n: 2, total: 4, pct: 67 });
    // Alone with the part: no share.
    expect(puestoConPiezas(l, 'cpu', 'AMD Ryzen 5 5600', null)).toEqual({ n: 1, total: 1, pct: null });
    expect(puestoConPiezas(l, 'total', 'AMD Ryzen 7 7800X3D', null)).toBeNull();
  });

  it('takes the best run of the current lab version, any version without one', () => {
    const runs = [run(1, { total: 900 }), run(2, { total: 1200 }, { version: 1 }), run(3, {})];
    expect(mejorRun(runs, 2)?.fecha).toBe(1);
    expect(mejorRun(runs, null)?.fecha).toBe(2);
    expect(mejorRun([run(3, {})], null)).toBeNull();
  });
});

describe('the hall dialog pages', () => {
  it.each([
    // rank, rows, page, page size → slot index on the page (null = not on it)
    { puesto: 1, largo: 30, pagina: 0, por: 10, hueco: 0 },
    { puesto: 15, largo: 30, pagina: 1, por: 10, hueco: 4 },
    { puesto: 15, largo: 30, pagina: 0, por: 10, hueco: null },
    // Past the end: after the last row of the last page, even when that page is full.
    { puesto: 31, largo: 30, pagina: 2, por: 10, hueco: 10 },
    { puesto: 26, largo: 25, pagina: 1, por: 20, hueco: 5 },
    { puesto: 1, largo: 0, pagina: 0, por: 20, hueco: 0 },
  ])('slot of rank $puesto in $largo rows on page $pagina', ({ puesto, largo, pagina, por, hueco: h }) => {
    expect(hueco(puesto, largo, pagina, por)).toBe(h);
  });

  it.each([
    { puesto: 1, largo: 30, por: 10, pagina: 0 },
    { puesto: 10, largo: 30, por: 10, pagina: 0 },
    { puesto: 11, largo: 30, por: 10, pagina: 1 },
    { puesto: 31, largo: 30, por: 10, pagina: 2 },
    { puesto: 50, largo: 30, por: 20, pagina: 1 },
  ])('rank $puesto of $largo by $por is on page $pagina', ({ puesto, largo, por, pagina }) => {
    expect(paginaDe(puesto, largo, por)).toBe(pagina);
  });

  it('chooses at most three rows', () => {
    let e: number[] = [];
    for (const p of [5, 6, 7, 8]) e = alternarElegida(e, p);
    expect(e).toEqual([5, 6, 7]);
    expect(alternarElegida(e, 6)).toEqual([5, 7]);
  });
});

describe('where to improve', () => {
  const mejor = run(1, { cpu: 1000, ram: 1000, gpu: 1000 }, { ajustes: [['PPT', '120 W'], ['FCLK', '2000'], ['Driver', '560']] });
  it('names who does better with the same part and the settings that differ', () => {
    const filas = [
      fila(1, { nickname: 'Ana', cpu_score: 1100, ram_score: 900, settings: [['PPT', '200 W'], ['FCLK', '2000']] }),
      fila(2, { nickname: 'Bea', cpu_score: 1050 }),
      // Old versions and other systems than the chosen one do not count.
      fila(3, { cpu_score: 3000, old_version: true }),
      fila(4, { cpu_score: 3000, os: 'linux' }),
      fila(5, { gpu_model: 'AMD Radeon RX 9070 XT', gpu_score: 2000 }),
    ];
    const [cpu, ram, gpu] = dondeMejorar(filas, [mejor], mejor, 'windows');
    expect([cpu.con, cpu.mejores, cpu.mejor?.nickname, cpu.pct, cpu.distintos]).toEqual([3, 2, 'Ana', 10, [['PPT', '200 W', '120 W']]]);
    expect([ram.mejores, ram.mejor]).toEqual([0, null]);
    expect([gpu.pieza, gpu.con, gpu.mejores]).toEqual(['RTX 4080', 2, 0]);
    expect(dondeMejorar([], [mejor], mejor, 'todos').map((m) => m.con)).toEqual([0, 0, 0]);
  });
});

describe('the multi-run comparison', () => {
  const num = (valores: (number | null)[], id = 'cpu.juego.1', menosMejor = false): FilaNum => ({ tipo: 'num', id, etiqueta: id, unidad: '', valores, menosMejor, ruido: umbralRuido(id) });

  it.each([
    // A single record: no best and no change.
    { f: num([100]), mejor: [false], pct: [null] },
    { f: num([100, 101, 90]), mejor: [false, true, false], pct: [null, '#8a93b2', '#ff3b3b'] },
    { f: num([100, 90], 'ram.latencia', true), mejor: [false, true], pct: [null, '#2ee6a0'] },
    // All-thread keys move more: 2 % is noise there, not on one thread.
    { f: num([100, 102], 'cpu.juego.n'), mejor: [false, true], pct: [null, '#8a93b2'] },
    { f: num([100, 102], 'cpu.juego.1'), mejor: [false, true], pct: [null, '#2ee6a0'] },
    { f: num([100, 100.01, null]), mejor: [false, true, false], pct: [null, null, null] },
    { f: num([100, 100]), mejor: [false, false], pct: [null, null] },
  ])('$f.id $f.valores', ({ f, mejor, pct }) => {
    const c = celdasNum(f);
    expect(c.map((x) => x.mejor)).toEqual(mejor);
    expect(c.map((x) => x.pct?.color ?? null)).toEqual(pct);
  });

  it('puts the own runs and the rows into one table, missing values as none', () => {
    const propia = comparableDeLab(run(1, { total: 1200 }, { etiqueta: 'CL28', datos: [{ id: 'ram.latencia', valor: 60 }], escalado: [[1, 100], [2, 190]] }));
    const otra = comparableDeFila(fila(7, { nickname: null, ram_gb: 32, ram_type: 'DDR5', ram_mts: 6000, ram_timings: '30', cpu_cores: 8, cpu_threads: 16, data: { 'cpu.mhz_1': 5000 } }));
    expect([otra.nombre, otra.sub, otra.piezas.ram, otra.piezas.hilos]).toEqual(['Anónimo', '#7 · Windows', '32 GB DDR5-6000 CL30', '8 / 16']);
    const bloques = bloquesComparacion([propia, otra]);
    const filas = Object.fromEntries(bloques.flatMap((b) => b.filas).map((f) => [f.id, f.valores]));
    expect(filas['ram.latencia']).toEqual([60, null]);
    expect(filas['cpu.mhz_1']).toEqual([null, 5000]);
    expect(filas.th2).toEqual([190, null]);
    expect(filas.pt).toEqual([1200, 1000]);
    // A count the native side did not read (0) is none.
    expect(comparableDeLab(run(3, {}, { hilos: 0 })).piezas.hilos).toBeNull();
    expect(comparableDeLab(run(3, {}, { hilos: 16, piezas: { cpu_nucleos: 8, cpu_hilos: 16, gpu_vram_gb: 15.9 } })).piezas).toMatchObject({ hilos: '8 / 16', vram: '16 GB' });
    expect(nombresCortos([propia, otra, comparableDeLab(run(2, {}, { etiqueta: 'CL28' }))], 'Pepe')[0]).toMatch(/^Pepe · CL28 · /);
  });
});

describe('the help texts', () => {
  it.each([
    { id: 'pt', sub: /^Puntos totales: procesador 35 %/, exp: null },
    { id: 'cpu.juego.1', sub: /^La lógica de un juego grande/, exp: /Con 1 hilo cuenta lo rápido que es un solo núcleo/ },
    { id: 'cpu.juego.n', sub: /^La lógica de un juego grande/, exp: /Con todos los hilos cuentan cuántos núcleos hay/ },
    { id: 'cpu.vectorial.n', sub: /^Cuentas con decimales en bloque/, exp: /aguanta la frecuencia/ },
    { id: 'th16', sub: /^Puntos con ese número de hilos/, exp: /algo lo frena/ },
    { id: 'bw4', sub: /^Gigas por segundo de lectura/, exp: /llenar la RAM/ },
    { id: 'gpu.4k.fps_1', sub: /1 % de imágenes más lentas/, exp: /tirones/ },
    { id: 'ram.latencia', sub: /ninguna caché/, exp: /tRFC/ },
  ])('$id', ({ id, sub, exp }) => {
    const a = ayudaDato(id);
    expect(a?.sub).toMatch(sub);
    if (exp) expect(a?.explicacion).toMatch(exp);
    else expect(a?.explicacion).toBeNull();
  });

  it('has none for a key it does not know, and only an explanation for a setting', () => {
    expect([ayudaDato('cpu.nueva.1'), ayudaDato('thx'), ayudaDato('gpu.8k.fps'), ayudaDato('a:Color del RGB')]).toEqual([null, null, null, null]);
    expect(ayudaDato('a:tRFC')).toEqual({ sub: null, explicacion: expect.stringMatching(/refresco/) });
  });
});

describe('the comparison charts', () => {
  it('puts every series on one log scale from 36 to 552 and marks the empty ones', () => {
    const g = lineasVarias([[[1, 100], [2, 190], [16, 700]], [], [[4, 350]]], false);
    expect(g?.lineas.map((l) => l.vacia)).toEqual([false, true, false]);
    expect(g?.lineas[0].puntos.map((p) => Math.round(p.x))).toEqual([36, 165, 552]);
    expect(g?.lineas[0].puntos[2].y).toBeCloseTo(12);
    expect(g?.etiquetas.map((e) => e.texto)).toEqual(['1', '2', '4', '16']);
    const m = lineasVarias([[[16, 1], [1_048_576, 90]]], true);
    expect(m?.etiquetas.map((e) => e.texto)).toEqual(['32 KB', '1 MB', '32 MB', '1 GB']);
    expect(lineasVarias([[], []], true)).toBeNull();
  });

  it('shares each core slot among the runs and thins the labels past 24 cores', () => {
    const g = barrasNucleos([[[0, 100, 5000], [1, 50, null]], [[0, 80, 4900]]]);
    expect(g?.barras.map((b) => [b.serie, b.nucleo, Math.round(b.x), Math.round(b.ancho), Math.round(b.alto)])).toEqual([
      [0, 0, 62, 103, 140],
      [0, 1, 320, 103, 70],
      [1, 0, 165, 103, 112],
    ]);
    const muchos = barrasNucleos([Array.from({ length: 32 }, (_, n): [number, number, null] => [n, 10, null])]);
    expect(muchos?.etiquetas).toHaveLength(16);
    expect(barrasNucleos([[], []])).toBeNull();
  });

  it.each([
    { v: 20, menor: 20, color: 'hsla(150, 80%, 45%, 0.85)' },
    { v: 50, menor: 20, color: 'hsla(-20, 80%, 50%, 0.85)' },
    { v: 200, menor: 20, color: 'hsla(-20, 80%, 50%, 0.85)' },
    { v: 0, menor: 20, color: 'hsla(0, 0%, 100%, 0.03)' },
  ])('heat of $v against $menor', ({ v, menor, color }) => {
    expect(colorCalor(v, menor)).toBe(color);
  });
});

describe('setting values', () => {
  it.each([
    { nombre: 'VRAM MHz', valor: '10501', gpu: 'NVIDIA GeForce RTX 4090', texto: '21,0 Gbps (10.501 MHz)' },
    { nombre: 'VRAM MHz', valor: '2000 MHz', gpu: 'Intel Arc A770', texto: '2000 MHz' },
    { nombre: 'VRAM MHz', valor: '0', gpu: 'NVIDIA GeForce RTX 4090', texto: '—' },
    { nombre: 'Gráfica frenada por', valor: 'consumo, calor', gpu: null, texto: 'límite de consumo, calor' },
    { nombre: 'Instrucciones', valor: 'avx512', gpu: null, texto: 'AVX-512' },
    { nombre: 'PPT', valor: '', gpu: null, texto: '—' },
    { nombre: 'PPT', valor: '162 W', gpu: null, texto: '162 W' },
  ])('$nombre $valor', ({ nombre, valor, gpu, texto }) => {
    expect(valorAjuste(nombre, valor, gpu)).toBe(texto);
  });
});
