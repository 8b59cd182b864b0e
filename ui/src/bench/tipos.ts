// The records the lab page draws, as the native side sends them, and the checks that keep a malformed one
// (the community's rows come from an unsigned backend) from reaching a view.

export interface Puntos {
  total?: number | null;
  cpu?: number | null;
  ram?: number | null;
  gpu?: number | null;
}

export interface Dato {
  id: string;
  valor: number;
  unidad?: string;
  ruido?: number;
  menos_mejor?: boolean;
}

export interface AvisoLab {
  id: string;
  n?: number;
  m?: number;
  texto?: string;
}

export interface NucleoLab {
  n: number;
  puntos: number;
  mhz?: number | null;
  clase: number;
}

export interface Lab {
  fecha: number;
  etiqueta: string;
  valida: boolean;
  mejor?: boolean;
  enviada?: boolean;
  repeticiones: number;
  version?: number;
  version_gpu?: number;
  puntos: Puntos;
  datos: Dato[];
  ajustes: [string, string][];
  avisos: AvisoLab[];
  piezas?: unknown;
  cpu_modelo?: string;
  gpu_modelo?: string;
  ram_texto?: string;
  hilos?: number;
  instrucciones?: string;
  portatil?: boolean;
  escalado?: [number, number][];
  nucleos?: NucleoLab[];
  entre_nucleos?: number[][];
  curva?: [number, number][];
  ancho_hilos?: [number, number][];
  curva_gpu?: [number, number][];
  gpu?: { id: string; fps: number; fps_1: number; fps_01: number }[];
}

const esNumero = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const esTexto = (v: unknown): v is string => typeof v === 'string';
const esObjeto = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const numeroO = (v: unknown): number | null => (esNumero(v) ? v : null);

function pares(v: unknown): [number, number][] {
  return Array.isArray(v) ? v.filter((p): p is [number, number] => Array.isArray(p) && esNumero(p[0]) && esNumero(p[1])) : [];
}

// A square matrix of numbers, or none: a row of another length or a member that is not a number drops it whole.
function matrizDe(v: unknown): number[][] {
  if (!Array.isArray(v)) return [];
  const n = v.length;
  return v.every((f) => Array.isArray(f) && f.length === n && f.every(esNumero)) ? (v as number[][]) : [];
}

// A run of the history, or null when its identity or its shape is not one.
export function labDe(v: unknown): Lab | null {
  if (!esObjeto(v) || !esNumero(v.fecha)) return null;
  const p = esObjeto(v.puntos) ? v.puntos : {};
  return {
    ...(v as object),
    fecha: v.fecha,
    etiqueta: esTexto(v.etiqueta) ? v.etiqueta : '',
    valida: v.valida === true,
    mejor: v.mejor === true,
    enviada: v.enviada === true,
    repeticiones: esNumero(v.repeticiones) ? v.repeticiones : 1,
    puntos: { total: numeroO(p.total), cpu: numeroO(p.cpu), ram: numeroO(p.ram), gpu: numeroO(p.gpu) },
    datos: Array.isArray(v.datos)
      ? v.datos.filter((d): d is Dato => esObjeto(d) && esTexto(d.id) && esNumero(d.valor))
      : [],
    ajustes: Array.isArray(v.ajustes)
      ? v.ajustes.filter((a): a is [string, string] => Array.isArray(a) && esTexto(a[0]) && esTexto(a[1]))
      : [],
    avisos: Array.isArray(v.avisos) ? v.avisos.filter((a): a is AvisoLab => esObjeto(a) && esTexto(a.id)) : [],
    cpu_modelo: esTexto(v.cpu_modelo) ? v.cpu_modelo : undefined,
    gpu_modelo: esTexto(v.gpu_modelo) ? v.gpu_modelo : undefined,
    ram_texto: esTexto(v.ram_texto) ? v.ram_texto : undefined,
    escalado: pares(v.escalado),
    nucleos: Array.isArray(v.nucleos)
      ? v.nucleos
          .filter((c): c is Record<string, unknown> => esObjeto(c) && esNumero(c.n) && esNumero(c.puntos))
          .map((c) => ({ n: c.n as number, puntos: c.puntos as number, mhz: numeroO(c.mhz), clase: esNumero(c.clase) ? c.clase : 0 }))
      : [],
    entre_nucleos: matrizDe(v.entre_nucleos),
    curva: pares(v.curva),
    ancho_hilos: pares(v.ancho_hilos),
    curva_gpu: pares(v.curva_gpu),
    gpu: Array.isArray(v.gpu)
      ? (v.gpu.filter((g) => esObjeto(g) && esTexto(g.id) && esNumero(g.fps)) as Lab['gpu'])
      : [],
  };
}

export const historialDe = (v: unknown): Lab[] =>
  Array.isArray(v) ? v.map(labDe).filter((l): l is Lab => l !== null) : [];

// A row of the hall of fame. Members the page reads must have their types; a row where one does not is left
// out whole, never drawn half.
export interface FilaHall {
  position: number;
  nickname: string | null;
  creator: boolean;
  os: 'linux' | 'windows';
  laptop: boolean;
  total: number | null;
  cpu_score: number | null;
  ram_score: number | null;
  gpu_score: number | null;
  cpu_model: string | null;
  gpu_model: string | null;
  ram_text: string | null;
  lab_version: number | null;
  gpu_version: number | null;
  old_version: boolean;
  data: Record<string, number>;
  settings: [string, string][];
  warnings: AvisoLab[];
  run_on: string | null;
  isa: string | null;
  cpu_cores: number | null;
  cpu_threads: number | null;
  gpu_vram_gb: number | null;
  curves: Curvas;
}

// The series a community row may carry, each already checked point by point.
export interface Curvas {
  ram: [number, number][];
  gpu: [number, number][];
  threads: [number, number][];
  bandwidth: [number, number][];
  cores: [number, number, number | null][];
  latencia: number[][];
}

function curvasDe(v: unknown): Curvas {
  const o = esObjeto(v) ? v : {};
  const cores = Array.isArray(o.cores)
    ? o.cores
        .filter((c): c is unknown[] => Array.isArray(c) && esNumero(c[0]) && esNumero(c[1]))
        .map((c): [number, number, number | null] => [c[0] as number, c[1] as number, numeroO(c[2])])
    : [];
  const latencia = Array.isArray(o.latencia) && o.latencia.every((f) => Array.isArray(f) && f.every(esNumero)) ? (o.latencia as number[][]) : [];
  return { ram: pares(o.ram), gpu: pares(o.gpu), threads: pares(o.threads), bandwidth: pares(o.bandwidth), cores, latencia };
}

const opcional = <T>(v: unknown, es: (x: unknown) => x is T): T | null | undefined =>
  v === undefined || v === null ? null : es(v) ? v : undefined;

export function filaHallDe(v: unknown): FilaHall | null {
  if (!esObjeto(v) || !esNumero(v.position)) return null;
  const textos = ['nickname', 'cpu_model', 'gpu_model', 'ram_type', 'ram_timings', 'os', 'run_on', 'isa'].map((k) => opcional(v[k], esTexto));
  const numeros = ['total', 'cpu_score', 'ram_score', 'gpu_score', 'lab_version', 'gpu_version', 'ram_gb', 'ram_mts', 'cpu_cores', 'cpu_threads', 'gpu_vram_gb'].map((k) =>
    opcional(v[k], esNumero),
  );
  if (textos.includes(undefined) || numeros.includes(undefined)) return null;
  const [nickname, cpu, gpu, tipo, tiempos, os, runOn, isa] = textos as (string | null)[];
  const [total, cpuS, ramS, gpuS, lab, gpuV, gb, mts, nucleos, hilos, vram] = numeros as (number | null)[];
  const data: Record<string, number> = {};
  if (v.data !== undefined && v.data !== null) {
    if (!esObjeto(v.data)) return null;
    for (const [k, x] of Object.entries(v.data)) if (esNumero(x)) data[k] = x;
  }
  const settings = v.settings ?? [];
  const warnings = v.warnings ?? v.avisos ?? [];
  if (!Array.isArray(settings) || !Array.isArray(warnings)) return null;
  const memoria = [gb !== null ? `${gb} GB` : null, tipo ? (mts !== null ? `${tipo}-${mts}` : tipo) : null, tiempos ? `CL${tiempos}` : null]
    .filter(Boolean)
    .join(' ');
  return {
    position: v.position,
    nickname,
    creator: v.creator === true,
    os: os === 'linux' ? 'linux' : 'windows',
    laptop: v.laptop === true,
    total,
    cpu_score: cpuS,
    ram_score: ramS,
    gpu_score: gpuS,
    cpu_model: cpu,
    gpu_model: gpu,
    ram_text: memoria || null,
    lab_version: lab,
    gpu_version: gpuV,
    old_version: v.old_version === true,
    data,
    settings: settings
      .filter((a): a is [string, unknown] => Array.isArray(a) && esTexto(a[0]))
      .map(([k, x]) => [k, esTexto(x) ? x : esNumero(x) ? String(x) : '']),
    warnings: warnings.filter((a): a is AvisoLab => esObjeto(a) && esTexto(a.id)),
    run_on: runOn,
    isa,
    cpu_cores: nucleos,
    cpu_threads: hilos,
    gpu_vram_gb: vram,
    curves: curvasDe(v.curves),
  };
}

export interface Comunidad {
  ve: boolean;
  hay: boolean;
  filas: FilaHall[];
  version_lab: number | null;
}

// A failed or malformed answer counts as "not shown", with empty lists.
export function comunidadDe(v: unknown): Comunidad {
  if (!esObjeto(v)) return { ve: false, hay: false, filas: [], version_lab: null };
  const lab = Array.isArray(v.lab) ? v.lab : [];
  return {
    ve: v.ve === true,
    hay: v.hay === true,
    filas: lab.map(filaHallDe).filter((f): f is FilaHall => f !== null),
    version_lab: esNumero(v.version_lab) ? v.version_lab : null,
  };
}
