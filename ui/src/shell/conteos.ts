// The per-store counts the side bar shows, from the library list.
import { tienda } from '../api/tiendas';
import type { Juego } from '../api/tipos';

export interface Conteos {
  // Installed games, plus console games (which are never installed on this PC but are the user's).
  cuentas: Record<string, number>;
  totales: Record<string, number>;
  // Installed games.
  total: number;
}

export function contarPorTienda(juegos: readonly Juego[] | null, tiendasOcultas: readonly string[] = []): Conteos {
  const cuentas: Record<string, number> = {};
  const totales: Record<string, number> = {};
  let total = 0;
  for (const j of juegos ?? []) {
    if (tiendasOcultas.includes(j.tienda)) continue;
    const instalado = j.instalado !== false;
    totales[j.tienda] = (totales[j.tienda] ?? 0) + 1;
    if (instalado || tienda(j.tienda).consola) cuentas[j.tienda] = (cuentas[j.tienda] ?? 0) + 1;
    if (instalado) total++;
  }
  return { cuentas, totales, total };
}
