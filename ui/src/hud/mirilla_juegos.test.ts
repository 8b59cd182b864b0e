import { describe, expect, it } from 'vitest';

import type { Mirilla } from '../api/tipos';
import nativas from './datos/mirillas_nativas.json';
import {
  MIRILLA_POR_DEFECTO,
  bytesBase57,
  codigoCs2,
  codigoValorant,
  leerCodigoJuego,
  leerMirilla,
  mirillaDeCs2,
  rasterizar,
  textoBase57,
} from './mirilla_juegos';

const estilo = (m: Partial<Mirilla> = {}): Mirilla => ({ ...MIRILLA_POR_DEFECTO, ...m });

// The extent of the drawn pixels.
function caja(m: Mirilla) {
  const px = rasterizar(m);
  const xs = px.map((p) => p.x);
  const ys = px.map((p) => p.y);
  return [Math.min(...xs), Math.max(...xs), Math.min(...ys), Math.max(...ys)];
}

describe('rasterizar', () => {
  it.each([
    ['grosor 2: el píxel de más a la derecha y abajo', 2, [-9, 10, -9, 10]],
    ['grosor 1: simétrica', 1, [-9, 9, -9, 9]],
  ])('%s', (_, grosor, esperada) => {
    expect(caja(estilo({ grosor }))).toEqual(esperada);
  });

  it('una T no tiene brazo de arriba', () => {
    expect(caja(estilo({ forma: 't', grosor: 1 }))).toEqual([-9, 9, -1, 9]);
  });

  it('el contorno rodea lo dibujado y nada más', () => {
    const px = rasterizar(estilo({ forma: 'punto', punto_tam: 2, contorno: 1 }));
    const principal = px.filter((p) => p.g === 0xe6).map((p) => [p.x, p.y]);
    expect(principal).toEqual([
      [0, 0],
      [1, 0],
      [0, 1],
      [1, 1],
    ]);
    expect(px).toHaveLength(16);
  });

  it('medio píxel a la derecha reparte un brazo de un píxel en dos columnas a media opacidad', () => {
    const m = estilo({ grosor: 1, contorno: 0, dx: 0.5 });
    const brazo = rasterizar(m).filter((p) => p.y === -5);
    expect(brazo.map((p) => [p.x, p.a])).toEqual([
      [0, 0.5],
      [1, 0.5],
    ]);
    // Without the offset, the same row holds one column at full opacity.
    expect(rasterizar({ ...m, dx: 0 }).filter((p) => p.y === -5).map((p) => [p.x, p.a])).toEqual([[0, 1]]);
  });

  it('el desplazamiento entero mueve todo y se redondea a décimas', () => {
    const base = rasterizar(estilo());
    const movida = rasterizar(estilo({ dx: 3.04, dy: -2 }));
    expect(movida).toEqual(base.map((p) => ({ ...p, x: p.x + 3, y: p.y - 2 })));
  });

  it('un estilo enorme se queda en 200 píxeles de radio', () => {
    expect(caja(estilo({ grosor: 1, largo: 5000, contorno: 0 }))[1]).toBe(200);
  });
});

// A CS2 code of 18 or 32 bytes with its first byte the sum of the others.
function codigoDeBytes(prefijo: string, bytes: number[]): string {
  const b = Uint8Array.from(bytes);
  b[0] = b.slice(1).reduce((s, x) => s + x, 0) % 256;
  return prefijo + textoBase57(b, prefijo === 'CSGO' ? 25 : 44);
}

describe('códigos de CS2', () => {
  it('una mirilla pasada a código y leída en la misma pantalla conserva forma, color y medidas', () => {
    const casos = [
      estilo({ forma: 't', color: '#12ab34', grosor: 3, largo: 9, separacion: 2, punto: true }),
      estilo({ forma: 'cruz', color: '#ff0000', grosor: 1, largo: 40, separacion: 0, contorno: 0 }),
      estilo({ forma: 'punto', punto_tam: 4, color: '#00ffff' }),
    ];
    for (const m of casos) {
      const { codigo } = codigoCs2(m, 1440);
      const leida = leerCodigoJuego(codigo, 1440);
      expect(leida?.juego).toBe('CS2');
      const r = leida!.mirilla;
      expect([r.forma, r.color, r.forma === 'punto' ? r.punto_tam : r.grosor]).toEqual([
        m.forma,
        m.color,
        m.forma === 'punto' ? m.punto_tam : m.grosor,
      ]);
      if (m.forma !== 'punto') expect([r.largo, r.separacion]).toEqual([m.largo, m.separacion]);
    }
  });

  it('un primer byte que no es la suma de los demás no es un código', () => {
    const { codigo } = codigoCs2(estilo(), 1080);
    const digito = codigo[2];
    const otro = digito === 'B' ? 'C' : 'B';
    expect(leerCodigoJuego(codigo, 1080)).not.toBeNull();
    expect(leerCodigoJuego(`CS${otro}${codigo.slice(3)}`, 1080)).toBeNull();
  });

  it('el lector de base 57 exige la suma, que el número quepa y su alfabeto', () => {
    const bien = Uint8Array.from([3, 1, 2]);
    expect(bytesBase57(textoBase57(bien, 4), 3)).toEqual(bien);
    expect(bytesBase57(textoBase57(Uint8Array.from([4, 1, 2]), 4), 3)).toBeNull();
    expect(bytesBase57('99999', 2)).toBeNull(); // larger than two bytes
    expect(bytesBase57('AAl', 3)).toBeNull(); // "l" is not a digit
  });

  it('un código CSGO pegado con blancos y guiones se lee', () => {
    // Version 3: dot and T off, shape 4, colour 255 0 255, alpha 255, gap 3, length 7, thickness 2,
    // made for 1080 px.
    const w = 2 << 23;
    const bytes = [0, 3, 4, 255, 0, 255, 255, 3, 7, 0, w & 255, (w >> 8) & 255, (w >> 16) & 255, (w >>> 24) & 255, 1080 & 255, 1080 >> 8, 0, 0];
    const codigo = codigoDeBytes('CSGO', bytes);
    const partido = `CSGO-${[2, 7, 12, 17, 22].map((i) => codigo.slice(2 + i, 7 + i)).join('-')}`;
    expect(partido.replace(/-/g, '')).toBe(codigo);
    const leida = leerCodigoJuego(`  -${partido}-  \n`, 2160);
    expect(leida?.juego).toBe('CS2');
    expect(leida?.mirilla).toMatchObject({ forma: 'cruz', color: '#ff00ff', grosor: 4, largo: 14, separacion: 6, opacidad: 100 });
  });

  it('alfa 128 da opacidad 50', () => {
    const bytes = new Array(32).fill(0);
    Object.assign(bytes, { 1: 1, 2: 1080 & 255, 3: 1080 >> 8, 4: 4, 5: 255, 8: 128, 13: 2, 16: 5 });
    expect(leerCodigoJuego(codigoDeBytes('CS', bytes), 1080)?.mirilla.opacidad).toBe(50);
    expect(mirillaDeCs2({ cl_crosshair_length: '5', cl_crosshaircolor_a: '128' }, 1080).opacidad).toBe(50);
  });
});

describe('los códigos leen el color como el overlay', () => {
  it.each([
    ['#ff0000ff', '#ff0000'],
    ['##12ab34', '#12ab34'],
    [' #00ff00', '#ffffff'],
    ['#0000f', '#ffffff'],
  ])('%j como %j', (texto, igual) => {
    expect(codigoCs2(estilo({ color: texto }), 1080)).toEqual(codigoCs2(estilo({ color: igual }), 1080));
    expect(codigoValorant(estilo({ color: texto }))).toEqual(codigoValorant(estilo({ color: igual })));
  });
});

describe('mirillaDeCs2', () => {
  it('los ajustes nuevos hechos a 1440 en una pantalla de 1080', () => {
    const convars = {
      cl_crosshair_length: '11',
      cl_crosshair_thickness: '3',
      cl_crosshair_gap: '5',
      cl_crosshair_screen_height: '1440',
      cl_crosshaircolor_r: '255',
      cl_crosshaircolor_g: '0',
      cl_crosshaircolor_b: '0',
      cl_crosshaircolor_a: '255',
      cl_crosshair_drawoutline: '1',
      cl_crosshairdot: 'true',
      cl_crosshairstyle: '4',
    };
    expect(mirillaDeCs2(convars, 1080)).toEqual(
      estilo({ forma: 'cruz', color: '#ff0000', opacidad: 100, grosor: 2, largo: 8, separacion: 4, punto: true, punto_tam: 2, contorno: 1 }),
    );
  });

  it.each([
    ['los viejos a la altura de la pantalla', { cl_crosshairsize: '2.5', cl_crosshairthickness: '1', cl_crosshairgap: '-2' }, 960, { grosor: 2, largo: 5, separacion: 2 }],
    ['un color de la paleta', { cl_crosshaircolor: '2' }, 1080, { color: '#ffff00' }],
    ['el color 5 es el propio', { cl_crosshaircolor: '5', cl_crosshaircolor_r: '1', cl_crosshaircolor_g: '2', cl_crosshaircolor_b: '3' }, 1080, { color: '#010203' }],
    ['el estilo 6 es un punto', { cl_crosshairstyle: '6' }, 1080, { forma: 'punto' }],
    ['alfa sin usealpha no cuenta', { cl_crosshairalpha: '10' }, 1080, { opacidad: 100 }],
    ['un número malo toma el de por defecto', { cl_crosshair_length: 'x', cl_crosshair_gap: '9000' }, 1080, { largo: 5, separacion: 100 }],
  ])('%s', (_, convars, alto, esperado) => {
    expect(mirillaDeCs2(convars, alto)).toMatchObject(esperado);
  });
});

describe('VALORANT', () => {
  it.each([
    ['los campos tras A no cuentan', '0;P;c;5;h;0;0t;4;0l;10;0o;2;0a;1;1b;0;A;0t;9;0l;20;S;c;1', { color: '#00ffff', contorno: 0, grosor: 4, largo: 10, separacion: 2, opacidad: 100 }],
    ['color propio y contorno', '0;P;c;8;u;FF8000FF;h;1;t;2;d;1;z;3', { color: '#ff8000', contorno: 2, punto: true, punto_tam: 3, grosor: 2, largo: 6, opacidad: 80 }],
    ['sin líneas, un punto', '0;P;0b;0;1b;0;a;0.5', { forma: 'punto', punto: true, opacidad: 50 }],
    ['las líneas de fuera', '0;P;0b;0;1t;3;1l;4;1o;5;1a;1', { forma: 'cruz', grosor: 3, largo: 4, separacion: 5 }],
  ])('%s', (_, codigo, esperado) => {
    const r = leerCodigoJuego(codigo, 1080);
    expect(r?.juego).toBe('VALORANT');
    expect(r?.mirilla).toMatchObject(esperado);
  });

  it.each(['1;P;c;1', '0;c;1;h;0', '0;P', 'CRVN-MIRA-e30', ''])('%j no es de ningún juego', (texto) => {
    expect(leerCodigoJuego(texto, 1080)).toBeNull();
  });

  it('un círculo se copia como cruz y lo avisa; la posición también', () => {
    const { codigo, avisos } = codigoValorant(estilo({ forma: 'circulo', dx: 1, opacidad: 80 }));
    expect(avisos).toEqual(['circulo', 'posicion']);
    expect(codigo).toBe('0;P;c;8;u;2EE6A0FF;h;1;t;1;o;1;d;0;z;2;a;0.8;0t;2;0l;6;0o;3;0a;0.8;0m;0;0f;0;1b;0');
    expect(leerCodigoJuego(codigo, 1080)?.mirilla).toMatchObject({ forma: 'cruz', color: '#2ee6a0', grosor: 2, largo: 6, separacion: 3 });
  });

  it('la T avisa; el punto no lleva líneas', () => {
    expect(codigoValorant(estilo({ forma: 't' })).avisos).toEqual(['t']);
    expect(codigoValorant(estilo({ forma: 'punto', contorno: 0 })).codigo).toBe('0;P;c;8;u;2EE6A0FF;h;0;d;1;z;2;a;1;0b;0;1b;0');
    expect(codigoCs2(estilo({ forma: 'circulo', dy: -0.5 }), 1080).avisos).toEqual(['circulo', 'posicion']);
  });
});

describe('leerMirilla', () => {
  it('las claves que faltan o de otro tipo toman el valor por defecto', () => {
    expect(leerMirilla({ forma: 'circulo', grosor: '3', otra: 1 })).toEqual(estilo({ forma: 'circulo' }));
    expect(leerMirilla(null)).toEqual(estilo());
  });
});

// The overlay's own images of a table of styles (tests/mirilla/pagina_test.cpp keeps the file equal to what it
// draws): the page must draw each pixel the same, to within one step of rounding per channel.
describe('la misma mirilla que el overlay', () => {
  const empaquetar = (p: { r: number; g: number; b: number; a: number }) => {
    const canal = (v: number) => Math.round(Math.min(1, Math.max(0, v)) * 255);
    return [canal(p.a), canal((p.r / 255) * p.a), canal((p.g / 255) * p.a), canal((p.b / 255) * p.a)];
  };
  const desempaquetar = (v: number) => [(v >>> 24) & 255, (v >>> 16) & 255, (v >>> 8) & 255, v & 255];
  it.each((nativas as { estilo: Partial<Mirilla>; pixeles: [number, number, number][] }[]).map((n) => [JSON.stringify(n.estilo), n] as const))(
    '%s',
    (_, n) => {
      const propios = new Map(rasterizar(leerMirilla(n.estilo)).map((p) => [`${p.x},${p.y}`, empaquetar(p)]));
      const suyos = new Map(n.pixeles.map(([x, y, v]) => [`${x},${y}`, desempaquetar(v)]));
      const diferentes: string[] = [];
      for (const clave of new Set([...propios.keys(), ...suyos.keys()])) {
        const a = propios.get(clave) ?? [0, 0, 0, 0];
        const b = suyos.get(clave) ?? [0, 0, 0, 0];
        if (a.some((v, i) => Math.abs(v - b[i]) > 1)) diferentes.push(`${clave}: ${a} ≠ ${b}`);
      }
      expect(diferentes).toEqual([]);
    },
  );
});
