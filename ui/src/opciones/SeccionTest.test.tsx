import '@testing-library/jest-dom/vitest';
import { cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';

import { instalarComandos, quitarPuente, type Manejador } from '../api/pruebas';
import { ajustesActuales, olvidarAjustes } from '../shell/ajustes';
import { montarSeccion } from './anfitrion_pruebas';
import type { PropsSeccion } from './contrato';
import SeccionTest from './SeccionTest';

beforeEach(() => {
  localStorage.clear();
  olvidarAjustes();
});
afterEach(() => {
  cleanup();
  quitarPuente();
});

const fallar = (texto: string) => () => {
  throw new Error(texto);
};

function abrir(tabla: Partial<Record<string, Manejador>>, otras: Partial<PropsSeccion> = {}) {
  const llamadas = instalarComandos({ configuracion_interfaz: () => null, ...tabla });
  montarSeccion(SeccionTest, {}, otras);
  return llamadas;
}

const estado = () => document.querySelector('[data-fila="test_herramientas"] [role="status"]');
const pulsar = (nombre: string) => fireEvent.click(screen.getByRole('button', { name: nombre }));

it.each([
  { respuesta: 'enviado', contribuir: null, texto: 'enviado' },
  { respuesta: 'nada nuevo', contribuir: null, texto: 'nada nuevo que enviar' },
  { respuesta: 'desactivado', contribuir: null, texto: '«Ayuda a mejorar Corvalen» está desactivado' },
  { respuesta: 'en curso', contribuir: null, texto: 'ya se estaba enviando' },
  {
    respuesta: 'error',
    contribuir: { activado: true, error: 'grande', error_detalle: '413' },
    texto: 'El envío era demasiado grande y el servidor no lo ha aceptado. (413)',
  },
  { respuesta: 'sin servidor', contribuir: { activado: true }, texto: 'sin servidor' },
])('"Enviar datos ahora" answering $respuesta shows "$texto"', async ({ respuesta, contribuir, texto }) => {
  const llamadas = abrir({ test_enviar_ahora: () => respuesta, contribuir_estado: () => contribuir });
  pulsar('Enviar datos ahora');
  await waitFor(() => expect(estado()).toHaveTextContent(texto));
  expect(llamadas.some((l) => l.c === 'contribuir_estado')).toBe(contribuir !== null);
});

it.each([
  { boton: 'Bajar ya la BD pública', tabla: { test_bd_publica: () => ({ nombre: 'v7', cambiada: true }) }, texto: 'BD pública v7 (nueva, cargada)' },
  { boton: 'Ver el último envío', tabla: { test_ultimo_envio: () => null }, texto: 'Abierto' },
  { boton: 'Ver el último envío', tabla: { test_ultimo_envio: fallar('Todavía no se ha enviado nada') }, texto: 'Todavía no se ha enviado nada' },
  { boton: 'Borrar cachés', tabla: { test_borrar_caches: () => 4 }, texto: '4 archivos borrados (se nota al reiniciar)' },
  { boton: 'Abrir carpeta de datos', tabla: { abrir_datos: () => null }, texto: 'Abierta' },
])('"$boton" shows "$texto"', async ({ boton, tabla, texto }) => {
  abrir(tabla);
  pulsar(boton);
  expect(estado()).toHaveTextContent('…');
  await waitFor(() => expect(estado()).toHaveTextContent(texto));
});

it.each([
  { caso: 'the version answered', version: () => '26.11.0-beta.6', actual: '26.11.0-beta.6' },
  { caso: 'an empty version when asking fails', version: fallar('sin contexto'), actual: '' },
])('"Simular versión nueva" hands the update notice a made-up version with $caso', async ({ version, actual }) => {
  const recibido = vi.fn();
  const oyente = (e: Event) => recibido((e as CustomEvent).detail);
  window.addEventListener('corvalen-simular-version', oyente);
  try {
    abrir({ version_app: version });
    pulsar('Simular versión nueva');
    await waitFor(() => expect(recibido).toHaveBeenCalledOnce());
    expect(recibido).toHaveBeenCalledWith({
      version: '26.99.0-beta.1',
      actual,
      simulada: true,
      notas: 'Simulación de Test interno: no se descarga ni se instala nada.',
    });
    expect(estado()).toHaveTextContent('Sale la ventana de actualizar en medio');
  } finally {
    window.removeEventListener('corvalen-simular-version', oyente);
  }
});

it('a tool whose command has no body is disabled with the reason', () => {
  abrir({}, { disponible: (c) => c !== 'test_enviar_ahora' });
  const boton = screen.getByRole('button', { name: 'Enviar datos ahora' });
  expect(boton).toBeDisabled();
  expect(boton).toHaveAttribute('title', 'No disponible en esta versión');
  expect(screen.getByRole('button', { name: 'Borrar cachés' })).toBeEnabled();
});

it('the lucky box switch is an interface setting', () => {
  const llamadas = abrir({});
  const interruptor = screen.getByRole('switch', { name: 'Sin límite de tiradas en la Caja de la suerte' });
  expect(interruptor).toHaveAttribute('aria-checked', 'false');
  fireEvent.click(interruptor);
  expect(interruptor).toHaveAttribute('aria-checked', 'true');
  expect(ajustesActuales().cajaSinLimite).toBe(true);
  expect(llamadas.map((l) => l.c)).toEqual(['configuracion_interfaz']);
});
