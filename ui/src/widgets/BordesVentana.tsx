import type { CSSProperties } from 'react';

import { dentroDeZidivur, redimensionarDesde, type Borde } from './ventana';

const GROSOR = 5;
const ESQUINA = 10;

// Edges are inset from the corners so the corner squares win there and resize diagonally.
const FORMAS: Record<Borde, { estilo: CSSProperties; cursor: string }> = {
  norte: { estilo: { top: 0, left: GROSOR, right: GROSOR, height: GROSOR }, cursor: 'ns-resize' },
  sur: { estilo: { bottom: 0, left: GROSOR, right: GROSOR, height: GROSOR }, cursor: 'ns-resize' },
  este: { estilo: { right: 0, top: GROSOR, bottom: GROSOR, width: GROSOR }, cursor: 'ew-resize' },
  oeste: { estilo: { left: 0, top: GROSOR, bottom: GROSOR, width: GROSOR }, cursor: 'ew-resize' },
  noreste: { estilo: { top: 0, right: 0, width: ESQUINA, height: ESQUINA }, cursor: 'nesw-resize' },
  noroeste: { estilo: { top: 0, left: 0, width: ESQUINA, height: ESQUINA }, cursor: 'nwse-resize' },
  sureste: { estilo: { bottom: 0, right: 0, width: ESQUINA, height: ESQUINA }, cursor: 'nwse-resize' },
  suroeste: { estilo: { bottom: 0, left: 0, width: ESQUINA, height: ESQUINA }, cursor: 'nesw-resize' },
};

const TODOS = Object.keys(FORMAS) as Borde[];

// Invisible strips that let the user resize a frameless window.
export default function BordesVentana({ bordes = TODOS }: { bordes?: readonly Borde[] }) {
  if (!dentroDeZidivur()) return null;
  return (
    <>
      {bordes.map((b) => (
        <div
          key={b}
          aria-hidden
          className="borde-redimension"
          style={{ ...FORMAS[b].estilo, cursor: FORMAS[b].cursor }}
          onMouseDown={(e) => {
            if (e.button === 0) {
              e.preventDefault();
              void redimensionarDesde(b);
            }
          }}
        />
      ))}
    </>
  );
}
