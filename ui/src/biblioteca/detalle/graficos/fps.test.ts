// "Tus FPS"'s rules: which plays count in the recent average and what it gives, the report's temperature
// colours, what a play ran with, the last play's warnings and maxima, and the answer read from the native side.
import { describe, expect, it } from 'vitest';

import {
  AMARILLO,
  avisosPartida,
  colorTemperatura,
  descripcionCabecera,
  descripcionFila,
  faltaTemperaturaCpu,
  leerPartidas,
  maximosPartida,
  mediaReciente,
  mejorPartida,
  minutos,
  ROJO,
  type Partida,
} from './fps';

const partida = (cambios: Partial<Partida> = {}): Partida => ({
  fecha: 1_700_000_000,
  segundos: 600,
  fps_media: 100,
  fps_mediana: 100,
  fps_1_bajo: 70,
  tirones: 0,
  cuello: null,
  gpu_uso_pct: null,
  ram_max_pct: null,
  virtual_max_pct: null,
  vram_max_gb: null,
  cpu_temp_max: null,
  gpu_temp_max: null,
  ram_temp_max: null,
  generacion_detectada: false,
  whea: null,
  graficos: null,
  ...cambios,
});
const conFg = { motor: 'Unreal Engine', origen: '/g.ini', generacion_frames: 'DLSS' };

describe('mediaReciente', () => {
  const casos: [string, Partida[], { n: number; fps: number } | null][] = [
    ['weighted by seconds', [partida({ fps_media: 100, segundos: 60 }), partida({ fps_media: 80, segundos: 180 })], { n: 2, fps: 85 }],
    ['the upper middle is the median; a play under 60 % of it is left out', [partida({ fps_media: 100 }), partida({ fps_media: 50 })], null],
    ['a play of 30 s never counts', [partida({ segundos: 30 }), partida({ fps_media: 90 })], null],
    ['a play with 10 % GPU load does not count', [partida({ gpu_uso_pct: 10 }), partida({ fps_media: 90 })], null],
    ['a GPU load of 15 % counts', [partida({ gpu_uso_pct: 15, fps_media: 90 }), partida({ fps_media: 110 })], { n: 2, fps: 100 }],
    ['frame generation set or detected does not count', [partida({ graficos: conFg }), partida({ generacion_detectada: true }), partida()], null],
    ['only the newest ten', [...Array.from({ length: 10 }, () => partida({ fps_media: 60 })), partida({ fps_media: 200 })], { n: 10, fps: 60 }],
    ['at exactly 60 % of the median it stays', [partida({ fps_media: 60 }), partida({ fps_media: 100 }), partida({ fps_media: 100 })], { n: 3, fps: 87 }],
    ['nothing', [], null],
  ];
  it.each(casos)('%s', (_, partidas, esperada) => expect(mediaReciente(partidas)).toEqual(esperada));
});

describe('colorTemperatura', () => {
  const casos: [number | null, number, string | undefined][] = [
    [90, 90, ROJO],
    [89, 90, AMARILLO],
    [80, 90, AMARILLO],
    [79, 90, undefined],
    [85, 85, ROJO],
    [75, 85, AMARILLO],
    [65, 65, ROJO],
    [54, 65, undefined],
    [null, 90, undefined],
  ];
  it.each(casos)('%s °C against %s', (grados, limite, color) => expect(colorTemperatura(grados, limite)).toBe(color));
});

describe('a play', () => {
  it('says what it ran with in the header and in its row', () => {
    const g = { motor: 'Unreal Engine', origen: '/g.ini', calidad: 'alto', resolucion: '2560x1440', escalado: 'DLSS (calidad)' };
    expect(descripcionCabecera(partida({ graficos: g }))).toEqual(['Alto', '2560x1440', 'DLSS (calidad)']);
    expect(descripcionCabecera(partida({ graficos: g, generacion_detectada: true }))).toEqual([
      'Alto',
      '2560x1440',
      'DLSS (calidad)',
      'con generación de fotogramas',
    ]);
    expect(descripcionFila(partida({ graficos: { ...g, generacion_frames: 'FSR' } })).at(-1)).toBe('FG FSR');
    expect(descripcionFila(partida({ generacion_detectada: true }))).toEqual(['FG']);
    expect(descripcionCabecera(partida())).toEqual([]);
  });

  it('warns of hardware errors, driver resets and memory near full, and lists its maxima', () => {
    const p = partida({ whea: { total: 3, driver: 1 }, ram_max_pct: 90, virtual_max_pct: 89, vram_max_gb: 5.2 });
    const { rojos, amarillos } = avisosPartida(p);
    expect(rojos.map((a) => a.texto)).toEqual([
      'Windows corrigió 3 errores de hardware durante la partida (WHEA): estos FPS son con un overclock o undervolt que no es del todo estable.',
      'El driver de la gráfica se colgó 1 veces durante la partida y Windows lo recuperó: suele ser un overclock o undervolt inestable de la gráfica, o el driver.',
    ]);
    expect(amarillos.map((a) => a.texto)).toEqual(['La RAM llegó al 90 %: puede dar tirones o cerrarse.']);
    expect(avisosPartida(partida({ whea: { total: 0, driver: 0 } }))).toEqual({ rojos: [], amarillos: [] });
    expect(maximosPartida(p)).toBe('Máximos: RAM 90% · gráfica 5.2 GB · memoria virtual 89%');
    expect(maximosPartida(partida())).toBeNull();
  });

  it('rounds its minutes, at least one', () => {
    expect([minutos(0), minutos(29), minutos(90), minutos(3600)]).toEqual([1, 1, 2, 60]);
  });
});

describe('the report', () => {
  it('marks the best of several plays, and asks for a sensor program when only the graphics temperature came', () => {
    expect(mejorPartida([partida()])).toBeNull();
    expect(mejorPartida([partida({ fps_media: 90 }), partida({ fps_media: 120 }), partida({ fps_media: 120 })])).toBe(1);
    expect(faltaTemperaturaCpu([partida({ gpu_temp_max: 70 })])).toBe(true);
    expect(faltaTemperaturaCpu([partida({ gpu_temp_max: 70 }), partida({ cpu_temp_max: 60 })])).toBe(false);
    expect(faltaTemperaturaCpu([partida()])).toBe(false);
  });
});

describe('leerPartidas', () => {
  it('reads a stored session and leaves out what is not one', () => {
    const guardada = {
      id: 'steam:1', nombre: 'Juego', fecha: 1700000000, segundos: 61, frames: 7320, fps_media: 120.0, fps_mediana: 119.9,
      fps_1_bajo: 88.3, tirones: 2, gpu_uso_pct: null, cuello: null, ram_max_pct: 71, virtual_max_pct: null, vram_max_gb: 5.2,
      cpu_temp_max: 77.0, gpu_temp_max: null, ram_temp_max: null, generacion_detectada: false, generacion_desconocida: true,
      graficos: { motor: 'Unreal Engine', origen: '/g.ini', resolucion: '1920x1080' }, enviada: false, monitor: null, gpu: '',
      cpu: '', sistema: '', whea: null,
    };
    const r = leerPartidas([guardada, { fecha: 'ayer' }, null, { ...guardada, whea: { total: 2 }, graficos: {} }]);
    expect(r).toHaveLength(2);
    expect(r?.[0]).toMatchObject({ fps_media: 120, ram_max_pct: 71, cpu_temp_max: 77, graficos: { resolucion: '1920x1080' } });
    expect(r?.[1]).toMatchObject({ whea: { total: 2, driver: 0 }, graficos: null });
    expect(leerPartidas(null)).toBeNull();
    expect(leerPartidas({})).toBeNull();
  });
});
