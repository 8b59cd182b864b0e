import { afterEach, describe, expect, it, vi } from 'vitest';

import { instalarComandos, quitarPuente } from '../api/pruebas';
import { avisoActual, cerrarAviso } from '../shell/avisos';
import { fijarPreguntaNube, lanzar } from './lanzar';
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
    const pregunta = vi.fn(async () => true);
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

  it('lets the question decide when a newer copy answers in time', async () => {
    const remota = { fecha: 1, equipo_nombre: 'Portátil' };
    const pregunta = vi.fn(async () => false);
    fijarPreguntaNube(pregunta);
    const llamadas = instalarComandos({ nube_antes_de_jugar: () => remota, lanzar_juego: () => null });
    await lanzar(juego({ nombre: 'Celeste' }), acciones());
    expect(pregunta).toHaveBeenCalledWith(expect.objectContaining({ id: 'steam:celeste' }), remota);
    expect(llamadas.map((l) => l.c)).toEqual(['nube_antes_de_jugar']);
  });
});
