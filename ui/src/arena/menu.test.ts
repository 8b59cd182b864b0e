import { describe, expect, it } from 'vitest';

import type { Ajuste } from '../biblioteca/detalle/graficos/reglas';
import { ajustesEditables, opcionesGrafico, pasoOpcion, pulsarConfirmando } from './menu';
import { CURSOR_INICIAL, escribir, moverCursor, teclaEn, type Cursor } from './teclado';

const ajuste = (a: Partial<Ajuste>): Ajuste => ({
  clave: 'k',
  nombre: 'K',
  grupo: 'G',
  tipo: 'numero',
  valor: '1',
  opciones: [],
  min: null,
  max: null,
  paso: null,
  principal: false,
  pantalla: false,
  interno: false,
  ...a,
});

describe('the side menu rules', () => {
  const OPC = [
    ['a', 'A'],
    ['b', 'B'],
    ['c', 'C'],
  ] as const;
  it.each([
    { actual: 'a', paso: 1, sale: 'b' },
    { actual: 'c', paso: 1, sale: 'a' },
    { actual: 'a', paso: -1, sale: 'c' },
    { actual: 'zz', paso: 1, sale: 'a' },
    { actual: undefined, paso: -1, sale: 'c' },
  ] as const)('a choice at $actual stepped $paso is $sale', ({ actual, paso, sale }) => {
    expect(pasoOpcion(OPC, actual, paso)).toBe(sale);
  });

  it.each([
    { caso: 'first press asks', pendiente: null, ahora: 1000, ejecuta: false, queda: { id: 'x', desde: 1000 } },
    { caso: 'second press within 350 ms is ignored', pendiente: { id: 'x', desde: 1000 }, ahora: 1349, ejecuta: false, queda: { id: 'x', desde: 1000 } },
    { caso: 'second press after 350 ms runs', pendiente: { id: 'x', desde: 1000 }, ahora: 1350, ejecuta: true, queda: null },
    { caso: 'a question 10 s old asks again', pendiente: { id: 'x', desde: 1000 }, ahora: 11_000, ejecuta: false, queda: { id: 'x', desde: 11_000 } },
    { caso: 'another entry’s question asks anew', pendiente: { id: 'y', desde: 1000 }, ahora: 2000, ejecuta: false, queda: { id: 'x', desde: 2000 } },
  ])('$caso', ({ pendiente, ahora, ejecuta, queda }) => {
    expect(pulsarConfirmando({ id: 'x', confirmar: '¿Seguro?' }, pendiente, ahora)).toEqual({ ejecutar: ejecuta, pendiente: queda });
  });

  it('an entry without a question runs at once', () => {
    expect(pulsarConfirmando({ id: 'x' }, null, 0)).toEqual({ ejecutar: true, pendiente: null });
  });

  it.each([
    { caso: 'a range by its step, current value added and sorted', a: { min: 0, max: 1, paso: 0.25, valor: '0.3' }, valores: ['0', '0.25', '0.3', '0.5', '0.75', '1'] },
    { caso: 'no step means 1, rounded to 3 decimals', a: { min: 0.1, max: 3, valor: '2.1' }, valores: ['0.1', '1.1', '2.1'] },
    { caso: 'over 400 steps: no choice', a: { min: 0, max: 1000, paso: 1 }, valores: null },
    { caso: 'a list uses its options', a: { tipo: 'lista', opciones: [['0', 'Bajo'], ['1', 'Alto']] as [string, string][] }, valores: ['0', '1'] },
    { caso: 'no options: left out', a: { tipo: 'lista' }, valores: null },
  ])('$caso', ({ a, valores }) => {
    expect(opcionesGrafico(ajuste(a))?.map(([v]) => v) ?? null).toEqual(valores);
  });

  it('lists main settings first and drops those it cannot offer', () => {
    const l = ajustesEditables([
      ajuste({ clave: 'a', tipo: 'lista', opciones: [['1', 'x']] }),
      ajuste({ clave: 'b', tipo: 'numero', min: 0, max: 1000 }),
      ajuste({ clave: 'c', tipo: 'si_no', principal: true }),
    ]);
    expect(l.map((a) => a.clave)).toEqual(['c', 'a']);
  });
});

describe('the on-screen keyboard', () => {
  const c = (fila: number, col: number): Cursor => ({ fila, col });
  it.each([
    { desde: CURSOR_INICIAL, d: 'izquierda', hasta: c(1, 9), caso: 'wraps left' },
    { desde: c(1, 9), d: 'derecha', hasta: c(1, 0), caso: 'wraps right' },
    { desde: c(3, 3), d: 'abajo', hasta: c(4, 0), caso: 'columns 0–3 go down to Espacio' },
    { desde: c(3, 6), d: 'abajo', hasta: c(4, 1), caso: 'columns 4–6 go down to Borrar' },
    { desde: c(3, 7), d: 'abajo', hasta: c(4, 2), caso: 'columns 7 on go down to Listo' },
    { desde: c(4, 0), d: 'arriba', hasta: c(3, 1), caso: 'up from Espacio' },
    { desde: c(4, 1), d: 'arriba', hasta: c(3, 5), caso: 'up from Borrar' },
    { desde: c(4, 2), d: 'arriba', hasta: c(3, 8), caso: 'up from Listo' },
    { desde: c(4, 2), d: 'derecha', hasta: c(4, 0), caso: 'the bottom row wraps' },
    { desde: c(0, 4), d: 'arriba', hasta: c(0, 4), caso: 'the top row stays' },
  ] as const)('$caso', ({ desde, d, hasta }) => {
    expect(moverCursor(desde, d)).toEqual(hasta);
  });

  it.each([
    { texto: '', tecla: 'espacio', sale: '' },
    { texto: 'a', tecla: 'espacio', sale: 'a ' },
    { texto: 'ab', tecla: 'Ñ', sale: 'abñ' },
    { texto: 'ab', tecla: 'borrar', sale: 'a' },
    { texto: '', tecla: 'borrar', sale: '' },
  ])('$tecla on «$texto» gives «$sale»', ({ texto, tecla, sale }) => {
    expect(escribir(texto, tecla)).toBe(sale);
  });

  it('starts on Q', () => {
    expect(teclaEn(CURSOR_INICIAL)).toBe('Q');
  });
});
