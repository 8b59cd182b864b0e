// The maker's notice under the top strip: asked of the native side at start, 20 s later and then every
// 30 minutes, in the page's language. Closing it keeps its text, and a notice with that text is not shown
// again; a new text is.
import { Megaphone, X } from 'lucide-react';
import { useEffect, useState, type CSSProperties } from 'react';

import { invocar } from '../api/puente';
import { idiomaActual, useT } from '../i18n';
import { callarFallo, COLOR } from './avisos';

export const CLAVE_CERRADO = 'avisoRemotoCerrado';
export const SEGUNDA_PREGUNTA_MS = 20_000;
export const CADA_MS = 30 * 60_000;

export interface AvisoRemoto {
  texto: string;
  color: string;
}

// The notice as the native side answers it; null for none or anything of another shape. The colour comes from
// outside: only a hex colour is taken as it is, anything else is drawn in the page's own notice colour.
export function leerAvisoRemoto(d: unknown): AvisoRemoto | null {
  if (typeof d !== 'object' || d === null) return null;
  const { texto, color } = d as Record<string, unknown>;
  if (typeof texto !== 'string' || texto.trim() === '') return null;
  return { texto, color: typeof color === 'string' && /^#(?:[0-9a-f]{3}|[0-9a-f]{6})$/i.test(color) ? color : COLOR.info };
}

function cerrado(): string | null {
  try {
    return localStorage.getItem(CLAVE_CERRADO);
  } catch {
    return null;
  }
}

export default function AvisoRemoto() {
  const t = useT();
  const [aviso, setAviso] = useState<AvisoRemoto | null>(null);

  useEffect(() => {
    let vivo = true;
    const preguntar = () =>
      invocar('aviso_remoto', { idioma: idiomaActual() }).then((d) => {
        if (vivo) setAviso(leerAvisoRemoto(d));
      }, callarFallo('aviso_remoto'));
    preguntar();
    const segunda = setTimeout(preguntar, SEGUNDA_PREGUNTA_MS);
    const cada = setInterval(preguntar, CADA_MS);
    return () => {
      vivo = false;
      clearTimeout(segunda);
      clearInterval(cada);
    };
  }, []);

  if (!aviso || aviso.texto === cerrado()) return null;
  const cerrar = () => {
    try {
      localStorage.setItem(CLAVE_CERRADO, aviso.texto);
    } catch {
      // Without storage the notice still goes for this page's life.
    }
    setAviso(null);
  };
  return (
    <div
      role="note"
      className="mx-8 mb-3 flex shrink-0 items-center gap-3 rounded-xl border px-4 py-2.5 text-sm"
      style={
        {
          background: `color-mix(in srgb, ${aviso.color} 12%, transparent)`,
          borderColor: `color-mix(in srgb, ${aviso.color} 40%, transparent)`,
        } as CSSProperties
      }
    >
      <Megaphone aria-hidden className="size-4 shrink-0" style={{ color: aviso.color }} />
      <span className="min-w-0 flex-1">{aviso.texto}</span>
      <button
        type="button"
        title={t('Cerrar')}
        aria-label={t('Cerrar')}
        onClick={cerrar}
        className="grid size-6 shrink-0 place-items-center rounded-md text-tenue hover:bg-white/10 hover:text-texto"
      >
        <X aria-hidden className="size-3.5" />
      </button>
    </div>
  );
}
