// The hall of fame's lists: which rows pass the filters, the old test versions kept apart, which row is the
// user's own, the user's rank overall and among the same parts, and the dialog's pages and jumps.

import { detectarOc, type RegistroOc } from './avisos';
import { mismaPieza, nombrePieza } from './nombres';
import type { FilaHall, Lab } from './tipos';

export type Pestana = 'total' | 'cpu' | 'ram' | 'gpu';

export const CAMPO: Record<Pestana, 'total' | 'cpu_score' | 'ram_score' | 'gpu_score'> = {
  total: 'total',
  cpu: 'cpu_score',
  ram: 'ram_score',
  gpu: 'gpu_score',
};

export interface Filtros {
  pestana: Pestana;
  sistema: 'todos' | 'windows' | 'linux';
  tipo: 'todos' | 'sobremesa' | 'portatil';
  conOc: 'todos' | 'sin' | 'con';
  antigua: string | null;
}

export const FILTROS_INICIALES: Filtros = { pestana: 'total', sistema: 'todos', tipo: 'todos', conOc: 'todos', antigua: null };

// This program runs on Linux: the user's own runs are rows of that system.
export const SISTEMA_PROPIO = 'linux';

export const valorFila = (f: FilaHall, p: Pestana): number | null => f[CAMPO[p]];

export function registroDeFila(f: FilaHall): RegistroOc {
  return { cpu: f.cpu_model, gpu: f.gpu_model, portatil: f.laptop, datos: f.data, ajustes: Object.fromEntries(f.settings), avisos: f.warnings };
}

// What an own run has of its parts, read from its recorded parts when present.
interface PiezasLab {
  cpu: string | null;
  gpu: string | null;
  portatil: boolean;
}
export function piezasDeLab(l: Lab): PiezasLab {
  const p = (typeof l.piezas === 'object' && l.piezas !== null ? l.piezas : {}) as Record<string, unknown>;
  const texto = (v: unknown) => (typeof v === 'string' && v.trim() ? v : null);
  return {
    cpu: texto(p.cpu_modelo) ?? texto(l.cpu_modelo),
    gpu: texto(p.gpu_modelo) ?? texto(l.gpu_modelo),
    portatil: p.portatil === true || l.portatil === true,
  };
}

export function registroDeLabPropio(l: Lab): RegistroOc {
  const datos: Record<string, number> = {};
  for (const d of l.datos) datos[d.id] = d.valor;
  const p = piezasDeLab(l);
  return { cpu: p.cpu, gpu: p.gpu, portatil: p.portatil, datos, ajustes: Object.fromEntries(l.ajustes), avisos: l.avisos };
}

const pasaOc = (cpu: string | null, registro: RegistroOc, conOc: Filtros['conOc']): boolean =>
  conOc === 'todos' || !cpu || (detectarOc(registro).length > 0) === (conOc === 'con');

export function pasaFiltros(f: FilaHall, filtros: Filtros): boolean {
  return (
    (filtros.sistema === 'todos' || f.os === filtros.sistema) &&
    (filtros.tipo === 'todos' || f.laptop === (filtros.tipo === 'portatil')) &&
    pasaOc(f.cpu_model, registroDeFila(f), filtros.conOc) &&
    valorFila(f, filtros.pestana) !== null
  );
}

export const claveVersion = (f: Pick<FilaHall, 'lab_version' | 'gpu_version'>): string => `${f.lab_version ?? ''}|${f.gpu_version ?? ''}`;

// The old versions' keys among the passing old rows, in the rows' order.
export function versionesAntiguas(filas: readonly FilaHall[], filtros: Filtros): string[] {
  return [...new Set(filas.filter((f) => f.old_version && pasaFiltros(f, filtros)).map(claveVersion))];
}

export function vistaAntigua(filas: readonly FilaHall[], filtros: Filtros): string | null {
  if (filtros.antigua === null) return null;
  const claves = versionesAntiguas(filas, filtros);
  return claves.includes(filtros.antigua) ? filtros.antigua : (claves[0] ?? null);
}

// "BenchQor v3 · Gráfica v2" from a key.
export function nombreVersion(clave: string, grafica: string): string {
  const [lab, gpu] = clave.split('|');
  return [lab ? `BenchQor v${lab}` : null, gpu ? `${grafica} v${gpu}` : null].filter(Boolean).join(' · ');
}

export const esPropiaDe = (f: FilaHall, runs: readonly Lab[]): boolean =>
  f.os === SISTEMA_PROPIO &&
  runs.some((l) => l.puntos.total === f.total && l.puntos.cpu === f.cpu_score && l.puntos.ram === f.ram_score && l.puntos.gpu === f.gpu_score);

export interface Lista {
  filas: FilaHall[];
  antigua: string | null;
  propias: boolean[];
  // The user's value in the tab and rank among the rows; none in the old view or without a value.
  valor: number | null;
  puesto: number | null;
  dentro: boolean;
}

// The own runs that count: valid ones.
export const validas = (runs: readonly Lab[]): Lab[] => runs.filter((l) => l.valida);

export function valorUsuario(runs: readonly Lab[], filtros: Filtros): number | null {
  const tipoPasa = (l: Lab) => filtros.tipo === 'todos' || piezasDeLab(l).portatil === (filtros.tipo === 'portatil');
  const valores = validas(runs)
    .filter((l) => (filtros.sistema === 'todos' || filtros.sistema === SISTEMA_PROPIO) && tipoPasa(l))
    .filter((l) => pasaOc(piezasDeLab(l).cpu, registroDeLabPropio(l), filtros.conOc))
    .map((l) => l.puntos[filtros.pestana])
    .filter((v): v is number => typeof v === 'number');
  return valores.length ? Math.max(...valores) : null;
}

export function listaHall(filas: readonly FilaHall[], runs: readonly Lab[], filtros: Filtros): Lista {
  const antigua = vistaAntigua(filas, filtros);
  const v = (f: FilaHall) => valorFila(f, filtros.pestana) ?? 0;
  const lista = filas
    .filter((f) => pasaFiltros(f, filtros) && (antigua === null ? !f.old_version : f.old_version && claveVersion(f) === antigua))
    .sort((a, b) => v(b) - v(a));
  const propias = lista.map((f) => antigua === null && esPropiaDe(f, validas(runs)));
  const valor = antigua === null ? valorUsuario(runs, filtros) : null;
  const puesto = valor === null ? null : lista.filter((f, i) => !propias[i] && v(f) > valor).length + 1;
  return { filas: lista, antigua, propias, valor: puesto === null ? null : valor, puesto, dentro: propias.some(Boolean) };
}

// The user's best run: the highest total among own runs of the community's lab version (any without one).
export function mejorRun(runs: readonly Lab[], versionLab: number | null): Lab | null {
  let mejor: Lab | null = null;
  for (const l of runs)
    if ((versionLab === null || l.version === versionLab) && typeof l.puntos.total === 'number' && (!mejor || l.puntos.total > (mejor.puntos.total ?? 0))) mejor = l;
  return mejor;
}

// The parts a tab compares: graphics for the graphics tab, both for the total, else the processor.
export function mismasPiezas(f: FilaHall, p: Pestana, cpu: string | null, gpu: string | null): boolean {
  if (p === 'gpu') return mismaPieza(f.gpu_model, gpu);
  if (p === 'total') return mismaPieza(f.cpu_model, cpu) && mismaPieza(f.gpu_model, gpu);
  return mismaPieza(f.cpu_model, cpu);
}

export function nombrePiezas(p: Pestana, cpu: string | null, gpu: string | null): string | null {
  if (p === 'gpu') return gpu ? nombrePieza(gpu) : null;
  if (p === 'total') return cpu && gpu ? `${nombrePieza(cpu)} + ${nombrePieza(gpu)}` : null;
  return cpu ? nombrePieza(cpu) : null;
}

// The rank among the rows with the same parts, and the share of them the user beats.
export function puestoConPiezas(lista: Lista, p: Pestana, cpu: string | null, gpu: string | null): { n: number; total: number; pct: number | null } | null {
  if (lista.valor === null || nombrePiezas(p, cpu, gpu) === null) return null;
  const valor = lista.valor;
  const iguales = lista.filas.map((f, i) => [f, lista.propias[i]] as const).filter(([f]) => mismasPiezas(f, p, cpu, gpu));
  const total = iguales.length + (iguales.some(([, propia]) => propia) ? 0 : 1);
  const n = iguales.filter(([f, propia]) => !propia && (valorFila(f, p) ?? 0) > valor).length + 1;
  return { n, total, pct: total > 1 ? Math.round(((total - n) / (total - 1)) * 100) : null };
}

// The dialog's search: nickname, processor or graphics, ignoring case.
export function buscaFila(f: FilaHall, texto: string): boolean {
  const q = texto.trim().toLowerCase();
  return !q || [f.nickname, f.cpu_model, f.gpu_model].some((x) => (x ?? '').toLowerCase().includes(q));
}

// Where the dashed "you would be here" slot goes on a page: before the row of the rank, or after the last row
// of the last page when the rank is past the end. Null when it is not on this page.
export function hueco(puesto: number, largo: number, pagina: number, porPagina: number): number | null {
  const paginas = Math.max(1, Math.ceil(largo / porPagina));
  const suya = Math.min(Math.floor((puesto - 1) / porPagina), paginas - 1);
  if (suya !== pagina) return null;
  return Math.min(puesto - 1, largo) - pagina * porPagina;
}

// The page that holds a rank; a rank one past the end lands on the last page.
export function paginaDe(puesto: number, largo: number, porPagina: number): number {
  const paginas = Math.max(1, Math.ceil(largo / porPagina));
  return Math.min(Math.max(0, Math.floor((puesto - 1) / porPagina)), paginas - 1);
}

export const MAXIMO_ELEGIDAS = 3;

export function alternarElegida(elegidas: readonly number[], position: number): number[] {
  if (elegidas.includes(position)) return elegidas.filter((p) => p !== position);
  return elegidas.length >= MAXIMO_ELEGIDAS ? [...elegidas] : [...elegidas, position];
}
