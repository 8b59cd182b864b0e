// The on-screen keyboard's layout and moves, apart from drawing.
import type { Accion } from './entrada';

export const FILAS_TECLADO = ['1234567890', 'QWERTYUIOP', 'ASDFGHJKLÑ', "ZXCVBNM-'."].map((f) => [...f]);
export type TeclaEspecial = 'espacio' | 'borrar' | 'listo';
export const ABAJO: readonly { tecla: TeclaEspecial; ancho: number }[] = [
  { tecla: 'espacio', ancho: 4 },
  { tecla: 'borrar', ancho: 3 },
  { tecla: 'listo', ancho: 3 },
];
const ULTIMA = FILAS_TECLADO.length; // the bottom row's index

export interface Cursor {
  fila: number;
  col: number;
}

export const CURSOR_INICIAL: Cursor = { fila: 1, col: 0 };

export function teclaEn(c: Cursor): string | TeclaEspecial {
  return c.fila === ULTIMA ? ABAJO[c.col].tecla : FILAS_TECLADO[c.fila][c.col];
}

export function moverCursor(c: Cursor, d: Accion): Cursor {
  const largo = c.fila === ULTIMA ? ABAJO.length : FILAS_TECLADO[c.fila].length;
  switch (d) {
    case 'izquierda':
      return { ...c, col: (c.col - 1 + largo) % largo };
    case 'derecha':
      return { ...c, col: (c.col + 1) % largo };
    case 'arriba':
      if (c.fila === ULTIMA) return { fila: ULTIMA - 1, col: Math.min(9, [1, 5, 8][c.col]) };
      return c.fila > 0 ? { ...c, fila: c.fila - 1 } : c;
    case 'abajo':
      if (c.fila === ULTIMA) return c;
      if (c.fila === ULTIMA - 1) return { fila: ULTIMA, col: c.col <= 3 ? 0 : c.col <= 6 ? 1 : 2 };
      return { ...c, fila: c.fila + 1 };
    default:
      return c;
  }
}

// What a key does to the search text: letters go in lower case, a space never starts it.
export function escribir(texto: string, tecla: string | TeclaEspecial): string {
  if (tecla === 'borrar') return [...texto].slice(0, -1).join('');
  if (tecla === 'listo') return texto;
  const c = tecla === 'espacio' ? ' ' : tecla.toLowerCase();
  if (c === ' ' && texto === '') return texto;
  return texto + c;
}
