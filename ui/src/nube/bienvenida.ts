// The welcome's rules, apart from drawing: its steps with their colours, the store counts of the games found,
// the list a store filter shows, the copies kept per game, and the configuration a cloud drive gives back.
import type { Juego } from '../api/tipos';
import { tienda } from '../api/tiendas';
import { aTraducir, localeActual } from '../i18n';
import { omitidosDe } from '../opciones/reglas_datos';

export const PASOS = [
  { titulo: aTraducir('¡Bienvenido a Corvalen ZidiVur!'), color: '#ff9000' },
  { titulo: aTraducir('Revisa tu lista'), color: '#ffd23f' },
  { titulo: aTraducir('Tus partidas, a salvo'), color: '#2ee6a0' },
  { titulo: aTraducir('Llévate tus partidas a otro equipo'), color: '#3d9bff' },
  { titulo: aTraducir('Últimos detalles'), color: '#ff5fb8' },
  { titulo: aTraducir('¿Nos ayudas a mejorar Corvalen?'), color: '#b06bff' },
] as const;

export const PREGUNTA = { titulo: aTraducir('¿Ya has usado ZidiVur antes?'), color: '#1de9d0' } as const;

export const ULTIMO_PASO = PASOS.length - 1;

export interface CuentaTienda {
  tag: string;
  nombre: string;
  color: string;
  n: number;
}

// One entry per store with games, most games first (ties by name, so the order never jumps).
export function cuentasPorTienda(juegos: readonly Juego[]): CuentaTienda[] {
  const n = new Map<string, number>();
  for (const j of juegos) n.set(j.tienda, (n.get(j.tienda) ?? 0) + 1);
  return [...n.entries()]
    .map(([tag, cuantos]) => {
      const { nombre, color } = tienda(tag);
      return { tag, nombre, color, n: cuantos };
    })
    .sort((a, b) => b.n - a.n || a.nombre.localeCompare(b.nombre, localeActual()));
}

// The games of one store ("" for every store), by name as the current language sorts, ignoring case and accents.
export function juegosDeTienda<T extends Juego>(juegos: readonly T[], filtro: string): T[] {
  const orden = new Intl.Collator(localeActual(), { sensitivity: 'base' });
  return juegos.filter((j) => filtro === '' || j.tienda === filtro).sort((a, b) => orden.compare(a.nombre, b.nombre));
}

// Copies kept per game, as the copy settings say; 3 when they do not say (or say "no limit", which the
// sentence cannot put as a number).
export function copiasPorJuego(estado: Record<string, unknown> | null): number {
  for (const v of [estado?.limite, estado?.copias_por_juego])
    if (typeof v === 'number' && Number.isInteger(v) && v >= 1 && v < 1000) return v;
  return 3;
}

export interface ConfiguracionRecuperada {
  interfaz: Record<string, unknown> | null;
  equipo: string | null;
  omitidos: string[]; // files of the drive this computer refused, left as they were here
}

// What `configuracion_recuperar` gave back; null when the drive held none.
export function leerConfiguracion(v: unknown): ConfiguracionRecuperada | null {
  if (typeof v !== 'object' || v === null || Array.isArray(v)) return null;
  const { interfaz, equipo } = v as Record<string, unknown>;
  return {
    interfaz: typeof interfaz === 'object' && interfaz !== null && !Array.isArray(interfaz) ? (interfaz as Record<string, unknown>) : null,
    equipo: typeof equipo === 'string' && equipo !== '' ? equipo : null,
    omitidos: omitidosDe(v),
  };
}
