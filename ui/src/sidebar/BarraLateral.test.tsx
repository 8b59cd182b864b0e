import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { emitir, instalarComandos, quitarPuente } from '../api/pruebas';
import { avisoActual, cerrarAviso } from '../shell/avisos';
import BarraLateral, { type PropsBarraLateral } from './BarraLateral';
import { olvidarEnlaces } from './enlaces';

beforeEach(() => localStorage.clear());
afterEach(() => {
  cerrarAviso();
  cleanup();
  quitarPuente();
});

const nada = () => {};

function dibujar(cambios: Partial<PropsBarraLateral> = {}, comandos: Parameters<typeof instalarComandos>[0] = {}) {
  const llamadas = instalarComandos(comandos);
  const props: PropsBarraLateral = {
    vista: 'biblioteca',
    filtroTienda: null,
    cuentas: {},
    totales: {},
    total: 0,
    ts: null,
    chatAbierto: false,
    chatConectados: 0,
    version: '26.11.0-beta.6',
    alElegirVista: vi.fn(),
    alAbrirChat: vi.fn(),
    alDesconectarChats: vi.fn(),
    alEntrarLigero: vi.fn(),
    alEntrarLigeroPlus: vi.fn(),
    ...cambios,
  };
  const r = render(<BarraLateral {...props} />);
  return { props, llamadas, ...r };
}

const boton = (nombre: string | RegExp) => screen.getByRole('button', { name: nombre });
const desplegar = () => fireEvent.click(boton('Ver las tiendas'));

describe('entries', () => {
  it('hiding every tool leaves out both captions and keeps the fixed entries', () => {
    dibujar({
      ocultos: ['rozovaz', 'bench', 'aim', 'replay', 'loot', 'disk', 'proton', 'playqor', 'chat', 'hud', 'estadisticas', 'caja', 'potato'],
      alAbrirOpciones: nada,
      alAbrirPlayQor: nada,
      alAbrirCaja: nada,
    });
    expect(screen.queryByText('Qors')).toBeNull();
    expect(screen.queryByText('Herramientas')).toBeNull();
    for (const fija of [/^Biblioteca/, 'Opciones', 'Apoya Corvalen']) expect(boton(fija)).toBeVisible();
  });

  it('keeps a caption while one entry of its group is shown', () => {
    dibujar({ ocultos: ['rozovaz', 'bench', 'aim', 'replay', 'loot', 'disk', 'playqor'] });
    expect(screen.getByText('Qors')).toBeVisible();
    expect(boton('ProtonQor')).toBeVisible();
  });

  it('draws the entries that open other screens only when the shell can open them', () => {
    const { rerender, props } = dibujar();
    for (const nombre of ['Opciones', /^Play Qor/, /^Caja de la suerte/]) expect(screen.queryByRole('button', { name: nombre })).toBeNull();

    const alAbrirPlayQor = vi.fn();
    rerender(<BarraLateral {...props} alAbrirOpciones={nada} alAbrirCaja={nada} alAbrirPlayQor={alAbrirPlayQor} />);
    fireEvent.click(boton(/^Play Qor/));
    expect(alAbrirPlayQor).toHaveBeenCalledOnce();
  });

  it.each([
    { nombre: 'BenchQor', vista: 'bench' },
    { nombre: 'Jugados hace poco', vista: 'recientes' },
    { nombre: 'HUD y mirilla', vista: 'hud' },
  ])('"$nombre" chooses the view $vista', ({ nombre, vista }) => {
    const { props } = dibujar();
    fireEvent.click(boton(nombre));
    expect(props.alElegirVista).toHaveBeenCalledWith(vista);
  });

  it('RAROVU VAVE and its "+" ask for the two modes', () => {
    const { props } = dibujar();
    fireEvent.click(boton('RAROVU VAVE'));
    fireEvent.click(boton('RAROVU VAVE+: solo el lanzador, sin copias ni nada de fondo'));
    expect([vi.mocked(props.alEntrarLigero).mock.calls.length, vi.mocked(props.alEntrarLigeroPlus).mock.calls.length]).toEqual([1, 1]);
  });

  it('shows the version in its display form', () => {
    dibujar();
    expect(screen.getByText('26.11.0.preview2')).toBeVisible();
  });
});

describe('stores', () => {
  it('count installed over total, and console games as installed', () => {
    dibujar({ cuentas: { steam: 0, playstation: 3, gog: 2 }, totales: { steam: 4, playstation: 3, gog: 2 }, total: 2 });
    desplegar();
    expect(boton(/^Steam/)).toHaveTextContent('Steam0/4');
    expect(within(boton(/^Steam/)).getByTitle('0 instalados de 4')).toBeVisible();
    expect(boton(/^PlayStation/)).toHaveTextContent('PlayStation3');
    expect(boton(/^GOG/)).toHaveTextContent('GOG2');
    // Stores without games stay out, and consoles come after PC stores.
    const nombres = within(boton(/^Steam/).parentElement!).getAllByRole('button').map((b) => b.textContent);
    expect(nombres).toEqual(['Steam0/4', 'GOG2', 'PlayStation3']);
  });

  it('says it is still looking while no counts have arrived', () => {
    dibujar();
    desplegar();
    expect(screen.getByText('Buscando juegos…')).toBeVisible();
  });

  it('remember whether the list is unfolded', () => {
    dibujar({ cuentas: { steam: 1 }, totales: { steam: 1 } });
    desplegar();
    expect(localStorage.getItem('corvalen-tiendas')).toBe('1');
    cleanup();

    dibujar({ cuentas: { steam: 1 }, totales: { steam: 1 } });
    expect(boton(/^Steam/)).toBeVisible();
    fireEvent.click(boton('Esconder las tiendas'));
    expect(localStorage.getItem('corvalen-tiendas')).toBe('0');
    expect(screen.queryByRole('button', { name: /^Steam/ })).toBeNull();
  });

  it('highlight the store of the filter and not "Biblioteca"', () => {
    localStorage.setItem('corvalen-tiendas', '1');
    const { props } = dibujar({ filtroTienda: 'gog', cuentas: { gog: 1 }, totales: { gog: 1 } });
    expect(boton(/^GOG/)).toHaveAttribute('aria-current', 'page');
    expect(boton(/^Biblioteca/)).not.toHaveAttribute('aria-current');
    fireEvent.click(boton(/^Biblioteca/));
    expect(props.alElegirVista).toHaveBeenCalledWith('biblioteca', null);
  });
});

describe('TeamSpeak', () => {
  const usuarios = (n: number) => Array.from({ length: n }, (_, i) => ({ nombre: `u${i + 1}`, yo: i === 0, hablando: i === 1 }));

  it.each([
    { n: 6, mas: null },
    { n: 7, mas: 'y 1 más' },
  ])('with $n users shows six and "$mas"', ({ n, mas }) => {
    dibujar({ ts: { estado: 'conectado', canal: 'Raid', usuarios: usuarios(n) } });
    const tarjeta = boton(/^Raid/);
    expect(tarjeta).toHaveTextContent('u1 (tú)');
    expect(within(tarjeta).queryByText('u7')).toBeNull();
    expect(within(tarjeta).queryByText(/más/)?.textContent ?? null).toBe(mas);
  });

  it('opens the chat on TeamSpeak, and only while connected', () => {
    const { props, rerender } = dibujar({ ts: { estado: 'conectado', usuarios: [] } });
    fireEvent.click(boton(/^TeamSpeak$/));
    expect(props.alAbrirChat).toHaveBeenCalledWith('teamspeak');

    rerender(<BarraLateral {...props} ts={{ estado: 'sin_servidor' }} />);
    expect(screen.queryByRole('button', { name: /^TeamSpeak$/ })).toBeNull();
  });
});

it.each([
  { tiradas: 0, amarillo: false },
  { tiradas: '∞', amarillo: true },
  { tiradas: 2, amarillo: true },
])('lucky-box spins $tiradas are yellow: $amarillo', ({ tiradas, amarillo }) => {
  dibujar({ tiradas, alAbrirCaja: nada });
  const cuenta = screen.getByTitle('Tiradas que te quedan hoy');
  expect(cuenta).toHaveTextContent(String(tiradas));
  expect(cuenta.style.color !== '').toBe(amarillo);
});

it('the chat power button disconnects everything, shown only while something is connected', () => {
  const { props, rerender } = dibujar();
  const nombre = 'Desconectar de todo (Discord, Steam) y cerrar el chat';
  expect(screen.queryByRole('button', { name: nombre })).toBeNull();
  rerender(<BarraLateral {...props} chatConectados={1} />);
  fireEvent.click(boton(nombre));
  expect(props.alDesconectarChats).toHaveBeenCalledOnce();
});

describe('unseen free games', () => {
  it('show the count from the command and then from the event', async () => {
    dibujar({}, { lootqor_nuevos: () => 3 });
    expect(await screen.findByTitle('Juegos gratis nuevos sin ver: 3')).toHaveTextContent('3');
    act(() => emitir('lootqor_nuevos', 5));
    expect(screen.getByTitle('Juegos gratis nuevos sin ver: 5')).toBeVisible();
    act(() => emitir('lootqor_nuevos', 0));
    expect(screen.queryByTitle(/Juegos gratis nuevos/)).toBeNull();
  });

  it('a count that cannot be read stays hidden, without a toast', async () => {
    const { llamadas } = dibujar({}, {
      lootqor_nuevos: () => {
        throw new Error('Command lootqor_nuevos not found');
      },
    });
    await vi.waitFor(() => expect(llamadas.map((l) => l.c)).toContain('lootqor_nuevos'));
    await act(async () => {});
    expect(screen.queryByTitle(/Juegos gratis nuevos/)).toBeNull();
    expect(avisoActual()).toBeNull();
  });

  it('are not shown while the offers are on screen', async () => {
    const { llamadas } = dibujar({ vista: 'loot' }, { lootqor_nuevos: () => 3 });
    await vi.waitFor(() => expect(llamadas.map((l) => l.c)).toContain('lootqor_nuevos'));
    await act(async () => {});
    expect(screen.queryByTitle(/Juegos gratis nuevos/)).toBeNull();
  });
});

it('the two dialogs of the bottom open from their buttons', () => {
  dibujar();
  fireEvent.click(boton('Bugs y sugerencias'));
  expect(screen.getByRole('dialog', { name: 'Sugerencias y problemas' })).toBeVisible();
  fireEvent.keyDown(document.body, { key: 'Escape' });
  fireEvent.click(boton('Apoya Corvalen'));
  expect(screen.getByRole('dialog', { name: 'Apoya Corvalen' })).toBeVisible();
});

describe('web links', () => {
  // The addresses come from the native side, pointed elsewhere as its environment variables may do.
  const ENLACES = {
    web: 'https://otra.example/',
    donar: 'https://otra.example/donar',
    patrocinio: 'https://patrocinio.example/zv',
    comunidad: 'https://chat.example/i/abc',
  };
  const refusar = () => {
    throw new Error('Dirección no permitida');
  };
  beforeEach(() => olvidarEnlaces());

  it.each<{ caso: string; enlace: keyof typeof ENLACES; abrir: () => void }>([
    { caso: 'the community button', enlace: 'comunidad', abrir: () => fireEvent.click(boton('Únete al Discord de Corvalen')) },
    {
      caso: 'a donation page',
      enlace: 'donar',
      abrir: () => {
        fireEvent.click(boton('Apoya Corvalen'));
        fireEvent.click(within(screen.getByRole('dialog', { name: 'Apoya Corvalen' })).getByRole('button', { name: /^PayPal/ }));
      },
    },
    {
      caso: 'the invitation in the suggestions dialog',
      enlace: 'comunidad',
      abrir: () => {
        fireEvent.click(boton('Bugs y sugerencias'));
        fireEvent.click(screen.getByRole('button', { name: '¿Prefieres hablarlo con más gente? Únete al Discord de Corvalen' }));
      },
    },
  ])('$caso opens the address the native side gave, and a refusal shows why in a red toast', async ({ enlace, abrir }) => {
    const { llamadas } = dibujar({}, { enlaces_web: () => ENLACES, abrir_web: refusar });
    abrir();
    await vi.waitFor(() => expect(avisoActual()).toMatchObject({ texto: 'Dirección no permitida', color: '#ff4d5e' }));
    expect(llamadas.filter((l) => l.c === 'abrir_web')).toEqual([{ c: 'abrir_web', a: { url: ENLACES[enlace] } }]);
  });

  it('a failed question for the links shows why, and the next click asks again', async () => {
    let veces = 0;
    const { llamadas } = dibujar({}, {
      enlaces_web: () => {
        if (++veces === 1) throw new Error('sin enlaces');
        return ENLACES;
      },
      abrir_web: () => null,
    });
    fireEvent.click(boton('Únete al Discord de Corvalen'));
    await vi.waitFor(() => expect(avisoActual()).toMatchObject({ texto: 'sin enlaces' }));
    fireEvent.click(boton('Únete al Discord de Corvalen'));
    await vi.waitFor(() => expect(llamadas.filter((l) => l.c === 'abrir_web')).toHaveLength(1));
    expect(veces).toBe(2);
  });
});
