// The character panel of one game: what waits for a server, the servers, four tiles, the characters in the
// user's order with their days, and how it all works.
import { ChevronDown, ChevronUp, Play } from 'lucide-react';
import { useState } from 'react';

import { duracion, fechaRelativa, numero } from '../api/formato';
import type { JuegoDecorado } from '../biblioteca/listado';
import { aTraducir, localeActual, plural, t, useT } from '../i18n';
import { cambiarAjustes, useAjustes } from '../shell/ajustes';
import { BotonFantasma, BotonNeon } from '../widgets/Botones';
import { aspectoClase, clavePersonaje, nuevoOrden, ordenar, segundosDe, servidoresUsados, ultimosDias, type Personaje } from './datos';
import { preguntarAhora } from './estado';
import IconoClase from './IconoClase';
import MoverHoras from './Mover';
import { NOTA_GUARDADO } from './Tarjetas';

const AMARILLO = '#ffd23f';
export const DIAS_GRAFICA = 30;

// "2026-03-07" as the page's language writes a short day: weekday, day and month.
export function fechaCorta(dia: string): string {
  const [a, m, d] = dia.split('-').map(Number);
  const fecha = new Date(a, (m || 1) - 1, d || 1);
  if (Number.isNaN(fecha.getTime())) return dia;
  return new Intl.DateTimeFormat(localeActual(), { weekday: 'short', day: 'numeric', month: 'short' }).format(fecha);
}

// Which server the panel shows: undefined all, null those without a server.
export type FiltroServidor = string | null | undefined;
export function filtrarPorServidor(lista: readonly Personaje[], filtro: FiltroServidor): Personaje[] {
  if (filtro === undefined) return [...lista];
  return lista.filter((p) => (filtro === null ? !p.servidor : p.servidor === filtro));
}

function Grafica({ personaje, hoy }: { personaje: Personaje; hoy: Date }) {
  const dias = ultimosDias(personaje.dias, hoy, DIAS_GRAFICA);
  const total = segundosDe(dias);
  const conHoras = dias.filter((d) => d.segundos > 0).reverse();
  const ALTO = 90;
  const ANCHO = 10;
  const HUECO = 3;
  const color = aspectoClase(personaje.clase).color;
  return (
    <div className="flex flex-col gap-3">
      <p className="text-sm font-semibold">
        {t('Últimos {n} días', { n: DIAS_GRAFICA })} · {duracion(total)}
      </p>
      <svg
        viewBox={`0 0 ${DIAS_GRAFICA * (ANCHO + HUECO)} ${ALTO}`}
        preserveAspectRatio="none"
        className="h-[90px] w-full"
        role="img"
        aria-label={t('Últimos {n} días', { n: DIAS_GRAFICA })}
      >
        {dias.map((d, i) => {
          const alto = d.alto > 0 ? (d.alto / 100) * ALTO : 3;
          return (
            <rect
              key={d.dia}
              data-dia={d.dia}
              x={i * (ANCHO + HUECO)}
              y={ALTO - alto}
              width={ANCHO}
              height={alto}
              rx={2}
              fill={d.segundos > 0 ? color : 'rgba(255,255,255,0.15)'}
            >
              <title>{`${fechaCorta(d.dia)}: ${d.segundos > 0 ? duracion(d.segundos) : '—'}`}</title>
            </rect>
          );
        })}
      </svg>
      {conHoras.length > 0 && (
        <ul className="grid grid-cols-2 gap-x-6 gap-y-1 text-xs sm:grid-cols-3">
          {conHoras.map((d) => (
            <li key={d.dia} className="flex justify-between gap-2">
              <span>{fechaCorta(d.dia)}</span>
              <span className="text-tenue">{duracion(d.segundos)}</span>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

function Ficha({ titulo, valor, detalle }: { titulo: string; valor: string; detalle?: string }) {
  return (
    <div className="cristal min-w-0 rounded-xl p-4">
      <p className="text-xs text-tenue">{titulo}</p>
      <p className="mt-1 truncate text-xl font-bold">{valor}</p>
      {detalle && <p className="mt-0.5 truncate text-xs text-tenue">{detalle}</p>}
    </div>
  );
}

// Kept as a table and looked up when drawn, so a change of language shows at once.
const AYUDA: readonly [string, readonly string[]][] = [
  [
    aTraducir('De dónde salen los datos'),
    [
      aTraducir('ZidiVur solo lee el título de la ventana de Dofus, donde el juego pone «Nombre - Clase - versión», cada 10 segundos: lo mismo que ves en la barra de tareas.'),
      aTraducir('No entra en el juego, no lee su memoria, no toca sus archivos ni manda nada a Ankama. Es como mirar la ventana desde fuera, así que no hay nada que pueda ir contra sus normas.'),
    ],
  ],
  [
    aTraducir('Cómo funciona'),
    [
      aTraducir('Mientras el juego está abierto, el rato de cada personaje se apunta aparte (con varias cuentas, cada personaje suma su tiempo).'),
      aTraducir('La ventana no dice el servidor. Al cerrar todas las ventanas de Dofus, si alguno de tus personajes solo está en un servidor, toda esa sesión va a ese servidor (con varias cuentas se juega en el mismo).'),
      aTraducir('Si hay un personaje nuevo, o todos pueden ser de varios servidores, ZidiVur te pregunta a cuál van esas horas.'),
    ],
  ],
  [
    aTraducir('Cómo usarlo'),
    [
      aTraducir('Juega como siempre. Al cerrar el juego, si sale «¿En qué servidor jugabas?», elige el servidor: Tus servidores, Multicuenta, Monocuenta, Temporis, Beta u Otro para escribirlo.'),
      aTraducir('Si un personaje de esa sesión estaba en otro servidor, pulsa «Otro servidor» en él. Con «Más tarde» se queda pendiente y sale un aviso aquí arriba.'),
      aTraducir('Arriba puedes ver un solo servidor. Pulsa un personaje para ver sus días y, si algo está mal, «Pasar horas a otro servidor» (todas o solo unos días).'),
    ],
  ],
];

export interface PropsPanel {
  juego: JuegoDecorado;
  personajes: readonly Personaje[];
  sinServidor: number; // sessions of this game waiting for a server
  alAbrir(id: string): void;
  alLanzar(juego: JuegoDecorado): void;
  hoy?: Date;
}

export default function PanelPersonajes({ juego, personajes, sinServidor, alAbrir, alLanzar, hoy = new Date() }: PropsPanel) {
  useT();
  const ajustes = useAjustes();
  const orden = ajustes.ordenPersonajes?.[juego.id];
  const [filtro, setFiltro] = useState<FiltroServidor>(undefined);
  const [abierto, setAbierto] = useState<string | null>(null);
  const [moviendo, setMoviendo] = useState<Personaje | null>(null);
  const [ayuda, setAyuda] = useState(false);

  const todos = ordenar(personajes, orden);
  const usados = servidoresUsados(todos);
  const haySinServidor = todos.some((p) => !p.servidor);
  const conChips = usados.length > 1 || (usados.length > 0 && haySinServidor);
  // A chosen server that no longer exists (its hours moved away) shows everything again.
  const filtroVigente: FiltroServidor =
    filtro === undefined || (filtro === null ? haySinServidor : usados.includes(filtro)) ? filtro : undefined;
  const mostrados = filtrarPorServidor(todos, filtroVigente);
  const total = segundosDe(mostrados);
  const sesiones = mostrados.reduce((s, p) => s + (p.sesiones ?? 0), 0);
  const mas = mostrados.reduce<Personaje | null>((m, p) => (m === null || p.segundos > m.segundos ? p : m), null);
  const ultima = mostrados.reduce<number | null>((u, p) => (p.ultima_vez && (u === null || p.ultima_vez > u) ? p.ultima_vez : u), null);

  const guardarOrden = (nuevo: string[] | null) => {
    const { [juego.id]: _, ...resto } = ajustes.ordenPersonajes ?? {};
    cambiarAjustes({ ordenPersonajes: nuevo ? { ...resto, [juego.id]: nuevo } : resto });
  };

  const chip = (valor: FiltroServidor, texto: string) => (
    <button
      key={valor === undefined ? '\u0000todos' : (valor ?? '\u0000sin')}
      type="button"
      aria-pressed={filtroVigente === valor}
      onClick={() => setFiltro(valor)}
      className={`rounded-full border border-white/12 px-3 py-1 text-xs font-semibold ${filtroVigente === valor ? 'bg-white/14' : 'text-tenue'}`}
    >
      {texto}
    </button>
  );

  return (
    <section data-panel-personajes={juego.id} className="flex flex-col gap-5">
      <header className="flex flex-wrap items-center gap-3">
        <h2 className="min-w-0 flex-1 truncate text-xl font-bold">{juego.nombre}</h2>
        <BotonFantasma onClick={() => alAbrir(juego.id)}>{t('Ficha')}</BotonFantasma>
        <BotonNeon onClick={() => alLanzar(juego)}>
          <Play aria-hidden className="mr-1 inline size-4" />
          {t('Jugar')}
        </BotonNeon>
      </header>

      {sinServidor > 0 && (
        <div className="flex flex-wrap items-center gap-3 rounded-xl border px-4 py-3 text-sm" style={{ borderColor: AMARILLO }}>
          <p className="flex-1">{plural(sinServidor, t('{n} sesión sin servidor: sus horas aún no se ven aquí.', { n: sinServidor }), t('{n} sesiones sin servidor: sus horas aún no se ven aquí.', { n: sinServidor }))}</p>
          <BotonFantasma color={AMARILLO} onClick={preguntarAhora}>
            {t('Elegir servidor')}
          </BotonFantasma>
        </div>
      )}

      {conChips && (
        <div className="flex flex-wrap gap-2">
          {chip(undefined, t('Todos los servidores'))}
          {usados.map((s) => chip(s, s + ' · ' + duracion(segundosDe(todos.filter((p) => p.servidor === s)))))}
          {haySinServidor && chip(null, t('Sin servidor'))}
        </div>
      )}

      <div className="grid grid-cols-2 gap-3 lg:grid-cols-4">
        <Ficha titulo={t('Horas del juego')} valor={duracion(juego.segundos)} detalle={plural(sesiones, t('{n} sesión', { n: numero(sesiones) }), t('{n} sesiones', { n: numero(sesiones) }))} />
        <Ficha titulo={t('Personajes')} valor={numero(mostrados.length)} detalle={t('{tiempo} entre todos', { tiempo: duracion(total) })} />
        <Ficha
          titulo={t('Más jugado')}
          valor={mas ? mas.nombre : '—'}
          detalle={mas ? `${mas.clase} · ${duracion(mas.segundos)}` : undefined}
        />
        <Ficha titulo={t('Última vez')} valor={ultima === null ? '—' : fechaRelativa(ultima)} />
      </div>

      {orden && orden.length > 0 && (
        <div>
          <BotonFantasma onClick={() => guardarOrden(null)}>{t('Ordenar por horas')}</BotonFantasma>
        </div>
      )}

      <ul className="flex flex-col gap-2">
        {mostrados.map((p, i) => {
          const clave = clavePersonaje(p);
          const color = aspectoClase(p.clase).color;
          const parte = total > 0 ? (p.segundos / total) * 100 : 0;
          const conDias = Object.values(p.dias ?? {}).some((s) => s > 0);
          return (
            <li key={clave} data-fila={clave} className="cristal rounded-xl">
              <div className="flex items-center gap-3 p-3">
                <div className="flex flex-col">
                  <button
                    type="button"
                    aria-label={t('Subir')}
                    title={t('Subir')}
                    disabled={i === 0}
                    onClick={() => guardarOrden(nuevoOrden(todos, mostrados, i, -1))}
                    className="rounded p-0.5 text-tenue hover:text-texto disabled:opacity-30"
                  >
                    <ChevronUp aria-hidden className="size-4" />
                  </button>
                  <button
                    type="button"
                    aria-label={t('Bajar')}
                    title={t('Bajar')}
                    disabled={i === mostrados.length - 1}
                    onClick={() => guardarOrden(nuevoOrden(todos, mostrados, i, 1))}
                    className="rounded p-0.5 text-tenue hover:text-texto disabled:opacity-30"
                  >
                    <ChevronDown aria-hidden className="size-4" />
                  </button>
                </div>
                <button
                  type="button"
                  title={t('Ver los días que has jugado con este personaje')}
                  aria-expanded={abierto === clave}
                  onClick={() => setAbierto(abierto === clave ? null : clave)}
                  className="flex min-w-0 flex-1 items-center gap-3 text-left"
                >
                  <IconoClase clase={p.clase} />
                  <span className="min-w-0 flex-1">
                    <span className="block truncate font-semibold">{p.nombre}</span>
                    <span className="block truncate text-xs text-tenue">
                      {p.clase} · {p.servidor || t('Sin servidor')}
                    </span>
                  </span>
                  <span className="w-40 shrink-0">
                    <span className="flex justify-between text-sm">
                      <span>{duracion(p.segundos)}</span>
                      <span className="text-tenue">{numero(Math.round(parte))} %</span>
                    </span>
                    <span className="mt-1 block h-1 overflow-hidden rounded-full bg-white/10">
                      <span className="block h-full rounded-full" style={{ width: `${parte}%`, background: color }} />
                    </span>
                  </span>
                  <span className="w-44 shrink-0 text-right text-xs text-tenue">
                    <span className="block">
                      {plural(p.sesiones ?? 0, t('{n} sesión', { n: numero(p.sesiones ?? 0) }), t('{n} sesiones', { n: numero(p.sesiones ?? 0) }))}
                      {p.sesiones > 0 && ' · ' + t('{tiempo} de media', { tiempo: duracion(p.segundos / p.sesiones) })}
                    </span>
                    <span className="block">{fechaRelativa(p.ultima_vez)}</span>
                  </span>
                </button>
              </div>
              {abierto === clave && (
                <div className="flex flex-col gap-3 border-t border-white/8 p-4" data-dias={clave}>
                  {conDias ? (
                    <Grafica personaje={p} hoy={hoy} />
                  ) : (
                    <p className="text-sm text-tenue">
                      {t('Aún no hay días apuntados: se cuentan desde que ZidiVur mide las horas de cada personaje.')}
                    </p>
                  )}
                  <div>
                    <BotonFantasma onClick={() => setMoviendo(p)}>{t('Pasar horas a otro servidor')}</BotonFantasma>
                  </div>
                </div>
              )}
            </li>
          );
        })}
      </ul>

      <div className="cristal rounded-xl">
        <button
          type="button"
          aria-expanded={ayuda}
          onClick={() => setAyuda(!ayuda)}
          className="flex w-full items-center justify-between px-4 py-3 text-sm font-semibold"
        >
          {t('¿Cómo funciona?')}
          {ayuda ? <ChevronUp aria-hidden className="size-4" /> : <ChevronDown aria-hidden className="size-4" />}
        </button>
        {ayuda && (
          <div className="grid gap-5 px-4 pb-4 text-xs md:grid-cols-3">
            {AYUDA.map(([titulo, textos]) => (
              <div key={titulo}>
                <h3 className="mb-2 text-sm font-semibold">{t(titulo)}</h3>
                {textos.map((x) => (
                  <p key={x} className="mb-2 text-tenue">
                    {t(x)}
                  </p>
                ))}
              </div>
            ))}
          </div>
        )}
      </div>
      <p className="text-xs text-tenue">{t(NOTA_GUARDADO)}</p>

      {moviendo && (
        <MoverHoras juego={juego.id} personaje={moviendo} servidoresJuego={usados} alCerrar={() => setMoviendo(null)} />
      )}
    </section>
  );
}
