// "Hall of Fame": the public ranking of each mode and length, the user's place in it, and copying another
// player's setup. Everything shown comes from the backend and is drawn as text only; entries of the wrong
// shape are left out.
import { Star } from 'lucide-react';
import { useEffect, useState } from 'react';

import { invocar, numero } from '../api';
import type { Mirilla } from '../api/tipos';
import { LienzoMirilla } from '../hud/EditorMirilla';
import { leerMirilla } from '../hud/mirilla_juegos';
import { t, useT } from '../i18n';
import { BotonFantasma } from '../widgets/Botones';
import { INFO_MODO, type Modo } from './modos';
import { corridasDelHall, menosMejor, puestoEnHall, type Corrida } from './progreso';
import { disposicion, etiquetaModo } from './Resultado';
import { fovDeEntrada, juegoSens, nombreCorto, type ConfigCompartida } from './sensibilidad';

const MODOS_HALL: Modo[] = ['rejilla', 'flick', 'micro', 'orden', 'seguimiento', 'reaccion'];

interface Entrada {
  pos: number;
  clave: string;
  fecha: string;
  apodo: string | null;
  creador: boolean;
  valor: number;
  precision?: number;
  ms_diana?: number;
  mejor_ms?: number;
  en_diana?: number;
  config: (ConfigCompartida & { hz?: number; crosshair?: Mirilla | null }) | null;
}

const esNum = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const opcionalNum = (v: unknown) => (esNum(v) ? v : undefined);

function leerConfig(v: unknown): Entrada['config'] {
  if (!v || typeof v !== 'object') return null;
  const o = v as Record<string, unknown>;
  if (!esNum(o.cm360)) return null;
  return {
    game: typeof o.game === 'string' ? o.game : '',
    sens: opcionalNum(o.sens),
    cm360: o.cm360,
    dpi: opcionalNum(o.dpi),
    vertical: opcionalNum(o.vertical),
    fov: opcionalNum(o.fov),
    hz: opcionalNum(o.hz),
    crosshair: o.crosshair && typeof o.crosshair === 'object' ? leerMirilla(o.crosshair) : null,
  };
}

export function leerCategoria(v: unknown): { valores: number[]; top: Entrada[] } {
  const o = v && typeof v === 'object' ? (v as Record<string, unknown>) : {};
  const valores = Array.isArray(o.valores) ? o.valores.filter(esNum) : [];
  const top: Entrada[] = [];
  for (const x of Array.isArray(o.top) ? o.top : []) {
    if (!x || typeof x !== 'object') continue;
    const e = x as Record<string, unknown>;
    if (!esNum(e.pos) || !esNum(e.valor) || (typeof e.clave !== 'string' && !esNum(e.clave))) continue;
    top.push({
      pos: e.pos,
      clave: String(e.clave),
      fecha: typeof e.fecha === 'string' ? e.fecha : '',
      apodo: typeof e.apodo === 'string' ? e.apodo : null,
      creador: e.creador === true,
      valor: e.valor,
      precision: opcionalNum(e.precision),
      ms_diana: opcionalNum(e.ms_diana),
      mejor_ms: opcionalNum(e.mejor_ms),
      en_diana: opcionalNum(e.en_diana),
      config: leerConfig(e.config),
    });
  }
  return { valores, top };
}

const COLOR_PUESTO = ['#ffd23f', '#c9d1e6', '#ff9000'];
const f = (v: number | undefined, d = 0) => (v === undefined ? '—' : numero(v, { minimumFractionDigits: d, maximumFractionDigits: d }));

export function resumenConfig(c: NonNullable<Entrada['config']>): string {
  const g = juegoSens(c.game);
  const partes = [
    g && c.sens !== undefined ? `${nombreCorto(g)} ${numero(c.sens, { maximumFractionDigits: 3 })}${g.sufijo}` : `${numero(c.cm360, { minimumFractionDigits: 1, maximumFractionDigits: 1 })} cm/360°`,
  ];
  if (c.dpi !== undefined) partes.push(`${c.dpi} DPI`);
  if (c.vertical !== undefined && Math.abs(c.vertical - 1) > 0.001) partes.push(`${t('Vertical')} ${Math.round(c.vertical * 100)}%`);
  if (c.fov !== undefined && c.fov !== null) partes.push(`FOV ${fovDeEntrada(c.game, c.fov)}°`);
  if (c.hz !== undefined) partes.push(`${c.hz} Hz`);
  return partes.join(' · ');
}

export default function HallDeLaFama({ historial, copiar, abrirEditor }: { historial: readonly Corrida[]; copiar(c: ConfigCompartida, mirilla: Mirilla | null): void; abrirEditor(): void }) {
  useT();
  const [modo, setModo] = useState<Modo>('rejilla');
  const [duracion, setDuracion] = useState(60);
  const [bolas, setBolas] = useState(16);
  const [ranking, setRanking] = useState<Record<string, unknown> | null>(null);
  const [fallo, setFallo] = useState(false);
  const [copiada, setCopiada] = useState(false);
  useEffect(() => {
    let vivo = true;
    const pedir = () =>
      invocar('aimqor_ranking').then(
        (r) => {
          if (!vivo) return;
          if (r && typeof r === 'object' && (r as Record<string, unknown>).categorias && typeof (r as Record<string, unknown>).categorias === 'object') {
            setRanking((r as Record<string, Record<string, unknown>>).categorias);
            setFallo(false);
          } else setFallo(true);
        },
        () => vivo && setFallo(true),
      );
    void pedir();
    const id = setInterval(() => void pedir(), 60_000);
    return () => {
      vivo = false;
      clearInterval(id);
    };
  }, []);
  const largo = modo === 'orden' ? bolas : modo === 'reaccion' ? null : duracion;
  const clave = modo === 'reaccion' ? 'reaccion' : `${modo}:${largo}`;
  const cat = leerCategoria(ranking?.[clave]);
  const mias = corridasDelHall(historial, modo, largo);
  const puesto = puestoEnHall(mias, cat.valores, menosMejor(modo));
  const mioPorClave = new Set(mias.map((x) => String(x.fecha)));
  const elegirModo = (m: Modo) => {
    setModo(m);
    setCopiada(false);
  };
  const valor = (e: Entrada) => (modo === 'orden' ? `${f(e.valor, 2)} s` : modo === 'reaccion' ? `${f(e.valor)} ms` : f(e.valor));
  const detalle = (e: Entrada) =>
    modo === 'reaccion'
      ? `${t('Mejor')} ${f(e.mejor_ms)} ms`
      : modo === 'seguimiento'
        ? `${f(e.en_diana, 1)} % ${t('En la diana').toLowerCase()}`
        : `${f(e.precision, 1)} % · ${f(e.ms_diana)} ms`;
  return (
    <div className="flex flex-col gap-4">
      <div className="flex flex-wrap gap-2">
        {MODOS_HALL.map((m) => (
          <BotonFantasma key={m} aria-pressed={m === modo} color={m === modo ? INFO_MODO[m].color : undefined} onClick={() => elegirModo(m)}>
            {etiquetaModo(m)}
          </BotonFantasma>
        ))}
      </div>
      {modo !== 'reaccion' && (
        <div className="flex gap-2">
          {(modo === 'orden' ? [9, 16, 25] : [30, 60, 90]).map((d) => (
            <BotonFantasma
              key={d}
              aria-pressed={largo === d}
              color={largo === d ? INFO_MODO[modo].color : undefined}
              onClick={() => {
                if (modo === 'orden') setBolas(d);
                else setDuracion(d);
                setCopiada(false);
              }}
            >
              {modo === 'orden' ? disposicion(d) : `${d} s`}
            </BotonFantasma>
          ))}
        </div>
      )}
      <p className="text-sm" data-prueba="puesto">
        {puesto.tipo === 'puesto'
          ? t('Tu puesto: {n} de {m}', { n: puesto.n, m: puesto.m })
          : puesto.tipo === 'sin_publicar'
            ? t('Tu mejor partida aún no está publicada.')
            : t('Aún no has enviado ninguna partida de este modo.')}{' '}
        <span className="text-xs text-[#8a93b2]">{t('Los datos del Hall of Fame pueden tardar en actualizarse: Corvalen revisa cada partida antes de publicarla.')}</span>
      </p>
      {copiada && (
        <p className="flex items-center gap-2 text-sm text-[#2ee6a0]">
          {t('Copiada: su vuelta está puesta en Entrenar (con tus DPI) y su mirilla en el editor de «HUD y mirilla», sin guardar.')}
          <BotonFantasma onClick={abrirEditor}>{t('Abrir el editor')}</BotonFantasma>
        </p>
      )}
      {ranking === null && fallo && <p className="text-sm text-[#ff9000]">{t('No se ha podido cargar el Hall of Fame (¿sin internet?).')}</p>}
      {ranking !== null && !cat.top.length && <p className="text-sm text-[#8a93b2]">{t('Aún no hay nadie en este modo.')}</p>}
      <ol className="flex flex-col gap-1">
        {cat.top.map((e) => {
          const mia = mioPorClave.has(e.clave);
          return (
            <li
              key={`${e.pos}-${e.clave}`}
              className="flex flex-wrap items-center gap-3 rounded-lg px-3 py-2 text-sm"
              style={{ background: mia ? `${INFO_MODO[modo].color}22` : '#ffffff08' }}
            >
              <span className="w-6 font-bold" style={{ color: COLOR_PUESTO[e.pos - 1] ?? '#8a93b2' }}>
                {e.pos}
              </span>
              <span className="font-semibold">{e.apodo ?? t('Anónimo')}</span>
              {mia && <span className="rounded bg-white/10 px-1 text-xs">{t('Tú')}</span>}
              {e.creador && (
                <span title={t('Creador de Corvalen ZidiVur')} className="flex items-center gap-1 text-xs text-[#ffd23f]">
                  <Star size={12} /> {t('Creador de Corvalen ZidiVur')}
                </span>
              )}
              <span className="text-xs text-[#8a93b2]">{e.fecha ? new Date(e.fecha).toLocaleDateString() : ''}</span>
              <span className="ml-auto font-bold">{valor(e)}</span>
              <span className="text-xs text-[#8a93b2]">{detalle(e)}</span>
              {e.config ? (
                <span className="flex items-center gap-2 text-xs" title={resumenConfig(e.config)}>
                  {e.config.crosshair && <LienzoMirilla mirilla={{ ...e.config.crosshair, dx: 0, dy: 0 }} ancho={30} alto={30} escala={1} />}
                  {resumenConfig(e.config)}
                </span>
              ) : (
                <span className="text-xs text-[#8a93b2]">{t('No comparte su configuración')}</span>
              )}
              {!mia && e.config && (
                <BotonFantasma
                  onClick={() => {
                    copiar(e.config!, e.config!.crosshair ?? null);
                    setCopiada(true);
                  }}
                >
                  {t('Copiar su configuración')}
                </BotonFantasma>
              )}
            </li>
          );
        })}
      </ol>
    </div>
  );
}
