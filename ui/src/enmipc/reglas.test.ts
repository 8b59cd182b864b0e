import { afterEach, describe, expect, it } from 'vitest';

import { cargarTablas, fijarIdioma } from '../i18n/traducir';

import {
  avisoRebar,
  avisoXmp,
  filasInventario,
  leerHw,
  leerMetricas,
  lineaDiscos,
  lineaGrafica,
  lineaInternet,
  lineaMemoria,
  lineaMonitor,
  lineaProcesador,
  lineaSistema,
  tamanoDisco,
  valoresPrueba,
  velocidadNominal,
  type Hw,
} from './reglas';

const hw = (campos: Record<string, unknown>): Hw => leerHw(campos)!;
// The locale's number spacing is not what these tables check.
const espacios = (s: string) => s.replace(/[\u00a0\u202f]/g, ' ');

describe('velocidadNominal', () => {
  it.each([
    { modelo: 'F5-6000J3636F16G', mts: 6000 },
    { modelo: 'CMK16GX4M2B3200C16', mts: 3200 },
    { modelo: 'kf432c16bb/8', mts: 3200 }, // three digits: the last two × 100, read upper-cased
    { modelo: 'BLS8G4D36HC18', mts: 3600 }, // HC before the latency
    { modelo: 'XYZ36C18', mts: 3600 }, // two digits × 100
    { modelo: 'M378A1K43CB2-CTD', mts: null }, // no speed in the text
    { modelo: 'ABC15C11', mts: null }, // 1500: below the plausible range
    { modelo: 'ABC1200C10', mts: null },
    { modelo: '', mts: null },
    { modelo: undefined, mts: null },
  ])('$modelo → $mts', ({ modelo, mts }) => {
    expect(velocidadNominal(modelo)).toBe(mts);
  });
});

describe('avisoXmp', () => {
  const base = { ram_modelo: 'F5-6000J3636F16G', ram_mts: 4800, cpu_modelo: 'Ryzen 7 7800X3D' };
  it.each([
    { caso: 'rated 6000, running 4800', campos: base, aviso: { nominal: 6000, actual: 4800 } },
    { caso: 'exactly 200 below', campos: { ...base, ram_mts: 5800 }, aviso: { nominal: 6000, actual: 5800 } },
    { caso: '199 below', campos: { ...base, ram_mts: 5801 }, aviso: null },
    { caso: 'a laptop', campos: { ...base, portatil: true }, aviso: null },
    { caso: 'mixed modules', campos: { ...base, ram_mezclada: true }, aviso: null },
    { caso: 'no current speed', campos: { ...base, ram_mts: undefined }, aviso: null },
    // The record's 0 is a speed nothing read (no sensor service), not memory running at 0 MT/s.
    { caso: 'a current speed of 0', campos: { ...base, ram_mts: 0 }, aviso: null },
    { caso: 'no rated speed', campos: { ...base, ram_modelo: 'M378A1K43CB2-CTD' }, aviso: null },
  ])('$caso', ({ campos, aviso }) => {
    expect(avisoXmp(hw(campos))).toEqual(aviso);
  });
});

describe('avisoRebar', () => {
  const base = { gpu_modelo: 'NVIDIA GeForce RTX 4070', cpu_modelo: 'AMD Ryzen 5 3600 6-Core Processor', gpu_rebar: false };
  it.each([
    { caso: 'RTX 4070 with a Ryzen 5 3600', campos: base, aviso: true },
    { caso: 'the same card with a Ryzen 5 3400G', campos: { ...base, cpu_modelo: 'AMD Ryzen 5 3400G' }, aviso: false },
    { caso: 'a Ryzen 3200G', campos: { ...base, cpu_modelo: 'AMD Ryzen 3 3200G' }, aviso: false },
    { caso: 'a Ryzen 2600', campos: { ...base, cpu_modelo: 'AMD Ryzen 5 2600' }, aviso: false },
    { caso: 'a Ryzen PRO', campos: { ...base, cpu_modelo: 'AMD Ryzen 7 PRO 4750G' }, aviso: true },
    { caso: 'an i5-12400F', campos: { ...base, cpu_modelo: 'Intel Core i5-12400F' }, aviso: true },
    { caso: 'an i7-9700K', campos: { ...base, cpu_modelo: 'Intel Core i7-9700K' }, aviso: false },
    { caso: 'a Core Ultra', campos: { ...base, cpu_modelo: 'Intel Core Ultra 7 265K' }, aviso: true },
    { caso: 'an RX 6700 XT', campos: { ...base, gpu_modelo: 'AMD Radeon RX 6700 XT' }, aviso: true },
    { caso: 'an Arc A770', campos: { ...base, gpu_modelo: 'Intel Arc A770' }, aviso: true },
    { caso: 'a GTX 1660', campos: { ...base, gpu_modelo: 'NVIDIA GeForce GTX 1660' }, aviso: false },
    { caso: 'an RTX 2070', campos: { ...base, gpu_modelo: 'NVIDIA GeForce RTX 2070' }, aviso: false },
    { caso: 'already on', campos: { ...base, gpu_rebar: true }, aviso: false },
    { caso: 'unknown', campos: { ...base, gpu_rebar: undefined }, aviso: false },
    { caso: 'a laptop', campos: { ...base, portatil: true }, aviso: false },
  ])('$caso: $aviso', ({ campos, aviso }) => {
    expect(avisoRebar(hw(campos))).toBe(aviso);
  });
});

describe('tamanoDisco', () => {
  it.each([
    { gb: 512, texto: '512 GB' },
    { gb: 999.6, texto: '1000 GB' },
    { gb: 1000, texto: '1,0 TB' },
    { gb: 1500, texto: '1,5 TB' },
    { gb: 9999, texto: '10,0 TB' },
    { gb: 12_000, texto: '12 TB' },
  ])('$gb GB → $texto', ({ gb, texto }) => {
    expect(espacios(tamanoDisco(gb))).toBe(texto);
  });

  it('lists each kind present with its count and size', () => {
    expect(espacios(lineaDiscos(hw({ nvme_n: 2, nvme_gb: 1500, hdd_n: 1, hdd_gb: 12_000, ssd_n: 0, ssd_gb: 500 })))).toBe('2 NVMe (1,5 TB) · 1 HDD (12 TB)');
  });
});

describe('lineaMemoria', () => {
  it.each([
    {
      caso: 'the XMP warning: the latency only from the timings',
      campos: { ram_gb: 32, ram_tipo: 'DDR5', ram_mts: 4800, ram_cl: 40, ram_modelo: 'F5-6000J3636F16G', ram_modulos: 2, ram_marca: 'G.Skill', cpu_modelo: 'x', memoria_virtual_gb: 8 },
      linea: '32 GB DDR5 4800 MT/s · 2 módulos · G.Skill · memoria virtual 8 GB',
    },
    {
      caso: 'timings first',
      campos: { ram_gb: 32, ram_tipo: 'DDR5', ram_mts: 4800, ram_tiempos: '40-40-40', ram_cl: 40, ram_modelo: 'F5-6000J3636F16G' },
      linea: '32 GB DDR5 4800 MT/s CL40-40-40',
    },
    {
      caso: 'no warning: the CAS latency',
      campos: { ram_gb: 16, ram_tipo: 'DDR4', ram_mts: 3200, ram_cl: 16, ram_modelo: 'CMK16GX4M2B3200C16', memoria_virtual_gb: 4, memoria_virtual_auto: true },
      linea: '16 GB DDR4 3200 MT/s CL16 · memoria virtual 4 GB (automática)',
    },
    {
      caso: 'mixed modules, no virtual memory and a known processor',
      campos: { ram_gb: 24, ram_mezclada: true, ram_marca: 'Kingston', memoria_virtual_gb: 0, cpu_modelo: 'i5' },
      linea: '24 GB · módulos distintos · ⚠ sin memoria virtual',
    },
    {
      caso: 'a speed of 0 is left out, and gives no warning',
      campos: { ram_gb: 32, ram_tipo: 'DDR5', ram_mts: 0, ram_modelo: 'F5-6000J3038F16G', ram_modulos: 2, ram_marca: 'G.Skill', memoria_virtual_gb: 8 },
      linea: '32 GB DDR5 · 2 módulos · G.Skill · memoria virtual 8 GB',
    },
    { caso: 'nothing known', campos: {}, linea: '' },
  ])('$caso', ({ campos, linea }) => {
    expect(espacios(lineaMemoria(hw(campos)))).toBe(linea);
  });
});

describe('the other lines', () => {
  it.each([
    {
      caso: 'graphics: assembler joined, VRAM rounded, SAM on an AMD card',
      linea: lineaGrafica(hw({ gpu_modelo: 'Radeon RX 7800 XT', gpu_marca: 'AMD', gpu_ensamblador: 'Sapphire', gpu_ensamblador_modelo: 'Pulse', gpu_vram_gb: 15.98, gpu_w: 263, gpu_rebar: true })),
      texto: 'Radeon RX 7800 XT · Sapphire Pulse · 16 GB · 263 W · SAM',
    },
    {
      // The proprietary NVIDIA driver reports no video memory: the part is left out, not shown as 0 GB.
      caso: 'graphics without video memory, with its watts and Resizable BAR on',
      linea: lineaGrafica(hw({ gpu_modelo: 'NVIDIA GeForce RTX 4070', gpu_marca: 'NVIDIA', gpu_ensamblador: 'MSI', gpu_vram_gb: 0, gpu_w: 200, gpu_rebar: true })),
      texto: 'NVIDIA GeForce RTX 4070 · MSI · 200 W · Resizable BAR',
    },
    {
      caso: 'a monitor without a model, inches to the tenth, main',
      linea: lineaMonitor({ codigo: 'A', pulgadas: 27.04, resolucion: '2560x1440', hz: 165, principal: true }, 1),
      texto: 'Pantalla 2 27" · 2560x1440 · 165 Hz · principal',
    },
    {
      caso: 'internet with speeds and ping',
      linea: lineaInternet(hw({ red_tipo: 'Cable', red_enlace_mbps: 1000, red_bajada_mbps: 612.4, red_subida_mbps: 98.6, red_ping_ms: 11.2 })),
      texto: 'Cable · enlace 1000 Mb/s  ·  ↓ 612 Mb/s · ↑ 99 Mb/s · ping 11 ms',
    },
    { caso: 'internet with nothing', linea: lineaInternet(hw({})), texto: '—' },
  ])('$caso', ({ linea, texto }) => {
    expect(espacios(linea)).toBe(texto);
  });

  it.each([
    { campos: { cpu_modelo: 'Intel Core i7-13700K', cpu_nucleos: 16, cpu_hilos: 24 }, linea: 'Intel Core i7-13700K · 16 núcleos / 24 hilos' },
    { campos: { cpu_modelo: 'Intel Core i7-13700K', cpu_nucleos: 16, cpu_hilos: 0 }, linea: 'Intel Core i7-13700K · 16 núcleos' },
    { campos: { cpu_modelo: 'Intel Core i7-13700K', cpu_nucleos: 0, cpu_hilos: 24 }, linea: 'Intel Core i7-13700K' },
  ])('the processor: $linea', ({ campos, linea }) => {
    expect(lineaProcesador(hw(campos))).toBe(linea);
  });

  it('leaves out rows without a value and survives mistyped fields', () => {
    const filas = filasInventario(hw({ cpu_modelo: 'Ryzen 5 3600', cpu_nucleos: 6, cpu_hilos: 12, gpu_modelo: 7, so: 'Debian 12', portatil: 'si' }));
    expect(filas.map((f) => [f.clave, f.valor])).toEqual([
      ['procesador', 'Ryzen 5 3600 · 6 núcleos / 12 hilos'],
      ['memoria', '⚠ sin memoria virtual'],
      ['sistema', 'Debian 12 · Sobremesa'],
    ]);
  });
});

describe('lineaSistema', () => {
  afterEach(() => fijarIdioma('es'));

  it.each([
    { idioma: 'es', campos: { so: 'Ubuntu 24.04.1 LTS', so_build: '6.8.0-45-generic', pais: 'ES' }, linea: 'Ubuntu 24.04.1 LTS (6.8.0-45-generic) · Sobremesa · España' },
    { idioma: 'en', campos: { so: 'Ubuntu 24.04.1 LTS', pais: 'ES' }, linea: 'Ubuntu 24.04.1 LTS · Desktop · Spain' },
    { idioma: 'de', campos: { so: 'Arch Linux', portatil: true, pais: 'de' }, linea: 'Arch Linux · Laptop · Deutschland' },
    { idioma: 'es', campos: { so: 'SteamOS', steam_deck: true, portatil: true, pais: 'US' }, linea: 'SteamOS · Steam Deck · Estados Unidos' },
    // A code no region name fits is shown as it is.
    { idioma: 'es', campos: { so: 'Debian 12', pais: 'not-a-region' }, linea: 'Debian 12 · Sobremesa · not-a-region' },
    { idioma: 'es', campos: { so: 'Debian 12' }, linea: 'Debian 12 · Sobremesa' },
    { idioma: 'es', campos: { pais: 'ES' }, linea: '' },
  ] as const)('$idioma $linea', async ({ idioma, campos, linea }) => {
    fijarIdioma(idioma);
    await cargarTablas(idioma);
    expect(lineaSistema(hw(campos))).toBe(linea);
  });
});

describe('leerMetricas', () => {
  it.each([
    { caso: 'not an object', v: null, m: null },
    { caso: 'a list', v: [true], m: null },
  ])('$caso → null', ({ v, m }) => {
    expect(leerMetricas(v)).toBe(m);
  });

  it('reads a missing or mistyped switch as off', () => {
    const m = leerMetricas({ rutas: true, hardware: 'true', red: 1 })!;
    expect(Object.entries(m).filter(([, v]) => v)).toEqual([['rutas', true]]);
    expect(Object.keys(m)).toHaveLength(9);
  });
});

describe('valoresPrueba', () => {
  const guardado = hw({ red_ping_ms: 12, red_bajada_mbps: 500, red_subida_mbps: 50 });
  it.each([
    { caso: 'ready: the stored results', progreso: null, valores: { ping: 12, bajada: 500, subida: 50 } },
    { caso: 'download phase: the live speed', progreso: { fase: 'bajada' as const, avance: 0.4, mbps: 321, ping: 9 }, valores: { ping: 9, bajada: 321, subida: undefined } },
    { caso: 'upload phase keeps the measured download', progreso: { fase: 'subida' as const, avance: 0.8, mbps: 40, ping: 9, bajada: 480 }, valores: { ping: 9, bajada: 480, subida: 40 } },
  ])('$caso', ({ progreso, valores }) => {
    expect(valoresPrueba(progreso, guardado)).toEqual(valores);
  });
});
