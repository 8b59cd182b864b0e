import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';

import { emitir, instalarComandos, quitarPuente, type Manejador, type NombreEnCanal } from '../api/pruebas';
import { decorar } from '../biblioteca/listado';
import { juego } from '../biblioteca/muestras';
import { avisoActual, cerrarAviso } from '../shell/avisos';
import DiskQor from './DiskQor';

afterEach(() => {
  act(() => cerrarAviso());
  cleanup();
  quitarPuente();
});

const GB = 1024 ** 3;
const AHORA = 1_800_000_000;
const DIA = 86_400;
const m = (bytes: number, en_disco = bytes) => ({ bytes, en_disco, archivos: 3, fecha: AHORA - DIA });

const JUEGOS = decorar(
  [
    juego({ nombre: 'Olvidado', ultima_vez: AHORA - 200 * DIA }),
    juego({ nombre: 'Reciente', ultima_vez: AHORA - 100 * DIA, tamano: 4 * GB }),
  ],
  {},
  [],
);

const COMUN = '/casa/.local/share/Steam/steamapps/common';
const estado = (medidos: boolean) => ({
  discos: [{ letra: '/', total: 500 * GB, libre: 100 * GB }],
  bibliotecas: [
    {
      ruta: COMUN,
      disco: '/',
      juegos: [
        { id: 'steam:olvidado', carpeta: `${COMUN}/Olvidado`, medida: medidos ? m(10 * GB, 9 * GB) : null },
        { id: 'steam:reciente', carpeta: `${COMUN}/Reciente`, medida: null },
      ],
      restos: [
        { ruta: `${COMUN}/Proton 9.0`, nombre: 'Proton 9.0', steam: true, medida: medidos ? m(GB) : null },
        { ruta: `${COMUN}/Borrado`, nombre: 'Borrado', steam: false, medida: medidos ? m(2 * GB) : null },
      ],
    },
  ],
  midiendo: false,
});

function abrir(comandos: Partial<Record<NombreEnCanal, Manejador>>) {
  const llamadas = instalarComandos({ diskqor_parar: () => null, diskqor_abrir: () => null, ...comandos });
  const abiertos: string[] = [];
  render(<DiskQor juegos={JUEGOS} abrirJuego={(id) => abiertos.push(id)} ahora={() => AHORA} />);
  return { llamadas, abiertos };
}
const pedidas = (llamadas: { c: string; a: Record<string, unknown> }[], c: string) => llamadas.filter((l) => l.c === c).map((l) => l.a);

describe('the DiskQor view', () => {
  it('measures by itself on first use, shows the progress and then the sizes, flags and leftovers', async () => {
    let soltar: (v: unknown) => void = () => {};
    const { llamadas, abiertos } = abrir({
      diskqor_estado: () => estado(false),
      diskqor_medir: () => new Promise((r) => (soltar = r)),
    });
    await waitFor(() => expect(pedidas(llamadas, 'diskqor_medir')).toHaveLength(1));
    expect(screen.getByRole('button', { name: 'Midiendo…' })).toBeDisabled();
    act(() => emitir('diskqor', { hechos: 1, total: 4 }));
    expect(screen.getByText('1 de 4 carpetas')).toBeInTheDocument();
    // Not measured yet: the store's size, approximate; the leftovers wait.
    expect(within(screen.getByRole('article', { name: 'Reciente' })).getByText('≈ 4 GB')).toBeInTheDocument();
    expect(within(screen.getByLabelText('Borrado')).getByText('…')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Parar' }));
    expect(pedidas(llamadas, 'diskqor_parar')).toEqual([{}]);
    await act(async () => soltar(estado(true)));
    const olvidado = within(screen.getByRole('article', { name: 'Olvidado' }));
    expect(olvidado.getByText('10 GB')).toBeInTheDocument();
    expect(olvidado.getByText('9 GB en disco')).toBeInTheDocument();
    expect(olvidado.getByText(/^Sin jugar:/)).toBeInTheDocument();
    expect(within(screen.getByRole('article', { name: 'Reciente' })).queryByText(/Sin jugar/)).toBeNull();
    // Leftovers: the uninstalled game's first, Steam's own with its badge.
    const restos = screen.getAllByLabelText(/Borrado|Proton 9.0/).map((e) => e.getAttribute('aria-label'));
    expect(restos).toEqual(['Borrado', 'Proton 9.0']);
    expect(within(screen.getByLabelText('Proton 9.0')).getByText('De Steam')).toBeInTheDocument();
    // The disk: games 9 + 4 + 1 + 2 GB on disk, the rest of the 400 GB used is other things.
    expect(screen.getByText('Juegos: 16 GB')).toBeInTheDocument();
    expect(screen.getByText('Otras cosas: 384 GB')).toBeInTheDocument();
    expect(screen.getByText('100 GB libres de 500 GB')).toBeInTheDocument();
    fireEvent.click(olvidado.getByText('Olvidado'));
    expect(abiertos).toEqual(['steam:olvidado']);
  });

  it('breaks a folder down, enters a subfolder and goes back up, and stops the walk on closing', async () => {
    const { llamadas } = abrir({
      diskqor_estado: () => estado(true),
      diskqor_dentro: ({ ruta }) =>
        ruta === `${COMUN}/Olvidado`
          ? [
              { ruta: `${COMUN}/Olvidado/datos`, nombre: 'datos', carpeta: true, bytes: 8 * GB, en_disco: 8 * GB, archivos: 9 },
              { ruta: `${COMUN}/Olvidado/juego.exe`, nombre: 'juego.exe', carpeta: false, bytes: GB, en_disco: GB, archivos: 1 },
            ]
          : [],
    });
    const fila = within(await screen.findByRole('article', { name: 'Olvidado' }));
    fireEvent.click(fila.getByRole('button', { name: 'Qué ocupa esta carpeta' }));
    const dialogo = within(await screen.findByRole('dialog'));
    expect(await dialogo.findByText('9 GB en total')).toBeInTheDocument();
    expect(dialogo.queryByRole('button', { name: 'Subir' })).toBeNull();
    // Files do not open; folders do.
    expect(dialogo.queryByRole('button', { name: /juego\.exe/ })).toBeNull();
    fireEvent.click(dialogo.getByRole('button', { name: /datos/ }));
    expect(await dialogo.findByText('Carpeta vacía')).toBeInTheDocument();
    fireEvent.click(dialogo.getByRole('button', { name: 'Subir' }));
    expect(await dialogo.findByText('9 GB en total')).toBeInTheDocument();
    expect(dialogo.queryByRole('button', { name: 'Subir' })).toBeNull();
    expect(pedidas(llamadas, 'diskqor_dentro').map((a) => a.ruta)).toEqual([`${COMUN}/Olvidado`, `${COMUN}/Olvidado/datos`, `${COMUN}/Olvidado`]);
    fireEvent.click(dialogo.getByRole('button', { name: 'Abrir en el Explorador' }));
    expect(pedidas(llamadas, 'diskqor_abrir')).toEqual([{ ruta: `${COMUN}/Olvidado` }]);
    fireEvent.keyDown(document, { key: 'Escape' });
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(pedidas(llamadas, 'diskqor_parar')).toEqual([{ dentro: true }]);
  });

  it.each([
    { que: 'a folder that cannot be opened', fallo: 'diskqor_abrir', boton: 'Abrir en el Explorador' },
    { que: 'a walk that cannot be stopped on closing', fallo: 'diskqor_parar', boton: null },
  ] as const)('tells $que in a toast', async ({ fallo, boton }) => {
    abrir({
      diskqor_estado: () => estado(true),
      diskqor_dentro: () => [],
      [fallo]: () => {
        throw 'xdg-open: no encontrado';
      },
    });
    fireEvent.click(within(await screen.findByRole('article', { name: 'Olvidado' })).getByRole('button', { name: 'Qué ocupa esta carpeta' }));
    const dialogo = within(await screen.findByRole('dialog'));
    expect(await dialogo.findByText('Carpeta vacía')).toBeInTheDocument();
    if (boton) fireEvent.click(dialogo.getByRole('button', { name: boton }));
    else fireEvent.keyDown(document, { key: 'Escape' });
    await waitFor(() => expect(avisoActual()?.texto).toBe('xdg-open: no encontrado'));
  });

  it('says so when there is no library, and shows a failed read', async () => {
    abrir({ diskqor_estado: () => ({ discos: [], bibliotecas: [], midiendo: false }) });
    expect(await screen.findByText('No hay juegos instalados con su carpeta en el disco.')).toBeInTheDocument();
    cleanup();
    abrir({
      diskqor_estado: () => {
        throw 'poisoned lock: another task failed inside';
      },
    });
    expect(await screen.findByText('poisoned lock: another task failed inside')).toBeInTheDocument();
  });
});
