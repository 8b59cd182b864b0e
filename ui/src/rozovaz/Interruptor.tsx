import type { CSSProperties } from 'react';

// An on/off switch in a colour; `pequeno` for the rows of a list.
export default function Interruptor({
  activo,
  alCambiar,
  etiqueta,
  titulo,
  color = '#2ee6a0',
  pequeno = false,
}: {
  activo: boolean;
  alCambiar(activo: boolean): void;
  etiqueta: string;
  titulo?: string;
  color?: string;
  pequeno?: boolean;
}) {
  const ancho = pequeno ? 30 : 40;
  const alto = pequeno ? 17 : 22;
  const bola = alto - 6;
  return (
    <button
      type="button"
      role="switch"
      aria-checked={activo}
      aria-label={etiqueta}
      title={titulo}
      onClick={(e) => {
        e.stopPropagation();
        alCambiar(!activo);
      }}
      className="relative shrink-0 rounded-full transition-colors"
      style={
        {
          width: ancho,
          height: alto,
          background: activo ? color : 'rgb(255 255 255 / 12%)',
          boxShadow: activo ? `0 0 10px color-mix(in srgb, ${color} 45%, transparent)` : undefined,
        } as CSSProperties
      }
    >
      <span
        aria-hidden
        className="absolute top-[3px] rounded-full bg-white transition-[left]"
        style={{ width: bola, height: bola, left: activo ? ancho - bola - 3 : 3 }}
      />
    </button>
  );
}
