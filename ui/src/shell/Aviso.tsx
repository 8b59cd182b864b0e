import { useEffect, type CSSProperties } from 'react';

import { cerrarAviso, useAviso } from './avisos';

const DURACION_MS = 3500;
// Long enough to read the message and reach the button.
const DURACION_CON_ACCION_MS = 9000;

export default function Aviso() {
  const aviso = useAviso();

  useEffect(() => {
    if (!aviso) return;
    const plazo = setTimeout(() => cerrarAviso(aviso.id), aviso.accion ? DURACION_CON_ACCION_MS : DURACION_MS);
    return () => clearTimeout(plazo);
  }, [aviso]);

  return (
    <div className="pointer-events-none fixed inset-x-0 bottom-6 z-[60] flex justify-center px-6" role="status">
      {aviso && (
        <div
          key={aviso.id}
          className="cristal-fuerte aparecer pointer-events-auto flex max-w-[720px] items-center gap-3 rounded-xl px-4 py-3 text-sm font-semibold"
          style={{ '--c': aviso.color, color: aviso.color, borderColor: `color-mix(in srgb, ${aviso.color} 45%, transparent)` } as CSSProperties}
        >
          <span className="size-2 shrink-0 rounded-full" style={{ background: aviso.color, boxShadow: `0 0 10px ${aviso.color}` }} />
          <span className="min-w-0">{aviso.texto}</span>
          {aviso.accion && (
            <button
              type="button"
              className="boton-neon shrink-0 !px-3 !py-1 text-xs"
              style={{ '--c': aviso.color } as CSSProperties}
              onClick={() => {
                aviso.accion!.alPulsar();
                cerrarAviso(aviso.id);
              }}
            >
              {aviso.accion.texto}
            </button>
          )}
        </div>
      )}
    </div>
  );
}
