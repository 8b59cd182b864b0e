// Stores and launchers as the page shows them: name, colour, and the order of the side bar.

import { t } from '../i18n/traducir';

export interface Tienda {
  tag: string;
  nombre: string;
  color: string;
  // Console stores list games the user owns elsewhere; the library hides them unless asked.
  consola: boolean;
}

// The order of this table is the last tie-break of ordenTiendas.
const TABLA: readonly Tienda[] = [
  { tag: 'steam', nombre: 'Steam', color: '#66c0f4', consola: false },
  { tag: 'epic', nombre: 'Epic Games', color: '#e8ecf6', consola: false },
  { tag: 'gog', nombre: 'GOG', color: '#b06bff', consola: false },
  { tag: 'ubisoft', nombre: 'Ubisoft', color: '#3d7bff', consola: false },
  { tag: 'ea', nombre: 'EA', color: '#ff4d5e', consola: false },
  { tag: 'battlenet', nombre: 'Battle.net', color: '#1de9d0', consola: false },
  { tag: 'rockstar', nombre: 'Rockstar', color: '#fcaf17', consola: false },
  { tag: 'xbox', nombre: 'Xbox', color: '#2ee6a0', consola: false },
  { tag: 'amazon', nombre: 'Amazon', color: '#ff9000', consola: false },
  { tag: 'sinlauncher', nombre: 'Sin launcher', color: '#ffd23f', consola: false },
  { tag: 'playstation', nombre: 'PlayStation', color: '#3d8bff', consola: true },
  { tag: 'nintendo', nombre: 'Nintendo', color: '#ff3b4e', consola: true },
  { tag: 'riot', nombre: 'Riot', color: '#ff5a5f', consola: false },
  { tag: 'humble', nombre: 'Humble', color: '#cc2929', consola: false },
  { tag: 'itch', nombre: 'itch.io', color: '#fa5c5c', consola: false },
  { tag: 'hoyoplay', nombre: 'HoYoPlay', color: '#4fc3ff', consola: false },
  { tag: 'wargaming', nombre: 'Wargaming', color: '#e8542a', consola: false },
  { tag: 'ankama', nombre: 'Ankama', color: '#9bd83a', consola: false },
  { tag: 'gameforge', nombre: 'Gameforge', color: '#ff7a1a', consola: false },
  { tag: 'lutris', nombre: 'Lutris', color: '#f5b041', consola: false },
];

export const TAGS_TIENDAS: readonly string[] = TABLA.map((e) => e.tag);

export const COLOR_TIENDA_DESCONOCIDA = '#8a93b2';

// A tag the table does not know (a newer store, "manual") still shows: its tag as name, in grey.
export function tienda(tag: string): Tienda {
  const e = TABLA.find((x) => x.tag === tag);
  if (!e) return { tag, nombre: tag, color: COLOR_TIENDA_DESCONOCIDA, consola: false };
  // Store names are brands and stay as they are; only "no launcher" is a phrase.
  return e.tag === 'sinlauncher' ? { ...e, nombre: t('Sin launcher') } : e;
}

// The big four of the PC first, whatever their counts.
const PRIMERAS = ['steam', 'epic', 'ubisoft', 'ankama'];

// Every store of the table in side-bar order: the user's saved order first (its known tags), then the
// rest by: "no launcher" last, consoles after PC stores, the big four, more installed, more games.
export function ordenTiendas(
  guardado: readonly string[] | null | undefined,
  instalados: Readonly<Record<string, number>>,
  totales: Readonly<Record<string, number>>,
): string[] {
  const rango = (tag: string) => {
    const i = PRIMERAS.indexOf(tag);
    return i < 0 ? PRIMERAS.length : i;
  };
  const calculado = [...TABLA]
    .sort(
      (a, b) =>
        Number(a.tag === 'sinlauncher') - Number(b.tag === 'sinlauncher') ||
        Number(a.consola) - Number(b.consola) ||
        rango(a.tag) - rango(b.tag) ||
        (instalados[b.tag] ?? 0) - (instalados[a.tag] ?? 0) ||
        (totales[b.tag] ?? 0) - (totales[a.tag] ?? 0),
    )
    .map((e) => e.tag);
  const primero = [...new Set(guardado ?? [])].filter((tag) => TAGS_TIENDAS.includes(tag));
  return [...primero, ...calculado.filter((tag) => !primero.includes(tag))];
}
