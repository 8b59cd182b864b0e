import '@testing-library/jest-dom/vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, expect, it, vi } from 'vitest';

import { instalarComandos, quitarPuente, type Manejador } from '../api/pruebas';
import { cargarTablas, fijarIdioma } from '../i18n/traducir';
import Sugerencias from './Sugerencias';

afterEach(() => {
  cleanup();
  quitarPuente();
});

function abrir(enviar: Manejador = () => null) {
  const llamadas = instalarComandos({ sugerencia_enviar: enviar });
  render(<Sugerencias alCerrar={() => {}} />);
  return llamadas;
}

const texto = () => screen.getAllByRole('textbox')[0];
const enviar = () => screen.getByRole('button', { name: 'Enviar' });

it.each([
  { escrito: 'ab', activo: false },
  { escrito: '  ab  ', activo: false },
  { escrito: 'abc', activo: true },
])('"$escrito" can be sent: $activo', ({ escrito, activo }) => {
  abrir();
  fireEvent.change(texto(), { target: { value: escrito } });
  if (activo) expect(enviar()).toBeEnabled();
  else expect(enviar()).toBeDisabled();
});

it('sends kind, text, contact and language, and thanks the user', async () => {
  const llamadas = abrir();
  expect(texto()).toHaveFocus();
  fireEvent.click(screen.getByRole('button', { name: 'Algo va mal' }));
  expect(texto()).toHaveAttribute('placeholder', 'Qué pasa y qué estabas haciendo (juego, pantalla…)');
  fireEvent.change(texto(), { target: { value: ' Se cuelga al abrir Hades ' } });
  fireEvent.change(screen.getByPlaceholderText('Tu correo o Discord (opcional, solo si quieres respuesta)'), { target: { value: 'yo@ejemplo.es' } });
  fireEvent.click(enviar());

  expect(await screen.findByText('¡Gracias! Ya ha llegado.')).toBeVisible();
  expect(llamadas).toEqual([
    { c: 'sugerencia_enviar', a: { tipo: 'problema', texto: 'Se cuelga al abrir Hades', contacto: 'yo@ejemplo.es', idioma: 'es' } },
  ]);
});

it.each([
  { caso: 'too many sends', fallo: 'Has hecho demasiados envíos', mensaje: 'Has enviado muchos seguidos. Prueba dentro de una hora.' },
  // No server known to this build: not a connection problem.
  { caso: 'no server', fallo: 'servidor no disponible', mensaje: 'Esta versión no puede enviar sugerencias: no tiene ningún servidor al que mandarlas.' },
  { caso: 'no body for the command', fallo: 'Command sugerencia_enviar not found', mensaje: 'Esta versión no puede enviar sugerencias: no tiene ningún servidor al que mandarlas.' },
  { caso: 'a network failure', fallo: 'red: Timeout was reached', mensaje: 'No se pudo enviar. Mira tu conexión e inténtalo otra vez.' },
  // The server refused the text, or this machine failed: checking the connection would not help.
  { caso: 'a refusal', fallo: 'respuesta 400: texto no válido', mensaje: 'No se pudo enviar: respuesta 400: texto no válido' },
  { caso: 'a local failure', fallo: 'no se pudo escribir contribuir.json', mensaje: 'No se pudo enviar: no se pudo escribir contribuir.json' },
])('after $caso the form stays filled and can be sent again', async ({ fallo, mensaje }) => {
  const manejador = vi.fn<Manejador>(() => {
    throw new Error(fallo);
  });
  abrir(manejador);
  fireEvent.change(texto(), { target: { value: 'Más temas, por favor' } });
  fireEvent.click(enviar());

  expect(await screen.findByText(mensaje)).toBeVisible();
  expect(texto()).toHaveValue('Más temas, por favor');
  fireEvent.click(enviar());
  await vi.waitFor(() => expect(manejador).toHaveBeenCalledTimes(2));
});

it.each([
  { idioma: 'en', mensaje: 'This version cannot send suggestions: it has no server to send them to.' },
  { idioma: 'de', mensaje: 'Diese Version kann keine Vorschläge senden: Sie hat keinen Server, an den sie gehen könnten.' },
] as const)('says in $idioma that a build with no server cannot send', async ({ idioma, mensaje }) => {
  fijarIdioma(idioma);
  await cargarTablas(idioma);
  try {
    abrir(() => {
      throw new Error('servidor no disponible');
    });
    fireEvent.change(texto(), { target: { value: 'Más temas, por favor' } });
    fireEvent.click(screen.getByRole('button', { name: idioma === 'en' ? 'Send' : 'Senden' }));
    expect(await screen.findByText(mensaje)).toBeVisible();
  } finally {
    fijarIdioma('es');
  }
});
