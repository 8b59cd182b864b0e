import { TrendingUp } from 'lucide-react';

import { t, useT } from '../../i18n';
import { piezasDeLab, type Filtros } from '../hall';
import { dondeMejorar } from '../mejorar';
import { numeroBench } from '../resultados';
import type { FilaHall, Lab } from '../tipos';
import { valorAjuste } from '../valorAjuste';
import { nombrePestana } from './piezas';

const COLOR = { cpu: '#ff9000', ram: '#3d9bff', gpu: '#2ee6a0' } as const;

export function DondeMejorar({ filas, historial, mejor, sistema, comparar }: { filas: readonly FilaHall[]; historial: readonly Lab[]; mejor: Lab; sistema: Filtros['sistema']; comparar(f: FilaHall): void }) {
  useT();
  const partes = dondeMejorar(filas, historial, mejor, sistema);
  if (partes.length === 0) return null;
  return (
    <section className="mt-4" aria-label={t('Dónde mejorar')} data-prueba="mejorar">
      <h3 className="flex items-center gap-1.5 font-bold" style={{ color: '#2ee6a0' }}>
        <TrendingUp size={16} aria-hidden /> {t('Dónde mejorar')}
      </h3>
      <p className="text-xs text-[#8a93b2]">{t('Con tus mismas piezas, quién saca más en cada parte y qué tiene distinto a ti: es lo que puedes probar.')}</p>
      <ul className="mt-2 flex flex-col gap-2">
        {partes.map((m) => (
          <li key={m.parte} className="rounded-xl bg-white/[0.03] p-2 text-sm" data-parte={m.parte}>
            <b style={{ color: COLOR[m.parte] }}>{nombrePestana(m.parte)}</b> <span className="text-[#aab2cc]">{m.pieza}</span>
            {m.con === 0 ? (
              <p className="text-[#8a93b2]">{t('Aún no hay nadie más con tu {pieza}.', { pieza: m.pieza })}</p>
            ) : m.mejor === null ? (
              <p style={{ color: '#2ee6a0' }}>{t('Eres el mejor con tu {pieza} ({n} más).', { pieza: m.pieza, n: m.con })}</p>
            ) : (
              <>
                <p>
                  {t('{n} con tu {pieza} sacan más. El mejor, {quien}: +{p} %.', { n: m.mejores, pieza: m.pieza, quien: m.mejor.nickname || t('Anónimo'), p: numeroBench(m.pct, 1) })}{' '}
                  <button type="button" className="font-bold text-[#ffd23f]" onClick={() => m.mejor && comparar(m.mejor)}>
                    {t('Comparar')}
                  </button>
                </p>
                {m.distintos.length === 0 ? (
                  <p className="text-xs text-[#8a93b2]">{t('Sus ajustes apuntados son como los tuyos: la diferencia está en otra cosa (refrigeración, la suerte del chip…).')}</p>
                ) : (
                  <div className="mt-1 flex flex-wrap gap-1">
                    {m.distintos.map(([k, suyo, mio]) => (
                      <span key={k} className="rounded-lg bg-white/5 px-1.5 py-0.5 text-xs" data-prueba="ajuste-distinto">
                        {k} <b style={{ color: '#ffd23f' }}>{valorAjuste(k, suyo, m.mejor?.gpu_model)}</b>{' '}
                        <span className="text-[#8a93b2]">
                          ({t('tú')} {valorAjuste(k, mio, piezasDeLab(mejor).gpu)})
                        </span>
                      </span>
                    ))}
                  </div>
                )}
              </>
            )}
          </li>
        ))}
      </ul>
    </section>
  );
}
