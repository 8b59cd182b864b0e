// Downloads and updates of the stores, for the badges of the grid: asked every second while something moves,
// every ten seconds otherwise, and not at all while the window is hidden.
import { useEffect, useState } from 'react';

import { invocar } from '../api/puente';

// [state, percent or null, bytes per second or null, seconds left or null]
export type EstadoActualizacion = [string, number | null, number | null, number | null];

export const SONDEO_ACTIVO_MS = 1000;
export const SONDEO_QUIETO_MS = 10_000;

export const estaActivo = (estado: string) => estado === 'actualizando' || estado === 'instalando';

export function haySondeoRapido(estados: Readonly<Record<string, EstadoActualizacion>> | null): boolean {
  return estados !== null && Object.values(estados).some((e) => estaActivo(e[0]));
}

function leerEstados(r: unknown): Record<string, EstadoActualizacion> | null {
  if (typeof r !== 'object' || r === null || Array.isArray(r)) return null;
  const salida: Record<string, EstadoActualizacion> = {};
  const num = (x: unknown) => (typeof x === 'number' && Number.isFinite(x) ? x : null);
  for (const [id, e] of Object.entries(r))
    if (Array.isArray(e) && typeof e[0] === 'string') salida[id] = [e[0], num(e[1]), num(e[2]), num(e[3])];
  return salida;
}

export function useEstadosActualizacion(): Record<string, EstadoActualizacion> {
  const [estados, setEstados] = useState<Record<string, EstadoActualizacion>>({});
  useEffect(() => {
    let vivo = true;
    let plazo: ReturnType<typeof setTimeout> | undefined;
    const ronda = async () => {
      let rapido = false;
      if (!document.hidden) {
        try {
          const leidos = leerEstados(await invocar('estados_actualizacion'));
          if (leidos && vivo) setEstados(leidos);
          rapido = haySondeoRapido(leidos);
        } catch {
          // A failure counts as nothing moving; the badges shown stay until the next answer.
        }
      }
      if (vivo) plazo = setTimeout(() => void ronda(), rapido ? SONDEO_ACTIVO_MS : SONDEO_QUIETO_MS);
    };
    void ronda();
    return () => {
      vivo = false;
      clearTimeout(plazo);
    };
  }, []);
  return estados;
}
