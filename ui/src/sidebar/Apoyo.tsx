import { Heart } from 'lucide-react';
import type { CSSProperties } from 'react';

import { t, useT } from '../i18n';
import Dialogo from '../widgets/Dialogo';
import { abrirEnlace } from './enlaces';

function Pago({ color, nombre, linea, enlace }: { color: string; nombre: string; linea: string; enlace: 'donar' | 'patrocinio' }) {
  return (
    <button
      type="button"
      onClick={() => abrirEnlace(enlace)}
      className="boton-fantasma flex-1 !flex-col !items-start !gap-1 !p-4 text-left"
      style={{ '--c': color } as CSSProperties}
    >
      <span className="text-base font-bold">{nombre}</span>
      <span className="text-xs font-medium text-tenue">{linea}</span>
    </button>
  );
}

export default function Apoyo({ alCerrar }: { alCerrar: () => void }) {
  useT();
  return (
    <Dialogo
      alCerrar={alCerrar}
      ancho={560}
      color="#ff5fb8"
      icono={Heart}
      titulo={t('Apoya Corvalen')}
      subtitulo={t('ZidiVur es gratis y lo seguirá siendo')}
      pie={<p className="mr-auto text-xs text-tenue">{t('Se abre en tu navegador. ZidiVur no ve ni guarda nada del pago.')}</p>}
    >
      <p className="text-sm leading-relaxed">
        {t('Si te resulta útil y quieres ayudar a que siga mejorando, puedes aportar lo que quieras. No desbloquea nada: es solo un gracias.')}
      </p>
      <div className="mt-4 flex gap-3">
        <Pago color="#0070ba" nombre="PayPal" linea={t('Una aportación puntual, la cantidad que quieras.')} enlace="donar" />
        <Pago
          color="#8957e5"
          nombre="GitHub Sponsors"
          linea={t('Puntual o cada mes, desde tu cuenta de GitHub.')}
          enlace="patrocinio"
        />
      </div>
    </Dialogo>
  );
}
