import { afterEach, describe, expect, it, vi } from 'vitest';

import { instalarComandos, quitarPuente } from '../api/pruebas';
import { avisoActual, cerrarAviso } from '../shell/avisos';
import { fijarPreguntaNube, lanzar, type EleccionNube } from './lanzar';
import { juego } from './muestras';

afterEach(() => {
  quitarPuente();
  cerrarAviso();
  fijarPreguntaNube(null);
  vi.useRealTimers();
});

const acciones = () => ({ trasLanzar: vi.fn(), irAProton: vi.fn() });

describe('launching', () => {
  it.each([
    { tienda: 'epic', texto: 'Se instala desde Heroic: busca Hades allí' },
    { tienda: 'playstation', texto: 'Abriendo Hades en GOG Galaxy' },
    { tienda: 'steam', texto: 'Abriendo Steam para instalar Hades' },
  ])('an uninstalled $tienda game opens its store: «$texto»', async ({ tienda, texto }) => {
    const llamadas = instalarComandos({ lanzar_juego: () => null });
    const a = acciones();
    await lanzar(juego({ nombre: 'Hades', tienda, instalado: false }), a);
    expect(llamadas).toEqual([{ c: 'lanzar_juego', a: { id: `${tienda}:hades` } }]);
    expect(avisoActual()?.texto).toBe(texto);
    expect(a.trasLanzar).not.toHaveBeenCalled();
  });

  it('starts an installed game and lets the window step aside', async () => {
    const llamadas = instalarComandos({ lanzar_juego: () => null });
    const a = acciones();
    await lanzar(juego({ nombre: 'Celeste' }), a);
    expect(llamadas).toEqual([{ c: 'lanzar_juego', a: { id: 'steam:celeste' } }]);
    expect(avisoActual()?.texto).toBe('Abriendo Celeste…');
    expect(a.trasLanzar).toHaveBeenCalledOnce();
  });

  it('offers GE-Proton when no Proton is installed, and shows other failures as they come', async () => {
    let fallo = 'sin_proton';
    instalarComandos({
      lanzar_juego: () => {
        throw fallo;
      },
    });
    const a = acciones();
    await lanzar(juego({ nombre: 'Celeste' }), a);
    expect(avisoActual()).toMatchObject({ texto: 'No hay ningún Proton instalado para abrir este juego', color: '#ffd23f' });
    avisoActual()?.accion?.alPulsar();
    expect(a.irAProton).toHaveBeenCalledOnce();
    fallo = 'No se encuentra el juego steam:celeste';
    await lanzar(juego({ nombre: 'Celeste' }), a);
    expect(avisoActual()).toMatchObject({ texto: 'No se pudo abrir: No se encuentra el juego steam:celeste', color: '#ff4d5e' });
    expect(a.trasLanzar).not.toHaveBeenCalled();
  });
});

describe('the cloud question before playing', () => {
  it('is not waited for longer than 4 s: a late answer finds the game started', async () => {
    vi.useFakeTimers();
    const pregunta = vi.fn(async (): Promise<EleccionNube> => 'jugar');
    fijarPreguntaNube(pregunta);
    const llamadas = instalarComandos({
      nube_antes_de_jugar: () => new Promise((r) => setTimeout(() => r({ fecha: 1, equipo_nombre: 'Portátil' }), 5000)),
      lanzar_juego: () => null,
    });
    const lanzado = lanzar(juego({ nombre: 'Celeste' }), acciones());
    await vi.advanceTimersByTimeAsync(4000);
    await lanzado;
    expect(llamadas.map((l) => l.c)).toEqual(['nube_antes_de_jugar', 'lanzar_juego']);
    await vi.advanceTimersByTimeAsync(2000);
    expect(pregunta).not.toHaveBeenCalled();
  });

  const REMOTA = { archivo: 'c.zip', carpeta: 'x', fecha: 1_700_000_000, equipo: 'e2', equipo_nombre: 'Portátil', tamano: 10 };

  it.each([
    {
      caso: 'closing the question starts nothing',
      eleccion: null,
      restaurar: () => null,
      llamadas: ['nube_antes_de_jugar'],
      aviso: undefined,
      empieza: false,
    },
    {
      caso: '"Jugar sin descargar" starts with the save on this computer',
      eleccion: 'jugar',
      restaurar: () => null,
      llamadas: ['nube_antes_de_jugar', 'lanzar_juego'],
      aviso: { texto: 'Abriendo Celeste…', color: '#2ee6a0' },
      empieza: true,
    },
    {
      caso: '"Descargar y jugar" restores the cloud copy, then starts',
      eleccion: 'descargar',
      restaurar: () => null,
      llamadas: ['nube_antes_de_jugar', 'nube_restaurar', 'lanzar_juego'],
      aviso: { texto: 'Abriendo Celeste…', color: '#2ee6a0' },
      empieza: true,
    },
    {
      caso: 'a failed download says why and does not start the game',
      eleccion: 'descargar',
      restaurar: () => {
        throw 'Cierra el juego antes de restaurar una copia';
      },
      llamadas: ['nube_antes_de_jugar', 'nube_restaurar'],
      aviso: { texto: 'No se pudo descargar: Cierra el juego antes de restaurar una copia', color: '#ff4d5e' },
      empieza: false,
    },
  ] as const)('$caso', async ({ eleccion, restaurar, llamadas, aviso, empieza }) => {
    const pregunta = vi.fn(async (): Promise<EleccionNube> => eleccion);
    fijarPreguntaNube(pregunta);
    const hechas = instalarComandos({ nube_antes_de_jugar: () => REMOTA, nube_restaurar: restaurar, lanzar_juego: () => null });
    const a = acciones();
    await lanzar(juego({ nombre: 'Celeste' }), a);
    expect(pregunta).toHaveBeenCalledWith(expect.objectContaining({ id: 'steam:celeste' }), REMOTA);
    expect(hechas).toEqual(llamadas.map((c) => ({ c, a: { id: 'steam:celeste' } })));
    if (aviso) expect(avisoActual()).toMatchObject(aviso);
    else expect(avisoActual()).toBeNull();
    expect(a.trasLanzar).toHaveBeenCalledTimes(empieza ? 1 : 0);
  });

  it('tells the download before it starts, in blue, with the other computer’s name', async () => {
    let visto: unknown = null;
    fijarPreguntaNube(async () => 'descargar');
    instalarComandos({
      nube_antes_de_jugar: () => REMOTA,
      nube_restaurar: () => {
        visto = avisoActual();
        return null;
      },
      lanzar_juego: () => null,
    });
    await lanzar(juego({ nombre: 'Celeste' }), acciones());
    expect(visto).toMatchObject({ texto: 'Descargando la partida de Portátil…', color: '#3d9bff' });
  });

  it.each([
    { caso: 'no newer copy', respuesta: () => null },
    { caso: 'a failed question', respuesta: () => Promise.reject('Sin conexión') },
    { caso: 'an answer that is no copy', respuesta: () => ({ equipo_nombre: 'Portátil' }) },
  ])('with $caso the game starts without asking', async ({ respuesta }) => {
    const pregunta = vi.fn(async (): Promise<EleccionNube> => null);
    fijarPreguntaNube(pregunta);
    const llamadas = instalarComandos({ nube_antes_de_jugar: respuesta, lanzar_juego: () => null });
    await lanzar(juego({ nombre: 'Celeste' }), acciones());
    expect(pregunta).not.toHaveBeenCalled();
    expect(llamadas.map((l) => l.c)).toEqual(['nube_antes_de_jugar', 'lanzar_juego']);
  });
});
