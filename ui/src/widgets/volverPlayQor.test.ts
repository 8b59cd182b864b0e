import { beforeEach, expect, it } from 'vitest';

import { borrarVuelta, guardarVuelta, leerVuelta } from './volverPlayQor';

const HORA = 3_600_000;

beforeEach(() => localStorage.clear());

it.each([
  { edad: 0, leida: true },
  { edad: 23 * HORA, leida: true },
  { edad: 24 * HORA, leida: false },
])('a marker $edad ms old is read back: $leida', ({ edad, leida }) => {
  guardarVuelta({ seccion: 'biblioteca' }, 1_000_000_000_000);
  expect(leerVuelta(1_000_000_000_000 + edad)).toEqual(leida ? { seccion: 'biblioteca', hora: 1_000_000_000_000 } : null);
});

it('is gone once removed, and a broken one reads as none', () => {
  guardarVuelta({ seccion: 'jugados' });
  borrarVuelta();
  expect(leerVuelta()).toBeNull();
  localStorage.setItem('volverPlayQor', '{roto');
  expect(leerVuelta()).toBeNull();
});
