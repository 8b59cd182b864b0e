import { describe, expect, it } from 'vitest';

import { juego } from '../biblioteca/muestras';
import { copiasPorJuego, cuentasPorTienda, juegosDeTienda, leerConfiguracion } from './bienvenida';
import { cambiaLaTarjeta, cambioDeFila, leerDetalles, leerEstadoNube, leerRemota, porcentajeUsado, proveedor } from './reglas';

describe('the cloud answers as the page reads them', () => {
  it.each([
    { caso: 'half used', usado: 5, total: 10, lleno: 50 },
    { caso: 'a fraction rounds to a whole percentage', usado: 1, total: 3, lleno: 33 },
    { caso: 'a drive over its quota is full, not fuller', usado: 17, total: 15, lleno: 100 },
    { caso: 'no total known', usado: 5, total: 0, lleno: 0 },
  ])('the space bar: $caso → $lleno %', ({ usado, total, lleno }) => {
    expect(porcentajeUsado({ nombre: '', usado, total })).toBe(lleno);
  });

  it.each([
    { d: { conectada: true }, recarga: true },
    { d: { conectada: false }, recarga: true },
    { d: { subida: 'steam:1', nombre: 'Hades' }, recarga: true },
    { d: { subida: false }, recarga: false },
    { d: { subiendo: 'steam:1', nombre: 'Hades' }, recarga: false },
    { d: { error: 'Sin espacio', id: 'steam:1' }, recarga: false },
    { d: null, recarga: false },
  ])('the card reloads on $d: $recarga', ({ d, recarga }) => {
    expect(cambiaLaTarjeta(d)).toBe(recarga);
  });

  it.each([
    { d: { subiendo: 'steam:1' }, cambio: { tipo: 'subiendo' } },
    { d: { subida: 'steam:1', huecos: [1] }, cambio: { tipo: 'subida' } },
    { d: { error: 'Sin espacio', id: 'steam:1', nombre: 'Hades' }, cambio: { tipo: 'error', texto: 'Sin espacio' } },
    { d: { subiendo: 'steam:2' }, cambio: null },
    { d: { error: 'Sin espacio', id: 'steam:2' }, cambio: null },
    { d: { conectada: true }, cambio: null },
  ])('one game’s cloud row reads $d as $cambio', ({ d, cambio }) => {
    expect(cambioDeFila(d, 'steam:1')).toEqual(cambio);
  });

  it('reads the state, the computers and a copy, leaving out what is not one', () => {
    expect(leerEstadoNube({ proveedor: null, proveedor_nombre: '', cuenta: null, sincronizar: true, equipo_id: 'a', equipo_nombre: 'PC', max_equipos: 99 })).toEqual({
      proveedor: null,
      proveedor_nombre: '',
      cuenta: null,
      sincronizar: true,
      equipo_id: 'a',
      equipo_nombre: 'PC',
      max_equipos: 99,
    });
    expect(leerEstadoNube('roto')).toBeNull();
    expect(proveedor('google')?.nombre).toBe('Google Drive');
    expect(proveedor('Google')).toBeNull();
    expect(
      leerDetalles({
        cuenta: { nombre: 'ana', usado: 1, total: 2 },
        equipos: [['a', { nombre: 'PC', visto: 5 }], ['b'], 'c', ['d', { visto: 7 }]],
      }),
    ).toEqual({ cuenta: { nombre: 'ana', usado: 1, total: 2 }, equipos: [['a', { nombre: 'PC', visto: 5 }], ['d', { nombre: 'd', visto: 7 }]] });
    expect(leerRemota({ fecha: 10, equipo: 'e2', tamano: 3 })).toMatchObject({ fecha: 10, equipo_nombre: 'e2', tamano: 3 });
    expect(leerRemota({ equipo_nombre: 'Portátil' })).toBeNull();
    expect(leerRemota(null)).toBeNull();
  });
});

describe('the welcome’s rules', () => {
  const juegos = [
    juego({ nombre: 'Zelda Clone', tienda: 'gog' }),
    juego({ nombre: 'Árbol' }),
    juego({ nombre: 'celeste' }),
    juego({ nombre: 'Balatro', tienda: 'epic' }),
    juego({ nombre: 'Hades', tienda: 'epic' }),
  ];

  it('counts the games per store, most first, and lists a store’s games by name ignoring case and accents', () => {
    expect(cuentasPorTienda(juegos).map((c) => [c.tag, c.n])).toEqual([
      ['epic', 2],
      ['steam', 2],
      ['gog', 1],
    ]);
    expect(juegosDeTienda(juegos, '').map((j) => j.nombre)).toEqual(['Árbol', 'Balatro', 'celeste', 'Hades', 'Zelda Clone']);
    expect(juegosDeTienda(juegos, 'steam').map((j) => j.nombre)).toEqual(['Árbol', 'celeste']);
  });

  it.each([
    { estado: { limite: 7, copias_por_juego: 5 }, n: 7 },
    { estado: { copias_por_juego: 5 }, n: 5 },
    { estado: { copias_por_juego: 0 }, n: 3 },
    { estado: {}, n: 3 },
    { estado: null, n: 3 },
  ])('keeps $n copies per game with $estado', ({ estado, n }) => {
    expect(copiasPorJuego(estado)).toBe(n);
  });

  it.each([
    { v: null, leida: null },
    { v: { interfaz: { tema: 'neon' }, equipo: 'PC del salón', fecha: 1 }, leida: { interfaz: { tema: 'neon' }, equipo: 'PC del salón', omitidos: [] } },
    { v: { interfaz: ['neon'], equipo: '', omitidos: 'hud.json' }, leida: { interfaz: null, equipo: null, omitidos: [] } },
    { v: { interfaz: null, equipo: 'PC', omitidos: ['hud.json', 5, ''] }, leida: { interfaz: null, equipo: 'PC', omitidos: ['hud.json'] } },
  ])('reads a brought-back configuration $v', ({ v, leida }) => {
    expect(leerConfiguracion(v)).toEqual(leida);
  });
});
