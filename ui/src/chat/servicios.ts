// The chat's services, in the order the bar shows them. Product names are never translated.
export interface Servicio {
  id: 'discord' | 'steam' | 'teamspeak';
  nombre: string;
  letra: string;
  color: string;
}

export const SERVICIOS: readonly Servicio[] = [
  { id: 'discord', nombre: 'Discord', letra: 'D', color: '#5865f2' },
  { id: 'steam', nombre: 'Steam Chat', letra: 'S', color: '#66c0f4' },
  { id: 'teamspeak', nombre: 'TeamSpeak', letra: 'TS', color: '#2580c3' },
];

// The service of that id, or Discord for none or an unknown one.
export const servicioDe = (id: string | null | undefined): Servicio => SERVICIOS.find((s) => s.id === id) ?? SERVICIOS[0];

// What the chat bar has room for at this width.
export function espacioBarra(ancho: number, acoplado: boolean): { nombres: boolean; textoAnclar: boolean } {
  return { nombres: ancho >= (acoplado ? 600 : 700), textoAnclar: ancho >= (acoplado ? 780 : 860) };
}
