import { describe, expect, it } from 'vitest';

import {
  cambiarJuego,
  cmDeSens,
  cmUsados,
  copiarConfiguracion,
  enBiblioteca,
  fovActual,
  fovDeEntrada,
  fovVertical,
  horizontal169,
  juegoSens,
  leerNumero,
  LIMITES,
  nombreCorto,
  sensDeCm,
  verticalDe,
  type AjustesSens,
} from './sensibilidad';

const AJUSTES: AjustesSens = { juego: 'cs2', sens: 1.6, cm: 30, dpi: 800, vertical: 1, fovs: {}, fovTipoLibre: 'h43', pantalla: '169' };

describe('turns between games', () => {
  it('gives CS2 1.6 at 800 DPI as 32.47 cm and keeps the turn into VALORANT', () => {
    expect(cmUsados(AJUSTES)).toBeCloseTo(32.47, 2);
    const v = cambiarJuego(AJUSTES, 'valorant');
    expect(v).toMatchObject({ juego: 'valorant', sens: 0.503 });
    expect(cambiarJuego(AJUSTES, '')).toMatchObject({ juego: '', cm: 32.5 });
  });

  it.each([
    // The same turn at another DPI and in a game of other units; 4:3 and 16:9 games alike.
    { de: 'cs2', sens: 2, dpi: 400, a: 'overwatch2', dpi2: 1600, esperado: 1.667 },
    { de: 'apex', sens: 1, dpi: 800, a: 'r6', dpi2: 800, esperado: 3.84 },
    { de: 'fortnite', sens: 6, dpi: 800, a: 'cs2', dpi2: 800, esperado: 1.515 },
  ])('$de $sens at $dpi DPI is $a $esperado at $dpi2', ({ de, sens, dpi, a, dpi2, esperado }) => {
    const cm = cmDeSens(juegoSens(de)!.yaw, sens, dpi);
    expect(Math.round(sensDeCm(juegoSens(a)!.yaw, cm, dpi2) * 1000) / 1000).toBe(esperado);
  });

  it('shortens a game name at its first bracket', () => {
    expect(nombreCorto(juegoSens('cod')!)).toBe('Call of Duty');
  });
});

describe('fields of view', () => {
  it('converts between 4:3, 16:9 and vertical', () => {
    expect(fovVertical(90, 'h43')).toBeCloseTo(73.74, 2);
    expect(horizontal169(fovVertical(90, 'h43'))).toBeCloseTo(106.26, 2);
    expect(Math.round(horizontal169(fovVertical(90, 'h43')) * 10) / 10).toBe(106.3);
    expect(fovVertical(60, 'v')).toBe(60);
    expect(fovVertical(103, 'h169')).toBeCloseTo(70.53, 2);
  });

  it.each([
    { juego: 'cs2', fovs: { cs2: 110 }, esperado: { valor: 90, tipo: 'h43' } },
    { juego: 'apex', fovs: { apex: 104 }, esperado: { valor: 104, tipo: 'h43' } },
    { juego: 'apex', fovs: {}, esperado: { valor: 90, tipo: 'h43' } },
    { juego: 'r6', fovs: {}, esperado: { valor: 60, tipo: 'v' } },
    { juego: '', fovs: {}, esperado: { valor: 90, tipo: 'h43' } },
    { juego: '', fovs: { '': 100 }, esperado: { valor: 100, tipo: 'h43' } },
  ] as { juego: string; fovs: Record<string, number>; esperado: unknown }[])('uses $esperado.valor for $juego with $fovs', ({ juego, fovs, esperado }) => {
    expect(fovActual({ juego, fovs, fovTipoLibre: 'h43' })).toEqual(esperado);
  });

  it('shows a hall entry in its game kind', () => {
    expect(fovDeEntrada('cs2', 106.26)).toBe(90);
    expect(fovDeEntrada('nadie', 103)).toBe(103);
  });
});

describe('inputs', () => {
  it.each([
    { texto: '0,5', limites: LIMITES.sens, esperado: 0.5 },
    { texto: 'abc', limites: LIMITES.sens, esperado: null },
    { texto: '5000', limites: LIMITES.sens, esperado: 1000 },
    { texto: '150', limites: LIMITES.vertical, esperado: 150 },
    { texto: '1', limites: LIMITES.cm, esperado: 2 },
    { texto: '', limites: LIMITES.dpi, esperado: null },
    { texto: '1e3', limites: LIMITES.dpi, esperado: 1000 },
    { texto: 'Infinity', limites: LIMITES.dpi, esperado: null },
  ])('reads $texto as $esperado', ({ texto, limites, esperado }) => {
    expect(leerNumero(texto, limites)).toBe(esperado);
  });
});

describe('copied and detected setups', () => {
  it.each([
    {
      que: 'a table game keeps my DPI',
      config: { game: 'apex', cm360: 32.47, dpi: 400, vertical: 1.2, fov: 106.26 },
      esperado: { juego: 'apex', sens: 1.6, dpi: 800, vertical: 1.2, fovs: { apex: 90 } },
    },
    {
      que: 'a fixed game leaves its field of view',
      config: { game: 'cs2', cm360: 32.47, dpi: 1600, fov: 120 },
      esperado: { juego: 'cs2', sens: 1.6, vertical: 1, fovs: {} },
    },
    {
      que: 'no game: centimetres and my kind',
      config: { game: '', cm360: 41.26, dpi: 800 },
      esperado: { juego: '', cm: 41.3, vertical: 1, fovs: { '': 87 } },
    },
  ])('$que', ({ config, esperado }) => {
    expect(copiarConfiguracion(AJUSTES, config)).toMatchObject(esperado);
  });

  it('finds table games in the library by Steam id or name prefix', () => {
    const r6 = juegoSens('r6')!;
    expect(enBiblioteca(r6, [{ tienda: 'steam', id_tienda: '359550', nombre: 'X' }])).toBe(true);
    expect(enBiblioteca(r6, [{ tienda: 'epic', id_tienda: '359550', nombre: 'X' }])).toBe(false);
    expect(enBiblioteca(r6, [{ tienda: 'ubisoft', id_tienda: 'a', nombre: "Tom Clancy's Rainbow Six® Siege" }])).toBe(true);
    expect(enBiblioteca(juegoSens('valorant')!, [{ tienda: 'riot', id_tienda: 'v', nombre: 'VALORANT' }])).toBe(true);
  });

  it('sets the vertical ratio from a separate vertical sensitivity', () => {
    expect(verticalDe({ juego: 'fortnite', sens: 6, sens_v: 3 })).toBe(0.5);
    expect(verticalDe({ juego: 'cs2', sens: 2 })).toBe(1);
  });
});
