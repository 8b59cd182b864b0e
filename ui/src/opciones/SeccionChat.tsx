// "Chat": the chat options panel the chat's own options window also shows.
import OpcionesChat from '../chat/OpcionesChat';
import type { PropsSeccion } from './contrato';
import { Encabezado } from './filas';

export default function SeccionChat({ disponible }: PropsSeccion) {
  return (
    <>
      <Encabezado color="#ff5fb8">Chat</Encabezado>
      <OpcionesChat disponible={disponible} />
    </>
  );
}
