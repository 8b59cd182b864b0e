import type { CSSProperties } from 'react';

import { tienda } from '../api/tiendas';
import type { JuegoDecorado } from '../biblioteca/listado';
import { t } from '../i18n';
import Portada from '../widgets/Portada';
import { GRUPOS, LEGENDARIO, RAREZAS, type Elegido, type Modo } from './reglas';

const CHISPAS = 18;

// Sparkles on a ring around the cover, each starting its twinkle a little after the one before.
function Chispas({ color }: { color: string }) {
  return (
    <>
      {Array.from({ length: CHISPAS }, (_, i) => {
        const angulo = (i / CHISPAS) * 2 * Math.PI;
        return (
          <span
            key={i}
            aria-hidden
            className="chispa"
            style={
              {
                left: `${50 + 62 * Math.cos(angulo)}%`,
                top: `${50 + 48 * Math.sin(angulo)}%`,
                background: color,
                animationDelay: `${(i % 6) * 0.18}s`,
              } as CSSProperties
            }
          />
        );
      })}
    </>
  );
}

export interface PropsPremio {
  resultado: Elegido<JuegoDecorado>;
  modo: Modo;
  frase: string;
  retoNuevo: boolean;
}

export default function Premio({ resultado, modo, frase, retoNuevo }: PropsPremio) {
  const { juego, grupo } = resultado;
  const rareza = RAREZAS[grupo];
  const legendario = grupo === LEGENDARIO;
  return (
    <div data-prueba="premio-suerte" className="aparecer flex flex-col items-center gap-3 py-2 text-center">
      <div
        className={`relative my-3 w-[120px] ${legendario ? 'premio-legendario' : ''}`}
        style={{ '--c': rareza.color } as CSSProperties}
      >
        <div
          className="overflow-hidden rounded-xl"
          style={{ outline: `3px solid ${rareza.color}`, boxShadow: `0 0 28px color-mix(in srgb, ${rareza.color} 60%, transparent)` }}
        >
          <Portada juego={juego} conNombre className="aspect-[2/3] w-full" />
        </div>
        {legendario && <Chispas color={rareza.color} />}
      </div>
      <p className="text-xs font-bold tracking-[0.14em] uppercase" style={{ color: rareza.color }}>
        {t(rareza.nombre)} · {t(GRUPOS[modo][grupo].nombre)} · {tienda(juego.tienda).nombre}
      </p>
      <h3 className="text-2xl font-extrabold">{juego.nombre}</h3>
      <p className="max-w-md text-sm text-tenue italic">“{t(frase)}”</p>
      {retoNuevo && <p className="text-sm font-semibold text-amarillo">{t('Reto: juégalo 30 min hoy y ganas una tirada más.')}</p>}
    </div>
  );
}
