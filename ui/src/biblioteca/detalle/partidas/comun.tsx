// What the pieces of the saves panel share: the action runner's face (busy key, open confirmation), the small
// switch and the inline question with its answers.
import { createContext, useContext, useEffect, useRef, type ReactNode } from 'react';

import type { EstadoHuecos, Ubicacion } from '../../../rozovaz/reglas_partidas';
import type { JuegoDecorado } from '../../listado';
import Cargando from '../../../widgets/Cargando';

// What an action shows when it ends well: the text and its colour.
export type Resultado = readonly [texto: string, color: string] | null;

export interface Panel {
  juego: JuegoDecorado;
  jugando: boolean;
  ubicaciones: Ubicacion[];
  huecos: EstadoHuecos | null;
  // The key of the action that runs, or null.
  ocupado: string | null;
  // The open confirmation ("restaurar:<archivo>", "hueco:<n>", …), or null.
  confirmando: string | null;
  confirmar(clave: string | null): void;
  // Runs one action: marks it busy, closes the question, calls, then shows its result or the failure, and
  // reloads the saves and slots after a success.
  ejecutar(clave: string, llamada: () => Promise<Resultado>): Promise<void>;
  recargar(): void;
}

export const ContextoPanel = createContext<Panel | null>(null);

export function usePanel(): Panel {
  const p = useContext(ContextoPanel);
  if (!p) throw new Error('usePanel fuera del panel de partidas');
  return p;
}

export function Interruptor({
  activo,
  alCambiar,
  texto,
  title,
  color = '#2ee6a0',
  disabled,
}: {
  activo: boolean;
  alCambiar(nuevo: boolean): void;
  texto: ReactNode;
  title?: string;
  color?: string;
  disabled?: boolean;
}) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={activo}
      title={title}
      disabled={disabled}
      onClick={(e) => {
        e.stopPropagation();
        alCambiar(!activo);
      }}
      className="inline-flex shrink-0 items-center gap-1.5 rounded-full px-1 py-0.5 text-xs font-semibold disabled:opacity-50"
      style={{ color: activo ? color : '#8a93b2' }}
    >
      <span className="relative inline-block h-4 w-7 rounded-full transition" style={{ background: activo ? color : 'rgb(255 255 255 / 0.15)' }}>
        <span className={`absolute top-0.5 size-3 rounded-full bg-white transition-all ${activo ? 'left-3.5' : 'left-0.5'}`} />
      </span>
      {texto}
    </button>
  );
}

// A question under the element it is about, with its answers as buttons.
export function Pregunta({ texto, detalles = [], children }: { texto: string; detalles?: string[]; children: ReactNode }) {
  // A question opened on the last rows of a long list would appear below the panel's visible part: it comes
  // into view as it opens.
  const caja = useRef<HTMLDivElement>(null);
  useEffect(() => caja.current?.scrollIntoView?.({ block: 'nearest', behavior: 'smooth' }), []);
  return (
    <div ref={caja} role="group" aria-label={texto} className="fundido mt-2 rounded-lg border border-white/10 bg-black/30 p-2.5 text-sm">
      <p className="font-semibold">{texto}</p>
      {detalles.map((d) => (
        <p key={d} className="mt-1 text-xs text-amarillo">
          {d}
        </p>
      ))}
      <div className="mt-2 flex flex-wrap gap-2">{children}</div>
    </div>
  );
}

export function Respuesta({ color = '#8a93b2', onClick, children, title }: { color?: string; onClick(): void; children: ReactNode; title?: string }) {
  return (
    <button
      type="button"
      title={title}
      onClick={onClick}
      className="rounded-md border px-2.5 py-1 text-xs font-semibold hover:bg-white/8"
      style={{ color, borderColor: `color-mix(in srgb, ${color} 45%, transparent)` }}
    >
      {children}
    </button>
  );
}

// The icon of an action button, or its spinner while that action runs.
export function IconoOcupado({ clave, children, color }: { clave: string; children: ReactNode; color?: string }) {
  const { ocupado } = usePanel();
  return ocupado === clave ? <Cargando tam={14} color={color} /> : <>{children}</>;
}
