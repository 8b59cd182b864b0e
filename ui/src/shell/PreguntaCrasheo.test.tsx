// The crash follow-up against a fake native side: the notice after a copy made on an abnormal exit, the look at
// the game, and the question once that play ends, with the restore of the pinned copy.
import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { emitir, instalarComandos, quitarPuente } from '../api/pruebas';
import type { JuegoDecorado } from '../biblioteca/listado';
import { juego } from '../biblioteca/muestras';
import { cargarTablas, fijarIdioma } from '../i18n/traducir';
import { avisoActual, cerrarAviso, COLOR } from './avisos';
import PreguntaCrasheo, { leerCrasheo } from './PreguntaCrasheo';

afterEach(() => {
  act(() => cerrarAviso());
  cleanup();
  quitarPuente();
  fijarIdioma('es');
});

const hades = (jugando: boolean): JuegoDecorado => ({ ...juego({ nombre: 'Hades', id: 'steam:hades' }), segundos: 0, jugando });

function dibujar(jugandoHades = false, otroJugando = false) {
  const alLanzar = vi.fn();
  const vista = render(<PreguntaCrasheo juegos={[hades(jugandoHades)]} jugando={jugandoHades || otroJugando} alLanzar={alLanzar} />);
  const cambiar = (jugando: boolean, otro = false) =>
    vista.rerender(<PreguntaCrasheo juegos={[hades(jugando)]} jugando={jugando || otro} alLanzar={alLanzar} />);
  return { alLanzar, cambiar };
}

describe('leerCrasheo', () => {
  it.each([
    { d: { id: 'a', nombre: 'A', cierre: 'crasheo', anterior: 'x.zip' }, r: { id: 'a', nombre: 'A', colgado: false, anterior: 'x.zip' } },
    { d: { id: 'a', nombre: 'A', cierre: 'colgado', anterior: null }, r: { id: 'a', nombre: 'A', colgado: true, anterior: null } },
    // An ordinary copy's event.
    { d: { id: 'a', nombre: 'A', cierre: null, anterior: null }, r: null },
    { d: { id: 'a', cierre: 'crasheo' }, r: null },
    { d: null, r: null },
  ])('$d', ({ d, r }) => {
    expect(leerCrasheo(d)).toEqual(r);
  });
});

describe('the crash follow-up', () => {
  it('tells, has the game looked at, and once that play ends offers the pinned copy back', async () => {
    const llamadas = instalarComandos({ rozovaz_restaurar: () => null });
    const { alLanzar, cambiar } = dibujar();
    act(() => emitir('rozovaz', { id: 'steam:hades', nombre: 'Hades', cierre: 'crasheo', anterior: 'buena.zip' }));
    expect(await screen.findByText('Hades se ha cerrado de forma inesperada')).toBeVisible();
    expect(screen.getByText(/^La copia anterior se ha fijado para que no se borre\./)).toBeVisible();
    fireEvent.click(screen.getByRole('button', { name: 'Abrir el juego para revisarlo' }));
    expect(alLanzar).toHaveBeenCalledWith(expect.objectContaining({ id: 'steam:hades' }));
    expect(screen.queryByText('¿Tu partida está bien?')).toBeNull();
    // The game runs, then ends: only then the question.
    cambiar(true);
    expect(screen.queryByText('¿Tu partida está bien?')).toBeNull();
    cambiar(false);
    expect(await screen.findByText('¿Tu partida está bien?')).toBeVisible();
    fireEvent.click(screen.getByRole('button', { name: 'No, restaurar la copia anterior' }));
    await waitFor(() => expect(screen.queryByText('¿Tu partida está bien?')).toBeNull());
    expect(llamadas.filter((l) => l.c === 'rozovaz_restaurar')).toEqual([
      { c: 'rozovaz_restaurar', a: { id: 'steam:hades', archivo: 'buena.zip' } },
    ]);
    expect(avisoActual()).toMatchObject({ color: COLOR.exito });
  });

  it('waits while any game runs, and without a previous copy only asks', async () => {
    instalarComandos({});
    const { cambiar } = dibujar(false, true);
    act(() => emitir('rozovaz', { id: 'steam:hades', nombre: 'Hades', cierre: 'colgado', anterior: null }));
    expect(screen.queryByText('Hades se quedó colgado')).toBeNull();
    cambiar(false);
    expect(await screen.findByText('Hades se quedó colgado')).toBeVisible();
    expect(screen.getByText('Abre el juego y mira que tu partida cargue bien: al cerrarlo, ZidiVur te preguntará.')).toBeVisible();
    fireEvent.click(screen.getByRole('button', { name: 'Ahora no' }));
    expect(screen.queryByText('Hades se quedó colgado')).toBeNull();
  });

  it('says nothing after an ordinary copy', () => {
    instalarComandos({});
    dibujar();
    act(() => emitir('rozovaz', { id: 'steam:hades', nombre: 'Hades', cierre: null, anterior: null }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it.each([
    { idioma: 'en', titulo: 'Hades closed unexpectedly', boton: 'Open the game to check it' },
    { idioma: 'de', titulo: 'Hades wurde unerwartet beendet', boton: 'Spiel zum Prüfen öffnen' },
  ] as const)('speaks $idioma', async ({ idioma, titulo, boton }) => {
    fijarIdioma(idioma);
    await cargarTablas(idioma);
    instalarComandos({});
    dibujar();
    act(() => emitir('rozovaz', { id: 'steam:hades', nombre: 'Hades', cierre: 'crasheo', anterior: 'buena.zip' }));
    expect(await screen.findByText(titulo)).toBeVisible();
    expect(screen.getByRole('button', { name: boton })).toBeVisible();
  });
});
