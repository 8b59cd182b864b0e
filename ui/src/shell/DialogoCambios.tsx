import { Save } from 'lucide-react';
import { useState } from 'react';

import { t, useT } from '../i18n';
import { BotonFantasma, BotonNeon } from '../widgets/Botones';
import Dialogo from '../widgets/Dialogo';
import type { Pregunta } from './navegacion';

function subtitulo({ mirilla, hud }: Pregunta): string {
  if (mirilla && hud) return t('Has cambiado la mirilla y el HUD sin guardar.');
  if (hud) return t('Has cambiado el HUD sin guardar.');
  return t('Has cambiado la mirilla sin guardar.');
}

export default function DialogoCambios({
  pregunta,
  alGuardar,
  alSalir,
  alSeguir,
}: {
  pregunta: Pregunta;
  alGuardar: () => Promise<void>;
  alSalir: () => void;
  alSeguir: () => void;
}) {
  useT();
  const [guardando, setGuardando] = useState(false);
  return (
    <Dialogo
      alCerrar={alSeguir}
      ancho={480}
      color="#ff3b3b"
      icono={Save}
      titulo={t('¿Guardar los cambios?')}
      subtitulo={subtitulo(pregunta)}
      pie={
        <>
          <BotonFantasma color="#ff4d5e" onClick={alSalir} disabled={guardando}>
            {t('Salir sin guardar')}
          </BotonFantasma>
          <BotonNeon
            color="#2ee6a0"
            disabled={guardando}
            onClick={() => {
              setGuardando(true);
              void alGuardar().finally(() => setGuardando(false));
            }}
          >
            {t('Guardar y aplicar')}
          </BotonNeon>
        </>
      }
    >
      <p className="text-sm text-tenue">{t('Si sales sin guardar, se pierden los cambios.')}</p>
    </Dialogo>
  );
}
