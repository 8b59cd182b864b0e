import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';

import { emitir, instalarComandos, quitarPuente, type Manejador } from '../api/pruebas';
import { avisoActual, cerrarAviso, COLOR } from '../shell/avisos';
import { montarSeccion } from './anfitrion_pruebas';
import type { EstadoCopias } from './contrato';
import SeccionRozovaz from './SeccionRozovaz';

afterEach(() => {
  cleanup();
  quitarPuente();
  cerrarAviso();
});

const COPIAS: EstadoCopias = { carpeta: '/home/ana/Copias', al_cerrar: true, config: false, exclusiones: '*.bak, Screenshots' };
const fallar = (texto: string) => () => {
  throw new Error(texto);
};

function abrir(copias: Partial<EstadoCopias> = {}, tabla: Partial<Record<string, Manejador>> = {}) {
  const llamadas = instalarComandos({ rozovaz_extra: () => null, rozovaz_cambiar: () => null, ...tabla });
  const vista = montarSeccion(SeccionRozovaz, { copias: { ...COPIAS, ...copias } });
  return { llamadas, vista };
}

const fila = (clave: string) => document.querySelector(`[data-fila="${clave}"]`) as HTMLElement;
const chip = (clave: string, valor: string) => fila(clave).querySelector(`[data-valor="${valor}"]`) as HTMLElement;
const elegido = (clave: string) => fila(clave).querySelector('[aria-checked="true"]')?.getAttribute('data-valor');

it('is not drawn before the copy settings are known', () => {
  instalarComandos({});
  const { container } = montarSeccion(SeccionRozovaz, {});
  expect(container).toBeEmptyDOMElement();
});

it.each([
  { caso: 'no limit stored as 0', copias: { copias_por_juego: 0 }, chip: '0' },
  { caso: 'nothing stored', copias: {}, chip: '0' },
  { caso: '5 stored', copias: { copias_por_juego: 5 }, chip: '5' },
])('$caso highlights chip $chip', ({ copias, chip: valor }) => {
  abrir(copias);
  expect(elegido('copias_por_juego')).toBe(valor);
});

describe('every change sends only the changed key, drawn at once', () => {
  it.each([
    { fila: 'copias_por_juego', valor: '3', cambio: { copias_por_juego: 3 } },
    { fila: 'periodica_min', valor: '60', cambio: { periodica_min: 60 } },
    { fila: 'compresion', valor: 'maxima', cambio: { compresion: 'maxima' } },
  ])('$fila → $valor', async ({ fila: clave, valor, cambio }) => {
    const { llamadas } = abrir({ copias_por_juego: 0 });
    fireEvent.click(chip(clave, valor));
    expect(elegido(clave)).toBe(valor);
    await waitFor(() => expect(llamadas).toEqual([{ c: 'rozovaz_extra', a: { cambio } }]));
  });

  it('the two copy switches travel together', async () => {
    const { llamadas } = abrir();
    fireEvent.click(screen.getByRole('switch', { name: 'Incluir la configuración' }));
    await waitFor(() => expect(llamadas).toEqual([{ c: 'rozovaz_cambiar', a: { alCerrar: true, config: true } }]));
  });
});

describe('a failed change puts its control back and says why', () => {
  it.each([
    { caso: 'a chip', pulsar: () => fireEvent.click(chip('copias_por_juego', '3')), ver: () => elegido('copias_por_juego'), antes: '0' },
    {
      caso: 'the protection switch',
      pulsar: () => fireEvent.click(screen.getByRole('switch', { name: 'Protección contra partidas dañadas' })),
      ver: () => screen.getByRole('switch', { name: 'Protección contra partidas dañadas' }).getAttribute('aria-checked'),
      antes: 'true',
    },
    {
      caso: 'a copy switch',
      pulsar: () => fireEvent.click(screen.getByRole('switch', { name: 'Copia al cerrar el juego' })),
      ver: () => screen.getByRole('switch', { name: 'Copia al cerrar el juego' }).getAttribute('aria-checked'),
      antes: 'true',
    },
  ])('$caso', async ({ pulsar, ver, antes }) => {
    abrir({}, { rozovaz_extra: fallar('No se pudieron guardar los cambios en el disco.'), rozovaz_cambiar: fallar('No se pudieron guardar los cambios en el disco.') });
    pulsar();
    expect(ver()).not.toBe(antes);
    await waitFor(() => expect(ver()).toBe(antes));
    expect(avisoActual()).toMatchObject({ texto: 'No se pudieron guardar los cambios en el disco.', color: COLOR.error });
  });
});

describe('"No copiar nunca"', () => {
  const campo = () => screen.getByRole('textbox', { name: 'No copiar nunca' });
  const dejar = (escrito: string | null, enter = false) => {
    campo().focus();
    if (escrito !== null) fireEvent.change(campo(), { target: { value: escrito } });
    if (enter) fireEvent.keyDown(campo(), { key: 'Enter' });
    else campo().blur();
  };

  it.each([
    { caso: 'left unchanged', escrito: null, enter: false, enviado: [] },
    { caso: 'the same patterns spaced otherwise', escrito: '*.bak,Screenshots ,', enter: false, enviado: [] },
    { caso: 'a change then Enter', escrito: '*.bak, *.mp4', enter: true, enviado: ['*.bak, *.mp4'] },
    { caso: 'a change then leaving', escrito: ' *.tmp,,', enter: false, enviado: ['*.tmp'] },
  ])('$caso sends $enviado', async ({ escrito, enter, enviado }) => {
    const { llamadas } = abrir();
    dejar(escrito, enter);
    // Leaving once more after the answer sends nothing new.
    await waitFor(() => expect(llamadas.length).toBe(enviado.length));
    dejar(null);
    await new Promise((r) => setTimeout(r, 0));
    expect(llamadas).toEqual(enviado.map((exclusiones) => ({ c: 'rozovaz_extra', a: { cambio: { exclusiones } } })));
    if (enviado.length) expect(campo()).toHaveValue(enviado[0]);
  });

  it('a pattern holding a path is not sent and says why', async () => {
    const { llamadas } = abrir();
    dejar('*.bak, saves/old', true);
    expect(await screen.findByRole('alert')).toHaveTextContent('«saves/old»');
    expect(campo()).toHaveValue('*.bak, saves/old');
    expect(llamadas).toEqual([]);
  });

  it('a failed send puts the stored patterns back', async () => {
    abrir({}, { rozovaz_extra: fallar('disco lleno') });
    dejar('*.iso', true);
    await waitFor(() => expect(campo()).toHaveValue('*.bak, Screenshots'));
    expect(avisoActual()).toMatchObject({ texto: 'disco lleno', color: COLOR.error });
  });
});

describe('changing the copies folder', () => {
  const cambiar = () => fila('carpeta_copias').querySelector('[data-accion="cambiar-carpeta"]') as HTMLButtonElement;

  function conMovimiento(final: Manejador) {
    let terminar: () => void = () => {};
    const llegada = new Promise<void>((r) => (terminar = r));
    abrir({}, { rozovaz_elegir_carpeta: async (a) => (await llegada, final(a)) });
    return () => act(async () => terminar());
  }

  it('shows the move while it runs, then the new folder', async () => {
    const terminar = conMovimiento(() => '/media/usb/Copias');
    fireEvent.click(cambiar());
    expect(cambiar()).toBeDisabled();
    act(() => emitir('rozovaz_mover', { hechos: 2, total: 5 }));
    expect(screen.getByRole('status')).toHaveTextContent('Moviendo las copias… 2 de 5');
    await terminar();
    await waitFor(() => expect(fila('carpeta_copias')).toHaveTextContent('/media/usb/Copias'));
    expect(cambiar()).toBeEnabled();
    expect(screen.queryByRole('status')).toBeNull();
  });

  it.each([
    { caso: 'a failed move keeps the old folder and says why', final: fallar('No se pudo mover: falta espacio'), aviso: 'No se pudo mover: falta espacio' },
    { caso: 'a cancelled choice changes nothing', final: () => null, aviso: null },
  ])('$caso', async ({ final, aviso }) => {
    const terminar = conMovimiento(final);
    fireEvent.click(cambiar());
    await terminar();
    await waitFor(() => expect(cambiar()).toBeEnabled());
    expect(fila('carpeta_copias')).toHaveTextContent('/home/ana/Copias');
    if (aviso) expect(avisoActual()).toMatchObject({ texto: aviso, color: COLOR.error });
    else expect(avisoActual()).toBeNull();
  });

  it('files that stayed in the old folder are shown with where, the new folder taken all the same', async () => {
    const terminar = conMovimiento(() => ({
      carpeta: '/media/usb/Copias',
      dejadas: ['Juego/Huecos/Hueco 1.zip', 'Juego/Huecos/huecos.json'],
      en: '/home/ana/Copias',
    }));
    fireEvent.click(cambiar());
    await terminar();
    await waitFor(() => expect(fila('carpeta_copias')).toHaveTextContent('/media/usb/Copias'));
    expect(avisoActual()).toMatchObject({
      texto:
        'Las copias están en la carpeta nueva, salvo 2 archivos que se quedan en /home/ana/Copias porque la nueva ya tenía otros con su nombre: Juego/Huecos/Hueco 1.zip, Juego/Huecos/huecos.json',
      color: COLOR.aviso,
    });
  });
});
