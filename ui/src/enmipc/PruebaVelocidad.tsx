// The internet speed test: ping, download and upload against the public speed-test servers, followed live.
// Closing the dialog stops a test that is still running.
import { Gauge } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';

import { escuchar, invocar, textoDeFallo } from '../api/puente';
import { numero } from '../api/formato';
import { t, useT } from '../i18n';
import { callarFallo } from '../shell/avisos';
import Dialogo from '../widgets/Dialogo';
import { leerHw, leerProgreso, valoresPrueba, type Fase, type Hw, type Progreso } from './reglas';

const CIAN = '#1de9d0';

const FASES: Record<Fase, { texto: () => string; color: string }> = {
  ping: { texto: () => t('Midiendo el ping…'), color: '#ffd23f' },
  bajada: { texto: () => t('Bajada'), color: CIAN },
  subida: { texto: () => t('Subida'), color: '#b06bff' },
  fin: { texto: () => t('Hecho'), color: '#2ee6a0' },
};

type Estado = 'listo' | 'midiendo' | 'hecho';

export default function PruebaVelocidad({
  hw,
  alCerrar,
  alMedir,
}: {
  hw: Hw | null;
  alCerrar(): void;
  // A finished test answers the inventory with the new results.
  alMedir(hw: Hw): void;
}) {
  useT();
  const [estado, setEstado] = useState<Estado>('listo');
  const [progreso, setProgreso] = useState<Progreso | null>(null);
  const [error, setError] = useState('');
  const parada = useRef(false);
  const midiendo = useRef(false);
  midiendo.current = estado === 'midiendo';

  useEffect(() => {
    const baja = escuchar('red_progreso', (d) => {
      const p = leerProgreso(d);
      if (p && midiendo.current) setProgreso(p);
    });
    return () => {
      baja();
      if (midiendo.current) invocar('red_parar').catch(callarFallo('red_parar'));
    };
  }, []);

  const empezar = () => {
    parada.current = false;
    setEstado('midiendo');
    setError('');
    setProgreso({ fase: 'ping', avance: 0, mbps: 0 });
    invocar('red_medir').then(
      (r) => {
        const nuevo = leerHw(r);
        if (nuevo) alMedir(nuevo);
        setEstado('hecho');
      },
      (e: unknown) => {
        if (!parada.current) setError(textoDeFallo(e));
        setProgreso(null);
        setEstado('listo');
      },
    );
  };

  const parar = () => {
    parada.current = true;
    invocar('red_parar').catch(callarFallo('red_parar'));
  };

  const fase = progreso?.fase ?? 'ping';
  const valores = valoresPrueba(progreso, hw);
  const cifra = (v: number | undefined) => (v === undefined ? '—' : numero(Math.round(v)));
  const baldosas = [
    { clave: 'ping', titulo: t('Ping'), unidad: 'ms', valor: valores.ping, color: FASES.ping.color },
    { clave: 'bajada', titulo: t('Bajada'), unidad: 'Mb/s', valor: valores.bajada, color: FASES.bajada.color },
    { clave: 'subida', titulo: t('Subida'), unidad: 'Mb/s', valor: valores.subida, color: FASES.subida.color },
  ] as const;

  return (
    <Dialogo
      color={CIAN}
      icono={Gauge}
      ancho={560}
      titulo={t('Prueba de velocidad')}
      subtitulo={t('Con los servidores de velocidad de Cloudflare. Tarda unos 25 segundos.')}
      alCerrar={alCerrar}
      cerrarConFondo={estado !== 'midiendo'}
    >
      <div className="space-y-4" data-dialogo="prueba-velocidad">
        {estado === 'midiendo' ? (
          <div className="flex items-end gap-4">
            <div className="min-w-0 flex-1">
              <div className="text-sm font-semibold" style={{ color: FASES[fase].color }}>
                {FASES[fase].texto()}
              </div>
              <div className="text-5xl font-bold tabular-nums">
                {fase === 'ping' ? '…' : numero(Math.round(progreso?.mbps ?? 0))}
                <span className="ml-2 text-base text-tenue">Mb/s</span>
              </div>
            </div>
            <button type="button" onClick={parar} className="rounded-lg border border-white/15 px-4 py-2 text-sm font-semibold">
              {t('Parar')}
            </button>
          </div>
        ) : (
          <button
            type="button"
            onClick={empezar}
            className="rounded-lg px-4 py-2 text-sm font-bold text-black"
            style={{ background: CIAN }}
          >
            {estado === 'hecho' ? t('Repetir la prueba') : t('Empezar la prueba')}
          </button>
        )}
        <div className="h-2 overflow-hidden rounded-full bg-white/8" role="progressbar" aria-valuenow={Math.round((progreso?.avance ?? 0) * 100)}>
          <div
            className="h-full rounded-full transition-[width]"
            style={{
              width: `${estado === 'listo' ? 0 : (progreso?.avance ?? 0) * 100}%`,
              background: 'linear-gradient(90deg, #ffd23f, #1de9d0, #b06bff)',
            }}
          />
        </div>
        <div className="grid grid-cols-3 gap-2">
          {baldosas.map((b) => {
            const activa = estado === 'midiendo' && fase === b.clave;
            return (
              <div
                key={b.clave}
                data-baldosa={b.clave}
                className="rounded-xl border px-3 py-2"
                style={{ borderColor: activa ? b.color : 'rgb(255 255 255 / 8%)' }}
              >
                <div className="text-xs" style={{ color: activa ? b.color : undefined }}>
                  {b.titulo}
                </div>
                <div className="text-xl font-bold tabular-nums">
                  {cifra(b.valor)} <span className="text-xs font-normal text-tenue">{b.unidad}</span>
                </div>
              </div>
            );
          })}
        </div>
        {error && <p className="text-sm text-[#ff4d5e]">{error}</p>}
        <p className="text-xs text-tenue">
          {t('Para que salga tu velocidad real, cierra descargas, vídeos y otros programas que usen internet. Con un juego abierto no se puede hacer. Con Wi-Fi saldrá menos que por cable.')}
        </p>
      </div>
    </Dialogo>
  );
}
