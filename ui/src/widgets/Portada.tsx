import { useState } from 'react';

import { iniciales } from '../api/formato';
import { imagen } from '../api/imagenes';
import { tienda } from '../api/tiendas';
import { colorNombre } from './colores';
import { fallidaEnRonda, marcarFallida, useRondaPortadas } from './reintentoPortadas';

export interface JuegoPortada {
  id: string;
  tienda: string;
  nombre: string;
  portada?: string | null;
  icono?: string | null;
}

const RAYAS = 'repeating-linear-gradient(135deg, rgb(255 255 255 / 3.5%) 0 2px, transparent 2px 12px)';

function Icono({ direccion, className, alFallar }: { direccion: string; className: string; alFallar: () => void }) {
  return <img src={imagen(direccion)} alt="" draggable={false} loading="lazy" className={className} onError={alFallar} />;
}

// A game's cover, or, while it has none (or it failed this round), a card drawn from its name and store.
export default function Portada({
  juego,
  className = '',
  conNombre = false,
}: {
  juego: JuegoPortada;
  className?: string;
  conNombre?: boolean;
}) {
  const ronda = useRondaPortadas();
  const [fallo, setFallo] = useState<{ direccion: string; ronda: number } | null>(null);
  const [iconoRoto, setIconoRoto] = useState<string | null>(null);
  const direccion = juego.portada || null;
  // A failure counts only in the round it happened in, for every cover of that address: the next round tries the
  // same address again.
  const fallida =
    direccion !== null && ((fallo !== null && fallo.direccion === direccion && fallo.ronda === ronda) || fallidaEnRonda(direccion, ronda));
  const { nombre: nombreTienda, color: colorTienda } = tienda(juego.tienda);
  const icono = juego.icono && juego.icono !== iconoRoto ? juego.icono : null;
  const marcarIcono = () => setIconoRoto(juego.icono ?? null);

  if (direccion && !fallida) {
    return (
      <div className={`relative overflow-hidden ${className}`}>
        <img
          src={imagen(direccion, true)}
          alt={juego.nombre}
          loading="lazy"
          draggable={false}
          className="absolute inset-0 size-full object-cover"
          onError={() => {
            marcarFallida(direccion, ronda);
            setFallo({ direccion, ronda });
          }}
        />
      </div>
    );
  }

  if (conNombre) {
    const color = colorNombre(juego.nombre);
    return (
      <div
        role="img"
        aria-label={juego.nombre}
        className={`relative flex flex-col justify-end overflow-hidden p-4 ${className}`}
        style={{
          background: `radial-gradient(circle at 20% 15%, color-mix(in srgb, ${color} 38%, transparent), transparent 55%),
            radial-gradient(circle at 85% 90%, color-mix(in srgb, ${colorTienda} 32%, transparent), transparent 55%),
            ${RAYAS}, linear-gradient(160deg, #141828, #07080f)`,
        }}
      >
        {icono ? (
          <Icono direccion={icono} alFallar={marcarIcono} className="absolute top-3 right-3 size-16 rounded-xl object-contain" />
        ) : (
          <span
            aria-hidden
            className="absolute top-2 right-3 text-[88px] leading-none font-extrabold opacity-10 select-none"
            style={{ color }}
          >
            {iniciales(juego.nombre)}
          </span>
        )}
        <span className="mb-2 self-start rounded px-1.5 py-0.5 text-[10px] font-bold tracking-wider uppercase" style={{ color: colorTienda, background: 'rgb(0 0 0 / 35%)' }}>
          {nombreTienda}
        </span>
        <span className="line-clamp-4 text-[17px] leading-snug font-bold text-white">{juego.nombre}</span>
        <span className="mt-3 h-1 w-12 rounded-full" style={{ background: `linear-gradient(90deg, ${color}, ${colorTienda})` }} />
      </div>
    );
  }

  return (
    <div
      role="img"
      aria-label={juego.nombre}
      className={`relative grid place-items-center overflow-hidden ${className}`}
      style={{
        background: `radial-gradient(circle at 50% 45%, color-mix(in srgb, ${colorTienda} 30%, transparent), transparent 65%), ${RAYAS}, #0b0d18`,
      }}
    >
      {icono ? (
        <Icono
          direccion={icono}
          alFallar={marcarIcono}
          className="aspect-square w-[42%] max-w-24 rounded-xl object-contain"
        />
      ) : (
        <span aria-hidden className="text-[42px] font-extrabold select-none" style={{ color: colorTienda }}>
          {iniciales(juego.nombre)}
        </span>
      )}
    </div>
  );
}
