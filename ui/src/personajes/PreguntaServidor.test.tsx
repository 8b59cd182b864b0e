import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { emitir, instalarComandos, quitarPuente, type Llamada, type Manejador, type NombreEnCanal } from '../api/pruebas';
import type { SesionAbierta } from '../api/tipos';
import { juego } from '../biblioteca/muestras';
import Aviso from '../shell/Aviso';
import { cerrarAviso } from '../shell/avisos';
import { reiniciarPersonajes, vigilarPersonajes } from './estado';
import PreguntaServidor from './PreguntaServidor';

const DOFUS = juego({ nombre: 'Dofus', tienda: 'ankama', id_tienda: 'dofus' });

const sesion = (parte: Partial<SesionAbierta> = {}): SesionAbierta => ({
  id: 7,
  juego: 'ankama:dofus',
  cerrada: true,
  opciones: [],
  propuesto: null,
  personajes: [
    { nombre: 'Lunara', clase: 'Ocra', segundos: 3_600, sesiones: 1 },
    { nombre: 'Brutus', clase: 'Iop', segundos: 1_800, sesiones: 1 },
  ],
  ...parte,
});

let bajar: () => void = () => {};
beforeEach(() => reiniciarPersonajes());
afterEach(() => {
  act(() => cerrarAviso());
  bajar();
  cleanup();
  quitarPuente();
});

async function abrir(sesiones: SesionAbierta[], comandos: Partial<Record<NombreEnCanal, Manejador>> = {}) {
  let pendientes = sesiones;
  const llamadas = instalarComandos({
    personajes_juegos: () => ({ 'ankama:dofus': [] }),
    personajes_preguntas: () => pendientes,
    personajes_servidores_publicos: () => ({ multi: [], mono: ['Pública'], otros: [] }),
    personajes_asignar: () => {
      pendientes = pendientes.slice(1);
      return null;
    },
    personajes_proponer_servidor: () => true,
    ...comandos,
  });
  bajar = vigilarPersonajes();
  render(
    <>
      <PreguntaServidor juegos={[DOFUS]} />
      <Aviso />
    </>,
  );
  if (sesiones.length > 0) await screen.findByRole('dialog', { name: '¿En qué servidor jugabas?' });
  return llamadas;
}

const guardar = () => screen.getByRole('button', { name: 'Guardar' });
const fila = (clave: string) => document.querySelector(`[data-personaje="${clave}"]`) as HTMLElement;
const enFila = (clave: string) => within(fila(clave));
const asignaciones = (l: Llamada[]) => l.filter((x) => x.c === 'personajes_asignar').map((x) => x.a);
const propuestas = (l: Llamada[]) => l.filter((x) => x.c === 'personajes_proponer_servidor').map((x) => x.a.nombre);

describe('the server question', () => {
  it('says the game, the time and how many sessions wait; the deduced server is chosen for everyone', async () => {
    await abrir([sesion({ propuesto: 'Draconiros', opciones: ['Draconiros', 'Salar'] }), sesion({ id: 8 })]);
    const dialogo = screen.getByRole('dialog');
    expect(dialogo).toHaveTextContent('Dofus · 1 h 30 min · 2 sesiones por asignar');
    expect(dialogo).toHaveTextContent('Por los personajes que ya tienes, parece Draconiros. Confírmalo o elige otro.');
    expect(screen.getByRole('tab', { name: 'Tus servidores' })).toHaveAttribute('aria-selected', 'true');
    expect(screen.getByRole('button', { name: 'Draconiros' })).toHaveAttribute('aria-pressed', 'true');
    expect(fila('Brutus#Iop')).toHaveTextContent('Draconiros');
    expect(guardar()).toBeEnabled();
  });

  it('keeps "Guardar" disabled while a character has neither its own server nor the common one', async () => {
    const llamadas = await abrir([sesion()]);
    expect(screen.getByRole('dialog')).toHaveTextContent('ZidiVur no puede saber el servidor por la ventana del juego.');
    expect(fila('Lunara#Ocra')).toHaveTextContent('Sin elegir');
    expect(guardar()).toBeDisabled();

    // One character gets its own server: the other still has none.
    fireEvent.click(enFila('Brutus#Iop').getByRole('button', { name: 'Otro servidor' }));
    fireEvent.click(enFila('Brutus#Iop').getByRole('tab', { name: 'Otro' }));
    fireEvent.change(enFila('Brutus#Iop').getByPlaceholderText('Nombre del servidor'), { target: { value: '  Mi  Servidor ' } });
    expect(guardar()).toBeDisabled();

    // The common server covers the rest.
    fireEvent.click(screen.getAllByRole('tab', { name: 'Monocuenta' })[0]);
    fireEvent.click(screen.getAllByRole('button', { name: 'Dakal' })[0]);
    expect(guardar()).toBeEnabled();
    await act(async () => fireEvent.click(guardar()));

    expect(asignaciones(llamadas)).toEqual([{ id: 7, juego: 'ankama:dofus', servidores: { 'Lunara#Ocra': 'Dakal', 'Brutus#Iop': 'Mi  Servidor' } }]);
    // Only the unknown name is proposed; the next question is asked (none is left).
    expect(propuestas(llamadas)).toEqual(['Mi  Servidor']);
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('"Igual que los demás" drops a character\'s own choice; a known name typed in another case is not proposed', async () => {
    const llamadas = await abrir([sesion({ propuesto: 'Salar' })]);
    fireEvent.click(enFila('Lunara#Ocra').getByRole('button', { name: 'Otro servidor' }));
    fireEvent.click(enFila('Lunara#Ocra').getByRole('button', { name: 'Imagiro' }));
    expect(fila('Lunara#Ocra')).toHaveTextContent('Imagiro');
    fireEvent.click(enFila('Lunara#Ocra').getByRole('button', { name: 'Igual que los demás' }));
    expect(fila('Lunara#Ocra')).toHaveTextContent('Salar');

    fireEvent.click(screen.getByRole('tab', { name: 'Otro' }));
    fireEvent.change(screen.getByPlaceholderText('Nombre del servidor'), { target: { value: 'pública' } });
    await act(async () => fireEvent.click(guardar()));
    expect(asignaciones(llamadas)[0].servidores).toEqual({ 'Lunara#Ocra': 'pública', 'Brutus#Iop': 'pública' });
    expect(propuestas(llamadas)).toEqual([]);
  });

  it('a failed assignment is a red toast and the question stays', async () => {
    await abrir([sesion({ propuesto: 'Salar' })], {
      personajes_asignar: () => {
        throw 'Esa sesión ya está asignada';
      },
    });
    await act(async () => fireEvent.click(guardar()));
    expect(await screen.findByText('Esa sesión ya está asignada')).toBeInTheDocument();
    expect(screen.getByRole('dialog')).toBeInTheDocument();
  });

  it('"Más tarde" hides it until a positive count or the page asks again', async () => {
    const llamadas = await abrir([sesion()]);
    fireEvent.click(screen.getByRole('button', { name: 'Más tarde' }));
    expect(screen.queryByRole('dialog')).toBeNull();

    await act(async () => emitir('personajes', 0));
    expect(screen.queryByRole('dialog')).toBeNull();
    // The count of 0 still fetched the characters and the sessions again.
    expect(llamadas.filter((l) => l.c === 'personajes_juegos')).toHaveLength(2);

    await act(async () => emitir('personajes', 1));
    expect(await screen.findByRole('dialog')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Más tarde' }));
    await act(async () => window.dispatchEvent(new CustomEvent('corvalen-preguntar-servidor')));
    expect(await screen.findByRole('dialog')).toBeInTheDocument();
  });
});

describe('the next session', () => {
  it('opens on the tab of its own deduced server, with the choices of the one before dropped', async () => {
    await abrir([sesion({ propuesto: 'Salar' }), sesion({ id: 8, propuesto: 'Dakal' })]);
    fireEvent.click(enFila('Lunara#Ocra').getByRole('button', { name: 'Otro servidor' }));
    fireEvent.click(enFila('Lunara#Ocra').getByRole('button', { name: 'Imagiro' }));
    await act(async () => fireEvent.click(guardar()));
    await screen.findByText('Por los personajes que ya tienes, parece Dakal. Confírmalo o elige otro.');
    expect(screen.getByRole('tab', { name: 'Monocuenta' })).toHaveAttribute('aria-selected', 'true');
    expect(screen.getByRole('button', { name: 'Dakal' })).toHaveAttribute('aria-pressed', 'true');
    expect(fila('Lunara#Ocra')).toHaveTextContent('Dakal');
  });

  it('opens on the tab of a deduced server that only the public lists know', async () => {
    await abrir([sesion({ propuesto: 'Pública' })]);
    expect(screen.getByRole('tab', { name: 'Monocuenta' })).toHaveAttribute('aria-selected', 'true');
    expect(screen.getByRole('button', { name: 'Pública' })).toHaveAttribute('aria-pressed', 'true');
  });
});
