// After a game crashed or hung, RozoVaz has copied its saves as they were left and pinned the last good copy.
// This follows it up: a notice, a look at the game (launched from here), and once that play ends the question
// whether the save is fine, with the way back to the copy from before. Nothing shows while any game runs.
import { AlertTriangle } from 'lucide-react';
import { useEffect, useState } from 'react';

import { escuchar, invocar } from '../api/puente';
import type { JuegoDecorado } from '../biblioteca/listado';
import { t, useT } from '../i18n';
import { BotonFantasma, BotonNeon } from '../widgets/Botones';
import Dialogo from '../widgets/Dialogo';
import { avisar, avisarFallo, COLOR } from './avisos';

export interface Crasheo {
  id: string;
  nombre: string;
  colgado: boolean;
  anterior: string | null;
}

// The "rozovaz" event of a copy made after an abnormal exit; any other copy's event is none.
export function leerCrasheo(d: unknown): Crasheo | null {
  if (typeof d !== 'object' || d === null) return null;
  const { id, nombre, cierre, anterior } = d as Record<string, unknown>;
  if (typeof id !== 'string' || typeof nombre !== 'string' || typeof cierre !== 'string' || cierre === '') return null;
  return { id, nombre, colgado: cierre === 'colgado', anterior: typeof anterior === 'string' && anterior !== '' ? anterior : null };
}

type Paso = 'aviso' | 'revisando' | 'pregunta';

export default function PreguntaCrasheo({
  juegos,
  jugando,
  alLanzar,
}: {
  juegos: readonly JuegoDecorado[];
  jugando: boolean;
  alLanzar(juego: JuegoDecorado): void;
}) {
  useT();
  const [crasheo, setCrasheo] = useState<Crasheo | null>(null);
  const [paso, setPaso] = useState<Paso>('aviso');
  const [visto, setVisto] = useState(false);
  const [restaurando, setRestaurando] = useState(false);

  useEffect(
    () =>
      escuchar<unknown>('rozovaz', (d) => {
        const c = leerCrasheo(d);
        if (!c) return;
        setCrasheo(c);
        setPaso('aviso');
        setVisto(false);
      }),
    [],
  );

  // While the game is being looked at: seen running, then no longer running, brings the question.
  const enMarcha = crasheo !== null && juegos.some((j) => j.id === crasheo.id && j.jugando);
  useEffect(() => {
    if (paso !== 'revisando') return;
    if (enMarcha) setVisto(true);
    else if (visto) setPaso('pregunta');
  }, [paso, enMarcha, visto]);

  if (!crasheo || paso === 'revisando' || jugando) return null;
  const terminar = () => setCrasheo(null);

  if (paso === 'aviso') {
    const revisar = () => {
      const juego = juegos.find((j) => j.id === crasheo.id);
      if (!juego) {
        terminar();
        return;
      }
      setPaso('revisando');
      alLanzar(juego);
    };
    return (
      <Dialogo
        ancho={560}
        icono={AlertTriangle}
        color={COLOR.aviso}
        titulo={
          crasheo.colgado
            ? t('{nombre} se quedó colgado', { nombre: crasheo.nombre })
            : t('{nombre} se ha cerrado de forma inesperada', { nombre: crasheo.nombre })
        }
        subtitulo={crasheo.colgado ? t('Dejó de responder y se cerró') : t('El juego se ha caído (crasheo)')}
        alCerrar={terminar}
        pie={
          <>
            <BotonFantasma onClick={terminar}>{t('Ahora no')}</BotonFantasma>
            <BotonNeon color={COLOR.aviso} onClick={revisar}>
              {t('Abrir el juego para revisarlo')}
            </BotonNeon>
          </>
        }
      >
        <div className="flex flex-col gap-3 text-sm" data-prueba="crasheo">
          <p>
            {t(
              'A veces, cuando un juego se cae, la partida queda a medias o estropeada. RozoVaz ha guardado cómo ha quedado (copia «Tras un cierre inesperado») y no la ha subido a la nube.',
            )}
          </p>
          <p>
            {crasheo.anterior
              ? t(
                  'La copia anterior se ha fijado para que no se borre. Abre el juego y mira que tu partida cargue bien: al cerrarlo, ZidiVur te preguntará y, si no está bien, la restaura.',
                )
              : t('Abre el juego y mira que tu partida cargue bien: al cerrarlo, ZidiVur te preguntará.')}
          </p>
        </div>
      </Dialogo>
    );
  }

  const restaurar = () => {
    if (!crasheo.anterior) return;
    setRestaurando(true);
    invocar('rozovaz_restaurar', { id: crasheo.id, archivo: crasheo.anterior })
      .then(
        () => {
          avisar(
            t('Partida de {nombre} restaurada a la copia anterior (la de ahora se guardó como «Antes de restaurar»)', { nombre: crasheo.nombre }),
            COLOR.exito,
          );
          terminar();
        },
        (e: unknown) => avisarFallo(e),
      )
      .finally(() => setRestaurando(false));
  };
  return (
    <Dialogo
      ancho={560}
      icono={AlertTriangle}
      color={COLOR.aviso}
      titulo={t('¿Tu partida está bien?')}
      subtitulo={crasheo.nombre}
      alCerrar={terminar}
      pie={
        <>
          {crasheo.anterior ? (
            <BotonFantasma color={COLOR.error} onClick={restaurar} disabled={restaurando}>
              {restaurando ? t('Restaurando…') : t('No, restaurar la copia anterior')}
            </BotonFantasma>
          ) : (
            <BotonFantasma onClick={terminar}>{t('No está bien')}</BotonFantasma>
          )}
          <BotonNeon color={COLOR.exito} onClick={terminar}>
            {t('Sí, todo bien')}
          </BotonNeon>
        </>
      }
    >
      <p className="text-sm" data-prueba="crasheo-pregunta">
        {crasheo.anterior
          ? t(
              'Si algo no va (no carga, falta progreso, objetos raros…), ZidiVur vuelve a la copia de antes del cierre inesperado. Lo que tienes ahora se guarda antes como «Antes de restaurar», por si acaso.',
            )
          : t(
              'No hay ninguna copia anterior a esta en este equipo. En su ficha, en Partidas guardadas, puedes ver las copias que haya (también las de la nube).',
            )}
      </p>
    </Dialogo>
  );
}
