// The question after a session of a game with characters: which server those hours belong to. One session at a
// time, the first waiting; a common server for the session and, when needed, one of its own per character.
import { Server } from 'lucide-react';
import { useState } from 'react';

import { duracion } from '../api/formato';
import { invocar } from '../api/puente';
import type { Juego } from '../api/tipos';
import { t, useT } from '../i18n';
import { avisarFallo } from '../shell/avisos';
import { BotonFantasma, BotonNeon } from '../widgets/Botones';
import Dialogo from '../widgets/Dialogo';
import { claveSinServidor, segundosDe, servidoresUsados, type SesionAbierta } from './datos';
import { cargarPersonajes, cargarPreguntas, dejarParaLuego, proponerNuevos, usePersonajes } from './estado';
import IconoClase from './IconoClase';
import Selector, { TURQUESA } from './Selector';

// Each character's server: its own choice, else the session's. Null while one has neither.
export function servidoresElegidos(
  sesion: Pick<SesionAbierta, 'personajes'>,
  comun: string,
  propios: Readonly<Record<string, string>>,
): Record<string, string> | null {
  const fuera: Record<string, string> = {};
  for (const p of sesion.personajes) {
    const clave = claveSinServidor(p);
    const servidor = (propios[clave] ?? comun).trim();
    if (servidor === '') return null;
    fuera[clave] = servidor;
  }
  return fuera;
}

export function nombreJuego(juegos: readonly Pick<Juego, 'id' | 'nombre'>[] | null | undefined, id: string): string {
  return juegos?.find((j) => j.id === id)?.nombre ?? id;
}

export default function PreguntaServidor({ juegos }: { juegos: readonly Juego[] | null }) {
  useT();
  const { mapa, sesiones, masTarde } = usePersonajes();
  const sesion = sesiones[0] ?? null;
  const [comun, setComun] = useState('');
  const [propios, setPropios] = useState<Record<string, string>>({});
  const [abierto, setAbierto] = useState<string | null>(null);
  const [ocupado, setOcupado] = useState(false);
  const id = sesion ? `${sesion.juego}|${sesion.id}` : null;

  // A new session starts again from the deduced server. Set while drawing, not in an effect, so that the
  // picker's first tab is chosen from the new session's value.
  const [de, setDe] = useState<string | null>(null);
  if (de !== id) {
    setDe(id);
    setComun(sesion?.propuesto ?? '');
    setPropios({});
    setAbierto(null);
  }

  if (!sesion || masTarde) return null;

  const usados = servidoresUsados(mapa[sesion.juego] ?? []);
  const elegidos = servidoresElegidos(sesion, comun, propios);
  const subtitulo = [nombreJuego(juegos, sesion.juego), duracion(segundosDe(sesion.personajes))];
  if (sesiones.length > 1) subtitulo.push(t('{n} sesiones por asignar', { n: sesiones.length }));

  const guardar = async () => {
    if (!elegidos) return;
    setOcupado(true);
    try {
      await invocar('personajes_asignar', { id: sesion.id, juego: sesion.juego, servidores: elegidos });
    } catch (e) {
      avisarFallo(e);
      setOcupado(false);
      return;
    }
    setOcupado(false);
    void proponerNuevos(sesion.juego, Object.values(elegidos));
    void cargarPersonajes();
    void cargarPreguntas();
  };

  return (
    <Dialogo
      titulo={t('¿En qué servidor jugabas?')}
      subtitulo={subtitulo.join(' · ')}
      icono={Server}
      color={TURQUESA}
      ancho={640}
      cerrarConFondo={false}
      prueba="pregunta-servidor"
      pie={
        <>
          <BotonFantasma onClick={dejarParaLuego}>{t('Más tarde')}</BotonFantasma>
          <BotonNeon color={TURQUESA} disabled={!elegidos || ocupado} onClick={() => void guardar()}>
            {t('Guardar')}
          </BotonNeon>
        </>
      }
    >
      <div className="flex flex-col gap-4">
        <p className="text-sm">
          {sesion.propuesto
            ? t('Por los personajes que ya tienes, parece {servidor}. Confírmalo o elige otro.', { servidor: sesion.propuesto })
            : t(
                'ZidiVur no puede saber el servidor por la ventana del juego. Elige a qué servidor van estas horas; con varias cuentas a la vez, se supone el mismo para todas.',
              )}
        </p>
        <Selector key={id} juego={sesion.juego} sugeridos={sesion.opciones} usados={usados} valor={comun} alCambiar={setComun} />
        <ul className="flex flex-col gap-2">
          {sesion.personajes.map((p) => {
            const clave = claveSinServidor(p);
            const propio = propios[clave];
            const servidor = (propio ?? comun).trim();
            return (
              <li key={clave} className="rounded-xl bg-white/5 p-3" data-personaje={clave}>
                <div className="flex items-center gap-3">
                  <IconoClase clase={p.clase} />
                  <div className="min-w-0 flex-1">
                    <p className="truncate text-sm font-semibold">{p.nombre}</p>
                    <p className="truncate text-xs text-tenue">{p.clase}</p>
                  </div>
                  <div className="text-right text-xs">
                    <p>{duracion(p.segundos)}</p>
                    <p className={servidor ? '' : 'text-tenue'}>{servidor || t('Sin elegir')}</p>
                  </div>
                  {abierto === clave ? (
                    <BotonFantasma
                      onClick={() => {
                        setAbierto(null);
                        setPropios(({ [clave]: _, ...resto }) => resto);
                      }}
                    >
                      {t('Igual que los demás')}
                    </BotonFantasma>
                  ) : (
                    <BotonFantasma
                      onClick={() => setAbierto(clave)}
                    >
                      {t('Otro servidor')}
                    </BotonFantasma>
                  )}
                </div>
                {abierto === clave && (
                  <div className="mt-3">
                    <Selector
                      juego={sesion.juego}
                      sugeridos={sesion.opciones}
                      usados={usados}
                      valor={propio ?? comun}
                      alCambiar={(s) => setPropios((ps) => ({ ...ps, [clave]: s }))}
                    />
                  </div>
                )}
              </li>
            );
          })}
        </ul>
        <p className="text-xs text-tenue">{t('Si te equivocas, en el panel del personaje puedes pasar sus horas a otro servidor.')}</p>
      </div>
    </Dialogo>
  );
}
