// The on-screen keyboard for the search: driven by the pad like the grid, typed into directly from a keyboard.
import { useEffect, useRef, useState, type RefObject } from 'react';

import { t } from '../i18n';
import { Pie, type FamiliaVista } from './comun';
import type { Accion } from './entrada';
import { ABAJO, CURSOR_INICIAL, escribir, FILAS_TECLADO, moverCursor, teclaEn, type Cursor, type TeclaEspecial } from './teclado';

// What an open layer over the grid hears first: every action, and keys before they become actions.
export interface Capa {
  accion(a: Accion): void;
  tecla?(e: KeyboardEvent): boolean;
}

interface Props {
  texto: string;
  familia: FamiliaVista;
  capa: RefObject<Capa | null>;
  alCambiar(texto: string): void;
  alCerrar(): void;
}

const NOMBRES: Record<TeclaEspecial, () => string> = {
  espacio: () => t('Espacio'),
  borrar: () => t('Borrar'),
  listo: () => t('Listo'),
};

export default function Teclado({ texto, familia, capa, alCambiar, alCerrar }: Props) {
  const [cursor, setCursor] = useState<Cursor>(CURSOR_INICIAL);
  const actual = useRef({ texto, cursor });
  actual.current = { texto, cursor };

  const pulsar = (tecla: string | TeclaEspecial) => {
    if (tecla === 'listo') return alCerrar();
    alCambiar(escribir(actual.current.texto, tecla));
  };

  useEffect(() => {
    capa.current = {
      accion(a) {
        if (a === 'a') pulsar(teclaEn(actual.current.cursor));
        else if (a === 'x') pulsar('borrar');
        else if (a === 'y') pulsar('espacio');
        else if (a === 'b' || a === 'menu') alCerrar();
        else setCursor((c) => moverCursor(c, a));
      },
      tecla(e) {
        if (e.key === 'Enter' || e.key === 'Escape') {
          alCerrar();
          return true;
        }
        if (e.key === 'Backspace') {
          pulsar('borrar');
          return true;
        }
        if ([...e.key].length === 1 && !e.ctrlKey && !e.altKey) {
          const s = actual.current.texto;
          if (!(e.key === ' ' && s === '')) alCambiar(s + e.key);
          return true;
        }
        return false;
      },
    };
    return () => {
      capa.current = null;
    };
  });

  const clase = (sel: boolean) =>
    `grid h-12 place-items-center rounded-lg text-lg font-bold transition-colors ${
      sel ? 'bg-amarillo text-fondo shadow-[0_0_18px_#ffd23f80]' : 'bg-white/8 text-texto hover:bg-white/15'
    }`;
  const elegir = (c: Cursor) => {
    setCursor(c);
    pulsar(teclaEn(c));
  };

  const pie =
    familia === 'teclado'
      ? [{ accion: 'atras' as const, texto: t('Listo'), alPulsar: alCerrar }]
      : [
          { accion: 'confirmar' as const, texto: t('Escribir'), alPulsar: () => pulsar(teclaEn(cursor)) },
          { accion: 'ficha' as const, texto: t('Borrar'), alPulsar: () => pulsar('borrar') },
          { accion: 'buscar' as const, texto: t('Espacio'), alPulsar: () => pulsar('espacio') },
          { accion: 'atras' as const, texto: t('Listo'), alPulsar: alCerrar },
        ];

  return (
    <div className="absolute inset-0 z-30 grid place-items-center bg-black/55" data-capa="teclado" onMouseDown={(e) => e.target === e.currentTarget && alCerrar()}>
      <div role="dialog" aria-label={t('Buscar')} className="cristal-fuerte aparecer w-[760px] max-w-[94vw] rounded-2xl p-6">
        <div className="mb-5 flex h-14 items-center rounded-xl bg-black/40 px-4 text-2xl font-semibold" data-prueba="busqueda">
          {texto ? (
            <span className="whitespace-pre">{texto}</span>
          ) : (
            <span className="text-tenue">{t('Escribe el nombre del juego')}</span>
          )}
          <span className="pulso ml-0.5 h-7 w-0.5 bg-amarillo" />
        </div>
        <div className="grid grid-cols-10 gap-2">
          {FILAS_TECLADO.map((fila, f) =>
            fila.map((c, i) => (
              <button key={`${f}-${i}`} type="button" className={clase(cursor.fila === f && cursor.col === i)} onClick={() => elegir({ fila: f, col: i })}>
                {c}
              </button>
            )),
          )}
          {ABAJO.map((k, i) => (
            <button
              key={k.tecla}
              type="button"
              style={{ gridColumn: `span ${k.ancho}` }}
              className={clase(cursor.fila === FILAS_TECLADO.length && cursor.col === i)}
              onClick={() => elegir({ fila: FILAS_TECLADO.length, col: i })}
            >
              {NOMBRES[k.tecla]()}
            </button>
          ))}
        </div>
        <div className="mt-5 flex justify-end">
          <Pie entradas={pie} familia={familia} />
        </div>
      </div>
    </div>
  );
}
