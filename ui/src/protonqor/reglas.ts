// The Proton view's pure parts: the tool state and releases as the native side sends them, the download
// panel's choice and button, the progress line, and deleting several builds one after another.
import { tamano } from '../api/formato';
import { t } from '../i18n';

export interface Uso {
  id: string | null;
  nombre: string;
  donde: 'zidivur' | 'steam' | 'heroic' | string;
}
export interface Version {
  nombre: string;
  ruta: string;
  origen: 'steam' | 'steam-oficial' | 'heroic' | string;
  automatico: boolean;
  usos: Uso[];
  borrable: boolean;
}
export interface Prefijo {
  nombre: string;
  ruta: string;
  juego_id: string | null;
  juego_nombre: string | null;
  proton: string | null;
}
export interface EstadoProton {
  versiones: Version[];
  prefijos: Prefijo[];
  destino: string;
  bajando: boolean;
}
export interface Release {
  tag: string;
  fecha: string;
}
export interface Avance {
  tag: string;
  fase: 'bajando' | 'comprobando' | 'descomprimiendo' | 'hecho';
  hecho: number;
  total: number;
}

const texto = (x: unknown) => (typeof x === 'string' ? x : '');
const obj = (x: unknown): Record<string, unknown> | null => (typeof x === 'object' && x !== null && !Array.isArray(x) ? (x as Record<string, unknown>) : null);
const lista = (x: unknown): unknown[] => (Array.isArray(x) ? x : []);
const opcional = (x: unknown) => (typeof x === 'string' && x !== '' ? x : null);

export function leerEstado(x: unknown): EstadoProton | null {
  const o = obj(x);
  if (!o) return null;
  return {
    versiones: lista(o.versiones).flatMap((v) => {
      const w = obj(v);
      if (!w || typeof w.ruta !== 'string') return [];
      return [{
        nombre: texto(w.nombre),
        ruta: w.ruta,
        origen: texto(w.origen),
        automatico: w.automatico === true,
        usos: lista(w.usos).flatMap((u) => {
          const x2 = obj(u);
          return x2 ? [{ id: opcional(x2.id), nombre: texto(x2.nombre), donde: texto(x2.donde) }] : [];
        }),
        borrable: w.borrable === true,
      }];
    }),
    prefijos: lista(o.prefijos).flatMap((p) => {
      const w = obj(p);
      if (!w || typeof w.ruta !== 'string') return [];
      return [{ nombre: texto(w.nombre), ruta: w.ruta, juego_id: opcional(w.juego_id), juego_nombre: opcional(w.juego_nombre), proton: opcional(w.proton) }];
    }),
    destino: texto(o.destino),
    bajando: o.bajando === true,
  };
}

export function leerReleases(x: unknown): Release[] {
  return lista(x).flatMap((r) => {
    const o = obj(r);
    return o && typeof o.tag === 'string' ? [{ tag: o.tag, fecha: texto(o.fecha) }] : [];
  });
}

export function leerAvance(x: unknown): Avance | null {
  const o = obj(x);
  if (!o || typeof o.tag !== 'string') return null;
  const fase = o.fase;
  if (fase !== 'bajando' && fase !== 'comprobando' && fase !== 'descomprimiendo' && fase !== 'hecho') return null;
  const n = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) && v >= 0 ? v : 0);
  return { tag: o.tag, fase, hecho: n(o.hecho), total: n(o.total) };
}

export function leerTamanos(x: unknown): Record<string, number> {
  const o = obj(x);
  if (!o) return {};
  return Object.fromEntries(Object.entries(o).filter((e): e is [string, number] => typeof e[1] === 'number'));
}

// The drop-down's entries: the newest first under the empty value, then every release by its tag.
export function opcionesRelease(releases: Release[], instalados: ReadonlySet<string>): [string, string][] {
  if (releases.length === 0) return [];
  const cola = (r: Release) => (r.fecha ? ` · ${r.fecha}` : '') + (instalados.has(r.tag) ? ` · ${t('instalado')}` : '');
  return [
    ['', t('El último ({v})', { v: releases[0].tag }) + cola(releases[0])],
    ...releases.map((r): [string, string] => [r.tag, r.tag + cola(r)]),
  ];
}

export function elegida(releases: Release[], valor: string): string | null {
  return valor || releases[0]?.tag || null;
}

export function botonDescarga(tag: string | null, instalados: ReadonlySet<string>, bajando: boolean): { texto: string; activo: boolean } {
  const ya = tag !== null && instalados.has(tag);
  return { texto: ya ? t('Ya instalado') : t('Descargar'), activo: tag !== null && !ya && !bajando };
}

export function lineaAvance(a: Avance): string {
  const fase = a.fase === 'bajando' ? t('Descargando') : a.fase === 'comprobando' ? t('Comprobando') : t('Descomprimiendo');
  if (a.fase === 'bajando' && a.total > 0)
    return `${fase} ${a.tag} · ${Math.round((a.hecho / a.total) * 100)} % · ${tamano(a.hecho)} / ${tamano(a.total)}`;
  return `${fase} ${a.tag}`;
}

export function parteBajada(a: Avance): number {
  if (a.fase !== 'bajando') return 1;
  return a.total > 0 ? Math.min(1, a.hecho / a.total) : 0;
}

// Deletes each in turn; a failure is reported and the rest are still tried.
export async function borrarUnoTrasOtro(rutas: string[], borrar: (ruta: string) => Promise<unknown>, alFallar: (e: unknown) => void): Promise<void> {
  for (const ruta of rutas) {
    try {
      await borrar(ruta);
    } catch (e) {
      alFallar(e);
    }
  }
}

export function sumaTamanos(rutas: string[], tamanos: Record<string, number>): number {
  return rutas.reduce((s, r) => s + (tamanos[r] ?? 0), 0);
}
