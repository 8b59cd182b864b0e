// Copying the copy archives to another folder or a pen drive: the mode, a game for one game's copies, and the
// native side's folder dialog behind "Elegir carpeta y copiar".
import { FolderOutput } from 'lucide-react';
import { useState } from 'react';

import { numero, tamano } from '../api/formato';
import { invocar, textoDeFallo } from '../api/puente';
import { aTraducir, t, useT } from '../i18n';
import { avisar, COLOR } from '../shell/avisos';
import { BotonFantasma, BotonNeon } from '../widgets/Botones';
import Cargando from '../widgets/Cargando';
import Dialogo from '../widgets/Dialogo';
import { leerExportar, MODOS_EXPORTAR, type Fila, type ModoExportar } from './reglas';

const AZUL = '#3d9bff';

const TEXTOS: Record<ModoExportar, { titulo: string; texto: string }> = {
  todas: { titulo: aTraducir('Todas las copias'), texto: aTraducir('Todas las copias de todos los juegos.') },
  ultimas: {
    titulo: aTraducir('La última de cada juego'),
    texto: aTraducir('Solo la copia más reciente de cada juego: ocupa mucho menos.'),
  },
  sueltos: { titulo: aTraducir('Juegos sin launcher'), texto: aTraducir('Todas las copias de los juegos que añadiste a mano.') },
  juego: { titulo: aTraducir('Un juego en concreto'), texto: aTraducir('Todas las copias del juego que elijas.') },
};

export default function Exportar({ filas, alCerrar }: { filas: readonly Fila[]; alCerrar(): void }) {
  useT();
  const [modo, setModo] = useState<ModoExportar>('todas');
  const [id, setId] = useState('');
  const [copiando, setCopiando] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const conCopias = filas.filter((f) => f.copias > 0);
  const sinJuego = modo === 'juego' && id === '';

  const copiar = async () => {
    if (copiando || sinJuego) return;
    setCopiando(true);
    setError(null);
    try {
      const r = leerExportar(await invocar('rozovaz_exportar', { modo, id: modo === 'juego' ? id : null }));
      // No answer: the folder dialog was closed; the user may choose again.
      if (r === null) return;
      const vars = { n: numero(r.copias), tam: tamano(r.bytes), carpeta: r.carpeta };
      avisar(
        r.copias === 1 ? t('1 copia ({tam}) copiada a {carpeta}', vars) : t('{n} copias ({tam}) copiadas a {carpeta}', vars),
        COLOR.exito,
      );
      alCerrar();
    } catch (e) {
      setError(textoDeFallo(e));
    } finally {
      setCopiando(false);
    }
  };

  return (
    <Dialogo
      color={AZUL}
      ancho={560}
      icono={FolderOutput}
      titulo={t('Copiar las copias a otra carpeta')}
      subtitulo={t('Por ejemplo, a un pendrive o a otro disco. Se crea una carpeta con la fecha de hoy.')}
      // While the archives are being copied the dialog stays: its answer has nowhere else to go.
      alCerrar={copiando ? undefined : alCerrar}
      cerrarConFondo={!copiando}
      pie={
        <>
          <BotonFantasma onClick={alCerrar} disabled={copiando}>
            {t('Cancelar')}
          </BotonFantasma>
          <BotonNeon color={AZUL} onClick={() => void copiar()} disabled={copiando || sinJuego} className="flex items-center gap-2">
            {copiando && <Cargando tam={14} color="#07080f" />}
            {copiando ? t('Copiando…') : t('Elegir carpeta y copiar')}
          </BotonNeon>
        </>
      }
    >
      <div role="radiogroup" aria-label={t('Copiar las copias a otra carpeta')} className="space-y-2">
        {MODOS_EXPORTAR.map((m) => (
          <div key={m}>
            <label
              className="flex cursor-pointer items-start gap-3 rounded-xl border px-4 py-3 transition"
              style={{ borderColor: modo === m ? AZUL : 'rgb(255 255 255 / 9%)', background: modo === m ? 'color-mix(in srgb, #3d9bff 10%, transparent)' : undefined }}
            >
              <input
                type="radio"
                name="modo-exportar"
                value={m}
                checked={modo === m}
                disabled={copiando}
                onChange={() => setModo(m)}
                className="mt-1 accent-[#3d9bff]"
              />
              <span>
                <span className="block text-sm font-semibold">{t(TEXTOS[m].titulo)}</span>
                <span className="block text-xs text-tenue">{t(TEXTOS[m].texto)}</span>
              </span>
            </label>
            {m === 'juego' && modo === 'juego' && (
              <select
                aria-label={t('Elige un juego…')}
                value={id}
                disabled={copiando}
                onChange={(e) => setId(e.target.value)}
                className="mt-2 w-full rounded-lg border border-white/10 bg-panel px-3 py-2 text-sm"
              >
                <option value="">{t('Elige un juego…')}</option>
                {conCopias.map((f) => (
                  <option key={f.id} value={f.id}>
                    {f.nombre}
                  </option>
                ))}
              </select>
            )}
          </div>
        ))}
      </div>
      {error !== null && (
        <p role="alert" className="mt-3 text-sm text-rojo">
          {error}
        </p>
      )}
    </Dialogo>
  );
}
