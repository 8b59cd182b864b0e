import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

import { cambiarIdioma, iniciarIdioma } from '.';
import { cargarTablas, fijarIdioma, fijarTablasCargadas, idiomaActual, plural, rellenar, t } from './traducir';
import { useT } from './useT';

afterEach(() => {
  cleanup();
  fijarIdioma('es');
  fijarTablasCargadas({});
  delete window.webkit;
});

describe('t', () => {
  const tablas = {
    fr: { Guardar: 'Enregistrer', 'Hace {n} días': 'Il y a {n} jours' },
    en: { Guardar: 'Save', Borrar: 'Delete', 'Hace {n} días': '{n} days ago' },
  };

  it.each([
    { idioma: 'fr', texto: 'Guardar', esperado: 'Enregistrer' },
    // Missing in French: English, then the Spanish text itself.
    { idioma: 'fr', texto: 'Borrar', esperado: 'Delete' },
    { idioma: 'fr', texto: 'Copiar', esperado: 'Copiar' },
    // German has no table loaded here: English.
    { idioma: 'de', texto: 'Guardar', esperado: 'Save' },
    // Spanish never looks anything up.
    { idioma: 'es', texto: 'Guardar', esperado: 'Guardar' },
    // Only the table's own texts: not what every object inherits.
    { idioma: 'fr', texto: 'constructor', esperado: 'constructor' },
  ] as const)('in $idioma, "$texto" is "$esperado"', ({ idioma, texto, esperado }) => {
    fijarTablasCargadas(tablas);
    fijarIdioma(idioma);
    expect(t(texto)).toBe(esperado);
  });

  it('fills the placeholders of the translation', () => {
    fijarTablasCargadas(tablas);
    fijarIdioma('fr');
    expect(t('Hace {n} días', { n: 3 })).toBe('Il y a 3 jours');
  });
});

// "1 sessions", "1 files": a counted text takes the form the language's plural rule gives its number.
describe('plural', () => {
  afterEach(() => fijarIdioma('es'));
  it.each([
    { idioma: 'es', n: 1, texto: '1 sesión' },
    { idioma: 'es', n: 0, texto: '0 sesiones' },
    { idioma: 'es', n: 2, texto: '2 sesiones' },
    { idioma: 'en', n: 1, texto: '1 session' },
    { idioma: 'en', n: 3, texto: '3 sessions' },
    { idioma: 'de', n: 1, texto: '1 Sitzung' },
    { idioma: 'de', n: 12, texto: '12 Sitzungen' },
    // French counts 0 as one.
    { idioma: 'fr', n: 0, texto: '0 session' },
  ] as const)('$idioma, $n: $texto', async ({ idioma, n, texto }) => {
    fijarIdioma(idioma);
    await cargarTablas(idioma);
    expect(plural(n, t('{n} sesión', { n }), t('{n} sesiones', { n }))).toBe(texto);
  });
});

describe('rellenar', () => {
  it.each<{ texto: string; vars?: Record<string, string | number>; esperado: string }>([
    { texto: 'Hace {n} días', vars: { n: 4 }, esperado: 'Hace 4 días' },
    { texto: 'Sesión de {nombre}: {tiempo}', vars: { nombre: 'Celeste', tiempo: '1 h' }, esperado: 'Sesión de Celeste: 1 h' },
    { texto: '{a}{a} y {b_2}', vars: { a: 'x', b_2: 0 }, esperado: 'xx y 0' },
    // A placeholder without a value disappears and leaves both blanks.
    { texto: 'Hace {n} días', vars: undefined, esperado: 'Hace  días' },
    { texto: 'Hace {n} días', vars: { m: 1 }, esperado: 'Hace  días' },
    // A value is put in as it is, even when it looks like a placeholder.
    { texto: '{a} y {b}', vars: { a: '{b}', b: 'B' }, esperado: '{b} y B' },
    // Braces around anything but a name are plain text.
    { texto: '{ n } {n-1} {}', vars: { n: 1 }, esperado: '{ n } {n-1} {}' },
  ])('"$texto" with $vars is "$esperado"', ({ texto, vars, esperado }) => {
    expect(rellenar(texto, vars)).toBe(esperado);
  });
});

describe('fijarIdioma', () => {
  it('mirrors the language on the root element', () => {
    fijarIdioma('pt-BR');
    expect([idiomaActual(), document.documentElement.lang]).toEqual(['pt-BR', 'pt-BR']);
  });

  it('takes a stale code as English', () => {
    fijarIdioma('pt-PT' as never);
    expect(idiomaActual()).toBe('en');
  });
});

describe('cargarTablas', () => {
  it('loads the language and English once, and says whether anything was new', async () => {
    expect(await cargarTablas('it')).toBe(true);
    expect(await cargarTablas('it')).toBe(false);
    fijarIdioma('it');
    expect(t('Salir')).toBe('Esci');
    // Spanish has no table to load; English was loaded with Italian.
    expect(await cargarTablas('es')).toBe(false);
  });
});

function Saludo() {
  const t = useT();
  return <p>{t('Salir')}</p>;
}

describe('useT', () => {
  it('draws again when the language changes and when its table arrives', async () => {
    render(<Saludo />);
    expect(screen.getByText('Salir')).toBeTruthy();
    // German before its table: the English fallback is not loaded either, so Spanish shows.
    act(() => fijarIdioma('de'));
    expect(screen.getByText('Salir')).toBeTruthy();
    await act(() => cargarTablas('de'));
    expect(screen.getByText('Beenden')).toBeTruthy();
  });
});

describe('changing the language', () => {
  it('tells the native side the resolved language, once per change', async () => {
    const postMessage = vi.fn(() => Promise.resolve('{"ok":true}'));
    window.webkit = { messageHandlers: { zidivur: { postMessage } } };
    await iniciarIdioma('es');
    await cambiarIdioma('ru');
    await cambiarIdioma('ru');
    expect(postMessage.mock.calls).toEqual([['{"c":"idioma_cambiar","a":{"idioma":"ru"}}']]);
    expect(t('Salir')).toBe('Выход');
  });

  it('switches even when the native side cannot be told', async () => {
    await expect(cambiarIdioma('fr')).resolves.toBe('fr');
    expect(idiomaActual()).toBe('fr');
  });
});
