// Gamepads for the full-screen mode: which family a pad is, which glyph each action shows, which buttons
// confirm and go back, and a poll loop that runs only while someone can use a pad.
import { useEffect, useState } from 'react';

import { t } from '../i18n';

export type Familia = 'xbox' | 'playstation' | 'switch';
export type FamiliaActiva = Familia | 'teclado';
export type PreferenciaMando = 'auto' | 'teclado' | Familia | 'personalizado';
export type AccionMando = 'confirmar' | 'atras' | 'ficha' | 'buscar' | 'menu';

export interface MandoPersonal {
  estilo: Familia;
  intercambiar: boolean;
}

const PALABRAS_PLAYSTATION = ['054c', 'dualsense', 'dualshock', 'wireless controller', 'playstation', 'ps5', 'ps4'];
const PALABRAS_SWITCH = ['057e', 'pro controller', 'joy-con', 'nintendo', 'switch'];

export function familiaMando(id: string): Familia {
  const minusculas = id.toLowerCase();
  // PlayStation first: a pad named by both words is a PlayStation pad.
  if (PALABRAS_PLAYSTATION.some((p) => minusculas.includes(p))) return 'playstation';
  if (PALABRAS_SWITCH.some((p) => minusculas.includes(p))) return 'switch';
  return 'xbox';
}

export const NOMBRES_FAMILIA: Record<Familia, string> = { xbox: 'Xbox', playstation: 'PlayStation', switch: 'Switch' };

export const etiquetasPreferencia = (): Record<PreferenciaMando, string> => ({
  auto: t('Automático'),
  teclado: t('Teclado y ratón'),
  xbox: 'Xbox',
  playstation: 'PlayStation',
  switch: 'Switch',
  personalizado: t('Personalizado'),
});

// The custom pad as the shell last set it from the page settings.
let personal: MandoPersonal = { estilo: 'xbox', intercambiar: false };

export function fijarMandoPersonal(valor: Partial<MandoPersonal> | undefined): void {
  const estilo = valor?.estilo;
  personal = {
    estilo: estilo === 'playstation' || estilo === 'switch' ? estilo : 'xbox',
    intercambiar: valor?.intercambiar === true,
  };
}

export const mandoPersonal = (): MandoPersonal => personal;

export type Glifo = { tecla: string } | { texto: string; color: string; fondo: string };

const GLIFOS: Record<AccionMando, Partial<Record<Familia, Glifo>> & { xbox: Glifo }> = {
  confirmar: {
    xbox: { texto: 'A', color: '#07080f', fondo: '#2ee6a0' },
    playstation: { texto: '✕', color: '#5b8def', fondo: '#10131f' },
    switch: { texto: 'A', color: '#10131f', fondo: '#e8ecf6' },
  },
  atras: {
    xbox: { texto: 'B', color: '#07080f', fondo: '#ff4d5e' },
    playstation: { texto: '○', color: '#ff4d5e', fondo: '#10131f' },
    switch: { texto: 'B', color: '#10131f', fondo: '#e8ecf6' },
  },
  ficha: {
    xbox: { texto: 'X', color: '#07080f', fondo: '#3d9bff' },
    playstation: { texto: '□', color: '#ff5fb8', fondo: '#10131f' },
    switch: { texto: 'Y', color: '#10131f', fondo: '#e8ecf6' },
  },
  buscar: {
    xbox: { texto: 'Y', color: '#07080f', fondo: '#ffd23f' },
    playstation: { texto: '△', color: '#2ee6a0', fondo: '#10131f' },
    switch: { texto: 'X', color: '#10131f', fondo: '#e8ecf6' },
  },
  menu: {
    xbox: { texto: '☰', color: '#07080f', fondo: '#e8ecf6' },
    playstation: { texto: '☰', color: '#e8ecf6', fondo: '#10131f' },
    switch: { texto: '+', color: '#10131f', fondo: '#e8ecf6' },
  },
};

const TECLAS: Record<AccionMando, () => string> = {
  confirmar: () => t('Intro'),
  atras: () => 'Esc',
  ficha: () => 'I',
  buscar: () => 'F',
  menu: () => 'M',
};

export function glifo(accion: AccionMando, familia: FamiliaActiva | 'personalizado'): Glifo {
  if (familia === 'teclado') return { tecla: TECLAS[accion]() };
  let real: Familia;
  let efectiva = accion;
  if (familia === 'personalizado') {
    real = personal.estilo;
    if (personal.intercambiar && (accion === 'confirmar' || accion === 'atras'))
      efectiva = accion === 'confirmar' ? 'atras' : 'confirmar';
  } else {
    real = familia;
  }
  const fila = GLIFOS[efectiva];
  return fila[real] ?? fila.xbox;
}

// Indices of the standard gamepad mapping.
export function botonesMando(familia: Familia | 'personalizado'): { confirmar: number; atras: number } {
  if (familia === 'personalizado') {
    const base = botonesMando(personal.estilo);
    return personal.intercambiar ? { confirmar: base.atras, atras: base.confirmar } : base;
  }
  return familia === 'switch' ? { confirmar: 1, atras: 0 } : { confirmar: 0, atras: 1 };
}

export const pistaMovimiento = (familia: FamiliaActiva) =>
  familia === 'teclado' ? t('WASD, flechas o rueda del ratón para moverte') : t('Cruceta o palanca para moverte');

const mandosConectados = (): Gamepad[] =>
  [...(navigator.getGamepads?.() ?? [])].filter((m): m is Gamepad => m !== null && m.connected);

const enUso = (m: Gamepad) => m.buttons.some((b) => b.pressed) || m.axes.some((a) => Math.abs(a) > 0.5);

// The input family the screen should draw for a preference; "auto" follows what the user touched last.
export function useFamiliaActiva(preferencia: PreferenciaMando): FamiliaActiva | 'personalizado' {
  const [auto, setAuto] = useState<FamiliaActiva>('teclado');
  useEffect(() => {
    if (preferencia !== 'auto') return;
    const teclado = () => setAuto('teclado');
    const eventos = ['keydown', 'mousemove', 'mousedown'] as const;
    for (const e of eventos) window.addEventListener(e, teclado);
    const parar = bucleMandos(() => {
      const activo = mandosConectados().find(enUso);
      if (activo) setAuto(familiaMando(activo.id));
    });
    return () => {
      for (const e of eventos) window.removeEventListener(e, teclado);
      parar();
    };
  }, [preferencia]);
  return preferencia === 'auto' ? auto : preferencia;
}

// Calls `leer` once per frame while a pad is connected and the window has the focus; without the focus every
// 250 ms, so that a pad still wakes the page. Stops by itself when no pad is left; the result stops it for good.
export function bucleMandos(leer: () => void): () => void {
  let terminado = false;
  let marco: number | null = null;
  let espera: ReturnType<typeof setTimeout> | null = null;

  const cancelar = () => {
    if (marco !== null) cancelAnimationFrame(marco);
    if (espera !== null) clearTimeout(espera);
    marco = espera = null;
  };
  const vuelta = () => {
    marco = espera = null;
    if (terminado || mandosConectados().length === 0) return;
    leer();
    if (document.hasFocus()) marco = requestAnimationFrame(vuelta);
    else espera = setTimeout(vuelta, 250);
  };
  const arrancar = () => {
    if (terminado) return;
    cancelar();
    vuelta();
  };

  window.addEventListener('gamepadconnected', arrancar);
  window.addEventListener('focus', arrancar);
  arrancar();
  return () => {
    terminado = true;
    cancelar();
    window.removeEventListener('gamepadconnected', arrancar);
    window.removeEventListener('focus', arrancar);
  };
}
