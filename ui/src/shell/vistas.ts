// The views of the main window: their ids, what the header says for each, and the module that draws each.
// Tool views are separate modules, fetched the first time the user opens them, so starting the page costs
// only what the first screen needs.
import { lazy, type ComponentType } from 'react';

import { tienda } from '../api/tiendas';
import type { Mirilla } from '../api/tipos';
import type { JuegoDecorado } from '../biblioteca/listado';
import { t } from '../i18n';
import type { CambiosSinGuardar } from './navegacion';
import Chat from '../chat/VistaChat';

export const VISTAS = [
  'biblioteca',
  'recientes',
  'mias',
  'rozovaz',
  'bench',
  'aim',
  'replay',
  'loot',
  'disk',
  'proton',
  'hud',
  'estadisticas',
  'chat',
] as const;

export type Vista = (typeof VISTAS)[number];

export const esVista = (valor: unknown): valor is Vista => (VISTAS as readonly unknown[]).includes(valor);

export const esVistaBiblioteca = (vista: Vista): vista is 'biblioteca' | 'recientes' =>
  vista === 'biblioteca' || vista === 'recientes';

// What every view module receives from the shell.
export interface PropsVista {
  vista: Vista;
  irA(vista: Vista, tienda?: string | null): void;
  // The overlay editor tells the shell what it has not saved, so that leaving it can ask first.
  registrarCambios(cambios: CambiosSinGuardar | null): void;
  // The error a benchmark run left when the application restarted into this view.
  errorAlVolver: string | null;
  // The library as the shell draws it (hidden stores left out), with play time and running games.
  juegos: readonly JuegoDecorado[];
  // Opens a game's detail over the current view.
  abrirJuego(id: string): void;
  // Opens the Options dialog.
  alIrA?(): void;
  // A crosshair handed from one view to the other (the editor and AimQor), unsaved: the receiving view gets
  // it until it says it took it. `ir` false leaves the user where they are until they open that view.
  mirillaEntregada?: Mirilla | null;
  entregarMirilla?(mirilla: Mirilla, a: 'hud' | 'aim', ir?: boolean): void;
  mirillaTomada?(): void;
}

// The library views are drawn by the shell itself (biblioteca/), which holds the list they share with the side
// bar and the game detail.
export type VistaHerramienta = Exclude<Vista, 'biblioteca' | 'recientes'>;

export const MODULOS: Record<VistaHerramienta, ComponentType<PropsVista>> = {
  chat: Chat,
  mias: lazy(() => import('../resumen/MisEstadisticas')),
  rozovaz: lazy(() => import('../rozovaz/Rozovaz')),
  bench: lazy(() => import('../bench/BenchQor')),
  aim: lazy(() => import('../aimqor/AimQor')),
  replay: lazy(() => import('../vividirov/VividiRov')),
  loot: lazy(() => import('../lootqor/LootQor')),
  disk: lazy(() => import('../diskqor/DiskQor')),
  proton: lazy(() => import('../protonqor/ProtonQor')),
  hud: lazy(() => import('../hud/HudMirilla')),
  estadisticas: lazy(() => import('../estadisticas/Estadisticas')),
};

// Feature names are the product's and are never translated.
export function tituloVista(vista: Vista, filtroTienda: string | null = null): string {
  switch (vista) {
    case 'biblioteca':
      return filtroTienda ? tienda(filtroTienda).nombre : t('Biblioteca');
    case 'recientes':
      return t('Jugados hace poco');
    case 'mias':
      return t('Mi resumen');
    case 'rozovaz':
      return 'RozoVaz';
    case 'bench':
      return 'BenchQor';
    case 'aim':
      return 'AimQor';
    case 'replay':
      return 'VividiRov';
    case 'loot':
      return 'LootQor';
    case 'disk':
      return 'DiskQor';
    case 'proton':
      return 'ProtonQor';
    case 'hud':
      return t('HUD y mirilla');
    case 'estadisticas':
      return t('Estadísticas');
    case 'chat':
      return 'Chat';
  }
}

export function lemaVista(vista: Vista): string | null {
  switch (vista) {
    case 'rozovaz':
      return t('Tus partidas guardadas, a salvo');
    case 'bench':
      return t('Pruebas de rendimiento de tu PC');
    case 'aim':
      return t('Calienta la puntería y prueba tu mirilla');
    case 'replay':
      return t('Guarda lo último que has jugado con una tecla');
    case 'loot':
      return t('Juegos gratis por tiempo limitado para quedártelos');
    case 'disk':
      return t('Cuánto ocupan tus juegos en cada disco');
    case 'chat':
      return t('Discord, Steam y TeamSpeak sin salir de ZidiVur');
    default:
      return null;
  }
}
