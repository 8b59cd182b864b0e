// The banner of the last game: which game it shows, which other games sit beside it and how many fit.
import { instalado, type JuegoDecorado } from './listado';

export const ALTO_BANNER = 230;
const MAX_TEXTO = 560;
const ANCHO_MINI = 100;
const MAX_MINIS = 6;

// The running installed game, else the installed game played most recently; none when nothing was played.
export function juegoDelBanner(juegos: readonly JuegoDecorado[]): JuegoDecorado | null {
  const instalados = juegos.filter(instalado);
  const enMarcha = instalados.find((j) => j.jugando);
  if (enMarcha) return enMarcha;
  let mejor: JuegoDecorado | null = null;
  for (const j of instalados) if ((j.ultima_vez ?? 0) > 0 && (mejor === null || (j.ultima_vez ?? 0) > (mejor.ultima_vez ?? 0))) mejor = j;
  return mejor;
}

// Other installed games: those with play time by most time, then those with only a last session by the most recent.
export function otrosDelBanner(juegos: readonly JuegoDecorado[], principal: JuegoDecorado): JuegoDecorado[] {
  const otros = juegos.filter((j) => instalado(j) && j.id !== principal.id);
  const conTiempo = otros.filter((j) => j.segundos > 0).sort((a, b) => b.segundos - a.segundos);
  const soloFecha = otros
    .filter((j) => j.segundos <= 0 && (j.ultima_vez ?? 0) > 0)
    .sort((a, b) => (b.ultima_vez ?? 0) - (a.ultima_vez ?? 0));
  return [...conTiempo, ...soloFecha];
}

// How many small covers fit beside the text and the background image (its width over height when it loaded):
// at most six, and none when fewer than two fit.
export function cuantasCaben(ancho: number, aspectoFondo: number | null): number {
  const fondo = aspectoFondo === null ? 0 : ALTO_BANNER * aspectoFondo * 0.7;
  const n = Math.min(MAX_MINIS, Math.floor((ancho - MAX_TEXTO - fondo) / ANCHO_MINI));
  return n < 2 ? 0 : n;
}
