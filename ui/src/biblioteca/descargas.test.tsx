import '@testing-library/jest-dom/vitest';
import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { instalarComandos, quitarPuente } from '../api/pruebas';
import { numero } from '../api/formato';
import { haySondeoRapido, useEstadosActualizacion, type EstadoActualizacion } from './descargas';
import { CajaDescarga, textoEstado, velocidad } from './Tarjeta';
import { decorar } from './listado';
import { juego } from './muestras';

let oculto = false;
beforeEach(() => {
  oculto = false;
  Object.defineProperty(document, 'hidden', { configurable: true, get: () => oculto });
  vi.useFakeTimers();
});
afterEach(() => {
  cleanup();
  quitarPuente();
  vi.useRealTimers();
});

function Sonda() {
  const estados = useEstadosActualizacion();
  return <p>{Object.keys(estados).join(',')}</p>;
}

describe('the update-state poll', () => {
  it('asks every second while something downloads, every 10 s otherwise, and never while hidden', async () => {
    let respuesta: Record<string, EstadoActualizacion> = { 'steam:1': ['actualizando', 10, 5e6, 30] };
    const llamadas = instalarComandos({ estados_actualizacion: () => respuesta });
    const veces = () => llamadas.filter((l) => l.c === 'estados_actualizacion').length;
    render(<Sonda />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(veces()).toBe(1);
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(veces()).toBe(2);
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(veces()).toBe(3);
    expect(screen.getByText('steam:1')).toBeInTheDocument();

    // Only paused and pending games: ten seconds.
    respuesta = { 'steam:1': ['pausa', 10, null, null], 'steam:2': ['pendiente', null, null, null] };
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(veces()).toBe(4);
    await act(() => vi.advanceTimersByTimeAsync(9999));
    expect(veces()).toBe(4);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(veces()).toBe(5);

    // Hidden: no request, the next look 10 s later.
    respuesta = { 'steam:1': ['instalando', 10, null, null] };
    oculto = true;
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(veces()).toBe(5);
    oculto = false;
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect(veces()).toBe(6);
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(veces()).toBe(7);
  });

  it('takes a failure as nothing moving and keeps the badges shown', async () => {
    let falla = false;
    const llamadas = instalarComandos({
      estados_actualizacion: () => {
        if (falla) throw 'sin respuesta';
        return { 'steam:1': ['instalando', 1, null, null] };
      },
    });
    render(<Sonda />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    falla = true;
    await act(() => vi.advanceTimersByTimeAsync(1000));
    await act(() => vi.advanceTimersByTimeAsync(9999));
    expect(llamadas.filter((l) => l.c === 'estados_actualizacion')).toHaveLength(2);
    expect(screen.getByText('steam:1')).toBeInTheDocument();
  });

  it('knows which states are active', () => {
    expect(haySondeoRapido(null)).toBe(false);
    expect(haySondeoRapido({ a: ['pausa', 1, 1, 1] })).toBe(false);
    expect(haySondeoRapido({ a: ['pausa', 1, 1, 1], b: ['instalando', null, null, null] })).toBe(true);
  });
});

describe('the download box', () => {
  it.each<{ estado: EstadoActualizacion; texto: string }>([
    { estado: ['pausa', null, null, null], texto: 'En pausa' },
    { estado: ['pausa', 41.9, null, null], texto: 'En pausa 41 %' },
    { estado: ['instalando', 99.99, null, null], texto: 'Instalando 99 %' },
    { estado: ['actualizando', null, 1, 1], texto: 'Actualizando' },
    { estado: ['cola', 50, null, null], texto: 'Actualización pendiente' },
  ])('says «$texto»', ({ estado, texto }) => {
    expect(textoEstado(estado)).toBe(texto);
  });

  it.each([
    { bytes: 5_430_000, mb: false, texto: `${numero(5.4, { minimumFractionDigits: 1 })} MB/s` },
    { bytes: 12_600_000, mb: false, texto: '13 MB/s' },
    { bytes: 1_000_000, mb: true, texto: `${numero(8, { minimumFractionDigits: 1 })} Mb/s` },
    { bytes: 2_000_000, mb: true, texto: '16 Mb/s' },
  ])('writes $bytes B/s as $texto', ({ bytes, mb, texto }) => {
    expect(velocidad(bytes, mb)).toBe(texto);
  });

  it('shows speed and time left only while active, and opens the store downloads', async () => {
    vi.useRealTimers();
    const llamadas = instalarComandos({ abrir_descargas: () => null });
    const [j] = decorar([juego({ nombre: 'Hades', tienda: 'epic' })], {}, []);
    const { rerender } = render(<CajaDescarga juego={j} estado={['actualizando', 50, 2_000_000, 45]} enMegabits={false} />);
    expect(screen.getByRole('button', { name: /Actualizando 50 %/ })).toHaveTextContent('2,0 MB/s · 45 s');
    expect(screen.getByRole('button')).toHaveAttribute('title', 'Abrir Epic Games');
    screen.getByRole('button').click();
    await vi.waitFor(() => expect(llamadas.at(-1)).toEqual({ c: 'abrir_descargas', a: { tienda: 'epic' } }));
    rerender(<CajaDescarga juego={j} estado={['pausa', 50, 2_000_000, 45]} enMegabits={false} />);
    expect(screen.getByRole('button')).not.toHaveTextContent('MB/s');
  });
});
