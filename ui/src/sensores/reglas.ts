// The advanced sensors' pure rules: the status the native side answers, what the question before a test does,
// when the update prompt shows, the card's chip and its live line, and the two remembered choices.

export interface RamSensores {
  mts: number;
  cl: number;
  trcd: number;
  trp: number;
  tras: number;
}

export interface CpuSensores {
  temp: number | null;
  vatios: number | null;
  ram: RamSensores | null;
}

// What `sensores_avanzados` and the two install commands answer, as far as the page reads it. The store edition
// that cannot install the service does not exist on Linux: its flag is not read.
export interface EstadoSensores {
  compatible: boolean;
  activo: boolean;
  pawnio: boolean;
  incluida: number;
  actualizar: boolean;
  bloqueado: string | null;
  cpu: CpuSensores | null;
}

const numero = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);
const objeto = (v: unknown): Record<string, unknown> | null =>
  typeof v === 'object' && v !== null && !Array.isArray(v) ? (v as Record<string, unknown>) : null;

function leerRam(v: unknown): RamSensores | null {
  const r = objeto(v);
  if (!r) return null;
  const [mts, cl, trcd, trp, tras] = [r.mts, r.cl, r.trcd, r.trp, r.tras].map((x) => numero(x) ?? 0);
  return { mts, cl, trcd, trp, tras };
}

// Anything else than a status object (null, a failure turned into nothing) is no status.
export function leerEstado(v: unknown): EstadoSensores | null {
  const e = objeto(v);
  if (!e) return null;
  const cpu = objeto(e.cpu);
  return {
    compatible: e.compatible === true,
    activo: e.activo === true,
    pawnio: e.pawnio === true,
    incluida: numero(e.incluida) ?? 0,
    actualizar: e.actualizar === true,
    bloqueado: typeof e.bloqueado === 'string' ? e.bloqueado : null,
    cpu: cpu ? { temp: numero(cpu.temp), vatios: numero(cpu.vatios), ram: leerRam(cpu.ram) } : null,
  };
}

export type Pregunta = 'seguir' | 'activar' | 'actualizar';

// Before a test: an outdated service is always offered its update; a machine without the sensors is asked once
// unless the user said not to; otherwise the test starts at once.
export function preguntaAntesDeLaPrueba(e: EstadoSensores | null, noPreguntar: boolean): Pregunta {
  if (!e || !e.compatible) return 'seguir';
  if (e.activo && e.actualizar) return 'actualizar';
  if (e.activo || noPreguntar) return 'seguir';
  return 'activar';
}

// The update prompt of the top bar: an installed, outdated service whose carried version the user has not put
// off, never over a running game.
export function mostrarAviso(e: EstadoSensores | null, aplazada: string | null, jugando: boolean): boolean {
  return !!e && e.compatible && e.activo && e.actualizar && aplazada !== String(e.incluida) && !jugando;
}

export type Chip = 'pausa' | 'activados' | 'apagados';

export function chipDe(e: EstadoSensores | null): Chip {
  if (e?.bloqueado === 'antitrampas') return 'pausa';
  return e?.activo && e.pawnio ? 'activados' : 'apagados';
}

// The card's reading: the parts that exist joined by " · "; empty when none does. Null when there is no line.
export function lineaEnVivo(e: EstadoSensores | null): string[] | null {
  if (!e || !e.activo || !e.pawnio || !e.cpu) return null;
  const { temp, vatios, ram } = e.cpu;
  const partes: string[] = [];
  if (temp !== null) partes.push(`${temp.toFixed(1)} °C`);
  if (vatios !== null) partes.push(`${vatios.toFixed(0)} W`);
  if (ram && ram.cl) partes.push(`RAM ${ram.mts} MT/s CL${ram.cl}-${ram.trcd}-${ram.trp}-${ram.tras}`);
  return partes;
}

// The page's own storage: unreadable or unwritable storage is as if nothing were stored.
export const CLAVE_NO_PREGUNTAR = 'bench_pawnio_no_preguntar';
export const CLAVE_AVISO_VERSION = 'sensores_aviso_version';

export function leerGuardado(clave: string): string | null {
  try {
    return localStorage.getItem(clave);
  } catch {
    return null;
  }
}

export function guardar(clave: string, valor: string): void {
  try {
    localStorage.setItem(clave, valor);
  } catch {
    // The question asks again, the prompt comes back: nothing worse.
  }
}
