// Which screen this window shows. The native side sets __VISTA__ in every secondary window before the page
// runs; the main window has none.

declare global {
  interface Window {
    __VISTA__?: unknown;
  }
}

export const PANTALLAS_CHAT = ['barra-chats', 'fondo-chats', 'teamspeak', 'opciones-chats'] as const;
export type PantallaChat = (typeof PANTALLAS_CHAT)[number];

export function pantallaDeVentana(): PantallaChat | null {
  const v = window.__VISTA__;
  return (PANTALLAS_CHAT as readonly unknown[]).includes(v) ? (v as PantallaChat) : null;
}

// The window's name in failure reports.
export const tipoDeVentana = (): string => pantallaDeVentana() ?? 'principal';
