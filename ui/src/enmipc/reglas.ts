// What the "Tu PC" panel writes from the stored hardware inventory, and when it warns. Pure: every value the
// native side sends is checked here, so a missing or mistyped field only leaves its part out.
import { numero } from '../api/formato';
import { localeActual, plural, t } from '../i18n';

export interface Monitor {
  codigo: string;
  modelo?: string;
  pulgadas?: number;
  resolucion?: string;
  hz?: number;
  principal?: boolean;
  panel?: string;
}

// The inventory as the panel reads it; every field may be absent.
export interface Hw {
  cpu_modelo?: string;
  cpu_nucleos?: number;
  cpu_hilos?: number;
  gpu_modelo?: string;
  gpu_marca?: string;
  gpu_ensamblador?: string;
  gpu_ensamblador_modelo?: string;
  gpu_vram_gb?: number;
  gpu_w?: number;
  gpu_rebar?: boolean;
  ram_gb?: number;
  ram_tipo?: string;
  ram_mts?: number;
  ram_tiempos?: string;
  ram_cl?: number;
  ram_modulos?: number;
  ram_mezclada?: boolean;
  ram_marca?: string;
  ram_modelo?: string;
  memoria_virtual_gb?: number;
  memoria_virtual_auto?: boolean;
  nvme_n?: number;
  nvme_gb?: number;
  ssd_n?: number;
  ssd_gb?: number;
  hdd_n?: number;
  hdd_gb?: number;
  placa_marca?: string;
  placa_modelo?: string;
  bios_version?: string;
  bios_fecha?: string;
  so?: string;
  so_build?: string;
  steam_deck?: boolean;
  portatil?: boolean;
  pais?: string;
  teclado?: string;
  raton?: string;
  monitores: Monitor[];
  red_tipo?: string;
  red_enlace_mbps?: number;
  red_bajada_mbps?: number;
  red_subida_mbps?: number;
  red_ping_ms?: number;
}

const TEXTOS = [
  'cpu_modelo', 'gpu_modelo', 'gpu_marca', 'gpu_ensamblador', 'gpu_ensamblador_modelo', 'ram_tipo', 'ram_tiempos',
  'ram_marca', 'ram_modelo', 'placa_marca', 'placa_modelo', 'bios_version', 'bios_fecha', 'so', 'so_build', 'pais',
  'teclado', 'raton', 'red_tipo',
] as const;
const NUMEROS = [
  'cpu_nucleos', 'cpu_hilos', 'gpu_vram_gb', 'gpu_w', 'ram_gb', 'ram_mts', 'ram_cl', 'ram_modulos', 'memoria_virtual_gb',
  'nvme_n', 'nvme_gb', 'ssd_n', 'ssd_gb', 'hdd_n', 'hdd_gb', 'red_enlace_mbps', 'red_bajada_mbps', 'red_subida_mbps',
  'red_ping_ms',
] as const;
const BOOLEANOS = ['gpu_rebar', 'ram_mezclada', 'memoria_virtual_auto', 'steam_deck', 'portatil'] as const;

const objeto = (v: unknown): Record<string, unknown> | null =>
  typeof v === 'object' && v !== null && !Array.isArray(v) ? (v as Record<string, unknown>) : null;
const texto = (v: unknown): string | undefined => (typeof v === 'string' && v.trim() !== '' ? v.trim() : undefined);
const cifra = (v: unknown): number | undefined => (typeof v === 'number' && Number.isFinite(v) ? v : undefined);
const booleano = (v: unknown): boolean | undefined => (typeof v === 'boolean' ? v : undefined);

function monitor(v: unknown): Monitor | null {
  const o = objeto(v);
  const codigo = o && texto(o.codigo);
  if (!o || !codigo) return null;
  return {
    codigo,
    modelo: texto(o.modelo),
    pulgadas: cifra(o.pulgadas),
    resolucion: texto(o.resolucion),
    hz: cifra(o.hz),
    principal: booleano(o.principal),
    panel: texto(o.panel),
  };
}

// The inventory of an answer or event; null when it is not an object (no inventory taken yet).
export function leerHw(v: unknown): Hw | null {
  const o = objeto(v);
  if (!o) return null;
  const hw: Hw = { monitores: Array.isArray(o.monitores) ? o.monitores.map(monitor).filter((m) => m !== null) : [] };
  const destino = hw as unknown as Record<string, unknown>;
  for (const k of TEXTOS) destino[k] = texto(o[k]);
  for (const k of NUMEROS) destino[k] = cifra(o[k]);
  for (const k of BOOLEANOS) destino[k] = booleano(o[k]);
  return hw;
}

// --- Tuning warnings ---

// The speed a memory kit is sold for, read from its model text (the digits before the CAS latency, as
// "6000J36", "3200C16" or "432C16"); null when none can be read or it is not a plausible DDR speed.
export function velocidadNominal(modelo: string | undefined): number | null {
  const m = modelo?.toUpperCase().match(/(\d{2,4})(?:HC|LC|C|J)\d{2}/);
  if (!m) return null;
  const digitos = m[1];
  const mts = digitos.length === 4 ? Number(digitos) : Number(digitos.slice(-2)) * 100;
  return mts >= 1600 && mts <= 10_000 ? mts : null;
}

// The memory runs well below its rated speed: the rated and the actual speed, or null for no warning. The
// record writes 0 for a speed nothing could read (no sensor service): that is not known, not 0 MT/s.
export function avisoXmp(hw: Hw): { nominal: number; actual: number } | null {
  if (hw.portatil || hw.ram_mezclada || hw.ram_mts === undefined || hw.ram_mts <= 0) return null;
  const nominal = velocidadNominal(hw.ram_modelo);
  if (nominal === null || nominal - hw.ram_mts < 200) return null;
  return { nominal, actual: hw.ram_mts };
}

export function esAmd(hw: Hw): boolean {
  return /\b(amd|ati)\b/i.test(hw.gpu_marca ?? '') || /radeon/i.test(hw.gpu_modelo ?? '');
}

function graficaReciente(modelo: string): boolean {
  const m = modelo.toLowerCase();
  return /rtx\s*-?(?:30|40|50)\d{2}/.test(m) || /\brx\s*-?[679]\d{3}/.test(m) || /\barc\b/.test(m);
}

function procesadorReciente(modelo: string): boolean {
  const m = modelo.toLowerCase();
  const ryzen = m.match(/ryzen\s*(?:\d{1,2}\s+)?(?:pro\s+)?(\d{4})/);
  if (ryzen) {
    const n = Number(ryzen[1]);
    if (n >= 3000 && n !== 3200 && n !== 3400) return true;
  }
  const intel = m.match(/\bi[3579]\s*-?\s*(\d{5})/);
  if (intel && Number(intel[1].slice(0, 2)) >= 10) return true;
  return /\bcore\s+ultra\b/.test(m);
}

// Resizable BAR is off on a desktop whose graphics card and processor both support it.
export function avisoRebar(hw: Hw): boolean {
  return (
    !hw.portatil &&
    hw.gpu_rebar === false &&
    graficaReciente(hw.gpu_modelo ?? '') &&
    procesadorReciente(hw.cpu_modelo ?? '')
  );
}

// --- The inventory's lines ---

const unir = (partes: (string | false | null | undefined)[], separador = ' · ') =>
  partes.filter((p): p is string => typeof p === 'string' && p !== '').join(separador);

// A disk size: from 1000 GB in TB with one decimal (none from 10,000 GB).
export function tamanoDisco(gb: number): string {
  if (gb >= 10_000) return t('{n} TB', { n: numero(Math.round(gb / 1000)) });
  if (gb >= 1000) return t('{n} TB', { n: numero(gb / 1000, { minimumFractionDigits: 1, maximumFractionDigits: 1 }) });
  return t('{n} GB', { n: numero(Math.round(gb)) });
}

// Counts the record keeps as 0 when nothing read them are left out like missing ones.
const conocido = (n: number | undefined): n is number => n !== undefined && n > 0;

export function lineaProcesador(hw: Hw): string {
  if (!hw.cpu_modelo) return '';
  if (!conocido(hw.cpu_nucleos)) return hw.cpu_modelo;
  const nucleos = plural(hw.cpu_nucleos, t('{n} núcleo', { n: numero(hw.cpu_nucleos) }), t('{n} núcleos', { n: numero(hw.cpu_nucleos) }));
  const hilos = conocido(hw.cpu_hilos) ? ` / ${plural(hw.cpu_hilos, t('{n} hilo', { n: numero(hw.cpu_hilos) }), t('{n} hilos', { n: numero(hw.cpu_hilos) }))}` : '';
  return `${hw.cpu_modelo} · ${nucleos}${hilos}`;
}

export function lineaGrafica(hw: Hw): string {
  return unir([
    hw.gpu_modelo,
    unir([hw.gpu_ensamblador, hw.gpu_ensamblador_modelo], ' '),
    hw.gpu_vram_gb !== undefined && hw.gpu_vram_gb > 0 && t('{n} GB', { n: numero(Math.round(hw.gpu_vram_gb)) }),
    hw.gpu_w !== undefined && hw.gpu_w > 0 && `${numero(Math.round(hw.gpu_w))} W`,
    hw.gpu_rebar === true && (esAmd(hw) ? 'SAM' : 'Resizable BAR'),
  ]);
}

export function lineaMemoria(hw: Hw): string {
  const xmp = avisoXmp(hw) !== null;
  const latencia = hw.ram_tiempos ? `CL${hw.ram_tiempos}` : !xmp && hw.ram_cl !== undefined ? `CL${hw.ram_cl}` : null;
  const medida = unir(
    [
      conocido(hw.ram_gb) && t('{n} GB', { n: numero(hw.ram_gb, { maximumFractionDigits: 1 }) }),
      hw.ram_tipo,
      conocido(hw.ram_mts) && `${numero(hw.ram_mts)} MT/s`,
      latencia,
    ],
    ' ',
  );
  let virtual: string | null = null;
  if (hw.memoria_virtual_gb !== undefined && hw.memoria_virtual_gb > 0) {
    virtual = `${t('memoria virtual')} ${t('{n} GB', { n: numero(hw.memoria_virtual_gb, { maximumFractionDigits: 1 }) })}`;
    if (hw.memoria_virtual_auto) virtual += ` (${t('automática')})`;
  } else if (hw.cpu_modelo) {
    virtual = `⚠ ${t('sin memoria virtual')}`;
  }
  return unir([
    medida,
    hw.ram_modulos !== undefined && hw.ram_modulos > 0 && plural(hw.ram_modulos, t('{n} módulo', { n: numero(hw.ram_modulos) }), t('{n} módulos', { n: numero(hw.ram_modulos) })),
    hw.ram_mezclada ? t('módulos distintos') : hw.ram_marca,
    virtual,
  ]);
}

export function lineaDiscos(hw: Hw): string {
  const tipos = [
    ['NVMe', hw.nvme_n, hw.nvme_gb],
    ['SSD', hw.ssd_n, hw.ssd_gb],
    ['HDD', hw.hdd_n, hw.hdd_gb],
  ] as const;
  return unir(
    tipos.map(([nombre, n, gb]) =>
      n !== undefined && n > 0 ? `${numero(n)} ${nombre}${gb !== undefined && gb > 0 ? ` (${tamanoDisco(gb)})` : ''}` : null,
    ),
  );
}

// A date written year-month-day, shown as a local date; taken at midday so no time zone moves its day.
function fechaLocal(ymd: string): string | null {
  const m = ymd.match(/^(\d{4})-(\d{1,2})-(\d{1,2})/);
  if (!m) return null;
  const fecha = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]), 12);
  return Number.isNaN(fecha.getTime()) ? null : fecha.toLocaleDateString(localeActual());
}

export function lineaPlaca(hw: Hw): string {
  let bios: string | null = null;
  if (hw.bios_version) {
    const fecha = hw.bios_fecha ? fechaLocal(hw.bios_fecha) : null;
    bios = fecha ? t('BIOS {v} del {f}', { v: hw.bios_version, f: fecha }) : `BIOS ${hw.bios_version}`;
  }
  return unir([unir([hw.placa_marca, hw.placa_modelo], ' '), bios]);
}

function nombrePais(codigo: string): string {
  try {
    return new Intl.DisplayNames([localeActual()], { type: 'region' }).of(codigo.toUpperCase()) ?? codigo;
  } catch {
    return codigo;
  }
}

export function lineaSistema(hw: Hw): string {
  if (!hw.so) return '';
  const equipo = hw.steam_deck ? 'Steam Deck' : hw.portatil ? t('Portátil') : t('Sobremesa');
  return unir([`${hw.so}${hw.so_build ? ` (${hw.so_build})` : ''}`, equipo, hw.pais && nombrePais(hw.pais)]);
}

export function lineaPerifericos(hw: Hw): string {
  return unir([hw.teclado && `⌨ ${hw.teclado}`, hw.raton && `🖱 ${hw.raton}`], '   ');
}

export function lineaMonitor(m: Monitor, indice: number): string {
  const nombre = unir(
    [m.modelo ?? t('Pantalla {n}', { n: indice + 1 }), m.pulgadas !== undefined && m.pulgadas > 0 && `${numero(Math.round(m.pulgadas * 10) / 10)}"`],
    ' ',
  );
  return unir([nombre, m.resolucion, m.hz !== undefined && m.hz > 0 && `${numero(Math.round(m.hz))} Hz`, m.principal && t('principal')]);
}

export function lineaInternet(hw: Hw): string {
  const enlace = unir([
    hw.red_tipo,
    hw.red_enlace_mbps !== undefined && hw.red_enlace_mbps > 0 && t('enlace {n} Mb/s', { n: numero(Math.round(hw.red_enlace_mbps)) }),
  ]);
  const velocidad =
    hw.red_bajada_mbps !== undefined
      ? `↓ ${numero(Math.round(hw.red_bajada_mbps))} Mb/s · ↑ ${hw.red_subida_mbps !== undefined ? numero(Math.round(hw.red_subida_mbps)) : '—'} Mb/s`
      : '';
  const ping = hw.red_ping_ms !== undefined ? `ping ${numero(Math.round(hw.red_ping_ms))} ms` : '';
  return unir([enlace, unir([velocidad, ping])], '  ·  ') || '—';
}

// The inventory card's rows, in order; a row with nothing to say is left out.
export function filasInventario(hw: Hw): { clave: string; etiqueta: string; valor: string }[] {
  const filas = [
    { clave: 'procesador', etiqueta: t('Procesador'), valor: lineaProcesador(hw) },
    { clave: 'grafica', etiqueta: t('Gráfica'), valor: lineaGrafica(hw) },
    { clave: 'memoria', etiqueta: t('Memoria'), valor: lineaMemoria(hw) },
    { clave: 'discos', etiqueta: t('Discos'), valor: lineaDiscos(hw) },
    { clave: 'placa', etiqueta: t('Placa base'), valor: lineaPlaca(hw) },
    { clave: 'sistema', etiqueta: t('Sistema'), valor: lineaSistema(hw) },
    { clave: 'perifericos', etiqueta: t('Periféricos'), valor: lineaPerifericos(hw) },
  ];
  return filas.filter((f) => f.valor !== '');
}

// --- Frame-time measurement ---

export interface EstadoFps {
  activado: boolean;
  permiso: boolean;
  falta_reiniciar_sesion: boolean;
  midiendo: boolean;
  version?: string;
  // Why the receiver could not be opened (its name taken by another program): measuring cannot start.
  error_receptor?: string;
}

export function leerEstadoFps(v: unknown): EstadoFps | null {
  const o = objeto(v);
  if (!o || typeof o.activado !== 'boolean') return null;
  return {
    activado: o.activado,
    // A state without the field comes from a system that needs no permission.
    permiso: o.permiso !== false,
    falta_reiniciar_sesion: o.falta_reiniciar_sesion === true,
    midiendo: o.midiendo === true,
    version: texto(o.version),
    error_receptor: texto(o.error_receptor),
  };
}

// --- Consent switches ---

export const CLAVES_METRICAS = ['rutas', 'hardware', 'pantallas', 'perifericos', 'red', 'pais', 'partidas', 'bench', 'aimqor'] as const;
export type ClaveMetrica = (typeof CLAVES_METRICAS)[number];
export type Metricas = Record<ClaveMetrica, boolean>;

// The nine switches of an answer; null when it is not an object. A missing or mistyped switch reads as off:
// the page never shows sharing that was not stored.
export function leerMetricas(v: unknown): Metricas | null {
  const o = objeto(v);
  if (!o) return null;
  return Object.fromEntries(CLAVES_METRICAS.map((k) => [k, o[k] === true])) as Metricas;
}

// --- Speed test ---

export type Fase = 'ping' | 'bajada' | 'subida' | 'fin';

export interface Progreso {
  fase: Fase;
  avance: number;
  mbps: number;
  ping?: number;
  bajada?: number;
  subida?: number;
}

export function leerProgreso(v: unknown): Progreso | null {
  const o = objeto(v);
  if (!o) return null;
  const fase: Fase = o.fase === 'bajada' || o.fase === 'subida' || o.fase === 'fin' ? o.fase : 'ping';
  return {
    fase,
    avance: Math.min(1, Math.max(0, cifra(o.avance) ?? 0)),
    mbps: cifra(o.mbps) ?? 0,
    ping: cifra(o.ping),
    bajada: cifra(o.bajada),
    subida: cifra(o.subida),
  };
}

// The three tiles' values: the stored results while nothing was measured in this dialog, else the
// progress's, where download and upload follow the live speed during their own phase.
export function valoresPrueba(
  progreso: Progreso | null,
  hw: Hw | null,
): { ping?: number; bajada?: number; subida?: number } {
  if (!progreso) return { ping: hw?.red_ping_ms, bajada: hw?.red_bajada_mbps, subida: hw?.red_subida_mbps };
  return {
    ping: progreso.ping,
    bajada: progreso.bajada ?? (progreso.fase === 'bajada' ? progreso.mbps : undefined),
    subida: progreso.subida ?? (progreso.fase === 'subida' ? progreso.mbps : undefined),
  };
}
