// What the summary asks the native side: the play-time records (again whenever the month changes, so a view
// left open over midnight at a month's end moves on) and the genres of the played Steam games.
import { useEffect, useState } from 'react';

import { escuchar, invocar } from '../api/puente';
import { callarFallo } from '../shell/avisos';
import { claveMes, mapaGeneros, mapaHoras, type MapaGeneros, type MapaHoras } from './calculos';

export const COMPROBAR_MES_MS = 60_000;

export function useMesActual(): string {
  const [actual, setActual] = useState(() => claveMes(new Date()));
  useEffect(() => {
    const reloj = setInterval(() => setActual(claveMes(new Date())), COMPROBAR_MES_MS);
    return () => clearInterval(reloj);
  }, []);
  return actual;
}

// Null until the first answer; a failure is an empty map, so the view still shows the library's time.
export function useHoras(actual: string): MapaHoras | null {
  const [horas, setHoras] = useState<MapaHoras | null>(null);
  useEffect(() => {
    let vivo = true;
    invocar('horas_jugadas').then(
      (h) => vivo && setHoras(mapaHoras(h)),
      () => vivo && setHoras({}),
    );
    return () => {
      vivo = false;
    };
  }, [actual]);
  return horas;
}

// The genres already known at once, then those the native side fetches in the background, as they arrive.
export function useGeneros(appids: readonly string[]): MapaGeneros {
  const [generos, setGeneros] = useState<MapaGeneros>({});
  // The effect runs again only when the set of ids changes, not on every new array of the same ids.
  const clave = appids.join('\n');
  useEffect(() => {
    if (clave === '') return;
    const lista = clave.split('\n');
    let vivo = true;
    // Genres only add to the cards: without them the summary reads as before, so a failure is logged, not shown.
    invocar('generos_guardados', { appids: lista }).then((g) => vivo && setGeneros(mapaGeneros(g)), callarFallo('generos_guardados'));
    invocar('generos_completar', { appids: lista }).catch(callarFallo('generos_completar'));
    const baja = escuchar<unknown>('generos_guardados', (g) => setGeneros(mapaGeneros(g)));
    return () => {
      vivo = false;
      baja();
    };
  }, [clave]);
  return generos;
}
