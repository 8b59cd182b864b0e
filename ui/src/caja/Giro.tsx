import { useEffect, useRef, type CSSProperties } from 'react';

import type { JuegoDecorado } from '../biblioteca/listado';
import Portada from '../widgets/Portada';
import {
  ANCHO_FICHA,
  CURVA_GIRO,
  desplazamientoDeTransform,
  desplazamientoFinal,
  fichaBajoCentro,
  FICHAS,
  GIRO_MS,
  HUECO_FICHA,
  PASO,
  RAREZAS,
  RESULTADO_MS,
  type Elegido,
} from './reglas';

const ALTO_FICHA = 196;

function Ficha({ ficha, indice }: { ficha: Elegido<JuegoDecorado>; indice: number }) {
  const color = RAREZAS[ficha.grupo].color;
  return (
    <div
      data-ficha={indice}
      className="relative shrink-0 overflow-hidden rounded-lg bg-panel"
      style={{ width: ANCHO_FICHA, height: ALTO_FICHA, outline: `2px solid ${color}`, outlineOffset: -2 }}
    >
      <Portada juego={ficha.juego} conNombre className="size-full" />
      <span aria-hidden className="absolute inset-x-0 bottom-0 h-1" style={{ background: color }} />
    </div>
  );
}

export interface PropsGiro {
  fichas: readonly Elegido<JuegoDecorado>[];
  // Where tile 52 stops, in px off the middle of its step.
  ajuste: number;
  alPasarFicha(): void;
  alTerminar(): void;
}

// The strip moves by a CSS transition, which the engine runs on its own; each animation frame reads where it
// really is (its computed transform) to tell which tile is under the centre line, so the ticks follow what the
// user sees even when frames come late.
export default function Giro({ fichas, ajuste, alPasarFicha, alTerminar }: PropsGiro) {
  const ventana = useRef<HTMLDivElement>(null);
  const tira = useRef<HTMLDivElement>(null);
  const avisos = useRef({ alPasarFicha, alTerminar });
  avisos.current = { alPasarFicha, alTerminar };

  useEffect(() => {
    const v = ventana.current;
    const c = tira.current;
    if (!v || !c) return;
    const ancho = v.clientWidth;
    const leer = () => desplazamientoDeTransform(getComputedStyle(c).transform);
    let bajoCentro = fichaBajoCentro(leer(), ancho);
    let cuadro = 0;
    let plazo: ReturnType<typeof setTimeout> | undefined;

    const mirar = () => {
      const ficha = fichaBajoCentro(leer(), ancho);
      if (ficha !== bajoCentro) {
        bajoCentro = ficha;
        avisos.current.alPasarFicha();
      }
      cuadro = requestAnimationFrame(mirar);
    };

    cuadro = requestAnimationFrame(() => {
      // The resting place is read before the target is set, so the engine has a start to move from instead of
      // drawing the strip at its end at once. Light mode switches transitions off for the page, not for the strip:
      // without its movement the box would be a seven-second wait.
      leer();
      c.style.setProperty('transition', `transform ${GIRO_MS}ms ${CURVA_GIRO}`, 'important');
      c.style.transform = `translateX(${desplazamientoFinal(ancho, ajuste)}px)`;
      plazo = setTimeout(() => avisos.current.alTerminar(), RESULTADO_MS);
      cuadro = requestAnimationFrame(mirar);
    });
    return () => {
      cancelAnimationFrame(cuadro);
      clearTimeout(plazo);
    };
  }, [ajuste]);

  return (
    <div ref={ventana} data-prueba="ventana-suerte" className="relative overflow-hidden rounded-xl bg-black/30 py-3">
      <div
        ref={tira}
        data-prueba="cinta-suerte"
        className="cinta-suerte flex"
        style={{ gap: HUECO_FICHA, width: FICHAS * PASO } as CSSProperties}
      >
        {fichas.map((f, i) => (
          <Ficha key={i} ficha={f} indice={i} />
        ))}
      </div>
      <span
        aria-hidden
        data-prueba="centro-suerte"
        className="pointer-events-none absolute inset-y-0 left-1/2 w-0.5 -translate-x-1/2 bg-amarillo"
        style={{ boxShadow: '0 0 12px #ffd23f' }}
      />
    </div>
  );
}
