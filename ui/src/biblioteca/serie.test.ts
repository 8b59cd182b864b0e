import { describe, expect, it } from 'vitest';

import { ordenarPorSerie, serieDe } from './serie';

const comparar = new Intl.Collator('es', { sensitivity: 'base' }).compare;
const juegos = (...nombres: string[]) => nombres.map((nombre, i) => ({ id: `j${i}`, nombre }));
const ordenados = (nombres: string[], fechas: Record<string, number> = {}) =>
  ordenarPorSerie(juegos(...nombres), fechas, comparar).map((j) => j.nombre);

describe('serieDe', () => {
  it.each([
    { nombre: 'Final Fantasy VII', clave: 'final fantasy', numero: 7 },
    { nombre: 'Final Fantasy X', clave: 'final fantasy', numero: 10 },
    { nombre: 'Final Fantasy: Crystal Chronicles', clave: 'final fantasy', numero: 0 },
    { nombre: 'The Witcher 3: Wild Hunt', clave: 'witcher', numero: 3 },
    // A year is no instalment, but it still ends the key.
    { nombre: 'Anno 2070', clave: 'anno', numero: 0 },
    { nombre: 'Anno 1800', clave: 'anno', numero: 1800 },
    { nombre: 'Tom Clancy’s Rainbow Six® Siege', clave: 'tom clancys', numero: 0 },
    { nombre: 'Half-Life 2', clave: 'halflife', numero: 2 },
    { nombre: 'Grand_Theft_Auto V', clave: 'grand theft', numero: 5 },
    { nombre: 'Dark Souls - Remastered', clave: 'dark souls', numero: 0 },
    { nombre: 'La Tierra Media', clave: 'tierra media', numero: 0 },
    // A name that starts with a number has no series.
    { nombre: '7 Days to Die', clave: '', numero: 7 },
    { nombre: 'XCOM 2', clave: 'xcom', numero: 2 },
    { nombre: 'Civilization XVI', clave: 'civilization xvi', numero: 0 },
  ])('$nombre: «$clave», $numero', ({ nombre, clave, numero }) => {
    expect(serieDe(nombre)).toEqual({ clave, numero });
  });
});

describe('ordenarPorSerie', () => {
  it('keeps a series together, the game without a number first, then by number', () => {
    expect(ordenados(['Final Fantasy X', 'Fallout 4', 'Final Fantasy VII', 'Firewatch', 'Final Fantasy: Crystal Chronicles'])).toEqual([
      'Fallout 4',
      'Final Fantasy: Crystal Chronicles',
      'Final Fantasy VII',
      'Final Fantasy X',
      'Firewatch',
    ]);
  });

  it('orders a series by release date when both dates are known', () => {
    const fechas = { j0: 300, j1: 100, j2: 200 };
    expect(ordenados(['Final Fantasy X', 'Final Fantasy VII', 'Final Fantasy: Crystal Chronicles'], fechas)).toEqual([
      'Final Fantasy VII',
      'Final Fantasy: Crystal Chronicles',
      'Final Fantasy X',
    ]);
  });

  it('joins a longer key to a game whose whole key is its first word', () => {
    // "Portal Revolution" sorts after "Portal 2" by series, though "Portal R…" < "Portalx" by name.
    expect(ordenados(['Portal Revolution', 'Portal 2', 'Portal', 'Portalx'])).toEqual([
      'Portal',
      'Portal Revolution',
      'Portal 2',
      'Portalx',
    ]);
  });

  it('places a series at its first name, ignoring case and accents', () => {
    expect(ordenados(['Zelda', 'Ábzu', 'anno 2070', 'Anno 1800', 'Baba Is You'])).toEqual([
      'Ábzu',
      'anno 2070',
      'Anno 1800',
      'Baba Is You',
      'Zelda',
    ]);
  });
});
