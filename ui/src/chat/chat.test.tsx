import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';

import { emitir, instalarComandos, quitarPuente } from '../api/pruebas';
import Apagado from './Apagado';
import BarraChats from './BarraChats';
import PanelTeamSpeak from './PanelTeamSpeak';
import { espacioBarra } from './servicios';
import { leerEstadoTs, useTeamSpeak, type EstadoTs } from './teamspeak';

afterEach(() => {
  cleanup();
  quitarPuente();
});

const CONECTADO: EstadoTs = {
  estado: 'conectado',
  micro_silenciado: false,
  cascos_silenciados: true,
  servidor: 'Servidor',
  canal: 'Sala',
  usuarios: [
    { nombre: 'Yo', hablando: false, yo: true },
    { nombre: 'ana', hablando: true, yo: false },
  ],
  mensajes: [],
};

it.each([
  { ancho: 599, acoplado: true, nombres: false, textoAnclar: false },
  { ancho: 650, acoplado: true, nombres: true, textoAnclar: false },
  { ancho: 650, acoplado: false, nombres: false, textoAnclar: false },
  { ancho: 780, acoplado: true, nombres: true, textoAnclar: true },
  { ancho: 800, acoplado: false, nombres: true, textoAnclar: false },
  { ancho: 860, acoplado: false, nombres: true, textoAnclar: true },
])('at $ancho px (docked: $acoplado) the bar has room for names $nombres and dock text $textoAnclar', (c) => {
  expect(espacioBarra(c.ancho, c.acoplado)).toEqual({ nombres: c.nombres, textoAnclar: c.textoAnclar });
});

it('draws the names of a 650 px docked bar and not of an undocked one', () => {
  const { rerender } = render(<BarraChats activo="discord" cargados={[]} acoplado ts={null} ancho={650} />);
  expect(screen.getByText('Steam Chat')).toBeVisible();
  rerender(<BarraChats activo="discord" cargados={[]} acoplado={false} ts={null} ancho={650} />);
  expect(screen.queryByText('Steam Chat')).toBeNull();
});

it('mute buttons send the opposite of TeamSpeak’s state, only while it is connected', () => {
  const llamadas = instalarComandos({ ts_micro: () => null, ts_cascos: () => null });
  const { rerender } = render(<BarraChats activo="teamspeak" cargados={['teamspeak']} acoplado ts={CONECTADO} ancho={900} />);
  fireEvent.click(screen.getByRole('button', { name: 'Silenciar micro' }));
  fireEvent.click(screen.getByRole('button', { name: 'Activar cascos' }));
  expect(llamadas).toEqual([
    { c: 'ts_micro', a: { silenciado: true } },
    { c: 'ts_cascos', a: { silenciados: false } },
  ]);
  rerender(<BarraChats activo="teamspeak" cargados={[]} acoplado ts={{ ...CONECTADO, estado: 'sin_servidor' }} ancho={900} />);
  expect(screen.queryByRole('button', { name: 'Silenciar micro' })).toBeNull();
});

it('OFF closes the loaded service without selecting its tab; ON connects', () => {
  const llamadas = instalarComandos({ chat_cerrar: () => null, abrir_chats: () => null });
  render(<BarraChats activo="discord" cargados={['steam']} acoplado ts={null} ancho={900} />);
  fireEvent.click(screen.getByTitle('Desconectar Steam Chat'));
  fireEvent.click(screen.getByTitle('Conectar Discord'));
  expect(llamadas).toEqual([
    { c: 'chat_cerrar', a: { servicio: 'steam' } },
    { c: 'abrir_chats', a: { servicio: 'discord', conectar: true } },
  ]);
});

it('the key is saved trimmed, and not while the field is blank', () => {
  const llamadas = instalarComandos({ ts_iniciar: () => null });
  render(<PanelTeamSpeak estado={{ ...CONECTADO, estado: 'sin_clave', usuarios: [] }} />);
  const guardar = screen.getByRole('button', { name: 'Guardar' });
  const campo = screen.getByRole('textbox', { name: 'Clave de ClientQuery' });
  fireEvent.change(campo, { target: { value: '   ' } });
  expect(guardar).toBeDisabled();
  fireEvent.change(campo, { target: { value: '  ABCD-1234  ' } });
  fireEvent.click(guardar);
  expect(llamadas).toEqual([{ c: 'ts_iniciar', a: { clave: 'ABCD-1234' } }]);
});

it('shows the channel, marks the own user and sends trimmed messages', () => {
  const llamadas = instalarComandos({ ts_enviar: () => null });
  render(<PanelTeamSpeak estado={CONECTADO} />);
  expect(screen.getByText('Servidor · Sala')).toBeVisible();
  expect(screen.getByText('Yo (tú)')).toBeVisible();
  expect(screen.getByText('Aún no hay mensajes en el canal.')).toBeVisible();
  fireEvent.change(screen.getByRole('textbox', { name: 'Mensaje al canal…' }), { target: { value: ' hola ' } });
  fireEvent.click(screen.getByRole('button', { name: 'Enviar' }));
  expect(llamadas).toEqual([{ c: 'ts_enviar', a: { texto: 'hola' } }]);
  expect(screen.getByRole('textbox', { name: 'Mensaje al canal…' })).toHaveValue('');
});

it('new messages scroll the list to its end', () => {
  const { rerender } = render(<PanelTeamSpeak estado={CONECTADO} />);
  const lista = screen.getByRole('list', { name: 'Mensajes del canal' });
  Object.defineProperty(lista, 'scrollHeight', { configurable: true, value: 900 });
  lista.scrollTop = 0;
  rerender(
    <PanelTeamSpeak
      estado={{
        ...CONECTADO,
        mensajes: [
          { autor: 'ana', texto: 'uno', propio: false },
          { autor: 'Yo', texto: 'dos', propio: true },
        ],
      }}
    />,
  );
  expect(lista.scrollTop).toBe(900);
});

it.each([
  { estado: 'sin_servidor', linea: 'Abierto, pero sin conectar a ningún servidor' },
  { estado: 'desactivado', linea: 'Integración desactivada (actívala en Opciones del chat)' },
  { estado: 'sin_teamspeak', linea: 'Abre TeamSpeak 3 y aquí aparecerá tu canal' },
])('says what is missing for $estado', ({ estado, linea }) => {
  render(<PanelTeamSpeak estado={leerEstadoTs({ estado })} />);
  expect(screen.getByText(linea)).toBeVisible();
});

it('reads only well-formed states, and follows the "teamspeak" event', async () => {
  expect(leerEstadoTs({ estado: 'raro' })).toBeNull();
  expect(leerEstadoTs(null)).toBeNull();
  expect(leerEstadoTs({ estado: 'conectado', usuarios: [3, { nombre: 7, yo: true }] })?.usuarios).toEqual([
    { nombre: '', hablando: false, yo: true },
  ]);
  instalarComandos({ ts_estado: () => null });
  function Estado() {
    return <p>{useTeamSpeak()?.estado ?? 'nada'}</p>;
  }
  render(<Estado />);
  await act(async () => {});
  expect(screen.getByText('nada')).toBeVisible();
  await act(async () => emitir('teamspeak', CONECTADO));
  expect(screen.getByText('conectado')).toBeVisible();
});

it('the placeholder shows for a service switched off and turns it on', () => {
  const llamadas = instalarComandos({ abrir_chats: () => null });
  const { container, rerender } = render(<Apagado servicio="" cargados={[]} />);
  expect(screen.getByText('Discord está apagado')).toBeVisible();
  fireEvent.click(screen.getByRole('button', { name: 'ON' }));
  expect(llamadas).toEqual([{ c: 'abrir_chats', a: { servicio: 'discord', conectar: true } }]);
  rerender(<Apagado servicio="steam" cargados={['steam']} />);
  expect(container).toBeEmptyDOMElement();
});
