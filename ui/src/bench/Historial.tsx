import { Check, Pencil, Trash2, Trophy } from 'lucide-react';
import { useState } from 'react';

import { fechaRelativa } from '../api/formato';
import { t, useT } from '../i18n';
import Dialogo from '../widgets/Dialogo';
import { BotonFantasma, BotonNeon } from '../widgets/Botones';
import { evolucion } from './panel';
import { numeroBench } from './resultados';
import type { Lab } from './tipos';

interface PropsHistorial {
  historial: readonly Lab[];
  elegida: Lab | null;
  comparada: Lab | null;
  explicita: Lab | null;
  elegir(l: Lab): void;
  comparar(l: Lab | null): void;
  etiquetar(l: Lab, etiqueta: string): void;
  borrar(l: Lab): void;
}

function Fila({ l, p }: { l: Lab; p: PropsHistorial }) {
  const [editando, setEditando] = useState<string | null>(null);
  const [preguntar, setPreguntar] = useState(false);
  const elegida = p.elegida?.fecha === l.fecha;
  const comparada = p.comparada?.fecha === l.fecha;
  const enviar = () => {
    if (editando !== null) p.etiquetar(l, editando);
    setEditando(null);
  };
  return (
    <li
      className="group flex items-center gap-2 rounded-xl border px-3 py-2"
      style={{ borderColor: elegida ? '#b06bff' : comparada ? '#8a93b2' : 'transparent', background: '#ffffff08' }}
      data-prueba="fila-historial"
      onClick={() => {
        if (p.explicita?.fecha === l.fecha) p.comparar(null);
        p.elegir(l);
      }}
    >
      <span className="h-2 w-2 shrink-0 rounded-full" style={{ background: l.valida ? '#2ee6a0' : '#ff3b3b' }} aria-hidden />
      <span className="min-w-0 flex-1 truncate text-sm">
        {editando !== null ? (
          <span className="inline-flex items-center gap-1" onClick={(e) => e.stopPropagation()}>
            <input
              autoFocus
              maxLength={40}
              value={editando}
              aria-label={t('Cambiar la etiqueta')}
              className="w-44 rounded bg-[#0c0f1c] px-2 py-0.5 text-sm"
              onChange={(e) => setEditando(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === 'Enter') enviar();
                if (e.key === 'Escape') setEditando(null);
              }}
            />
            <button type="button" aria-label={t('Cambiar la etiqueta')} onClick={enviar}>
              <Check size={14} aria-hidden />
            </button>
          </span>
        ) : (
          <>
            <span className="text-white">{l.etiqueta || t('Sin etiqueta')}</span>
            <span className="text-[#8a93b2]">
              {' · '}
              {fechaRelativa(l.fecha)}
              {l.repeticiones > 1 ? ` · ×${l.repeticiones}` : ''}
            </span>
          </>
        )}
      </span>
      <span className="flex gap-2 text-xs tabular-nums">
        <b className="text-white" title={t('Total')}>{numeroBench(l.puntos.total)}</b>
        <span style={{ color: '#ff9000' }} title={t('Procesador')}>{numeroBench(l.puntos.cpu)}</span>
        <span style={{ color: '#3d9bff' }} title={t('RAM')}>{numeroBench(l.puntos.ram)}</span>
        <span style={{ color: '#2ee6a0' }} title={t('Gráfica')}>{numeroBench(l.puntos.gpu)}</span>
      </span>
      <span className="flex items-center gap-1" onClick={(e) => e.stopPropagation()}>
        {!elegida && (
          <button
            type="button"
            className="rounded px-1.5 text-xs"
            style={{ color: comparada ? '#ffd23f' : '#8a93b2' }}
            onClick={() => p.comparar(comparada && p.explicita ? null : l)}
          >
            {comparada ? t('Comparando') : t('Comparar')}
          </button>
        )}
        <button type="button" className="opacity-0 group-hover:opacity-100" title={t('Cambiar la etiqueta')} aria-label={t('Cambiar la etiqueta')} onClick={() => setEditando(l.etiqueta)}>
          <Pencil size={13} aria-hidden />
        </button>
        {l.mejor && (
          <span className="group-hover:hidden" title={t('Tu mejor prueba')} style={{ color: '#ffd23f' }}>
            <Trophy size={14} aria-label={t('Tu mejor prueba')} />
          </span>
        )}
        <button
          type="button"
          className={l.mejor ? 'hidden group-hover:inline' : 'opacity-0 group-hover:opacity-100'}
          title={t('Quitar del historial')}
          aria-label={t('Quitar del historial')}
          onClick={() => (l.mejor ? setPreguntar(true) : p.borrar(l))}
        >
          <Trash2 size={13} aria-hidden />
        </button>
      </span>
      {preguntar && (
        // The dialog is drawn elsewhere but its events still travel up the row: they must not choose it.
        <span onClick={(e) => e.stopPropagation()}>
        <Dialogo
          color="#ff3b3b"
          ancho={460}
          titulo={t('¿Borrar tu mejor prueba?')}
          alCerrar={() => setPreguntar(false)}
          pie={
            <>
              <BotonFantasma onClick={() => setPreguntar(false)}>{t('No')}</BotonFantasma>
              <BotonNeon
                color="#ff3b3b"
                onClick={() => {
                  setPreguntar(false);
                  p.borrar(l);
                }}
              >
                {t('Borrar')}
              </BotonNeon>
            </>
          }
        >
          <p className="text-sm text-[#aab2cc]">
            {l.enviada
              ? t('Es la del trofeo y está en el Hall of Fame. Se quita de tu historial, pero en el Hall of Fame seguirá saliendo, porque allí cuenta la mejor que hayas enviado.')
              : t('Es la del trofeo: tu mejor prueba hasta ahora. Si la borras, ya no podrás compararte con ella.')}
          </p>
        </Dialogo>
        </span>
      )}
    </li>
  );
}

export function Historial(p: PropsHistorial) {
  useT();
  const [todas, setTodas] = useState(false);
  const vistas = todas ? p.historial : p.historial.slice(0, 3);
  return (
    <section className="cristal rounded-2xl border border-white/10 p-4" aria-label={t('Tus pruebas de BenchQor')}>
      <h2 className="font-bold" style={{ color: '#b06bff' }}>{t('Tus pruebas de BenchQor')}</h2>
      <p className="mb-2 text-xs text-[#8a93b2]">{t('Pulsa una para verla; «Comparar» la pone al lado. Ponle una etiqueta a cada ajuste que pruebes.')}</p>
      <ul className="flex flex-col gap-1.5">
        {vistas.map((l) => (
          <Fila key={l.fecha} l={l} p={p} />
        ))}
      </ul>
      {p.historial.length > 3 && (
        <button type="button" className="mt-2 text-xs text-[#b06bff]" onClick={() => setTodas(!todas)}>
          {todas ? t('Ver menos') : t('Ver las otras {n}', { n: p.historial.length - 3 })}
        </button>
      )}
    </section>
  );
}

export function Evolucion({ historial, elegida, elegir }: { historial: readonly Lab[]; elegida: Lab | null; elegir(l: Lab): void }) {
  useT();
  const e = evolucion(historial);
  if (!e) return null;
  const linea = e.puntos.map((p) => `${p.x},${p.y}`).join(' ');
  return (
    <section className="cristal rounded-2xl border border-white/10 p-4" data-prueba="evolucion">
      <h2 className="font-bold" style={{ color: '#b06bff' }}>{e.metrica === 'total' ? t('Evolución del total') : t('Evolución del procesador')}</h2>
      <svg viewBox="0 0 560 110" className="w-full" role="img" aria-label={e.metrica === 'total' ? t('Evolución del total') : t('Evolución del procesador')}>
        <polyline points={linea} fill="none" stroke="#b06bff" strokeWidth={2} />
        {e.puntos.map((p) => {
          const esta = p.lab.fecha === elegida?.fecha;
          return (
            <g key={p.lab.fecha} className="cursor-pointer" onClick={() => elegir(p.lab)}>
              <title>{p.lab.etiqueta || fechaRelativa(p.lab.fecha)}</title>
              <circle cx={p.x} cy={p.y} r={esta ? 5 : 3.5} fill={esta ? '#ffd23f' : '#b06bff'} />
              <text x={p.x} y={p.y - 8} textAnchor={p.ancla} fontSize={10} fill="#e8ecf6">{numeroBench(p.valor)}</text>
              <text x={p.x} y={106} textAnchor={p.ancla} fontSize={9} fill="#8a93b2">{p.lab.etiqueta.slice(0, 18)}</text>
            </g>
          );
        })}
      </svg>
    </section>
  );
}
