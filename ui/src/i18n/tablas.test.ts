// Every text the page looks up has its seven translations, and no translation loses or invents a
// placeholder. Runs over the sources as they are, so a new t('…') without translations fails here.

import { readdirSync, readFileSync } from 'node:fs';
import { resolve } from 'node:path';

import { describe, expect, it } from 'vitest';

import { CODIGOS_CON_TABLA } from './idiomas';

const fuentes = import.meta.glob<string>(['/src/**/*.{ts,tsx}', '!/src/**/*.test.{ts,tsx}'], {
  query: '?raw',
  import: 'default',
  eager: true,
});

const tablas = Object.fromEntries(
  Object.entries(import.meta.glob<Record<string, string>>('./*.json', { import: 'default', eager: true })).map(
    ([ruta, tabla]) => [ruta.slice(2, -'.json'.length), tabla],
  ),
);

// t('…'), t("…"), t(`…`) without ${}, and aTraducir('…') for texts kept in tables and looked up later.
const LLAMADA =
  /(?<![\w$])(?:t|aTraducir)\(\s*(?:'((?:[^'\\\n]|\\[^])*)'|"((?:[^"\\\n]|\\[^])*)"|`((?:[^`\\$]|\\[^]|\$(?!\{))*)`)\s*[,)]/g;

function desescapar(literal: string): string {
  return literal.replace(/\\(u\{[0-9a-fA-F]+\}|u[0-9a-fA-F]{4}|x[0-9a-fA-F]{2}|\r\n|[^])/g, (_, e: string) => {
    if (e.startsWith('u{')) return String.fromCodePoint(parseInt(e.slice(2, -1), 16));
    if (e[0] === 'u' || e[0] === 'x') return e.length > 1 ? String.fromCharCode(parseInt(e.slice(1), 16)) : e;
    const simples: Record<string, string> = { n: '\n', t: '\t', r: '\r', b: '\b', f: '\f', v: '\v', '0': '\0', '\n': '', '\r\n': '' };
    return simples[e] ?? e;
  });
}

function textosDe(fuente: string): string[] {
  return [...fuente.matchAll(LLAMADA)].map((m) => desescapar(m[1] ?? m[2] ?? m[3]));
}

const marcadores = (s: string) => [...new Set(s.match(/\{[A-Za-z0-9_]+\}/g) ?? [])].sort().join(' ');

describe('textosDe', () => {
  it.each([
    { fuente: "t('Hace {n} días', { n })", textos: ['Hace {n} días'] },
    { fuente: 't("Mando conectado: {mando}")', textos: ['Mando conectado: {mando}'] },
    { fuente: 'const x = t(`Partida de «{nombre}»`);', textos: ['Partida de «{nombre}»'] },
    { fuente: "t('It\\'s \\u00e9 \\x41')", textos: ["It's é A"] },
    { fuente: "aTraducir('Oscuro'), t( 'Claro' )", textos: ['Oscuro', 'Claro'] },
    // Not lookups of a literal: a variable, a template with values, another function ending in t.
    { fuente: 't(texto); t(`Hola ${n}`); split(\'a\'); sort(\'b\'); $t(\'c\')', textos: [] },
  ])('finds $textos in $fuente', ({ fuente, textos }) => {
    expect(textosDe(fuente)).toEqual(textos);
  });
});

describe('the translation tables', () => {
  it('are the seven of the language list', () => {
    expect(Object.keys(tablas).sort()).toEqual([...CODIGOS_CON_TABLA].sort());
  });

  it('translate every text the page looks up', () => {
    const textos = new Set(Object.values(fuentes).flatMap(textosDe));
    expect(textos.size).toBeGreaterThan(0);
    const faltan = Object.fromEntries(
      Object.entries(tablas)
        .map(([codigo, tabla]) => [codigo, [...textos].filter((texto) => !Object.hasOwn(tabla, texto))] as const)
        .filter(([, lista]) => lista.length > 0),
    );
    expect(faltan).toEqual({});
  });

  it('translate every text the native side looks up', () => {
    // tr("…"), adjacent literals joined as the compiler joins them, in every folder of the program.
    const nativas = ['../../../src'].flatMap((carpeta) =>
      readdirSync(resolve(__dirname, carpeta), { recursive: true, encoding: 'utf8' })
        .filter((f) => /\.(cpp|h)$/.test(f))
        .map((f) => readFileSync(resolve(__dirname, carpeta, f), 'utf8')),
    );
    const textos = new Set<string>();
    for (const fuente of nativas)
      for (const m of fuente.matchAll(/(?<![\w:])tr\(((?:\s*"(?:[^"\\\n]|\\.)*")+)\s*\)/g))
        textos.add(desescapar([...m[1].matchAll(/"((?:[^"\\\n]|\\.)*)"/g)].map((p) => p[1]).join('')));
    expect(textos.size).toBeGreaterThan(50);
    const faltan = Object.fromEntries(
      Object.entries(tablas)
        .map(([codigo, tabla]) => [codigo, [...textos].filter((texto) => !Object.hasOwn(tabla, texto))] as const)
        .filter(([, lista]) => lista.length > 0),
    );
    expect(faltan).toEqual({});
  });

  it('have the same keys', () => {
    const todas = new Set(Object.values(tablas).flatMap((tabla) => Object.keys(tabla)));
    const faltan = Object.fromEntries(
      Object.entries(tablas)
        .map(([codigo, tabla]) => [codigo, [...todas].filter((clave) => !Object.hasOwn(tabla, clave))] as const)
        .filter(([, lista]) => lista.length > 0),
    );
    expect(faltan).toEqual({});
  });

  it('agree with each key on its placeholders, and translate nothing as empty', () => {
    const desacuerdos: string[] = [];
    for (const [codigo, tabla] of Object.entries(tablas))
      for (const [clave, valor] of Object.entries(tabla))
        if (!valor || marcadores(valor) !== marcadores(clave)) desacuerdos.push(`${codigo}: «${clave}» → «${valor}»`);
    expect(desacuerdos).toEqual([]);
  });
});
