import { describe, expect, it } from 'vitest';

import { CODIGOS, localeDe, preguntarChinoTradicional, resolverIdioma } from './idiomas';

describe('resolverIdioma', () => {
  it.each([
    // Automatic: the system's language, by prefix, then by primary subtag, then English.
    { ajuste: 'auto', sistema: 'pt-PT', idioma: 'pt-BR' },
    { ajuste: 'auto', sistema: 'pt-br', idioma: 'pt-BR' },
    { ajuste: 'auto', sistema: 'es-MX', idioma: 'es' },
    { ajuste: 'auto', sistema: 'ja-JP', idioma: 'en' },
    { ajuste: 'auto', sistema: 'zh-TW', idioma: 'zh-CN' },
    { ajuste: 'auto', sistema: 'zh-Hant-HK', idioma: 'zh-CN' },
    { ajuste: 'auto', sistema: 'de', idioma: 'de' },
    { ajuste: 'auto', sistema: 'fr-CA', idioma: 'fr' },
    { ajuste: 'auto', sistema: 'ru-RU', idioma: 'ru' },
    { ajuste: 'auto', sistema: 'it-CH', idioma: 'it' },
    { ajuste: 'auto', sistema: 'en-GB', idioma: 'en' },
    // A stored choice wins over the system.
    { ajuste: 'fr', sistema: 'ja-JP', idioma: 'fr' },
    { ajuste: 'es', sistema: 'en-US', idioma: 'es' },
    { ajuste: 'zh-CN', sistema: 'en-US', idioma: 'zh-CN' },
    // Anything else is not a choice: the system decides.
    { ajuste: 'pt-PT', sistema: 'de-AT', idioma: 'de' },
    { ajuste: 'zh-cn', sistema: 'de-AT', idioma: 'de' },
    { ajuste: null, sistema: 'it-IT', idioma: 'it' },
    { ajuste: undefined, sistema: 'ko-KR', idioma: 'en' },
  ])('setting $ajuste on a $sistema system gives $idioma', ({ ajuste, sistema, idioma }) => {
    expect(resolverIdioma(ajuste, sistema)).toBe(idioma);
  });

  it('follows the browser when no system tag is given', () => {
    expect(CODIGOS).toContain(resolverIdioma('auto'));
  });
});

describe('preguntarChinoTradicional', () => {
  it.each([
    { ajuste: 'auto', sistema: 'zh-TW', pregunta: true },
    { ajuste: 'auto', sistema: 'zh-hk', pregunta: true },
    { ajuste: 'auto', sistema: 'zh-MO', pregunta: true },
    { ajuste: 'auto', sistema: 'zh-Hant', pregunta: true },
    { ajuste: 'auto', sistema: 'zh-Hant-TW', pregunta: true },
    { ajuste: 'auto', sistema: 'zh-TW-x-mi', pregunta: true },
    // Once the user has chosen, never again.
    { ajuste: 'en', sistema: 'zh-TW', pregunta: false },
    { ajuste: 'zh-CN', sistema: 'zh-TW', pregunta: false },
    { ajuste: 'auto', sistema: 'zh-CN', pregunta: false },
    { ajuste: 'auto', sistema: 'zh', pregunta: false },
    { ajuste: 'auto', sistema: 'zh-twx', pregunta: false },
    { ajuste: 'auto', sistema: 'en-TW', pregunta: false },
  ])('setting $ajuste on a $sistema system: $pregunta', ({ ajuste, sistema, pregunta }) => {
    expect(preguntarChinoTradicional(ajuste, sistema)).toBe(pregunta);
  });
});

it.each([
  { idioma: 'es', locale: 'es-ES' },
  { idioma: 'en', locale: 'en-US' },
  { idioma: 'pt-BR', locale: 'pt-BR' },
  { idioma: 'zh-CN', locale: 'zh-CN' },
] as const)('numbers in $idioma follow $locale', ({ idioma, locale }) => {
  expect(localeDe(idioma)).toBe(locale);
});
