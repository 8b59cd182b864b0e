// Running games as the native side reports them, the session toast, and the window that steps aside while a
// game runs (minimised after a launch, shown again when the last game ends).
import { useCallback, useEffect, useRef, useState } from 'react';

import { duracion } from '../api/formato';
import { escuchar, invocar } from '../api/puente';
import type { Juego, RegistroHoras } from '../api/tipos';
import { t } from '../i18n';
import { minimizarVentana, mostrarVentana } from '../widgets/ventana';
import type { Ajustes } from './ajustes';
import { avisar, callarFallo, COLOR } from './avisos';

const ESPERA_MINIMIZAR_MS = 1200;

export function useSesiones(juegos: readonly Juego[] | null, ajustes: Ajustes) {
  const [enMarcha, setEnMarcha] = useState<string[]>([]);
  const [horas, setHoras] = useState<Record<string, RegistroHoras>>({});
  const minimizadaAlLanzar = useRef(false);
  const plazos = useRef(new Set<ReturnType<typeof setTimeout>>());
  const ultimos = useRef({ juegos, ajustes });
  ultimos.current = { juegos, ajustes };

  useEffect(() => {
    let vivo = true;
    const pedirHoras = () =>
      invocar('horas_jugadas').then(
        (h) => {
          if (vivo && typeof h === 'object' && h !== null) setHoras(h);
        },
        // Play time is a background query: the times already shown stay, and the next game's end asks again.
        callarFallo('horas_jugadas'),
      );
    void pedirHoras();
    const baja = escuchar<unknown>('jugando', (datos) => {
      const d = (typeof datos === 'object' && datos !== null ? datos : {}) as { en_marcha?: unknown; terminada?: unknown };
      const lista = Array.isArray(d.en_marcha) ? d.en_marcha.filter((x): x is string => typeof x === 'string') : [];
      setEnMarcha(lista);
      if (lista.length === 0 && minimizadaAlLanzar.current) {
        minimizadaAlLanzar.current = false;
        if (ultimos.current.ajustes.mostrarAlTerminar !== false) void mostrarVentana();
      }
      if (Array.isArray(d.terminada)) {
        const [id, segundos] = d.terminada as [unknown, unknown];
        void pedirHoras();
        const juego = ultimos.current.juegos?.find((j) => j.id === id);
        if (juego)
          avisar(t('Sesión de {nombre}: {tiempo}', { nombre: juego.nombre, tiempo: duracion(Number(segundos)) }), COLOR.info);
      }
    });
    const pendientes = plazos.current;
    return () => {
      vivo = false;
      baja();
      for (const p of pendientes) clearTimeout(p);
      pendientes.clear();
    };
  }, []);

  // Called by the library once a launch succeeded. The pause lets the game's own window come up first.
  const trasLanzar = useCallback(() => {
    if (!ultimos.current.ajustes.minimizarAlJugar) return;
    const plazo = setTimeout(() => {
      plazos.current.delete(plazo);
      minimizadaAlLanzar.current = true;
      void minimizarVentana();
    }, ESPERA_MINIMIZAR_MS);
    plazos.current.add(plazo);
  }, []);

  return { enMarcha, horas, trasLanzar };
}
