// The side menu's rules apart from drawing: its entries, stepping a choice, the second press that confirms, and
// the choices a graphics setting offers.
import type { LucideIcon } from 'lucide-react';

import type { Ajuste } from '../biblioteca/detalle/graficos/reglas';

export type IdPagina = 'menu' | 'filtros' | 'ficha' | 'graficos' | 'ajustes' | 'ir' | 'energia' | 'nube';

export interface EntradaMenu {
  id: string;
  tipo: 'pagina' | 'interruptor' | 'opciones' | 'accion';
  etiqueta: string;
  detalle?: string;
  color?: string;
  icono?: LucideIcon;
  desactivada?: boolean;
  // Asked in place of the label; the entry runs only on a second press.
  confirmar?: string;
  pagina?: IdPagina;
  valor?: boolean;
  alCambiar?(valor: boolean): void;
  opciones?: readonly (readonly [string, string])[];
  actual?: string;
  alElegir?(valor: string): void;
  alActivar?(): void;
}

export interface Pagina {
  titulo: string;
  entradas: EntradaMenu[];
  nota?: string;
}

export const COLOR_ENTRADA = '#b06bff';
export const PAUSA_CONFIRMAR_MS = 350;
export const CADUCA_CONFIRMAR_MS = 10_000;

// A choice steps round its options; an unknown current value steps from before the first.
export function pasoOpcion(opciones: readonly (readonly [string, string])[], actual: string | undefined, paso: 1 | -1): string | null {
  if (opciones.length === 0) return null;
  const i = opciones.findIndex(([v]) => v === actual);
  const desde = i < 0 ? (paso > 0 ? -1 : 0) : i;
  return opciones[(desde + paso + opciones.length) % opciones.length][0];
}

export interface Confirmacion {
  id: string;
  desde: number;
}

// First press of an entry that asks: ask. A second press too soon (a bounce, a double press) is ignored.
export function pulsarConfirmando(
  entrada: Pick<EntradaMenu, 'id' | 'confirmar'>,
  pendiente: Confirmacion | null,
  ahora: number,
): { ejecutar: boolean; pendiente: Confirmacion | null } {
  if (!entrada.confirmar) return { ejecutar: true, pendiente: null };
  if (pendiente?.id === entrada.id && ahora - pendiente.desde < CADUCA_CONFIRMAR_MS) {
    if (ahora - pendiente.desde < PAUSA_CONFIRMAR_MS) return { ejecutar: false, pendiente };
    return { ejecutar: true, pendiente: null };
  }
  return { ejecutar: false, pendiente: { id: entrada.id, desde: ahora } };
}

const MAX_PASOS = 400;
const redondear = (n: number) => Math.round(n * 1000) / 1000;
const texto = (n: number) => String(redondear(n));

// The values a setting can be stepped through, or null when it cannot be offered as a choice.
export function opcionesGrafico(a: Ajuste): (readonly [string, string])[] | null {
  if (a.tipo === 'si_no') return null;
  if (a.tipo === 'numero' && typeof a.min === 'number' && typeof a.max === 'number') {
    const paso = typeof a.paso === 'number' && a.paso > 0 ? a.paso : 1;
    if (a.max < a.min || (a.max - a.min) / paso > MAX_PASOS) return null;
    const valores = new Set<string>();
    for (let i = 0; a.min + i * paso <= a.max + 1e-9; i++) valores.add(texto(a.min + i * paso));
    const actual = Number(a.valor);
    if (Number.isFinite(actual)) valores.add(texto(actual));
    else if (a.valor) valores.add(a.valor);
    return [...valores].sort((x, y) => Number(x) - Number(y)).map((v) => [v, v] as const);
  }
  return a.opciones.length > 0 ? a.opciones : null;
}

// Settings the page can change from a pad: main ones first; switches and settings with choices.
export function ajustesEditables(ajustes: readonly Ajuste[]): Ajuste[] {
  const editables = ajustes.filter((a) => a.tipo === 'si_no' || opcionesGrafico(a) !== null);
  return [...editables.filter((a) => a.principal), ...editables.filter((a) => !a.principal)];
}
