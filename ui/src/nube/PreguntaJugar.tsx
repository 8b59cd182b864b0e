// The question before playing when the cloud holds a newer save of the game: download it first, or play with the
// one on this computer. The main screen mounts it once; the launch (biblioteca/lanzar) asks through it.
import { CloudDownload } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';

import { fechaRelativa } from '../api/formato';
import type { Juego, Remota } from '../api/tipos';
import { fijarPreguntaNube, type EleccionNube } from '../biblioteca/lanzar';
import { t, useT } from '../i18n';
import { BotonFantasma, BotonNeon } from '../widgets/Botones';
import Dialogo from '../widgets/Dialogo';

const AZUL = '#3d9bff';

export interface PreguntaNubeAbierta {
  juego: Juego;
  remota: Remota;
  responder(eleccion: EleccionNube): void;
}

// While the full-screen mode is open it asks in its own way: this dialog then only hands the question over.
export default function PreguntaJugar({ alPreguntar, enOtraPantalla = false }: { alPreguntar?: (p: PreguntaNubeAbierta | null) => void; enOtraPantalla?: boolean } = {}) {
  useT();
  const [pregunta, setPregunta] = useState<PreguntaNubeAbierta | null>(null);
  const abierta = useRef<PreguntaNubeAbierta | null>(null);
  abierta.current = pregunta;
  const avisar = useRef(alPreguntar);
  avisar.current = alPreguntar;
  useEffect(() => avisar.current?.(pregunta), [pregunta]);

  useEffect(() => {
    fijarPreguntaNube(
      (juego, remota) =>
        new Promise<EleccionNube>((resolver) => {
          // A second launch while one question is open answers the first with "nothing".
          abierta.current?.responder(null);
          const nueva: PreguntaNubeAbierta = {
            juego,
            remota,
            responder: (eleccion) => {
              setPregunta((p) => (p === nueva ? null : p));
              resolver(eleccion);
            },
          };
          setPregunta(nueva);
        }),
    );
    return () => {
      fijarPreguntaNube(null);
      abierta.current?.responder(null);
    };
  }, []);

  if (!pregunta || enOtraPantalla) return null;
  const { juego, remota, responder } = pregunta;
  return (
    <Dialogo
      ancho={520}
      color={AZUL}
      icono={CloudDownload}
      prueba="nube-jugar"
      titulo={t('Hay una partida más nueva en la nube')}
      subtitulo={t('{nombre} · guardada {cuando} en {equipo}', {
        nombre: juego.nombre,
        cuando: fechaRelativa(remota.fecha).toLocaleLowerCase(),
        equipo: remota.equipo_nombre,
      })}
      alCerrar={() => responder(null)}
      pie={
        <>
          <BotonFantasma data-eleccion="jugar" onClick={() => responder('jugar')}>
            {t('Jugar sin descargar')}
          </BotonFantasma>
          <BotonNeon data-eleccion="descargar" color={AZUL} onClick={() => responder('descargar')}>
            {t('Descargar y jugar')}
          </BotonNeon>
        </>
      }
    >
      <p className="text-sm text-tenue">
        {t(
          'Si la descargas, la partida que tienes ahora en este equipo se guarda antes como "Antes de restaurar", por si la necesitas.',
        )}
      </p>
    </Dialogo>
  );
}
