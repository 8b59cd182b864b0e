import { describe, expect, it } from 'vitest';

import type { AspectoHud } from '../api/tipos';
import {
  ASPECTO_POR_DEFECTO,
  ayudasPilas,
  cambiarPila,
  filasPilas,
  hayCambiosHud,
  leerAspecto,
  lineasVista,
  moverLinea,
  olvidarPila,
  origenDato,
  periodoLectura,
} from './reglas_hud';

const aspecto = (a: Partial<AspectoHud> = {}): AspectoHud => ({ ...leerAspecto(null), ...a });
const solo = (ids: string[], a: Partial<AspectoHud> = {}) => {
  const base = aspecto(a);
  return { ...base, elementos: base.elementos.map((e) => ({ ...e, activo: ids.includes(e.id) })) };
};
const mediodia = new Date(2026, 0, 1, 9, 5);

describe('leerAspecto', () => {
  it('un aspecto de antes de las líneas del portátil y la placa las añade al final, apagadas', () => {
    const viejo = ASPECTO_POR_DEFECTO.elementos.filter((e) => e.id !== 'portatil' && e.id !== 'placa').reverse();
    const leido = leerAspecto({ elementos: viejo, tam: 20 });
    expect(leido.elementos.map((e) => e.id).slice(-2)).toEqual(['portatil', 'placa']);
    expect(leido.elementos.slice(-2).map((e) => e.activo)).toEqual([false, false]);
    expect(leido.elementos[0].id).toBe('replay');
    expect(leido.tam).toBe(20);
    expect(leido.baterias).toEqual([]);
  });

  it('sin nada guardado es el aspecto por defecto; un valor de otro tipo no cuenta', () => {
    expect(leerAspecto(undefined)).toEqual(ASPECTO_POR_DEFECTO);
    expect(leerAspecto({ tam: '20', fondo: 30 })).toEqual({ ...ASPECTO_POR_DEFECTO, fondo: 30 });
  });
});

describe('lineasVista', () => {
  it('con «ocultar sin datos» y sin datos de la gráfica, la línea de la GPU se va y la de FPS dice —', () => {
    const a = solo(['fps', 'gpu', 'cpu'], { ocultar_sin_datos: true });
    expect(lineasVista(a, { cpu_uso: 12.4, cpu_mhz: 4321.6 }, mediodia)).toEqual([
      { etiqueta: 'FPS', color: '#2ee6a0', valores: '—' },
      { etiqueta: 'CPU', color: '#3d9bff', valores: '12 %  4322 MHz' },
    ]);
    // Without the switch, the empty line shows a dash.
    expect(lineasVista({ ...a, ocultar_sin_datos: false }, {}, mediodia).map((l) => l.valores)).toEqual(['—', '—', '—']);
  });

  it.each([
    ['una batería al 12 % que carga no va en rojo', 12, true, '#8ce04a', '12 %  ⚡'],
    ['al 12 % sin cargar, sí', 12, false, '#ff3b3b', '12 %'],
    ['al 16 % sin cargar, no', 16, false, '#8ce04a', '16 %'],
  ])('%s', (_, nivel, cargando, color, valores) => {
    const m = { baterias: [{ id: 'upower:1', tipo: 'raton', nombre: 'G305', nivel, cargando, micro: null }] };
    expect(lineasVista(solo(['bateria']), m)).toEqual([{ etiqueta: 'Ratón', color, valores }]);
  });

  it('los aparatos: el nombre propio, los apagados fuera, sin datos no hay línea', () => {
    const m = {
      baterias: [
        { id: 'a:1', tipo: 'otro', nombre: 'Un nombre muy largo de verdad', nivel: 50, cargando: false, micro: false },
        { id: 'a:2', tipo: 'cascos', nombre: 'X', nivel: 80, cargando: false, micro: true },
        { id: 'a:3', tipo: 'mando', nombre: 'Y', nivel: null, cargando: false, micro: null },
      ],
    };
    const a = solo(['bateria'], { baterias: [{ id: 'a:2', nombre: '', activo: false }] });
    expect(lineasVista(a, m)).toEqual([{ etiqueta: 'Un nombre mu', color: '#8ce04a', valores: '50 %  MIC OFF' }]);
    a.baterias = [{ id: 'a:2', nombre: 'Míos', activo: true }];
    expect(lineasVista(a, m).map((l) => l.etiqueta)).toEqual(['Un nombre mu', 'Míos']);
  });

  it('la alarma del conector va primero; el portátil, la memoria y la hora en su forma', () => {
    const a = solo(['portatil', 'ram', 'vram', 'hora']);
    a.elementos = a.elementos.map((e) => (e.id === 'ram' ? { ...e, datos: ['usada', 'total'] } : e));
    const m = {
      alerta_conector: { nivel: 'peligro', corto: '61 °C' },
      bateria_equipo: { nivel: 40, cargando: false, minutos: 125 },
      ram_gb: 7.25,
      ram_total_gb: 15.6,
      vram_gb: 3,
    };
    expect(lineasVista(a, m, mediodia).map((l) => `${l.etiqueta}|${l.valores}`)).toEqual([
      '⚠ CONECTOR|61 °C',
      'RAM|7.3 / 16 GB',
      'VRAM|3.0 GB',
      '|09:05',
      'BAT|40 %  2 h 05 min',
    ]);
  });

  it('VividiRov solo con algún valor; el clip solo cuando no hay otro', () => {
    const a = solo(['replay']);
    expect(lineasVista(a, {})).toEqual([{ etiqueta: 'REC', color: '#ff3b3b', valores: '● 12:34  120 GB libres' }]);
    a.elementos = a.elementos.map((e) => (e.id === 'replay' ? { ...e, datos: ['clip'] } : e));
    expect(lineasVista(a, {})[0].valores).toBe('Clip guardado (30 s)');
    a.elementos = a.elementos.map((e) => (e.id === 'replay' ? { ...e, datos: ['escritorio'] } : e));
    expect(lineasVista(a, {})).toEqual([]);
  });

  it('la gráfica: vatios o, si solo se sabe eso, el porcentaje del TDP', () => {
    const a = solo(['gpu']);
    a.elementos = a.elementos.map((e) => (e.id === 'gpu' ? { ...e, datos: ['consumo'] } : e));
    expect(lineasVista(a, { gpu_consumo: 71.6 })[0].valores).toBe('72 % TDP');
    expect(lineasVista(a, { gpu_consumo: 71.6, gpu_consumo_w: 180.2 })[0].valores).toBe('180 W');
  });
});

describe('reglas del editor', () => {
  it('con «Actualizar cada» a 250 ms la vista previa lee una vez por segundo', () => {
    expect(periodoLectura(aspecto({ intervalo_ms: 250 }))).toBe(1000);
    expect(periodoLectura(aspecto({ intervalo_ms: 2000 }))).toBe(2000);
  });

  it('la primera línea no sube; al bajar se cambia con la segunda', () => {
    const e = aspecto().elementos;
    expect(moverLinea(e, 0, -1)).toBeNull();
    expect(moverLinea(e, e.length - 1, 1)).toBeNull();
    expect(moverLinea(e, 0, 1)!.slice(0, 2).map((x) => x.id)).toEqual(['cpu', 'fps']);
  });

  it('de dónde sale un dato', () => {
    const m = { fuentes: { cpu_temp: 'HWiNFO' } };
    expect(origenDato('cpu', 'temp', m)).toBe('Sale de: HWiNFO');
    expect(origenDato('cpu', 'mhz', m)).toBe('Lo da Linux');
    expect(origenDato('gpu', 'temp', m)).toBe('Ahora mismo no lo da ningún programa abierto');
    expect(origenDato('cpu', 'uso', m)).toBe('Lo da Linux');
    expect(origenDato('cpu', 'temp', null)).toBe('Lo da Linux');
  });

  it('lo guardado se compara leído sobre el aspecto por defecto', () => {
    const guardado = { activo: true, hud: { tam: 16 } as unknown as AspectoHud, juegos: null, siempre: false, pantalla: '', guardados: [], anteriores: [] };
    const edicion = { hud: leerAspecto({}), activo: true, juegos: null, siempre: false, pantalla: '' };
    expect(hayCambiosHud(guardado, edicion)).toBe(false);
    expect(hayCambiosHud(guardado, { ...edicion, juegos: ['steam:1'] })).toBe(true);
    expect(hayCambiosHud(guardado, { ...edicion, hud: { ...edicion.hud, tam: 17 } })).toBe(true);
  });
});

describe('los aparatos con batería', () => {
  const m = {
    baterias: [
      { id: 'upower:raton1', tipo: 'raton', nombre: 'G305', nivel: 40, cargando: true, micro: null, aviso: null },
      { id: 'cascos:arctis', tipo: 'cascos', nombre: 'Arctis 7', nivel: null, cargando: false, micro: false, aviso: 'Pulsa el micro' },
    ],
  };

  it('los del momento y después los recordados que no están', () => {
    const a = aspecto({ baterias: [{ id: 'cascos:arctis', nombre: 'Míos', activo: false }, { id: 'mando:viejo 1', nombre: '', activo: true }] });
    expect(filasPilas(a, m)).toEqual([
      { id: 'upower:raton1', presente: true, activo: true, nombre: '', etiqueta: 'Ratón', estado: 'G305 · 40 % ⚡', aviso: null },
      { id: 'cascos:arctis', presente: true, activo: false, nombre: 'Míos', etiqueta: 'Cascos', estado: 'Arctis 7 · — · MIC OFF', aviso: 'Pulsa el micro' },
      { id: 'mando:viejo 1', presente: false, activo: true, nombre: '', etiqueta: '', estado: 'viejo 1 · no conectado ahora', aviso: null },
    ]);
    expect(filasPilas(aspecto(), null)).toEqual([]);
  });

  it('cambiar uno que no se recordaba lo añade encendido y sin nombre antes del cambio; el nombre, 16 caracteres', () => {
    const a = aspecto();
    expect(cambiarPila(a, 'upower:raton1', { activo: false })).toEqual([{ id: 'upower:raton1', nombre: '', activo: false }]);
    const con = { ...a, baterias: cambiarPila(a, 'x:1', { nombre: 'Un nombre de veinte c' }) };
    expect(con.baterias).toEqual([{ id: 'x:1', nombre: 'Un nombre de vei', activo: true }]);
    expect(olvidarPila(con, 'x:1')).toEqual([]);
  });
});

describe('ayudasPilas', () => {
  const con = (...bs: Record<string, unknown>[]) => ({ baterias: bs });
  it.each([
    ['los Arctis 7', con({ id: 'steelseries:steelseries arctis 7' }), ['SteelSeries']],
    ['los Arctis Pro GameDAC', con({ id: 'steelseries:steelseries arctis pro gamedac' }), ['SteelSeries']],
    ['otros Arctis no', con({ id: 'steelseries:steelseries arctis 9' }), []],
    ['Razer sin nivel', con({ id: 'razer:kraken', nivel: null }), ['Razer']],
    ['Razer con nivel no', con({ id: 'razer:kraken', nivel: 50 }), []],
    ['cada texto una vez, en su orden', con({ id: '8bitdo:teclado' }, { id: 'mando:a' }, { id: 'mando:b' }), ['Mandos', '8BitDo']],
  ])('%s', (_, m, esperadas) => {
    const ayudas = ayudasPilas(m);
    expect(ayudas).toHaveLength(esperadas.length);
    esperadas.forEach((e, i) => expect(ayudas[i]).toContain(e));
  });
});
