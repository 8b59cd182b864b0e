// The cloud card: connect a drive, see its space, switch synchronisation between computers, and manage the
// computers that share it. It lives in the RozoVaz view and in the welcome's cloud step.
import { Cloud, CloudOff, Laptop, RefreshCw, Unplug, X } from 'lucide-react';
import type { CSSProperties } from 'react';

import { fechaRelativa, tamano } from '../api/formato';
import type { DetallesNube, EstadoNube } from '../api/tipos';
import { t, useT } from '../i18n';
import Interruptor from '../rozovaz/Interruptor';
import { BotonFantasma } from '../widgets/Botones';
import Cargando from '../widgets/Cargando';
import { nombreCuenta, porcentajeUsado, proveedor, PROVEEDORES, type Proveedor } from './reglas';
import { useNube } from './useNube';

const ROJO = '#ff4d5e';
const VERDE = '#2ee6a0';

function LineaError({ texto }: { texto: string | null }) {
  if (!texto) return null;
  return (
    <p role="alert" data-nube-error className="flex items-center gap-2 text-sm" style={{ color: ROJO }}>
      <CloudOff aria-hidden className="size-4 shrink-0" />
      <span className="min-w-0">{texto}</span>
    </p>
  );
}

function SinConectar({ n }: { n: ReturnType<typeof useNube> }) {
  return (
    <>
      <div className="flex items-start gap-3">
        <span className="grid size-10 shrink-0 place-items-center rounded-xl bg-white/6 text-azul">
          <Cloud aria-hidden className="size-5" />
        </span>
        <div className="min-w-0">
          <h3 className="text-base font-bold">{t('Tus partidas en la nube')}</h3>
          <p className="mt-1 text-sm text-tenue">
            {t(
              'Conecta tu nube y cada copia se sube sola. Si juegas en otro equipo (otro PC, tu Steam Deck…), ZidiVur te avisa cuando haya una partida más nueva. Solo se usa una carpeta de ZidiVur: el resto de tu nube no se toca.',
            )}
          </p>
        </div>
      </div>
      <div className="flex flex-wrap items-center gap-2">
        {PROVEEDORES.map((p) => (
          <button
            key={p.id}
            type="button"
            data-proveedor={p.id}
            disabled={n.conectando !== null}
            onClick={() => void n.conectar(p)}
            className="flex items-center gap-2 rounded-lg px-3 py-2 text-sm font-semibold text-white disabled:opacity-60"
            style={{ background: p.color }}
          >
            {n.conectando === p.id ? <Cargando tam={14} color="#ffffff" /> : <Cloud aria-hidden className="size-4" />}
            {p.nombre}
          </button>
        ))}
      </div>
      {n.conectando !== null && (
        <div className="flex flex-wrap items-center gap-3">
          <p className="text-sm text-amarillo">{t('Termina de iniciar sesión en la ventana del navegador que se ha abierto…')}</p>
          <BotonFantasma onClick={n.cancelar} className="px-3 py-1 text-xs">
            {t('Cancelar')}
          </BotonFantasma>
        </div>
      )}
    </>
  );
}

function Espacio({ p, estado, detalles }: { p: Proveedor; estado: EstadoNube; detalles: DetallesNube | null }) {
  const cuenta = detalles?.cuenta.total ? detalles.cuenta : estado.cuenta;
  if (!cuenta || !(cuenta.total > 0)) return null;
  const lleno = porcentajeUsado(cuenta);
  return (
    <div className="w-[200px] shrink-0" data-espacio={lleno}>
      <div className="flex justify-between gap-2 text-xs text-tenue">
        <span>{t('{tamano} usados', { tamano: tamano(cuenta.usado) })}</span>
        <span>{tamano(cuenta.total)}</span>
      </div>
      <div className="mt-1 h-1.5 overflow-hidden rounded-full bg-white/10">
        <div role="presentation" className="h-full rounded-full" style={{ width: `${lleno}%`, background: p.color }} />
      </div>
    </div>
  );
}

function Equipos({ estado, detalles, n }: { estado: EstadoNube; detalles: DetallesNube; n: ReturnType<typeof useNube> }) {
  return (
    <div className="space-y-1.5">
      <p className="text-sm font-semibold">{t('Equipos ({n})', { n: detalles.equipos.length })}</p>
      {detalles.equipos.length === 0 ? (
        <p className="text-xs text-tenue">{t('Este equipo se añadirá con la primera copia.')}</p>
      ) : (
        <ul className="space-y-1">
          {detalles.equipos.map(([id, equipo]) => {
            const este = id === estado.equipo_id;
            return (
              <li key={id} data-equipo={id} className="flex items-center gap-2 rounded-lg bg-white/4 px-2.5 py-1.5 text-sm">
                <Laptop aria-hidden className="size-4 shrink-0 text-tenue" />
                <span className="min-w-0 truncate font-semibold">{equipo.nombre}</span>
                {este && <span style={{ color: VERDE }}>{t('(este)')}</span>}
                <span className="ml-auto shrink-0 text-xs text-tenue">{fechaRelativa(equipo.visto)}</span>
                {!este && (
                  <button
                    type="button"
                    disabled={n.quitando !== null}
                    title={t('Quitar este equipo de la sincronización')}
                    aria-label={t('Quitar este equipo de la sincronización')}
                    onClick={() => void n.quitarEquipo(id)}
                    className="grid size-6 shrink-0 place-items-center rounded-md text-tenue hover:bg-white/8 hover:text-rojo disabled:opacity-40"
                  >
                    {n.quitando === id ? <Cargando tam={12} /> : <X aria-hidden className="size-3.5" />}
                  </button>
                )}
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}

function Conectada({ p, n }: { p: Proveedor; n: ReturnType<typeof useNube> }) {
  const estado = n.estado as EstadoNube;
  return (
    <>
      <div className="flex flex-wrap items-center gap-3">
        <span
          className="grid size-10 shrink-0 place-items-center rounded-xl"
          style={{ background: `color-mix(in srgb, ${p.color} 18%, transparent)`, color: p.color }}
        >
          <Cloud aria-hidden className="size-5" />
        </span>
        <div className="min-w-0 flex-1">
          <p className="truncate text-base font-bold" style={{ color: p.color }}>
            {p.nombre}
          </p>
          <p className="truncate text-sm text-tenue" data-cuenta>
            {nombreCuenta(estado, n.detalles) ?? t('Conectado')}
          </p>
        </div>
        <div className="flex shrink-0 items-center gap-1">
          <button
            type="button"
            title={t('Volver a cargar')}
            aria-label={t('Volver a cargar')}
            onClick={n.recargar}
            className="grid size-8 place-items-center rounded-lg text-tenue hover:bg-white/8 hover:text-texto"
          >
            <RefreshCw aria-hidden className="size-4" />
          </button>
          <BotonFantasma
            color={ROJO}
            title={t('Desconectar esta nube (las copias que ya están en ella no se borran)')}
            onClick={() => void n.desconectar()}
            className="flex items-center gap-1.5 px-3 py-1.5 text-xs"
          >
            <Unplug aria-hidden className="size-3.5" />
            {t('Desconectar')}
          </BotonFantasma>
        </div>
      </div>
      <Espacio p={p} estado={estado} detalles={n.detalles} />
      <div className="flex items-start gap-3">
        <Interruptor
          activo={estado.sincronizar}
          alCambiar={(si) => void n.sincronizar(si)}
          etiqueta={t('Sincronizar entre equipos')}
          color={p.color}
        />
        <div className="min-w-0">
          <p className="text-sm font-semibold">{t('Sincronizar entre equipos')}</p>
          <p className="text-xs text-tenue">{t('Sube cada copia y avisa antes de jugar si otro equipo tiene una partida más nueva.')}</p>
        </div>
      </div>
      {n.detalles && <Equipos estado={estado} detalles={n.detalles} n={n} />}
    </>
  );
}

export default function NubeTarjeta() {
  useT();
  const n = useNube();
  // Nothing is drawn until the native side has said whether a drive is connected.
  if (!n.estado) return null;
  const p = proveedor(n.estado.proveedor);
  return (
    <section
      aria-label={t('Tus partidas en la nube')}
      data-tarjeta="nube"
      data-nube={p ? p.id : 'sin-conectar'}
      className="cristal space-y-4 rounded-2xl border p-4"
      style={{ borderColor: p ? p.color : 'transparent' } as CSSProperties}
    >
      {p ? <Conectada p={p} n={n} /> : <SinConectar n={n} />}
      <LineaError texto={n.error} />
    </section>
  );
}
