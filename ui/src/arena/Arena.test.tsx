import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { instalarComandos, quitarPuente, type Llamada, type Manejador, type NombreEnCanal } from '../api/pruebas';
import { AJUSTES_POR_DEFECTO, type Ajustes } from '../shell/ajustes';
import { vaciarFichas } from '../widgets/fichas';
import { guardarVuelta, leerVuelta } from '../widgets/volverPlayQor';
import Arena, { type PropsArena } from './Arena';
import type { JuegoArena } from './filas';

function juego(id: string, nombre: string, extra: Partial<JuegoArena> = {}): JuegoArena {
  return {
    id,
    tienda: id.split(':')[0],
    id_tienda: id.split(':')[1],
    nombre,
    carpeta: '/juegos',
    tamano: null,
    ultima_vez: null,
    minutos_tienda: null,
    portada: null,
    fondo: null,
    instalado: true,
    segundos: 0,
    jugando: false,
    ...extra,
  };
}

const JUEGOS = [
  juego('steam:10', 'Alfa', { segundos: 7200 }),
  juego('steam:20', 'Bravo'),
  juego('steam:30', 'Charlie'),
  juego('steam:40', 'Delta'),
  juego('steam:50', 'Eco'),
  juego('sinlauncher:x', 'Zulú'),
];

const BASE: Partial<Record<NombreEnCanal, Manejador>> = {
  ventana_pantalla_completa: () => null,
  generos_guardados: () => ({ '10': ['Rol'], '20': ['Acción'] }),
  ficha_juego: ({ id }) => ({ tienda: { generos: ['Rol'], descripcion: `Sobre ${String(id)}` }, logros: null }),
  baterias_play_qor: () => [{ tipo: 'mando', nombre: 'Mando', nivel: 10, cargando: false }],
  general_estado: () => ({ bandeja: false, con_windows: false, discord: true, cerrar_ventana_al_jugar: true, cerrar_chat_al_jugar: true }),
  rozovaz_estado: () => ({ al_cerrar: true, config: false, carpeta: '/c', copias_por_juego: 0 }),
  puede_suspender: () => true,
  sistema_energia: () => null,
  play_qor_enfocar: () => null,
};

let llamadas: Llamada[];
function abrir(props: Partial<PropsArena> = {}, comandos: Partial<Record<NombreEnCanal, Manejador>> = {}) {
  llamadas = instalarComandos({ ...BASE, ...comandos });
  const p: PropsArena = {
    juegos: JUEGOS,
    ajustes: { ...AJUSTES_POR_DEFECTO, mando: 'teclado', playQor: { filasOcultas: ['continuar', 'jugados'] } } as Ajustes,
    alLanzar: vi.fn(),
    alSalir: vi.fn(),
    alCambiarAjustes: vi.fn(),
    alIrA: vi.fn(),
    alAbrirOpciones: vi.fn(),
    alAbrirFicha: vi.fn(),
    alResponderNube: vi.fn(),
    alCancelarNube: vi.fn(),
    ...props,
  };
  const r = render(<Arena {...p} />);
  return { p, ...r };
}

const tecla = (key: string, extra: KeyboardEventInit = {}) => {
  const e = new KeyboardEvent('keydown', { key, cancelable: true, bubbles: true, ...extra });
  act(() => void window.dispatchEvent(e));
  return e;
};
const enfocada = () => document.querySelector('[data-tarjeta][aria-current="true"]')?.getAttribute('data-tarjeta');
const nombres = () => llamadas.map((l) => l.c);

beforeEach(() => {
  localStorage.clear();
  vaciarFichas();
  Object.defineProperty(window, 'innerWidth', { configurable: true, value: 1000 }); // 4 columns
});
afterEach(() => {
  cleanup();
  quitarPuente();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the grid', () => {
  it('moves with the keys, the summary follows, Tab changes tabs and comes back to where it was', async () => {
    abrir();
    expect(enfocada()).toBe('steam:10');
    tecla('ArrowRight');
    tecla('d');
    expect(enfocada()).toBe('steam:30');
    expect(await screen.findByText('Sobre steam:30')).toBeInTheDocument();
    expect(document.querySelector('[data-prueba="resumen"]')).toHaveAttribute('data-juego', 'steam:30');
    // Past the chunk's end into the next chunk.
    tecla('ArrowRight');
    tecla('ArrowRight');
    expect(enfocada()).toBe('steam:50');
    expect(screen.getByRole('tab', { selected: true })).toHaveTextContent('Todos');
    const tab = tecla('Tab');
    expect(tab.defaultPrevented).toBe(true);
    expect(screen.getByRole('tab', { selected: true })).toHaveTextContent('Steam');
    expect(enfocada()).toBe('steam:10');
    tecla('Tab', { shiftKey: true });
    expect(enfocada()).toBe('steam:50');
    // Sin launcher is the last tab; wrapping round from the first.
    tecla('q');
    expect(screen.getByRole('tab', { selected: true })).toHaveTextContent('Sin launcher');
  });

  it('launches once for two presses within 1.5 s, writing where it was; a click focuses, a second click launches', () => {
    let ahora = 10_000;
    vi.spyOn(performance, 'now').mockImplementation(() => ahora);
    const { p } = abrir();
    tecla('ArrowRight');
    tecla('Enter');
    ahora += 1499;
    tecla(' ');
    expect(p.alLanzar).toHaveBeenCalledTimes(1);
    expect(p.alLanzar).toHaveBeenCalledWith(expect.objectContaining({ id: 'steam:20' }));
    expect(leerVuelta()).toMatchObject({ pestana: 'todos', fila: 0, juego: 'steam:20' });
    ahora += 1;
    fireEvent.click(document.querySelector('[data-tarjeta="steam:40"]')!);
    expect(enfocada()).toBe('steam:40');
    expect(p.alLanzar).toHaveBeenCalledTimes(1);
    fireEvent.click(document.querySelector('[data-tarjeta="steam:40"]')!);
    expect(p.alLanzar).toHaveBeenCalledTimes(2);
  });

  it('keeps the focused game when the list changes under it, and falls back when it goes', () => {
    const { rerender, p } = abrir();
    tecla('ArrowRight');
    tecla('ArrowRight'); // Charlie
    rerender(<Arena {...p} juegos={JUEGOS.filter((j) => j.nombre !== 'Alfa')} />);
    expect(enfocada()).toBe('steam:30');
    // Gone: the same place in what is left.
    rerender(<Arena {...p} juegos={JUEGOS.filter((j) => j.nombre !== 'Alfa' && j.nombre !== 'Charlie')} />);
    expect(enfocada()).toBe('steam:40');
  });

  it.each([
    { caso: 'a fresh marker', edad: 0, esperado: 'steam:40' },
    { caso: 'a marker of 25 hours ago', edad: 25 * 3_600_000, esperado: 'steam:10' },
  ])('opens on $caso and uses it up', ({ edad, esperado }) => {
    guardarVuelta({ pestana: 'steam', fila: 0, juego: 'steam:40' }, Date.now() - edad);
    abrir();
    expect(enfocada()).toBe(esperado);
    expect(leerVuelta()).toBeNull();
    expect(llamadas.filter((l) => l.c === 'ventana_pantalla_completa').map((l) => l.a.activa)).toEqual([true]);
  });

  it('leaves with Escape (full screen off), but first clears a search', () => {
    const { p, unmount } = abrir();
    tecla('f');
    for (const c of 'chá') tecla(c);
    expect(document.querySelector('[data-prueba="busqueda"]')).toHaveTextContent('chá');
    tecla('Enter'); // closes the keyboard
    expect(screen.getByRole('tab', { selected: true })).toHaveTextContent('«chá»');
    expect(enfocada()).toBe('steam:30');
    tecla('Escape');
    expect(p.alSalir).not.toHaveBeenCalled();
    expect(screen.getByRole('tab', { selected: true })).toHaveTextContent('Todos');
    tecla('Escape');
    expect(p.alSalir).toHaveBeenCalledOnce();
    unmount();
    expect(llamadas.filter((l) => l.c === 'ventana_pantalla_completa').map((l) => l.a.activa)).toEqual([true, false]);
  });

  it('shows the empty search and the on-screen keys', () => {
    abrir();
    tecla('/');
    // The cursor starts on Q; down twice is Z, A presses it.
    tecla('ArrowDown');
    tecla('ArrowDown');
    act(() => void window.dispatchEvent(new KeyboardEvent('keydown', { key: 'x', bubbles: true })));
    expect(document.querySelector('[data-prueba="busqueda"]')).toHaveTextContent('x');
    fireEvent.click(screen.getByRole('button', { name: 'Z' }));
    fireEvent.click(screen.getByRole('button', { name: 'Listo' }));
    expect(screen.getByText('No hay ningún juego con «xz»')).toBeInTheDocument();
  });

  it('steps the wheel at most once per 160 ms', () => {
    let ahora = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => ahora);
    abrir();
    const rodar = (deltaX: number, deltaY: number) => act(() => void window.dispatchEvent(new WheelEvent('wheel', { deltaX, deltaY, cancelable: true })));
    rodar(40, 0);
    ahora = 100;
    rodar(40, 0);
    expect(enfocada()).toBe('steam:20');
    ahora = 200;
    rodar(2, 0);
    expect(enfocada()).toBe('steam:20');
    rodar(0, 50);
    expect(enfocada()).toBe('sinlauncher:x');
  });

  it('draws the batteries, a low pad in red', async () => {
    abrir();
    const b = await screen.findByTitle('Mando');
    expect(b).toHaveTextContent('10%');
    expect(b).toHaveStyle({ color: '#ff3b3b' });
  });
});

describe('gamepads', () => {
  let botones: number[] = [];
  let conectado = true;
  let foco = true;
  const pad = (id: string) => ({
    index: 0,
    id,
    connected: conectado,
    axes: [0, 0, 0, 0],
    buttons: Array.from({ length: 17 }, (_, i) => ({ pressed: botones.includes(i), value: 0, touched: false })),
  });

  function conMando(id: string) {
    botones = [];
    conectado = true;
    foco = true;
    vi.useFakeTimers({ toFake: ['requestAnimationFrame', 'cancelAnimationFrame', 'setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'performance'] });
    Object.defineProperty(navigator, 'getGamepads', { configurable: true, value: () => (conectado ? [pad(id)] : []) });
    vi.spyOn(document, 'hasFocus').mockImplementation(() => foco);
  }
  const pasar = (ms: number) => act(() => void vi.advanceTimersByTime(ms));

  it.each([
    { familia: 'Xbox', id: 'Xbox 360 Controller (Vendor: 045e)', confirmar: 0, atras: 1 },
    { familia: 'PlayStation', id: 'DualSense Wireless Controller (Vendor: 054c)', confirmar: 0, atras: 1 },
    { familia: 'Switch', id: 'Pro Controller (Vendor: 057e)', confirmar: 1, atras: 0 },
  ])('$familia: confirm launches once while held, back leaves', ({ id, confirmar, atras }) => {
    conMando(id);
    const { p } = abrir({ ajustes: { ...AJUSTES_POR_DEFECTO, playQor: { filasOcultas: ['continuar', 'jugados'] } } as Ajustes });
    botones = [confirmar];
    pasar(2000);
    expect(p.alLanzar).toHaveBeenCalledTimes(1);
    botones = [];
    pasar(50);
    botones = [atras];
    pasar(50);
    expect(p.alSalir).toHaveBeenCalledOnce();
  });

  it('holding the pad down repeats after 380 ms then every 130 ms; a disconnect releases it', () => {
    conMando('Xbox Wireless Controller');
    abrir({ juegos: Array.from({ length: 40 }, (_, i) => juego(`steam:${i + 100}`, `Juego ${String(i).padStart(2, '0')}`)) });
    botones = [15];
    const cambios: number[] = [];
    let antes = enfocada();
    for (let t = 0; t < 800; t += 4) {
      pasar(4);
      if (enfocada() !== antes) cambios.push(t);
      antes = enfocada();
    }
    // Frames come every 16 ms: each repeat is due at its time and seen at the next frame.
    const huecos = cambios.slice(1).map((t, i) => t - cambios[i]);
    expect(huecos[0]).toBeGreaterThanOrEqual(380);
    expect(huecos[0]).toBeLessThan(380 + 20);
    expect(huecos.length).toBeGreaterThanOrEqual(3);
    for (const h of huecos.slice(1)) {
      expect(h).toBeGreaterThanOrEqual(130);
      expect(h).toBeLessThan(130 + 20);
    }
    const movidas = cambios.length;
    expect(enfocada()).toBe(`steam:${100 + movidas}`);
    conectado = false;
    pasar(50);
    conectado = true;
    act(() => void window.dispatchEvent(new Event('gamepadconnected')));
    pasar(20);
    expect(enfocada()).toBe(`steam:${101 + movidas}`);
  });

  it('a press while the window is behind calls it forward and does nothing else', () => {
    conMando('Xbox Wireless Controller');
    foco = false;
    const { p } = abrir();
    botones = [0];
    pasar(300);
    expect(nombres()).toContain('play_qor_enfocar');
    expect(p.alLanzar).not.toHaveBeenCalled();
    foco = true;
    act(() => void window.dispatchEvent(new Event('focus')));
    pasar(100);
    expect(p.alLanzar).not.toHaveBeenCalled();
  });
});

describe('the side menu', () => {
  const panel = () => screen.getByRole('dialog');
  const elegir = (nombre: string | RegExp) => fireEvent.click(within(panel()).getByRole('button', { name: nombre }));

  it('powers off only on a second press at least 350 ms after the first, and gives up after 10 s', async () => {
    vi.useFakeTimers({ toFake: ['Date', 'setTimeout', 'clearTimeout'] });
    abrir();
    tecla('m');
    await act(async () => {});
    elegir(/Apagar y más/);
    elegir(/Apagar el PC/);
    expect(within(panel()).getByText('¿Apagar el PC?')).toBeInTheDocument();
    expect(within(panel()).getByText('Pulsa otra vez para confirmar')).toBeInTheDocument();
    act(() => void vi.advanceTimersByTime(200));
    elegir(/Apagar el PC/);
    expect(nombres()).not.toContain('sistema_energia');
    act(() => void vi.advanceTimersByTime(10_000));
    expect(within(panel()).queryByText('¿Apagar el PC?')).toBeNull();
    elegir(/Apagar el PC/);
    act(() => void vi.advanceTimersByTime(400));
    elegir(/Apagar el PC/);
    await act(async () => {});
    expect(llamadas.filter((l) => l.c === 'sistema_energia').map((l) => l.a.accion)).toEqual(['apagar']);
  });

  it('moves with the actions: a choice steps with left and right and is stored, b goes back, menu closes', async () => {
    const { p } = abrir();
    tecla('m');
    await act(async () => {});
    // Buscar, Juego al azar, Filtrar y ordenar
    tecla('ArrowDown');
    tecla('ArrowDown');
    tecla('ArrowRight');
    expect(panel()).toHaveAttribute('data-pagina', 'filtros');
    tecla('ArrowDown'); // Ordenar
    tecla('ArrowRight');
    expect(p.alCambiarAjustes).toHaveBeenLastCalledWith({ playQor: expect.objectContaining({ orden: 'reciente' }) });
    tecla('ArrowLeft');
    expect(p.alCambiarAjustes).toHaveBeenLastCalledWith({ playQor: expect.objectContaining({ orden: 'tamano' }) });
    tecla('ArrowDown'); // Género, once the genres are known
    tecla('ArrowRight');
    expect(p.alCambiarAjustes).toHaveBeenLastCalledWith({ playQor: expect.objectContaining({ genero: 'Acción' }) });
    tecla('Escape');
    expect(panel()).toHaveAttribute('data-pagina', 'menu');
    tecla('m');
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('backs up and restores the focused game from its page', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    const copias = [{ archivo: 'a.zip', fecha: 1_700_000_000, motivo: 'al_cerrar', tamano: 2048, fijada: true }];
    abrir({}, { rozovaz_partidas: () => ({ ubicaciones: [], copias }), rozovaz_respaldar: () => null, rozovaz_restaurar: () => null });
    tecla('i');
    expect(await within(panel()).findByText(/Al cerrar el juego · .* · Fijada/)).toBeInTheDocument();
    elegir(/Hacer una copia ahora/);
    expect(await within(panel()).findByText('Copia de Alfa guardada')).toBeInTheDocument();
    elegir(/Restaurar la copia de/);
    vi.setSystemTime(Date.now() + 400);
    elegir(/Restaurar esta copia/);
    expect(await within(panel()).findByText(/Partida restaurada/)).toBeInTheDocument();
    expect(llamadas.filter((l) => l.c === 'rozovaz_restaurar').map((l) => l.a)).toEqual([{ id: 'steam:10', archivo: 'a.zip' }]);
  });

  it('edits graphics settings: choices from min to max, a change marked until saved, too many steps left out', async () => {
    const ajustes = [
      { clave: 'fps', nombre: 'Límite de FPS', grupo: 'Pantalla', tipo: 'numero', valor: '60', opciones: [], min: 30, max: 240, paso: 30, principal: false },
      { clave: 'dist', nombre: 'Distancia', grupo: 'Calidad', tipo: 'numero', valor: '5', opciones: [], min: 0, max: 1000, paso: 1, principal: true },
      { clave: 'vsync', nombre: 'VSync', grupo: 'Pantalla', tipo: 'si_no', valor: '1', opciones: [], min: null, max: null, paso: null, principal: true },
    ];
    const respuesta = { graficos: { motor: 'unreal', origen: 'x' }, ajustes, copia: true };
    abrir({}, { graficos_ajustes: () => respuesta, graficos_guardar: () => ({ ...respuesta, ajustes: [{ ...ajustes[0], valor: '90' }, ajustes[2]] }), rozovaz_partidas: () => ({ copias: [] }) });
    tecla('i');
    elegir(/Ajustes gráficos/);
    await within(panel()).findByText('Límite de FPS');
    expect(within(panel()).queryByText('Distancia')).toBeNull();
    // Main ones first: VSync, then the frame limit.
    expect(within(panel()).getAllByRole('button').map((b) => b.getAttribute('data-entrada')).slice(0, 4)).toEqual(['g:vsync', 'g:fps', 'guardar', 'restaurar']);
    tecla('ArrowDown');
    tecla('ArrowRight');
    expect(within(panel()).getByText('Pantalla · Sin guardar')).toBeInTheDocument();
    expect(within(panel()).getByRole('button', { name: /Guardar cambios \(1\)/ })).toBeEnabled();
    tecla('ArrowLeft');
    expect(within(panel()).getByRole('button', { name: /^Guardar/ })).toBeDisabled();
    tecla('ArrowRight');
    elegir(/Guardar cambios \(1\)/);
    expect(await within(panel()).findByText('Guardado. Se nota la próxima vez que abras el juego.')).toBeInTheDocument();
    expect(llamadas.find((l) => l.c === 'graficos_guardar')?.a).toEqual({ id: 'steam:10', cambios: { fps: '90' } });
  });

  it('shows a failed action in red with its message', async () => {
    abrir({}, { rozovaz_partidas: () => ({ copias: [] }), rozovaz_respaldar: () => Promise.reject(new Error('Sin sitio')) });
    tecla('i');
    elegir(/Hacer una copia ahora/);
    expect(await within(panel()).findByText('Sin sitio')).toHaveStyle({ color: '#ff4d5e' });
    expect(within(panel()).getByText('Aún no hay copias de este juego.')).toBeInTheDocument();
  });

  it.each([
    { etiqueta: /Cerrar la ventana de ZidiVur/, comando: 'potato_al_jugar' },
    { etiqueta: /Mostrar en Discord a qué juegas/, comando: 'discord_cambiar' },
    { etiqueta: /Copia al cerrar el juego/, comando: 'rozovaz_cambiar' },
  ] as const)('a switch whose change fails ($comando) goes back and says why', async ({ etiqueta, comando }) => {
    abrir({}, { [comando]: () => Promise.reject(new Error('No se pudo guardar')) });
    tecla('m');
    await act(async () => {});
    elegir(/Ajustes/);
    const interruptor = () => within(within(panel()).getByRole('button', { name: etiqueta })).getByRole('switch');
    await vi.waitFor(() => expect(interruptor()).toHaveAttribute('aria-checked', 'true'));
    fireEvent.click(within(panel()).getByRole('button', { name: etiqueta }));
    expect(await within(panel()).findByText('No se pudo guardar')).toHaveStyle({ color: '#ff4d5e' });
    expect(interruptor()).toHaveAttribute('aria-checked', 'true');
  });

  it('asks the cloud question the shell holds, and closing it cancels', async () => {
    const nube = { juego: JUEGOS[0], remota: { archivo: 'r', carpeta: 'c', fecha: 1, equipo: 'e', equipo_nombre: 'Sobremesa', tamano: 1 } };
    const { p } = abrir({ nube } as Partial<PropsArena>);
    expect(await within(panel()).findByText(/guardada .* en Sobremesa/)).toBeInTheDocument();
    tecla('Escape');
    expect(p.alCancelarNube).toHaveBeenCalledOnce();
  });

  it('goes to a section leaving Play Qor, in the saved order without the hidden ones', async () => {
    guardarVuelta({ pestana: 'todos' });
    const { p } = abrir({ ajustes: { ...AJUSTES_POR_DEFECTO, playQor: { apartadosOrden: ['loot'], apartadosOcultos: ['biblioteca'] } } as Ajustes });
    guardarVuelta({ pestana: 'todos' });
    tecla('m');
    elegir(/Ir a…/);
    const entradas = within(panel()).getAllByRole('button').map((b) => b.getAttribute('data-entrada')).filter((e) => e?.startsWith('ir:'));
    expect(entradas.slice(0, 3)).toEqual(['ir:loot', 'ir:recientes', 'ir:mias']);
    elegir('RozoVaz');
    expect(p.alIrA).toHaveBeenCalledWith('saveqor');
    expect(leerVuelta()).toBeNull();
  });
});
