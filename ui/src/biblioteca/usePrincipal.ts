// What the main screen keeps of the library: the list loaded once and watched (window focus, requirement
// changes), decorated with play time and running games, the open game detail, and the launch and folder
// actions every screen of the library shares.
import { useCallback, useEffect, useMemo, useState } from 'react';

import { invocar } from '../api/puente';
import type { Ajustes } from '../shell/ajustes';
import { avisarFallo } from '../shell/avisos';
import { useSesiones } from '../shell/sesiones';
import type { Vista } from '../shell/vistas';
import { alEnfocarVentana, cargarBiblioteca, escucharRequisitos, useBiblioteca } from './almacen';
import { escucharDescubiertos } from './descubiertos';
import { lanzar } from './lanzar';
import { decorar, sinOcultas, type JuegoDecorado } from './listado';

export function useBibliotecaPrincipal(ajustes: Ajustes, irA: (vista: Vista) => void) {
  const b = useBiblioteca();
  const { enMarcha, horas, trasLanzar } = useSesiones(b.juegos, ajustes);
  const [abierto, setAbierto] = useState<string | null>(null);

  useEffect(() => {
    void cargarBiblioteca();
    const baja = escucharRequisitos();
    const bajaDescubiertos = escucharDescubiertos();
    const alEnfocar = () => alEnfocarVentana();
    window.addEventListener('focus', alEnfocar);
    return () => {
      baja();
      bajaDescubiertos();
      window.removeEventListener('focus', alEnfocar);
    };
  }, []);

  const juegos = useMemo(
    () => decorar(sinOcultas(b.juegos ?? [], ajustes.tiendasOcultas), horas, enMarcha),
    [b.juegos, ajustes.tiendasOcultas, horas, enMarcha],
  );
  const juegoAbierto = abierto === null ? null : (juegos.find((j) => j.id === abierto) ?? null);

  // A game that left the library takes its detail with it.
  useEffect(() => {
    if (abierto !== null && b.juegos !== null && juegoAbierto === null) setAbierto(null);
  }, [abierto, b.juegos, juegoAbierto]);

  const irAProton = useCallback(() => {
    setAbierto(null);
    irA('proton');
  }, [irA]);
  const alLanzar = useCallback((j: JuegoDecorado) => void lanzar(j, { trasLanzar, irAProton }), [trasLanzar, irAProton]);
  const alAbrirCarpeta = useCallback((j: JuegoDecorado) => void invocar('abrir_carpeta', { id: j.id }).catch(avisarFallo), []);
  const cerrar = useCallback(() => setAbierto(null), []);

  const jugando = enMarcha.length > 0;
  return { cargada: b.juegos !== null, todos: b.juegos, juegos, juegoAbierto, abrir: setAbierto, cerrar, alLanzar, alAbrirCarpeta, irAProton, jugando };
}
