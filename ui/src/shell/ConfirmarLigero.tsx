import { Feather } from 'lucide-react';
import { useState } from 'react';

import { invocar } from '../api/puente';
import { t, useT } from '../i18n';
import { BotonFantasma, BotonNeon } from '../widgets/Botones';
import Dialogo from '../widgets/Dialogo';
import { avisarFallo } from './avisos';

export type ModoLigero = 'normal' | 'plus';

// Asks before restarting the application into the lightweight native window: the restart closes the page.
export default function ConfirmarLigero({ modo, alCerrar }: { modo: ModoLigero; alCerrar: () => void }) {
  useT();
  const [reiniciando, setReiniciando] = useState(false);
  const plus = modo === 'plus';

  const confirmar = () => {
    setReiniciando(true);
    invocar(plus ? 'potato_plus_entrar' : 'potato_entrar').catch((e: unknown) => {
      alCerrar();
      avisarFallo(e);
    });
  };

  return (
    <Dialogo
      alCerrar={alCerrar}
      ancho={520}
      color="#ffd23f"
      icono={Feather}
      titulo={plus ? 'RAROVU VAVE+' : 'RAROVU VAVE'}
      pie={
        <>
          <BotonFantasma onClick={alCerrar}>{t('Cancelar')}</BotonFantasma>
          <BotonNeon color="#ffd23f" onClick={confirmar} disabled={reiniciando}>
            {plus ? t('Reiniciar en POTATO+') : t('Reiniciar en POTATO')}
          </BotonNeon>
        </>
      }
    >
      <p className="text-sm leading-relaxed">
        {plus
          ? t('ZidiVur se reiniciará en RAROVU VAVE+: solo el lanzador, para que todo el equipo sea para el juego. Mientras estés en él NO se hacen copias de tus partidas, no se cuentan las horas, no sale en Discord y no se busca nada en segundo plano.')
          : t('ZidiVur se reiniciará en RAROVU VAVE: una ventana nativa muy ligera, sin Chromium, con solo tus juegos y un botón para abrirlos. Siguen funcionando las horas y las copias al cerrar cada juego; el chat y TeamSpeak se cierran.')}
      </p>
      {plus && (
        <p className="mt-3 rounded-lg border border-amarillo/30 bg-amarillo/10 px-3 py-2 text-sm font-semibold text-amarillo">
          {t('⚠ Si juegas en RAROVU VAVE+, haz tú las copias o vuelve al modo normal antes de cerrar el juego.')}
        </p>
      )}
    </Dialogo>
  );
}
