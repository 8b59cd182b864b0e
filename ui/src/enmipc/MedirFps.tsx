// The frame-time measurement card: its switch and what measuring needs next. Drawn once the state is read.
import { useEffect, useState } from 'react';

import type { NombreComando } from '../api/comandos';
import { invocar, textoDeFallo } from '../api/puente';
import { t, useT } from '../i18n';
import { Interruptor } from '../opciones/filas';
import { callarFallo } from '../shell/avisos';
import { leerEstadoFps, type EstadoFps } from './reglas';

export default function MedirFps({ disponible }: { disponible(comando: NombreComando): boolean }) {
  useT();
  const [estado, setEstado] = useState<EstadoFps | null>(null);
  const [ocupado, setOcupado] = useState(false);
  const [error, setError] = useState('');

  const consultable = disponible('fps_estado');

  useEffect(() => {
    if (!consultable) return;
    let vivo = true;
    // Without a state the card stays undrawn: there is nothing true to show.
    invocar('fps_estado').then((r) => {
      if (vivo) setEstado(leerEstadoFps(r));
    }, callarFallo('fps_estado'));
    return () => {
      vivo = false;
    };
  }, [consultable]);

  if (!estado) return null;

  const llamar = (peticion: Promise<unknown>) => {
    setOcupado(true);
    setError('');
    peticion
      .then((r) => {
        const nuevo = leerEstadoFps(r);
        if (nuevo) setEstado(nuevo);
      })
      .catch((e: unknown) => setError(textoDeFallo(e)))
      .finally(() => setOcupado(false));
  };

  const activar = disponible('fps_activar');
  return (
    <div className="rounded-xl border border-white/8 bg-white/[.03] px-4 py-3" data-tarjeta="fps">
      <div className="flex items-center gap-4">
        <div className="min-w-0 flex-1">
          <div className="text-sm font-semibold">{t('Medir los FPS mientras juegas')}</div>
          <p className="mt-0.5 text-xs text-tenue">
            {t('Con una capa de Vulkan de ZidiVur, como MangoHud o el overlay de Steam: cuenta cuándo enseña cada fotograma el juego, sin dibujar ni cambiar nada. Va con los juegos de Proton y los nativos de Vulkan (no con los de OpenGL). Salen en la ficha de cada juego y en el HUD.')}
          </p>
        </div>
        <Interruptor
          activo={estado.activado}
          etiqueta={t('Medir los FPS mientras juegas')}
          desactivado={ocupado || !activar}
          titulo={activar ? undefined : t('No disponible en esta versión')}
          alCambiar={(v) => llamar(invocar('fps_activar', { activado: v }))}
        />
      </div>
      {estado.activado && estado.permiso && !estado.midiendo && estado.error_receptor ? (
        <p className="mt-2 text-xs text-[#ff4d5e]">
          {t(
            'No se pueden medir los FPS: otro programa, quizá de otro usuario de este equipo, ocupa el nombre por el que llegan los datos de los juegos ({motivo}). Ciérralo y se volverá a intentar en la próxima partida.',
            { motivo: estado.error_receptor },
          )}
        </p>
      ) : (
        estado.activado &&
        estado.permiso && (
          <p className="mt-2 text-xs" style={{ color: estado.midiendo ? undefined : '#2ee6a0' }}>
            {estado.midiendo ? t('Midiendo ahora…') : t('Listo: se medirá la próxima vez que abras un juego.')}
          </p>
        )
      )}
      {estado.activado && !estado.permiso && (
        <div className="mt-2 text-xs">
          {estado.falta_reiniciar_sesion ? (
            <p className="text-[#ffd23f]">{t('Permiso dado. Falta cerrar sesión en Windows (o reiniciar) para que empiece a medir.')}</p>
          ) : (
            <div className="flex items-center gap-3">
              <p className="min-w-0 flex-1 text-tenue">
                {t('Para medir, tu usuario tiene que estar en el grupo del sistema que deja ver los fotogramas de los juegos. ZidiVur te lo pide una vez.')}
              </p>
              <button
                type="button"
                disabled={ocupado || !disponible('fps_permiso')}
                title={disponible('fps_permiso') ? undefined : t('No disponible en esta versión')}
                onClick={() => llamar(invocar('fps_permiso'))}
                className="shrink-0 rounded-lg bg-[#ffd23f] px-3 py-1.5 font-semibold text-black disabled:cursor-not-allowed disabled:opacity-45"
              >
                {t('Dar permiso')}
              </button>
            </div>
          )}
        </div>
      )}
      {error && <p className="mt-2 text-xs text-[#ff4d5e]">{error}</p>}
    </div>
  );
}
