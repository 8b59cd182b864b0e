import type { LucideIcon } from 'lucide-react';
import { X } from 'lucide-react';
import { useEffect, useId, useRef, type CSSProperties, type ReactNode } from 'react';
import { createPortal } from 'react-dom';

import { t, useT } from '../i18n';
import { apilar } from './pilaDialogos';

export interface PropsDialogo {
  abierto?: boolean;
  alCerrar?: () => void;
  ancho?: number;
  color?: string;
  icono?: LucideIcon;
  titulo: ReactNode;
  subtitulo?: ReactNode;
  children?: ReactNode;
  pie?: ReactNode;
  cerrarConFondo?: boolean;
  // The dialog's handle for the end-to-end tests (data-dialogo).
  prueba?: string;
}

export default function Dialogo({
  abierto = true,
  alCerrar,
  ancho = 860,
  color = '#ff9000',
  icono: Icono,
  titulo,
  subtitulo,
  children,
  pie,
  cerrarConFondo = true,
  prueba,
}: PropsDialogo) {
  useT();
  const idTitulo = useId();
  const cerrar = useRef(alCerrar);
  cerrar.current = alCerrar;

  useEffect(() => {
    if (!abierto) return;
    return apilar({ cerrar: () => cerrar.current });
  }, [abierto]);

  if (!abierto) return null;

  return createPortal(
    <div
      className="fondo-dialogo fundido fixed inset-0 z-50 flex items-center justify-center p-6"
      // Only a press that starts on the backdrop itself: a text selection dragged out of the panel is no close.
      onMouseDown={(e) => {
        if (e.target === e.currentTarget && cerrarConFondo) alCerrar?.();
      }}
    >
      <section
        role="dialog"
        aria-modal="true"
        aria-labelledby={idTitulo}
        data-dialogo={prueba}
        className="cristal-fuerte aparecer relative flex max-h-[88vh] w-full flex-col overflow-hidden rounded-2xl"
        style={{ maxWidth: ancho, '--c': color } as CSSProperties}
      >
        <div className="absolute inset-x-0 top-0 h-[3px]" style={{ background: color }} />
        <header className="flex items-start gap-3 px-6 pt-6 pb-4">
          {Icono && (
            <span
              className="grid size-10 shrink-0 place-items-center rounded-xl"
              style={{ background: `color-mix(in srgb, ${color} 16%, transparent)`, color }}
            >
              <Icono aria-hidden className="size-5" />
            </span>
          )}
          <div className="min-w-0 flex-1">
            <h2 id={idTitulo} className="text-[17px] leading-tight font-bold">
              {titulo}
            </h2>
            {subtitulo && <p className="mt-1 text-sm text-tenue">{subtitulo}</p>}
          </div>
          {alCerrar && (
            <button
              type="button"
              onClick={alCerrar}
              aria-label={t('Cerrar')}
              title={t('Cerrar')}
              className="grid size-8 place-items-center rounded-lg text-tenue hover:bg-white/8 hover:text-texto"
            >
              <X aria-hidden className="size-4" />
            </button>
          )}
        </header>
        <div className="min-h-0 flex-1 overflow-y-auto px-6 pb-5">{children}</div>
        {pie && <footer className="flex flex-wrap justify-end gap-2 bg-black/25 px-6 py-4">{pie}</footer>}
      </section>
    </div>,
    document.body,
  );
}
