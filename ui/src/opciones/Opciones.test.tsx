import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { olvidarSinCuerpo } from '../api/disponibles';
import { instalarComandos, quitarPuente, type Manejador, type NombreEnCanal } from '../api/pruebas';
import type { EstadoGeneral } from '../api/tipos';
import { ajustesActuales, olvidarAjustes } from '../shell/ajustes';
import { avisoActual, cerrarAviso, COLOR } from '../shell/avisos';
import type { IdSeccion } from './contrato';
import Opciones from './Opciones';

beforeEach(() => {
  localStorage.clear();
  olvidarAjustes();
  olvidarSinCuerpo();
});
afterEach(() => {
  act(() => cerrarAviso());
  cleanup();
  quitarPuente();
});

const GENERAL: EstadoGeneral = {
  bandeja: false,
  con_windows: true,
  bienvenida: true,
  potato_al_iniciar: false,
  potato_plus: false,
  discord: true,
  potato_al_jugar: false,
  cerrar_ventana_al_jugar: true,
  cerrar_chat_al_jugar: false,
};

const NATIVOS: Partial<Record<NombreEnCanal, Manejador>> = {
  actualizacion_canal: () => true,
  version_app: () => '26.11.0',
  clasificar_ocultos: () => [],
  general_estado: () => GENERAL,
  sueltos_estado: () => ({ carpetas: [] }),
  contribuir_estado: () => ({ activado: false }),
  rozovaz_estado: () => null,
  comandos_sin_cuerpo: () => [],
  configuracion_interfaz: () => null,
};

const TOTALES = { steam: 4, epic: 2, gog: 0, ubisoft: 1 };

function abrir(comandos: Partial<Record<NombreEnCanal, Manejador>> = {}, seccion: IdSeccion = 'general') {
  const llamadas = instalarComandos({ ...NATIVOS, ...comandos });
  const alCerrar = vi.fn();
  const alRecargarBiblioteca = vi.fn();
  render(
    <Opciones
      cuentas={{}}
      totales={TOTALES}
      alCerrar={alCerrar}
      alRecargarBiblioteca={alRecargarBiblioteca}
      irA={() => {}}
      abrirSugerencias={() => {}}
    />,
  );
  fireEvent.click(document.querySelector(`[data-seccion="${seccion}"]`)!);
  return { llamadas, alCerrar, alRecargarBiblioteca };
}

const fila = (clave: string) => document.querySelector(`[data-fila="${clave}"]`);
const interruptor = (nombre: string) => screen.getByRole('switch', { name: nombre });
const enviados = (llamadas: { c: string; a: unknown }[], comando: string) => llamadas.filter((l) => l.c === comando).map((l) => l.a);
// Lets every pending answer of the fake native side arrive.
const asentar = () => act(() => new Promise((r) => setTimeout(r, 0)));

describe('the frame', () => {
  it('opens on General, lists the ten sections and reads each native state once', async () => {
    const { llamadas } = abrir();
    await asentar();
    expect([...document.querySelectorAll('[data-seccion]')].map((e) => e.getAttribute('data-seccion'))).toEqual([
      'general', 'biblioteca', 'jugar', 'rozovaz', 'mando', 'chat', 'rendimiento', 'pc', 'datos', 'test',
    ]);
    expect(screen.getByRole('dialog', { name: 'Opciones' })).toHaveAttribute('data-dialogo', 'opciones');
    const leidos = ['actualizacion_canal', 'version_app', 'clasificar_ocultos', 'general_estado', 'sueltos_estado', 'contribuir_estado', 'rozovaz_estado'];
    expect(leidos.map((c) => enviados(llamadas, c).length)).toEqual(leidos.map(() => 1));
  });

  it.each([
    { caso: 'everything answers', comandos: {}, seccion: 'general' as const, filas: ['idioma', 'tema', 'menu', 'inicio', 'sonidos', 'actualizaciones'], estable: true },
    { caso: 'no general state', comandos: { general_estado: () => { throw new Error('x'); } }, seccion: 'general' as const, filas: ['idioma', 'sonidos', 'actualizaciones'], ausentes: ['inicio'], estable: true },
    { caso: 'a general state of another shape', comandos: { general_estado: () => 'sí' }, seccion: 'general' as const, filas: ['sonidos'], ausentes: ['inicio'], estable: true },
    { caso: 'an undetermined channel', comandos: { actualizacion_canal: () => 'beta' }, seccion: 'general' as const, filas: ['actualizaciones'], estable: false },
    { caso: 'no version', comandos: { version_app: () => { throw new Error('x'); } }, seccion: 'general' as const, filas: ['inicio'], ausentes: ['actualizaciones'], estable: false },
    { caso: 'loose folders known', comandos: {}, seccion: 'biblioteca' as const, filas: ['biblioteca', 'tiendas', 'sueltos', 'ocultos'] },
    { caso: 'no loose folders state', comandos: { sueltos_estado: () => null }, seccion: 'biblioteca' as const, filas: ['biblioteca', 'tiendas', 'ocultos'], ausentes: ['sueltos'] },
  ])('with $caso the $seccion section shows $filas', async ({ comandos, seccion, filas, ausentes = [], estable }) => {
    abrir(comandos, seccion);
    await asentar();
    for (const f of filas) expect(fila(f), f).toBeInTheDocument();
    for (const f of ausentes) expect(fila(f), f).not.toBeInTheDocument();
    if (estable !== undefined) expect(screen.queryByRole('switch', { name: 'Solo versiones estables' }) !== null).toBe(estable);
  });

  it.each([
    { caso: 'adding a folder', cambio: () => fireEvent.click(screen.getByRole('button', { name: 'Añadir carpeta de juegos' })), recargas: 1, visibles: ['/juegos', 'Hades'] },
    { caso: 'giving a hidden game back', cambio: () => fireEvent.click(screen.getByRole('button', { name: 'Devolver' })), recargas: 1, visibles: ['Ninguna todavía.', 'Nada oculto. Lo que quites de la biblioteca aparecerá aquí.'] },
    { caso: 'no change', cambio: () => {}, recargas: 0, visibles: ['Ninguna todavía.', 'Hades'] },
  ])('closing after $caso reloads the library $recargas time(s), before closing', async ({ cambio, recargas, visibles }) => {
    let carpetas: string[] = [];
    const { alCerrar, alRecargarBiblioteca } = abrir(
      {
        sueltos_estado: () => ({ carpetas }),
        sueltos_anadir_carpeta: () => {
          carpetas = ['/juegos'];
          return true;
        },
        clasificar_ocultos: () => [{ id: 'steam:1', nombre: 'Hades', es_juego: true }],
        clasificar_devolver: () => null,
      },
      'biblioteca',
    );
    await asentar();
    cambio();
    await asentar();
    for (const v of visibles) expect(screen.getByText(v)).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Cerrar' }));
    expect(alRecargarBiblioteca).toHaveBeenCalledTimes(recargas);
    expect(alCerrar).toHaveBeenCalledTimes(1);
    if (recargas) expect(alRecargarBiblioteca.mock.invocationCallOrder[0]).toBeLessThan(alCerrar.mock.invocationCallOrder[0]);
  });

  it('a row whose command has no body is disabled and says so', async () => {
    abrir({ comandos_sin_cuerpo: () => ['discord_cambiar'] }, 'jugar');
    await asentar();
    expect(interruptor('Mostrar en Discord a qué juegas')).toBeDisabled();
    expect(within(fila('discord') as HTMLElement).getByText('No disponible en esta versión')).toBeInTheDocument();
    expect(interruptor('Cerrar la ventana de ZidiVur')).toBeEnabled();
  });
});

describe('General', () => {
  it('a refused start switch shows what the native side keeps and a red toast', async () => {
    let guardado = GENERAL;
    const { llamadas } = abrir({
      general_estado: () => guardado,
      general_cambiar: () => {
        throw new Error('No se ha podido escribir el autoarranque.');
      },
    });
    await asentar();
    guardado = { ...GENERAL, con_windows: false };
    fireEvent.click(interruptor('Al cerrar, quedarse en la bandeja'));
    expect(interruptor('Al cerrar, quedarse en la bandeja')).toBeChecked();
    await asentar();
    expect(enviados(llamadas, 'general_cambiar')).toEqual([{ bandeja: true, conWindows: true }]);
    expect(interruptor('Al cerrar, quedarse en la bandeja')).not.toBeChecked();
    expect(interruptor('Iniciar con el sistema')).not.toBeChecked();
    expect(avisoActual()).toMatchObject({ texto: 'No se ha podido escribir el autoarranque.', color: COLOR.error });
  });

  it('a refused channel change puts the switch back with a red toast', async () => {
    abrir({ actualizacion_canal_cambiar: () => { throw new Error('Sin permiso.'); } });
    await asentar();
    fireEvent.click(interruptor('Solo versiones estables'));
    expect(interruptor('Solo versiones estables')).not.toBeChecked();
    await asentar();
    expect(interruptor('Solo versiones estables')).toBeChecked();
    expect(avisoActual()).toMatchObject({ texto: 'Sin permiso.', color: COLOR.error });
  });

  it.each([
    { caso: 'an update', respuesta: () => ({ version: '26.12.0' }), texto: 'Hay una versión nueva: 26.12.0.preview2.', evento: true, estilo: 'hecha' },
    { caso: 'nothing', respuesta: () => null, texto: 'Tienes la última versión.', evento: false, estilo: 'hecha' },
    { caso: 'a failure', respuesta: () => { throw new Error('x'); }, texto: 'No se ha podido comprobar (¿sin internet?).', evento: false, estilo: 'fallida' },
  ])('a check answering $caso says so', async ({ respuesta, texto, evento, estilo }) => {
    const oido = vi.fn();
    window.addEventListener('corvalen-actualizar', oido);
    abrir({ actualizacion_buscar: respuesta });
    await asentar();
    fireEvent.click(screen.getByRole('button', { name: 'Buscar ahora' }));
    expect(within(fila('actualizaciones') as HTMLElement).getByText('Buscando…')).toBeInTheDocument();
    expect(await screen.findByText(texto)).toBeInTheDocument();
    // A failure is drawn as one, not in the tone of an answer.
    expect(screen.getByText(texto)).toHaveAttribute('data-comprobacion', estilo);
    expect(screen.getByText(texto).classList.contains('text-rojo')).toBe(estilo === 'fallida');
    window.removeEventListener('corvalen-actualizar', oido);
    expect(oido).toHaveBeenCalledTimes(evento ? 1 : 0);
  });

  it('a side-menu switch hides and shows its entry', async () => {
    abrir();
    await asentar();
    fireEvent.click(interruptor('BenchQor'));
    expect(ajustesActuales().menuOculto).toEqual(['bench']);
    fireEvent.click(interruptor('BenchQor'));
    expect(ajustesActuales().menuOculto).toEqual([]);
  });
});

describe('Biblioteca', () => {
  const filasTienda = () => [...document.querySelectorAll('[data-tienda]')].map((e) => e.getAttribute('data-tienda'));

  it('lists only stores with games; moving the first down twice stores the order, "Orden automático" forgets it', async () => {
    abrir({}, 'biblioteca');
    await asentar();
    expect(filasTienda()).toEqual(['steam', 'epic', 'ubisoft']);
    expect(screen.queryByRole('button', { name: 'Orden automático' })).toBeNull();
    const bajar = (tag: string) => fireEvent.click(within(document.querySelector(`[data-tienda="${tag}"]`) as HTMLElement).getByRole('button', { name: 'Bajar' }));
    bajar('steam');
    bajar('steam');
    expect(filasTienda()).toEqual(['epic', 'ubisoft', 'steam']);
    expect(ajustesActuales().ordenTiendas?.slice(0, 3)).toEqual(['epic', 'ubisoft', 'steam']);
    expect(ajustesActuales().ordenTiendas).toContain('gog');
    fireEvent.click(screen.getByRole('button', { name: 'Orden automático' }));
    expect(ajustesActuales().ordenTiendas ?? []).toEqual([]);
    expect(filasTienda()).toEqual(['steam', 'epic', 'ubisoft']);
    expect(screen.queryByRole('button', { name: 'Orden automático' })).toBeNull();
  });

  it('two games given back in a row both leave the hidden list', async () => {
    const { llamadas } = abrir(
      {
        clasificar_ocultos: () => [
          { id: 'steam:1', nombre: 'Hades', es_juego: true },
          { id: 'epic:2', nombre: 'Launcher', es_juego: false },
        ],
        clasificar_devolver: () => null,
      },
      'biblioteca',
    );
    await asentar();
    expect(screen.getByText('No es un juego')).toBeInTheDocument();
    for (const b of screen.getAllByRole('button', { name: 'Devolver' })) fireEvent.click(b);
    await asentar();
    expect(enviados(llamadas, 'clasificar_devolver')).toEqual([{ id: 'steam:1' }, { id: 'epic:2' }]);
    expect(screen.getByText('Nada oculto. Lo que quites de la biblioteca aparecerá aquí.')).toBeInTheDocument();
  });

  it('a store switch hides the store and shows it again', async () => {
    abrir({}, 'biblioteca');
    await asentar();
    const sw = () => within(document.querySelector('[data-tienda="epic"]') as HTMLElement).getByRole('switch');
    fireEvent.click(sw());
    expect(ajustesActuales().tiendasOcultas).toEqual(['epic']);
    expect(sw()).not.toBeChecked();
    fireEvent.click(sw());
    expect(ajustesActuales().tiendasOcultas).toEqual([]);
  });
});

describe('Al jugar and Rendimiento', () => {
  it('turning "Cerrar la ventana" off hides the chat row and sends the stored chat choice', async () => {
    const { llamadas } = abrir({ potato_al_jugar: () => null }, 'jugar');
    await asentar();
    expect(fila('cerrar_chat')).toBeInTheDocument();
    fireEvent.click(interruptor('Cerrar la ventana de ZidiVur'));
    expect(fila('cerrar_chat')).not.toBeInTheDocument();
    await asentar();
    expect(enviados(llamadas, 'potato_al_jugar')).toEqual([{ cerrarVentana: false, cerrarChat: false }]);
  });

  it('a refused Discord switch goes back with a red toast', async () => {
    abrir({ discord_cambiar: () => { throw new Error('Discord no responde.'); } }, 'jugar');
    await asentar();
    fireEvent.click(interruptor('Mostrar en Discord a qué juegas'));
    expect(interruptor('Mostrar en Discord a qué juegas')).not.toBeChecked();
    await asentar();
    expect(interruptor('Mostrar en Discord a qué juegas')).toBeChecked();
    expect(avisoActual()).toMatchObject({ texto: 'Discord no responde.', color: COLOR.error });
  });

  it('a refusal puts back only its own switch, not one flipped while it was on its way', async () => {
    abrir({ potato_al_jugar: () => { throw new Error('No se ha guardado.'); }, discord_cambiar: () => null }, 'jugar');
    await asentar();
    fireEvent.click(interruptor('Cerrar la ventana de ZidiVur'));
    fireEvent.click(interruptor('Mostrar en Discord a qué juegas'));
    await asentar();
    expect(interruptor('Cerrar la ventana de ZidiVur')).toBeChecked();
    expect(interruptor('Mostrar en Discord a qué juegas')).not.toBeChecked();
    expect(avisoActual()).toMatchObject({ texto: 'No se ha guardado.', color: COLOR.error });
  });

  it('the two start switches exclude each other', async () => {
    const { llamadas } = abrir({ potato_al_iniciar: () => null }, 'rendimiento');
    await asentar();
    const normal = () => interruptor('Iniciar siempre en RAROVU VAVE');
    const plus = () => interruptor('Iniciar siempre en RAROVU VAVE+');
    fireEvent.click(plus());
    expect([normal(), plus()].map((s) => s.getAttribute('aria-checked'))).toEqual(['false', 'true']);
    fireEvent.click(normal());
    expect([normal(), plus()].map((s) => s.getAttribute('aria-checked'))).toEqual(['true', 'false']);
    expect(screen.getByRole('button', { name: 'Reiniciar' })).toBeInTheDocument();
    await asentar();
    expect(enviados(llamadas, 'potato_al_iniciar')).toEqual([
      { activo: true, plus: true },
      { activo: true, plus: false },
    ]);
  });
});

describe('Mando y Play Qor', () => {
  it('moving a row stores the whole order and "Como al principio" forgets order and hidden rows', async () => {
    abrir({}, 'mando');
    await asentar();
    const filas = fila('playqor_filas') as HTMLElement;
    const orden = () => [...filas.querySelectorAll('[data-entrada]')].map((e) => e.getAttribute('data-entrada'));
    expect(orden()).toEqual(['continuar', 'jugados', 'biblioteca']);
    fireEvent.click(within(filas.querySelector('[data-entrada="biblioteca"]') as HTMLElement).getByRole('button', { name: 'Subir' }));
    fireEvent.click(within(filas).getByRole('switch', { name: 'Continuar' }));
    expect(ajustesActuales().playQor).toMatchObject({ filasOrden: ['continuar', 'biblioteca', 'jugados'], filasOcultas: ['continuar'] });
    fireEvent.click(within(filas).getByRole('button', { name: 'Como al principio' }));
    expect(ajustesActuales().playQor).toMatchObject({ filasOrden: null, filasOcultas: null });
    expect(orden()).toEqual(['continuar', 'jugados', 'biblioteca']);
    expect(within(filas).queryByRole('button', { name: 'Como al principio' })).toBeNull();
  });
});
