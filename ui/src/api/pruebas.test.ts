import { afterEach, expect, it } from 'vitest';

import { escuchar, invocar } from './puente';
import { emitir, instalarComandos, quitarPuente } from './pruebas';

afterEach(quitarPuente);

it('answers, fails and records calls the way the program does', async () => {
  const llamadas = instalarComandos({
    version_app: () => '1.0',
    lanzar_juego: async ({ id }) => {
      throw `No se encuentra el juego ${String(id)}`;
    },
    abrir_carpeta: () => undefined,
  });
  await expect(invocar('version_app')).resolves.toBe('1.0');
  await expect(invocar('lanzar_juego', { id: 'steam:1' })).rejects.toBe('No se encuentra el juego steam:1');
  await expect(invocar('abrir_carpeta', { id: 'steam:1' })).resolves.toBeNull();
  await expect(invocar('hw_estado')).rejects.toBe('Command hw_estado not found');
  expect(llamadas.map((l) => l.c)).toEqual(['version_app', 'lanzar_juego', 'abrir_carpeta', 'hw_estado']);
  expect(llamadas[1].a).toEqual({ id: 'steam:1' });
});

it('delivers events to the listeners', () => {
  const vistos: unknown[] = [];
  const baja = escuchar('jugando', (d) => vistos.push(d.en_marcha));
  emitir('jugando', { en_marcha: ['steam:1'], terminada: null });
  baja();
  expect(vistos).toEqual([['steam:1']]);
});
