// The hall-of-fame block beside the room: sharing the setup and the nickname, or why the hall is off.
import { Check } from 'lucide-react';
import { useEffect, useState } from 'react';

import { invocar } from '../api';
import { t, useT } from '../i18n';
import { callarFallo } from '../shell/avisos';

export interface EstadoHall {
  activo: boolean;
  compartir: boolean;
  apodo: string;
  elegido: boolean;
}

export function leerEstadoHall(v: unknown): EstadoHall | null {
  if (!v || typeof v !== 'object') return null;
  const o = v as Record<string, unknown>;
  if (typeof o.activo !== 'boolean') return null;
  return { activo: o.activo, compartir: o.compartir !== false, apodo: typeof o.apodo === 'string' ? o.apodo : '', elegido: o.elegido === true };
}

export function BloqueHall({ hall, setHall }: { hall: EstadoHall; setHall(h: EstadoHall): void }) {
  useT();
  const [apodo, setApodo] = useState(hall.apodo);
  useEffect(() => setApodo(hall.apodo), [hall.apodo]);
  const guardar = () => {
    const limpio = apodo.trim().slice(0, 20);
    setHall({ ...hall, apodo: limpio, elegido: true });
    invocar('bench_apodo_cambiar', { apodo: limpio })
      .then((a) => setHall({ ...hall, apodo: a, elegido: true }))
      .catch(callarFallo('bench_apodo_cambiar'));
  };
  return (
    <section aria-label="Hall of Fame" className="flex flex-col gap-2 rounded-xl border border-white/5 bg-[#0c0f1c]/70 p-4">
      <h4 className="text-sm font-semibold">Hall of Fame</h4>
      {hall.activo ? (
        <>
          <label className="flex items-center gap-2 text-sm">
            <input
              type="checkbox"
              checked={hall.compartir}
              onChange={(e) =>
                invocar('aimqor_compartir', { si: e.target.checked })
                  .then((h) => {
                    const r = leerEstadoHall(h);
                    if (r) setHall(r);
                  })
                  .catch(callarFallo('aimqor_compartir'))
              }
            />
            {t('Compartir mi configuración')}
          </label>
          <label className="flex items-center gap-2 text-sm">
            <span>{t('Apodo')}</span>
            <input
              maxLength={20}
              placeholder={t('Anónimo')}
              value={apodo}
              onChange={(e) => setApodo(e.target.value)}
              onKeyDown={(e) => e.key === 'Enter' && apodo.trim() !== hall.apodo && guardar()}
              className="min-w-0 flex-1 rounded bg-white/5 px-2 py-1"
            />
            {apodo.trim() !== hall.apodo && (
              <button type="button" title={t('Guardar')} aria-label={t('Guardar')} onClick={guardar}>
                <Check size={16} />
              </button>
            )}
          </label>
          <p className="text-xs text-[#8a93b2]">
            {t('Tu mejor partida de cada modo y duración va al Hall of Fame con tu apodo (el mismo que en BenchQor; vacío = «Anónimo»). Si compartes tu configuración, también tu sensibilidad, DPI, FOV y mirilla.')}
          </p>
        </>
      ) : (
        <p className="text-xs text-[#8a93b2]">{t('Apagado: actívalo en Opciones → Privacidad y datos («Ayuda a mejorar Corvalen» y la métrica AimQor).')}</p>
      )}
    </section>
  );
}
