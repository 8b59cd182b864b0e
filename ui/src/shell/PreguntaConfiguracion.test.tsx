// The question about the cloud's settings against a fake native side: what it says for settings of this
// system or of another, what each answer sends and tells, a failed answer, putting it off, and its silence
// while the welcome wizard is open.
import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';

import { emitir, instalarComandos, quitarPuente, type Manejador, type NombreEnCanal } from '../api/pruebas';
import { ajustesActuales, olvidarAjustes } from './ajustes';
import { avisoActual, cerrarAviso, COLOR } from './avisos';
import PreguntaConfiguracion, { ESPERA_REINICIO_MS } from './PreguntaConfiguracion';

beforeEach(() => {
  localStorage.clear();
  olvidarAjustes();
});
afterEach(() => {
  act(() => cerrarAviso());
  cleanup();
  quitarPuente();
  vi.useRealTimers();
});

const DIA = 86_400;
const haceDias = (n: number) => Math.floor(Date.now() / 1000) - n * DIA - 60;
const PORTATIL = { equipo: 'Portátil', sistema: 'windows', fecha: haceDias(3), mismo_sistema: false };
const SALON = { equipo: 'PC del salón', sistema: 'linux', fecha: haceDias(1), mismo_sistema: true };

function abrir(comandos: Partial<Record<NombreEnCanal, Manejador>> = {}, activa = true) {
  const llamadas = instalarComandos({
    configuracion_pendiente: () => SALON,
    configuracion_elegir: ({ opcion }) => (opcion === 'traer' ? { interfaz: { tema: 'neon', ligero: 'sí' }, equipo: 'PC del salón', fecha: 1 } : null),
    reiniciar_zidivur: () => new Promise(() => undefined),
    ...comandos,
  });
  const vista = render(<PreguntaConfiguracion activa={activa} />);
  const hechas = (c: string) => llamadas.filter((l) => l.c === c).map((l) => l.a);
  return { llamadas, vista, hechas };
}

// Plain queries: the role queries work out every accessible name, which on a loaded machine takes seconds.
const dialogo = () => document.querySelector<HTMLElement>('[role=dialog]');
const boton = (texto: string) => screen.getByText(texto).closest('button')!;
const opciones = () => ['Traer lo de la nube', 'Subir lo de este equipo', 'Solo las horas'].map(boton);
const abierto = () => screen.findByText('Ya tienes cosas en tu nube');

it.each([
  {
    caso: 'another system',
    pendiente: PORTATIL,
    subtitulo: 'Opciones de Portátil (Windows), guardadas: hace 3 días',
    traer: 'Trae las opciones comunes y las junta con las de este equipo; las de Windows (HUD, rutas…) se quedan en la nube para Windows. Reinicia ZidiVur.',
  },
  {
    caso: 'the same system',
    pendiente: SALON,
    subtitulo: 'Opciones de PC del salón (Linux), guardadas: ayer',
    traer: 'Lo junta con lo de este equipo (lo que solo está aquí se queda) y reinicia ZidiVur.',
  },
  {
    caso: 'a computer without name',
    pendiente: { equipo: '', sistema: 'macos', fecha: haceDias(0), mismo_sistema: false },
    subtitulo: 'Opciones de macos, guardadas: hoy',
    traer: 'Trae las opciones comunes y las junta con las de este equipo; las de macos (HUD, rutas…) se quedan en la nube para macos. Reinicia ZidiVur.',
  },
])('settings of $caso: where they come from, since when, and what bringing them does', async ({ pendiente, subtitulo, traer }) => {
  abrir({ configuracion_pendiente: () => pendiente });
  expect(await abierto()).toBeVisible();
  const d = within(dialogo()!);
  expect(d.getByText(subtitulo)).toBeVisible();
  expect(d.getByText(traer)).toBeVisible();
  expect(d.getByText('Recomendado')).toBeVisible();
  expect(d.getByText(/Hasta que elijas, este equipo no sube nada/)).toBeVisible();
  expect(d.getByText('Si cierras sin elegir, te lo volverá a preguntar al abrir ZidiVur.')).toBeVisible();
  // A press outside does not close it.
  fireEvent.mouseDown(dialogo()!.parentElement!);
  expect(dialogo()).not.toBeNull();
});

it.each([
  { opcion: 'subir', nombre: 'Subir lo de este equipo', aviso: 'Opciones de este equipo subidas a tu nube' },
  { opcion: 'horas', nombre: 'Solo las horas', aviso: 'Horas juntadas con las de tu nube' },
])('"$nombre" sends "$opcion", says so and closes; the page settings stay', async ({ opcion, nombre, aviso }) => {
  const { hechas } = abrir();
  await abierto();
  fireEvent.click(boton(nombre));
  await waitFor(() => expect(avisoActual()?.texto).toBe(aviso));
  expect(avisoActual()?.color).toBe(COLOR.exito);
  expect(hechas('configuracion_elegir')).toEqual([{ opcion }]);
  expect(dialogo()).toBeNull();
  expect(ajustesActuales().tema).not.toBe('neon');
  expect(hechas('reiniciar_zidivur')).toEqual([]);
});

it('"Traer lo de la nube" takes the page settings it brings, says so and restarts 2 s later', async () => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  const { hechas } = abrir();
  await act(() => vi.advanceTimersByTimeAsync(0));
  fireEvent.click(opciones()[0]);
  await act(() => vi.advanceTimersByTimeAsync(0));
  expect(hechas('configuracion_elegir')).toEqual([{ opcion: 'traer' }]);
  expect(avisoActual()?.texto).toBe('Configuración de tu nube recuperada. ZidiVur se reinicia…');
  expect(ajustesActuales().tema).toBe('neon');
  // A value of the wrong shape never reaches the page's settings.
  expect(ajustesActuales().ligero).not.toBe('sí');
  // Nothing more can be chosen while the restart comes.
  for (const b of opciones()) expect(b).toBeDisabled();
  await act(() => vi.advanceTimersByTimeAsync(ESPERA_REINICIO_MS - 1));
  expect(hechas('reiniciar_zidivur')).toEqual([]);
  await act(() => vi.advanceTimersByTimeAsync(1));
  expect(hechas('reiniciar_zidivur')).toHaveLength(1);
});

it('the files this computer refused are named in the toast, and the restart still comes', async () => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  const { hechas } = abrir({
    configuracion_elegir: () => ({ interfaz: null, equipo: 'PC del salón', fecha: 1, omitidos: ['hud.json', 'paneles.json'] }),
  });
  await act(() => vi.advanceTimersByTimeAsync(0));
  fireEvent.click(opciones()[0]);
  await act(() => vi.advanceTimersByTimeAsync(0));
  expect(avisoActual()).toMatchObject({
    texto: 'Configuración de tu nube recuperada, salvo estos archivos, que este equipo no admite: hud.json, paneles.json. ZidiVur se reinicia…',
    color: COLOR.aviso,
  });
  await act(() => vi.advanceTimersByTimeAsync(ESPERA_REINICIO_MS));
  expect(hechas('reiniciar_zidivur')).toHaveLength(1);
});

it('a restart that cannot happen closes the question with a red toast', async () => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  abrir({ reiniciar_zidivur: () => Promise.reject('No se pudo reiniciar') });
  await act(() => vi.advanceTimersByTimeAsync(0));
  fireEvent.click(opciones()[0]);
  await act(() => vi.advanceTimersByTimeAsync(ESPERA_REINICIO_MS));
  expect(avisoActual()).toMatchObject({ texto: 'No se pudo reiniciar', color: COLOR.error });
  expect(dialogo()).toBeNull();
});

it('while an answer is on its way the chosen option turns and every button is disabled', async () => {
  let terminar = () => undefined as void;
  abrir({ configuracion_elegir: () => new Promise<null>((r) => (terminar = () => r(null))) });
  await abierto();
  fireEvent.click(opciones()[2]);
  await waitFor(() => expect(opciones()[2]).toHaveAttribute('aria-busy', 'true'));
  for (const b of opciones()) expect(b).toBeDisabled();
  expect(boton('Ahora no')).toBeDisabled();
  expect(opciones()[0]).toHaveAttribute('aria-busy', 'false');
  // Escape does not put off a question that is being answered.
  fireEvent.keyDown(document, { key: 'Escape' });
  expect(dialogo()).not.toBeNull();
  await act(async () => terminar());
  await waitFor(() => expect(dialogo()).toBeNull());
});

it('a failed answer shows its text in yellow inside the dialog, and the user may choose again', async () => {
  let veces = 0;
  const { hechas } = abrir({
    configuracion_elegir: () => {
      veces += 1;
      if (veces === 1) throw new Error('No se pudieron guardar: general.json');
      return null;
    },
  });
  await abierto();
  fireEvent.click(boton('Subir lo de este equipo'));
  const error = await screen.findByText('No se pudieron guardar: general.json');
  expect(error).toHaveAttribute('role', 'alert');
  expect(error).toHaveStyle({ color: COLOR.aviso });
  expect(dialogo()).not.toBeNull();
  for (const b of opciones()) expect(b).toBeEnabled();
  fireEvent.click(opciones()[2]);
  await waitFor(() => expect(dialogo()).toBeNull());
  expect(hechas('configuracion_elegir')).toEqual([{ opcion: 'subir' }, { opcion: 'horas' }]);
});

it.each([
  { como: '"Ahora no"', cerrar: () => fireEvent.click(boton('Ahora no')), repetir: false },
  // The key is heard once the dialog's effect has added its listener, which a busy machine may run after the
  // dialog shows: pressed again until the dialog goes.
  { como: 'Escape', cerrar: () => fireEvent.keyDown(document, { key: 'Escape' }), repetir: true },
])('$como puts the question off until the next start, even when the drive connects again', async ({ cerrar, repetir }) => {
  const { hechas } = abrir();
  await abierto();
  cerrar();
  await waitFor(() => {
    if (repetir && dialogo()) cerrar();
    expect(dialogo()).toBeNull();
  });
  act(() => emitir('nube', { conectada: true }));
  expect(dialogo()).toBeNull();
  expect(hechas('configuracion_pendiente')).toHaveLength(1);
  expect(hechas('configuracion_elegir')).toEqual([]);
});

it('asks again when the drive reports a connection, not on other cloud news', async () => {
  let pendiente: typeof SALON | null = null;
  const { hechas } = abrir({ configuracion_pendiente: () => pendiente });
  await waitFor(() => expect(hechas('configuracion_pendiente')).toHaveLength(1));
  pendiente = PORTATIL;
  act(() => emitir('nube', { subida: 'steam:1' }));
  act(() => emitir('nube', { conectada: false }));
  expect(hechas('configuracion_pendiente')).toHaveLength(1);
  act(() => emitir('nube', { conectada: true }));
  expect(await abierto()).toBeVisible();
  expect(hechas('configuracion_pendiente')).toHaveLength(2);
});

it('stays silent while the welcome wizard is open and asks once it closes', async () => {
  const { hechas, vista } = abrir({}, false);
  act(() => emitir('nube', { conectada: true }));
  await act(async () => undefined);
  expect(hechas('configuracion_pendiente')).toEqual([]);
  expect(dialogo()).toBeNull();
  vista.rerender(<PreguntaConfiguracion activa />);
  expect(await abierto()).toBeVisible();
});

it.each([
  { caso: 'nothing pending', respuesta: () => null },
  { caso: 'the question failing', respuesta: () => Promise.reject('Sin conexión') },
])('with $caso nothing shows and no toast', async ({ respuesta }) => {
  const { hechas } = abrir({ configuracion_pendiente: respuesta });
  await waitFor(() => expect(hechas('configuracion_pendiente')).toHaveLength(1));
  await act(async () => undefined);
  expect(dialogo()).toBeNull();
  expect(avisoActual()).toBeNull();
});
