import '@testing-library/jest-dom/vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';

import DialogoCambios from './DialogoCambios';
import { useNavegacion, type CambiosSinGuardar } from './navegacion';

afterEach(cleanup);

// The shell's view switch with its question, and buttons standing in for the side bar and the editor.
function Marco({ cambios }: { cambios: CambiosSinGuardar | null }) {
  const nav = useNavegacion({ vista: 'hud', filtroTienda: null });
  return (
    <>
      <h1>{`${nav.vista}${nav.filtroTienda ? `:${nav.filtroTienda}` : ''}`}</h1>
      <button onClick={() => nav.registrarCambios(cambios)}>editar</button>
      <button onClick={() => nav.irA('biblioteca', 'gog')}>GOG</button>
      <button onClick={() => nav.irA('bench')}>BenchQor</button>
      {nav.pregunta && (
        <DialogoCambios pregunta={nav.pregunta} alGuardar={nav.guardarYSalir} alSalir={nav.salirSinGuardar} alSeguir={nav.seguirAqui} />
      )}
    </>
  );
}

const vista = () => screen.getByRole('heading', { level: 1 }).textContent;
const pulsar = (nombre: string) => fireEvent.click(screen.getByRole('button', { name: nombre }));

it('leaves the editor at once when nothing is unsaved', () => {
  render(<Marco cambios={null} />);
  pulsar('GOG');
  expect(vista()).toBe('biblioteca:gog');
  expect(screen.queryByRole('dialog')).toBeNull();
});

const guardado = () => true;

it.each<{ cambios: CambiosSinGuardar; subtitulo: string }>([
  { cambios: { mirilla: guardado, hud: guardado }, subtitulo: 'Has cambiado la mirilla y el HUD sin guardar.' },
  { cambios: { hud: guardado }, subtitulo: 'Has cambiado el HUD sin guardar.' },
  { cambios: { mirilla: guardado }, subtitulo: 'Has cambiado la mirilla sin guardar.' },
])('asks before leaving: $subtitulo', ({ cambios, subtitulo }) => {
  render(<Marco cambios={cambios} />);
  pulsar('editar');
  pulsar('GOG');
  expect(vista()).toBe('hud');
  expect(screen.getByRole('dialog', { name: '¿Guardar los cambios?' })).toHaveTextContent(subtitulo);
});

it('"Guardar y aplicar" saves both and then goes where the user asked', async () => {
  const mirilla = vi.fn(() => true);
  const hud = vi.fn(() => Promise.resolve(true));
  render(<Marco cambios={{ mirilla, hud }} />);
  pulsar('editar');
  pulsar('GOG');
  pulsar('Guardar y aplicar');
  await screen.findByText('biblioteca:gog');
  expect([mirilla.mock.calls.length, hud.mock.calls.length]).toEqual([1, 1]);
  expect(screen.queryByRole('dialog')).toBeNull();
});

it.each([
  { caso: 'answers false', guardar: () => false },
  { caso: 'fails', guardar: () => Promise.reject(new Error('disco lleno')) },
])('a save that $caso keeps the user in the editor', async ({ guardar }) => {
  render(<Marco cambios={{ hud: guardar }} />);
  pulsar('editar');
  pulsar('BenchQor');
  pulsar('Guardar y aplicar');
  await vi.waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  expect(vista()).toBe('hud');
});

it('"Salir sin guardar" forgets the changes: the next change does not ask', () => {
  render(<Marco cambios={{ mirilla: () => true }} />);
  pulsar('editar');
  pulsar('BenchQor');
  pulsar('Salir sin guardar');
  expect(vista()).toBe('bench');
  pulsar('GOG');
  expect(vista()).toBe('biblioteca:gog');
});

it('closing the question stays in the editor with the changes still registered', () => {
  render(<Marco cambios={{ mirilla: () => true }} />);
  pulsar('editar');
  pulsar('BenchQor');
  fireEvent.keyDown(document.body, { key: 'Escape' });
  expect(vista()).toBe('hud');
  pulsar('BenchQor');
  expect(screen.getByRole('dialog')).toBeVisible();
});
