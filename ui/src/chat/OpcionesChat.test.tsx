import '@testing-library/jest-dom/vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, it } from 'vitest';

import type { NombreComando } from '../api/comandos';
import { emitir, instalarComandos, quitarPuente, type Manejador, type NombreEnCanal } from '../api/pruebas';
import { avisoActual, cerrarAviso, COLOR } from '../shell/avisos';
import OpcionesChat from './OpcionesChat';

afterEach(() => {
  cleanup();
  quitarPuente();
  cerrarAviso();
});

const AJUSTES = { silenciados: ['steam'], teamspeak: false, abrir_al_iniciar: true, mantener_al_cerrar: false, acoplado: true };

function abrir(tabla: Partial<Record<NombreEnCanal, Manejador>>, sinCuerpo: NombreComando[] = []) {
  const llamadas = instalarComandos({ chat_estado: () => ({ ajustes: AJUSTES, cargados: ['discord'] }), ...tabla });
  render(<OpcionesChat disponible={(c) => !sinCuerpo.includes(c)} />);
  return llamadas;
}

it('says the chat is not available, without asking, while chat_estado has no body', async () => {
  const llamadas = abrir({}, ['chat_estado']);
  expect(screen.getByText('El chat no está disponible en esta versión.')).toBeVisible();
  await act(async () => {});
  expect(llamadas).toEqual([]);
});

it('draws nothing when the settings never arrive', async () => {
  instalarComandos({ chat_estado: () => ({ cargados: [] }) });
  const { container } = render(<OpcionesChat disponible={() => true} />);
  await act(async () => {});
  expect(container).toBeEmptyDOMElement();
});

it('sends all three general settings, shows the change at once and follows "chat_ajustes"', async () => {
  const llamadas = abrir({ chat_cambiar: () => null });
  const mantener = await screen.findByRole('switch', { name: 'Seguir conectado al cerrar el chat' });
  fireEvent.click(mantener);
  expect(mantener).toHaveAttribute('aria-checked', 'true');
  expect(llamadas.at(-1)).toEqual({ c: 'chat_cambiar', a: { mantenerAlCerrar: true, abrirAlIniciar: true, teamspeak: false } });
  await act(async () => emitir('chat_ajustes', { ...AJUSTES, mantener_al_cerrar: false, teamspeak: true }));
  expect(mantener).toHaveAttribute('aria-checked', 'false');
  expect(screen.getByRole('switch', { name: 'Integración con TeamSpeak 3' })).toHaveAttribute('aria-checked', 'true');
});

it('a refused change goes back and is told', async () => {
  abrir({
    chat_acoplar: () => {
      throw new Error('el motor web no contesta');
    },
  });
  const integrado = await screen.findByRole('switch', { name: 'Integrado en ZidiVur' });
  await act(async () => fireEvent.click(integrado));
  expect(integrado).toHaveAttribute('aria-checked', 'true');
  expect(avisoActual()).toMatchObject({ texto: 'el motor web no contesta', color: COLOR.error });
});

it('signing out asks first and shows a failure beside that service', async () => {
  const llamadas = abrir({
    chat_cerrar_sesion: () => {
      throw new Error('sin respuesta');
    },
  });
  await screen.findByText('Discord');
  fireEvent.click(screen.getAllByRole('button', { name: 'Cerrar sesión' })[0]);
  expect(llamadas.map((l) => l.c)).not.toContain('chat_cerrar_sesion');
  await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Sí, cerrar sesión' })));
  expect(llamadas.at(-1)).toEqual({ c: 'chat_cerrar_sesion', a: { servicio: 'discord' } });
  expect(screen.getByText('No se pudo cerrar la sesión: sin respuesta')).toBeVisible();
});
