import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';

import { instalarComandos, quitarPuente, type Manejador, type NombreEnCanal } from '../api/pruebas';
import type { MapaPersonajes, Personaje } from '../api/tipos';
import Biblioteca from '../biblioteca/Biblioteca';
import { decorar, type JuegoDecorado } from '../biblioteca/listado';
import { juego } from '../biblioteca/muestras';
import { ajustesActuales, olvidarAjustes } from '../shell/ajustes';
import { fijarMapa, reiniciarPersonajes } from './estado';

const [DOFUS, RETRO, OTRO] = decorar(
  [
    juego({ nombre: 'Dofus', tienda: 'ankama', id_tienda: 'dofus' }),
    juego({ nombre: 'Dofus Retro', tienda: 'ankama', id_tienda: 'dofus-retro' }),
    juego({ nombre: 'Wakfu', tienda: 'ankama', id_tienda: 'wakfu' }),
  ],
  { 'ankama:dofus': { segundos: 90_000, ultima_vez: null, sesiones: 30, meses: {} } },
  [],
);

const pj = (nombre: string, clase: string, servidor: string | undefined, segundos: number, dias: Record<string, number> = {}): Personaje => ({
  nombre,
  clase,
  ...(servidor ? { servidor } : {}),
  segundos,
  ultima_vez: Date.now() / 1000 - 86_400 * 3,
  sesiones: 4,
  dias,
});

beforeEach(() => {
  localStorage.clear();
  olvidarAjustes();
  reiniciarPersonajes();
});
afterEach(() => {
  cleanup();
  quitarPuente();
});

function dibujar(mapa: MapaPersonajes, lista: JuegoDecorado[] = [DOFUS, OTRO], comandos: Partial<Record<NombreEnCanal, Manejador>> = {}) {
  const llamadas = instalarComandos({
    personajes_servidores_publicos: () => ({ multi: [], mono: [], otros: [] }),
    personajes_proponer_servidor: () => true,
    ...comandos,
  });
  act(() => fijarMapa(mapa));
  render(<Biblioteca vista="biblioteca" filtroTienda="ankama" juegos={lista} lista={lista} alAbrir={() => {}} alLanzar={() => {}} />);
  return llamadas;
}

const filas = () => [...document.querySelectorAll('[data-fila]')].map((f) => f.getAttribute('data-fila'));

describe('characters in the library', () => {
  it('with one game that has characters, its panel replaces the grid; "Todos" brings the grid and the sections back', () => {
    dibujar({ 'ankama:dofus': [pj('Lunara', 'Crâ', 'Draconiros', 7_200), pj('Brutus', 'Iop', undefined, 3_600)], 'ankama:wakfu': [] });
    expect(document.querySelector('[data-panel-personajes="ankama:dofus"]')).not.toBeNull();
    expect(screen.getByRole('button', { name: 'Dofus: personajes' })).toHaveAttribute('aria-pressed', 'true');

    fireEvent.click(screen.getByRole('button', { name: 'Todos' }));
    expect(document.querySelector('[data-panel-personajes]')).toBeNull();
    const seccion = within(document.querySelector('[data-seccion-personajes="ankama:dofus"]') as HTMLElement);
    // Two groups: the used server, then those without one, each with its heading and time.
    expect(seccion.getAllByRole('heading').map((h) => h.textContent)).toEqual(['Draconiros · 2 h', 'Sin servidor · 1 h']);
    expect(seccion.getByRole('article', { name: 'Lunara' })).toHaveAttribute('title', 'Lunara · Crâ · Draconiros · Dofus');
    // Pressing the section's title chooses the game.
    fireEvent.click(seccion.getByRole('button', { name: 'Dofus: personajes' }));
    expect(document.querySelector('[data-panel-personajes="ankama:dofus"]')).not.toBeNull();
  });

  it('draws names from window titles as text', () => {
    const raro = '<img src=x onerror="window.__malo=1">';
    dibujar({ 'ankama:dofus': [pj(raro, 'Sram', 'Salar', 60)], 'ankama:dofus-retro': [pj('Otro', 'Feca', 'Boune', 60)] }, [DOFUS, RETRO]);
    expect(screen.getByRole('article', { name: raro })).toHaveTextContent(raro);
    expect(document.querySelector('img[src="x"]')).toBeNull();
  });
});

describe('the character panel', () => {
  const MAPA: MapaPersonajes = {
    'ankama:dofus': [pj('A', 'Iop', 'S1', 1_000), pj('B', 'Ocra', 'S2', 3_000), pj('C', 'Sram', 'S1', 2_500), pj('D', 'Feca', undefined, 500)],
  };

  it('limits everything to a server, and the tiles follow', () => {
    dibujar(MAPA);
    expect(screen.getAllByRole('button', { name: /^(Todos los servidores|S1 ·|S2 ·|Sin servidor)/ }).map((b) => b.textContent)).toEqual([
      'Todos los servidores',
      'S1 · 58 min',
      'S2 · 50 min',
      'Sin servidor',
    ]);
    fireEvent.click(screen.getByRole('button', { name: 'S1 · 58 min' }));
    expect(filas()).toEqual(['C#Sram#S1', 'A#Iop#S1']);
    const panel = document.querySelector('[data-panel-personajes]') as HTMLElement;
    expect(panel).toHaveTextContent('Personajes2');
    expect(panel).toHaveTextContent('Más jugadoCSram · 42 min');
    expect(panel).toHaveTextContent('Horas del juego25 h8 sesiones');
  });

  it('keeps the arrows\' order by keys in the settings, and "Ordenar por horas" forgets it', () => {
    dibujar(MAPA);
    expect(filas()).toEqual(['B#Ocra#S2', 'C#Sram#S1', 'A#Iop#S1', 'D#Feca']);
    expect(screen.queryByRole('button', { name: 'Ordenar por horas' })).toBeNull();

    fireEvent.click(within(document.querySelector('[data-fila="A#Iop#S1"]') as HTMLElement).getByRole('button', { name: 'Subir' }));
    expect(filas()).toEqual(['B#Ocra#S2', 'A#Iop#S1', 'C#Sram#S1', 'D#Feca']);
    expect(ajustesActuales().ordenPersonajes).toEqual({ 'ankama:dofus': ['B#Ocra#S2', 'A#Iop#S1', 'C#Sram#S1', 'D#Feca'] });
    expect(JSON.parse(localStorage.getItem('zidivur_ajustes') ?? '{}').ordenPersonajes['ankama:dofus']).toHaveLength(4);

    fireEvent.click(screen.getByRole('button', { name: 'Ordenar por horas' }));
    expect(filas()).toEqual(['B#Ocra#S2', 'C#Sram#S1', 'A#Iop#S1', 'D#Feca']);
    expect(ajustesActuales().ordenPersonajes).toEqual({});
  });

  it('shows a character\'s days, or says there are none yet', () => {
    const hoy = new Date();
    const fecha = (atras: number) => {
      const d = new Date(hoy.getFullYear(), hoy.getMonth(), hoy.getDate() - atras);
      return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    };
    dibujar({ 'ankama:dofus': [pj('Con', 'Iop', 'S1', 9_000, { [fecha(0)]: 3_600, [fecha(2)]: 1_800, [fecha(40)]: 3_600 }), pj('Sin', 'Iop', 'S1', 10)] });
    fireEvent.click(screen.getAllByTitle('Ver los días que has jugado con este personaje')[0]);
    const dias = document.querySelector('[data-dias="Con#Iop#S1"]') as HTMLElement;
    expect(dias).toHaveTextContent('Últimos 30 días · 1 h 30 min');
    expect(dias.querySelectorAll('rect')).toHaveLength(30);
    expect(dias.querySelectorAll('li')).toHaveLength(2);

    fireEvent.click(screen.getAllByTitle('Ver los días que has jugado con este personaje')[1]);
    expect(document.querySelector('[data-dias="Sin#Iop#S1"]')).toHaveTextContent('Aún no hay días apuntados');
  });
});

describe('moving hours', () => {
  const MAPA: MapaPersonajes = { 'ankama:dofus': [pj('Lunara', 'Ocra', 'Salar', 1_000, { '2026-03-01': 250, '2026-03-02': 0 })] };
  const abrirMover = () => {
    fireEvent.click(screen.getByTitle('Ver los días que has jugado con este personaje'));
    fireEvent.click(screen.getByRole('button', { name: 'Pasar horas a otro servidor' }));
    return within(screen.getByRole('dialog', { name: 'Pasar horas a otro servidor' }));
  };

  it('sends the ticked days to a different server and replaces the characters with the answer', async () => {
    const movido: MapaPersonajes = { 'ankama:dofus': [pj('Lunara', 'Ocra', 'Mi Casa', 1_000)] };
    const llamadas = dibujar(MAPA, [DOFUS], { personajes_mover: () => movido });
    const d = abrirMover();
    const pasar = d.getByRole('button', { name: 'Pasar' });
    expect(pasar).toBeDisabled();
    fireEvent.click(d.getByRole('tab', { name: 'Otro' }));
    fireEvent.change(d.getByPlaceholderText('Nombre del servidor'), { target: { value: ' Salar ' } });
    // The same server as now.
    expect(pasar).toBeDisabled();
    fireEvent.change(d.getByPlaceholderText('Nombre del servidor'), { target: { value: 'Mi Casa ' } });
    expect(pasar).toBeEnabled();
    fireEvent.click(d.getByLabelText('Solo unos días'));
    // Only the day with time is listed, and none is ticked yet.
    expect(d.getAllByRole('checkbox')).toHaveLength(1);
    expect(pasar).toBeDisabled();
    fireEvent.click(d.getByRole('checkbox'));
    await act(async () => fireEvent.click(pasar));

    expect(llamadas.find((l) => l.c === 'personajes_mover')?.a).toEqual({
      juego: 'ankama:dofus',
      nombre: 'Lunara',
      clase: 'Ocra',
      desde: 'Salar',
      hacia: 'Mi Casa',
      dias: ['2026-03-01'],
    });
    expect(llamadas.filter((l) => l.c === 'personajes_proponer_servidor').map((l) => l.a.nombre)).toEqual(['Mi Casa']);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(filas()).toEqual(['Lunara#Ocra#Mi Casa']);
  });

  it('a failure stays in the dialog as text', async () => {
    dibujar(MAPA, [DOFUS], {
      personajes_mover: () => {
        throw 'Ese personaje ya no está';
      },
    });
    const d = abrirMover();
    fireEvent.click(d.getByRole('button', { name: 'Imagiro' }));
    await act(async () => fireEvent.click(d.getByRole('button', { name: 'Pasar' })));
    expect(d.getByRole('alert')).toHaveTextContent('Ese personaje ya no está');
    expect(filas()).toEqual(['Lunara#Ocra#Salar']);
  });
});
