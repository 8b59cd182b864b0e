// Which language the page speaks: the list offered to the user and how a setting or a system tag
// becomes one of its codes. Pure functions; the current language lives in traducir.ts.

export type Idioma = 'es' | 'en' | 'de' | 'fr' | 'it' | 'pt-BR' | 'ru' | 'zh-CN';

// Spanish first (the texts are written in it), then the codes that have a table: English first,
// since it is every table's fallback, then the rest as the language menu shows them.
export const CODIGOS: readonly Idioma[] = ['es', 'en', 'de', 'fr', 'it', 'pt-BR', 'ru', 'zh-CN'];

// The codes with a translation table (every code but Spanish).
export const CODIGOS_CON_TABLA: readonly Idioma[] = CODIGOS.filter((c) => c !== 'es');

// Menu entries, each name in its own language so that a user lost in a foreign page can find theirs.
export const IDIOMAS: readonly { codigo: Idioma | 'auto'; nombre: string }[] = [
  { codigo: 'auto', nombre: 'Automático' },
  { codigo: 'es', nombre: 'Español' },
  { codigo: 'en', nombre: 'English' },
  { codigo: 'de', nombre: 'Deutsch' },
  { codigo: 'fr', nombre: 'Français' },
  { codigo: 'it', nombre: 'Italiano' },
  { codigo: 'pt-BR', nombre: 'Português (Brasil)' },
  { codigo: 'ru', nombre: 'Русский' },
  { codigo: 'zh-CN', nombre: '简体中文' },
];

export function esIdioma(valor: unknown): valor is Idioma {
  return typeof valor === 'string' && (CODIGOS as readonly string[]).includes(valor);
}

// The browser's first preferred language, else its language, else English; in lower case.
export function etiquetaDelSistema(): string {
  const nav = typeof navigator === 'undefined' ? undefined : navigator;
  return (nav?.languages?.[0] || nav?.language || 'en').toLowerCase();
}

// A language tag ("pt-PT", "es-MX") to the nearest code: the first code the tag starts with, else the
// first code with the same primary subtag (so Portugal gets Brazilian Portuguese), else English.
export function idiomaDeEtiqueta(etiqueta: string): Idioma {
  const e = etiqueta.toLowerCase();
  const prefijo = CODIGOS.find((c) => e.startsWith(c.toLowerCase()));
  if (prefijo) return prefijo;
  const primaria = e.split('-')[0];
  return CODIGOS.find((c) => c.toLowerCase().split('-')[0] === primaria) ?? 'en';
}

// The setting `idioma` ("auto", a code, or anything stale) to the language to show. `sistema` is the
// system's tag, given by tests; the page leaves it to the browser.
export function resolverIdioma(ajuste: string | null | undefined, sistema: string = etiquetaDelSistema()): Idioma {
  return esIdioma(ajuste) ? ajuste : idiomaDeEtiqueta(sistema);
}

// Traditional Chinese has no table: such users get Simplified Chinese by the primary-subtag rule, but
// may prefer English, so the page asks once while the setting is still automatic.
export function preguntarChinoTradicional(ajuste: string | null | undefined, sistema: string = etiquetaDelSistema()): boolean {
  if (ajuste !== 'auto') return false;
  const e = sistema.toLowerCase();
  if (CODIGOS.some((c) => e.startsWith(c.toLowerCase()))) return false;
  return /^zh-(tw|hk|mo)(\W|$)/.test(e) || e.startsWith('zh-hant');
}

// Numbers and dates follow the language, with a country where the bare code would be ambiguous.
export function localeDe(codigo: Idioma): string {
  if (codigo === 'es') return 'es-ES';
  if (codigo === 'en') return 'en-US';
  return codigo;
}
