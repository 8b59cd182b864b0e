// The page's one text lookup: Spanish texts are the keys of seven tables, loaded on demand (only the
// current language's and English, the fallback), and texts are looked up at drawing time.

import { esIdioma, localeDe, type Idioma } from './idiomas';

type Tabla = Readonly<Record<string, string>>;

// One chunk per table, so a user downloads (and the program decompresses) only the tables they use.
const cargadores: Record<string, () => Promise<Tabla>> = Object.fromEntries(
  Object.entries(import.meta.glob<Tabla>('./*.json', { import: 'default' })).map(([ruta, cargar]) => [
    ruta.slice(2, -'.json'.length),
    cargar,
  ]),
);

const tablas = new Map<Idioma, Tabla>();
const enCurso = new Map<Idioma, Promise<boolean>>();
let actual: Idioma = 'es';

// Bumped whenever what t() answers may have changed: hooks compare it to know when to draw again.
let revision = 0;
const oyentes = new Set<() => void>();

function avisar(): void {
  revision++;
  for (const oyente of [...oyentes]) oyente();
}

export function suscribirIdioma(oyente: () => void): () => void {
  oyentes.add(oyente);
  return () => {
    oyentes.delete(oyente);
  };
}

export function revisionIdioma(): number {
  return revision;
}

export function idiomaActual(): Idioma {
  return actual;
}

// Number and date locale of the current language.
export function localeActual(): string {
  return localeDe(actual);
}

// Texts already drawn switch on the next drawing; the tables may still be loading (see cargarTablas).
export function fijarIdioma(codigo: Idioma): void {
  // A stale code from an older settings file should not leave the page untranslated.
  const nuevo = esIdioma(codigo) ? codigo : 'en';
  if (typeof document !== 'undefined') document.documentElement.lang = nuevo;
  if (nuevo === actual) return;
  actual = nuevo;
  avisar();
}

function cargarTabla(codigo: Idioma): Promise<boolean> {
  const cargar = cargadores[codigo];
  if (!cargar || tablas.has(codigo)) return Promise.resolve(false);
  let promesa = enCurso.get(codigo);
  if (!promesa) {
    promesa = cargar().then(
      (tabla) => {
        tablas.set(codigo, tabla);
        return true;
      },
      // A table that cannot be loaded leaves the fallbacks; nothing is reported.
      () => false,
    );
    promesa.finally(() => enCurso.delete(codigo));
    enCurso.set(codigo, promesa);
  }
  return promesa;
}

// Loads, in parallel, the table of `codigo` and the English one when they exist and are not loaded yet.
// Answers whether anything new was loaded, and then tells the hooks to draw again.
export async function cargarTablas(codigo: Idioma): Promise<boolean> {
  const cargadas = await Promise.all([cargarTabla(codigo), cargarTabla('en')]);
  const alguna = cargadas.some(Boolean);
  if (alguna) avisar();
  return alguna;
}

// Only for tests: replaces the loaded tables, as if these had been fetched.
export function fijarTablasCargadas(nuevas: Partial<Record<Idioma, Tabla>>): void {
  tablas.clear();
  for (const [codigo, tabla] of Object.entries(nuevas)) if (esIdioma(codigo) && tabla) tablas.set(codigo, tabla);
  avisar();
}

const MARCADOR = /\{([A-Za-z0-9_]+)\}/g;

// Every {name} becomes its value as text; a name without a value disappears, keeping the blanks around it.
export function rellenar(texto: string, vars?: Readonly<Record<string, string | number>>): string {
  return texto.replace(MARCADOR, (_, nombre: string) =>
    vars && Object.hasOwn(vars, nombre) ? String(vars[nombre]) : '',
  );
}

// The Spanish text in the current language (then English, then Spanish) with its placeholders filled.
export function t(texto: string, vars?: Readonly<Record<string, string | number>>): string {
  const traducido = actual === 'es' ? texto : (buscar(tablas.get(actual), texto) ?? buscar(tablas.get('en'), texto) ?? texto);
  return rellenar(traducido, vars);
}

// The form of a counted text the language's plural rule asks for: `uno` for its "one" (1 in Spanish and English,
// 0 and 1 in French, 21 in Russian), `varios` otherwise. Both come translated: plural(n, t('{n} copia', …),
// t('{n} copias', …)).
export function plural(n: number, uno: string, varios: string): string {
  return reglaPlural(localeActual()).select(n) === 'one' ? uno : varios;
}

const reglas = new Map<string, Intl.PluralRules>();
function reglaPlural(locale: string): Intl.PluralRules {
  let r = reglas.get(locale);
  if (!r) reglas.set(locale, (r = new Intl.PluralRules(locale)));
  return r;
}

// Own keys only: a text such as "constructor" must not find Object's members.
function buscar(tabla: Tabla | undefined, texto: string): string | undefined {
  return tabla && Object.hasOwn(tabla, texto) ? tabla[texto] : undefined;
}

// Marks a Spanish text that is kept (in a table, a constant) and looked up later with t(variable):
// it returns the text unchanged, and lets the tables' test find it, which it cannot in t(variable).
export function aTraducir<T extends string>(texto: T): T {
  return texto;
}
