// The DiskQor view: per disk, the games against everything else; per library folder, every game by size, the
// long unplayed ones marked, and the folders that belong to no game. It only looks: nothing is deleted here.
import { Folder, FolderOpen, HardDrive, PieChart, RefreshCw, Square } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

import { fechaRelativa, numero, tamano } from '../api/formato';
import { escuchar, invocar, textoDeFallo } from '../api/puente';
import { tienda } from '../api/tiendas';
import { t, useT } from '../i18n';
import { avisarFallo } from '../shell/avisos';
import type { PropsVista } from '../shell/vistas';
import { BotonFantasma, BotonNeon } from '../widgets/Botones';
import Cargando from '../widgets/Cargando';
import Portada from '../widgets/Portada';
import Desglose, { COLOR_DISK } from './Desglose';
import {
  filasBibliotecas,
  leerEstado,
  leerProgreso,
  nadaMedido,
  porcentaje,
  repartos,
  ultimaMedida,
  type EstadoDisco,
  type FilaBiblioteca,
  type FilaJuego,
  type Progreso,
  type Reparto,
} from './reglas';

const AMARILLO = '#ffd23f';

function abrir(ruta: string) {
  invocar('diskqor_abrir', { ruta }).catch(avisarFallo);
}

function BotonAbrir({ ruta }: { ruta: string }) {
  return (
    <button
      type="button"
      title={t('Abrir en el Explorador')}
      aria-label={t('Abrir en el Explorador')}
      onClick={() => abrir(ruta)}
      className="shrink-0 rounded-md p-1.5 text-tenue hover:bg-white/10 hover:text-white"
    >
      <FolderOpen size={15} />
    </button>
  );
}

function Disco({ r }: { r: Reparto }) {
  return (
    <div className="cristal rounded-2xl p-4" aria-label={r.letra} data-disco={r.letra}>
      <div className="flex items-center gap-2">
        <HardDrive size={16} style={{ color: COLOR_DISK }} />
        <p className="flex-1 truncate text-sm font-semibold">{r.letra}</p>
        <p className="text-xs text-tenue">{t('{libre} libres de {total}', { libre: tamano(r.libre), total: tamano(r.total) })}</p>
      </div>
      <div className="mt-2 flex h-2.5 overflow-hidden rounded-full bg-white/8">
        <div style={{ width: `${r.total > 0 ? (r.juegos / r.total) * 100 : 0}%`, background: COLOR_DISK }} />
        <div style={{ width: `${r.total > 0 ? (r.otras / r.total) * 100 : 0}%`, background: 'rgb(255 255 255 / 25%)' }} />
      </div>
      <div className="mt-2 flex gap-4 text-xs text-tenue">
        <span className="flex items-center gap-1.5">
          <span className="inline-block size-2.5 rounded-sm" style={{ background: COLOR_DISK }} />
          {t('Juegos: {tam}', { tam: tamano(r.juegos) })}
        </span>
        <span className="flex items-center gap-1.5">
          <span className="inline-block size-2.5 rounded-sm" style={{ background: 'rgb(255 255 255 / 25%)' }} />
          {t('Otras cosas: {tam}', { tam: tamano(r.otras) })}
        </span>
      </div>
    </div>
  );
}

function FilaDeJuego({ f, b, abrirJuego, desglosar, ahora }: { f: FilaJuego; b: FilaBiblioteca; abrirJuego(id: string): void; desglosar(ruta: string): void; ahora: number }) {
  const conocido = f.juego !== null;
  const nombre = f.juego?.nombre ?? f.carpeta;
  const { nombre: nombreTienda, color } = tienda(f.juego?.tienda ?? f.id.split(':')[0]);
  return (
    <article aria-label={nombre} data-juego={f.id} className="flex items-center gap-3 rounded-xl px-2 py-1.5 hover:bg-white/5">
      <button type="button" disabled={!conocido} onClick={() => abrirJuego(f.id)} className="flex min-w-0 flex-1 items-center gap-3 text-left disabled:cursor-default">
        {f.juego && <Portada juego={f.juego} className="aspect-[2/3] w-[32px] shrink-0 rounded [&>span]:text-[11px]" />}
        <span className="min-w-0 flex-1">
          <span className="block truncate text-sm font-semibold">{nombre}</span>
          <span className="block truncate text-xs">
            <span style={{ color }}>{nombreTienda}</span>
            {f.comprimido && (
              <span className="ml-2 text-tenue" title={t('Comprimido por Windows: ocupa menos de lo que pesan sus archivos')}>
                {t('{tam} en disco', { tam: tamano(f.enDisco) })}
              </span>
            )}
            {f.sinJugar && (
              <span className="ml-2" style={{ color: AMARILLO }}>
                {t('Sin jugar: {cuando}', { cuando: fechaRelativa(f.juego?.ultima_vez, ahora * 1000) })}
              </span>
            )}
          </span>
        </span>
      </button>
      <span
        className="w-24 shrink-0 text-right font-mono text-sm"
        title={f.aproximado && f.tamano > 0 ? t('Lo que dice la tienda; «Medir otra vez» lo mide exacto') : undefined}
      >
        {f.aproximado && f.tamano > 0 ? '≈ ' : ''}
        {tamano(f.tamano)}
      </span>
      <span className="w-10 shrink-0 text-right text-xs text-tenue">{porcentaje(f.tamano, b.total)} %</span>
      <span className="h-1.5 w-28 shrink-0 overflow-hidden rounded-full bg-white/10">
        <span className="block h-full" style={{ width: `${porcentaje(f.tamano, b.mayor)}%`, background: f.sinJugar ? AMARILLO : COLOR_DISK }} />
      </span>
      <button
        type="button"
        title={t('Qué ocupa esta carpeta')}
        aria-label={t('Qué ocupa esta carpeta')}
        onClick={() => desglosar(f.carpeta)}
        className="shrink-0 rounded-md p-1.5 text-tenue hover:bg-white/10 hover:text-white"
      >
        <PieChart size={15} />
      </button>
    </article>
  );
}

function Biblioteca({ b, abrirJuego, desglosar, ahora }: { b: FilaBiblioteca; abrirJuego(id: string): void; desglosar(ruta: string): void; ahora: number }) {
  return (
    <section className="cristal rounded-2xl p-4" aria-label={b.ruta} data-biblioteca={b.ruta}>
      <div className="mb-2 flex items-center gap-2">
        <Folder size={16} style={{ color: COLOR_DISK }} />
        <p className="min-w-0 flex-1 truncate font-mono text-sm" title={b.ruta}>
          {b.ruta}
        </p>
        <p className="text-sm font-semibold">{tamano(b.total)}</p>
        <BotonAbrir ruta={b.ruta} />
      </div>
      <div className="space-y-0.5">
        {b.juegos.map((f) => (
          <FilaDeJuego key={f.id} f={f} b={b} abrirJuego={abrirJuego} desglosar={desglosar} ahora={ahora} />
        ))}
      </div>
      {b.restos.length > 0 && (
        <div className="mt-3 border-t border-white/8 pt-3">
          <p className="text-sm font-semibold">{t('Carpetas que no son de ningún juego de tu biblioteca')}</p>
          <p className="mb-2 text-xs text-tenue">{t('Pueden ser restos de juegos desinstalados. Míralas antes de borrar nada a mano.')}</p>
          {b.restos.map((r) => (
            <div key={r.ruta} aria-label={r.nombre} data-resto={r.ruta} className="flex items-center gap-2 rounded-lg px-2 py-1 hover:bg-white/5">
              <button type="button" onClick={() => desglosar(r.ruta)} className="min-w-0 flex-1 truncate text-left text-sm">
                {r.nombre}
              </button>
              {r.steam && (
                <span
                  className="shrink-0 rounded-full border border-white/15 px-2 py-0.5 text-[10px] text-tenue"
                  title={t('La pone Steam (piezas que usan los juegos): no es de un juego desinstalado')}
                >
                  {t('De Steam')}
                </span>
              )}
              <span className="w-24 shrink-0 text-right font-mono text-sm">{r.medida ? tamano(r.medida.bytes) : '…'}</span>
              <BotonAbrir ruta={r.ruta} />
            </div>
          ))}
        </div>
      )}
    </section>
  );
}

export interface PropsDiskQor extends Pick<PropsVista, 'juegos' | 'abrirJuego'> {
  // Unix seconds, for tests.
  ahora?: () => number;
}

export default function DiskQor({ juegos, abrirJuego, ahora = () => Date.now() / 1000 }: PropsDiskQor) {
  useT();
  const [estado, setEstado] = useState<EstadoDisco | null>(null);
  const [errorCarga, setErrorCarga] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [progreso, setProgreso] = useState<Progreso | null>(null);
  const [desglose, setDesglose] = useState<string | null>(null);
  const vivo = useRef(true);

  const releer = useCallback(() => {
    invocar('diskqor_estado').then(
      (v) => vivo.current && setEstado(leerEstado(v)),
      () => {},
    );
  }, []);

  const medir = useCallback(async () => {
    setError(null);
    setProgreso({ hechas: 0, total: 0 });
    try {
      const v = await invocar('diskqor_medir');
      if (vivo.current) setEstado(leerEstado(v));
    } catch (e) {
      if (vivo.current) setError(textoDeFallo(e));
    } finally {
      if (vivo.current) setProgreso(null);
    }
  }, []);

  useEffect(() => {
    vivo.current = true;
    const baja = escuchar<unknown>('diskqor', (d) => {
      const p = leerProgreso(d);
      if (!p || !vivo.current) return;
      if (p.fin) {
        setProgreso(null);
        releer();
      } else setProgreso({ hechas: p.hechas, total: p.total });
    });
    invocar('diskqor_estado').then(
      (v) => {
        if (!vivo.current) return;
        const e = leerEstado(v);
        setEstado(e);
        if (e.midiendo) setProgreso({ hechas: 0, total: 0 });
        else if (e.bibliotecas.length > 0 && nadaMedido(e)) void medir();
      },
      (e) => vivo.current && setErrorCarga(textoDeFallo(e)),
    );
    return () => {
      vivo.current = false;
      baja();
    };
  }, [medir, releer]);

  const instante = ahora();
  const bibliotecas = useMemo(() => (estado ? filasBibliotecas(estado, juegos, instante) : []), [estado, juegos, instante]);
  const discos = useMemo(() => (estado ? repartos(estado, bibliotecas) : []), [estado, bibliotecas]);

  if (errorCarga)
    return (
      <section aria-label="DiskQor" data-vista="disk">
        <p className="p-6 text-sm text-red-400">{errorCarga}</p>
      </section>
    );
  if (!estado)
    return (
      <section aria-label="DiskQor" data-vista="disk" className="flex justify-center p-10">
        <Cargando color={COLOR_DISK} tam={24} />
      </section>
    );

  const midiendo = progreso !== null || estado.midiendo;
  const medido = ultimaMedida(estado);
  return (
    <section aria-label="DiskQor" data-vista="disk" className="space-y-4 p-5">
      {estado.bibliotecas.length === 0 ? (
        <p className="cristal rounded-2xl p-6 text-center text-sm text-tenue">{t('No hay juegos instalados con su carpeta en el disco.')}</p>
      ) : (
        <>
          <div className="grid gap-3 md:grid-cols-2">
            {discos.map((r) => (
              <Disco key={r.letra} r={r} />
            ))}
          </div>
          <div className="cristal flex flex-wrap items-center gap-3 rounded-2xl p-4">
            <BotonNeon color={COLOR_DISK} onClick={() => void medir()} disabled={midiendo} className="flex items-center gap-1.5 px-3 py-1.5 text-sm">
              <RefreshCw size={14} className={midiendo ? 'animate-spin' : ''} />
              {midiendo ? t('Midiendo…') : t('Medir otra vez')}
            </BotonNeon>
            {midiendo && (
              <BotonFantasma
                onClick={() => invocar('diskqor_parar').catch(avisarFallo)}
                title={t('Guarda lo ya medido; lo demás se queda como estaba')}
                className="flex items-center gap-1.5 px-3 py-1.5 text-sm"
              >
                <Square size={12} />
                {t('Parar')}
              </BotonFantasma>
            )}
            {progreso && progreso.total > 0 && (
              <span className="flex items-center gap-2 text-xs text-tenue">
                {t('{hechas} de {total} carpetas', { hechas: numero(progreso.hechas), total: numero(progreso.total) })}
                <span className="h-1.5 w-40 overflow-hidden rounded-full bg-white/10">
                  <span className="block h-full" style={{ width: `${porcentaje(progreso.hechas, progreso.total)}%`, background: COLOR_DISK }} />
                </span>
              </span>
            )}
            {!midiendo && medido !== null && (
              <span className="text-xs text-tenue">{t('Medido: {cuando}', { cuando: fechaRelativa(medido, instante * 1000) })}</span>
            )}
            {error && <span className="text-xs text-red-400">{error}</span>}
            <span className="ml-auto text-xs text-tenue">{t('Solo mira lo que ocupa: no borra nada.')}</span>
          </div>
          {bibliotecas.map((b) => (
            <Biblioteca key={b.ruta} b={b} abrirJuego={abrirJuego} desglosar={setDesglose} ahora={instante} />
          ))}
        </>
      )}
      {desglose !== null && <Desglose inicio={desglose} alCerrar={() => setDesglose(null)} />}
    </section>
  );
}
