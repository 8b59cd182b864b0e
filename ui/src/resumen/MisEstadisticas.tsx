// "Mi resumen": the user's own play time, computed here from what this machine already has, and never sent.
import { ArrowLeft, CalendarDays, Clock, Gamepad2, Store, Tag, Trophy, type LucideIcon } from 'lucide-react';
import { useMemo, useState, type ReactNode } from 'react';

import { duracion, numero } from '../api/formato';
import { tienda } from '../api/tiendas';
import type { JuegoDecorado } from '../biblioteca/listado';
import { localeActual, plural, useT } from '../i18n';
import type { PropsVista } from '../shell/vistas';
import Cargando from '../widgets/Cargando';
import Portada from '../widgets/Portada';
import {
  anchura,
  appidsDe,
  colorPaleta,
  inicioDeMes,
  jugados as jugadosDe,
  juegosDelMes,
  mesValido,
  resumir,
  type Fila,
  type MesGrafica,
} from './calculos';
import { useGeneros, useHoras, useMesActual } from './useDatosResumen';

const NARANJA = '#ff9000';
const AMARILLO = '#ffd23f';
const VERDE = '#2ee6a0';
const AZUL = '#3d9bff';
const MORADO = '#b06bff';
const ROSA = '#ff5fb8';
const CELESTE = '#66c0f4';

const mayuscula = (s: string) => (s === '' ? s : s[0].toLocaleUpperCase(localeActual()) + s.slice(1));
const mesLargo = (d: Date) =>
  mayuscula(new Intl.DateTimeFormat(localeActual(), { month: 'long', year: 'numeric' }).format(d));
const mesCorto = (d: Date) => mayuscula(new Intl.DateTimeFormat(localeActual(), { month: 'short' }).format(d));
const porcentaje = (parte: number, todo: number) =>
  numero(todo > 0 ? parte / todo : 0, { style: 'percent', maximumFractionDigits: 0 });

function Panel({
  icono: Icono,
  color,
  titulo,
  nota,
  derecha,
  children,
  prueba,
}: {
  icono: LucideIcon;
  color: string;
  titulo: string;
  nota?: string;
  derecha?: ReactNode;
  children: ReactNode;
  prueba: string;
}) {
  return (
    <section className="cristal min-w-0 rounded-2xl p-4" data-panel={prueba}>
      <div className="flex items-center gap-2">
        <Icono size={16} color={color} aria-hidden />
        <h2 className="flex-1 truncate text-sm font-bold">{titulo}</h2>
        {derecha}
      </div>
      {nota && <p className="mt-1 text-xs text-tenue">{nota}</p>}
      <div className="mt-3">{children}</div>
    </section>
  );
}

function Tesela({ color, etiqueta, valor, detalle, prueba }: { color: string; etiqueta: string; valor: string; detalle: string; prueba: string }) {
  return (
    <div className="cristal min-w-0 rounded-2xl p-4" data-tesela={prueba}>
      <p className="text-[11px] font-semibold tracking-[.14em] uppercase" style={{ color }}>
        {etiqueta}
      </p>
      <p className="mt-1 truncate text-[22px] font-extrabold text-white" title={valor}>
        {valor}
      </p>
      <p className="mt-0.5 truncate text-xs text-tenue">{detalle}</p>
    </div>
  );
}

function Grafica({ meses, elegido, alElegir }: { meses: readonly MesGrafica[]; elegido: string | null; alElegir(clave: string): void }) {
  const mayor = Math.max(1, ...meses.map((m) => m.segundos));
  return (
    <div className="grid h-[160px] grid-cols-12 gap-1.5" data-grafica>
      {meses.map((m, i) => {
        const color = colorPaleta(i);
        const conTiempo = m.segundos > 0;
        const esElegido = m.clave === elegido;
        return (
          <button
            key={m.clave}
            type="button"
            disabled={!conTiempo}
            onClick={() => alElegir(m.clave)}
            title={`${mesLargo(m.inicio)}: ${duracion(m.segundos)}`}
            aria-pressed={esElegido}
            data-mes={m.clave}
            data-segundos={m.segundos}
            className="flex min-w-0 flex-col items-center justify-end gap-1 disabled:cursor-default"
            style={{ opacity: elegido !== null && !esElegido ? 0.35 : 1 }}
          >
            {conTiempo && <span className="truncate font-mono text-[10.5px] text-tenue">{duracion(m.segundos)}</span>}
            <div className="flex w-full flex-1 items-end">
              {conTiempo ? (
                <div
                  className="w-full rounded-t-md"
                  style={{
                    height: `${anchura(m.segundos, mayor, 4)}%`,
                    background: `linear-gradient(180deg, ${color}, ${color}66)`,
                    boxShadow: `0 0 12px ${color}66`,
                  }}
                />
              ) : (
                <div className="h-[2%] w-full rounded-t-md bg-white/[.06]" />
              )}
            </div>
            <span className={`truncate text-[11px] ${esElegido ? 'font-bold text-white' : 'text-tenue'}`}>{mesCorto(m.inicio)}</span>
          </button>
        );
      })}
    </div>
  );
}

function Barra({ ancho, color }: { ancho: number; color: string }) {
  return (
    <div className="h-1.5 min-w-0 flex-1 overflow-hidden rounded-full bg-white/5">
      <div className="h-full rounded-full" style={{ width: `${ancho}%`, background: color, boxShadow: `0 0 8px ${color}88` }} />
    </div>
  );
}

// One row of the store and genre panels; only the store panel adds the share, as a game counts in one store.
function FilaBarra({ fila, mayor, total, prueba }: { fila: Fila; mayor: number; total: number | null; prueba: string }) {
  return (
    <li className="flex items-center gap-3 text-sm" data-fila={prueba} data-clave={fila.clave} data-segundos={fila.segundos}>
      <span className="w-[9rem] max-w-[9rem] shrink-0 truncate" title={fila.nombre}>
        {fila.nombre}
      </span>
      <Barra ancho={anchura(fila.segundos, mayor)} color={fila.color} />
      <span className="shrink-0 font-mono text-xs text-tenue" data-prueba="tiempo">
        {duracion(fila.segundos)}
        {total !== null && ` · ${porcentaje(fila.segundos, total)}`}
      </span>
    </li>
  );
}

function FilaJuego({
  juego,
  segundos,
  primero,
  detalle,
  alAbrir,
  rango,
}: {
  juego: JuegoDecorado;
  segundos: number;
  primero: number;
  detalle: string;
  alAbrir(): void;
  rango?: number;
}) {
  const t = tienda(juego.tienda);
  return (
    <li>
      <button
        type="button"
        onClick={alAbrir}
        className="flex w-full items-center gap-3 rounded-xl p-1.5 text-left transition hover:bg-white/5"
        data-juego={juego.id}
      >
        {rango !== undefined && (
          <span className="w-6 shrink-0 text-center text-sm font-extrabold" style={{ color: colorPaleta(rango - 1) }}>
            {rango}
          </span>
        )}
        <Portada juego={juego} className="h-[52px] w-[36px] shrink-0 rounded-md [&>span]:text-[13px]" />
        <div className="w-40 min-w-0 shrink-0">
          <p className="truncate text-[13px] font-bold">{juego.nombre}</p>
          <p className="truncate text-xs" style={{ color: t.color }}>
            {t.nombre}
          </p>
        </div>
        <Barra ancho={anchura(segundos, primero)} color={t.color} />
        <span className="shrink-0 font-mono text-xs text-tenue">{detalle}</span>
      </button>
    </li>
  );
}

export default function MisEstadisticas({ juegos, abrirJuego }: PropsVista) {
  const t = useT();
  const actual = useMesActual();
  const horas = useHoras(actual);
  const jugados = useMemo(() => jugadosDe(juegos), [juegos]);
  const appids = useMemo(() => appidsDe(jugados), [jugados]);
  const generos = useGeneros(appids);
  const [elegido, setElegido] = useState<string | null>(null);
  const r = useMemo(() => (horas === null ? null : resumir(jugados, horas, generos, actual)), [jugados, horas, generos, actual]);
  const mes = r === null ? null : mesValido(elegido, r.meses);
  const filasMes = useMemo(() => (r === null || mes === null ? [] : juegosDelMes(r.porMes.get(mes), juegos)), [r, mes, juegos]);

  if (r === null)
    return (
      <section aria-label={t('Mi resumen')} data-vista="mias" className="grid min-h-full place-items-center">
        <Cargando tam={20} />
      </section>
    );

  if (r.jugados.length === 0)
    return (
      <section aria-label={t('Mi resumen')} data-vista="mias" className="min-h-full">
        <div className="cristal flex flex-col items-center gap-2 rounded-2xl p-10 text-center" data-panel="vacio">
          <Clock size={28} color={AZUL} aria-hidden />
          <p className="text-base font-bold">{t('Todavía no hay horas jugadas')}</p>
          <p className="text-[13px] text-tenue">{t('Juega con ZidiVur abierto y aquí verás cuánto juegas.')}</p>
        </div>
      </section>
    );

  const primero = r.jugados[0];
  const totalMes = mes === null ? 0 : (r.porMes.get(mes)?.segundos ?? 0);
  const mayorTienda = r.tiendas[0]?.segundos ?? 0;
  const mayorGenero = r.generos[0]?.segundos ?? 0;

  return (
    <section aria-label={t('Mi resumen')} data-vista="mias" className="min-h-full space-y-4 pb-4">
      <p className="text-[12.5px] text-tenue">{t('Solo lo tuyo: se calcula en este PC y no se envía a ningún sitio.')}</p>

      <div className="grid grid-cols-2 gap-3 xl:grid-cols-4">
        <Tesela
          prueba="total"
          color={NARANJA}
          etiqueta={t('Horas jugadas')}
          valor={duracion(r.total)}
          detalle={plural(r.jugados.length, t('{n} juego', { n: numero(r.jugados.length) }), t('{n} juegos', { n: numero(r.jugados.length) }))}
        />
        <Tesela prueba="mes" color={VERDE} etiqueta={t('Este mes')} valor={duracion(r.esteMes)} detalle={mesLargo(inicioDeMes(actual))} />
        <Tesela
          prueba="sesiones"
          color={AZUL}
          etiqueta={t('Sesiones de juego')}
          valor={numero(r.sesiones)}
          detalle={t('medidas por ZidiVur')}
        />
        <Tesela prueba="top" color={ROSA} etiqueta={t('Más jugado')} valor={primero.nombre} detalle={duracion(primero.segundos)} />
      </div>

      <Panel
        prueba="meses"
        icono={CalendarDays}
        color={AMARILLO}
        titulo={mes === null ? t('Por mes') : mesLargo(inicioDeMes(mes))}
        nota={
          mes === null
            ? t(
                'Lo que mide ZidiVur. Lo jugado antes de esta versión cuenta en el mes en que jugaste por última vez. Pulsa un mes para ver sus juegos.',
              )
            : t('Lo que jugaste ese mes, juego a juego.')
        }
        derecha={
          mes !== null && (
            <button
              type="button"
              onClick={() => setElegido(null)}
              className="flex shrink-0 items-center gap-1 rounded-lg px-2 py-1 text-xs text-tenue transition hover:bg-white/5 hover:text-white"
            >
              <ArrowLeft size={14} aria-hidden />
              {t('Todos los meses')}
            </button>
          )
        }
      >
        <Grafica meses={r.meses} elegido={mes} alElegir={(clave) => setElegido(clave === mes ? null : clave)} />
        {mes !== null &&
          (filasMes.length === 0 ? (
            <p className="mt-4 text-sm text-tenue">{t('Los juegos de ese mes ya no están en tu biblioteca.')}</p>
          ) : (
            <ul className="mt-4 space-y-1" data-lista="mes">
              {filasMes.map((f) => (
                <FilaJuego
                  key={f.juego.id}
                  juego={f.juego}
                  segundos={f.segundos}
                  primero={filasMes[0].segundos}
                  detalle={`${duracion(f.segundos)} · ${porcentaje(f.segundos, totalMes)}`}
                  alAbrir={() => abrirJuego(f.juego.id)}
                />
              ))}
            </ul>
          ))}
      </Panel>

      <div className="grid gap-4 lg:grid-cols-2">
        <Panel prueba="tiendas" icono={Store} color={CELESTE} titulo={t('Por tienda')}>
          <ul className="space-y-2">
            {r.tiendas.map((f) => (
              <FilaBarra key={f.clave} fila={f} mayor={mayorTienda} total={r.total} prueba="tienda" />
            ))}
          </ul>
        </Panel>
        <Panel
          prueba="generos"
          icono={Tag}
          color={MORADO}
          titulo={t('Por género')}
          nota={
            r.cubiertos < r.jugados.length
              ? t(
                  'Con los géneros de Steam de {n} de tus {total} juegos (los demás aún no tienen ficha). Un juego cuenta en cada uno de sus géneros.',
                  { n: numero(r.cubiertos), total: numero(r.jugados.length) },
                )
              : t('Con los géneros de Steam. Un juego cuenta en cada uno de sus géneros.')
          }
        >
          {r.generos.length === 0 ? (
            <p className="text-sm text-tenue">{t('Abre la ficha de tus juegos para que ZidiVur sepa sus géneros.')}</p>
          ) : (
            <ul className="space-y-2">
              {r.generos.map((f) => (
                <FilaBarra key={f.clave} fila={f} mayor={mayorGenero} total={null} prueba="genero" />
              ))}
            </ul>
          )}
        </Panel>
      </div>

      <Panel prueba="top" icono={Trophy} color={NARANJA} titulo={t('Tus juegos más jugados')}>
        <ul className="space-y-1">
          {r.top.map((j, i) => (
            <FilaJuego
              key={j.id}
              juego={j}
              segundos={j.segundos}
              primero={primero.segundos}
              detalle={duracion(j.segundos)}
              alAbrir={() => abrirJuego(j.id)}
              rango={i + 1}
            />
          ))}
        </ul>
      </Panel>

      <p className="flex items-center gap-2 text-xs text-tenue">
        <Gamepad2 size={14} aria-hidden />
        {t('Las horas de cada juego son las de ZidiVur o las de su tienda, las que sean más (como en la biblioteca).')}
      </p>
    </section>
  );
}
