// The question about the first discovered game in the queue: is it a game, under which name and store.
import { Gamepad2 } from 'lucide-react';
import { useState } from 'react';

import { textoDeFallo } from '../api/puente';
import { tienda } from '../api/tiendas';
import { t, useT } from '../i18n';
import { BotonFantasma, BotonNeon } from '../widgets/Botones';
import Dialogo from '../widgets/Dialogo';
import { MAX_NOMBRE, quitarDescubierto, responder, TIENDAS_DESCUBIERTO, useDescubiertos, type Descubierto } from './descubiertos';

const archivo = (ruta: string) => ruta.split(/[\\/]/).pop() ?? ruta;

function Pregunta({ d }: { d: Descubierto }) {
  useT();
  const [nombre, setNombre] = useState(d.nombre.slice(0, MAX_NOMBRE));
  const [eleccion, setEleccion] = useState<string>(
    (TIENDAS_DESCUBIERTO as readonly string[]).includes(d.tienda) ? d.tienda : 'sinlauncher',
  );
  const [error, setError] = useState<string | null>(null);
  const [enCurso, setEnCurso] = useState(false);

  const contestar = async (esJuego: boolean) => {
    setEnCurso(true);
    setError(null);
    try {
      await responder(d, esJuego, nombre, eleccion);
    } catch (e) {
      setError(textoDeFallo(e));
      setEnCurso(false);
    }
  };

  return (
    <Dialogo
      ancho={620}
      icono={Gamepad2}
      color="#1de9d0"
      titulo={t('¿Es «{nombre}» un juego?', { nombre: d.nombre })}
      subtitulo={t('Lo has tenido a pantalla completa un buen rato y no está en tu biblioteca.')}
      alCerrar={() => quitarDescubierto(d.exe)}
      pie={
        <>
          <BotonFantasma onClick={() => quitarDescubierto(d.exe)} disabled={enCurso}>
            {t('Ahora no')}
          </BotonFantasma>
          <BotonFantasma color="#ff4d5e" onClick={() => void contestar(false)} disabled={enCurso}>
            {t('No es un juego')}
          </BotonFantasma>
          <BotonNeon color="#2ee6a0" onClick={() => void contestar(true)} disabled={enCurso}>
            {t('Sí, añadir a la biblioteca')}
          </BotonNeon>
        </>
      }
    >
      <div className="flex flex-col gap-4 text-sm">
        <label className="flex flex-col gap-1">
          <span className="text-tenue">{t('Nombre')}</span>
          <input
            type="text"
            value={nombre}
            maxLength={MAX_NOMBRE}
            onChange={(e) => setNombre(e.target.value)}
            className="rounded-lg border border-white/10 bg-black/30 px-3 py-2"
          />
        </label>
        <fieldset className="flex flex-col gap-2">
          <legend className="mb-1 text-tenue">{t('¿Dónde lo tienes?')}</legend>
          <div className="flex flex-wrap gap-2">
            {TIENDAS_DESCUBIERTO.map((tag) => {
              const { nombre: nombreTienda, color } = tienda(tag);
              const elegida = tag === eleccion;
              return (
                <button
                  key={tag}
                  type="button"
                  aria-pressed={elegida}
                  onClick={() => setEleccion(tag)}
                  className="rounded-full border px-3 py-1 text-xs"
                  style={{ borderColor: color, color: elegida ? '#000' : color, background: elegida ? color : 'transparent' }}
                >
                  {nombreTienda}
                </button>
              );
            })}
          </div>
        </fieldset>
        <dl className="grid grid-cols-[auto_1fr] gap-x-3 gap-y-1">
          <dt className="text-tenue">{t('Carpeta')}</dt>
          <dd className="truncate">{d.carpeta}</dd>
          <dt className="text-tenue">{t('Ejecutable')}</dt>
          <dd className="truncate" title={d.exe}>
            {archivo(d.exe)}
          </dd>
        </dl>
        <p className="text-tenue">
          {t(
            'Si es un juego, se añade a tu biblioteca: contarán sus horas y RozoVaz guardará sus partidas (ya ha visto dónde escribe). Si no lo es, no te lo volveremos a preguntar.',
          )}
        </p>
        {error && <p className="text-[#ff4d5e]">{error}</p>}
      </div>
    </Dialogo>
  );
}

export default function PreguntaDescubierto() {
  const cola = useDescubiertos();
  const primero = cola[0];
  // A new question starts from its own found name and store.
  return primero ? <Pregunta key={primero.exe} d={primero} /> : null;
}
