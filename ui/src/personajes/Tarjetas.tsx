// Characters in the library when a store is chosen: a chip per game that has characters, and under the grid
// one section per such game with its characters as cards, grouped by server.
import { useRef, type CSSProperties } from 'react';

import { duracion, fechaRelativa } from '../api/formato';
import type { JuegoDecorado } from '../biblioteca/listado';
import { aTraducir, t, useT } from '../i18n';
import { aspectoClase, agruparPorServidor, clavePersonaje, ordenar, segundosDe, type MapaPersonajes, type Personaje } from './datos';

const ESPERA_CLIC_MS = 220;
export const NOTA_GUARDADO = aTraducir('Se guardan en tu PC y, si conectas tu nube en RozoVaz, también en ella, para no perderlos.');

// The games of the list that have characters, in the list's order.
export function juegosConPersonajes(lista: readonly JuegoDecorado[], mapa: MapaPersonajes): JuegoDecorado[] {
  return lista.filter((j) => (mapa[j.id]?.length ?? 0) > 0);
}

// null: "Todos". No choice yet (undefined) with exactly one such game counts as that game.
export function juegoElegido(con: readonly JuegoDecorado[], eleccion: string | null | undefined): JuegoDecorado | null {
  if (eleccion === undefined) return con.length === 1 ? con[0] : null;
  if (eleccion === null) return null;
  return con.find((j) => j.id === eleccion) ?? null;
}

export function ChipsPersonajes({
  juegos,
  elegido,
  color,
  alElegir,
}: {
  juegos: readonly JuegoDecorado[];
  elegido: string | null;
  color: string;
  alElegir(id: string | null): void;
}) {
  useT();
  const chip = (id: string | null, texto: string) => {
    const activo = elegido === id;
    return (
      <button
        key={id ?? ''}
        type="button"
        aria-pressed={activo}
        onClick={() => alElegir(id)}
        className="rounded-full border px-3 py-1 text-xs font-semibold"
        style={activo ? { background: color, borderColor: color, color: '#061015' } : { borderColor: `color-mix(in srgb, ${color} 40%, transparent)` }}
      >
        {texto}
      </button>
    );
  };
  return (
    <div className="mb-4 flex flex-wrap gap-2" data-chips-personajes>
      {chip(null, t('Todos'))}
      {juegos.map((j) => chip(j.id, t('{juego}: personajes', { juego: j.nombre })))}
    </div>
  );
}

export function TarjetaPersonaje({
  personaje: p,
  juego,
  alAbrir,
  alLanzar,
}: {
  personaje: Personaje;
  juego: JuegoDecorado;
  alAbrir(id: string): void;
  alLanzar(juego: JuegoDecorado): void;
}) {
  const a = aspectoClase(p.clase);
  const Icono = a.icono;
  const clic = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const servidor = p.servidor || t('Sin servidor');
  return (
    <article
      aria-label={p.nombre}
      data-personaje={clavePersonaje(p)}
      title={[p.nombre, p.clase, servidor, juego.nombre].join(' · ')}
      className="cursor-pointer select-none"
      onClick={(e) => {
        clearTimeout(clic.current);
        if (e.detail <= 1) clic.current = setTimeout(() => alAbrir(juego.id), ESPERA_CLIC_MS);
      }}
      onDoubleClick={() => {
        clearTimeout(clic.current);
        alLanzar(juego);
      }}
    >
      <div
        className="relative flex aspect-[2/3] flex-col overflow-hidden rounded-xl p-3"
        style={
          {
            // The glow is a gradient, not a blurred shadow: see the game cards.
            boxShadow: `0 0 0 1px color-mix(in srgb, ${a.color} 45%, transparent)`,
            background: `radial-gradient(circle at 50% 40%, color-mix(in srgb, ${a.color} 26%, transparent), transparent 70%),
              repeating-linear-gradient(135deg, color-mix(in srgb, ${a.color} 9%, transparent) 0 10px, transparent 10px 22px), rgba(8,10,20,0.7)`,
          } as CSSProperties
        }
      >
        <div className="flex items-start justify-between gap-1">
          <span className="truncate rounded-md bg-black/70 px-1.5 py-0.5 text-[10px] font-bold" style={{ color: a.color }}>
            {p.clase}
          </span>
          <span className="truncate rounded-md bg-black/70 px-1.5 py-0.5 text-[10px] font-bold text-tenue">{servidor}</span>
        </div>
        <div className="grid flex-1 place-items-center" style={{ color: a.color }}>
          {Icono ? (
            <Icono aria-hidden className="size-20 drop-shadow" />
          ) : (
            <span aria-hidden className="text-7xl font-black opacity-25">
              {a.iniciales}
            </span>
          )}
        </div>
        <p className="line-clamp-2 text-base leading-tight font-bold break-words">{p.nombre}</p>
        <span className="mt-1.5 block h-1 w-10 rounded-full" style={{ background: a.color }} />
        <p className="mt-1.5 text-sm font-semibold">{duracion(p.segundos)}</p>
        <p className="text-xs text-tenue">{fechaRelativa(p.ultima_vez)}</p>
      </div>
    </article>
  );
}

function Seccion({
  juego,
  personajes,
  orden,
  alElegir,
  alAbrir,
  alLanzar,
}: {
  juego: JuegoDecorado;
  personajes: readonly Personaje[];
  orden: readonly string[] | undefined;
  alElegir(id: string): void;
  alAbrir(id: string): void;
  alLanzar(juego: JuegoDecorado): void;
}) {
  const grupos = agruparPorServidor(ordenar(personajes, orden));
  return (
    <section className="mt-8" data-seccion-personajes={juego.id}>
      <button type="button" onClick={() => alElegir(juego.id)} className="mb-3 text-lg font-bold hover:underline">
        {t('{juego}: personajes', { juego: juego.nombre })}
      </button>
      {grupos.map((g) => (
        <div key={g.servidor ?? ''} className="mb-4">
          {grupos.length > 1 && (
            <h4 className="mb-2 text-sm font-semibold text-tenue">
              {(g.servidor ?? t('Sin servidor')) + ' · ' + duracion(segundosDe(g.personajes))}
            </h4>
          )}
          <div className="grid gap-5" style={{ gridTemplateColumns: 'repeat(auto-fill, minmax(190px, 1fr))' }}>
            {g.personajes.map((p) => (
              <TarjetaPersonaje key={clavePersonaje(p)} personaje={p} juego={juego} alAbrir={alAbrir} alLanzar={alLanzar} />
            ))}
          </div>
        </div>
      ))}
    </section>
  );
}

export function SeccionesPersonajes({
  juegos,
  mapa,
  ordenes,
  alElegir,
  alAbrir,
  alLanzar,
}: {
  juegos: readonly JuegoDecorado[];
  mapa: MapaPersonajes;
  ordenes: Readonly<Record<string, string[]>> | undefined;
  alElegir(id: string): void;
  alAbrir(id: string): void;
  alLanzar(juego: JuegoDecorado): void;
}) {
  useT();
  if (juegos.length === 0) return null;
  return (
    <div data-personajes-biblioteca>
      {juegos.map((j) => (
        <Seccion
          key={j.id}
          juego={j}
          personajes={mapa[j.id] ?? []}
          orden={ordenes?.[j.id]}
          alElegir={alElegir}
          alAbrir={alAbrir}
          alLanzar={alLanzar}
        />
      ))}
      <div className="mt-6 flex flex-col gap-1 text-xs text-tenue">
        <p>
          {t(
            'Las horas de cada personaje se cuentan por su nombre, su clase y su servidor. Al cerrar el juego, ZidiVur deduce el servidor o te lo pregunta; si se equivoca, pasa las horas a otro servidor desde el personaje.',
          )}
        </p>
        <p>{t(NOTA_GUARDADO)}</p>
      </div>
    </div>
  );
}
