import { expect, it } from 'vitest';

import { fraccionAnillo } from './Anillo';

it.each([
  { valor: 0.4, fraccion: 0.4 },
  { valor: 1.7, fraccion: 1 },
  { valor: -0.2, fraccion: 0 },
  { valor: Number.NaN, fraccion: 0 },
  { valor: '0.5', fraccion: 0 },
  { valor: undefined, fraccion: 0 },
])('a ring gauge of $valor is filled to $fraccion', ({ valor, fraccion }) => {
  expect(fraccionAnillo(valor)).toBe(fraccion);
});
