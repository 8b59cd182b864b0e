import { describe, expect, it } from 'vitest';

import { versionVisible } from '../api/formato';
import { compararVersiones, notasNuevas, ordenVersion } from './versiones';

describe('ordenVersion', () => {
  it.each([
    { version: '26.11.beta3', orden: [26, 11, 0, 3] },
    // The shown form of a beta is one patch behind the real one, except at patch 0.
    { version: '26.11.2.beta3', orden: [26, 11, 3, 3] },
    { version: '26.11.0.beta3', orden: [26, 11, 0, 3] },
    { version: '26.11.3-beta.3', orden: [26, 11, 3, 3] },
    { version: '26.11.3', orden: [26, 11, 3, Infinity] },
    { version: ' 26.11.3 ', orden: [26, 11, 3, Infinity] },
    { version: '26.11', orden: null },
    { version: 'v26.11.3', orden: null },
    { version: '26.11.3-rc.1', orden: null },
    { version: '26.11.0.preview2', orden: null },
    { version: '26.11.3-beta.', orden: null },
    { version: '', orden: null },
  ])('reads "$version" as $orden', ({ version, orden }) => {
    expect(ordenVersion(version)).toEqual(orden);
  });
});

describe('compararVersiones', () => {
  it.each([
    // A release is newer than every beta of its patch.
    { a: '26.11.0', b: '26.11.0-beta.9', signo: 1 },
    { a: '26.11.0-beta.10', b: '26.11.0-beta.9', signo: 1 },
    { a: '26.11.0-beta.6', b: '26.11.0-beta.6', signo: 0 },
    { a: '26.11.0-beta.6', b: '26.11.1', signo: -1 },
    // Numbers, not texts: 10 comes after 9.
    { a: '26.10.0', b: '26.9.5', signo: 1 },
    { a: '27.0.0-beta.1', b: '26.99.99', signo: 1 },
    // The same beta in its shown form and in its real form.
    { a: '26.11.2.beta3', b: '26.11.3-beta.3', signo: 0 },
    { a: '26.11.beta4', b: '26.11.0-beta.3', signo: 1 },
  ])('$a against $b: $signo', ({ a, b, signo }) => {
    expect(compararVersiones(a, b)).toBe(signo);
    expect(compararVersiones(b, a)).toBe(signo === 0 ? 0 : -signo);
  });

  it.each(['26.11', 'desarrollo'])('cannot order "%s"', (raro) => {
    expect(compararVersiones(raro, '26.11.0')).toBeNull();
    expect(compararVersiones('26.11.0', raro)).toBeNull();
  });
});

describe('notasNuevas', () => {
  const DOS_BETAS = '## 26.11.0-beta.6\n- Copias más rápidas\n- Menos memoria\n\n## 26.11.0-beta.5\n- Arreglos';

  it.each([
    {
      caso: 'two betas at the older one: only the newer block',
      notas: DOS_BETAS,
      actual: '26.11.0-beta.5',
      bloques: [{ version: '26.11.0-beta.6', texto: '- Copias más rápidas\n- Menos memoria' }],
    },
    {
      caso: 'two betas from an older release: both, in their order',
      notas: DOS_BETAS,
      actual: '26.10.4',
      bloques: [
        { version: '26.11.0-beta.6', texto: '- Copias más rápidas\n- Menos memoria' },
        { version: '26.11.0-beta.5', texto: '- Arreglos' },
      ],
    },
    { caso: 'running the newest: nothing', notas: DOS_BETAS, actual: '26.11.0-beta.6', bloques: [] },
    {
      caso: 'no headings: the whole text, line breaks kept',
      notas: 'Primera línea\nSegunda línea\n',
      actual: '26.11.0-beta.5',
      bloques: [{ version: null, texto: 'Primera línea\nSegunda línea' }],
    },
    { caso: 'empty notes: nothing', notas: '', actual: '26.11.0', bloques: [] },
    { caso: 'blank notes: nothing', notas: ' \n\n ', actual: '26.11.0', bloques: [] },
    {
      caso: 'an unreadable heading is kept, a heading without text is not',
      notas: '## Próximamente\nMás cosas\n## 26.12.0\n\n## 26.11.1\nVieja',
      actual: '26.11.1',
      bloques: [{ version: 'Próximamente', texto: 'Más cosas' }],
    },
    {
      caso: 'an unreadable running version keeps every block',
      notas: DOS_BETAS,
      actual: 'desarrollo',
      bloques: [
        { version: '26.11.0-beta.6', texto: '- Copias más rápidas\n- Menos memoria' },
        { version: '26.11.0-beta.5', texto: '- Arreglos' },
      ],
    },
    {
      caso: 'only "## " cuts: deeper headings stay inside their block, blanks after ## go',
      notas: '##   26.11.1\n### Novedades\nUna\r\n## 26.11.0\nOtra',
      actual: '26.11.0',
      bloques: [{ version: '26.11.1', texto: '### Novedades\nUna' }],
    },
    {
      caso: 'text before the first heading belongs to no version and is kept',
      notas: 'Gracias por probar las betas\n## 26.11.0-beta.6\nNueva',
      actual: '26.11.0-beta.6',
      bloques: [{ version: null, texto: 'Gracias por probar las betas' }],
    },
  ])('$caso', ({ notas, actual, bloques }) => {
    expect(notasNuevas(notas, actual)).toEqual(bloques);
  });
});

// The shown form lives with the other formats; these are the cases the update notice leans on.
it.each([
  { version: '26.11.0-beta.6', texto: '26.11.0.preview2' },
  { version: '26.11.5-beta.2', texto: '26.11.4.preview2' },
  { version: '26.11.0', texto: '26.11.0.preview2' },
  { version: '26.99.0-beta.1', texto: '26.99.0.preview2' },
  { version: '26.11.0-beta.x', texto: '26.11.0-beta.x' },
])('"$version" is shown as "$texto"', ({ version, texto }) => {
  expect(versionVisible(version)).toBe(texto);
});
