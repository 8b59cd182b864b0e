// The trainer's settings: one object kept in local storage and natively, read over its defaults so that an
// old or foreign copy never breaks the view.
import type { Mirilla } from '../api/tipos';
import { esModo, type Modo } from './modos';
import type { AjustesSens, TipoFov } from './sensibilidad';

export interface Guardada {
  nombre: string;
  juego: string;
  sens?: number;
  cm?: number;
  fovTipoLibre?: TipoFov;
  dpi: number;
  vertical: number;
  fov: number | null;
  pantalla: AjustesSens['pantalla'];
}

export interface Ajustes extends AjustesSens {
  duracion: 30 | 60 | 90;
  modo: Modo;
  ocultas: string[];
  varios: boolean;
  cola: Modo[];
  hud: boolean;
  volumen: number;
  bolas: 9 | 16 | 25;
  guardadas: Guardada[];
  mirillaImportada?: { mirilla: Mirilla; juego: string };
}

export const CLAVE_LOCAL = 'corvalen-aimqor';

export const AJUSTES_POR_DEFECTO: Ajustes = {
  cm: 30,
  dpi: 800,
  duracion: 60,
  modo: 'rejilla',
  juego: '',
  sens: 1,
  ocultas: [],
  vertical: 1,
  fovs: {},
  varios: false,
  cola: [],
  hud: false,
  pantalla: '169',
  fovTipoLibre: 'h43',
  volumen: 100,
  bolas: 16,
  guardadas: [],
};

const numero = (v: unknown, d: number) => (typeof v === 'number' && Number.isFinite(v) ? v : d);
const texto = (v: unknown, d: string) => (typeof v === 'string' ? v : d);
const uno = <T>(v: unknown, opciones: readonly T[], d: T): T => (opciones.includes(v as T) ? (v as T) : d);

export function leerAjustes(v: unknown): Ajustes {
  const o = v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : {};
  const d = AJUSTES_POR_DEFECTO;
  const fovs: Record<string, number> = {};
  if (o.fovs && typeof o.fovs === 'object')
    for (const [k, x] of Object.entries(o.fovs as Record<string, unknown>)) if (typeof x === 'number' && Number.isFinite(x)) fovs[k] = x;
  const r: Ajustes = {
    cm: numero(o.cm, d.cm),
    dpi: numero(o.dpi, d.dpi),
    duracion: uno(o.duracion, [30, 60, 90] as const, d.duracion),
    modo: esModo(o.modo) ? o.modo : d.modo,
    juego: texto(o.juego, d.juego),
    sens: numero(o.sens, d.sens),
    ocultas: Array.isArray(o.ocultas) ? o.ocultas.filter((x): x is string => typeof x === 'string') : [],
    vertical: numero(o.vertical, d.vertical),
    fovs,
    varios: o.varios === true,
    cola: Array.isArray(o.cola) ? o.cola.filter(esModo) : [],
    hud: o.hud === true,
    pantalla: uno(o.pantalla, ['169', '43e', '43b'] as const, d.pantalla),
    fovTipoLibre: uno(o.fovTipoLibre, ['h43', 'h169', 'v'] as const, '' in fovs ? 'h169' : d.fovTipoLibre),
    volumen: numero(o.volumen, d.volumen),
    bolas: uno(o.bolas, [9, 16, 25] as const, 16),
    guardadas: Array.isArray(o.guardadas)
      ? (o.guardadas.filter((g) => g && typeof g === 'object' && typeof (g as Guardada).nombre === 'string') as Guardada[]).slice(-20)
      : [],
  };
  const imp = o.mirillaImportada as { mirilla?: unknown; juego?: unknown } | undefined;
  if (imp && typeof imp === 'object' && imp.mirilla && typeof imp.mirilla === 'object' && typeof imp.juego === 'string')
    r.mirillaImportada = { mirilla: imp.mirilla as Mirilla, juego: imp.juego };
  return r;
}

export function ajustesLocales(): Ajustes {
  try {
    return leerAjustes(JSON.parse(localStorage.getItem(CLAVE_LOCAL) ?? 'null'));
  } catch {
    return leerAjustes(null);
  }
}

export function guardarLocales(a: Ajustes): void {
  try {
    localStorage.setItem(CLAVE_LOCAL, JSON.stringify(a));
  } catch {
    // A full or refused storage keeps the native copy only.
  }
}
