// The command layer's types, checked by the compiler (`npm run build` runs tsc over the tests too): every
// `@ts-expect-error` below must be an error, or the build fails; every other call must type-check. The calls are
// never made: they sit in functions that no test runs, since only their types are under test.

import { describe, expectTypeOf, it } from 'vitest';

import { modos, type Comandos } from './comandos';
import { invocar, operar } from './puente';
import type { AspectoHud, EstadoGeneral, Ficha, Juego, Novedades, RegistroHoras } from './tipos';

describe('invocar', () => {
  it('refuses a wrong key, a missing required key and a value of the wrong type, for every command', () => {
    const malas = () => {
      // @ts-expect-error a key the command does not take
      void invocar('lanzar_juego', { juego: 'steam:570' });
      // @ts-expect-error a misspelt key beside the right one
      void invocar('lanzar_juego', { id: 'steam:570', ids: 'x' });
      // @ts-expect-error the required key is missing
      void invocar('lanzar_juego', {});
      // @ts-expect-error no argument object at all for a command with a required key
      void invocar('lanzar_juego');
      // @ts-expect-error a number where the command takes a text
      void invocar('lanzar_juego', { id: 570 });
      // @ts-expect-error one of two required keys is missing
      void invocar('general_cambiar', { bandeja: true });
      // @ts-expect-error a text where the command takes a boolean
      void invocar('general_cambiar', { bandeja: 'sí', conWindows: false });
      // @ts-expect-error a command that takes no keys gets one
      void invocar('version_app', { x: 1 });
      // @ts-expect-error a text where the command takes a whole number
      void invocar('huecos_cambiar', { id: 'a', n: '1', modo: 'x' });
      // @ts-expect-error a name the table does not declare
      void invocar('version_aplicacion');
      // @ts-expect-error the shell's window operations are not commands
      void invocar('plataforma:ventana_cerrar');
    };
    const buenas = () => {
      void invocar('version_app');
      void invocar('version_app', {});
      void invocar('lanzar_juego', { id: 'steam:570' });
      // Optional keys may be left out or sent as null.
      void invocar('rozovaz_abrir_copias');
      void invocar('rozovaz_abrir_copias', { id: null });
      void invocar('lootqor_cambiar', { avisos: true });
      // A command that takes further keys beside the declared ones.
      void invocar('graficos_guardar', { id: 'steam:570', cambios: {}, calidad: 'alta' });
      void invocar('hud_guardar', { hud: {} as AspectoHud, activo: true, siempre: false });
    };
    void malas;
    void buenas;
  });

  it('types the answer as the table declares it', () => {
    const respuestas = () => {
      expectTypeOf(invocar('version_app')).resolves.toEqualTypeOf<string>();
      expectTypeOf(invocar('general_estado')).resolves.toEqualTypeOf<EstadoGeneral>();
      expectTypeOf(invocar('listar_juegos')).resolves.toEqualTypeOf<Juego[]>();
      expectTypeOf(invocar('horas_jugadas')).resolves.toEqualTypeOf<Record<string, RegistroHoras>>();
      expectTypeOf(invocar('ficha_juego', { id: 'a' })).resolves.toEqualTypeOf<Ficha>();
      expectTypeOf(invocar('buscar_novedades')).resolves.toEqualTypeOf<Novedades>();
      expectTypeOf(invocar('vista_al_volver')).resolves.toEqualTypeOf<[string, string | null] | null>();
      expectTypeOf(invocar('lanzar_juego', { id: 'a' })).resolves.toEqualTypeOf<null>();
    };
    void respuestas;
    expectTypeOf<EstadoGeneral['bienvenida']>().toEqualTypeOf<boolean>();
  });

  it('knows the mode of every command', () => {
    expectTypeOf(modos).toHaveProperty('general_estado');
    expectTypeOf<keyof typeof modos>().toEqualTypeOf<keyof Comandos>();
  });
});

describe('operar', () => {
  it('checks the window operations and their keys the same way', () => {
    const malas = () => {
      // @ts-expect-error an edge the window does not have
      void operar('ventana_redimensionar_arrastrando', { borde: 'arriba' });
      // @ts-expect-error full screen needs to be told on or off
      void operar('ventana_pantalla_completa');
      // @ts-expect-error a command of the table is not a window operation
      void operar('version_app');
    };
    const respuestas = () => {
      expectTypeOf(operar('ventana_esta_maximizada')).resolves.toEqualTypeOf<boolean>();
      expectTypeOf(operar('ventana_redimensionar_arrastrando', { borde: 'noreste' })).resolves.toEqualTypeOf<null>();
    };
    void malas;
    void respuestas;
  });
});
