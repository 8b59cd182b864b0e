import { describe, expect, it } from 'vitest';

import { contarSinInstalar, decorar, fusionar, listar, type Criterios } from './listado';
import { juego } from './muestras';

const comparar = new Intl.Collator('es', { sensitivity: 'base' }).compare;

const BIBLIOTECA = decorar(
  [
    juego({ nombre: 'Celeste', ultima_vez: 100 }),
    juego({ nombre: 'Cuphead', instalado: false, ultima_vez: 50 }),
    juego({ nombre: 'Hades', instalado: false }),
    juego({ nombre: 'Celeste Classic', tienda: 'playstation', instalado: false }),
    juego({ nombre: 'Portal', tienda: 'epic', ultima_vez: 10 }),
  ],
  {},
  [],
);

function criterios(parte: Partial<Criterios> = {}): Criterios {
  return {
    vista: 'biblioteca',
    noInstalados: false,
    ocultarConsolas: true,
    ocultarDudosos: false,
    ocultarGamePass: false,
    busqueda: '',
    filtroTienda: null,
    filtroRequisitos: '',
    orden: 'nombre',
    dudosos: new Set(),
    gamePass: new Set(),
    niveles: {},
    fechas: {},
    comparar,
    ...parte,
  };
}

const nombres = (parte: Partial<Criterios>) => listar(BIBLIOTECA, criterios(parte)).map((j) => j.nombre);

describe('listar', () => {
  it.each([
    { caso: 'installed games only by default', parte: {}, esperado: ['Celeste', 'Portal'] },
    { caso: 'all PC games with noInstalados', parte: { noInstalados: true }, esperado: ['Celeste', 'Cuphead', 'Hades', 'Portal'] },
    // Searching finds what the user owns even when uninstalled games are hidden…
    { caso: 'uninstalled games found by a search in biblioteca', parte: { busqueda: ' CU ' }, esperado: ['Cuphead'] },
    // …but "recently played" lists only what can be played now.
    { caso: 'no uninstalled games in recientes, even searching', parte: { vista: 'recientes' as const, busqueda: 'cu' }, esperado: [] },
    { caso: 'recientes: played games, latest first', parte: { vista: 'recientes' as const, noInstalados: true }, esperado: ['Celeste', 'Portal'] },
    { caso: 'a console filter shows its games though consoles are hidden', parte: { filtroTienda: 'playstation' }, esperado: ['Celeste Classic'] },
    { caso: 'consoles hidden from the whole library', parte: { noInstalados: true, busqueda: 'celeste' }, esperado: ['Celeste'] },
    { caso: 'consoles shown when not hidden', parte: { ocultarConsolas: false, busqueda: 'celeste' }, esperado: ['Celeste', 'Celeste Classic'] },
    { caso: 'a store filter', parte: { filtroTienda: 'epic' }, esperado: ['Portal'] },
    { caso: 'doubtful games hidden', parte: { noInstalados: true, ocultarDudosos: true, dudosos: new Set(['steam:hades']) }, esperado: ['Celeste', 'Cuphead', 'Portal'] },
    { caso: 'uninstalled Game Pass games hidden', parte: { noInstalados: true, ocultarGamePass: true, gamePass: new Set(['steam:hades', 'steam:celeste']) }, esperado: ['Celeste', 'Cuphead', 'Portal'] },
    {
      caso: '"funciona" matches recommended and minimum',
      parte: { filtroRequisitos: 'funciona' as const, noInstalados: true, niveles: { 'steam:celeste': 'minimo' as const, 'steam:hades': 'recomendado' as const, 'epic:portal': 'no' as const } },
      esperado: ['Celeste', 'Hades'],
    },
    // No requirement data at all (nothing fills it yet): the filter is off, not a filter that hides everything.
    { caso: 'a requirement level without any data keeps the list', parte: { filtroRequisitos: 'funciona' as const, niveles: {} as Record<string, 'minimo'> }, esperado: ['Celeste', 'Portal'] },
    { caso: 'sorted by last session, never played last', parte: { orden: 'reciente' as const, noInstalados: true }, esperado: ['Celeste', 'Cuphead', 'Portal', 'Hades'] },
  ])('$caso', ({ parte, esperado }) => {
    expect(nombres(parte)).toEqual(esperado);
  });

  it('counts uninstalled games without the hidden consoles', () => {
    expect(contarSinInstalar(BIBLIOTECA, true)).toBe(2);
    expect(contarSinInstalar(BIBLIOTECA, false)).toBe(3);
  });
});

describe('decorar', () => {
  it('takes the larger play time and the later session of the two records', () => {
    const [j] = decorar(
      [juego({ nombre: 'Celeste', minutos_tienda: 10, ultima_vez: 500 })],
      { 'steam:celeste': { segundos: 300, ultima_vez: 900, sesiones: 1, meses: {} } },
      ['steam:celeste'],
    );
    expect(j).toMatchObject({ segundos: 600, ultima_vez: 900, jugando: true });
  });
});

describe('fusionar', () => {
  const propias = { 'steam:b': 'propia-b.png', 'steam:c': 'propia-c.png' };
  const antes = [
    { ...juego({ nombre: 'A', id: 'steam:a', portada: 'a.jpg', fondo: 'a-fondo.jpg' }), icono: 'a.ico' },
    { ...juego({ nombre: 'B', id: 'steam:b', portada: 'propia-b.png' }), portadaPropia: true },
    { ...juego({ nombre: 'C', id: 'steam:c', portada: null }), icono: 'c.ico' },
  ];

  it('keeps a found store cover and icons, and fills the rest with own covers', () => {
    const nuevos = [juego({ nombre: 'A', id: 'steam:a' }), juego({ nombre: 'B', id: 'steam:b' }), juego({ nombre: 'C', id: 'steam:c' })];
    const [a, b, c] = fusionar(nuevos, antes, propias);
    expect(a).toMatchObject({ portada: 'a.jpg', fondo: 'a-fondo.jpg', icono: 'a.ico' });
    // An own cover is not the store's: it comes from the own list, not from the old entry.
    expect(b).toMatchObject({ portada: 'propia-b.png', portadaPropia: true });
    expect(c).toMatchObject({ portada: 'propia-c.png', portadaPropia: true, icono: 'c.ico' });
  });

  it('takes a new cover over an old one', () => {
    const [a] = fusionar([juego({ nombre: 'A', id: 'steam:a', portada: 'nueva.jpg' })], antes, {});
    expect(a).toMatchObject({ portada: 'nueva.jpg', icono: 'a.ico' });
  });
});
