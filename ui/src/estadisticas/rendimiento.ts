// The "Rendimiento" tab's figures: per part model the typical (median) and best community score, the
// community's shares of overclocked machines and machines with hardware errors, and the user's own results
// placed among them. The overclock detection, the hardware-error count and the memory clock conversion are
// the lab page's.

import { cuentaWhea, detectarOc, primerNumero as primerNumeroDe, type RegistroOc } from '../bench/avisos';
import { registroDeFila } from '../bench/hall';
import { gbpsDeMhz } from '../bench/nombres';
import { registroDeLab } from '../bench/Resultados';
import { comunidadDe, filaHallDe, type FilaHall, type Lab } from '../bench/tipos';
import { porcentaje, type Distribucion, type Valor } from './distribucion';

export interface Agregado {
  modelo: string;
  pcs: number;
  normal: number;
  mejor: number;
  info?: number;
}

// A hall row with the memory fields the aggregates need beside the ones the lab page reads.
export interface FilaBench extends FilaHall {
  ram_type: string | null;
  ram_mts: number | null;
  ram_timings: string | null;
}

export interface Banco {
  ve: boolean;
  version_lab: number | null;
  filas: FilaBench[];
}

const texto = (v: unknown): string | null => (typeof v === 'string' && v.trim() ? v : null);
const cifra = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

// The answer of `bench_comunidad`; a failure or a malformed answer counts as not allowed to see it.
export function bancoDe(v: unknown): Banco {
  const c = comunidadDe(v);
  const crudas = typeof v === 'object' && v !== null && Array.isArray((v as { lab?: unknown }).lab) ? ((v as { lab: unknown[] }).lab) : [];
  const filas: FilaBench[] = [];
  for (const r of crudas) {
    const f = filaHallDe(r);
    if (!f) continue;
    const o = r as Record<string, unknown>;
    filas.push({ ...f, ram_type: texto(o.ram_type), ram_mts: cifra(o.ram_mts), ram_timings: texto(o.ram_timings) });
  }
  return { ve: c.ve, version_lab: c.version_lab, filas };
}

const primerNumero = (s: string | null | undefined): number => primerNumeroDe(s ?? undefined);

export function mediana(xs: readonly number[]): number {
  const s = [...xs].sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

const redondear = (x: number, decimales: number) => Math.round(x * 10 ** decimales) / 10 ** decimales;

function agrupar<T>(filas: readonly T[], clave: (f: T) => string | null, valor: (f: T) => number | null, decimales = 0): Agregado[] {
  const grupos = new Map<string, number[]>();
  for (const f of filas) {
    const k = clave(f);
    const v = valor(f);
    if (!k || v === null || !Number.isFinite(v)) continue;
    const g = grupos.get(k);
    if (g) g.push(v);
    else grupos.set(k, [v]);
  }
  return [...grupos]
    .map(([modelo, vs]) => ({ modelo, pcs: vs.length, normal: redondear(mediana(vs), decimales), mejor: redondear(Math.max(...vs), decimales) }))
    .sort((a, b) => b.normal - a.normal);
}

// "DDR5-6000 CL30": none unless both the speed and the CAS latency are known.
export function descripcionRam(tipo: string | null | undefined, mts: number, cl: number): string | null {
  if (!(mts > 0) || !(cl > 0)) return null;
  return `${tipo ? `${tipo}-` : ''}${Math.round(mts)} CL${cl}`;
}

export const latenciaNs = (mts: number, cl: number): number => redondear((cl * 2000) / mts, 2);

const ajuste = (f: FilaHall, nombre: string): string | undefined => f.settings.find(([k]) => k === nombre)?.[1];

function memoriaDeFila(f: FilaBench): { desc: string; mts: number; cl: number } | null {
  const mts = f.ram_mts ?? primerNumero(ajuste(f, 'RAM'));
  const cl = primerNumero((f.ram_timings ?? ajuste(f, 'tCL-tRCD-tRP-tRAS') ?? '').split('-')[0]);
  const desc = descripcionRam(f.ram_type, mts, cl);
  return desc ? { desc, mts: Math.round(mts), cl } : null;
}

const positivo = (v: number | null | undefined): number | null => (v !== null && v !== undefined && v > 0 ? v : null);

function listaMemoria(filas: readonly FilaBench[]): Agregado[] {
  const desc = new Map(filas.map((f) => [f, memoriaDeFila(f)]));
  const lista = agrupar(filas, (f) => desc.get(f)?.desc ?? null, (f) => f.ram_score);
  for (const a of lista) {
    const m = [...desc.values()].find((d) => d?.desc === a.modelo);
    if (m) a.info = latenciaNs(m.mts, m.cl);
  }
  return lista.sort((a, b) => b.normal - a.normal || (a.info ?? 0) - (b.info ?? 0));
}

export interface Agregados {
  cpu: Agregado[];
  gpu: Agregado[];
  ramSerie: Agregado[];
  ramOc: Agregado[];
  mhzCpu: Agregado[];
  mhzGpu: Agregado[];
  gbpsVram: Agregado[];
  distribuciones: Map<string, Distribucion>;
}

export const ITEMS_RENDIMIENTO = ['Overclock del procesador', 'Overclock de la RAM', 'Overclock de la gráfica', 'WHEA en BenchQor'] as const;

function distribucionDe(valores: readonly string[]): Valor[] {
  const n = new Map<string, number>();
  for (const v of valores) n.set(v, (n.get(v) ?? 0) + 1);
  return [...n].map(([valor, equipos]) => ({ valor, equipos, porcentaje: porcentaje(equipos, valores.length) }));
}

const PARTE_OC: readonly [string, 'cpu' | 'ram' | 'gpu', 'cpu_score' | 'ram_score' | 'gpu_score'][] = [
  ['Overclock del procesador', 'cpu', 'cpu_score'],
  ['Overclock de la RAM', 'ram', 'ram_score'],
  ['Overclock de la gráfica', 'gpu', 'gpu_score'],
];

export function agregados(banco: Banco): Agregados {
  const filas = banco.ve ? banco.filas.filter((f) => !f.old_version) : [];
  const registros = new Map<FilaBench, RegistroOc>(filas.map((f) => [f, registroDeFila(f)]));
  const oc = new Map(filas.map((f) => [f, new Set(detectarOc(registros.get(f) as RegistroOc).map((h) => h.tipo))]));
  const distribuciones = new Map<string, Distribucion>();
  if (banco.ve) {
    for (const [item, parte, campo] of PARTE_OC) {
      const cuentan = filas.filter((f) => f[campo] !== null && !f.laptop && f.cpu_model);
      distribuciones.set(item, distribucionDe(cuentan.map((f) => (oc.get(f)?.has(parte) ? 'Con OC' : 'Sin OC'))));
    }
    const maquinas = new Map<string, number>();
    for (const f of filas) {
      const k = JSON.stringify([f.nickname, f.cpu_model, f.gpu_model, f.laptop]);
      maquinas.set(k, (maquinas.get(k) ?? 0) + (cuentaWhea(registros.get(f) as RegistroOc) ?? 0));
    }
    distribuciones.set('WHEA en BenchQor', distribucionDe([...maquinas.values()].map((s) => (s > 0 ? 'Con WHEA' : 'Sin WHEA'))));
  }
  const ramOc = filas.filter((f) => oc.get(f)?.has('ram'));
  const ramSerie = filas.filter((f) => !oc.get(f)?.has('ram'));
  return {
    cpu: agrupar(filas, (f) => f.cpu_model, (f) => f.cpu_score),
    gpu: agrupar(filas, (f) => f.gpu_model, (f) => f.gpu_score),
    ramSerie: listaMemoria(ramSerie),
    ramOc: listaMemoria(ramOc),
    mhzCpu: agrupar(filas, (f) => f.cpu_model, (f) => positivo(f.data['cpu.mhz_1'])),
    mhzGpu: agrupar(filas, (f) => f.gpu_model, (f) => positivo(primerNumero(ajuste(f, 'Gráfica MHz')))),
    gbpsVram: agrupar(filas, (f) => f.gpu_model, (f) => positivo(gbpsDeMhz(primerNumero(ajuste(f, 'VRAM MHz')), f.gpu_model)), 1),
    distribuciones,
  };
}

// --- The user's own results ---

export interface PropioBench {
  modelo: string;
  valor: number;
}

export interface BenchPropio {
  cpu: PropioBench | null;
  gpu: PropioBench | null;
  ram: (PropioBench & { oc: boolean }) | null;
  mhz: { cpu: number | null; gpu: number | null; vram: number | null };
  valores: Map<string, string>;
}

const piezaDe = (l: Lab, campo: 'cpu_modelo' | 'gpu_modelo' | 'ram_tipo'): string | null => {
  const p = l.piezas;
  const v = typeof p === 'object' && p !== null ? (p as Record<string, unknown>)[campo] : undefined;
  return texto(v) ?? (campo === 'ram_tipo' ? null : texto(l[campo]));
};

const maximo = (xs: readonly (number | null | undefined)[]): number | null => {
  const v = xs.filter((x): x is number => typeof x === 'number' && Number.isFinite(x));
  return v.length ? Math.max(...v) : null;
};

// `whea`: the `fps_whea` answer (null: not known; failure counts as null).
export function benchPropio(historial: readonly Lab[], versionLab: number | null, whea: boolean | null): BenchPropio {
  const validas = historial.filter((l) => l.valida && (versionLab === null || l.version === versionLab));
  const ref = validas[0];
  const valores = new Map<string, string>();
  const cuentas = historial.map((l) => cuentaWhea(registroDeLab(l))).filter((n): n is number => n !== null);
  if (cuentas.length) valores.set('WHEA en BenchQor', cuentas.some((n) => n > 0) ? 'Con WHEA' : 'Sin WHEA');
  if (whea !== null) valores.set('WHEA jugando', whea ? 'Con WHEA' : 'Sin WHEA');
  if (!ref) return { cpu: null, gpu: null, ram: null, mhz: { cpu: null, gpu: null, vram: null }, valores };
  const registro = registroDeLab(ref);
  const oc = new Set(ref.portatil ? [] : detectarOc(registro).map((h) => h.tipo));
  const cpuModelo = piezaDe(ref, 'cpu_modelo');
  const gpuModelo = piezaDe(ref, 'gpu_modelo');
  const cpu = maximo(validas.map((l) => l.puntos.cpu));
  const gpu = maximo(validas.map((l) => l.puntos.gpu));
  const ram = maximo(validas.map((l) => l.puntos.ram));
  const tipo = piezaDe(ref, 'ram_tipo') ?? /DDR\d/i.exec(ref.ram_texto ?? '')?.[0] ?? null;
  const desc = descripcionRam(tipo, primerNumero(registro.ajustes.RAM), primerNumero(registro.ajustes['tCL-tRCD-tRP-tRAS']?.split('-')[0]));
  if (!ref.portatil)
    for (const [item, parte] of PARTE_OC) if (ref.puntos[parte] !== null && ref.puntos[parte] !== undefined) valores.set(item, oc.has(parte) ? 'Con OC' : 'Sin OC');
  return {
    cpu: cpuModelo && cpu !== null ? { modelo: cpuModelo, valor: cpu } : null,
    gpu: gpuModelo && gpu !== null ? { modelo: gpuModelo, valor: gpu } : null,
    ram: desc && ram !== null ? { modelo: desc, valor: ram, oc: oc.has('ram') } : null,
    mhz: {
      cpu: positivo(registro.datos['cpu.mhz_1']),
      gpu: positivo(primerNumero(registro.ajustes['Gráfica MHz'])),
      vram: positivo(gbpsDeMhz(primerNumero(registro.ajustes['VRAM MHz']), gpuModelo)),
    },
    valores,
  };
}

// The comparison line's percentage against the model's normal: rounded, "+" in front when above.
export function frenteANormal(valor: number, normal: number): string {
  const d = Math.round(((valor - normal) / normal) * 100);
  return d > 0 ? `+${d}` : String(d);
}
