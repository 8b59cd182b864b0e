// A finished run as the user reads it: each part's figures in its mode's colours, the comparison with the
// user's average, and the progress panel over the stored history.
import { ArrowDown, ArrowUp, Trash2, Trophy } from 'lucide-react';
import { useMemo, useState } from 'react';

import { numero } from '../api';
import { t, useT } from '../i18n';
import { BotonFantasma } from '../widgets/Botones';
import { INFO_MODO, MODOS, type Modo } from './modos';
import { comparacion, entradaDeParte, mejoresPorDia, resumen, serie, type Corrida, type Entrada } from './progreso';

const nada = '—';
const n = (v: unknown, decimales = 0): string => (typeof v === 'number' && Number.isFinite(v) ? numero(v, { minimumFractionDigits: decimales, maximumFractionDigits: decimales }) : nada);

export const etiquetaModo = (m: Modo) => t(INFO_MODO[m].nombre);
export const disposicion = (bolas: number) => `${Math.round(Math.sqrt(bolas))}×${Math.round(Math.sqrt(bolas))}`;

export function cifrasParte(p: Record<string, unknown>): { etiqueta: string; valor: string; color: string }[] {
  switch (p.modo) {
    case 'seguimiento':
      return [
        { etiqueta: t('Puntos'), valor: n(p.puntos), color: '#ff9000' },
        { etiqueta: t('En la diana'), valor: `${n(p.en_diana, 1)} %`, color: '#2ee6a0' },
        { etiqueta: t('Tiempo en la diana'), valor: `${n(p.segundos_en, 1)} s`, color: '#1de9d0' },
      ];
    case 'reaccion':
      return [
        { etiqueta: t('Promedio'), valor: `${n(p.media_ms)} ms`, color: '#ffd23f' },
        { etiqueta: t('Mejor'), valor: `${n(p.mejor_ms)} ms`, color: '#2ee6a0' },
        { etiqueta: t('Antes de tiempo'), valor: n(p.pronto), color: '#ff3b3b' },
      ];
    case 'orden':
      return [
        { etiqueta: t('Tiempo'), valor: `${n(p.tiempo, 2)} s`, color: '#2ee6a0' },
        { etiqueta: t('Fallos'), valor: n(p.fallos), color: '#ff3b3b' },
        { etiqueta: t('Precisión'), valor: `${n(p.precision, 1)} %`, color: '#1de9d0' },
        { etiqueta: t('Por diana'), valor: `${n(p.ms_diana)} ms`, color: '#b06bff' },
      ];
    default:
      return [
        { etiqueta: t('Puntos'), valor: n(p.puntos), color: '#ff9000' },
        { etiqueta: t('Aciertos'), valor: `${n(p.aciertos)}/${n(p.disparos)}`, color: '#1de9d0' },
        { etiqueta: t('Precisión'), valor: `${n(p.precision, 1)} %`, color: '#2ee6a0' },
        { etiqueta: t('Por diana'), valor: `${n(p.ms_diana)} ms`, color: '#b06bff' },
      ];
  }
}

export const valorEntrada = (e: Pick<Entrada, 'modo' | 'valor'>) =>
  e.modo === 'orden' ? `${n(e.valor, 2)} s` : e.modo === 'reaccion' ? `${n(e.valor)} ms` : n(e.valor);

function Insignia({ d }: { d: number }) {
  const bien = d >= 0;
  return (
    <span
      title={t('Respecto a tu media en este modo')}
      className="inline-flex items-center gap-0.5 rounded-full px-2 py-0.5 text-xs font-semibold"
      style={{ background: bien ? '#2ee6a022' : '#ff3b3b22', color: bien ? '#2ee6a0' : '#ff3b3b' }}
    >
      {bien ? <ArrowUp size={12} /> : <ArrowDown size={12} />}
      {`${bien ? '+' : '−'}${Math.round(Math.abs(d))} %`}
    </span>
  );
}

export const avisoCrudo = () =>
  t('Tu ratón va sin el movimiento crudo: la aceleración del sistema puede cambiar la sensibilidad.');

export function TarjetaResultado({ corrida, historial, titulo }: { corrida: Corrida; historial: readonly Corrida[]; titulo: 'resultado' | 'ultimo' }) {
  useT();
  const s = useMemo(() => serie(historial), [historial]);
  const longitud = corrida.duracion === null ? null : corrida.modo === 'orden' ? disposicion(corrida.duracion) : `${corrida.duracion} s`;
  const comparar = (p: Record<string, unknown>) => {
    const e = entradaDeParte(corrida, p);
    return e ? comparacion(s, e) : null;
  };
  return (
    <section aria-label={titulo === 'resultado' ? t('Resultado') : t('Último resultado')} className="rounded-xl border border-white/10 bg-[#0c0f1c]/80 p-4">
      <h3 className="mb-3 flex items-center gap-2 font-semibold">
        {titulo === 'resultado' && <Trophy size={16} color="#ffd23f" />}
        <span>{titulo === 'resultado' ? t('Resultado') : t('Último resultado')}</span>
        <span style={{ color: INFO_MODO[corrida.modo].color }}>
          {etiquetaModo(corrida.modo)}
          {longitud && ` · ${longitud}`}
        </span>
        {!corrida.completa && <span className="text-xs text-[#ff9000]">{t('Sin terminar')}</span>}
      </h3>
      {corrida.partes.length === 1 ? (
        <>
          <div className="grid grid-cols-2 gap-2 sm:grid-cols-4">
            {cifrasParte(corrida.partes[0]).map((c) => (
              <div key={c.etiqueta} className="rounded-lg bg-white/5 p-3">
                <div className="text-xs text-[#8a93b2]">{c.etiqueta}</div>
                <div className="text-2xl font-bold" style={{ color: c.color }}>
                  {c.valor}
                </div>
              </div>
            ))}
          </div>
          {(() => {
            const d = comparar(corrida.partes[0]);
            return (
              d !== null && (
                <p className="mt-2 flex items-center gap-2 text-xs text-[#8a93b2]">
                  {t('Respecto a tu media en este modo')} <Insignia d={d} />
                </p>
              )
            );
          })()}
        </>
      ) : (
        <ul className="flex flex-col gap-1">
          {corrida.partes.map((p, i) => {
            const d = comparar(p);
            return (
              <li key={i} className="flex flex-wrap items-center gap-3 text-sm">
                <span className="w-28 font-semibold" style={{ color: INFO_MODO[p.modo as Modo]?.color }}>
                  {etiquetaModo(p.modo as Modo)}
                </span>
                {cifrasParte(p).map((c) => (
                  <span key={c.etiqueta}>
                    <span className="text-[#8a93b2]">{c.etiqueta} </span>
                    <span style={{ color: c.color }}>{c.valor}</span>
                  </span>
                ))}
                {d !== null && <Insignia d={d} />}
              </li>
            );
          })}
        </ul>
      )}
      {corrida.crudo === false && <p className="mt-2 text-xs text-[#ff9000]">{avisoCrudo()}</p>}
    </section>
  );
}

const fechaCorta = (ms: number, hora = false) =>
  new Date(ms).toLocaleString(undefined, hora ? { day: 'numeric', month: 'short', hour: '2-digit', minute: '2-digit' } : { day: 'numeric', month: 'short' });

export function Evolucion({ historial, alBorrar }: { historial: readonly Corrida[]; alBorrar(fecha: number): void }) {
  useT();
  const s = useMemo(() => serie(historial), [historial]);
  const [modoElegido, setModo] = useState<Modo | null>(null);
  const [claveElegida, setClave] = useState<string | null>(null);
  const [encima, setEncima] = useState<number | null>(null);
  if (!s.length)
    return (
      <section aria-label={t('Tu evolución')} className="rounded-xl border border-white/5 bg-[#0c0f1c]/70 p-4">
        <h3 className="mb-2 font-semibold">{t('Tu evolución')}</h3>
        <p className="text-sm text-[#8a93b2]">{t('Juega una partida entera para empezar a ver tu evolución.')}</p>
      </section>
    );
  const modos = MODOS.filter((m) => s.some((e) => e.modo === m));
  const modo = modoElegido && modos.includes(modoElegido) ? modoElegido : s[s.length - 1].modo;
  const delModo = s.filter((e) => e.modo === modo);
  const claves = [...new Set(delModo.map((e) => e.clave))].sort((a, b) => Number(a.split(':')[1]) - Number(b.split(':')[1]));
  const clave = claveElegida && claves.includes(claveElegida) ? claveElegida : delModo[delModo.length - 1].clave;
  const entradas = s.filter((e) => e.clave === clave);
  const r = resumen(entradas)!;
  const fmt = (v: number) => valorEntrada({ modo, valor: v });
  const barras = mejoresPorDia(entradas, Date.now());
  const tope = Math.max(...barras.map((b) => b.valor ?? 0)) || 1;
  const ultimas = historial.filter((c) => c.partes.some((p) => entradaDeParte(c, p)?.clave === clave)).sort((a, b) => b.fecha - a.fecha).slice(0, 5);
  const color = INFO_MODO[modo].color;
  return (
    <section aria-label={t('Tu evolución')} className="flex flex-col gap-3 rounded-xl border border-white/5 bg-[#0c0f1c]/70 p-4">
      <h3 className="font-semibold">{t('Tu evolución')}</h3>
      <div className="flex flex-wrap gap-2">
        {modos.map((m) => (
          <BotonFantasma key={m} color={m === modo ? INFO_MODO[m].color : undefined} aria-pressed={m === modo} onClick={() => setModo(m)}>
            {etiquetaModo(m)}
          </BotonFantasma>
        ))}
      </div>
      {claves.length >= 2 && (
        <div className="flex flex-wrap items-center gap-2 text-sm">
          <span>{modo === 'orden' ? t('Bolas') : t('Duración')}</span>
          {claves.map((c) => {
            const d = Number(c.split(':')[1]);
            return (
              <BotonFantasma key={c} aria-pressed={c === clave} color={c === clave ? color : undefined} onClick={() => setClave(c)}>
                {modo === 'orden' ? disposicion(d) : `${d} s`}
              </BotonFantasma>
            );
          })}
        </div>
      )}
      <dl className="grid grid-cols-4 gap-2 text-center">
        {(
          [
            [t('Partidas jugadas'), String(r.partidas)],
            [t('Mejor'), fmt(r.mejor)],
            [t('Promedio'), fmt(r.promedio)],
            [t('Última'), fmt(r.ultima)],
          ] as const
        ).map(([et, v]) => (
          <div key={et} className="rounded-lg bg-white/5 p-2">
            <dt className="text-xs text-[#8a93b2]">{et}</dt>
            <dd className="font-bold">{v}</dd>
          </div>
        ))}
      </dl>
      <figure>
        <figcaption className="mb-1 text-xs text-[#8a93b2]">{t('Tu mejor partida de cada día, los {n} últimos días', { n: 60 })}</figcaption>
        <svg viewBox="0 0 100 40" className="h-24 w-full" preserveAspectRatio="none" onMouseLeave={() => setEncima(null)}>
          <line x1="0" x2="100" y1="1" y2="1" stroke="#ffffff14" strokeWidth="0.2" />
          <line x1="0" x2="100" y1="20" y2="20" stroke="#ffffff14" strokeWidth="0.2" />
          {barras.map((b, i) => {
            const slot = 100 / barras.length;
            const alto = b.valor === null ? 0 : Math.max(0.6, (b.valor / tope) * 38);
            return (
              <g key={b.inicio} onMouseEnter={() => setEncima(i)}>
                <rect x={i * slot} y={0} width={slot} height={40} fill="transparent" />
                {b.valor !== null && (
                  <rect x={i * slot + slot * 0.18} y={40 - alto} width={slot * 0.64} height={alto} fill={color} opacity={encima === null || encima === i ? 1 : 0.35} />
                )}
              </g>
            );
          })}
        </svg>
        <div className="flex justify-between text-xs text-[#8a93b2]">
          <span>{encima !== null ? `${fechaCorta(barras[encima].inicio)} · ${barras[encima].valor === null ? t('Sin jugar') : fmt(barras[encima].valor!)}` : fechaCorta(barras[0].inicio)}</span>
          <span>{t('Hoy')}</span>
        </div>
      </figure>
      <div>
        <h4 className="mb-1 text-sm font-semibold">{t('Últimas partidas')}</h4>
        <ul className="flex flex-col gap-1 text-sm">
          {ultimas.map((c) => {
            const e = c.partes.map((p) => entradaDeParte(c, p)).find((x) => x?.clave === clave)!;
            return (
              <li key={c.fecha} className="flex items-center gap-3">
                <span className="w-32 text-[#8a93b2]">{fechaCorta(c.fecha, true)}</span>
                <span className="font-semibold">{fmt(e.valor)}</span>
                {c.modo === 'calentamiento' && <span className="text-xs text-[#ff5fb8]">{etiquetaModo('calentamiento')}</span>}
                <button type="button" title={t('Borrar esta partida')} aria-label={t('Borrar esta partida')} className="ml-auto text-[#8a93b2] hover:text-[#ff3b3b]" onClick={() => alBorrar(c.fecha)}>
                  <Trash2 size={14} />
                </button>
              </li>
            );
          })}
        </ul>
      </div>
    </section>
  );
}
