// The graphics panel's rules: pending changes, chips, the tab's groups and how much of the grid fits, the
// dialog's search.
import { describe, expect, it } from 'vitest';

import {
  agruparPorGrupo,
  ajustarRejilla,
  cambiarPendiente,
  chipsGraficos,
  elementosRejilla,
  filtrarAjustes,
  gruposPestana,
  leerRespuesta,
  textoEscalado,
  valorMostrado,
  type Ajuste,
} from './reglas';

const ajuste = (clave: string, parte: Partial<Ajuste> = {}): Ajuste => ({
  clave,
  nombre: clave,
  grupo: 'Calidad',
  tipo: 'lista',
  valor: '1',
  opciones: [['0', 'Bajo'], ['1', 'Medio']],
  min: null,
  max: null,
  paso: null,
  principal: false,
  pantalla: false,
  interno: false,
  ...parte,
});

describe('pending changes', () => {
  it('drops a change set back to the stored value', () => {
    const a = ajuste('sg.ShadowQuality');
    let p = cambiarPendiente({}, a, '0');
    expect(p).toEqual({ 'sg.ShadowQuality': '0' });
    expect(valorMostrado(a, p)).toBe('0');
    p = cambiarPendiente(p, a, '1');
    expect(p).toEqual({});
    expect(valorMostrado(a, p)).toBe('1');
  });

  it('takes no empty or non-finite number as a change', () => {
    const a = ajuste('sg.ResolutionQuality', { tipo: 'numero', valor: '100', opciones: [] });
    const antes = { 'sg.ResolutionQuality': '80' };
    for (const v of ['', ' ', 'NaN', 'nan', 'Infinity', '-inf', '1e999', '0x10', '1,5'])
      expect(cambiarPendiente(antes, a, v), v).toEqual({});
    for (const v of ['75.5', '-1', '.5', '1e2']) expect(cambiarPendiente({}, a, v), v).toEqual({ 'sg.ResolutionQuality': v });
    // A list keeps its values as they are: an empty one may be a choice of its own.
    expect(cambiarPendiente({}, ajuste('@calidad', { opciones: [['', 'Personalizada']] }), '')).toEqual({ '@calidad': '' });
  });
});

describe('chips', () => {
  it('names the preset in its colour and shows only what is known', () => {
    const chips = chipsGraficos({
      motor: 'Unreal Engine',
      origen: '/x',
      calidad: 'alto',
      resolucion: '2560x1440',
      escala_render: 67,
      pantalla: 'sin bordes',
      escalado: 'DLSS (calidad)',
      limite_fps: 0,
      vsync: false,
      trazado_rayos: false,
    });
    expect(chips.map((c) => c.clave)).toEqual(['calidad', 'resolucion', 'pantalla', 'escalado', 'vsync']);
    expect(chips[0].valor).toEqual({ texto: 'Alto', color: '#ffd23f' });
    expect(chips[1].texto).toBe('2560x1440 · 67%');
    expect(chips[2].texto).toBe('Ventana sin bordes');
    expect(chipsGraficos({ motor: 'm', origen: 'o', resolucion: '1920x1080', escala_render: 100 })[0].texto).toBe('1920x1080');
    expect(chipsGraficos({ motor: 'm', origen: 'o', limite_fps: 144, trazado_rayos: true }).map((c) => c.texto)).toEqual([
      'Trazado de rayos',
      'Límite: 144 FPS',
    ]);
  });
  it('translates only whole mode words', () => {
    expect(textoEscalado('FSR (ultra rendimiento)')).toBe('FSR (ultra rendimiento)');
    expect(textoEscalado('calidades')).toBe('calidades');
  });
});

describe('the tab grid', () => {
  const ajustes = [
    ajuste('@resolucion', { pantalla: true, principal: true }),
    ajuste('bOtro', { pantalla: true }),
    ajuste('VSync', { pantalla: true, principal: true }),
    ajuste('interno', { interno: true }),
    ajuste('sg.A'),
    ajuste('@calidad', { principal: true }),
  ];

  it('puts main settings first in each group and leaves internal ones out', () => {
    const grupos = gruposPestana(ajustes);
    expect(grupos.map((g) => [g.titulo, g.ajustes.map((a) => a.clave)])).toEqual([
      ['Pantalla', ['@resolucion', 'VSync', 'bOtro']],
      ['Calidad y efectos', ['@calidad', 'sg.A']],
    ]);
    expect(gruposPestana([ajuste('x', { pantalla: true })]).map((g) => g.titulo)).toEqual(['Pantalla']);
  });

  it('hides from the end, never the first five, and never leaves a title last', () => {
    const elementos = elementosRejilla(gruposPestana(ajustes));
    expect(elementos).toHaveLength(7);
    expect(ajustarRejilla(elementos, () => false)).toEqual({ visibles: 7, ocultos: 0 });
    expect(ajustarRejilla(elementos, () => true)).toEqual({ visibles: 4, ocultos: 2 });
    expect(ajustarRejilla(elementos, (k) => k > 6)).toEqual({ visibles: 6, ocultos: 1 });
    expect(ajustarRejilla(elementos.slice(0, 3), () => true)).toEqual({ visibles: 3, ocultos: 0 });
  });
});

describe('the dialog', () => {
  it('searches names and keys and groups by group', () => {
    const lista = [ajuste('sg.ShadowQuality', { nombre: 'Sombras' }), ajuste('FrameRateLimit', { nombre: 'Límite de FPS', grupo: 'Pantalla' })];
    expect(filtrarAjustes(lista, '  SOMB ').map((a) => a.clave)).toEqual(['sg.ShadowQuality']);
    expect(filtrarAjustes(lista, 'framerate').map((a) => a.clave)).toEqual(['FrameRateLimit']);
    expect(filtrarAjustes(lista, '   ')).toHaveLength(2);
    expect(agruparPorGrupo(lista).map((g) => g.titulo)).toEqual(['Calidad', 'Pantalla']);
  });

  it('reads only answers of the right shape', () => {
    expect(leerRespuesta(null)).toBeNull();
    expect(leerRespuesta({ graficos: { motor: 'x' }, ajustes: [] })).toBeNull();
    const r = leerRespuesta({ graficos: { motor: 'x', origen: '/o' }, ajustes: [ajuste('a'), { clave: 1 }], copia: true });
    expect(r?.ajustes.map((a) => a.clave)).toEqual(['a']);
    expect(r?.copia).toBe(true);
  });
});
