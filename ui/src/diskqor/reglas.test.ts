import { describe, expect, it } from 'vitest';

import { juego } from '../biblioteca/muestras';
import {
  carpetaPadre,
  comprimido,
  filasBibliotecas,
  leerEstado,
  nadaMedido,
  repartos,
  sinJugar,
  ultimaMedida,
  type EstadoDisco,
} from './reglas';

const GB = 1024 ** 3;
const AHORA = 1_800_000_000;
const DIA = 86_400;
const medida = (bytes: number, en_disco = bytes, fecha = AHORA - DIA) => ({ bytes, en_disco, archivos: 1, fecha });

describe('DiskQor rules', () => {
  it('flags long unplayed games and compressed folders at their thresholds', () => {
    expect(sinJugar(AHORA - 200 * DIA, AHORA)).toBe(true);
    expect(sinJugar(AHORA - 100 * DIA, AHORA)).toBe(false);
    expect(sinJugar(null, AHORA)).toBe(false);
    expect(sinJugar(0, AHORA)).toBe(false);
    expect(comprimido(10 * GB, 9 * GB)).toBe(true);
    expect(comprimido(10 * GB, 9.6 * GB)).toBe(false);
    expect(comprimido(0, 0)).toBe(false);
  });

  it('sizes games by measurement or the store, sorts libraries and keeps the leftovers that matter', () => {
    const estado: EstadoDisco = leerEstado({
      discos: [{ letra: '/', total: 100 * GB, libre: 40 * GB }, { letra: 'SSD', total: 10 * GB, libre: 9 * GB }],
      bibliotecas: [
        {
          ruta: '/chica',
          disco: 'SSD',
          juegos: [{ id: 'steam:c', carpeta: '/chica/C', medida: medida(GB) }],
          restos: [],
        },
        {
          ruta: '/juegos',
          disco: '/',
          juegos: [
            { id: 'steam:a', carpeta: '/juegos/A', medida: medida(10 * GB, 9 * GB) },
            { id: 'steam:b', carpeta: '/juegos/B', medida: null },
            { id: 'steam:x', carpeta: '/juegos/X', medida: null },
          ],
          restos: [
            { ruta: '/juegos/Proton', nombre: 'Proton', steam: true, medida: medida(3 * GB) },
            { ruta: '/juegos/Vacio', nombre: 'Vacio', steam: true, medida: medida(0) },
            { ruta: '/juegos/Viejo', nombre: 'Viejo', steam: false, medida: medida(GB) },
            { ruta: '/juegos/Nuevo', nombre: 'Nuevo', steam: false, medida: null },
          ],
        },
      ],
      midiendo: false,
    });
    const juegos = [
      juego({ nombre: 'A', ultima_vez: AHORA - 200 * DIA }),
      juego({ nombre: 'B', tamano: 20 * GB, ultima_vez: AHORA - DIA }),
    ];
    const filas = filasBibliotecas(estado, juegos, AHORA);
    expect(filas.map((f) => f.ruta)).toEqual(['/juegos', '/chica']);
    const [j] = filas;
    expect(j.juegos.map((g) => [g.id, g.tamano, g.aproximado, g.comprimido, g.sinJugar])).toEqual([
      ['steam:b', 20 * GB, true, false, false],
      ['steam:a', 10 * GB, false, true, true],
      ['steam:x', 0, true, false, false],
    ]);
    // A measured empty Steam folder is hidden; an unmeasured one stays; not Steam's first, then the largest.
    expect(j.restos.map((r) => r.nombre)).toEqual(['Viejo', 'Nuevo', 'Proton']);
    expect(j.total).toBe(20 * GB + 10 * GB + 3 * GB + GB);
    expect(j.enDisco).toBe(20 * GB + 9 * GB + 3 * GB + GB);
    expect(j.mayor).toBe(20 * GB);
    // The disk's other things never go below zero.
    expect(repartos(estado, filas)).toEqual([
      { letra: '/', total: 100 * GB, libre: 40 * GB, juegos: 33 * GB, otras: 27 * GB },
      { letra: 'SSD', total: 10 * GB, libre: 9 * GB, juegos: GB, otras: 0 },
    ]);
    expect(nadaMedido(estado)).toBe(false);
    expect(ultimaMedida(estado)).toBe(AHORA - DIA);
  });

  it('reads malformed answers as empty and knows when nothing was measured', () => {
    const vacio = leerEstado('basura');
    expect(vacio).toEqual({ discos: [], bibliotecas: [], midiendo: false });
    expect(nadaMedido(leerEstado({ bibliotecas: [{ ruta: '/j', juegos: [{ id: 'a', medida: null }] }] }))).toBe(true);
    expect(ultimaMedida(vacio)).toBeNull();
  });

  it('goes up one folder only below where the breakdown started', () => {
    expect(carpetaPadre('/juegos/A', '/juegos/A')).toBeNull();
    expect(carpetaPadre('/juegos/A/datos', '/juegos/A')).toBe('/juegos/A');
    expect(carpetaPadre('/juegos/A/datos/sub', '/juegos/A')).toBe('/juegos/A/datos');
  });
});
