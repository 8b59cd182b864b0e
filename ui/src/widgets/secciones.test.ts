import { expect, it } from 'vitest';

import { ordenarSecciones } from './secciones';

const claves = (guardado?: string[]) => ordenarSecciones(guardado).map((s) => s.clave);

it.each([
  {
    caso: 'no saved order keeps the default',
    guardado: undefined,
    orden: ['biblioteca', 'recientes', 'mias', 'saveqor', 'bench', 'aim', 'replay', 'loot', 'hud', 'estadisticas', 'chat', 'caja'],
  },
  {
    caso: 'saved keys come first, unknown and repeated ones are dropped, the rest follow in default order',
    guardado: ['caja', 'viejo', 'aim', 'caja'],
    orden: ['caja', 'aim', 'biblioteca', 'recientes', 'mias', 'saveqor', 'bench', 'replay', 'loot', 'hud', 'estadisticas', 'chat'],
  },
])('$caso', ({ guardado, orden }) => {
  expect(claves(guardado)).toEqual(orden);
});
