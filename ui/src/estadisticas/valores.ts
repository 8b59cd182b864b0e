// The user's own values in the same form as the community's (ranges, buckets, brand guesses, handheld names),
// how a value is matched against the user's, how it is shown and which values carry a brand colour. Pure.

import { leerHw, velocidadNominal, type Hw, type Monitor } from '../enmipc/reglas';
import { aTraducir, localeActual, t } from '../i18n';

export type Propio = string | readonly string[];
export type Propios = ReadonlyMap<string, Propio>;

export const OTROS = 'Otros';
export const SIN_MARCA = 'Sin marca conocida';
export const esResto = (v: string): boolean => v === OTROS || v === SIN_MARCA;

// Values of the statistics that are words of the system rather than names: shown translated.
export const PALABRAS = [
  aTraducir('Otros'),
  aTraducir('Sin marca conocida'),
  aTraducir('Ninguno'),
  aTraducir('Sobremesa'),
  aTraducir('Portátil'),
  aTraducir('Consola portátil'),
  aTraducir('Sin XMP/EXPO'),
  aTraducir('Overclock manual'),
  aTraducir('XMP/EXPO activado'),
  aTraducir('Con OC'),
  aTraducir('Sin OC'),
  aTraducir('Con WHEA'),
  aTraducir('Sin WHEA'),
] as const;

// --- Buckets ---

const cifra = (x: number): string => String(x);

// "≤b1 u", "b(i-1)-bi u" or ">bn u"; none without a number.
export function rango(x: number | undefined | null, limites: readonly number[], unidad: string): string | undefined {
  if (x === undefined || x === null || !Number.isFinite(x)) return undefined;
  if (x <= limites[0]) return `≤${cifra(limites[0])} ${unidad}`;
  for (let i = 1; i < limites.length; i++) if (x <= limites[i]) return `${cifra(limites[i - 1])}-${cifra(limites[i])} ${unidad}`;
  return `>${cifra(limites[limites.length - 1])} ${unidad}`;
}

const TAMANOS = [4, 8, 12, 16, 24, 32, 48, 64, 96, 128];
export function tramoMemoria(gb: number | undefined): string | undefined {
  if (gb === undefined || !Number.isFinite(gb) || gb <= 0) return undefined;
  const b = TAMANOS.find((x) => x >= gb);
  return b === undefined ? '>128 GB' : `${b} GB`;
}

const FRECUENCIAS = [60, 75, 100, 120, 144, 165, 180, 240, 280, 360, 500];
// Panels report a few hertz around their nominal rate (164.9, 166…): two above still counts as that rate.
export function tramoHz(hz: number | undefined): string | undefined {
  if (hz === undefined || !Number.isFinite(hz) || hz <= 0) return undefined;
  const b = FRECUENCIAS.find((x) => hz <= x + 2);
  return b === undefined ? '>500 Hz' : `${b} Hz`;
}

export const pulgadas = (p: number | undefined): string | undefined =>
  p !== undefined && Number.isFinite(p) && p > 0 ? `${Math.round(p * 10) / 10}"` : undefined;

export const espacioDe = (gb: number | undefined): string =>
  !gb ? 'Ninguno' : (rango(gb / 1000, [0.25, 0.5, 1, 2, 4, 8, 16], 'TB') as string);

export function espacioTotal(nvme = 0, ssd = 0, hdd = 0): string | undefined {
  const suma = nvme + ssd + hdd;
  return suma > 0 ? rango(suma / 1000, [0.5, 1, 2, 3, 4, 6, 8, 12, 16], 'TB') : undefined;
}

export interface Disco {
  tipo: string;
  modelo: string;
  gb: number;
}
const CLASE_DISCO: Record<string, string> = { NVMe: 'M.2 NVMe', SSD: 'SSD SATA', HDD: 'HDD' };
export function disco(d: Disco): string | undefined {
  if (!d.modelo) return undefined;
  const tam = d.gb >= 1000 ? `${(d.gb / 1000).toFixed(1)} TB` : `${Math.round(d.gb)} GB`;
  return [d.modelo, tam, CLASE_DISCO[d.tipo] ? `(${CLASE_DISCO[d.tipo]})` : ''].filter(Boolean).join(' ');
}

export function modeloMonitor(m: Monitor): string | undefined {
  if (!m.modelo) return undefined;
  if (/\d/.test(m.modelo)) return m.modelo;
  let res = m.resolucion;
  const r = /^(\d+)\s*x\s*(\d+)$/.exec(res ?? '');
  if (r && Math.abs(Number(r[1]) / Number(r[2]) - 16 / 9) <= 0.02) res = `${r[2]}p`;
  return [m.modelo, pulgadas(m.pulgadas), res, m.hz ? `${Math.round(m.hz)} Hz` : undefined].filter(Boolean).join(' ');
}

// --- Keyboard and mouse ---

const GENERICO = /hid|dispositivo|device|compatible|puente|bridge|bluetooth|netvista|\{/i;
const RELLENO = new Set(['usb', 'wireless', 'inalámbrico', 'inalámbrica', '2.4g', 'gaming', 'optical', 'óptico', 'estándar']);
const APARATO = new Set(['keyboard', 'mouse', 'receiver', 'teclado', 'ratón', 'raton', 'keyboards', 'mice']);

export function esGenerico(parte: string): boolean {
  if (GENERICO.test(parte)) return true;
  return parte
    .toLowerCase()
    .split(/\s+/)
    .filter((w) => w && !RELLENO.has(w))
    .every((w) => APARATO.has(w));
}

const MARCAS: readonly [string, RegExp][] = [
  ['Logitech', /^(?:[gkm]\d{3}(?!\d)|mx\b|g pro|pro x|lift |pop keys|pop mouse)/i],
  ['Razer', /^(?:deathadder|viper|basilisk|naga|blackwidow|huntsman|cynosa|ornata|orochi|cobra)/i],
  ['SteelSeries', /^(?:rival|apex|aerox|sensei)/i],
  ['Corsair', /^(?:k\d{2}(?!\d)|harpoon|scimitar|dark core|ironclaw|m65|sabre|katar)/i],
  ['HyperX', /^(?:pulsefire|alloy)/i],
];

// The model and brand a keyboard or mouse text gives; a desktop whose text names no device gets the
// "no known brand" value, other machines nothing.
export function periferico(textoDispositivo: string | undefined, sobremesa: boolean): { modelo?: string; marca?: string } {
  if (!textoDispositivo?.trim()) return {};
  const parte = textoDispositivo
    .split(' + ')
    .map((p) => p.trim().replace(/\.+$/, ''))
    .find((p) => p && !esGenerico(p));
  if (!parte) return sobremesa ? { marca: SIN_MARCA } : {};
  const marca = MARCAS.find(([, re]) => re.test(parte))?.[0];
  const modelo = marca ? `${marca} ${parte}` : parte;
  return { modelo, marca: modelo.split(/\s+/)[0] };
}

// --- Machine type and handheld ---

export function tipoEquipo(hw: Hw): string {
  if (hw.steam_deck) return 'Steam Deck';
  if (/ryzen z[12]/i.test(hw.cpu_modelo ?? '')) return 'Consola portátil';
  if (hw.portatil) return 'Portátil';
  return 'Sobremesa';
}

const ALLY: readonly [string, string][] = [
  ['RC71L', 'ROG Ally'],
  ['RC72L', 'ROG Ally X'],
  ['RC73Y', 'ROG Xbox Ally'],
  ['RC73X', 'ROG Xbox Ally X'],
];
const CHIPS = ['z1 extreme', 'z2 extreme', 'z2 go', 'z2 a', 'z1', 'z2'];

export function consolaPortatil(hw: Hw): string | undefined {
  const marca = (hw.placa_marca ?? '').toLowerCase();
  const modelo = (hw.placa_modelo ?? '').toUpperCase();
  if (hw.steam_deck || marca.includes('valve'))
    return modelo === 'GALILEO' ? 'Steam Deck OLED' : modelo === 'JUPITER' ? 'Steam Deck LCD' : 'Steam Deck';
  const asus = marca.includes('asus');
  if (asus) for (const [p, n] of ALLY) if (modelo.startsWith(p)) return n;
  const cpu = (hw.cpu_modelo ?? '').toLowerCase();
  const chip = CHIPS.find((c) => cpu.includes(`ryzen ${c}`));
  if (!chip) return undefined;
  if (marca.includes('lenovo')) return chip === 'z2 go' ? 'Legion Go S' : chip === 'z2 extreme' ? 'Legion Go 2' : 'Legion Go';
  if (asus) return chip === 'z2 extreme' ? 'ROG Xbox Ally X' : chip === 'z2 a' ? 'ROG Xbox Ally' : 'ROG Ally';
  if ((marca.includes('micro-star') || marca.includes('msi')) && chip === 'z2 extreme') return 'MSI Claw A8';
  const nombre = `Ryzen ${chip.replace(/\b\w/g, (c) => c.toUpperCase())}`;
  const primera = (hw.placa_marca ?? '').trim().split(/\s+/)[0];
  return primera ? `${primera} (${nombre})` : nombre;
}

export function perfilRam(hw: Hw): string | undefined {
  if (hw.portatil || hw.steam_deck || hw.ram_mezclada || !hw.ram_mts) return undefined;
  const nominal = velocidadNominal(hw.ram_modelo);
  if (nominal === null) return undefined;
  if (hw.ram_mts < nominal - 200) return 'Sin XMP/EXPO';
  if (hw.ram_mts > nominal + 150) return 'Overclock manual';
  return 'XMP/EXPO activado';
}

export function vatiosPortatil(hw: Hw): string | undefined {
  if (!hw.portatil || !/nvidia/i.test(hw.gpu_marca ?? '') || hw.gpu_w === undefined) return undefined;
  const etiqueta = rango(hw.gpu_w, [35, 60, 80, 100, 115, 140, 175], 'W') as string;
  const modelo = (hw.gpu_modelo ?? '').replace(/NVIDIA |GeForce | Laptop GPU| Laptop/g, '').trim();
  return modelo ? `${etiqueta} · ${modelo}` : etiqueta;
}

// --- The user's own values ---

const distintos = (xs: readonly (string | undefined)[]): string[] => [...new Set(xs.filter((x): x is string => !!x))];
const texto = (v: unknown): string | undefined => (typeof v === 'string' && v.trim() ? v.trim() : undefined);

function discosDe(v: unknown): Disco[] {
  if (!Array.isArray(v)) return [];
  return v.flatMap((d) => {
    if (typeof d !== 'object' || d === null) return [];
    const o = d as Record<string, unknown>;
    return typeof o.modelo === 'string' && typeof o.tipo === 'string' && typeof o.gb === 'number' && Number.isFinite(o.gb)
      ? [{ tipo: o.tipo, modelo: o.modelo, gb: o.gb }]
      : [];
  });
}

// The stored hardware record (as `hw_estado` sends it) as values of the statistics' items.
export function valoresPropios(registro: unknown): Map<string, Propio> {
  const m = new Map<string, Propio>();
  const hw = leerHw(registro);
  if (!hw) return m;
  const o = registro as Record<string, unknown>;
  const poner = (item: string, v: Propio | undefined) => {
    if (v !== undefined && (typeof v === 'string' ? v !== '' : v.length > 0)) m.set(item, v);
  };
  const tipo = tipoEquipo(hw);
  const sobremesa = tipo === 'Sobremesa';
  poner('Procesador (marca)', texto(o.cpu_marca));
  poner('Procesador (modelo)', hw.cpu_modelo);
  if (hw.cpu_nucleos) poner('Núcleos', `${hw.cpu_nucleos} núcleos`);
  if (hw.cpu_hilos) poner('Hilos', `${hw.cpu_hilos} hilos`);
  poner('Gráfica (marca)', hw.gpu_marca);
  poner('Gráfica (modelo)', hw.gpu_modelo);
  poner('Gráfica (ensamblador)', hw.gpu_ensamblador);
  if (hw.gpu_vram_gb) poner('Memoria de la gráfica', tramoMemoria(Math.round(hw.gpu_vram_gb)));
  poner('Vatios de gráficas NVIDIA de portátil', vatiosPortatil(hw));
  poner('RAM', tramoMemoria(hw.ram_gb));
  poner('Tipo de RAM', hw.ram_tipo);
  if (hw.ram_mts) poner('Velocidad de RAM', `${hw.ram_mts} MT/s`);
  if (hw.ram_cl) poner('Latencia CL de la RAM', `CL${hw.ram_cl}`);
  if (hw.ram_mts && hw.ram_cl) poner('Velocidad y latencia de la RAM', `${hw.ram_mts} MT/s CL${hw.ram_cl}`);
  poner('Perfil de la RAM', perfilRam(hw));
  poner('Espacio total en discos', espacioTotal(hw.nvme_gb, hw.ssd_gb, hw.hdd_gb));
  poner('Discos (modelo)', distintos(discosDe(o.discos).map(disco)));
  poner('Discos NVMe (M.2)', String(hw.nvme_n ?? 0));
  poner('Discos SSD SATA', String(hw.ssd_n ?? 0));
  poner('Discos duros (HDD)', String(hw.hdd_n ?? 0));
  poner('Espacio NVMe total', espacioDe(hw.nvme_gb));
  poner('Espacio SSD SATA total', espacioDe(hw.ssd_gb));
  poner('Espacio HDD total', espacioDe(hw.hdd_gb));
  poner('Placa base (marca)', hw.placa_marca);
  if (hw.placa_modelo) poner('Placa base (modelo)', [hw.placa_marca, hw.placa_modelo].filter(Boolean).join(' '));
  poner('ZidiVur descargado de', o.tienda === true ? 'Microsoft Store' : 'Web');
  const so = /windows\s*(\d+)/i.exec(hw.so ?? '');
  if (so) poner('Sistema operativo', `Windows ${so[1]}`);
  poner('Tipo de equipo', tipo);
  poner('Consolas portátiles', consolaPortatil(hw));
  const principal = hw.monitores.find((x) => x.principal) ?? hw.monitores[0];
  if (principal) {
    poner('Pulgadas (monitor principal)', pulgadas(principal.pulgadas));
    poner('Resolución (pantalla principal)', principal.resolucion);
    poner('Frecuencia (pantalla principal)', tramoHz(principal.hz));
    poner('Tipo de panel (monitor principal)', principal.panel);
    poner('Monitor principal (modelo)', modeloMonitor(principal));
    poner('Número de pantallas', String(hw.monitores.length));
  }
  poner('Tipo de panel (todos los monitores)', distintos(hw.monitores.map((x) => x.panel)));
  poner('Modelo (todos los monitores)', distintos(hw.monitores.map(modeloMonitor)));
  poner('Pulgadas (todos los monitores)', distintos(hw.monitores.map((x) => pulgadas(x.pulgadas))));
  poner('Resolución (todos los monitores)', distintos(hw.monitores.map((x) => x.resolucion)));
  poner('Frecuencia (todos los monitores)', distintos(hw.monitores.map((x) => tramoHz(x.hz))));
  const mandos = distintos((texto(o.mandos) ?? '').split(' + ').map((x) => x.trim()));
  poner('Mandos (modelo)', mandos);
  poner('Mandos (marca)', distintos(mandos.map((x) => x.split(/\s+/)[0])));
  const teclado = periferico(hw.teclado, sobremesa);
  poner('Teclado (marca)', teclado.marca);
  poner('Teclado (modelo)', teclado.modelo);
  const raton = periferico(hw.raton, sobremesa);
  poner('Ratón (marca)', raton.marca);
  poner('Ratón (modelo)', raton.modelo);
  poner('Conexión a internet', hw.red_tipo);
  poner('Velocidad de bajada', rango(hw.red_bajada_mbps, [10, 50, 100, 300, 600, 1000, 2500], 'Mb/s'));
  poner('Velocidad de subida', rango(hw.red_subida_mbps, [5, 20, 50, 100, 300, 600, 1000], 'Mb/s'));
  poner('Ping', rango(hw.red_ping_ms, [10, 20, 40, 60, 100, 150], 'ms'));
  poner('País', hw.pais);
  return m;
}

// Equal ignoring case; a list matches when any of its members does.
export function esPropio(valor: string, propio: Propio | undefined): boolean {
  if (propio === undefined) return false;
  const v = valor.toLowerCase();
  return typeof propio === 'string' ? propio.toLowerCase() === v : propio.some((p) => p.toLowerCase() === v);
}

export const textoPropio = (p: Propio): string => (typeof p === 'string' ? p : p.join(', '));

// --- Display form ---

function limpiarCpu(s: string): string {
  const r = s
    .replace(/\b\d+(?:st|nd|rd|th)\s+Gen\s*/gi, '')
    .replace(/ (?:with|w\/) .*$/i, '')
    .replace(/ \d+-Core.*$/i, '')
    .replace(/\bProcessor\b/gi, '')
    .replace(/^\s*(?:AMD|Intel) /i, '')
    .replace(/\bCore (?=i\d|Ultra)/g, '')
    .replace(/^\s*Ryzen (?:\d )?/, '')
    .replace(/\s+/g, ' ')
    .trim();
  return r || s;
}

const limpiarGpu = (s: string): string =>
  s
    .replace(/^(?:NVIDIA|AMD|Intel) /, '')
    .replace(/^GeForce /, '')
    .replace(/Radeon (?=RX )/, '')
    .replace(/ GPU$/, '')
    .replace(/(\w*\d) Graphics\b/, '$1')
    .trim() || s;

function nombreRegion(codigo: string): string {
  try {
    return new Intl.DisplayNames([localeActual()], { type: 'region' }).of(codigo.toUpperCase()) ?? codigo;
  } catch {
    return codigo;
  }
}

export function formaVisible(item: string, valor: string): string {
  const s = valor.replace(/\(r\)|\(tm\)|®|™/gi, '').replace(/\s+/g, ' ').trim();
  if (/custom (?:apu|gpu) ?(?:0405|0932)/i.test(s)) return 'Steam Deck';
  if (item === 'Procesador (modelo)') return limpiarCpu(s);
  if (item === 'Gráfica (modelo)') return limpiarGpu(s);
  if (item === 'País' && /^[A-Za-z]{2}$/.test(s)) return nombreRegion(s);
  const nucleos = /^(\d+) (núcleos|hilos)$/.exec(s);
  if (nucleos) return nucleos[2] === 'núcleos' ? t('{n} núcleos', { n: nucleos[1] }) : t('{n} hilos', { n: nucleos[1] });
  const pulg = /^(\d+\.\d{2,})"$/.exec(s);
  return t(pulg ? `${Number(pulg[1]).toFixed(1)}"` : s);
}

// The month keys of the games ("Juegos (2026-11)") show the month's name; other titles are looked up.
export function tituloItem(item: string): string {
  const mes = /^Juegos \((\d{4})-(\d{2})\)$/.exec(item);
  if (!mes) return t(item);
  const fecha = new Date(Number(mes[1]), Number(mes[2]) - 1, 1, 12);
  const s = new Intl.DateTimeFormat(localeActual(), { month: 'long', year: 'numeric' }).format(fecha);
  return s.charAt(0).toLocaleUpperCase(localeActual()) + s.slice(1);
}

const CON_MARCA = new Set(['Procesador (marca)', 'Procesador (modelo)', 'Gráfica (marca)', 'Gráfica (modelo)', 'Vatios de gráficas NVIDIA de portátil']);

export function colorMarca(item: string, valor: string): string | null {
  if (!CON_MARCA.has(item)) return null;
  if (/\bamd\b|ryzen|radeon|threadripper/i.test(valor)) return item.startsWith('Procesador') ? '#ff8a00' : '#ed1c24';
  if (/intel/i.test(valor)) return '#0071c5';
  if (/\b(?:nvidia|geforce|rtx|gtx)\b/i.test(valor)) return '#76b900';
  return null;
}
