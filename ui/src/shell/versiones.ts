// How versions of the application are ordered, and which parts of the release notes are worth showing: the
// notes of an update may cover several versions, and the user only needs the ones newer than what runs.

// Four numbers compared from the left: major, minor, patch, beta. A release has an infinite beta number,
// so it comes after every beta of the same patch.
export type OrdenVersion = readonly [number, number, number, number];

// The forms the releases have been written in: "26.11.beta3", "26.11.2.beta3" (the shown form of a beta,
// whose patch is one behind), "26.11.3-beta.3" and the release "26.11.3". Anything else is unreadable.
export function ordenVersion(version: string): OrdenVersion | null {
  const v = version.trim();
  let m = /^(\d+)\.(\d+)\.beta(\d+)$/.exec(v);
  if (m) return [Number(m[1]), Number(m[2]), 0, Number(m[3])];
  m = /^(\d+)\.(\d+)\.(\d+)\.beta(\d+)$/.exec(v);
  if (m) {
    const parche = Number(m[3]);
    return [Number(m[1]), Number(m[2]), parche === 0 ? 0 : parche + 1, Number(m[4])];
  }
  m = /^(\d+)\.(\d+)\.(\d+)-beta\.(\d+)$/.exec(v);
  if (m) return [Number(m[1]), Number(m[2]), Number(m[3]), Number(m[4])];
  m = /^(\d+)\.(\d+)\.(\d+)$/.exec(v);
  if (m) return [Number(m[1]), Number(m[2]), Number(m[3]), Infinity];
  return null;
}

// Negative, zero or positive as a is older than, equal to or newer than b; null when either is unreadable.
export function compararVersiones(a: string, b: string): number | null {
  const x = ordenVersion(a);
  const y = ordenVersion(b);
  if (!x || !y) return null;
  for (let i = 0; i < 4; i++) if (x[i] !== y[i]) return x[i] < y[i] ? -1 : 1;
  return 0;
}

export interface BloqueNotas {
  // The heading's text as written; null for notes without headings.
  version: string | null;
  texto: string;
}

const CABECERA = /^## /;

// The notes cut into blocks at every line that begins with "## ". A block is kept when it says something
// and its version is newer than the running one, or when either version cannot be read (better one block
// too many than a change the user never hears of).
export function notasNuevas(notas: string, actual: string): BloqueNotas[] {
  const lineas = notas.split(/\r?\n/);
  if (!lineas.some((l) => CABECERA.test(l))) {
    const texto = notas.trim();
    return texto === '' ? [] : [{ version: null, texto }];
  }
  const trozos: string[][] = [];
  for (const linea of lineas) {
    if (CABECERA.test(linea) || trozos.length === 0) trozos.push([]);
    trozos[trozos.length - 1].push(linea);
  }
  return trozos
    .map((trozo): BloqueNotas => {
      // Text before the first heading belongs to no version: it is kept whole, as notes without headings are.
      if (!CABECERA.test(trozo[0])) return { version: null, texto: trozo.join('\n').trim() };
      const [cabecera, ...resto] = trozo;
      return { version: cabecera.replace(/^##/, '').trim(), texto: resto.join('\n').trim() };
    })
    .filter((b) => {
      if (b.texto === '') return false;
      const orden = b.version === null ? null : compararVersiones(b.version, actual);
      return orden === null || orden > 0;
    });
}
