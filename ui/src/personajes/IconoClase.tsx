import type { CSSProperties } from 'react';

import { aspectoClase } from './datos';

// The class icon on a tinted square, or the class initials when the class is not in the table.
export default function IconoClase({ clase, tam = 36, className = '' }: { clase: string; tam?: number; className?: string }) {
  const a = aspectoClase(clase);
  const Icono = a.icono;
  return (
    <span
      aria-hidden
      className={`grid shrink-0 place-items-center rounded-lg font-bold ${className}`}
      style={{ width: tam, height: tam, background: `color-mix(in srgb, ${a.color} 18%, transparent)`, color: a.color } as CSSProperties}
    >
      {Icono ? <Icono style={{ width: tam * 0.55, height: tam * 0.55 }} /> : <span style={{ fontSize: tam * 0.4 }}>{a.iniciales}</span>}
    </span>
  );
}
