import type { CSSProperties } from 'react';

// The animated background: four blurred spots in the theme's aurora colours over a faint grid. `estilo` places
// a copy of it elsewhere than over the whole window.
export default function FondoAurora({ estilo }: { estilo?: CSSProperties }) {
  return (
    <div className="fondo-aurora" style={estilo} aria-hidden>
      <div className="mancha m1" />
      <div className="mancha m2" />
      <div className="mancha m3" />
      <div className="mancha m4" />
      <div className="rejilla" />
    </div>
  );
}
