import type { PantallaChat as Pantalla } from '../ventanas';

// Stands in for the chat windows' screens until they are part of the page: the window gets its own empty
// root, never the main screen with its side bar and polls.
export default function PantallaChat({ pantalla }: { pantalla: Pantalla }) {
  return <main data-pantalla={pantalla} className="h-screen w-screen" />;
}
