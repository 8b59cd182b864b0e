// Sorting by name keeps the games of one series together, in release order: "Final Fantasy VII" sits next to
// "Final Fantasy X", not between "Fallout" and "Firewatch".

const SIMBOLOS = /[®™©]/g;
const CORTE = /:| - | – | — /;
const SIGNOS = /['’.-]/g;
const NO_ALFANUMERICO = /[^\p{L}\p{N}]/gu;
const VACIAS = new Set(['the', 'of', 'a', 'an', 'el', 'la', 'los', 'las', 'de', 'del']);
const ROMANOS = ['i', 'ii', 'iii', 'iv', 'v', 'vi', 'vii', 'viii', 'ix', 'x', 'xi', 'xii', 'xiii', 'xiv', 'xv'];

export function palabrasDe(nombre: string): string[] {
  const recortado = nombre.toLowerCase().replace(SIMBOLOS, '').replace(/_/g, ' ').split(CORTE)[0];
  return recortado
    .split(/\s+/)
    .map((p) => p.replace(SIGNOS, '').replace(NO_ALFANUMERICO, ''))
    .filter((p) => p !== '' && !VACIAS.has(p));
}

// Digits, or a Roman numeral from I to XV: its value; anything else is no number.
function valorNumero(palabra: string): number | null {
  if (/^[0-9]+$/.test(palabra)) return Number(palabra);
  const romano = ROMANOS.indexOf(palabra);
  return romano < 0 ? null : romano + 1;
}

export interface Serie {
  clave: string;
  // The first number of the name when it can be an instalment (1 to 1899; a year such as 2070 is not), else 0.
  numero: number;
}

// The first words up to the first number, at most two: "witcher" for "The Witcher 3: Wild Hunt".
export function serieDe(nombre: string): Serie {
  const palabras = palabrasDe(nombre);
  const clave: string[] = [];
  let numero = 0;
  for (const p of palabras) {
    const valor = valorNumero(p);
    if (valor !== null) {
      numero = valor >= 1 && valor <= 1899 ? valor : 0;
      break;
    }
    if (clave.length < 2) clave.push(p);
  }
  return { clave: clave.join(' '), numero };
}

export interface ParaSerie {
  id: string;
  nombre: string;
}

// Sorts a copy. `fechas` maps a game's id to its release time; `comparar` compares names in the page's
// language (case and accents ignored).
export function ordenarPorSerie<T extends ParaSerie>(
  juegos: readonly T[],
  fechas: Readonly<Record<string, number>>,
  comparar: (a: string, b: string) => number,
): T[] {
  const series = new Map<string, Serie>(juegos.map((j) => [j.id, serieDe(j.nombre)]));
  const claves = new Set([...series.values()].map((s) => s.clave));
  // "Portal Revolution" joins "Portal" when some game's whole key is that first word.
  for (const s of series.values()) {
    const primera = s.clave.split(' ')[0];
    if (primera !== s.clave && claves.has(primera)) s.clave = primera;
  }
  const miembros = new Map<string, T[]>();
  for (const j of juegos) {
    const clave = series.get(j.id)!.clave;
    if (clave !== '') miembros.set(clave, [...(miembros.get(clave) ?? []), j]);
  }
  const representante = new Map<string, string>();
  for (const [clave, lista] of miembros)
    if (lista.length >= 2) representante.set(clave, lista.reduce((a, b) => (comparar(b.nombre, a.nombre) < 0 ? b : a)).nombre);

  const cabeza = (j: T) => representante.get(series.get(j.id)!.clave) ?? j.nombre;
  // Two series whose heads read alike still do not interleave.
  const grupo = (j: T) => (representante.has(series.get(j.id)!.clave) ? series.get(j.id)!.clave : `\u0000${j.id}`);
  return [...juegos].sort((a, b) => {
    const sa = series.get(a.id)!;
    const sb = series.get(b.id)!;
    const mismaSerie = sa.clave !== '' && sa.clave === sb.clave && representante.has(sa.clave);
    if (!mismaSerie) {
      const ga = grupo(a);
      const gb = grupo(b);
      return comparar(cabeza(a), cabeza(b)) || (ga < gb ? -1 : ga > gb ? 1 : 0) || comparar(a.nombre, b.nombre);
    }
    const fa = fechas[a.id];
    const fb = fechas[b.id];
    if (typeof fa === 'number' && typeof fb === 'number' && fa !== fb) return fa - fb;
    return sa.numero - sb.numero || comparar(a.nombre, b.nombre);
  });
}
