import { afterEach, describe, expect, it } from 'vitest';

import { cargarTablas, fijarIdioma } from '../i18n/traducir';
import { COLOR_TIENDA_DESCONOCIDA, TAGS_TIENDAS, ordenTiendas, tienda } from './tiendas';

afterEach(() => fijarIdioma('es'));

describe('tienda', () => {
  it.each([
    { tag: 'steam', nombre: 'Steam', color: '#66c0f4', consola: false },
    { tag: 'nintendo', nombre: 'Nintendo', color: '#ff3b4e', consola: true },
    { tag: 'sinlauncher', nombre: 'Sin launcher', color: '#ffd23f', consola: false },
    // Tags the table leaves out show as themselves, in grey.
    { tag: 'manual', nombre: 'manual', color: COLOR_TIENDA_DESCONOCIDA, consola: false },
    { tag: 'sueltos', nombre: 'sueltos', color: COLOR_TIENDA_DESCONOCIDA, consola: false },
  ])('$tag is $nombre in $color', ({ tag, ...esperado }) => {
    expect(tienda(tag)).toEqual({ tag, ...esperado });
  });

  it('translates only "Sin launcher", not the brands', async () => {
    fijarIdioma('en');
    await cargarTablas('en');
    expect([tienda('sinlauncher').nombre, tienda('epic').nombre]).toEqual(['No launcher', 'Epic Games']);
  });
});

describe('ordenTiendas', () => {
  it('puts the big four first, then more installed, then more games, consoles and no-launcher last', () => {
    const orden = ordenTiendas(
      null,
      { gog: 3, lutris: 9, sinlauncher: 50, nintendo: 40, ea: 3 },
      { gog: 3, ea: 8, lutris: 9, sinlauncher: 50, nintendo: 40, playstation: 2 },
    );
    expect(orden).toEqual([
      'steam', 'epic', 'ubisoft', 'ankama',
      'lutris', 'ea', 'gog',
      // Nothing installed and no games: the table's order.
      'battlenet', 'rockstar', 'xbox', 'amazon', 'riot', 'humble', 'itch', 'hoyoplay', 'wargaming', 'gameforge',
      'nintendo', 'playstation',
      'sinlauncher',
    ]);
  });

  it.each([
    { caso: 'no saved order', guardado: undefined, primeras: ['steam', 'epic'] },
    { caso: 'an empty saved order', guardado: [], primeras: ['steam', 'epic'] },
    { caso: 'a saved order', guardado: ['gog', 'sinlauncher', 'steam'], primeras: ['gog', 'sinlauncher', 'steam', 'epic'] },
    // Tags of stores that no longer exist are dropped, and a repeated tag counts once.
    { caso: 'stale and repeated tags', guardado: ['origin', 'gog', 'gog'], primeras: ['gog', 'steam'] },
  ])('with $caso, lists every store once', ({ guardado, primeras }) => {
    const orden = ordenTiendas(guardado, {}, {});
    expect(orden.slice(0, primeras.length)).toEqual(primeras);
    expect([...orden].sort()).toEqual([...TAGS_TIENDAS].sort());
  });
});
