import { afterEach, describe, expect, it, vi } from 'vitest';

import { imagen, rutaImagen } from './imagenes';

const PORTADA = 'https://cdn.cloudflare.steamstatic.com/steam/apps/504230/library_600x900.jpg?t=1';

function dentroDelPrograma(pixeles: number) {
  window.webkit = { messageHandlers: { zidivur: { postMessage: vi.fn() } } };
  vi.spyOn(window, 'devicePixelRatio', 'get').mockReturnValue(pixeles);
}

afterEach(() => {
  delete window.webkit;
  vi.restoreAllMocks();
});

describe('imagen', () => {
  it.each([
    { reducida: false, pixeles: 1, esperada: 'imagenes://localhost/cdn.cloudflare.steamstatic.com/steam/apps/504230/library_600x900.jpg?t=1' },
    { reducida: true, pixeles: 1.25, esperada: 'imagenes://localhost/_mini/cdn.cloudflare.steamstatic.com/steam/apps/504230/library_600x900.jpg?t=1' },
    // A screen that scales images up would show the small copy blurred.
    { reducida: true, pixeles: 1.5, esperada: 'imagenes://localhost/cdn.cloudflare.steamstatic.com/steam/apps/504230/library_600x900.jpg?t=1' },
  ])('inside the program, reduced $reducida at ratio $pixeles goes through the image scheme', ({ reducida, pixeles, esperada }) => {
    dentroDelPrograma(pixeles);
    expect(imagen(PORTADA, reducida)).toBe(esperada);
  });

  it.each([
    'http://example.com/a.jpg',
    'steamcache://localhost/504230/library_600x900.jpg',
    'data:image/png;base64,AAAA',
    '',
  ])('leaves %j unchanged', (direccion) => {
    dentroDelPrograma(1);
    expect(imagen(direccion, true)).toBe(direccion);
  });

  it('leaves every address unchanged outside the program', () => {
    expect(imagen(PORTADA, true)).toBe(PORTADA);
  });
});

describe('rutaImagen', () => {
  it.each([
    { ruta: 'propias/steam_504230.png', esperada: 'imagenes://localhost/propias/steam_504230.png' },
    { ruta: 'iconos/Mi juego #2?.png', esperada: 'imagenes://localhost/iconos/Mi%20juego%20%232%3F.png' },
    { ruta: PORTADA, esperada: PORTADA },
    { ruta: '', esperada: '' },
    { ruta: null, esperada: '' },
  ])('$ruta becomes $esperada', ({ ruta, esperada }) => {
    expect(rutaImagen(ruta)).toBe(esperada);
  });
});
