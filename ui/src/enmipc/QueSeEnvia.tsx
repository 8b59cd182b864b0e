// "Qué se envía": the nine consent switches, one per kind of anonymous data. Drawn once they are read; each
// change is shown at once and the whole set is stored; a set that was not stored is put back and told.
import { useEffect, useRef, useState } from 'react';

import { invocar } from '../api/puente';
import { t, useT } from '../i18n';
import { Enlace, Fila, Interruptor } from '../opciones/filas';
import { avisarFallo, callarFallo } from '../shell/avisos';
import { CLAVES_METRICAS, leerMetricas, type ClaveMetrica, type Metricas } from './reglas';

const AZUL = '#3d9bff';

const TEXTOS: Record<ClaveMetrica, { titulo: () => string; explicacion: () => string }> = {
  rutas: {
    titulo: () => t('Rutas de partidas y ajustes'),
    explicacion: () =>
      t('Dónde guardan partida y ajustes los juegos (carpetas y claves del registro) y las que quitas por no ser del juego, para que ZidiVur los encuentre solo en otros equipos. También el nombre de un servidor de Dofus que escribas a mano y no esté en la lista.'),
  },
  hardware: { titulo: () => t('Hardware'), explicacion: () => t('Procesador, gráfica, memoria, discos y sistema.') },
  pantallas: { titulo: () => t('Pantallas'), explicacion: () => t('Modelo, pulgadas, resolución, Hz y tipo de panel de tus monitores.') },
  perifericos: { titulo: () => t('Teclado y ratón'), explicacion: () => t('El modelo de tu teclado y tu ratón.') },
  red: { titulo: () => t('Internet'), explicacion: () => t('Cable o Wi-Fi y el resultado de la prueba de velocidad.') },
  pais: { titulo: () => t('País'), explicacion: () => t('Del idioma y la región de tu sesión (LANG), nunca por tu IP.') },
  partidas: { titulo: () => t('Partidas con FPS'), explicacion: () => t('El resumen de cada partida medida (FPS y ajustes gráficos).') },
  bench: {
    titulo: () => 'BenchQor',
    explicacion: () => t('Tus pruebas limpias de BenchQor: puntos, datos de la prueba, tus piezas y tu apodo si pones uno.'),
  },
  aimqor: {
    titulo: () => 'AimQor',
    explicacion: () =>
      t('Tu mejor partida de cada modo para el Hall of Fame: puntos, el tiempo de cada diana, tu apodo y, si lo dejas, tu sensibilidad, DPI, FOV y mirilla.'),
  },
};

export default function QueSeEnvia({ contribuye }: { contribuye: boolean }) {
  useT();
  const [metricas, setMetricas] = useState<Metricas | null>(null);
  const actuales = useRef<Metricas | null>(null);
  actuales.current = metricas;

  useEffect(() => {
    let vivo = true;
    // A failed read leaves the panel undrawn: there is no set to show or change.
    invocar('metricas_estado').then((r) => {
      if (vivo) setMetricas(leerMetricas(r));
    }, callarFallo('metricas_estado'));
    return () => {
      vivo = false;
    };
  }, []);

  if (!metricas) return null;

  const cambiar = (cambio: Partial<Metricas>) => {
    const antes = actuales.current;
    if (!antes) return;
    const anteriores = Object.fromEntries(Object.keys(cambio).map((k) => [k, antes[k as ClaveMetrica]])) as Partial<Metricas>;
    const nuevas = { ...antes, ...cambio };
    actuales.current = nuevas;
    setMetricas(nuevas);
    invocar('metricas_cambiar', { metricas: nuevas }).catch((e: unknown) => {
      // Only what this change touched goes back: a later change that was stored stays.
      setMetricas((m) => (m ? { ...m, ...anteriores } : m));
      avisarFallo(e);
    });
  };

  const todas = CLAVES_METRICAS.every((k) => metricas[k]);

  return (
    <div className="space-y-3" data-panel="que-se-envia">
      <div className="flex items-center gap-4 rounded-xl border border-white/8 bg-white/[.03] px-4 py-3">
        <p className="min-w-0 flex-1 text-xs text-tenue">
          {t('Lo tuyo siempre lo ves tú. Lo que viene de la comunidad (estimaciones de FPS de otros jugadores, comparativas y estadísticas) solo se muestra a quien comparte ese mismo dato.')}
          {!contribuye && ` ${t('Ahora mismo no se envía nada: "Ayuda a mejorar Corvalen" está desactivado.')}`}
        </p>
        <Enlace color={AZUL} onClick={() => cambiar(Object.fromEntries(CLAVES_METRICAS.map((k) => [k, !todas])))}>
          {todas ? t('Apagar todas') : t('Encender todas')}
        </Enlace>
      </div>
      <div className="grid gap-2 sm:grid-cols-2">
        {CLAVES_METRICAS.map((k) => (
          <div key={k} data-metrica={k} className="grid">
            <Fila
              titulo={TEXTOS[k].titulo()}
              explicacion={TEXTOS[k].explicacion()}
              control={
                <Interruptor activo={metricas[k]} color={AZUL} etiqueta={TEXTOS[k].titulo()} alCambiar={(v) => cambiar({ [k]: v })} />
              }
            />
          </div>
        ))}
      </div>
    </div>
  );
}
