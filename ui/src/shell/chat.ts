// The docked chat as the main window sees it: whether it is docked and open, which services are loaded and
// which is active. The chat's own pages live in their own webviews; this keeps them placed and covered.
import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';

import { escuchar, invocar } from '../api/puente';
import { alCambiarPila, dialogosAbiertos } from '../widgets/pilaDialogos';
import { avisarFallo, callarFallo } from './avisos';
import type { Vista } from './vistas';

const textos = (v: unknown): string[] | null => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : null);
const objeto = (v: unknown): Record<string, unknown> | null =>
  typeof v === 'object' && v !== null && !Array.isArray(v) ? (v as Record<string, unknown>) : null;

export function useChat(vista: Vista, irA: (vista: Vista) => void, zona: RefObject<HTMLElement | null>, playQor = false) {
  const [acoplado, setAcoplado] = useState(false);
  const [abierto, setAbierto] = useState(false);
  const [cargados, setCargados] = useState<string[]>([]);
  const [activo, setActivo] = useState('');
  const vistaActual = useRef(vista);
  vistaActual.current = vista;

  useEffect(() => {
    let vivo = true;
    // The chat's state is a background query: when it cannot be read the chat shows as not docked and nothing
    // loaded, which is what the user can act on; the failure is not theirs to see.
    invocar('chat_integrado').then((r) => {
      const o = objeto(r);
      if (!vivo || !o) return;
      if (typeof o.acoplado === 'boolean') setAcoplado(o.acoplado);
      if (typeof o.abierto === 'boolean') setAbierto(o.abierto);
    }, callarFallo('chat_integrado'));
    invocar('chat_estado').then((r) => {
      const lista = textos(objeto(r)?.cargados);
      if (vivo && lista) setCargados(lista);
    }, callarFallo('chat_estado'));
    invocar('chat_activo').then((r) => {
      if (vivo && typeof r === 'string') setActivo(r);
    }, callarFallo('chat_activo'));
    const bajas = [
      escuchar('chat_panel', (d) => {
        const abiertoAhora = objeto(d)?.abierto;
        if (typeof abiertoAhora === 'boolean') setAbierto(abiertoAhora);
      }),
      escuchar('chat_acoplado', (d) => {
        if (typeof d !== 'boolean') return;
        setAcoplado(d);
        if (d) irA('chat');
        else if (vistaActual.current === 'chat') irA('biblioteca');
      }),
      escuchar('chat_activo', (d) => {
        if (typeof d === 'string') setActivo(d);
      }),
      escuchar('chat_cargados', (d) => {
        const lista = textos(d);
        if (lista) setCargados(lista);
      }),
    ];
    return () => {
      vivo = false;
      for (const baja of bajas) baja();
    };
  }, [irA]);

  // The docked panel is a webview over the page: left open under another view it would cover that view.
  useEffect(() => {
    if (acoplado && abierto && vista !== 'chat') invocar('chat_cerrar_panel').catch(avisarFallo);
  }, [acoplado, abierto, vista]);

  const mostrado = acoplado && vista === 'chat';

  // The native side places the chat's webview over the chat area, so it must know where that area is.
  useEffect(() => {
    const elemento = zona.current;
    if (!mostrado || !elemento) return;
    const enviar = () => {
      const r = elemento.getBoundingClientRect();
      invocar('chat_zona', { x: Math.round(r.x), y: Math.round(r.y), ancho: Math.round(r.width), alto: Math.round(r.height) }).catch(avisarFallo);
    };
    enviar();
    const observador = new ResizeObserver(enviar);
    observador.observe(elemento);
    return () => observador.disconnect();
  }, [mostrado, zona]);

  // A dialog over the chat view, or Play Qor over everything, would be drawn under the chat's webview: the chat
  // steps aside meanwhile.
  useEffect(() => {
    if (!mostrado) return;
    const cubierto = () => playQor || dialogosAbiertos() > 0;
    let tapado = cubierto();
    if (tapado) invocar('chat_tapar', { tapado }).catch(avisarFallo);
    const baja = alCambiarPila(() => {
      const ahora = cubierto();
      if (ahora === tapado) return;
      tapado = ahora;
      invocar('chat_tapar', { tapado }).catch(avisarFallo);
    });
    return () => {
      baja();
      if (tapado) invocar('chat_tapar', { tapado: false }).catch(avisarFallo);
    };
  }, [mostrado, playQor]);

  const abrirChat = useCallback(
    (servicio?: string) => {
      if (acoplado) irA('chat');
      invocar('abrir_chats', { servicio: servicio ?? null }).catch(avisarFallo);
    },
    [acoplado, irA],
  );

  const desconectarTodo = useCallback(() => {
    invocar('chat_desconectar_todo').then(() => {
      // The docked view stays, showing its services switched off instead of a stale page.
      if (vistaActual.current === 'chat' && acoplado) return invocar('abrir_chats', { servicio: null, conectar: false });
    }).catch(avisarFallo);
  }, [acoplado]);

  return { acoplado, abierto, cargados, activo, abrirChat, desconectarTodo };
}
