import { expect, it } from 'vitest';

import type { Juego } from '../api/tipos';
import { contarPorTienda } from './conteos';

const juego = (id: string, tienda: string, instalado: boolean): Juego => ({
  id,
  tienda,
  id_tienda: id,
  nombre: id,
  carpeta: null,
  tamano: null,
  ultima_vez: null,
  minutos_tienda: null,
  portada: null,
  fondo: null,
  instalado,
});

it('counts installed and console games per store, all games per store, and installed games overall', () => {
  const juegos = [
    juego('a', 'steam', true),
    juego('b', 'steam', false),
    juego('c', 'epic', false),
    juego('d', 'playstation', false),
    juego('e', 'gog', true),
  ];
  expect(contarPorTienda(juegos, ['gog'])).toEqual({
    cuentas: { steam: 1, playstation: 1 },
    totales: { steam: 2, epic: 1, playstation: 1 },
    total: 1,
  });
});

it('has nothing to count before the library arrives', () => {
  expect(contarPorTienda(null)).toEqual({ cuentas: {}, totales: {}, total: 0 });
});
