// The saves panel against a fake native side: what a running game blocks, what a failed settings call puts
// back, what a restore of another slot's copy says and sends, and the panel's count and empty case.
import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';

import { emitir, instalarComandos, quitarPuente, type Manejador, type NombreEnCanal } from '../../../api/pruebas';
import { cargarTablas, fijarIdioma } from '../../../i18n/traducir';
import { avisoActual, cerrarAviso, COLOR } from '../../../shell/avisos';
import { juego } from '../../muestras';
import type { JuegoDecorado } from '../../listado';
import Partidas from './Partidas';

afterEach(() => {
  act(() => cerrarAviso());
  cleanup();
  quitarPuente();
});

const AHORA = Math.floor(Date.now() / 1000);

const PARTIDAS = {
  ubicaciones: [
    { tipo: 'partida', ruta: '/casa/.local/share/Luna/Saves', tamano: 2048, archivos: 3, compartida: false, copiar: true, origen: 'steam' },
    { tipo: 'config', ruta: '/casa/.config/Luna', tamano: 100, archivos: 1, compartida: false, copiar: true, origen: null },
  ],
  copias: [
    { archivo: 'nueva.zip', fecha: AHORA - 60, motivo: 'al_cerrar', tamano: 4096, hueco: 1, fijada: false },
    { archivo: 'otra.zip', fecha: AHORA - 3600, motivo: 'manual', tamano: 4096, hueco: 2, fijada: false },
    { archivo: 'fija.zip', fecha: AHORA - 7200, motivo: 'manual', tamano: 4096, hueco: null, fijada: true },
    { archivo: 'vieja.zip', fecha: AHORA - 90_000, motivo: 'manual', tamano: 4096, hueco: null, fijada: false },
  ],
};

const HUECOS = {
  activo: 1,
  lista: [
    { n: 1, nombre: 'Principal', fecha: AHORA - 100, tamano: 4096 },
    { n: 2, nombre: 'Run NG+', fecha: AHORA - 4000, tamano: 4096 },
  ],
  aviso: null,
  maximo: 10,
};

const LUNA = (parte: Partial<JuegoDecorado> = {}): JuegoDecorado => ({
  ...juego({ nombre: 'Luna', id_tienda: '4242' }),
  segundos: 0,
  jugando: false,
  ...parte,
});

async function abrir(comandos: Partial<Record<NombreEnCanal, Manejador>> = {}, parte: Partial<JuegoDecorado> = {}) {
  const llamadas = instalarComandos({
    rozovaz_partidas: () => PARTIDAS,
    huecos_estado: () => HUECOS,
    rozovaz_estado: () => ({ copias_por_juego: 5, copias_juego: { 'steam:4242': 3 } }),
    rozovaz_auto: () => true,
    rozovaz_extra: () => null,
    rozovaz_restaurar: () => null,
    ...comandos,
  });
  render(<Partidas juego={LUNA(parte)} />);
  const panel = within(await screen.findByRole('region', { name: 'Partidas guardadas' }));
  await panel.findByText('Huecos de guardado');
  return { llamadas, panel };
}

const copia = (panel: ReturnType<typeof within>, archivo: string) =>
  within(panel.getByText((_: string, el: Element | null) => el?.getAttribute('data-copia') === archivo));

describe('the saves panel', () => {
  it.each([
    { idioma: 'en', texto: /^It isn't known for sure yet where this game saves\./ },
    { idioma: 'de', texto: /^Es ist noch nicht sicher bekannt, wo dieses Spiel speichert\./ },
  ] as const)('shows the native side’s reason for blocking slots in $idioma', async ({ idioma, texto }) => {
    fijarIdioma(idioma);
    await cargarTablas(idioma);
    try {
      const aviso = 'Aún no se sabe seguro dónde guarda este juego. Juega una vez con ZidiVur abierto o añade su carpeta de partidas a mano.';
      instalarComandos({
        rozovaz_partidas: () => PARTIDAS,
        huecos_estado: () => ({ ...HUECOS, aviso }),
        rozovaz_estado: () => ({ copias_por_juego: 5 }),
        rozovaz_auto: () => true,
      });
      render(<Partidas juego={LUNA()} />);
      expect(await screen.findByText(texto)).toBeVisible();
      expect(screen.queryByText(/Aún no se sabe/)).toBeNull();
    } finally {
      fijarIdioma('es');
    }
  });

  it('counts only the slot in place’s replaceable copies against this game’s limit', async () => {
    const { panel } = await abrir();
    // nueva.zip (slot 1) and vieja.zip (no mark = slot 1); not the other slot's, not the pinned one.
    expect(panel.getByText('2 / 3 copias')).toBeVisible();
    expect(panel.getByRole('combobox', { name: 'Copias que se guardan de este juego' })).toHaveValue('3');
    // The free slot offered after 1 and 2.
    expect(panel.getByRole('button', { name: 'Hueco 3' })).toBeEnabled();
  });

  it('while the game runs, blocks restores, slots and backups but still lets copies be pinned and deleted', async () => {
    const { panel } = await abrir({}, { jugando: true });
    const fila = copia(panel, 'vieja.zip');
    const bloqueados = [
      fila.getByRole('button', { name: 'Restaurar' }),
      panel.getByRole('button', { name: 'Respaldar ahora' }),
      panel.getByRole('button', { name: 'Cargar' }),
      panel.getByRole('button', { name: 'Hueco 3' }),
      ...panel.getAllByTitle('Cierra el juego antes de volver atrás'),
    ];
    for (const b of bloqueados) expect(b).toBeDisabled();
    expect(fila.getByRole('button', { name: 'Restaurar' })).toHaveAttribute('title', 'Cierra el juego antes de restaurar');
    expect(panel.getByRole('button', { name: 'Respaldar ahora' })).toHaveAttribute('title', 'Cierra el juego para hacer una copia fiable');
    expect(panel.getByText('Cierra el juego antes de cambiar de hueco')).toBeVisible();
    expect(fila.getByRole('button', { name: 'Fijar: esta copia no se borrará al hacer copias nuevas' })).toBeEnabled();
    expect(fila.getByRole('button', { name: 'Borrar esta copia' })).toBeEnabled();
  });

  it.each([
    {
      control: 'the automatic switch',
      comando: 'rozovaz_extra' as const,
      cambiar: (panel: ReturnType<typeof within>) => fireEvent.click(panel.getByRole('switch', { name: 'Automáticas' })),
      antes: (panel: ReturnType<typeof within>) => expect(panel.getByRole('switch', { name: 'Automáticas' })).toHaveAttribute('aria-checked', 'true'),
      enviado: { cambio: { id: 'steam:4242', auto: false } },
    },
    {
      control: 'the copies selector',
      comando: 'rozovaz_extra' as const,
      cambiar: (panel: ReturnType<typeof within>) =>
        fireEvent.change(panel.getByRole('combobox', { name: 'Copias que se guardan de este juego' }), { target: { value: '0' } }),
      antes: (panel: ReturnType<typeof within>) => {
        expect(panel.getByRole('combobox', { name: 'Copias que se guardan de este juego' })).toHaveValue('3');
        expect(panel.getByText('2 / 3 copias')).toBeVisible();
      },
      enviado: { cambio: { id: 'steam:4242', copias: 0 } },
    },
    {
      control: 'a location’s copy switch',
      comando: 'rozovaz_carpeta_copiar' as const,
      cambiar: (panel: ReturnType<typeof within>) => fireEvent.click(panel.getAllByRole('switch', { name: 'Copiar' })[0]),
      antes: (panel: ReturnType<typeof within>) => {
        expect(panel.getAllByRole('switch', { name: 'Copiar' })).toHaveLength(2);
        expect(panel.queryByText('No se copia')).toBeNull();
      },
      enviado: { id: 'steam:4242', ruta: '/casa/.local/share/Luna/Saves', copiar: false },
    },
  ])('puts $control back and shows the failure in red when the change cannot be stored', async ({ comando, cambiar, antes, enviado }) => {
    const { llamadas, panel } = await abrir({
      [comando]: () => {
        throw 'No se pudo escribir rozovaz.json';
      },
    });
    await panel.findByRole('switch', { name: 'Automáticas' });
    cambiar(panel);
    await waitFor(() => expect(avisoActual()).toMatchObject({ texto: 'No se pudo escribir rozovaz.json', color: COLOR.error }));
    antes(panel);
    expect(llamadas.filter((l) => l.c === comando).map((l) => l.a)).toEqual([enviado]);
  });

  it('keeps a switch that was written, and shows the game’s own number at once', async () => {
    const { panel } = await abrir();
    fireEvent.click(await panel.findByRole('switch', { name: 'Automáticas' }));
    fireEvent.change(panel.getByRole('combobox', { name: 'Copias que se guardan de este juego' }), { target: { value: '0' } });
    await waitFor(() => expect(panel.getByText('2 copias')).toBeVisible());
    expect(panel.getByRole('switch', { name: 'Automáticas' })).toHaveAttribute('aria-checked', 'false');
    expect(avisoActual()).toBeNull();
  });

  it('renaming a slot nobody named stores nothing when the default is left as it was', async () => {
    const sinNombre = { ...HUECOS, lista: [HUECOS.lista[0], { ...HUECOS.lista[1], nombre: 'Hueco 2' }] };
    const { llamadas, panel } = await abrir({ huecos_estado: () => sinNombre, huecos_renombrar: () => null });
    const renombrar = () => fireEvent.click(panel.getAllByRole('button', { name: 'Cambiar el nombre' })[1]);
    renombrar();
    const campo = panel.getByRole('textbox', { name: 'Cambiar el nombre' });
    expect(campo).toHaveValue('Hueco 2');
    fireEvent.keyDown(campo, { key: 'Enter' });
    renombrar();
    fireEvent.change(panel.getByRole('textbox', { name: 'Cambiar el nombre' }), { target: { value: 'Jefe final' } });
    fireEvent.keyDown(panel.getByRole('textbox', { name: 'Cambiar el nombre' }), { key: 'Enter' });
    await waitFor(() => expect(llamadas.filter((l) => l.c === 'huecos_renombrar')).toHaveLength(1));
    expect(llamadas.find((l) => l.c === 'huecos_renombrar')?.a).toEqual({ id: 'steam:4242', n: 2, nombre: 'Jefe final' });
  });

  it('warns that restoring another slot’s copy switches slots first, then restores and reloads', async () => {
    const { llamadas, panel } = await abrir();
    fireEvent.click(copia(panel, 'otra.zip').getByRole('button', { name: 'Restaurar' }));
    const pregunta = within(panel.getByRole('group', { name: '¿Restaurar esta copia?' }));
    expect(pregunta.getByText('Es de Run NG+: antes se cambia a ese hueco (el puesto queda guardado).')).toBeVisible();
    fireEvent.click(pregunta.getByRole('button', { name: 'Sí' }));
    await waitFor(() =>
      expect(avisoActual()).toMatchObject({ texto: 'Partida restaurada (lo anterior se guardó como "Antes de restaurar")', color: COLOR.exito }),
    );
    expect(llamadas.filter((l) => l.c === 'rozovaz_restaurar').map((l) => l.a)).toEqual([{ id: 'steam:4242', archivo: 'otra.zip' }]);
    await waitFor(() => expect(llamadas.filter((l) => l.c === 'rozovaz_partidas')).toHaveLength(2));
    // A copy of the slot in place asks without the warning.
    fireEvent.click(copia(panel, 'nueva.zip').getByRole('button', { name: 'Restaurar' }));
    expect(within(panel.getByRole('group', { name: '¿Restaurar esta copia?' })).queryByText(/^Es de/)).toBeNull();
  });

  it('folds the timeline after twelve moments, and goes back to one with its day, time and slot', async () => {
    const muchas = Array.from({ length: 13 }, (_, i) => ({ archivo: `m${i}.zip`, fecha: AHORA - 60 - i * 600, motivo: 'al_cerrar', tamano: 1, hueco: 1, fijada: false }));
    const { llamadas, panel } = await abrir({ rozovaz_partidas: () => ({ ubicaciones: PARTIDAS.ubicaciones, copias: muchas }) });
    const linea = within(panel.getByRole('region', { name: 'Volver atrás en el tiempo' }));
    expect(linea.getAllByTitle('Volver a este momento')).toHaveLength(12);
    fireEvent.click(linea.getByRole('button', { name: 'Ver todas (13)' }));
    expect(linea.getAllByTitle('Volver a este momento')).toHaveLength(13);
    fireEvent.click(linea.getAllByTitle('Volver a este momento')[0]);
    const pregunta = linea.getByRole('group');
    // The day label in lower case inside the sentence, then the slot's name.
    expect(pregunta).toHaveAccessibleName(/^¿Volver a como estaba (hoy|ayer) · \d\d\/\d\d a las \d\d:\d\d\? \(Principal\)$/);
    fireEvent.click(within(pregunta).getByRole('button', { name: 'Sí' }));
    await waitFor(() => expect(avisoActual()?.texto).toMatch(/^Partida de (hoy|ayer) · \d\d\/\d\d a las \d\d:\d\d recuperada/));
    expect(llamadas.filter((l) => l.c === 'rozovaz_restaurar').map((l) => l.a)).toEqual([{ id: 'steam:4242', archivo: 'm0.zip' }]);
  });

  it.each([
    { accion: 'Cargar', respuesta: 'Sí', comando: 'huecos_cambiar', enviado: { id: 'steam:4242', n: 2, modo: 'cargar' }, aviso: 'Run NG+ puesto (Principal quedó guardado)' },
    { accion: 'Hueco 3', respuesta: 'Empezar de cero', comando: 'huecos_cambiar', enviado: { id: 'steam:4242', n: 3, modo: 'vacio' }, aviso: 'Hueco 3 puesto: el juego empezará de cero' },
    { accion: 'Hueco 3', respuesta: 'Copiar Principal', comando: 'huecos_cambiar', enviado: { id: 'steam:4242', n: 3, modo: 'copia' }, aviso: 'Hueco 3 puesto, igual que Principal' },
    { accion: 'Borrar este hueco y su partida', respuesta: 'Sí', comando: 'huecos_borrar', enviado: { id: 'steam:4242', n: 2 }, aviso: 'Hueco borrado' },
  ])('slots: "$accion" then "$respuesta" sends $comando and says "$aviso" in violet', async ({ accion, respuesta, comando, enviado, aviso }) => {
    const { llamadas, panel } = await abrir({ huecos_cambiar: () => null, huecos_borrar: () => null });
    fireEvent.click(panel.getByRole('button', { name: accion }));
    fireEvent.click(within(panel.getByRole('group')).getByRole('button', { name: respuesta }));
    await waitFor(() => expect(avisoActual()).toMatchObject({ texto: aviso, color: '#b36bff' }));
    expect(llamadas.filter((l) => l.c === comando).map((l) => l.a)).toEqual([enviado]);
  });

  it('shows a failed restore in red, and leaves the panel usable', async () => {
    const { panel } = await abrir({
      rozovaz_restaurar: () => {
        throw 'Cierra el juego antes de restaurar una copia';
      },
    });
    fireEvent.click(copia(panel, 'vieja.zip').getByRole('button', { name: 'Restaurar' }));
    fireEvent.click(within(panel.getByRole('group', { name: '¿Restaurar esta copia?' })).getByRole('button', { name: 'Sí' }));
    await waitFor(() => expect(avisoActual()).toMatchObject({ texto: 'Cierra el juego antes de restaurar una copia', color: COLOR.error }));
    expect(copia(panel, 'vieja.zip').getByRole('button', { name: 'Restaurar' })).toBeEnabled();
  });

  it.each([
    { caso: 'everything put back', respuesta: { omitidos: [] }, texto: 'Partida restaurada (lo anterior se guardó como "Antes de restaurar")', color: COLOR.exito },
    {
      caso: 'a program left out',
      respuesta: { omitidos: ['/home/u/Tunic/Tunic.exe (programa o script)'] },
      texto: 'Partida restaurada (lo anterior se guardó como "Antes de restaurar"). No se restauró 1 archivo: /home/u/Tunic/Tunic.exe (programa o script)',
      color: COLOR.aviso,
    },
  ])('a restore with $caso says so in its note', async ({ respuesta, texto, color }) => {
    const { panel } = await abrir({ rozovaz_restaurar: () => respuesta });
    fireEvent.click(copia(panel, 'vieja.zip').getByRole('button', { name: 'Restaurar' }));
    fireEvent.click(within(panel.getByRole('group', { name: '¿Restaurar esta copia?' })).getByRole('button', { name: 'Sí' }));
    await waitFor(() => expect(avisoActual()).toMatchObject({ texto, color }));
  });

  it('reloads on this game’s copy event only', async () => {
    const { llamadas } = await abrir();
    const pedidas = () => llamadas.filter((l) => l.c === 'rozovaz_partidas').length;
    act(() => emitir('rozovaz', { id: 'steam:otro' }));
    act(() => emitir('rozovaz', { id: 'steam:4242', hueco: 2 }));
    await waitFor(() => expect(pedidas()).toBe(2));
    expect(llamadas.filter((l) => l.c === 'huecos_estado')).toHaveLength(2);
  });

  it('brings the restore question into view as it opens', async () => {
    const vistas: Element[] = [];
    const antes = Element.prototype.scrollIntoView;
    Element.prototype.scrollIntoView = function (this: Element) {
      vistas.push(this);
    };
    try {
      const { panel } = await abrir();
      fireEvent.click(copia(panel, 'vieja.zip').getByRole('button', { name: /Restaurar/ }));
      const pregunta = await panel.findByRole('group', { name: '¿Restaurar esta copia?' });
      expect(vistas).toContain(pregunta);
    } finally {
      Element.prototype.scrollIntoView = antes;
    }
  });

  it('shows the path of a group’s only folder (one added by hand, a likely one) without opening it', async () => {
    const { panel } = await abrir({
      rozovaz_partidas: () => ({
        ubicaciones: [
          { tipo: 'manual', ruta: '/casa/Games/Loose/Tunic', tamano: 44_000, archivos: 2, compartida: false, copiar: true, origen: 'manual' },
          { tipo: 'probable', ruta: '/casa/.local/share/Luna', tamano: 10, archivos: 1, compartida: false, copiar: true, origen: null },
        ],
        copias: [],
      }),
    });
    expect(panel.getByText('/casa/Games/Loose/Tunic')).toBeVisible();
    expect(panel.getByText('/casa/.local/share/Luna')).toBeVisible();
  });

  it('says no saves were found when only settings files are known: no slots, no backup', async () => {
    instalarComandos({
      rozovaz_partidas: () => ({ ubicaciones: [PARTIDAS.ubicaciones[1]], copias: [] }),
      huecos_estado: () => HUECOS,
      rozovaz_estado: () => null,
      rozovaz_auto: () => true,
    });
    render(<Partidas juego={LUNA()} />);
    const panel = within(await screen.findByRole('region', { name: 'Partidas guardadas' }));
    expect(panel.getByText(/^No se han encontrado partidas de este juego en este PC\./)).toBeVisible();
    expect(panel.queryByText('Huecos de guardado')).toBeNull();
    expect(panel.getByRole('button', { name: 'Respaldar ahora' })).toBeDisabled();
  });
});
