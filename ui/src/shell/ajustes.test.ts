import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

import { instalarComandos, quitarPuente } from '../api/pruebas';
import { AJUSTES_POR_DEFECTO, ajustesActuales, aplicarAjustes, cambiarAjustes, CLAVE_AJUSTES, leerAjustes, olvidarAjustes } from './ajustes';

const raiz = document.documentElement;

beforeEach(() => {
  localStorage.clear();
  olvidarAjustes();
  delete raiz.dataset.tema;
  raiz.classList.remove('sin-efectos');
});
afterEach(() => {
  quitarPuente();
  vi.restoreAllMocks();
});

describe('reading', () => {
  it.each([
    { caso: 'nothing stored', guardado: null, tema: 'corvalen' },
    { caso: 'a theme that exists', guardado: '{"tema":"bosque"}', tema: 'bosque' },
    { caso: 'a theme that no longer exists', guardado: '{"tema":"vaporwave"}', tema: 'corvalen' },
    { caso: 'a theme that is not a text', guardado: '{"tema":7}', tema: 'corvalen' },
    { caso: 'a broken entry', guardado: '{"tema":"bosque"', tema: 'corvalen' },
    { caso: 'an entry that is not an object', guardado: '["bosque"]', tema: 'corvalen' },
  ])('with $caso the page shows the $tema theme', ({ guardado, tema }) => {
    if (guardado !== null) localStorage.setItem(CLAVE_AJUSTES, guardado);
    aplicarAjustes(leerAjustes());
    expect(raiz.dataset.tema).toBe(tema);
  });

  it('merges the stored object over the defaults and keeps keys it does not know', () => {
    localStorage.setItem(CLAVE_AJUSTES, '{"ligero":true,"ocultarConsolas":false,"deOtraVersion":[1]}');
    expect(leerAjustes()).toEqual({ ...AJUSTES_POR_DEFECTO, ligero: true, ocultarConsolas: false, deOtraVersion: [1] });
  });

  it.each([
    { clave: 'menuOculto', valor: 5 },
    { clave: 'ordenTiendas', valor: 'steam' },
    { clave: 'tiendasOcultas', valor: [1, 2] },
    { clave: 'ordenPersonajes', valor: { 'steam:1': 'a' } },
    { clave: 'mandoPersonal', valor: { estilo: 'sega' } },
    { clave: 'mando', valor: 'volante' },
    { clave: 'ligero', valor: 'sí' },
    { clave: 'idioma', valor: null },
    { clave: 'sonidos', valor: 'no' },
    { clave: 'qorsArriba', valor: 1 },
    { clave: 'velocidadMb', valor: 'true' },
    { clave: 'playQor', valor: true },
    { clave: 'playQor', valor: { todos: 'sí' } },
    { clave: 'playQor', valor: { orden: 'fecha' } },
    { clave: 'playQor', valor: { porTiendas: 0 } },
    { clave: 'playQor', valor: { filasOrden: 'continuar' } },
    { clave: 'playQor', valor: { apartadosOcultos: [1] } },
  ])('a stored $clave that does not fit ($valor) falls back to its default, the rest stays', ({ clave, valor }) => {
    localStorage.setItem(CLAVE_AJUSTES, JSON.stringify({ ocultarConsolas: false, deOtraVersion: 1, [clave]: valor }));
    expect(leerAjustes()).toEqual({ ...AJUSTES_POR_DEFECTO, ocultarConsolas: false, deOtraVersion: 1 });
  });

  it('keeps a Play Qor object whose members fit, lists left as none included', () => {
    const playQor = { todos: true, orden: 'horas', porTiendas: false, filasOrden: ['jugados'], filasOcultas: null, apartadosOrden: null };
    localStorage.setItem(CLAVE_AJUSTES, JSON.stringify({ playQor }));
    expect(leerAjustes().playQor).toEqual(playQor);
  });

  it.each([
    { ligero: true, clase: true },
    { ligero: false, clase: false },
  ])('light mode $ligero sets sin-efectos: $clase', ({ ligero, clase }) => {
    raiz.classList.add('sin-efectos');
    aplicarAjustes({ ...AJUSTES_POR_DEFECTO, ligero });
    expect(raiz.classList.contains('sin-efectos')).toBe(clase);
  });
});

describe('changing', () => {
  it('merges the part, stores the whole, applies it and sends it whole', async () => {
    localStorage.setItem(CLAVE_AJUSTES, '{"idioma":"de"}');
    const llamadas = instalarComandos({ configuracion_interfaz: () => null });

    cambiarAjustes({ tema: 'neon', ligero: true });

    const esperado = { ...AJUSTES_POR_DEFECTO, idioma: 'de', tema: 'neon', ligero: true };
    expect(JSON.parse(localStorage.getItem(CLAVE_AJUSTES)!)).toEqual(esperado);
    expect(ajustesActuales()).toEqual(esperado);
    expect(raiz.dataset.tema).toBe('neon');
    expect(raiz.classList.contains('sin-efectos')).toBe(true);
    await vi.waitFor(() => expect(llamadas).toEqual([{ c: 'configuracion_interfaz', a: { ajustes: esperado } }]));
  });

  it('keeps the change in memory when storage refuses it, and a failed send changes nothing', async () => {
    instalarComandos({}); // every command fails
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('QuotaExceededError');
    });

    expect(() => cambiarAjustes({ tema: 'claro' })).not.toThrow();

    expect(ajustesActuales().tema).toBe('claro');
    expect(raiz.dataset.tema).toBe('claro');
  });
});
