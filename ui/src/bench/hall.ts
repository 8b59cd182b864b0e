// The hall of fame's lists: the rows of a tab, which one is the user's own, and the user's rank.

import type { FilaHall, Lab } from './tipos';

export type Pestana = 'total' | 'cpu' | 'ram' | 'gpu';

export const CAMPO: Record<Pestana, 'total' | 'cpu_score' | 'ram_score' | 'gpu_score'> = {
  total: 'total',
  cpu: 'cpu_score',
  ram: 'ram_score',
  gpu: 'gpu_score',
};

export const valorFila = (f: FilaHall, p: Pestana): number | null => f[CAMPO[p]];

// The current rows (not of an old test version) with a value in the tab, highest first.
export function listaHall(filas: readonly FilaHall[], p: Pestana): FilaHall[] {
  return filas.filter((f) => !f.old_version && valorFila(f, p) !== null).sort((a, b) => (valorFila(b, p) ?? 0) - (valorFila(a, p) ?? 0));
}

// A row is the user's own when it is of this system and one of the user's runs has exactly its points.
export function esPropia(f: FilaHall, runs: readonly Lab[]): boolean {
  return (
    f.os === 'linux' &&
    runs.some(
      (l) => l.puntos.total === f.total && l.puntos.cpu === f.cpu_score && l.puntos.ram === f.ram_score && l.puntos.gpu === f.gpu_score,
    )
  );
}

// The user's best value in the tab and the rank it has among the rows (own rows not counted above it).
export function puestoUsuario(lista: readonly FilaHall[], runs: readonly Lab[], p: Pestana): { valor: number; puesto: number; dentro: boolean } | null {
  const valores = runs.filter((l) => l.valida).map((l) => l.puntos[p]).filter((v): v is number => typeof v === 'number');
  if (valores.length === 0) return null;
  const valor = Math.max(...valores);
  const propias = lista.map((f) => esPropia(f, runs));
  const encima = lista.filter((f, i) => !propias[i] && (valorFila(f, p) ?? 0) > valor).length;
  return { valor, puesto: encima + 1, dentro: propias.some(Boolean) };
}
