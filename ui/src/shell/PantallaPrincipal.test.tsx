import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { emitir, instalarComandos, quitarPuente, type Manejador, type NombreEnCanal } from '../api/pruebas';
import type { NombreComando } from '../api/puente';
import type { EstadoGeneral } from '../api/tipos';
import { olvidarBiblioteca } from '../biblioteca/almacen';
import { olvidarCaja } from '../caja/almacen';
import { diaLocal } from '../caja/reglas';
import { fijarIdioma } from '../i18n';
import { guardarVuelta, leerVuelta } from '../widgets/volverPlayQor';
import { olvidarAjustes } from './ajustes';
import { avisoActual, cerrarAviso } from './avisos';
import PantallaPrincipal from './PantallaPrincipal';

// The whole main screen is drawn, lazy views and translation tables included: on a loaded machine the first
// drawing of a file takes longer than the default 5 s.
vi.setConfig({ testTimeout: 20_000 });

beforeEach(() => {
  localStorage.clear();
  olvidarBiblioteca();
});
afterEach(() => {
  act(() => cerrarAviso());
  cleanup();
  quitarPuente();
});

const GENERAL: EstadoGeneral = {
  bandeja: false,
  con_windows: false,
  bienvenida: true,
  potato_al_iniciar: false,
  potato_plus: false,
  discord: true,
  potato_al_jugar: false,
  cerrar_ventana_al_jugar: false,
  cerrar_chat_al_jugar: false,
};

// The shell's own commands answer as the native side does; the others are not built and fail as it fails them.
const NATIVOS: Partial<Record<NombreEnCanal, Manejador>> = {
  version_app: () => '26.11.0-beta.6',
  vista_al_volver: () => null,
  idioma_cambiar: () => null,
  general_estado: () => GENERAL,
  memoria_soltar: () => null,
  ventana_pantalla_completa: () => null,
  listar_juegos_guardados: () => [],
  listar_juegos: () => [],
};

async function abrir(comandos: Partial<Record<NombreEnCanal, Manejador>> = {}) {
  const llamadas = instalarComandos({ ...NATIVOS, ...comandos });
  render(<PantallaPrincipal />);
  // The bottom row of the side bar shows the version once the first answers are in.
  await screen.findByText('26.11.0.preview2');
  return llamadas;
}

const titulo = () => screen.getByRole('heading', { level: 1 }).textContent;
const barra = () => within(screen.getByRole('navigation'));
const aviso = () => screen.getByRole('status');

describe('the side bar', () => {
  it('switches views, with their title, tagline and module', async () => {
    await abrir();
    expect(titulo()).toBe('Biblioteca');
    // No store on this machine: the library says so instead of looking for ever.
    expect(await screen.findByText('No se han encontrado juegos.')).toBeVisible();

    fireEvent.click(barra().getByRole('button', { name: 'RozoVaz' }));
    expect(titulo()).toBe('RozoVaz');
    expect(screen.getByText('Tus partidas guardadas, a salvo')).toBeVisible();
    expect(await screen.findByRole('region', { name: 'RozoVaz' })).toBeInTheDocument();
    expect(barra().getByRole('button', { name: 'RozoVaz' })).toHaveAttribute('aria-current', 'page');

    fireEvent.click(barra().getByRole('button', { name: 'Estadísticas' }));
    expect(titulo()).toBe('Estadísticas');
    expect(await screen.findByRole('region', { name: 'Estadísticas' })).toBeInTheDocument();
    expect(barra().getByRole('button', { name: 'RozoVaz' })).not.toHaveAttribute('aria-current');

    fireEvent.click(barra().getByRole('button', { name: /^Biblioteca/ }));
    expect(titulo()).toBe('Biblioteca');
    expect(screen.getByRole('searchbox', { name: 'Buscar un juego… (Ctrl+F)' })).toBeVisible();
  });

  it('asks the native side to release memory when the library is left, not between tools', async () => {
    const llamadas = await abrir({ memoria_soltar: () => null });
    const soltadas = () => llamadas.filter((l) => l.c === 'memoria_soltar').length;

    fireEvent.click(barra().getByRole('button', { name: 'BenchQor' }));
    fireEvent.click(barra().getByRole('button', { name: 'AimQor' }));
    fireEvent.click(barra().getByRole('button', { name: 'Jugados hace poco' }));
    await act(async () => {});

    expect(soltadas()).toBe(1);
  });
});

describe('a failed user action', () => {
  it('shows the native sentence as a red toast', async () => {
    await abrir({
      abrir_chats: () => {
        throw new Error('No se pudo abrir el chat.');
      },
    });
    fireEvent.click(barra().getByRole('button', { name: 'Chat' }));
    expect(await within(aviso()).findByText('No se pudo abrir el chat.')).toHaveStyle({ color: '#ff4d5e' });
  });

  it('closes the lightweight-window question and shows why', async () => {
    const llamadas = await abrir({
      potato_plus_entrar: () => {
        throw new Error('No se encuentra la ventana ligera.');
      },
    });
    fireEvent.click(barra().getByRole('button', { name: 'RAROVU VAVE+: solo el lanzador, sin copias ni nada de fondo' }));
    const dialogo = screen.getByRole('dialog', { name: 'RAROVU VAVE+' });
    fireEvent.click(within(dialogo).getByRole('button', { name: 'Reiniciar en POTATO+' }));

    expect(await within(aviso()).findByText('No se encuentra la ventana ligera.')).toBeVisible();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(llamadas.filter((l) => l.c.startsWith('potato')).map((l) => l.c)).toEqual(['potato_plus_entrar']);
  });
});

describe('events for every view', () => {
  it.each([
    {
      evento: 'rozovaz' as const,
      datos: { nombre: 'Hades', omitidos: 2, enlaces: 1 },
      texto: 'La copia de Hades no lleva 2 archivo(s) que el juego tenía abiertos; al restaurarla, esos se quedan como estén',
    },
    { evento: 'nube' as const, datos: { error: 'Sin espacio en Drive' }, texto: 'Nube: Sin espacio en Drive' },
    { evento: 'conector' as const, datos: { texto: 'Conector sin firmar', nivel: 'peligro' }, texto: 'Conector sin firmar' },
    { evento: 'novedades_envio' as const, datos: 'enviado', texto: 'Datos de tus juegos enviados. ¡Gracias!' },
  ])('"$evento" shows "$texto"', async ({ evento, datos, texto }) => {
    await abrir();
    act(() => emitir(evento, datos));
    expect(aviso()).toHaveTextContent(texto);
  });

  it('a docked chat switched off while shown returns to the library', async () => {
    await abrir();
    act(() => emitir('chat_acoplado', true));
    expect(titulo()).toBe('Chat');
    act(() => emitir('chat_acoplado', false));
    expect(titulo()).toBe('Biblioteca');
  });

  it('a connected gamepad is named by its family', async () => {
    await abrir();
    const evento = Object.assign(new Event('gamepadconnected'), { gamepad: { id: '054c-0ce6-Wireless Controller' } });
    act(() => void window.dispatchEvent(evento));
    expect(aviso()).toHaveTextContent('Mando conectado: PlayStation');
  });
});

it('a stored setting of the wrong type does not blank the main screen', async () => {
  localStorage.setItem('zidivur_ajustes', JSON.stringify({ menuOculto: 5, ordenTiendas: 5, tiendasOcultas: 5 }));
  olvidarAjustes();
  await abrir();
  expect(barra().getByRole('button', { name: /RozoVaz/ })).toBeVisible();
  expect(titulo()).toBeTruthy();
});

it('opens the view the application restarted into', async () => {
  await abrir({ vista_al_volver: () => ['bench', 'La prueba se cortó'] });
  expect(await screen.findByRole('heading', { level: 1, name: 'BenchQor' })).toBeVisible();
});

it('Ctrl+F focuses the search box instead of the webview find bar', async () => {
  await abrir();
  const evento = new KeyboardEvent('keydown', { key: 'f', ctrlKey: true, cancelable: true });
  act(() => void window.dispatchEvent(evento));
  expect(evento.defaultPrevented).toBe(true);
  expect(document.activeElement).toBe(screen.getByRole('searchbox'));
});

it('the update button tells both checks in one toast and opens the update notice', async () => {
  const actualizar = vi.fn();
  window.addEventListener('corvalen-actualizar', actualizar);
  await abrir({ buscar_novedades: () => ({ version: { version: '26.12.0' }, bd: true, bd_nombre: 'v42' }) });

  fireEvent.click(screen.getByRole('button', { name: 'Actualizar' }));

  expect(await within(aviso()).findByText('Hay una versión nueva: 26.12.0.preview2 Base de datos actualizada (v42).')).toBeVisible();
  expect(actualizar).toHaveBeenCalledOnce();
  window.removeEventListener('corvalen-actualizar', actualizar);
  // The update notice of the top strip heard it.
  expect(screen.getByRole('dialog', { name: 'Corvalen ZidiVur 26.12.0.preview2' })).toBeVisible();
  expect(screen.getByRole('button', { name: 'Actualizar a 26.12.0.preview2' })).toBeVisible();
});

it('the update button is busy while the check runs, and a failed check is a red toast', async () => {
  let fallar: (e: Error) => void = () => undefined;
  await abrir({ buscar_novedades: () => new Promise((_, rechazar) => (fallar = rechazar)) });
  const boton = screen.getByRole('button', { name: 'Actualizar' });
  fireEvent.click(boton);
  await waitFor(() => expect(boton).toBeDisabled());
  await act(async () => fallar(new Error('poisoned lock: another task failed inside')));
  expect(avisoActual()).toMatchObject({ texto: 'poisoned lock: another task failed inside', color: '#ff4d5e' });
  await waitFor(() => expect(boton).toBeEnabled());
  expect(screen.queryByRole('dialog')).toBeNull();
});

it('a pending update shows its pill in the top strip; its dialog waits while a game runs', async () => {
  let responder: (v: unknown) => void = () => undefined;
  const llamadas = await abrir({ actualizacion_pendiente: () => new Promise((r) => (responder = r)) });
  act(() => emitir('jugando', { en_marcha: ['steam:1'], terminada: null }));
  await waitFor(() => expect(nombres(llamadas)).toContain('actualizacion_pendiente'));
  await act(async () => responder({ version: '26.12.0', actual: '26.11.0-beta.6', notas: '' }));
  expect(await screen.findByRole('button', { name: 'Actualizar a 26.12.0.preview2' })).toBeVisible();
  expect(screen.queryByRole('dialog')).toBeNull();
  act(() => emitir('jugando', { en_marcha: [], terminada: null }));
  expect(await screen.findByRole('dialog', { name: 'Corvalen ZidiVur 26.12.0.preview2' })).toHaveTextContent('Tienes la 26.11.0.preview2');
});

const fallar = (texto: string) => () => {
  throw new Error(texto);
};
const nombres = (llamadas: { c: string }[]) => llamadas.map((l) => l.c);

describe('the start', () => {
  it('asks the general switches once and marks the welcome wizard as still to be done', async () => {
    const llamadas = await abrir({ general_estado: () => ({ ...GENERAL, bienvenida: false }) });
    await vi.waitFor(() => expect(document.querySelector('[data-prueba="bienvenida"]')).toHaveTextContent('true'));
    expect(nombres(llamadas).filter((c) => c === 'general_estado')).toHaveLength(1);
  });

  it('opens the welcome over the library until it is finished, and the large-saves prompt waits for it', async () => {
    const llamadas = await abrir({
      general_estado: () => ({ ...GENERAL, bienvenida: false }),
      rozovaz_grandes: () => [],
      bienvenida_terminar: () => null,
    });
    const bienvenida = await screen.findByRole('dialog', { name: '¿Ya has usado ZidiVur antes?' });
    expect(nombres(llamadas)).not.toContain('rozovaz_grandes');
    fireEvent.click(within(bienvenida).getByRole('button', { name: 'Es mi primera vez' }));
    for (const boton of ['Empezar', 'Siguiente', 'Siguiente', 'Siguiente', 'Siguiente', 'No'])
      fireEvent.click(await within(screen.getByRole('dialog')).findByRole('button', { name: boton }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(llamadas.filter((l) => l.c === 'bienvenida_terminar').map((l) => l.a)).toEqual([{ conWindows: true, contribuir: false }]);
    await waitFor(() => expect(nombres(llamadas)).toContain('rozovaz_grandes'));
  });

  it('opens no welcome once it was finished', async () => {
    await abrir();
    await act(async () => {});
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it.each<NombreComando>(['general_estado', 'vista_al_volver', 'idioma_cambiar'])(
    'a failing %s is told in a red toast',
    async (comando) => {
      await abrir({ [comando]: fallar(`No se pudo con ${comando}`) });
      await vi.waitFor(() => expect(avisoActual()).toMatchObject({ texto: `No se pudo con ${comando}`, color: '#ff4d5e' }));
    },
  );

  it('background queries that fail keep their previous state without a toast', async () => {
    const silenciosos: NombreComando[] = ['ts_iniciar', 'chat_integrado', 'chat_estado', 'chat_activo', 'horas_jugadas', 'lootqor_nuevos'];
    const llamadas = await abrir(Object.fromEntries(silenciosos.map((c) => [c, fallar(`Command ${c} not found`)])));
    await vi.waitFor(() => expect(nombres(llamadas)).toEqual(expect.arrayContaining([...silenciosos, 'general_estado'])));
    await act(async () => {});
    expect(avisoActual()).toBeNull();
  });
});

describe('Play Qor', () => {
  const tecla = (key: string) => {
    const evento = new KeyboardEvent('keydown', { key, cancelable: true, bubbles: true });
    act(() => void window.dispatchEvent(evento));
    return evento;
  };
  const playQor = () => screen.queryByRole('region', { name: 'Play Qor' });
  const pantallas = (llamadas: { c: string; a: Record<string, unknown> }[]) =>
    llamadas.filter((l) => l.c === 'ventana_pantalla_completa').map((l) => l.a.activa);

  it('F11 in the library opens it in full screen; Escape leaves both and lets go of its memory', async () => {
    const llamadas = await abrir();
    expect(tecla('F11').defaultPrevented).toBe(true);
    expect(await screen.findByRole('region', { name: 'Play Qor' })).toBeInTheDocument();
    await vi.waitFor(() => expect(pantallas(llamadas)).toEqual([true]));

    expect(tecla('Escape').defaultPrevented).toBe(true);
    expect(playQor()).toBeNull();
    await vi.waitFor(() => expect(pantallas(llamadas)).toEqual([true, false]));
    expect(nombres(llamadas)).toContain('memoria_soltar');
  });

  it('F11 while it is open goes back out, and does not open it again', async () => {
    await abrir();
    tecla('F11');
    await screen.findByRole('region', { name: 'Play Qor' });
    tecla('F11');
    await act(async () => {});
    expect(playQor()).toBeNull();
  });

  it('F11 in a tool view opens nothing, and still keeps the webview from acting on it', async () => {
    await abrir();
    fireEvent.click(barra().getByRole('button', { name: 'BenchQor' }));
    expect(tecla('F11').defaultPrevented).toBe(true);
    await act(async () => {});
    expect(playQor()).toBeNull();
  });

  it('opens from its side bar entry and closes with its button', async () => {
    await abrir();
    fireEvent.click(barra().getByRole('button', { name: /^Play Qor/ }));
    fireEvent.click(within(await screen.findByRole('region', { name: 'Play Qor' })).getByRole('button', { name: /Salir$/ }));
    expect(playQor()).toBeNull();
  });

  it('a docked chat on screen steps aside while it is open', async () => {
    const llamadas = await abrir({ chat_tapar: () => null });
    act(() => emitir('chat_acoplado', true));
    fireEvent.click(barra().getByRole('button', { name: /^Play Qor/ }));
    fireEvent.click(within(await screen.findByRole('region', { name: 'Play Qor' })).getByRole('button', { name: /Salir$/ }));
    await act(async () => {});
    expect(llamadas.filter((l) => l.c === 'chat_tapar').map((l) => l.a.tapado)).toEqual([true, false]);
  });

  describe('the return after a launch', () => {
    const HORA = 3_600_000;
    let oculto = false;
    beforeEach(() => {
      oculto = false;
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => oculto });
    });
    afterEach(() => {
      delete (document as { hidden?: boolean }).hidden;
    });

    it.each([
      { edad: 0, abre: true },
      { edad: 23 * HORA, abre: true },
      { edad: 25 * HORA, abre: false },
    ])('a marker $edad ms old at start opens it: $abre', async ({ edad, abre }) => {
      guardarVuelta({ pestana: 'inicio', fila: 0, juego: 'steam:570' }, Date.now() - edad);
      await abrir();
      await act(async () => {});
      if (abre) expect(await screen.findByRole('region', { name: 'Play Qor' })).toBeInTheDocument();
      else expect(playQor()).toBeNull();
    });

    it('waits until the page is visible, and uses the marker up', async () => {
      oculto = true;
      await abrir();
      guardarVuelta({ pestana: 'inicio', fila: 0, juego: 'steam:570' });
      act(() => void document.dispatchEvent(new Event('visibilitychange')));
      await act(async () => {});
      expect(playQor()).toBeNull();

      oculto = false;
      act(() => void document.dispatchEvent(new Event('visibilitychange')));
      expect(await screen.findByRole('region', { name: 'Play Qor' })).toBeInTheDocument();
      expect(leerVuelta()).toBeNull();
    });
  });
});

describe('Options', () => {
  afterEach(() => fijarIdioma('es'));

  const JUEGOS = [
    { id: 'steam:1', nombre: 'Hades', tienda: 'steam', instalado: true },
    { id: 'epic:2', nombre: 'Alan Wake', tienda: 'epic', instalado: true },
  ];

  async function abrirOpciones(comandos: Partial<Record<NombreEnCanal, Manejador>> = {}) {
    const llamadas = await abrir({ listar_juegos: () => JUEGOS, listar_juegos_guardados: () => JUEGOS, ...comandos });
    fireEvent.click(barra().getByRole('button', { name: 'Opciones' }));
    return { llamadas, dialogo: within(screen.getByRole('dialog', { name: 'Opciones' })) };
  }

  it('opens from the side bar; a language chip switches the page and tells the native side', async () => {
    const { llamadas, dialogo } = await abrirOpciones();
    fireEvent.click(document.querySelector('[data-fila="idioma"] [data-valor="en"]')!);
    await waitFor(() => expect(llamadas.filter((l) => l.c === 'idioma_cambiar').at(-1)?.a).toEqual({ idioma: 'en' }));
    expect(await dialogo.findByText('Saved instantly.')).toBeInTheDocument();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('a side-menu switch hides the entry at once; a hidden store stays listed so it can come back', async () => {
    await abrirOpciones();
    fireEvent.click(screen.getByRole('switch', { name: 'AimQor' }));
    expect(barra().queryByRole('button', { name: 'AimQor' })).toBeNull();
    fireEvent.click(document.querySelector('[data-seccion="biblioteca"]')!);
    const epic = () => within(document.querySelector('[data-tienda="epic"]') as HTMLElement).getByRole('switch');
    await waitFor(() => expect(epic()).toBeChecked());
    fireEvent.click(epic());
    expect(epic()).not.toBeChecked();
    fireEvent.click(epic());
    expect(epic()).toBeChecked();
  });
});

describe('the daily box', () => {
  const hoy = (usadas: number) => ({ dia: diaLocal(), usadas, retos: [] });
  const JUEGOS = [
    { id: 'steam:1', nombre: 'Hades', tienda: 'steam', instalado: true, minutos_tienda: 600 },
    { id: 'steam:2', nombre: 'Celeste', tienda: 'steam', instalado: true },
    { id: 'epic:3', nombre: 'Alan Wake', tienda: 'epic', instalado: true },
  ];
  const cuenta = () => barra().queryByTitle('Tiradas que te quedan hoy');

  beforeEach(() => olvidarCaja());
  afterEach(() => olvidarAjustes());

  async function conCaja(comandos: Partial<Record<NombreEnCanal, Manejador>> = {}) {
    const guardados: unknown[] = [];
    await abrir({
      listar_juegos: () => JUEGOS,
      caja_dia: () => hoy(1),
      caja_dia_guardar: (a) => void guardados.push(a.dia),
      suerte_logros: () => ({ 'steam:1': 0.5 }),
      ...comandos,
    });
    return guardados;
  }

  it('the side bar counts the rolls the native side has used today, hides the count while the box is open, and counts a roll', async () => {
    const guardados = await conCaja();
    await waitFor(() => expect(cuenta()).toHaveTextContent('4'));

    fireEvent.click(barra().getByRole('button', { name: /^Caja de la suerte/ }));
    const caja = within(await screen.findByRole('dialog', { name: 'Caja de la suerte' }));
    expect(cuenta()).toBeNull();
    expect(caja.getByText('Te quedan 4 de 5 tiradas hoy')).toBeVisible();

    fireEvent.click(caja.getByRole('button', { name: 'Logros (Steam)' }));
    expect(await caja.findByText('2 juegos sin datos de logros no entran en esta tirada.')).toBeVisible();
    fireEvent.click(caja.getByRole('button', { name: '¿Voy a tener suerte?' }));
    fireEvent.click(caja.getByRole('button', { name: 'Saltar' }));
    expect(caja.getByRole('heading', { level: 3, name: 'Hades' })).toBeVisible();
    expect(guardados).toEqual([{ ...hoy(2), retos: [{ id: 'steam:1', base: 36_000 }] }]);

    fireEvent.click(caja.getByRole('button', { name: 'Ahora no' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(cuenta()).toHaveTextContent('3');
  });

  it('shows "∞" in unlimited mode', async () => {
    localStorage.setItem('zidivur_ajustes', JSON.stringify({ cajaSinLimite: true }));
    olvidarAjustes();
    await conCaja();
    await waitFor(() => expect(cuenta()).toHaveTextContent('∞'));
  });
});
