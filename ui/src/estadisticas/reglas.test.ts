import { describe, expect, it } from 'vitest';

import { buscador, claveOrden, coinciden, activos, estadisticasDe, lider, opcionesFiltro, ordenar, pocos, ventana, type Datos } from './distribucion';
import { agregados, bancoDe, benchPropio, descripcionRam, frenteANormal, latenciaNs, mediana } from './rendimiento';
import { colorMarca, consolaPortatil, esPropio, formaVisible, periferico, rango, tramoHz, tramoMemoria, valoresPropios } from './valores';

const v = (valor: string, equipos: number) => ({ valor, equipos, porcentaje: equipos });

describe('order of a distribution', () => {
  it.each([
    { item: 'Gráfica (marca)', entrada: [v('Otros', 9), v('AMD', 3), v('NVIDIA', 5)], orden: ['NVIDIA', 'AMD', 'Otros'] },
    { item: 'Teclado (marca)', entrada: [v('Sin marca conocida', 9), v('Otros', 9), v('Logitech', 1)], orden: ['Logitech', 'Sin marca conocida', 'Otros'] },
    // Same machines: the order key decides, highest first; the label above the top range goes first.
    { item: 'RAM', entrada: [v('96 GB', 2), v('128 GB', 2), v('>128 GB', 2)], orden: ['>128 GB', '128 GB', '96 GB'] },
    { item: 'Latencia CL de la RAM', entrada: [v('CL36', 2), v('CL30', 2), v('CL32', 2)], orden: ['CL30', 'CL32', 'CL36'] },
    { item: 'Ping', entrada: [v('>150 ms', 1), v('≤10 ms', 1), v('20-40 ms', 1)], orden: ['≤10 ms', '20-40 ms', '>150 ms'] },
    { item: 'Velocidad y latencia de la RAM', entrada: [v('6000 MT/s CL36', 1), v('6000 MT/s CL30', 1), v('3200 MT/s CL14', 1)], orden: ['3200 MT/s CL14', '6000 MT/s CL30', '6000 MT/s CL36'] },
    { item: 'Resolución (pantalla principal)', entrada: [v('1920x1080', 1), v('3840x2160', 1), v('2560x1440', 1)], orden: ['3840x2160', '2560x1440', '1920x1080'] },
    { item: 'Vatios de gráficas NVIDIA de portátil', entrada: [v('60-80 W · RTX 4060', 1), v('115-140 W · RTX 4070', 1)], orden: ['115-140 W · RTX 4070', '60-80 W · RTX 4060'] },
    // No order key: ties stay as they came.
    { item: 'Placa base (marca)', entrada: [v('MSI', 2), v('ASUS', 2), v('Gigabyte', 3)], orden: ['Gigabyte', 'MSI', 'ASUS'] },
  ])('$item', ({ item, entrada, orden }) => {
    expect(ordenar(item, entrada).map((x) => x.valor)).toEqual(orden);
  });

  it('ranks models by the ranking given, unranked last', () => {
    const rankings = { cpu: ['AMD Ryzen 7 9800X3D', 'Intel Core i9-14900K'], gpu: [] };
    const d = [v('Intel Core i5-12400F', 2), v('Intel(R) Core(TM) i9-14900K', 2), v('AMD Ryzen 7 9800X3D 8-Core Processor', 2)];
    expect(ordenar('Procesador (modelo)', d, rankings).map((x) => x.valor)).toEqual([d[2].valor, d[1].valor, d[0].valor]);
    expect(claveOrden('Procesador (modelo)', 'Nada', rankings)).toBe(Number.NEGATIVE_INFINITY);
  });
});

const DATOS: Datos = {
  columnas: ['Gráfica (marca)', 'RAM', 'ZidiVur descargado de'],
  filas: [
    ['NVIDIA', '32 GB', 'Web'],
    ['NVIDIA', '16 GB', 'Web'],
    ['NVIDIA', '32 GB', 'Microsoft Store'],
    ['AMD', '32 GB', 'Web'],
    ['AMD', null, 'Web'],
  ],
  categorias: new Map([
    ['País', [v('ES', 4), v('MX', 1)]],
    ['País (Web)', [v('AR', 4)]],
    ['RAM', [v('32 GB', 3), v('16 GB', 1)]],
  ]),
  equipos: 5,
  dias: 30,
  actualizado: '2026-12-18',
};

describe('distributions and filters', () => {
  const con = (filtros: Record<string, string>, rendimiento = new Map()) => {
    const f = activos(filtros, DATOS.columnas);
    const c = coinciden(DATOS.filas, f);
    return { buscar: buscador({ datos: DATOS, filtros: f, coincidentes: c, rendimiento }), n: c.length, f };
  };

  it('takes the daily table unfiltered, the source\'s country list with only the source filter, and counts otherwise', () => {
    expect(con({}).buscar('País')?.map((x) => x.valor)).toEqual(['ES', 'MX']);
    expect(con({ 'ZidiVur descargado de': 'Web' }).buscar('País')?.map((x) => x.valor)).toEqual(['AR']);
    // Any other filter: the country is not a column, so nothing.
    expect(con({ 'Gráfica (marca)': 'NVIDIA' }).buscar('País')).toBeNull();
    // Counted over the matching rows with a value: 2 of 2 AMD rows have a value? one is empty.
    expect(con({ 'Gráfica (marca)': 'AMD' }).buscar('RAM')).toEqual([{ valor: '32 GB', equipos: 1, porcentaje: 100 }]);
    expect(con({ 'Gráfica (marca)': 'NVIDIA' }).buscar('RAM')).toEqual([
      { valor: '32 GB', equipos: 2, porcentaje: 66.7 },
      { valor: '16 GB', equipos: 1, porcentaje: 33.3 },
    ]);
    // A filter on an item that is not a column is not active.
    expect(con({ País: 'ES' }).f).toEqual([]);
  });

  it('prefers the benchmark aggregates, and an empty one gives nothing', () => {
    const bench = new Map([['RAM', []], ['Overclock de la RAM', [v('Con OC', 1)]]]);
    expect(con({}, bench).buscar('RAM')).toBeNull();
    expect(con({}, bench).buscar('Overclock de la RAM')?.[0].valor).toBe('Con OC');
  });

  it.each<{ filtros: Record<string, string>; n: number; pocos: boolean }>([
    { filtros: {}, n: 5, pocos: false },
    { filtros: { 'Gráfica (marca)': 'NVIDIA' }, n: 3, pocos: false },
    { filtros: { 'Gráfica (marca)': 'NVIDIA', RAM: '32 GB' }, n: 2, pocos: true },
    { filtros: { 'Gráfica (marca)': 'AMD', RAM: '16 GB' }, n: 0, pocos: true },
  ])('at least 3 machines: $filtros', ({ filtros, n, pocos: esperado }) => {
    const r = con(filtros);
    expect(r.n).toBe(n);
    expect(pocos(r.f, r.n, 3)).toBe(esperado);
  });

  it('offers a filter\'s values over the other filters, own value first, then in order of appearance', () => {
    expect(opcionesFiltro(DATOS, {}, 'RAM', '16 GB').map((x) => x.valor)).toEqual(['16 GB', '32 GB']);
    expect(opcionesFiltro(DATOS, { RAM: '16 GB', 'Gráfica (marca)': 'AMD' }, 'Gráfica (marca)', undefined).map((x) => [x.valor, x.equipos])).toEqual([['NVIDIA', 1]]);
  });

  it.each([
    { largo: 20, indice: 8, desde: 6 },
    { largo: 20, indice: 19, desde: 15 },
    { largo: 20, indice: 0, desde: 0 },
    { largo: 20, indice: -1, desde: 0 },
    { largo: 3, indice: 2, desde: 0 },
  ])('window of five around index $indice of $largo starts at $desde', ({ largo, indice, desde }) => {
    expect(ventana(largo, indice, 5)).toBe(desde);
  });

  it('leads with the first value that is not "Otros" and counts the ties', () => {
    const d = ordenar('Gráfica (marca)', [v('Otros', 9), v('AMD', 3), v('Intel', 3), v('NVIDIA', 3), v('Qualcomm', 1)]);
    expect(lider(d)).toMatchObject({ valor: { valor: 'AMD' }, empatados: 2 });
    expect(lider([v('Otros', 3)])).toBeNull();
  });

  it('skips mistyped rows and values of the answer', () => {
    const e = estadisticasDe({
      estado: 'ok',
      datos: {
        columnas: ['A', 'B'],
        filas: [['x', 1], ['y', { mal: 1 }], 'z', ['w'], ['a', 'b', 'c'], { B: 'b', A: 'a', C: 'c' }, { A: ['no'] }, { B: null }],
        categorias: { A: [{ valor: 'x', equipos: 2, porcentaje: 50 }, { valor: 3, equipos: 1 }, { valor: 'y', equipos: '1' }], B: 'no' },
        equipos: 4,
        dias: 180,
        actualizado: '2026-12-01',
      },
    });
    expect(e.estado).toBe('ok');
    if (e.estado !== 'ok') return;
    expect(e.datos.filas).toEqual([['x', '1'], ['w', null], ['a', 'b'], [null, null]]);
    expect(e.datos.categorias.get('A')).toEqual([{ valor: 'x', equipos: 2, porcentaje: 50 }]);
    expect(e.datos.categorias.has('B')).toBe(false);
    expect(estadisticasDe(null).estado).toBe('error');
    expect(estadisticasDe({ estado: 'sin_permiso' }).estado).toBe('sin_permiso');
  });
});

describe('the user\'s values', () => {
  it.each([
    { f: () => tramoMemoria(32), r: '32 GB' },
    { f: () => tramoMemoria(20), r: '24 GB' },
    { f: () => tramoMemoria(192), r: '>128 GB' },
    { f: () => tramoHz(165), r: '165 Hz' },
    { f: () => tramoHz(167), r: '165 Hz' },
    { f: () => tramoHz(168), r: '180 Hz' },
    { f: () => tramoHz(600), r: '>500 Hz' },
    { f: () => rango(25, [5, 20, 50, 100, 300, 600, 1000], 'Mb/s'), r: '20-50 Mb/s' },
    { f: () => rango(8, [10, 20, 40, 60, 100, 150], 'ms'), r: '≤10 ms' },
    { f: () => rango(3000, [10, 50, 100, 300, 600, 1000, 2500], 'Mb/s'), r: '>2500 Mb/s' },
    { f: () => rango(undefined, [1], 'x'), r: undefined },
  ])('bucket $r', ({ f, r }) => {
    expect(f()).toBe(r);
  });

  it.each([
    { texto: 'USB Keyboard + Logitech G915 TKL', sobremesa: true, r: { modelo: 'Logitech G915 TKL', marca: 'Logitech' } },
    { texto: 'G915', sobremesa: true, r: { modelo: 'Logitech G915', marca: 'Logitech' } },
    { texto: 'G9150', sobremesa: true, r: { modelo: 'G9150', marca: 'G9150' } },
    { texto: 'Dispositivo de teclado HID + K70 RGB.', sobremesa: true, r: { modelo: 'Corsair K70 RGB', marca: 'Corsair' } },
    { texto: 'HID-compliant mouse + USB Optical Mouse', sobremesa: true, r: { marca: 'Sin marca conocida' } },
    { texto: 'HID-compliant mouse', sobremesa: false, r: {} },
    { texto: 'DeathAdder V3', sobremesa: false, r: { modelo: 'Razer DeathAdder V3', marca: 'Razer' } },
  ])('keyboard and mouse: $texto', ({ texto, sobremesa, r }) => {
    expect(periferico(texto, sobremesa)).toEqual(r);
  });

  it.each([
    { hw: { placa_marca: 'ASUSTeK COMPUTER INC.', placa_modelo: 'RC71L', cpu_modelo: 'AMD Ryzen Z1 Extreme' }, r: 'ROG Ally' },
    { hw: { placa_marca: 'LENOVO', placa_modelo: '83N6', cpu_modelo: 'AMD Ryzen Z2 Go' }, r: 'Legion Go S' },
    { hw: { placa_marca: 'Valve', placa_modelo: 'Galileo' }, r: 'Steam Deck OLED' },
    { hw: { placa_marca: 'Acme Corp', cpu_modelo: 'AMD Ryzen Z2 Extreme' }, r: 'Acme (Ryzen Z2 Extreme)' },
    { hw: { placa_marca: 'MSI', cpu_modelo: 'AMD Ryzen 7 7800X3D' }, r: undefined },
  ])('handheld $r', ({ hw, r }) => {
    expect(consolaPortatil({ monitores: [], ...hw })).toBe(r);
  });

  it('turns the stored record into the statistics\' values', () => {
    const m = valoresPropios({
      cpu_marca: 'AMD',
      cpu_modelo: 'AMD Ryzen 7 9800X3D 8-Core Processor',
      cpu_nucleos: 8,
      ram_gb: 20,
      ram_mts: 6000,
      ram_cl: 30,
      ram_modelo: 'KF560C30-32',
      nvme_n: 2,
      nvme_gb: 3000,
      discos: [{ tipo: 'NVMe', modelo: 'Samsung 990 PRO', gb: 2000 }, { tipo: 'NVMe', modelo: 'WD SN770', gb: 1000 }, { tipo: 'SSD', modelo: 7 }],
      monitores: [
        { codigo: 'AAA1', modelo: 'LG', pulgadas: 27.04, resolucion: '2560x1440', hz: 167 },
        { codigo: 'BBB2', modelo: 'Dell U2723QE', pulgadas: 27, resolucion: '3840x2160', hz: 60, principal: true },
      ],
      mandos: 'Xbox Wireless Controller + DualSense',
      so: 'Windows 11 Pro',
      red_subida_mbps: 25,
      tienda: true,
    });
    expect(Object.fromEntries(m)).toMatchObject({
      'Núcleos': '8 núcleos',
      RAM: '24 GB',
      'Velocidad y latencia de la RAM': '6000 MT/s CL30',
      'Perfil de la RAM': 'XMP/EXPO activado',
      'Discos (modelo)': ['Samsung 990 PRO 2.0 TB (M.2 NVMe)', 'WD SN770 1.0 TB (M.2 NVMe)'],
      'Discos SSD SATA': '0',
      'Espacio NVMe total': '2-4 TB',
      'Espacio SSD SATA total': 'Ninguno',
      'Espacio total en discos': '2-3 TB',
      'Frecuencia (pantalla principal)': '60 Hz',
      'Monitor principal (modelo)': 'Dell U2723QE',
      'Modelo (todos los monitores)': ['LG 27" 1440p 167 Hz', 'Dell U2723QE'],
      'Número de pantallas': '2',
      'Mandos (marca)': ['Xbox', 'DualSense'],
      'Sistema operativo': 'Windows 11',
      'Tipo de equipo': 'Sobremesa',
      'Velocidad de subida': '20-50 Mb/s',
      'ZidiVur descargado de': 'Microsoft Store',
    });
    expect(m.has('Teclado (marca)')).toBe(false);
    expect(valoresPropios(null).size).toBe(0);
  });

  it.each([
    { valor: '32 gb', propio: '32 GB', si: true },
    { valor: 'VA', propio: ['IPS', 'va'], si: true },
    { valor: 'OLED', propio: ['IPS'], si: false },
    { valor: 'x', propio: undefined, si: false },
  ])('$valor matches $propio: $si', ({ valor, propio, si }) => {
    expect(esPropio(valor, propio)).toBe(si);
  });
});

describe('value forms and brand colours', () => {
  it.each([
    { item: 'Procesador (modelo)', valor: 'Intel(R) Core(TM) i7-12700K Processor', r: 'i7-12700K' },
    { item: 'Procesador (modelo)', valor: 'AMD Ryzen 7 9800X3D 8-Core Processor', r: '9800X3D' },
    { item: 'Procesador (modelo)', valor: '13th Gen Intel(R) Core(TM) i5-13600KF', r: 'i5-13600KF' },
    { item: 'Procesador (modelo)', valor: 'AMD Ryzen 5 5600G with Radeon Graphics', r: '5600G' },
    { item: 'Procesador (modelo)', valor: 'Intel Core Ultra 7 265K', r: 'Ultra 7 265K' },
    { item: 'Procesador (modelo)', valor: 'AMD Custom APU 0405', r: 'Steam Deck' },
    { item: 'Gráfica (modelo)', valor: 'NVIDIA GeForce RTX 4070 SUPER', r: 'RTX 4070 SUPER' },
    { item: 'Gráfica (modelo)', valor: 'AMD Radeon RX 7800 XT', r: 'RX 7800 XT' },
    { item: 'Gráfica (modelo)', valor: 'AMD Radeon 760 Graphics', r: 'Radeon 760' },
    { item: 'Gráfica (modelo)', valor: 'AMD Radeon 780M Graphics', r: 'Radeon 780M Graphics' },
    { item: 'Pulgadas (monitor principal)', valor: '27.04"', r: '27.0"' },
    { item: 'Hilos', valor: '16 hilos', r: '16 hilos' },
    { item: 'País', valor: 'ES', r: new Intl.DisplayNames(['es-ES'], { type: 'region' }).of('ES') },
  ])('$valor → $r', ({ item, valor, r }) => {
    expect(formaVisible(item, valor)).toBe(r);
  });

  it.each([
    { item: 'Procesador (marca)', valor: 'AMD', r: '#ff8a00' },
    { item: 'Gráfica (modelo)', valor: 'AMD Radeon RX 7800 XT', r: '#ed1c24' },
    { item: 'Gráfica (marca)', valor: 'Intel', r: '#0071c5' },
    { item: 'Gráfica (modelo)', valor: 'RTX 4070', r: '#76b900' },
    { item: 'Gráfica (modelo)', valor: 'Samdisk', r: null },
    { item: 'Teclado (marca)', valor: 'Intel', r: null },
  ])('$item $valor → $r', ({ item, valor, r }) => {
    expect(colorMarca(item, valor)).toBe(r);
  });
});

describe('benchmark aggregates', () => {
  const fila = (position: number, extra: Record<string, unknown>) => ({ position, nickname: `p${position}`, cpu_model: 'AMD Ryzen 7 9800X3D', gpu_model: 'NVIDIA GeForce RTX 4070', ...extra });

  it('gives medians and bests, leaves old versions out, and describes memory with its latency', () => {
    const banco = bancoDe({
      ve: true,
      version_lab: 3,
      lab: [
        fila(1, { cpu_score: 900, ram_score: 1000, ram_type: 'DDR5', ram_mts: 6000, ram_timings: '30-36-36-76' }),
        fila(2, { cpu_score: 1000, ram_score: 1100, ram_type: 'DDR5', ram_mts: 6000, ram_timings: '30-38-38-80' }),
        fila(3, { cpu_score: 1200, ram_score: 900, ram_mts: 3200 }),
        fila(4, { cpu_score: 5000, old_version: true }),
        fila(5, { cpu_score: 'mucho' }),
        fila(6, { gpu_score: 1500, gpu_model: 'AMD Radeon RX 6800 XT', settings: [['VRAM MHz', '1250']] }),
      ],
    });
    expect(banco.filas).toHaveLength(5);
    const a = agregados(banco);
    expect(a.cpu).toEqual([{ modelo: 'AMD Ryzen 7 9800X3D', pcs: 3, normal: 1000, mejor: 1200 }]);
    expect(a.ramSerie).toEqual([{ modelo: 'DDR5-6000 CL30', pcs: 2, normal: 1050, mejor: 1100, info: 10 }]);
    expect(a.gbpsVram).toEqual([{ modelo: 'AMD Radeon RX 6800 XT', pcs: 1, normal: 10, mejor: 10 }]);
    expect(a.distribuciones.get('Overclock del procesador')).toEqual([{ valor: 'Sin OC', equipos: 3, porcentaje: 100 }]);
    expect(agregados({ ...banco, ve: false }).cpu).toEqual([]);
  });

  it.each([
    { xs: [900, 1000, 1200], r: 1000 },
    { xs: [1200, 900, 1100, 1000], r: 1050 },
  ])('median of $xs is $r', ({ xs, r }) => {
    expect(mediana(xs)).toBe(r);
  });

  it.each([
    { tipo: 'DDR5', mts: 6000, cl: 30, r: 'DDR5-6000 CL30' },
    { tipo: null, mts: 3199.6, cl: 16, r: '3200 CL16' },
    { tipo: 'DDR4', mts: 3200, cl: 0, r: null },
  ])('memory $r', ({ tipo, mts, cl, r }) => {
    expect(descripcionRam(tipo, mts, cl)).toBe(r);
  });

  it('compares with the normal and reads the user\'s own runs', () => {
    expect(latenciaNs(6000, 30)).toBe(10);
    expect(frenteANormal(1100, 1000)).toBe('+10');
    expect(frenteANormal(950, 1000)).toBe('-5');
    const run = (fecha: number, cpu: number, extra: Record<string, unknown> = {}) => ({
      fecha,
      valida: true,
      version: 3,
      puntos: { cpu, ram: 800 },
      cpu_modelo: 'AMD Ryzen 7 9800X3D',
      ajustes: [['RAM', '6400'], ['RAM de fábrica', '6000'], ['tCL-tRCD-tRP-tRAS', '30-36-36-76']],
      ram_texto: '32 GB DDR5',
      ...extra,
    });
    const p = benchPropio(
      [run(3, 1000), run(2, 1100, { avisos: [{ id: 'whea', n: 2 }] }), run(1, 9999, { version: 2 })].map((r) => ({ datos: [], avisos: [], etiqueta: '', repeticiones: 1, ...r }) as never),
      3,
      false,
    );
    expect(p.cpu).toEqual({ modelo: 'AMD Ryzen 7 9800X3D', valor: 1100 });
    expect(p.ram).toEqual({ modelo: 'DDR5-6400 CL30', valor: 800, oc: true });
    expect(Object.fromEntries(p.valores)).toEqual({
      'Overclock del procesador': 'Sin OC',
      'Overclock de la RAM': 'Con OC',
      'WHEA en BenchQor': 'Con WHEA',
      'WHEA jugando': 'Sin WHEA',
    });
    expect(benchPropio([], null, null)).toMatchObject({ cpu: null, gpu: null, ram: null, valores: new Map() });
  });
});
