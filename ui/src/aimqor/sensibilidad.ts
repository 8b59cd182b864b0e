// Turning like the user's game: each game's degrees per mouse count and field of view, the conversions
// between a game's sensitivity and centimetres per full turn, and the field-of-view kinds. Pure.

export type TipoFov = 'h43' | 'h169' | 'v';

export interface JuegoSens {
  id: string;
  nombre: string;
  yaw: number;
  steam: string[];
  prefijos: string[];
  fov: number;
  tipo: TipoFov;
  fijo: boolean;
  sufijo: string;
}

const j = (id: string, nombre: string, yaw: number, steam: string[], prefijos: string[], fov: number, tipo: TipoFov, fijo = false, sufijo = ''): JuegoSens => ({
  id,
  nombre,
  yaw,
  steam,
  prefijos,
  fov,
  tipo,
  fijo,
  sufijo,
});

export const JUEGOS_SENS: readonly JuegoSens[] = [
  j('cs2', 'Counter-Strike 2', 0.022, ['730'], ['counterstrike2'], 90, 'h43', true),
  j('valorant', 'VALORANT', 0.07, [], ['valorant'], 103, 'h169', true),
  j('apex', 'Apex Legends', 0.022, ['1172470'], ['apexlegends'], 90, 'h43'),
  j('overwatch2', 'Overwatch 2', 0.0066, ['2357570'], ['overwatch'], 103, 'h169'),
  j('fortnite', 'Fortnite', 0.005555, [], ['fortnite'], 80, 'h169', false, '%'),
  j('cod', 'Call of Duty (MWIII, Black Ops 6, Warzone)', 0.0066, ['1938090', '2933620'], ['callofduty'], 80, 'h169'),
  j('r6', 'Rainbow Six Siege', 0.00572957795, ['359550'], ['tomclancysrainbowsix', 'rainbowsix'], 60, 'v'),
  j('thefinals', 'THE FINALS', 0.001, ['2073850'], ['thefinals'], 71, 'v'),
  j('marvelrivals', 'Marvel Rivals', 0.0175, ['2767030'], ['marvelrivals'], 103, 'h169'),
  j('deadlock', 'Deadlock', 0.022, ['1422450'], [], 90, 'h169'),
  j('tf2', 'Team Fortress 2', 0.022, ['440'], [], 75, 'h43'),
  j('titanfall2', 'Titanfall 2', 0.022, ['1237970'], ['titanfall2'], 70, 'h43'),
  j('destiny2', 'Destiny 2', 0.0066, ['1085660'], [], 105, 'h169'),
  j('rust', 'Rust', 0.1125, ['252490'], [], 75, 'v'),
  j('tarkov', 'Escape from Tarkov', 0.125, [], ['escapefromtarkov'], 50, 'v'),
  j('csgo', 'Counter-Strike: Global Offensive', 0.022, [], ['counterstrikeglobaloffensive'], 90, 'h43', true),
  j('cs16', 'Counter-Strike 1.6', 0.022, ['10'], [], 90, 'h43'),
  j('halflife', 'Half-Life / Half-Life 2', 0.022, ['70', '220'], [], 90, 'h43'),
  j('l4d2', 'Left 4 Dead 2', 0.022, ['550'], [], 90, 'h43', true),
  j('portal2', 'Portal 2', 0.022, ['620'], [], 90, 'h43'),
  j('gmod', "Garry's Mod", 0.022, ['4000'], [], 75, 'h43'),
  j('doometernal', 'DOOM Eternal', 0.022, ['782330'], [], 90, 'h169'),
  j('quake', 'Quake Champions', 0.022, ['611500'], [], 103, 'h169'),
  j('quakelive', 'Quake Live', 0.022, ['282440'], [], 100, 'h43'),
  j('kovaaks', "KovaaK's", 0.022, ['824270'], [], 103, 'h169'),
];

export const juegoSens = (id: string | null | undefined) => JUEGOS_SENS.find((g) => g.id === id) ?? null;
export const nombreCorto = (g: JuegoSens) => g.nombre.split(' (')[0];

export const redondear = (v: number, decimales: number) => {
  const k = 10 ** decimales;
  return Math.round(v * k) / k;
};

export const cmDeSens = (yaw: number, sens: number, dpi: number) => (360 / (yaw * sens * dpi)) * 2.54;
export const sensDeCm = (yaw: number, cm: number, dpi: number) => 360 / ((dpi / 2.54) * cm) / yaw;

const RAD = Math.PI / 180;
const RAZON: Record<'h43' | 'h169', number> = { h43: 3 / 4, h169: 9 / 16 };

// Degrees in, degrees out.
export function fovVertical(valor: number, tipo: TipoFov): number {
  if (tipo === 'v') return valor;
  return (2 * Math.atan(Math.tan((valor / 2) * RAD) * RAZON[tipo])) / RAD;
}
export function fovDeVertical(v: number, tipo: TipoFov): number {
  if (tipo === 'v') return v;
  return (2 * Math.atan(Math.tan((v / 2) * RAD) / RAZON[tipo])) / RAD;
}
export const horizontal169 = (v: number) => fovDeVertical(v, 'h169');
// A 16:9 horizontal value in another kind.
export const fovEnTipo = (h169: number, tipo: TipoFov) => fovDeVertical(fovVertical(h169, 'h169'), tipo);

// The sensitivity part of the trainer's settings.
export interface AjustesSens {
  juego: string;
  sens: number;
  cm: number;
  dpi: number;
  vertical: number;
  fovs: Record<string, number>;
  fovTipoLibre: TipoFov;
  pantalla: '169' | '43e' | '43b';
}

// The centimetres per turn actually used.
export function cmUsados(a: Pick<AjustesSens, 'juego' | 'sens' | 'cm' | 'dpi'>): number {
  const g = juegoSens(a.juego);
  return g ? cmDeSens(g.yaw, a.sens, a.dpi) : a.cm;
}

// The field of view in force and how it is counted.
export function fovActual(a: Pick<AjustesSens, 'juego' | 'fovs' | 'fovTipoLibre'>): { valor: number; tipo: TipoFov } {
  const g = juegoSens(a.juego);
  if (g) return { valor: g.fijo ? g.fov : (a.fovs[g.id] ?? g.fov), tipo: g.tipo };
  return { valor: a.fovs[''] ?? 90, tipo: a.fovTipoLibre };
}

// Choosing another game keeps the turn; choosing none keeps it in centimetres.
export function cambiarJuego<A extends AjustesSens>(a: A, id: string): A {
  const cm = cmUsados(a);
  const g = juegoSens(id);
  if (!g) return { ...a, juego: '', cm: redondear(cm, 1) };
  return { ...a, juego: g.id, sens: redondear(sensDeCm(g.yaw, cm, a.dpi), 3) };
}

export const LIMITES = {
  sens: [0.001, 1000],
  cm: [2, 200],
  dpi: [100, 32000],
  vertical: [10, 400],
  fovH: [50, 150],
  fovV: [30, 120],
} as const;

// A typed number (a comma is a decimal point) held into its limits; null puts the field back.
export function leerNumero(texto: string, [lo, hi]: readonly [number, number]): number | null {
  const limpio = texto.trim().replace(',', '.');
  if (!/^[+-]?(\d+\.?\d*|\.\d+)(e[+-]?\d+)?$/i.test(limpio)) return null;
  const v = Number(limpio);
  return Number.isFinite(v) ? Math.min(hi, Math.max(lo, v)) : null;
}

// What the hall shares of a run's setup.
export interface ConfigCompartida {
  game?: string;
  sens?: number;
  cm360: number;
  dpi?: number;
  vertical?: number;
  fov?: number | null;
}

// Someone else's turn in the user's own units and DPI.
export function copiarConfiguracion<A extends AjustesSens>(a: A, c: ConfigCompartida): A {
  const g = juegoSens(c.game);
  const r: A = g
    ? { ...a, juego: g.id, sens: redondear(sensDeCm(g.yaw, c.cm360, a.dpi), 3) }
    : { ...a, juego: '', cm: redondear(c.cm360, 1) };
  r.vertical = c.vertical ?? 1;
  if (!g?.fijo) {
    const tipo = g ? g.tipo : (a.fovTipoLibre ?? 'h43');
    r.fovs = { ...a.fovs, [g ? g.id : '']: Math.round(fovEnTipo(c.fov ?? 103, tipo)) };
  }
  return r;
}

// A hall entry's field of view in its game's own kind (16:9 horizontal without a table game).
export const fovDeEntrada = (game: string | undefined, fov: number) => Math.round(fovEnTipo(fov, juegoSens(game)?.tipo ?? 'h169'));

// Lower case, accents apart and dropped, only a-z and 0-9.
export const normalizarNombre = (n: string) => n.toLowerCase().normalize('NFD').replace(/[^a-z0-9]/g, '');

// Whether a table game is in the library.
export function enBiblioteca(g: JuegoSens, biblioteca: readonly { tienda: string; id_tienda?: string | null; nombre: string }[]): boolean {
  return biblioteca.some(
    (b) =>
      (b.tienda === 'steam' && b.id_tienda != null && g.steam.includes(String(b.id_tienda))) ||
      g.prefijos.some((p) => normalizarNombre(b.nombre).startsWith(p)),
  );
}

export interface Detectada {
  juego: string;
  sens: number;
  sens_v?: number;
  fecha?: number;
}

// The vertical ratio a detected sensitivity sets.
export const verticalDe = (d: Detectada) => (d.sens_v ? redondear(d.sens_v / d.sens, 3) : 1);
