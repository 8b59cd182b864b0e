// The shapes every section of the Options dialog shares: a heading in its colour, a settings row (title,
// grey explanation, control at the right), the dialog's switch, choice chips and a link-like button.
import type { CSSProperties, ReactNode } from 'react';

import { t, useT } from '../i18n';

// The dialog's on/off control (also used by other views): a 44 × 24 pill with a 20 px knob.
export function Interruptor({
  activo,
  alCambiar,
  etiqueta,
  color = '#2ee6a0',
  desactivado = false,
  titulo,
}: {
  activo: boolean;
  alCambiar(activo: boolean): void;
  etiqueta: string;
  color?: string;
  desactivado?: boolean;
  titulo?: string;
}) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={activo}
      aria-label={etiqueta}
      title={titulo}
      disabled={desactivado}
      onClick={() => alCambiar(!activo)}
      className="relative h-6 w-11 shrink-0 rounded-full transition-colors disabled:cursor-not-allowed disabled:opacity-45"
      style={{
        background: activo ? color : 'rgb(255 255 255 / 14%)',
        boxShadow: activo ? `0 0 10px color-mix(in srgb, ${color} 50%, transparent)` : undefined,
      }}
    >
      <span
        aria-hidden
        className="absolute top-[2px] h-5 w-5 rounded-full bg-white transition-[left]"
        style={{ left: activo ? 22 : 2 }}
      />
    </button>
  );
}

// A section's heading in its colour.
export function Encabezado({ color, children }: { color: string; children: ReactNode }) {
  return (
    <h3 className="mt-5 mb-2 text-xs font-bold tracking-[.14em] uppercase first:mt-0" style={{ color }}>
      {children}
    </h3>
  );
}

// One settings row: a card with its title, an optional grey explanation and the control at the right.
export function Fila({
  titulo,
  explicacion,
  control,
  children,
  prueba,
}: {
  titulo: ReactNode;
  explicacion?: ReactNode;
  control?: ReactNode;
  children?: ReactNode;
  // The row's handle for the end-to-end tests.
  prueba?: string;
}) {
  return (
    <div className="rounded-xl border border-white/8 bg-white/[.03] px-4 py-3" data-fila={prueba}>
      <div className="flex items-center gap-4">
        <div className="min-w-0 flex-1">
          <div className="text-sm font-semibold">{titulo}</div>
          {explicacion && <div className="mt-0.5 text-xs text-tenue">{explicacion}</div>}
        </div>
        {control}
      </div>
      {children}
    </div>
  );
}

// A set of choice chips; the chosen one is filled in its colour.
export function Chips<V extends string | number | boolean>({
  opciones,
  valor,
  alElegir,
  color = '#2ee6a0',
  etiqueta,
}: {
  opciones: readonly { valor: V; texto: string; titulo?: string }[];
  valor: V | undefined;
  alElegir(valor: V): void;
  color?: string;
  etiqueta: string;
}) {
  return (
    <div role="radiogroup" aria-label={etiqueta} className="flex flex-wrap gap-1.5">
      {opciones.map((o) => {
        const elegida = o.valor === valor;
        return (
          <button
            key={String(o.valor)}
            type="button"
            role="radio"
            aria-checked={elegida}
            title={o.titulo}
            data-valor={String(o.valor)}
            onClick={() => alElegir(o.valor)}
            className="rounded-full border px-3 py-1 text-xs font-semibold transition-colors"
            style={
              {
                borderColor: elegida ? color : 'rgb(255 255 255 / 12%)',
                background: elegida ? `color-mix(in srgb, ${color} 22%, transparent)` : 'transparent',
                color: elegida ? '#fff' : undefined,
              } as CSSProperties
            }
          >
            {o.texto}
          </button>
        );
      })}
    </div>
  );
}

// A link-like button. `disponible` false draws it disabled with the reason: its command is still to come.
export function Enlace({
  children,
  onClick,
  color = '#1de9d0',
  disponible = true,
  desactivado = false,
  titulo,
}: {
  children: ReactNode;
  onClick(): void;
  color?: string;
  disponible?: boolean;
  desactivado?: boolean;
  titulo?: string;
}) {
  useT();
  return (
    <button
      type="button"
      onClick={onClick}
      disabled={!disponible || desactivado}
      title={disponible ? titulo : t('No disponible en esta versión')}
      className="shrink-0 text-sm font-semibold hover:underline disabled:cursor-not-allowed disabled:opacity-45 disabled:no-underline"
      style={{ color }}
    >
      {children}
    </button>
  );
}

// The line a row shows instead of its control while the command behind it has no body in this build.
export function NoDisponible() {
  useT();
  return <span className="shrink-0 text-xs text-tenue italic">{t('No disponible en esta versión')}</span>;
}
