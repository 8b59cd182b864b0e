import { afterEach, describe, expect, it, vi } from 'vitest';

import { crearInformador, escucharFallos, type Fallo } from './fallos';

const fallo = (mensaje: string, donde = 'principal index.js:1', pila = ''): Fallo => ({ mensaje, donde, pila });

function informador(dentro = true) {
  const enviar = vi.fn((_: Fallo) => Promise.resolve(null));
  return { enviar, informar: crearInformador(enviar, () => dentro) };
}

describe('reports', () => {
  it('go out once per message and place', () => {
    const { enviar, informar } = informador();
    informar(fallo('x is undefined'));
    informar(fallo('x is undefined'));
    informar(fallo('x is undefined', 'principal otro.js:9'));
    informar(fallo('y is undefined'));
    expect(enviar.mock.calls.map(([f]) => [f.mensaje, f.donde])).toEqual([
      ['x is undefined', 'principal index.js:1'],
      ['x is undefined', 'principal otro.js:9'],
      ['y is undefined', 'principal index.js:1'],
    ]);
  });

  it('stop after five per page load', () => {
    const { enviar, informar } = informador();
    for (let i = 1; i <= 7; i++) informar(fallo(`fallo ${i}`));
    expect(enviar.mock.calls.map(([f]) => f.mensaje)).toEqual(['fallo 1', 'fallo 2', 'fallo 3', 'fallo 4', 'fallo 5']);
  });

  it('do not spend the five on repeats', () => {
    const { enviar, informar } = informador();
    for (let i = 0; i < 10; i++) informar(fallo('siempre el mismo'));
    for (let i = 1; i <= 4; i++) informar(fallo(`fallo ${i}`));
    expect(enviar).toHaveBeenCalledTimes(5);
  });

  it('are cut to 2,000, 300 and 8,000 characters', () => {
    const { enviar, informar } = informador();
    informar(fallo('m'.repeat(2500), 'd'.repeat(400), 'p'.repeat(9000)));
    const [[enviado]] = enviar.mock.calls;
    expect([enviado.mensaje.length, enviado.donde.length, enviado.pila.length]).toEqual([2000, 300, 8000]);
  });

  it('count a message as the same when it differs only past the cut', () => {
    const { enviar, informar } = informador();
    informar(fallo('m'.repeat(2000) + 'a'));
    informar(fallo('m'.repeat(2000) + 'b'));
    expect(enviar).toHaveBeenCalledOnce();
  });

  it('are not sent outside the application', () => {
    const { enviar, informar } = informador(false);
    informar(fallo('x'));
    expect(enviar).not.toHaveBeenCalled();
  });

  // An unhandled rejection fails the test run, so this shows the failure is swallowed.
  it('swallow a failure to report', async () => {
    const enviar = vi.fn(() => Promise.reject('Command fallo_interfaz not found'));
    crearInformador(enviar, () => true)(fallo('x'));
    await new Promise((r) => setTimeout(r, 0));
    expect(enviar).toHaveBeenCalledOnce();
  });
});

describe('the page listeners', () => {
  let quitar = () => {};
  afterEach(() => quitar());

  function escuchar() {
    const informar = vi.fn();
    quitar = escucharFallos('principal', informar);
    return informar;
  }

  it('report an uncaught error with the window kind, the file name and the line', () => {
    const informar = escuchar();
    const error = new TypeError('a is null');
    window.dispatchEvent(
      new ErrorEvent('error', { message: 'TypeError: a is null', filename: 'zidivur://localhost/assets/index-B2x.js?v=1', lineno: 42, error }),
    );
    expect(informar.mock.calls).toEqual([[{ mensaje: 'TypeError: a is null', donde: 'principal index-B2x.js:42', pila: error.stack }]]);
  });

  it.each([
    { caso: 'an error', motivo: new Error('sin red'), informes: 1 },
    // Commands reject with the user's sentence, which their caller shows: not a fault of the page.
    { caso: 'a text', motivo: 'No se pudo abrir.', informes: 0 },
  ])('report a rejected promise whose reason is $caso $informes time(s)', ({ motivo, informes }) => {
    const informar = escuchar();
    const evento = Object.assign(new Event('unhandledrejection'), { reason: motivo, promise: Promise.resolve() });
    window.dispatchEvent(evento);
    expect(informar).toHaveBeenCalledTimes(informes);
    if (informes) expect(informar.mock.calls[0][0]).toMatchObject({ mensaje: 'sin red', donde: 'principal promesa' });
  });
});
