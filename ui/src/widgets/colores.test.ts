import { expect, it } from 'vitest';

import { colorNombre, colorPuntuacion } from './colores';

it.each([
  { puntuacion: 100, color: '#2ee6a0' },
  { puntuacion: 75, color: '#2ee6a0' },
  { puntuacion: 74.9, color: '#ffd23f' },
  { puntuacion: 50, color: '#ffd23f' },
  { puntuacion: 49, color: '#ff4d5e' },
  { puntuacion: 0, color: '#ff4d5e' },
])('a score of $puntuacion is $color', ({ puntuacion, color }) => {
  expect(colorPuntuacion(puntuacion)).toBe(color);
});

it.each([
  // h = 0 picks the first colour.
  { texto: '', color: '#ff3b3b' },
  // "A" = 65, 65 mod 8 = 1.
  { texto: 'A', color: '#ff9000' },
  // "ab": 97 × 31 + 98 = 3105, mod 8 = 1.
  { texto: 'ab', color: '#ff9000' },
  // A code point above the 16-bit range counts once: 128512 mod 8 = 0.
  { texto: '😀', color: '#ff3b3b' },
  // Long names wrap at 2^32 instead of losing precision.
  { texto: 'Counter-Strike 2: la edición más larga que se pueda imaginar', color: colorRef('Counter-Strike 2: la edición más larga que se pueda imaginar') },
])('the name colour of "$texto" is $color', ({ texto, color }) => {
  expect(colorNombre(texto)).toBe(color);
});

// An independent reference in BigInt arithmetic, for the long name.
function colorRef(texto: string): string {
  let h = 0n;
  for (const c of texto) h = (h * 31n + BigInt(c.codePointAt(0)!)) % 2n ** 32n;
  return ['#ff3b3b', '#ff9000', '#ffd23f', '#2ee6a0', '#1de9d0', '#3d9bff', '#b06bff', '#ff5fb8'][Number(h % 8n)];
}
