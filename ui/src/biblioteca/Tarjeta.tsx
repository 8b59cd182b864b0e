// One game of the grid: its cover tinted with the store's colour, the badges, its name, and the button or the
// download box at the bottom. A click opens the detail; a double click or the button starts the game.
import { memo, useRef, type CSSProperties } from 'react';

import { duracion, numero } from '../api/formato';
import { invocar } from '../api/puente';
import { tienda } from '../api/tiendas';
import { t } from '../i18n';
import { avisarFallo } from '../shell/avisos';
import Portada from '../widgets/Portada';
import { estaActivo, type EstadoActualizacion } from './descargas';
import type { JuegoDecorado } from './listado';

// Long enough to tell a double click from a single one, short enough that the detail still feels immediate.
const ESPERA_CLIC_MS = 220;

export function velocidad(bytesSeg: number, enMegabits: boolean): string {
  const n = enMegabits ? (bytesSeg * 8) / 1_000_000 : bytesSeg / 1_000_000;
  const texto = numero(n, { maximumFractionDigits: n < 10 ? 1 : 0, minimumFractionDigits: n < 10 ? 1 : 0 });
  return enMegabits ? t('{n} Mb/s', { n: texto }) : t('{n} MB/s', { n: texto });
}

export function textoEstado([estado, porcentaje]: EstadoActualizacion): string {
  const n = porcentaje === null ? null : numero(Math.floor(porcentaje));
  switch (estado) {
    case 'pausa':
      return n === null ? t('En pausa') : t('En pausa {n} %', { n });
    case 'instalando':
      return n === null ? t('Instalando') : t('Instalando {n} %', { n });
    case 'actualizando':
      return n === null ? t('Actualizando') : t('Actualizando {n} %', { n });
    default:
      return t('Actualización pendiente');
  }
}

function tituloDescargas(tag: string): string {
  if (tag === 'epic') return t('Abrir Epic Games');
  if (tag === 'ankama') return t('Abrir el Ankama Launcher');
  return t('Abrir las descargas de Steam');
}

export function CajaDescarga({ juego, estado, enMegabits }: { juego: JuegoDecorado; estado: EstadoActualizacion; enMegabits: boolean }) {
  const [clave, porcentaje, bytesSeg, resto] = estado;
  const activo = estaActivo(clave);
  const color = activo ? '#3d9bff' : clave === 'pausa' ? '#ff9f43' : '#ffd23f';
  const conBarra = (activo || clave === 'pausa') && porcentaje !== null;
  let linea: string | null = null;
  if (activo && bytesSeg !== null) {
    linea = velocidad(bytesSeg, enMegabits);
    if (resto !== null) linea += ' · ' + (resto < 60 ? t('{n} s', { n: numero(Math.round(resto)) }) : duracion(resto));
  }
  return (
    <button
      type="button"
      title={tituloDescargas(juego.tienda)}
      onClick={(e) => {
        e.stopPropagation();
        invocar('abrir_descargas', { tienda: juego.tienda }).catch(avisarFallo);
      }}
      onDoubleClick={(e) => e.stopPropagation()}
      className="absolute inset-x-2 bottom-2 rounded-lg bg-black/75 px-2.5 py-1.5 text-left text-xs font-semibold backdrop-blur"
      style={{ color, border: `1px solid color-mix(in srgb, ${color} 45%, transparent)` }}
    >
      <span className="block truncate">{textoEstado(estado)}</span>
      {conBarra && (
        <span className="mt-1 block h-1 overflow-hidden rounded-full bg-white/10">
          <span className="block h-full rounded-full" style={{ width: `${Math.min(100, Math.max(0, porcentaje))}%`, background: color }} />
        </span>
      )}
      {linea && <span className="mt-0.5 block font-mono text-[10px] text-white/75">{linea}</span>}
    </button>
  );
}

function Insignia({ juego, dudoso }: { juego: JuegoDecorado; dudoso: boolean }) {
  const clase = 'absolute top-2 right-2 rounded-md bg-black/70 px-1.5 py-0.5 text-[10px] font-bold';
  if (juego.jugando)
    return (
      <span className={`${clase} pulso`} style={{ color: '#2ee6a0' }}>
        {t('Jugando')}
      </span>
    );
  if (juego.instalado !== false) return null;
  if (tienda(juego.tienda).consola) return <span className={`${clase} text-tenue`}>{t('Consola')}</span>;
  if (dudoso)
    return (
      <span className={clase} style={{ color: '#66c0f4' }} title={t('Puede que sea de tu Familia de Steam o de otra cuenta que ha entrado en este PC')}>
        {t('¿Familia u otra cuenta?')}
      </span>
    );
  return <span className={`${clase} text-tenue`}>{t('Sin instalar')}</span>;
}

export interface PropsTarjeta {
  juego: JuegoDecorado;
  dudoso: boolean;
  estado: EstadoActualizacion | undefined;
  enMegabits: boolean;
  alAbrir(id: string): void;
  alLanzar(juego: JuegoDecorado): void;
}

function Tarjeta({ juego, dudoso, estado, enMegabits, alAbrir, alLanzar }: PropsTarjeta) {
  const { nombre: nombreTienda, color, consola } = tienda(juego.tienda);
  const clic = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const apagado = juego.instalado === false && !consola;
  const boton = juego.instalado === false ? (consola ? t('Ver') : t('Instalar')) : t('Jugar');
  const conCaja = estado !== undefined && !juego.jugando;
  return (
    <article
      aria-label={juego.nombre}
      data-juego={juego.id}
      className="group cursor-pointer select-none"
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
        className={`relative aspect-[2/3] overflow-hidden rounded-xl transition ${apagado ? 'opacity-45 grayscale group-hover:opacity-100 group-hover:grayscale-0' : ''}`}
        // A thin ring, no blurred glow: a blurred shadow under every card costs each scrolled frame dearly when
        // WebKit paints without a GPU.
        style={{ boxShadow: `0 0 0 1px color-mix(in srgb, ${color} 40%, transparent)` } as CSSProperties}
      >
        {/* The download box lies over the bottom of the cover, where a drawn cover writes the name: that one
            keeps the box's height free below the name. */}
        <Portada juego={juego} conNombre className={conCaja ? 'size-full pb-20' : 'size-full'} />
        <span className="absolute top-2 left-2 rounded-md bg-black/70 px-1.5 py-0.5 text-[10px] font-bold" style={{ color }}>
          {nombreTienda}
        </span>
        <Insignia juego={juego} dudoso={dudoso} />
        {conCaja ? (
          <CajaDescarga juego={juego} estado={estado} enMegabits={enMegabits} />
        ) : (
          <button
            type="button"
            onClick={(e) => {
              e.stopPropagation();
              clearTimeout(clic.current);
              alLanzar(juego);
            }}
            onDoubleClick={(e) => e.stopPropagation()}
            className="absolute inset-x-2 bottom-2 rounded-lg py-1.5 text-sm font-bold text-black opacity-0 transition group-hover:opacity-100 focus:opacity-100"
            style={{ background: color }}
          >
            {boton}
          </button>
        )}
      </div>
      <p className="mt-2 truncate text-sm font-semibold" title={juego.nombre}>
        {juego.nombre}
      </p>
    </article>
  );
}

export default memo(Tarjeta);
