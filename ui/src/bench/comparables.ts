// Runs side by side: an own run or a community row as one comparable record, the rows of the comparison
// table, and how each numeric cell is judged against the others and against the first column.

import { localeActual, t } from '../i18n';
import { CAMPO, piezasDeLab } from './hall';
import { conSigno, etiquetaVectorial, grupoAjuste, menosMejor, numeroBench, unidadDato } from './resultados';
import type { Curvas, FilaHall, Lab } from './tipos';

export interface Comparable {
  clave: string;
  nombre: string;
  etiqueta: string;
  cuando: number | null;
  sub: string;
  tuya: boolean;
  creador: boolean;
  puntos: { total: number | null; cpu: number | null; ram: number | null; gpu: number | null };
  isa: string | null;
  version: number | null;
  piezas: { cpu: string | null; hilos: string | null; gpu: string | null; vram: string | null; ram: string | null; portatil: boolean };
  datos: Record<string, number>;
  ajustes: Record<string, string>;
  curvas: Curvas;
}

const fecha = (s: number) => new Date(s * 1000).toLocaleString(localeActual(), { dateStyle: 'medium', timeStyle: 'short' });
const numeroO = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

function paresDe(v: unknown): [number, number][] {
  return Array.isArray(v) ? v.filter((p): p is [number, number] => Array.isArray(p) && numeroO(p[0]) !== null && numeroO(p[1]) !== null) : [];
}

export function comparableDeLab(l: Lab): Comparable {
  const o = l as unknown as Record<string, unknown>;
  const p = (typeof l.piezas === 'object' && l.piezas !== null ? l.piezas : {}) as Record<string, unknown>;
  const { cpu, gpu, portatil } = piezasDeLab(l);
  // The native side writes 0 for a count it did not read.
  const positivo = (v: unknown) => {
    const n = numeroO(v);
    return n !== null && n > 0 ? n : null;
  };
  const nucleos = positivo(p.cpu_nucleos);
  const hilos = positivo(p.cpu_hilos) ?? positivo(l.hilos);
  const vram = positivo(p.gpu_vram_gb);
  const datos: Record<string, number> = {};
  for (const d of l.datos) datos[d.id] = d.valor;
  const cores = Array.isArray(o.nucleos)
    ? o.nucleos.flatMap((c): [number, number, number | null][] => {
        const x = (c ?? {}) as Record<string, unknown>;
        const n = numeroO(x.n);
        const pts = numeroO(x.puntos);
        return n !== null && pts !== null ? [[n, pts, numeroO(x.mhz)]] : [];
      })
    : [];
  const latencia = Array.isArray(o.entre_nucleos) && o.entre_nucleos.every((f) => Array.isArray(f) && f.every((x) => numeroO(x) !== null)) ? (o.entre_nucleos as number[][]) : [];
  return {
    clave: `m${l.fecha}`,
    nombre: l.etiqueta || t('Sin etiqueta'),
    etiqueta: l.etiqueta,
    cuando: l.fecha,
    sub: `${t('Tuya')} · ${fecha(l.fecha)}`,
    tuya: true,
    creador: false,
    puntos: { total: l.puntos.total ?? null, cpu: l.puntos.cpu ?? null, ram: l.puntos.ram ?? null, gpu: l.puntos.gpu ?? null },
    isa: l.instrucciones ?? null,
    version: l.version ?? null,
    piezas: {
      cpu,
      hilos: nucleos !== null && hilos !== null ? `${nucleos} / ${hilos}` : hilos !== null ? String(hilos) : null,
      gpu,
      vram: vram ? `${Math.round(vram)} GB` : null,
      ram: l.ram_texto ?? null,
      portatil,
    },
    datos,
    ajustes: Object.fromEntries(l.ajustes),
    curvas: { ram: paresDe(l.curva), gpu: paresDe(o.curva_gpu), threads: paresDe(l.escalado), bandwidth: paresDe(o.ancho_hilos), cores, latencia },
  };
}

export function comparableDeFila(f: FilaHall): Comparable {
  return {
    clave: `c${f.position}`,
    nombre: f.nickname || t('Anónimo'),
    etiqueta: '',
    cuando: null,
    sub: [`#${f.position}`, f.os === 'linux' ? 'Linux' : 'Windows', f.old_version ? t('Versión antigua') : null, f.run_on].filter(Boolean).join(' · '),
    tuya: false,
    creador: f.creator,
    puntos: { total: f.total, cpu: f.cpu_score, ram: f.ram_score, gpu: f.gpu_score },
    isa: f.isa,
    version: f.lab_version,
    piezas: {
      cpu: f.cpu_model,
      hilos: f.cpu_cores !== null && f.cpu_threads !== null ? `${f.cpu_cores} / ${f.cpu_threads}` : null,
      gpu: f.gpu_model,
      vram: f.gpu_vram_gb !== null ? `${Math.round(f.gpu_vram_gb)} GB` : null,
      ram: f.ram_text,
      portatil: f.laptop,
    },
    datos: f.data,
    ajustes: Object.fromEntries(f.settings),
    curvas: f.curves,
  };
}

// The owner's name: the nickname or "Tú" for own runs.
const dueno = (r: Comparable, apodo: string) => (r.tuya ? apodo || t('Tú') : r.nombre);

export const cabecera = (r: Comparable, apodo: string): string => (r.tuya ? `${dueno(r, apodo)} · ${r.nombre}` : r.nombre);

// Short names: the owner, the label of an own run, and the date when two records share the owner.
export function nombresCortos(rs: readonly Comparable[], apodo: string): string[] {
  return rs.map((r) => {
    const d = dueno(r, apodo);
    const base = r.tuya && r.etiqueta ? `${d} · ${r.etiqueta}` : d;
    const repetido = rs.filter((x) => dueno(x, apodo) === d).length > 1;
    return repetido && r.cuando !== null ? `${base} · ${fecha(r.cuando)}` : base;
  });
}

export interface FilaNum {
  tipo: 'num';
  id: string;
  etiqueta: string;
  unidad: string;
  valores: (number | null)[];
  menosMejor: boolean;
  ruido: number;
}
export interface FilaTexto {
  tipo: 'texto';
  id: string;
  etiqueta: string;
  valores: (string | null)[];
}
export type FilaComparacion = FilaNum | FilaTexto;
export interface Bloque {
  id: string;
  titulo: string;
  color: string;
  filas: FilaComparacion[];
}

// The noise a difference must pass: all-thread keys, memory keys and bandwidth or many-thread rows move more.
export function umbralRuido(id: string): number {
  if (/\.n$/.test(id) || id.startsWith('ram.') || id.startsWith('bw') || (id.startsWith('th') && id !== 'th1')) return 3;
  return 1.5;
}

const num = (id: string, etiqueta: string, unidad: string, valores: (number | null)[], abajo = menosMejor(id)): FilaNum => ({
  tipo: 'num',
  id,
  etiqueta,
  unidad,
  valores,
  menosMejor: abajo,
  ruido: umbralRuido(id),
});

const hilosTexto = (n: number) => (n === 1 ? t('{n} hilo', { n }) : t('{n} hilos', { n }));

function serie(rs: readonly Comparable[], de: (r: Comparable) => readonly (readonly number[])[], id: (x: number) => string, etiqueta: (x: number) => string, unidad: string, indice = 1): FilaNum[] {
  const xs = [...new Set(rs.flatMap((r) => de(r).map((p) => p[0])))].sort((a, b) => a - b);
  return xs.map((x) =>
    num(id(x), etiqueta(x), unidad, rs.map((r) => numeroO(de(r).find((p) => p[0] === x)?.[indice])), false),
  );
}

export function bloquesComparacion(rs: readonly Comparable[]): Bloque[] {
  const puntos: Bloque = {
    id: 'puntos',
    titulo: t('Puntos'),
    color: '#b06bff',
    filas: (
      [
        ['pt', 'total', t('Total')],
        ['pc', 'cpu', t('Procesador')],
        ['pr', 'ram', t('RAM')],
        ['pg', 'gpu', t('Gráfica')],
      ] as const
    ).map(([id, k, e]) => num(id, e, '', rs.map((r) => r.puntos[k]), false)),
  };
  const texto = (id: string, etiqueta: string, valores: (string | null)[]): FilaTexto => ({ tipo: 'texto', id, etiqueta, valores });
  const piezas: Bloque = {
    id: 'piezas',
    titulo: t('Piezas'),
    color: '#8a93b2',
    filas: [
      texto('cpu', t('Procesador'), rs.map((r) => r.piezas.cpu)),
      texto('a:Núcleos / hilos', t('Núcleos / hilos'), rs.map((r) => r.piezas.hilos)),
      texto('a:Instrucciones', t('Instrucciones'), rs.map((r) => (r.isa ? (etiquetaVectorial('cpu.vectorial.1', r.isa).match(/\(([^)]+)\)$/)?.[1] ?? r.isa) : null))),
      texto('ram', t('RAM'), rs.map((r) => r.piezas.ram)),
      texto('gpu', t('Gráfica'), rs.map((r) => r.piezas.gpu)),
      texto('vram', 'VRAM', rs.map((r) => r.piezas.vram)),
      texto('portatil', t('Portátil'), rs.map((r) => (r.piezas.portatil ? t('Sí') : t('No')))),
      texto('version', t('Versión de BenchQor'), rs.map((r) => (r.version !== null ? `v${r.version}` : null))),
    ],
  };
  const claves = [...new Set(rs.flatMap((r) => Object.keys(r.datos)))];
  const isa = rs.find((r) => r.isa)?.isa ?? undefined;
  const datos = (prefijo: string) =>
    claves.filter((k) => k.startsWith(prefijo)).map((k) => num(k, etiquetaVectorial(k, isa), unidadDato(k), rs.map((r) => numeroO(r.datos[k]))));
  const grupos: Bloque[] = [
    {
      id: 'cpu',
      titulo: t('Procesador'),
      color: '#ff9000',
      filas: [
        ...datos('cpu.'),
        ...serie(rs, (r) => r.curvas.threads, (x) => `th${x}`, (x) => `${t('Escalado')} · ${hilosTexto(x)}`, ''),
        ...serie(rs, (r) => r.curvas.cores.map(([n, p]) => [n, p]), (x) => `nu${x}`, (x) => `${t('Núcleo')} #${x}`, ''),
        ...serie(rs, (r) => r.curvas.cores.flatMap(([n, , m]) => (m === null ? [] : [[n, m]])), (x) => `nm${x}`, (x) => `${t('Núcleo')} #${x} · MHz`, 'MHz'),
      ],
    },
    {
      id: 'ram',
      titulo: t('RAM'),
      color: '#3d9bff',
      filas: [...datos('ram.'), ...serie(rs, (r) => r.curvas.bandwidth, (x) => `bw${x}`, (x) => `${t('Lectura')} · ${hilosTexto(x)}`, 'GB/s')],
    },
    { id: 'gpu', titulo: t('Gráfica'), color: '#2ee6a0', filas: datos('gpu.') },
  ];
  const nombres = [...new Set(rs.flatMap((r) => Object.keys(r.ajustes)))];
  const ajustes = (['cpu', 'ram', 'gpu', 'sistema'] as const).map((g): Bloque => {
    const titulo = g === 'cpu' ? t('Procesador') : g === 'ram' ? t('RAM') : g === 'gpu' ? t('Gráfica') : 'Windows';
    return {
      id: `ajustes-${g}`,
      titulo: `${t('Ajustes')} · ${titulo}`,
      color: '#ff5fb8',
      filas: nombres.filter((n) => grupoAjuste(n) === g).map((n) => texto(`a:${n}`, n, rs.map((r) => r.ajustes[n] ?? null))),
    };
  });
  return [puntos, piezas, ...grupos, ...ajustes].filter((b) => b.filas.length > 0);
}

export interface Celda {
  texto: string;
  mejor: boolean;
  falta: boolean;
  pct: { texto: string; color: string } | null;
}

// A numeric row's cells: the best one green when at least two numbers differ, the change against the first
// column from the second on (grey inside the noise), "—" for a missing value.
export function celdasNum(f: FilaNum): Celda[] {
  const nums = f.valores.filter((v): v is number => v !== null);
  const difieren = new Set(nums).size > 1;
  const mejor = nums.length ? (f.menosMejor ? Math.min(...nums) : Math.max(...nums)) : null;
  const base = f.valores[0];
  return f.valores.map((v, i) => {
    if (v === null) return { texto: '—', mejor: false, falta: true, pct: null };
    let pct: Celda['pct'] = null;
    if (i > 0 && base !== null && base !== 0) {
      const d = ((v - base) / Math.abs(base)) * 100;
      if (Math.abs(d) >= 0.05) {
        const mejora = f.menosMejor ? d < 0 : d > 0;
        pct = { texto: `${conSigno(d)} %`, color: Math.abs(d) < f.ruido ? '#8a93b2' : mejora ? '#2ee6a0' : '#ff3b3b' };
      }
    }
    const decimales = f.id.startsWith('p') || f.id.startsWith('nu') || f.id.startsWith('th') ? 0 : Math.abs(v) >= 100 ? 0 : Math.abs(v) >= 10 ? 1 : 2;
    return { texto: numeroBench(v, decimales), mejor: difieren && v === mejor, falta: false, pct };
  });
}

export const textosDifieren = (f: FilaTexto): boolean => new Set(f.valores.map((v) => v ?? '')).size > 1;

export const tieneSeries = (r: Comparable): boolean =>
  r.curvas.threads.length > 0 || r.curvas.cores.length > 0 || r.curvas.ram.length > 0 || r.curvas.bandwidth.length > 0;

export const COLORES_COLUMNA = ['#ffd23f', '#1de9d0', '#ff5fb8', '#b06bff'] as const;
export const MAXIMO_COLUMNAS = 4;

// The picker's lists: own runs, then the hall's current rows by total and the old ones; records already shown
// left out, the search over name, processor and graphics.
export function candidatos(propias: readonly Lab[], filas: readonly FilaHall[], mostrados: readonly Comparable[], busqueda: string): { tuyas: Comparable[]; hall: Comparable[] } {
  const ya = new Set(mostrados.map((r) => r.clave));
  const q = busqueda.trim().toLowerCase();
  const pasa = (r: Comparable) => !ya.has(r.clave) && (!q || [r.nombre, r.piezas.cpu, r.piezas.gpu].some((x) => (x ?? '').toLowerCase().includes(q)));
  const porTotal = (a: FilaHall, b: FilaHall) => (b[CAMPO.total] ?? 0) - (a[CAMPO.total] ?? 0);
  const actuales = filas.filter((f) => !f.old_version).sort(porTotal);
  const viejas = filas.filter((f) => f.old_version).sort(porTotal);
  return { tuyas: propias.map(comparableDeLab).filter(pasa), hall: [...actuales, ...viejas].map(comparableDeFila).filter(pasa) };
}
