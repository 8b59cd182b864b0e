// The section against a fake native side: the crosshair's keys and position, the centring advice on given
// screens, loading a stored crosshair at the current offset, game codes, the game picker, and what the
// tabs tell the shell about unsaved changes.
import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { instalarComandos, quitarPuente, type Llamada, type Manejador, type NombreEnCanal } from '../api/pruebas';
import { cargarTablas, fijarIdioma } from '../i18n/traducir';
import { avisoActual, cerrarAviso, COLOR } from '../shell/avisos';
import type { EstadoHud, EstadoMirilla, Mirilla } from '../api/tipos';
import type { JuegoDecorado } from '../biblioteca/listado';
import HudMirilla from './HudMirilla';
import { codigoCs2, MIRILLA_POR_DEFECTO } from './mirilla_juegos';
import { ASPECTO_POR_DEFECTO } from './reglas_hud';

const estadoMirilla = (e: Partial<EstadoMirilla> = {}): EstadoMirilla => ({
  activa: true,
  mirilla: { ...MIRILLA_POR_DEFECTO },
  juegos: null,
  guardadas: [],
  anteriores: [],
  ...e,
});
const estadoHud = (): EstadoHud => ({
  activo: true,
  hud: { ...ASPECTO_POR_DEFECTO },
  juegos: null,
  siempre: false,
  pantalla: '',
  guardados: [],
  anteriores: [],
});

function pantalla(ancho: number, alto: number, proporcion = 1) {
  Object.defineProperty(window, 'screen', { configurable: true, value: { width: ancho, height: alto } });
  Object.defineProperty(window, 'devicePixelRatio', { configurable: true, value: proporcion });
}

let llamadas: Llamada[];
let muestra: Record<string, unknown> = {};
let mirilla: EstadoMirilla;
function instalar(convars: Record<string, string> = {}, mas: Partial<Record<NombreEnCanal, Manejador>> = {}) {
  llamadas = instalarComandos({
    hud_estado: () => estadoHud(),
    fps_estado: () => ({ activado: true, permiso: true }),
    hud_pantallas: () => [],
    hud_lectura: () => muestra,
    hud_guardar: (a) => ({ ...estadoHud(), ...a }),
    hud_probar: () => null,
    mirilla_estado: () => mirilla,
    mirilla_de_cs2: () => convars,
    mirilla_probar: () => null,
    mirilla_guardar: (a) => {
      mirilla = { ...mirilla, mirilla: a.mirilla as Mirilla, activa: a.activa as boolean, juegos: (a.juegos as string[] | null) ?? null };
      return mirilla;
    },
    sensores_avanzados: () => ({ compatible: false }),
    ...mas,
  });
}

const juegos = [
  { id: 'steam:1', nombre: 'Portal', tienda: 'steam' },
  { id: 'steam:2', nombre: 'Apex', tienda: 'steam' },
] as unknown as JuegoDecorado[];

function abrir(registrarCambios = vi.fn()) {
  render(<HudMirilla vista="hud" irA={vi.fn()} registrarCambios={registrarCambios} errorAlVolver={null} juegos={juegos} abrirJuego={vi.fn()} />);
  return registrarCambios;
}

// The tab's part of the page once its state has arrived.
async function pestana(cual: 'hud' | 'mirilla') {
  const e = await waitFor(() => {
    const x = document.querySelector<HTMLElement>(`[data-pestana="${cual}"]`);
    if (!x) throw new Error(`sin la pestaña ${cual}`);
    return x;
  });
  return within(e);
}
const prueba = (nombre: string) => document.querySelector<HTMLElement>(`[data-prueba="${nombre}"]`);

async function enMirilla() {
  fireEvent.click(screen.getByRole('tab', { name: 'Mirilla' }));
  return pestana('mirilla');
}

beforeEach(() => {
  muestra = {};
  mirilla = estadoMirilla();
  pantalla(2560, 1440);
  HTMLCanvasElement.prototype.getContext = vi.fn(() => null) as unknown as HTMLCanvasElement['getContext'];
});
afterEach(() => {
  cleanup();
  quitarPuente();
  vi.restoreAllMocks();
});

describe('la pestaña de la mirilla', () => {
  it('Mayús+flecha izquierda sobre la vista previa la mueve 10 px; sin Mayús, el paso elegido', async () => {
    instalar();
    abrir();
    const m = await enMirilla();
    const vista = prueba('vista-mirilla')!;
    fireEvent.keyDown(vista, { key: 'ArrowLeft', shiftKey: true });
    expect(m.getByLabelText('Horizontal')).toHaveValue(-10);
    fireEvent.click(m.getByRole('button', { name: '0,1 px' }));
    fireEvent.keyDown(vista, { key: 'ArrowDown' });
    fireEvent.keyDown(vista, { key: 'ArrowDown' });
    fireEvent.keyDown(vista, { key: 'ArrowDown' });
    // Each step is rounded to tenths, so three of 0.1 make 0.3 and not 0.30000000000000004.
    expect(m.getByLabelText('Vertical')).toHaveValue(0.3);
    expect(m.getByText(/Con decimales la mirilla se reparte/)).toBeInTheDocument();
  });

  it.each([
    ['2560 × 1440 con grosor 3: sí', [2560, 1440, 1], 3, true],
    ['2560 × 1440 con grosor 2: no', [2560, 1440, 1], 2, false],
    ['una pantalla de alto impar, nunca', [1366, 767, 1], 3, false],
    ['1280 × 720 a 1,5 es 1920 × 1080: sí', [1280, 720, 1.5], 1, true],
  ] as const)('el consejo del centro: %s', async (_, [ancho, alto, p], grosor, sale) => {
    pantalla(ancho, alto, p);
    mirilla = estadoMirilla({ mirilla: { ...MIRILLA_POR_DEFECTO, grosor } });
    instalar();
    abrir();
    await enMirilla();
    expect(prueba('consejo-centro') !== null).toBe(sale);
  });

  it('una mirilla guardada se carga en la posición actual; guardar avisa y la deja como guardada', async () => {
    const guardada = { ...MIRILLA_POR_DEFECTO, forma: 'circulo', color: '#ff00ff', dx: -7 };
    mirilla = estadoMirilla({ mirilla: { ...MIRILLA_POR_DEFECTO, dx: 3 }, guardadas: [{ nombre: 'Rosa', mirilla: guardada, fecha: 1 }] });
    instalar();
    const registrar = abrir();
    const m = await enMirilla();
    fireEvent.click(m.getByRole('button', { name: 'Mis mirillas (1)' }));
    const dialogo = within(await screen.findByRole('dialog'));
    fireEvent.click(dialogo.getByRole('button', { name: 'Usar' }));
    expect(m.getByLabelText('Horizontal')).toHaveValue(3);
    expect(m.getByRole('button', { name: 'Círculo', pressed: true })).toBeInTheDocument();
    await waitFor(() => expect(registrar).toHaveBeenLastCalledWith({ mirilla: expect.any(Function) }));
    fireEvent.click(m.getByRole('button', { name: 'Guardar y aplicar' }));
    await waitFor(() => expect(registrar).toHaveBeenLastCalledWith(null));
    const guardar = llamadas.find((l) => l.c === 'mirilla_guardar');
    expect(guardar?.a.mirilla).toMatchObject({ forma: 'circulo', color: '#ff00ff', dx: 3 });
  });

  it('un código de CS2 pegado con blancos y guiones se carga sin pasar por el lado nativo', async () => {
    instalar();
    abrir();
    const m = await enMirilla();
    fireEvent.click(m.getByRole('button', { name: 'Importar código' }));
    const dialogo = within(await screen.findByRole('dialog'));
    const { codigo } = codigoCs2({ ...MIRILLA_POR_DEFECTO, forma: 't', color: '#123456', grosor: 4 }, 1440);
    fireEvent.change(dialogo.getByRole('textbox'), { target: { value: `  --${codigo}-  ` } });
    fireEvent.click(dialogo.getByRole('button', { name: 'Cargar' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(m.getByRole('button', { name: 'T', pressed: true })).toBeInTheDocument();
    expect(m.getByLabelText('Grosor (px)')).toHaveValue(4);
    expect(llamadas.some((l) => l.c === 'mirilla_importar')).toBe(false);
  });

  it('elegir juegos y cerrar sin marcar ninguno vuelve a todos los juegos', async () => {
    instalar();
    abrir();
    const m = await enMirilla();
    fireEvent.click(m.getByRole('button', { name: 'Elegir juegos…' }));
    let dialogo = within(await screen.findByRole('dialog'));
    // By name: Apex before Portal.
    expect(dialogo.getAllByRole('checkbox').map((c) => c.textContent)).toEqual([expect.stringContaining('Apex'), expect.stringContaining('Portal')]);
    fireEvent.click(dialogo.getByRole('button', { name: 'Listo' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(m.getByRole('button', { name: 'Todos los juegos', pressed: true })).toBeInTheDocument();

    fireEvent.click(m.getByRole('button', { name: 'Elegir juegos…' }));
    dialogo = within(await screen.findByRole('dialog'));
    fireEvent.click(dialogo.getByRole('checkbox', { name: /Portal/ }));
    fireEvent.click(dialogo.getByRole('button', { name: 'Listo' }));
    expect(await m.findByRole('button', { name: '1 juego elegido' })).toBeInTheDocument();
  });
});

describe('la pestaña del HUD', () => {
  it('cada pestaña dice al shell lo que no ha guardado, con su propio nombre', async () => {
    instalar();
    const registrar = abrir();
    const h = await pestana('hud');
    await pestana('mirilla');
    // Nothing is unsaved while the editors hold what is stored.
    expect(registrar.mock.calls.every(([c]) => c === null)).toBe(true);
    expect(h.getByRole('button', { name: 'Guardar y aplicar' })).toBeDisabled();
    fireEvent.click(h.getByRole('button', { name: '↘ Abajo der.' }));
    await waitFor(() => expect(registrar).toHaveBeenLastCalledWith({ hud: expect.any(Function) }));
    expect(prueba('vista-hud')!.firstElementChild).toHaveAttribute('data-posicion', 'abajo_der');
    await enMirilla();
    fireEvent.keyDown(prueba('vista-mirilla')!, { key: 'ArrowRight' });
    await waitFor(() => expect(registrar).toHaveBeenLastCalledWith({ hud: expect.any(Function), mirilla: expect.any(Function) }));
    fireEvent.keyDown(prueba('vista-mirilla')!, { key: 'ArrowLeft' });
    await waitFor(() => expect(registrar).toHaveBeenLastCalledWith({ hud: expect.any(Function) }));
  });

  it('probar en pantalla manda cada cambio y al quitarlo manda null', async () => {
    instalar();
    abrir();
    const h = await pestana('hud');
    fireEvent.click(h.getByRole('button', { name: 'Probar en pantalla' }));
    await act(async () => fireEvent.click(h.getByRole('button', { name: '↓ Abajo' })));
    await waitFor(() =>
      expect(llamadas.filter((l) => l.c === 'hud_probar').map((l) => (l.a.hud as { posicion?: string } | null)?.posicion)).toContain('abajo_centro'),
    );
    fireEvent.click(h.getByRole('button', { name: 'Quitar de la pantalla' }));
    await waitFor(() => expect(llamadas.filter((l) => l.c === 'hud_probar').at(-1)?.a.hud).toBeNull());
  });

  it('donde la sesión no puede dibujarlo, probar en pantalla dice por qué una vez y el botón vuelve', async () => {
    const porque = 'Aquí no se puede ver: el HUD y la mirilla solo se dibujan en escritorios Wayland con la capa wlr (sway, Hyprland…), no en X11, GNOME ni KDE sin ella.';
    instalar({}, {
      hud_probar: (a) => {
        if (a.hud !== null) throw new Error(porque);
        return null;
      },
    });
    abrir();
    const h = await pestana('hud');
    fireEvent.click(h.getByRole('button', { name: 'Probar en pantalla' }));
    await waitFor(() => expect(avisoActual()).toMatchObject({ texto: porque, color: COLOR.error }));
    expect(h.getByRole('button', { name: 'Probar en pantalla' })).toHaveAttribute('aria-pressed', 'false');
    // Editing afterwards sends no further tries (and so no further messages).
    act(() => cerrarAviso());
    await act(async () => fireEvent.click(h.getByRole('button', { name: '↓ Abajo' })));
    expect(llamadas.filter((l) => l.c === 'hud_probar' && l.a.hud !== null)).toHaveLength(1);
    expect(avisoActual()).toBeNull();
  });

  it.each(['es', 'en', 'de'] as const)('en %s el HUD no habla de Windows en un programa de Linux', async (idioma) => {
    fijarIdioma(idioma);
    await cargarTablas(idioma);
    try {
      instalar();
      abrir();
      const h = await pestana('hud');
      await h.findAllByRole('button');
      expect(document.body.textContent).not.toMatch(/Windows/);
    } finally {
      fijarIdioma('es');
    }
  });

  it('las letras de más están en «Más letras», cada una con su cara, y elegir una la pone', async () => {
    instalar();
    abrir();
    const h = await pestana('hud');
    const letra = h.getByRole('combobox', { name: /^Letra/ }) as HTMLSelectElement;
    const mas = h.getByRole('combobox', { name: 'Más letras' }) as HTMLSelectElement;
    // The default is a font Linux has (the one the preview falls back to), shown in the list.
    expect(letra.value).toBe('DejaVu Sans');
    expect([...letra.options].map((o) => o.value)).not.toContain('Segoe UI');
    expect([...letra.options].map((o) => o.value)).not.toContain('Verdana');
    expect(mas.options[0]).toHaveTextContent('Elegir…');
    expect(mas.value).toBe('');
    const verdana = [...mas.options].find((o) => o.value === 'Verdana')!;
    expect(verdana.style.fontFamily).toBe('Verdana');
    fireEvent.change(mas, { target: { value: 'Verdana' } });
    await waitFor(() => expect(letra.value).toBe('Verdana'));
    expect(mas.value).toBe('Verdana');
  });

  it('apagar un aparato que no se recordaba lo guarda apagado y sin nombre', async () => {
    muestra = { baterias: [{ id: 'upower:raton1', tipo: 'raton', nombre: 'G305', nivel: 12, cargando: false, micro: null }] };
    instalar();
    abrir();
    const h = await pestana('hud');
    fireEvent.click(within(document.querySelector<HTMLElement>('[data-linea=bateria]')!).getByRole('switch'));
    const pilas = within(await waitFor(() => prueba('pilas') ?? Promise.reject(new Error('sin aparatos'))));
    expect(await pilas.findByText('G305 · 12 %')).toBeInTheDocument();
    fireEvent.click(pilas.getByRole('switch', { name: 'Ratón' }));
    fireEvent.click(h.getByRole('button', { name: 'Guardar y aplicar' }));
    await waitFor(() => expect(llamadas.some((l) => l.c === 'hud_guardar')).toBe(true));
    const guardado = llamadas.find((l) => l.c === 'hud_guardar')!.a.hud as { baterias: unknown[] };
    expect(guardado.baterias).toEqual([{ id: 'upower:raton1', nombre: '', activo: false }]);
  });
});

describe('la mirilla entre el editor y AimQor', () => {
  it('abre en la mirilla con la entregada, sin guardar, y la lleva a AimQor', async () => {
    instalar();
    const tomada = vi.fn();
    const entregar = vi.fn();
    const roja = { ...MIRILLA_POR_DEFECTO, color: '#ff0000', grosor: 4 };
    const registrar = vi.fn();
    render(
      <HudMirilla
        vista="hud"
        irA={vi.fn()}
        registrarCambios={registrar}
        errorAlVolver={null}
        juegos={juegos}
        abrirJuego={vi.fn()}
        mirillaEntregada={roja}
        mirillaTomada={tomada}
        entregarMirilla={entregar}
      />,
    );
    const m = await pestana('mirilla');
    expect(screen.getByRole('tab', { name: 'Mirilla' })).toHaveAttribute('aria-selected', 'true');
    await waitFor(() => expect(tomada).toHaveBeenCalledTimes(1));
    // Unsaved: the section tells the shell there is a change to save.
    await waitFor(() => expect(registrar).toHaveBeenLastCalledWith(expect.objectContaining({ mirilla: expect.any(Function) })));
    fireEvent.click(m.getByRole('button', { name: 'Probar en AimQor' }));
    expect(entregar).toHaveBeenCalledWith(expect.objectContaining({ color: '#ff0000', grosor: 4 }), 'aim');
  });

  it('sin quien la reciba no ofrece probarla en AimQor', async () => {
    instalar();
    abrir();
    const m = await enMirilla();
    await waitFor(() => expect(m.getByRole('button', { name: 'Probar en pantalla' })).toBeInTheDocument());
    expect(m.queryByRole('button', { name: 'Probar en AimQor' })).toBeNull();
  });
});
