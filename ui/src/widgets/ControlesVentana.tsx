import { Copy, Minus, RefreshCw, Square, X } from 'lucide-react';
import { useEffect, useState, type CSSProperties, type ReactNode } from 'react';

import { t, useT } from '../i18n';
import Cargando from './Cargando';
import { alternarMaximizar, cerrarVentana, dentroDeZidivur, estaMaximizada, minimizarVentana } from './ventana';

function Control({
  color,
  etiqueta,
  onClick,
  disabled,
  children,
}: {
  color: string;
  etiqueta: string;
  onClick: () => void;
  disabled?: boolean;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      className="control-ventana"
      style={{ '--c': color } as CSSProperties}
      title={etiqueta}
      aria-label={etiqueta}
      onClick={onClick}
      disabled={disabled}
    >
      {children}
    </button>
  );
}

// The frameless window's own buttons. The maximised state is asked again after every resize, because the
// window manager may maximise the window on its own (a double click on a panel, a keyboard shortcut).
export default function ControlesVentana({ alActualizar }: { alActualizar?: () => Promise<unknown> }) {
  useT();
  const [maximizada, setMaximizada] = useState(false);
  const [buscando, setBuscando] = useState(false);

  useEffect(() => {
    if (!dentroDeZidivur()) return;
    let vivo = true;
    const leer = () =>
      void estaMaximizada().then((m) => {
        if (!vivo) return;
        setMaximizada(m === true);
        document.documentElement.classList.toggle('maximizada', m === true);
      });
    leer();
    window.addEventListener('resize', leer);
    return () => {
      vivo = false;
      window.removeEventListener('resize', leer);
    };
  }, []);

  const actualizar = () => {
    if (!alActualizar) return;
    setBuscando(true);
    void alActualizar().finally(() => setBuscando(false));
  };

  return (
    <div className="flex items-center gap-1.5">
      {alActualizar && (
        <Control color="#2ee6a0" etiqueta={t('Actualizar')} onClick={actualizar} disabled={buscando}>
          {buscando ? <Cargando tam={13} color="#2ee6a0" /> : <RefreshCw aria-hidden className="size-3.5" />}
        </Control>
      )}
      <Control color="#ffd23f" etiqueta={t('Minimizar')} onClick={() => void minimizarVentana()}>
        <Minus aria-hidden className="size-3.5" />
      </Control>
      <Control
        color="#2ee6a0"
        etiqueta={maximizada ? t('Restaurar tamaño') : t('Maximizar')}
        onClick={() => void alternarMaximizar()}
      >
        {maximizada ? <Copy aria-hidden className="size-3" /> : <Square aria-hidden className="size-3" />}
      </Control>
      <Control color="#ff4d5e" etiqueta={t('Cerrar')} onClick={() => void cerrarVentana()}>
        <X aria-hidden className="size-3.5" />
      </Control>
    </div>
  );
}
