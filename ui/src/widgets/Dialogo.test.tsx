import '@testing-library/jest-dom/vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, expect, it, vi } from 'vitest';

import Dialogo from './Dialogo';

afterEach(cleanup);

// A dialog that opens a second one over itself, as the options open the suggestions.
function DosDialogos({ interiorSinCierre = false }: { interiorSinCierre?: boolean }) {
  const [exterior, setExterior] = useState(true);
  const [interior, setInterior] = useState(true);
  return (
    <>
      <Dialogo abierto={exterior} alCerrar={() => setExterior(false)} titulo="Opciones">
        <p>contenido</p>
      </Dialogo>
      <Dialogo abierto={interior} alCerrar={interiorSinCierre ? undefined : () => setInterior(false)} titulo="Sugerencias" />
    </>
  );
}

const abiertos = () => screen.queryAllByRole('dialog').map((d) => d.querySelector('h2')!.textContent);

it('closes only the top dialog on each Escape', () => {
  render(<DosDialogos />);
  expect(abiertos()).toEqual(['Opciones', 'Sugerencias']);

  fireEvent.keyDown(document.body, { key: 'Escape' });
  expect(abiertos()).toEqual(['Opciones']);

  fireEvent.keyDown(document.body, { key: 'Escape' });
  expect(abiertos()).toEqual([]);
});

it('keeps the lower dialog open when the top one cannot be closed', () => {
  render(<DosDialogos interiorSinCierre />);
  fireEvent.keyDown(document.body, { key: 'Escape' });
  expect(abiertos()).toEqual(['Opciones', 'Sugerencias']);
});

it('keeps Escape from the page while a dialog is open, and gives it back once none is', () => {
  const pagina = vi.fn();
  window.addEventListener('keydown', pagina);
  const { rerender } = render(<Dialogo alCerrar={() => {}} titulo="Uno" />);
  fireEvent.keyDown(document.body, { key: 'Escape' });
  expect(pagina).not.toHaveBeenCalled();

  rerender(<Dialogo abierto={false} alCerrar={() => {}} titulo="Uno" />);
  fireEvent.keyDown(document.body, { key: 'Escape' });
  expect(pagina).toHaveBeenCalledOnce();
  window.removeEventListener('keydown', pagina);
});

it.each([
  { caso: 'closes', cerrarConFondo: true, llamadas: 1 },
  { caso: 'does not close', cerrarConFondo: false, llamadas: 0 },
])('a press on the backdrop $caso with cerrarConFondo $cerrarConFondo', ({ cerrarConFondo, llamadas }) => {
  const alCerrar = vi.fn();
  render(<Dialogo alCerrar={alCerrar} cerrarConFondo={cerrarConFondo} titulo="Uno" />);
  const dialogo = screen.getByRole('dialog', { name: 'Uno' });

  fireEvent.mouseDown(dialogo); // inside the panel: never a close
  fireEvent.mouseDown(dialogo.parentElement!);

  expect(alCerrar).toHaveBeenCalledTimes(llamadas);
});

it('offers a close button only when it can be closed', () => {
  const alCerrar = vi.fn();
  const { rerender } = render(<Dialogo alCerrar={alCerrar} titulo="Uno" subtitulo="Dos" pie={<button>Vale</button>} />);
  fireEvent.click(screen.getByRole('button', { name: 'Cerrar' }));
  expect(alCerrar).toHaveBeenCalledOnce();
  expect(screen.getByText('Dos')).toBeVisible();

  rerender(<Dialogo titulo="Uno" />);
  expect(screen.queryByRole('button', { name: 'Cerrar' })).toBeNull();
});
