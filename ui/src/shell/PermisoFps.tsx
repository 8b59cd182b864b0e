// The prompt for a permission that frame-rate measuring lacks. Asked once a day (UTC) after the welcome: it shows
// only when measuring is on, the native side reports no permission and no new session is awaited. On Linux the
// native side always answers that the permission is there (the counter is a Vulkan layer of the user's own), so
// here the prompt stays silent; the question is still asked, and a system that answers otherwise is prompted.
import { Gauge } from 'lucide-react';
import { useEffect, useState } from 'react';

import { invocar } from '../api/puente';
import { leerEstadoFps } from '../enmipc/reglas';
import { t, useT } from '../i18n';
import { BotonFantasma, BotonNeon } from '../widgets/Botones';
import Dialogo from '../widgets/Dialogo';
import { avisar, avisarFallo, callarFallo, COLOR } from './avisos';

export const CLAVE_APLAZADO = 'avisoPermisoFps';

// Today's date in UTC as the stored key holds it: "2026-12-20".
export function hoyUtc(ahora: Date = new Date()): string {
  const dos = (n: number) => String(n).padStart(2, '0');
  return `${String(ahora.getUTCFullYear()).padStart(4, '0')}-${dos(ahora.getUTCMonth() + 1)}-${dos(ahora.getUTCDate())}`;
}

function aplazadoHoy(): boolean {
  try {
    return localStorage.getItem(CLAVE_APLAZADO) === hoyUtc();
  } catch {
    return false;
  }
}

export default function PermisoFps({ activa }: { activa: boolean }) {
  useT();
  const [abierto, setAbierto] = useState(false);
  const [esperando, setEsperando] = useState(false);

  useEffect(() => {
    if (!activa || aplazadoHoy()) return;
    let vivo = true;
    // A background question: when it fails, the prompt stays silent until the next start.
    invocar('fps_estado').then((r) => {
      const e = leerEstadoFps(r);
      if (vivo && e && e.activado && !e.permiso && !e.falta_reiniciar_sesion) setAbierto(true);
    }, callarFallo('fps_estado'));
    return () => {
      vivo = false;
    };
  }, [activa]);

  if (!abierto) return null;

  const aplazar = () => {
    if (esperando) return;
    try {
      localStorage.setItem(CLAVE_APLAZADO, hoyUtc());
    } catch {
      // Without storage the prompt is put off for this page's life only.
    }
    setAbierto(false);
  };
  const dar = () => {
    setEsperando(true);
    invocar('fps_permiso').then(
      () => {
        setEsperando(false);
        setAbierto(false);
        avisar(t('Permiso dado: los FPS se medirán cuando cierres sesión en Windows (o reinicies).'), COLOR.exito);
      },
      (e: unknown) => {
        // The dialog stays, to be tried again.
        setEsperando(false);
        avisarFallo(e);
      },
    );
  };

  return (
    <Dialogo
      ancho={520}
      icono={Gauge}
      color={COLOR.aviso}
      titulo={<span style={{ color: COLOR.aviso }}>{t('Falta un permiso para medir los FPS')}</span>}
      alCerrar={aplazar}
      prueba="permiso-fps"
      pie={
        <>
          <BotonFantasma onClick={aplazar} disabled={esperando}>
            {t('Ahora no')}
          </BotonFantasma>
          <BotonNeon color={COLOR.aviso} onClick={dar} disabled={esperando}>
            {esperando ? t('Esperando a Windows…') : t('Dar permiso')}
          </BotonNeon>
        </>
      }
    >
      <p className="text-sm">
        {t(
          'Tienes activado medir los FPS, pero Windows solo deja hacerlo a los administradores o al grupo "Usuarios del registro de rendimiento". Pulsa «Dar permiso»: Windows te lo pedirá una sola vez y empezará a medir cuando cierres sesión o reinicies.',
        )}
      </p>
    </Dialogo>
  );
}
