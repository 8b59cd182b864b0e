import '@testing-library/jest-dom/vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';

import type { JuegoDecorado } from '../biblioteca/listado';
import ListaJuegos from './ListaJuegos';

afterEach(cleanup);

const juego = (id: string, nombre: string) => ({ id, nombre, tienda: 'steam' }) as unknown as JuegoDecorado;
const biblioteca = [juego('s:3', 'Portal 2'), juego('s:1', 'Hades'), juego('s:2', 'portal')];
const nombres = () => screen.getAllByRole('checkbox').map((c) => c.querySelector('.flex-1')!.textContent);

it('lists the games by name, narrows them by a search that ignores case and spaces, and reports each toggle', () => {
  const alMarcar = vi.fn();
  render(<ListaJuegos biblioteca={biblioteca} elegidos={['s:2']} alMarcar={alMarcar} />);
  expect(nombres()).toEqual(['Hades', 'portal', 'Portal 2']);

  fireEvent.change(screen.getByRole('textbox'), { target: { value: '  PORTAL ' } });
  expect(nombres()).toEqual(['portal', 'Portal 2']);
  const [marcado, libre] = screen.getAllByRole('checkbox');
  expect(marcado).toHaveAttribute('aria-checked', 'true');
  expect(libre).toHaveAttribute('aria-checked', 'false');

  fireEvent.click(marcado);
  fireEvent.click(libre);
  expect(alMarcar.mock.calls).toEqual([
    ['s:2', false],
    ['s:3', true],
  ]);
});
