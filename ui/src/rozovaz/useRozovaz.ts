// What the RozoVaz view keeps while it is shown: the copy settings, the summary of every game's saves, the bulk
// run's progress, and the actions that change them. A settings change is drawn at once and put back as it was,
// with the native side's sentence as a red toast, when storing it fails: the switches never show automatic
// copies on while they are off.
import { useCallback, useEffect, useRef, useState } from 'react';

import { escuchar, invocar } from '../api/puente';
import { t } from '../i18n';
import { avisar, avisarFallo, callarFallo, COLOR } from '../shell/avisos';
import {
  avisoBloque,
  conAuto,
  conCopiasJuego,
  leerEstado,
  leerResumen,
  respaldarEnBloque,
  type EstadoCopias,
  type Fila,
  type OpcionCopias,
  type Resumen,
} from './reglas';

export interface Progreso {
  hechas: number;
  total: number;
}

export function useRozovaz() {
  const [estado, setEstado] = useState<EstadoCopias | null>(null);
  const [resumen, setResumen] = useState<Resumen | null>(null);
  const [progreso, setProgreso] = useState<Progreso | null>(null);
  const vivo = useRef(true);
  // The settings as last drawn, so that a failed change puts back exactly what it replaced.
  const ultimoEstado = useRef<EstadoCopias | null>(null);
  ultimoEstado.current = estado;

  const recargar = useCallback(() => {
    // Background queries: a failing settings answer hides the controls only until one succeeds.
    invocar('rozovaz_estado').then(
      (v) => vivo.current && setEstado(leerEstado(v)),
      callarFallo('rozovaz_estado'),
    );
    // A failing summary counts as an empty one.
    invocar('rozovaz_resumen').then(
      (v) => vivo.current && setResumen(leerResumen(v)),
      () => vivo.current && setResumen((r) => r ?? {}),
    );
  }, []);

  useEffect(() => {
    vivo.current = true;
    recargar();
    const bajas = [
      escuchar('rozovaz', () => recargar()),
      escuchar<unknown>('rozovaz_resumen', (d) => setResumen(leerResumen(d))),
    ];
    return () => {
      vivo.current = false;
      for (const baja of bajas) baja();
    };
  }, [recargar]);

  // Both switches travel together, the changed one new.
  const cambiarSwitches = useCallback(
    async (cambio: Partial<Pick<EstadoCopias, 'al_cerrar' | 'config'>>) => {
      const antes = ultimoEstado.current;
      if (!antes) return;
      const nuevo = { ...antes, ...cambio };
      setEstado(nuevo);
      try {
        await invocar('rozovaz_cambiar', { alCerrar: nuevo.al_cerrar, config: nuevo.config });
      } catch (e) {
        if (vivo.current) setEstado((e2) => (e2 ? { ...e2, al_cerrar: antes.al_cerrar, config: antes.config } : e2));
        avisarFallo(e);
        return;
      }
      if (vivo.current) recargar();
    },
    [recargar],
  );

  const cambiarAuto = useCallback(
    async (fila: Fila, auto: boolean) => {
      const antes = ultimoEstado.current;
      if (!antes) return;
      setEstado({ ...antes, sin_auto: conAuto(antes.sin_auto, fila.id, auto) });
      try {
        await invocar('rozovaz_extra', { cambio: { id: fila.id, auto } });
      } catch (e) {
        if (vivo.current) setEstado((e2) => (e2 ? { ...e2, sin_auto: conAuto(e2.sin_auto, fila.id, !auto) } : e2));
        avisarFallo(e);
        return;
      }
      if (vivo.current) recargar();
      if (auto) avisar(t('{nombre}: copias automáticas activadas', { nombre: fila.nombre }), COLOR.exito);
      else avisar(t('{nombre}: sin copias automáticas', { nombre: fila.nombre }), '#ff9000');
    },
    [recargar],
  );

  const cambiarCopias = useCallback(
    async (fila: Fila, valor: OpcionCopias) => {
      const antes = ultimoEstado.current;
      if (!antes) return;
      const previo = Object.hasOwn(antes.copias_juego, fila.id) ? antes.copias_juego[fila.id] : '';
      setEstado({ ...antes, copias_juego: conCopiasJuego(antes.copias_juego, fila.id, valor) });
      try {
        await invocar('rozovaz_extra', { cambio: { id: fila.id, copias: valor === '' ? null : valor } });
      } catch (e) {
        if (vivo.current)
          setEstado((e2) => (e2 ? { ...e2, copias_juego: conCopiasJuego(e2.copias_juego, fila.id, previo) } : e2));
        avisarFallo(e);
        return;
      }
      if (vivo.current) recargar();
    },
    [recargar],
  );

  const respaldar = useCallback(
    async (fila: Fila) => {
      try {
        await invocar('rozovaz_respaldar', { id: fila.id });
        avisar(t('Copia de {nombre} guardada', { nombre: fila.nombre }), COLOR.exito);
      } catch (e) {
        avisarFallo(e);
      }
      if (vivo.current) recargar();
    },
    [recargar],
  );

  const enCurso = useRef(false);
  const respaldarTodo = useCallback(
    async (lista: readonly Fila[]) => {
      if (enCurso.current) return;
      enCurso.current = true;
      try {
        const r = await respaldarEnBloque(
          lista,
          (id) => invocar('rozovaz_respaldar', { id }),
          (hechas, total) => vivo.current && setProgreso({ hechas, total }),
          () => vivo.current,
        );
        if (!vivo.current) return;
        setProgreso(null);
        const aviso = avisoBloque(r);
        avisar(aviso.texto, aviso.aviso ? COLOR.aviso : COLOR.exito);
        recargar();
      } finally {
        enCurso.current = false;
      }
    },
    [recargar],
  );

  const abrirCarpeta = useCallback(() => {
    // The view's own choice: a folder that cannot be opened is not reported here.
    invocar('rozovaz_abrir_copias', {}).catch(callarFallo('rozovaz_abrir_copias'));
  }, []);

  return { estado, resumen, progreso, recargar, cambiarSwitches, cambiarAuto, cambiarCopias, respaldar, respaldarTodo, abrirCarpeta };
}
