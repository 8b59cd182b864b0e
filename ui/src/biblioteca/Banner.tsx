// The banner above the grid: the game running now, or the one played last, with a button to play it, and
// beside it small covers of other installed games.
import { useEffect, useRef, useState, type RefObject } from 'react';

import { duracion, fechaRelativa } from '../api/formato';
import { imagen } from '../api/imagenes';
import { tienda } from '../api/tiendas';
import { t, useT } from '../i18n';
import { observadorDeTamano } from '../widgets/documentos';
import Portada from '../widgets/Portada';
import { ALTO_BANNER, cuantasCaben, juegoDelBanner, otrosDelBanner } from './banner';
import type { JuegoDecorado } from './listado';

// The element's width, measured again on every resize; `clave` changes when the element comes or goes.
function useAncho<T extends HTMLElement>(clave: unknown): [RefObject<T | null>, number] {
  const ref = useRef<T>(null);
  const [ancho, setAncho] = useState(0);
  useEffect(() => {
    const el = ref.current;
    if (!el) return;
    setAncho(el.clientWidth);
    const o = observadorDeTamano(el, () => setAncho(el.clientWidth));
    if (!o) return;
    o.observe(el);
    return () => o.disconnect();
  }, [clave]);
  return [ref, ancho];
}

export default function Banner({
  juegos,
  alAbrir,
  alLanzar,
}: {
  juegos: readonly JuegoDecorado[];
  alAbrir(id: string): void;
  alLanzar(juego: JuegoDecorado): void;
}) {
  useT();
  const juego = juegoDelBanner(juegos);
  const [ref, ancho] = useAncho<HTMLDivElement>(juego?.id ?? null);
  const [aspecto, setAspecto] = useState<{ fondo: string; valor: number } | null>(null);
  if (!juego) return null;
  const { nombre: nombreTienda, color } = tienda(juego.tienda);
  const fondo = juego.fondo || null;
  const aspectoFondo = aspecto !== null && aspecto.fondo === fondo ? aspecto.valor : null;
  const minis = otrosDelBanner(juegos, juego).slice(0, cuantasCaben(ancho, aspectoFondo));
  const conTiempo = minis.some((j) => j.segundos > 0);
  const partes = [nombreTienda, juego.jugando ? t('en marcha') : fechaRelativa(juego.ultima_vez)];
  if (juego.segundos > 0) partes.push(t('{tiempo} jugadas', { tiempo: duracion(juego.segundos) }));

  return (
    <div
      ref={ref}
      data-banner={juego.id}
      onClick={() => alAbrir(juego.id)}
      className="relative mb-5 flex cursor-pointer overflow-hidden rounded-2xl border border-white/10 bg-black/30"
      style={{ height: ALTO_BANNER }}
    >
      {fondo && (
        <img
          src={imagen(fondo)}
          alt=""
          draggable={false}
          className="absolute inset-y-0 right-0 h-full w-auto object-cover"
          style={{ display: aspectoFondo === null ? 'none' : undefined }}
          onLoad={(e) => {
            const i = e.currentTarget;
            if (i.naturalHeight > 0) setAspecto({ fondo, valor: i.naturalWidth / i.naturalHeight });
          }}
        />
      )}
      <div className="absolute inset-0" style={{ background: 'linear-gradient(90deg, rgb(8 10 20 / 96%) 35%, rgb(8 10 20 / 55%) 75%, transparent)' }} />
      <div className="relative flex max-w-[560px] flex-col justify-center gap-2 px-7">
        <span className={`text-xs font-semibold uppercase tracking-wider ${juego.jugando ? 'animate-pulse text-[#2ee6a0]' : 'text-tenue'}`}>
          {juego.jugando ? t('Jugando ahora') : t('Continuar jugando')}
        </span>
        <h2 className="font-bold leading-tight text-white" style={{ fontSize: juego.nombre.length > 26 ? 25 : 30 }}>
          {juego.nombre}
        </h2>
        <p className="text-sm text-tenue">
          <span style={{ color }}>{partes[0]}</span>
          {partes.slice(1).map((p) => ` · ${p}`)}
        </p>
        <div>
          <button
            type="button"
            disabled={juego.jugando}
            onClick={(e) => {
              e.stopPropagation();
              alLanzar(juego);
            }}
            className="rounded-lg px-5 py-2 text-sm font-semibold text-black disabled:opacity-60"
            style={{ background: juego.jugando ? '#2ee6a0' : '#ff9000' }}
          >
            {juego.jugando ? t('Jugando…') : t('Jugar')}
          </button>
        </div>
      </div>
      {minis.length > 0 && (
        <div className="relative ml-auto flex flex-col justify-center gap-2 pr-6">
          <span className="text-xs font-semibold uppercase tracking-wider text-tenue">
            {conTiempo ? t('Más jugados') : t('Jugados hace poco')}
          </span>
          <div className="flex gap-3">
            {minis.map((j) => (
              <button
                key={j.id}
                type="button"
                data-mini={j.id}
                title={j.nombre}
                onClick={(e) => {
                  e.stopPropagation();
                  alAbrir(j.id);
                }}
                className="flex w-[88px] flex-col gap-1 text-left"
              >
                <Portada juego={j} className="aspect-[2/3] w-[88px] rounded-md" />
                {j.segundos > 0 && <span className="text-[11px] text-tenue">{duracion(j.segundos)}</span>}
              </button>
            ))}
          </div>
        </div>
      )}
    </div>
  );
}
