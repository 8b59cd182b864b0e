import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';

import { instalarComandos, quitarPuente, type Manejador } from '../api/pruebas';
import BordesVentana from './BordesVentana';
import ControlesVentana from './ControlesVentana';
import { minimizarVentana, mostrarVentana, pantallaCompleta } from './ventana';

type Tabla = Record<string, Manejador>;
const instalar = (tabla: Tabla) => instalarComandos(tabla as Parameters<typeof instalarComandos>[0]);
const nombres = (llamadas: { c: string }[]) => llamadas.map((l) => l.c);

afterEach(() => {
  cleanup();
  quitarPuente();
  document.documentElement.classList.remove('maximizada');
});

describe('window helpers', () => {
  it('show the window unminimised, shown and focused, in that order', async () => {
    const llamadas = instalar({ 'plataforma:ventana_desminimizar': () => null, 'plataforma:ventana_mostrar': () => null, 'plataforma:ventana_enfocar': () => null });
    await mostrarVentana();
    await minimizarVentana();
    expect(nombres(llamadas)).toEqual([
      'plataforma:ventana_desminimizar',
      'plataforma:ventana_mostrar',
      'plataforma:ventana_enfocar',
      'plataforma:ventana_minimizar',
    ]);
  });

  it.each<{ caso: string; tabla: Tabla; esperado: string[] }>([
    { caso: 'the command works', tabla: { ventana_pantalla_completa: () => null }, esperado: ['ventana_pantalla_completa'] },
    { caso: 'the command fails', tabla: {}, esperado: ['ventana_pantalla_completa', 'plataforma:ventana_pantalla_completa'] },
  ])('full screen when $caso', async ({ tabla, esperado }) => {
    const llamadas = instalar(tabla);
    await pantallaCompleta(true);
    expect(llamadas).toEqual(esperado.map((c) => ({ c, a: { activa: true } })));
  });

  it('do nothing outside the application', async () => {
    await expect(Promise.all([mostrarVentana(), minimizarVentana(), pantallaCompleta(false)])).resolves.toBeTruthy();
  });
});

describe('window controls', () => {
  it('follow the maximised state and mirror it on the root element', async () => {
    let maximizada = false;
    const llamadas = instalar({ 'plataforma:ventana_esta_maximizada': () => maximizada, 'plataforma:ventana_alternar_maximizar': () => null });
    render(<ControlesVentana />);
    fireEvent.click(await screen.findByRole('button', { name: 'Maximizar' }));
    expect(nombres(llamadas)).toContain('plataforma:ventana_alternar_maximizar');

    maximizada = true;
    act(() => void window.dispatchEvent(new Event('resize')));
    expect(await screen.findByRole('button', { name: 'Restaurar tamaño' })).toBeVisible();
    expect(document.documentElement).toHaveClass('maximizada');
  });

  it.each([
    { boton: 'Minimizar', comando: 'plataforma:ventana_minimizar' },
    { boton: 'Cerrar', comando: 'plataforma:ventana_cerrar' },
  ])('"$boton" sends $comando', async ({ boton, comando }) => {
    const llamadas = instalar({ [comando]: () => null });
    render(<ControlesVentana />);
    fireEvent.click(screen.getByRole('button', { name: boton }));
    await act(async () => {});
    expect(nombres(llamadas)).toContain(comando);
  });

  it('the update button is there only with an action, and busy while it runs', async () => {
    instalar({});
    const { rerender } = render(<ControlesVentana />);
    expect(screen.queryByRole('button', { name: 'Actualizar' })).toBeNull();

    let terminar = () => {};
    rerender(<ControlesVentana alActualizar={() => new Promise<void>((r) => (terminar = r))} />);
    fireEvent.click(screen.getByRole('button', { name: 'Actualizar' }));
    expect(screen.getByRole('button', { name: 'Actualizar' })).toBeDisabled();
    await act(async () => terminar());
    expect(screen.getByRole('button', { name: 'Actualizar' })).toBeEnabled();
  });
});

it('a press on a resize border starts resizing in its direction, with the primary button only', async () => {
  const llamadas = instalar({ 'plataforma:ventana_redimensionar_arrastrando': () => null });
  const { container } = render(<BordesVentana bordes={['sureste', 'oeste']} />);
  const [sureste, oeste] = container.querySelectorAll('.borde-redimension');
  fireEvent.mouseDown(oeste, { button: 2 });
  fireEvent.mouseDown(sureste, { button: 0 });
  await act(async () => {});
  expect(llamadas).toEqual([{ c: 'plataforma:ventana_redimensionar_arrastrando', a: { borde: 'sureste' } }]);
});
