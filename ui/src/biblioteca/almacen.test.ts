import { act } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { instalarComandos, quitarPuente, type Manejador, type NombreEnCanal } from '../api/pruebas';
import { avisoActual, cerrarAviso } from '../shell/avisos';
import { alEnfocarVentana, bibliotecaActual, cargarBiblioteca, escanear, olvidarBiblioteca, REESCANEO_MS } from './almacen';
import { juego } from './muestras';

beforeEach(() => olvidarBiblioteca());
afterEach(() => {
  quitarPuente();
  cerrarAviso();
  vi.useRealTimers();
});

const nombres = () => bibliotecaActual().juegos?.map((j) => j.nombre) ?? null;
const escaneos = (llamadas: { c: string }[]) => llamadas.filter((l) => l.c === 'listar_juegos').length;

function pendiente<T>() {
  let resolver!: (v: T) => void;
  let rechazar!: (e: unknown) => void;
  const promesa = new Promise<T>((r, f) => {
    resolver = r;
    rechazar = f;
  });
  return { promesa, resolver, rechazar };
}

describe('loading the library', () => {
  it('shows the saved library at once, then merges the scan in', async () => {
    const escaneo = pendiente<unknown>();
    instalarComandos({
      listar_juegos_guardados: () => [juego({ nombre: 'Celeste', portada: 'celeste.jpg' }), juego({ nombre: 'Hades' })],
      portadas_propias: () => ({ 'steam:hades': 'propia.png' }),
      listar_juegos: () => escaneo.promesa,
    });
    const carga = cargarBiblioteca();
    await vi.waitFor(() => expect(nombres()).toEqual(['Celeste', 'Hades']));
    expect(bibliotecaActual().juegos?.[1]).toMatchObject({ portada: 'propia.png', portadaPropia: true });
    expect(bibliotecaActual().escaneos).toBe(1);
    escaneo.resolver([juego({ nombre: 'Celeste' }), juego({ nombre: 'Hollow Knight' })]);
    await carga;
    expect(nombres()).toEqual(['Celeste', 'Hollow Knight']);
    // The scan found no cover for Celeste: the one shown before stays.
    expect(bibliotecaActual().juegos?.[0].portada).toBe('celeste.jpg');
    expect(bibliotecaActual().escaneos).toBe(0);
  });

  it.each<{ caso: string; tabla: Partial<Record<NombreEnCanal, Manejador>>; juegos: string[]; aviso: string | null }>([
    // Nothing native answers: an empty library, not a spinner for ever.
    { caso: 'no command answers', tabla: {}, juegos: [], aviso: 'No disponible en esta versión' },
    { caso: 'an empty saved library and an empty scan', tabla: { listar_juegos_guardados: () => [], listar_juegos: () => [] }, juegos: [], aviso: null },
    {
      caso: 'a failed scan after a saved library',
      tabla: {
        listar_juegos_guardados: () => [juego({ nombre: 'Celeste' })],
        listar_juegos: () => {
          throw 'No se pudo leer Steam.';
        },
      },
      juegos: ['Celeste'],
      aviso: 'No se pudo leer Steam.',
    },
  ])('ends with a list when $caso', async ({ tabla, juegos, aviso }) => {
    instalarComandos(tabla);
    await cargarBiblioteca();
    expect(nombres()).toEqual(juegos);
    expect(avisoActual()?.texto ?? null).toBe(aviso);
  });

  it('shows the spinner again for a scan that empties the list', async () => {
    const escaneo = pendiente<unknown>();
    instalarComandos({ listar_juegos: () => escaneo.promesa });
    const s = escanear(true);
    expect(nombres()).toBeNull();
    escaneo.resolver([juego({ nombre: 'Celeste' })]);
    await s;
    expect(nombres()).toEqual(['Celeste']);
  });
});

describe('rescans', () => {
  it('scan again when the window comes back more than 120 s after the last scan began', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(1_000_000);
    const llamadas = instalarComandos({ listar_juegos: () => [] });
    await escanear(false);
    vi.setSystemTime(1_000_000 + 60_000);
    alEnfocarVentana();
    vi.setSystemTime(1_000_000 + REESCANEO_MS);
    alEnfocarVentana();
    expect(escaneos(llamadas)).toBe(1);
    vi.setSystemTime(1_000_000 + 121_000);
    alEnfocarVentana();
    expect(escaneos(llamadas)).toBe(2);
    // The count starts again from that scan.
    vi.setSystemTime(1_000_000 + 200_000);
    alEnfocarVentana();
    expect(escaneos(llamadas)).toBe(2);
  });
});

describe('the art and the side sets', () => {
  it('completes covers, then asks icons only for installed games that still have none', async () => {
    const llamadas = instalarComandos({
      listar_juegos: () => [
        juego({ nombre: 'A', portada: 'a.jpg' }),
        juego({ nombre: 'B' }),
        juego({ nombre: 'C' }),
        juego({ nombre: 'D', instalado: false }),
        juego({ nombre: 'E' }),
      ],
      portadas_propias: () => ({ 'steam:e': 'e.png' }),
      completar_portadas: () => ({ 'steam:b': { portada: 'b.jpg', fondo: 'b-fondo.jpg' } }),
      imagenes_precargar: () => null,
      iconos_juegos: () => ({ 'steam:c': 'c.ico' }),
    });
    await act(() => escanear(false));
    await vi.waitFor(() => expect(bibliotecaActual().juegos?.[2].icono).toBe('c.ico'));
    expect(bibliotecaActual().juegos?.[1]).toMatchObject({ portada: 'b.jpg', fondo: 'b-fondo.jpg', portadaPropia: false });
    expect(llamadas.find((l) => l.c === 'iconos_juegos')?.a).toEqual({ ids: ['steam:c'] });
    expect(llamadas.filter((l) => l.c === 'imagenes_precargar')).toHaveLength(1);
  });

  it('asks the side sets again only when the set of games changes', async () => {
    let lista = [juego({ nombre: 'A' }), juego({ nombre: 'B' })];
    const llamadas = instalarComandos({
      listar_juegos: () => lista,
      steam_dudosos: () => ({ ids: ['steam:b'] }),
      xbox_game_pass: () => [],
      fechas_salida: () => ({ 'steam:a': 5 }),
      requisitos_niveles: () => ({}),
    });
    const veces = () => llamadas.filter((l) => l.c === 'steam_dudosos').length;
    await escanear(false);
    await vi.waitFor(() => expect(bibliotecaActual().dudosos.has('steam:b')).toBe(true));
    expect(bibliotecaActual().fechas).toEqual({ 'steam:a': 5 });
    lista = [juego({ nombre: 'B' }), juego({ nombre: 'A', tamano: 7 })];
    await escanear(false);
    expect(veces()).toBe(1);
    lista = [juego({ nombre: 'A' })];
    await escanear(false);
    expect(veces()).toBe(2);
  });
});
