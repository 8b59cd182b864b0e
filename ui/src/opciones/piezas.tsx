// Pieces the sections of this dialog share beyond the row shapes: a switch bound to a native command, the
// ordered list with arrows and switches, and sending a setting that puts its control back when it fails.
import { ChevronDown, ChevronUp, Lock } from 'lucide-react';
import { useRef, type ReactNode } from 'react';

import type { EstadoGeneral } from '../api/tipos';

import { t, useT } from '../i18n';
import { avisarFallo } from '../shell/avisos';
import type { PropsSeccion } from './contrato';
import { Interruptor, NoDisponible } from './filas';
import { filasEnDosColumnas } from './reglas';

// A setting goes out at once; the caller has already shown it. If the native side does not keep it, the
// control goes back and the user reads why: nothing on screen claims a change that was not stored.
export function guardarNativo(envio: Promise<unknown>, deshacer: () => void): Promise<unknown> {
  return envio.catch((e: unknown) => {
    deshacer();
    avisarFallo(e);
  });
}

// A switch whose command may have no body in this build: then it is drawn disabled and says so.
export function InterruptorNativo({
  disponible,
  ...props
}: {
  disponible: boolean;
  activo: boolean;
  alCambiar(activo: boolean): void;
  etiqueta: string;
  color?: string;
}) {
  useT();
  if (disponible) return <Interruptor {...props} />;
  return (
    <span className="flex shrink-0 items-center gap-3">
      <NoDisponible />
      <Interruptor {...props} desactivado titulo={t('No disponible en esta versión')} />
    </span>
  );
}

export interface EntradaOrdenada {
  id: string;
  texto: ReactNode;
  color: string;
  detalle?: ReactNode;
  fija?: boolean; // always shown: a lock instead of a switch
}

// Two columns filled column by column; each row: its position in a badge, its label, arrows that swap it with
// its neighbour, and a switch (on = shown) or a lock.
export function ListaOrdenada({
  entradas,
  ocultas,
  alMover,
  alMostrar,
  atributos,
}: {
  entradas: readonly EntradaOrdenada[];
  ocultas: readonly string[];
  alMover(indice: number, paso: -1 | 1): void;
  alMostrar(id: string, mostrar: boolean): void;
  atributos?: (id: string) => Record<string, string>;
}) {
  useT();
  const ultima = entradas.length - 1;
  return (
    <ol
      className="mt-3 grid grid-flow-col gap-x-4 gap-y-1.5 sm:grid-cols-2"
      style={{ gridTemplateRows: `repeat(${filasEnDosColumnas(entradas.length)}, auto)` }}
    >
      {entradas.map((e, i) => (
        <li key={e.id} className="flex min-w-0 items-center gap-2 rounded-lg bg-white/[.03] px-2 py-1.5" {...atributos?.(e.id)}>
          <span
            className="grid size-6 shrink-0 place-items-center rounded-md text-xs font-bold text-[#07080f]"
            style={{ background: e.color }}
          >
            {i + 1}
          </span>
          <span className="min-w-0 flex-1 truncate text-sm">
            {e.texto}
            {e.detalle !== undefined && <span className="ml-1.5 text-xs text-tenue">{e.detalle}</span>}
          </span>
          <button
            type="button"
            aria-label={t('Subir')}
            title={t('Subir')}
            disabled={i === 0}
            onClick={() => alMover(i, -1)}
            className="grid size-6 shrink-0 place-items-center rounded text-tenue hover:bg-white/8 disabled:opacity-30"
          >
            <ChevronUp aria-hidden className="size-4" />
          </button>
          <button
            type="button"
            aria-label={t('Bajar')}
            title={t('Bajar')}
            disabled={i === ultima}
            onClick={() => alMover(i, 1)}
            className="grid size-6 shrink-0 place-items-center rounded text-tenue hover:bg-white/8 disabled:opacity-30"
          >
            <ChevronDown aria-hidden className="size-4" />
          </button>
          {e.fija ? (
            <span title={t('Siempre se muestra')} className="grid h-6 w-11 shrink-0 place-items-center text-tenue">
              <Lock aria-label={t('Siempre se muestra')} className="size-4" />
            </span>
          ) : (
            <Interruptor
              activo={!ocultas.includes(e.id)}
              alCambiar={(v) => alMostrar(e.id, v)}
              etiqueta={typeof e.texto === 'string' ? e.texto : e.id}
              color={e.color}
            />
          )}
        </li>
      ))}
    </ol>
  );
}

export function BotonComoAlPrincipio({ alPulsar, color }: { alPulsar(): void; color: string }) {
  useT();
  return (
    <button type="button" onClick={alPulsar} className="shrink-0 text-sm font-semibold hover:underline" style={{ color }}>
      {t('Como al principio')}
    </button>
  );
}

// Changing some of the general switches: shown at once, sent, and on refusal only those keys go back, over
// whatever else changed meanwhile (an answer may arrive after another switch was flipped).
export function useCambiarGeneral({ estado, fijar }: Pick<PropsSeccion, 'estado' | 'fijar'>) {
  const ultimo = useRef(estado.general);
  ultimo.current = estado.general;
  return (parte: Partial<EstadoGeneral>, envio: () => Promise<unknown>) => {
    const g = ultimo.current;
    if (!g) return;
    const antes = Object.fromEntries(Object.keys(parte).map((k) => [k, g[k as keyof EstadoGeneral]])) as Partial<EstadoGeneral>;
    const nuevo = { ...g, ...parte };
    ultimo.current = nuevo;
    fijar('general', nuevo);
    void guardarNativo(envio(), () => {
      if (ultimo.current) fijar('general', { ...ultimo.current, ...antes });
    });
  };
}
