// The question about a game whose saves are too large to copy without asking. The native side withholds
// that game's automatic copies until the user answers, so a game left unanswered gets no automatic copy:
// the list is asked at start and grows with every "rozovaz_grande".
import { HardDrive } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';

import { tamano } from '../api/formato';
import { escuchar, invocar } from '../api/puente';
import { t, useT } from '../i18n';
import { BotonFantasma, BotonNeon } from '../widgets/Botones';
import Dialogo from '../widgets/Dialogo';
import { avisar, avisarFallo, callarFallo, COLOR } from './avisos';

export interface JuegoGrande {
  id: string;
  nombre: string;
  tamano: number;
}

const LIMITE_POR_DEFECTO = 3;
const LIMITE_MOSTRADO = 99;
const NARANJA = '#ff9000';

export function leerGrande(d: unknown): JuegoGrande | null {
  if (typeof d !== 'object' || d === null) return null;
  const { id, nombre, tamano: bytes } = d as Record<string, unknown>;
  if (typeof id !== 'string' || typeof nombre !== 'string' || typeof bytes !== 'number' || !(bytes >= 0)) return null;
  return { id, nombre, tamano: bytes };
}

// Copies kept for this game as the copy settings say: its own number, else the general one; 0 keeps them
// all (up to a thousand), so the shown count is capped.
export function limiteDeCopias(estado: unknown, id: string): number {
  if (typeof estado !== 'object' || estado === null) return LIMITE_POR_DEFECTO;
  const e = estado as { copias_por_juego?: unknown; copias_juego?: unknown };
  const propio = typeof e.copias_juego === 'object' && e.copias_juego !== null ? (e.copias_juego as Record<string, unknown>)[id] : undefined;
  const n = typeof propio === 'number' ? propio : e.copias_por_juego;
  if (typeof n !== 'number' || !Number.isInteger(n) || n < 0) return LIMITE_POR_DEFECTO;
  return n === 0 ? LIMITE_MOSTRADO : Math.min(n, LIMITE_MOSTRADO);
}

function useGrandes() {
  const [lista, setLista] = useState<JuegoGrande[]>([]);
  const [estado, setEstado] = useState<unknown>(null);

  const anadir = useCallback((g: JuegoGrande) => setLista((l) => (l.some((x) => x.id === g.id) ? l : [...l, g])), []);
  const quitar = useCallback((id: string) => setLista((l) => l.filter((x) => x.id !== id)), []);

  useEffect(() => {
    let vivo = true;
    // Background queries: when they fail, the piece stays silent until the next "rozovaz_grande".
    invocar('rozovaz_grandes').then(
      (r) => {
        if (!vivo || !Array.isArray(r)) return;
        for (const g of r.map(leerGrande)) if (g) anadir(g);
      },
      callarFallo('rozovaz_grandes'),
    );
    invocar('rozovaz_estado').then(
      (r) => vivo && setEstado(r),
      callarFallo('rozovaz_estado'),
    );
    const baja = escuchar<unknown>('rozovaz_grande', (d) => {
      const g = leerGrande(d);
      if (g) anadir(g);
    });
    return () => {
      vivo = false;
      baja();
    };
  }, [anadir]);

  return { lista, estado, anadir, quitar };
}

export default function PreguntaGrandes({ jugando }: { jugando: boolean }) {
  useT();
  const { lista, estado, anadir, quitar } = useGrandes();
  // Games put off with "Ahora no", for this page load only.
  const [aplazados, setAplazados] = useState<ReadonlySet<string>>(() => new Set());
  const juego = lista.find((g) => !aplazados.has(g.id));
  // A game running is not interrupted by a question.
  if (jugando || !juego) return null;

  const decidir = (decision: 'copiar' | 'no') => {
    quitar(juego.id);
    invocar('rozovaz_grande_decidir', { id: juego.id, decision }).then(
      () =>
        decision === 'copiar'
          ? avisar(t('Copiando las partidas de {nombre}…', { nombre: juego.nombre }), COLOR.exito)
          : avisar(t('{nombre}: sin copias automáticas (puedes hacerlas a mano en su ficha)', { nombre: juego.nombre }), NARANJA),
      (e: unknown) => {
        // The answer was not stored: the question stays, to be answered again.
        anadir(juego);
        avisarFallo(e);
      },
    );
  };
  const aplazar = () => {
    setAplazados((a) => new Set(a).add(juego.id));
    // "Later" only takes the question off the native side's pending list, and fails only when the game is gone:
    // nothing is lost for the user, so the failure is logged, not shown.
    invocar('rozovaz_grande_decidir', { id: juego.id, decision: 'luego' }).catch(callarFallo('rozovaz_grande_decidir'));
  };

  const limite = limiteDeCopias(estado, juego.id);
  return (
    <Dialogo
      key={juego.id}
      ancho={560}
      icono={HardDrive}
      color={NARANJA}
      titulo={t('Partidas muy grandes')}
      subtitulo={juego.nombre}
      alCerrar={aplazar}
      pie={
        <>
          <BotonFantasma onClick={aplazar}>{t('Ahora no')}</BotonFantasma>
          <BotonFantasma color={COLOR.error} onClick={() => decidir('no')}>
            {t('No copiar este juego')}
          </BotonFantasma>
          <BotonNeon color={COLOR.exito} onClick={() => decidir('copiar')}>
            {t('Copiar igualmente')}
          </BotonNeon>
        </>
      }
    >
      <div className="flex flex-col gap-3 text-sm" data-prueba="grandes">
        <p>
          {t(
            'Lo que se copia de {nombre} ocupa {tamano}. Cada copia ocupará algo parecido en tu disco y, si tienes nube conectada, también allí (las nubes gratis tienen entre 2 y 15 GB).',
            { nombre: juego.nombre, tamano: tamano(juego.tamano) },
          )}
        </p>
        <p>{t('Con {n} copias guardadas, solo este juego ocuparía {total}.', { n: limite, total: tamano(juego.tamano * limite) })}</p>
        <p className="text-tenue">
          {t(
            'Mientras decides, no se hacen copias automáticas de este juego. Si solo quieres copiar una parte, en su ficha → Partidas guardadas puedes ver qué carpetas son y añadir exclusiones en Opciones → RozoVaz.',
          )}
        </p>
        <p className="text-tenue">{t('Si eliges copiar o no copiar, se recuerda y no te lo volverá a preguntar.')}</p>
      </div>
    </Dialogo>
  );
}
