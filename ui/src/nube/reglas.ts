// The cloud drive as the page reads it: the three providers with their names and colours, the native answers
// checked before anything draws them, and the small rules of the card and the saves panel's cloud row.
import type { Cuenta, DetallesNube, Equipo, EstadoNube, Remota } from '../api/tipos';

export interface Proveedor {
  id: string;
  nombre: string;
  color: string;
}

// In the order the card and the welcome offer them. Names are the providers' own and are never translated.
export const PROVEEDORES: readonly Proveedor[] = [
  { id: 'google', nombre: 'Google Drive', color: '#1fa463' },
  { id: 'onedrive', nombre: 'OneDrive', color: '#28a8ea' },
  { id: 'dropbox', nombre: 'Dropbox', color: '#0061fe' },
];

// The provider of an id, or null for none or one the page does not know (the card then offers to connect).
export function proveedor(id: unknown): Proveedor | null {
  return PROVEEDORES.find((p) => p.id === id) ?? null;
}

const esObjeto = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const esNumero = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const texto = (v: unknown): string => (typeof v === 'string' ? v : '');

export function leerCuenta(v: unknown): Cuenta | null {
  if (!esObjeto(v)) return null;
  return {
    nombre: texto(v.nombre),
    usado: esNumero(v.usado) && v.usado > 0 ? v.usado : 0,
    total: esNumero(v.total) && v.total > 0 ? v.total : 0,
  };
}

// An answer that is not the state object gives none: the card keeps what it showed.
export function leerEstadoNube(v: unknown): EstadoNube | null {
  if (!esObjeto(v)) return null;
  return {
    proveedor: typeof v.proveedor === 'string' && v.proveedor !== '' ? v.proveedor : null,
    proveedor_nombre: texto(v.proveedor_nombre),
    cuenta: leerCuenta(v.cuenta),
    sincronizar: v.sincronizar === true,
    equipo_id: texto(v.equipo_id),
    equipo_nombre: texto(v.equipo_nombre),
    max_equipos: esNumero(v.max_equipos) ? v.max_equipos : 0,
  };
}

// Computers that are not an [id, {nombre, visto}] pair are left out rather than drawn nameless.
export function leerDetalles(v: unknown): DetallesNube | null {
  if (!esObjeto(v)) return null;
  const equipos: [string, Equipo][] = [];
  for (const e of Array.isArray(v.equipos) ? v.equipos : []) {
    if (!Array.isArray(e) || typeof e[0] !== 'string' || !esObjeto(e[1])) continue;
    equipos.push([e[0], { nombre: texto(e[1].nombre) || e[0], visto: esNumero(e[1].visto) ? e[1].visto : 0 }]);
  }
  return { cuenta: leerCuenta(v.cuenta) ?? { nombre: '', usado: 0, total: 0 }, equipos };
}

// A copy without a date is no copy the page can talk about.
export function leerRemota(v: unknown): Remota | null {
  if (!esObjeto(v) || !esNumero(v.fecha)) return null;
  return {
    archivo: texto(v.archivo),
    carpeta: texto(v.carpeta),
    fecha: v.fecha,
    equipo: texto(v.equipo),
    equipo_nombre: texto(v.equipo_nombre) || texto(v.equipo),
    tamano: esNumero(v.tamano) ? v.tamano : 0,
  };
}

// The bar's fill as a whole percentage: a drive over its quota is full, not fuller.
export function porcentajeUsado(cuenta: Cuenta): number {
  if (!(cuenta.total > 0)) return 0;
  return Math.min(100, Math.round((cuenta.usado / cuenta.total) * 100));
}

// The account's name as fresh as it is known: the drive's, else the stored one; null when neither has one.
export function nombreCuenta(estado: EstadoNube, detalles: DetallesNube | null): string | null {
  return detalles?.cuenta.nombre || estado.cuenta?.nombre || null;
}

// The card reloads when a drive was connected or disconnected, and when an upload finished; an upload that
// starts, fails, or a finished flag that is false changes nothing it shows.
export function cambiaLaTarjeta(d: unknown): boolean {
  return esObjeto(d) && (Object.hasOwn(d, 'conectada') || Boolean(d.subida));
}

// What one "nube" event means for one game's cloud row.
export type CambioFila = { tipo: 'subiendo' } | { tipo: 'subida' } | { tipo: 'error'; texto: string } | null;

export function cambioDeFila(d: unknown, id: string): CambioFila {
  if (!esObjeto(d)) return null;
  if (d.subiendo === id) return { tipo: 'subiendo' };
  if (d.subida === id) return { tipo: 'subida' };
  if (d.id === id && typeof d.error === 'string') return { tipo: 'error', texto: d.error };
  return null;
}
