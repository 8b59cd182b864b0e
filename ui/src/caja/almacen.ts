// Where the daily box keeps what outlives it: the day record in local storage ("zidivur_caja") and natively (so it
// survives a restart and other windows see it), and the memory of choices, removed games and picks
// ("zidivur_caja_memoria"). The side bar's count and the box read the same day record.
import { useEffect, useMemo, useSyncExternalStore } from 'react';

import { invocar } from '../api/puente';
import { callarFallo } from '../shell/avisos';
import {
  diaLocal,
  fusionarDia,
  igualesDia,
  leerMemoria,
  registroDeHoy,
  segundosDe,
  tiradasRestantes,
  type Memoria,
  type RegistroDia,
} from './reglas';

export const CLAVE_DIA = 'zidivur_caja';
export const CLAVE_MEMORIA = 'zidivur_caja_memoria';
// Often enough for the count to follow the change of day; the record itself only changes when someone rolls.
export const RELEER_MS = 60_000;

// A storage that cannot be read gives empty records; a write that fails is lost, nothing else.
function leerClave(clave: string): unknown {
  try {
    return JSON.parse(localStorage.getItem(clave) ?? 'null');
  } catch {
    return null;
  }
}

function escribirClave(clave: string, valor: unknown): void {
  try {
    localStorage.setItem(clave, JSON.stringify(valor));
  } catch {
    // The page goes on with what it holds in memory.
  }
}

let dia: RegistroDia | null = null;
const oyentes = new Set<() => void>();

const leerDiaLocal = () => registroDeHoy(leerClave(CLAVE_DIA), diaLocal());

export function diaActual(): RegistroDia {
  dia ??= leerDiaLocal();
  return dia;
}

function fijar(nuevo: RegistroDia): void {
  if (dia !== null && igualesDia(dia, nuevo)) return;
  dia = nuevo;
  for (const cb of [...oyentes]) cb();
}

// Another window may have rolled meanwhile, or the day may have changed: the stored record is what counts.
export function releerDia(): RegistroDia {
  fijar(leerDiaLocal());
  return diaActual();
}

function escribirLocal(d: RegistroDia): void {
  escribirClave(CLAVE_DIA, d);
  fijar(d);
}

// Both copies. The native side's failure is not the user's to see: the local record stays authoritative for the
// page until the next merge.
export function guardarDia(d: RegistroDia): void {
  escribirLocal(d);
  invocar('caja_dia_guardar', { dia: d }).catch(callarFallo('caja_dia_guardar'));
}

// At the shell's start and whenever the box opens. The local record is read after the native answer, so a roll made
// while the question was on its way is not undone. A failed question changes nothing.
export async function sincronizarDia(): Promise<void> {
  let respuesta: unknown;
  try {
    respuesta = await invocar('caja_dia');
  } catch (e) {
    callarFallo('caja_dia')(e);
    return;
  }
  const hoy = diaLocal();
  const local = registroDeHoy(leerClave(CLAVE_DIA), hoy);
  const nativo = registroDeHoy(respuesta, hoy);
  const unido = fusionarDia(local, nativo);
  if (!igualesDia(unido, nativo)) guardarDia(unido);
  else if (!igualesDia(unido, local)) escribirLocal(unido);
  else fijar(local);
}

function suscribir(cb: () => void): () => void {
  oyentes.add(cb);
  return () => oyentes.delete(cb);
}

// Today's record, read again every minute and whenever another window of the page writes it.
export function useDiaCaja(): RegistroDia {
  useEffect(() => {
    const plazo = setInterval(releerDia, RELEER_MS);
    const alGuardarOtra = (e: StorageEvent) => {
      if (e.key === null || e.key === CLAVE_DIA) releerDia();
    };
    window.addEventListener('storage', alGuardarOtra);
    return () => {
      clearInterval(plazo);
      window.removeEventListener('storage', alGuardarOtra);
    };
  }, []);
  return useSyncExternalStore(suscribir, diaActual);
}

// The side bar's count: nothing while the box is open (it shows its own), "∞" in unlimited mode.
export function useTiradasCaja(juegos: readonly { id: string; segundos: number }[], sinLimite: boolean, abierta: boolean): number | string | null {
  const dia = useDiaCaja();
  const segundos = useMemo(() => segundosDe(juegos), [juegos]);
  if (abierta) return null;
  return sinLimite ? '∞' : tiradasRestantes(dia, segundos);
}

export const leerMemoriaGuardada = (): Memoria => leerMemoria(leerClave(CLAVE_MEMORIA));

export const guardarMemoria = (m: Memoria): void => escribirClave(CLAVE_MEMORIA, m);

// Only for tests: a fresh page.
export function olvidarCaja(): void {
  dia = null;
}
