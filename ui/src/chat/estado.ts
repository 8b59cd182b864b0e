// The chat settings and loaded services as a chat window (or the Options dialog) keeps them: read once at
// mount, then followed through the chat's events until unmount.
import { useEffect, useState } from 'react';

import { escuchar, invocar } from '../api/puente';
import { callarFallo } from '../shell/avisos';

export interface AjustesChat {
  silenciados: string[];
  teamspeak: boolean;
  abrir_al_iniciar: boolean;
  mantener_al_cerrar: boolean;
  acoplado: boolean;
}

export interface EstadoChat {
  // null until settings are known (a window that never receives them shows an empty panel).
  ajustes: AjustesChat | null;
  cargados: string[];
}

const objeto = (v: unknown): Record<string, unknown> | null =>
  typeof v === 'object' && v !== null && !Array.isArray(v) ? (v as Record<string, unknown>) : null;
const textos = (v: unknown): string[] | null => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : null);

// Settings of an answer or event; null when it is not an object. Mistyped members read as off / none.
export function leerAjustesChat(v: unknown): AjustesChat | null {
  const o = objeto(v);
  if (!o) return null;
  return {
    silenciados: textos(o.silenciados) ?? [],
    teamspeak: o.teamspeak === true,
    abrir_al_iniciar: o.abrir_al_iniciar === true,
    mantener_al_cerrar: o.mantener_al_cerrar === true,
    acoplado: o.acoplado === true,
  };
}

export function useEstadoChat(consultable: boolean): EstadoChat {
  const [ajustes, setAjustes] = useState<AjustesChat | null>(null);
  const [cargados, setCargados] = useState<string[]>([]);

  useEffect(() => {
    if (!consultable) return;
    let vivo = true;
    // The chat is a background service: an unreadable state leaves the panel empty, not an error.
    invocar('chat_estado').then((r) => {
      const o = objeto(r);
      if (!vivo || !o) return;
      const a = leerAjustesChat(o.ajustes);
      if (a) setAjustes(a);
      const c = textos(o.cargados);
      if (c) setCargados(c);
    }, callarFallo('chat_estado'));
    const bajas = [
      escuchar('chat_ajustes', (d) => {
        const a = leerAjustesChat(d);
        if (a) setAjustes(a);
      }),
      escuchar('chat_cargados', (d) => {
        const c = textos(d);
        if (c) setCargados(c);
      }),
      escuchar('chat_acoplado', (d) => {
        if (typeof d === 'boolean') setAjustes((a) => (a ? { ...a, acoplado: d } : a));
      }),
    ];
    return () => {
      vivo = false;
      for (const baja of bajas) baja();
    };
  }, [consultable]);

  return { ajustes, cargados };
}
