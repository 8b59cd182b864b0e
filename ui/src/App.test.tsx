import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';

import App from './App';

// The engine tests of the native side read these data-prueba elements from the built page.
const elemento = (prueba: string) => document.querySelector(`[data-prueba="${prueba}"]`);

let raiz: Root;

beforeEach(() => {
  (globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
  const contenedor = document.createElement('div');
  document.body.append(contenedor);
  raiz = createRoot(contenedor);
});

afterEach(() => {
  act(() => raiz.unmount());
  document.body.replaceChildren();
  delete window.webkit;
  delete window.__VISTA__;
});

async function montar(respuesta: string) {
  const postMessage = vi.fn((_texto: string) => Promise.resolve(respuesta));
  window.webkit = { messageHandlers: { zidivur: { postMessage } } };
  await act(async () => raiz.render(<App />));
  return postMessage;
}

it.each([
  { caso: 'the version', respuesta: '{"ok":true,"v":"0.3.1"}', prueba: 'version', texto: '0.3.1' },
  { caso: 'the failure', respuesta: '{"ok":false,"e":"No hay versión."}', prueba: 'error', texto: 'No hay versión.' },
])('shows $caso from version_app', async ({ respuesta, prueba, texto }) => {
  const postMessage = await montar(respuesta);
  // The shell asks for more at start; what these elements show comes from this one command.
  expect(postMessage.mock.calls.filter(([texto]) => texto === '{"c":"version_app","a":{}}')).toHaveLength(1);
  expect(elemento(prueba)?.textContent).toBe(texto);
  expect(elemento(prueba === 'version' ? 'error' : 'version')).toBeNull();
});

it('shows the last prueba_evento payload as JSON', async () => {
  await montar('{"ok":true,"v":"0.3.1"}');
  expect(elemento('evento')).toBeNull();

  act(() => window.__zidivur!.evento('prueba_evento', { n: 1 }));
  act(() => window.__zidivur!.evento('prueba_evento', { n: 2, texto: 'ñ' }));

  expect(elemento('evento')?.textContent).toBe('{"n":2,"texto":"ñ"}');
});

it.each([
  { vista: 'teamspeak', principal: false },
  { vista: 'opciones-chats', principal: false },
  { vista: 'otra-cosa', principal: true },
])('a window whose __VISTA__ is $vista shows the main screen: $principal', async ({ vista, principal }) => {
  window.__VISTA__ = vista;
  const postMessage = await montar('{"ok":true,"v":"0.3.1"}');
  await act(async () => {});
  expect(document.querySelector('nav') !== null).toBe(principal);
  expect(postMessage.mock.calls.some(([texto]) => texto === '{"c":"version_app","a":{}}')).toBe(principal);
});
