import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';

import { instalarComandos, quitarPuente, type Manejador, type NombreEnCanal } from '../api/pruebas';
import BordesVentana from './BordesVentana';
import ControlesVentana from './ControlesVentana';
import { avisoActual, cerrarAviso } from '../shell/avisos';
import { alternarMaximizar, estaMaximizada, minimizarVentana, mostrarVentana, pantallaCompleta } from './ventana';

type Tabla = Partial<Record<NombreEnCanal, Manejador>>;
const instalar = instalarComandos;
const nombres = (llamadas: { c: string }[]) => llamadas.map((l) => l.c);

const fallar = (texto: string) => () => {
  throw new Error(texto);
};

afterEach(() => {
  cerrarAviso();
  cleanup();
  quitarPuente();
  document.documentElement.classList.remove('maximizada');
});

describe('window helpers', () => {
  it('show the window unminimised, shown and focused, in that order', async () => {
    const llamadas = instalar({
      'plataforma:ventana_desminimizar': () => null,
      'plataforma:ventana_mostrar': () => null,
      'plataforma:ventana_enfocar': () => null,
      'plataforma:ventana_minimizar': () => null,
    });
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

  it.each<{ caso: string; tabla: Tabla; hacer: () => Promise<unknown>; aviso: string; llamadas: string[] }>([
    {
      caso: 'a failed unminimise stops the showing and is told',
      tabla: { 'plataforma:ventana_desminimizar': fallar('Sin ventana'), 'plataforma:ventana_mostrar': () => null },
      hacer: mostrarVentana,
      aviso: 'Sin ventana',
      llamadas: ['plataforma:ventana_desminimizar'],
    },
    {
      caso: 'a failed maximise is told',
      tabla: { 'plataforma:ventana_alternar_maximizar': fallar('Operación no permitida en esta ventana: ventana_alternar_maximizar') },
      hacer: alternarMaximizar,
      aviso: 'Operación no permitida en esta ventana: ventana_alternar_maximizar',
      llamadas: ['plataforma:ventana_alternar_maximizar'],
    },
    {
      caso: 'full screen fails both ways: the command says why',
      tabla: { ventana_pantalla_completa: fallar('No se pudo guardar el estado'), 'plataforma:ventana_pantalla_completa': fallar('otra') },
      hacer: () => pantallaCompleta(true),
      aviso: 'No se pudo guardar el estado',
      llamadas: ['ventana_pantalla_completa', 'plataforma:ventana_pantalla_completa'],
    },
  ])('$caso', async ({ tabla, hacer, aviso, llamadas }) => {
    const hechas = instalar(tabla);
    await expect(hacer()).resolves.toBeUndefined();
    expect(avisoActual()).toMatchObject({ texto: aviso, color: '#ff4d5e' });
    expect(nombres(hechas)).toEqual(llamadas);
  });

  it('full screen by the window alone when the command fails is no failure to tell', async () => {
    instalar({ ventana_pantalla_completa: fallar('No se pudo guardar el estado'), 'plataforma:ventana_pantalla_completa': () => null });
    await pantallaCompleta(true);
    expect(avisoActual()).toBeNull();
  });

  it('a maximised state that cannot be read reads as not maximised, without a toast', async () => {
    instalar({ 'plataforma:ventana_esta_maximizada': fallar('Sin ventana') });
    await expect(estaMaximizada()).resolves.toBe(false);
    expect(avisoActual()).toBeNull();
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
