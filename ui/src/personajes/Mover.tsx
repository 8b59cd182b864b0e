// Moving a character's hours, all or some days, to another server.
import { ArrowRightLeft } from 'lucide-react';
import { useState } from 'react';

import { duracion } from '../api/formato';
import { invocar, textoDeFallo } from '../api/puente';
import { t, useT } from '../i18n';
import { BotonFantasma, BotonNeon } from '../widgets/Botones';
import Dialogo from '../widgets/Dialogo';
import { diasConHoras, type Personaje } from './datos';
import { fijarMapa, leerMapa, proponerNuevos } from './estado';
import { fechaCorta } from './Panel';
import Selector, { TURQUESA } from './Selector';

export function puedePasar(p: Pick<Personaje, 'servidor'>, hacia: string, todas: boolean, marcados: number): boolean {
  const destino = hacia.trim();
  return destino !== '' && destino !== (p.servidor ?? '') && (todas || marcados > 0);
}

export default function MoverHoras({
  juego,
  personaje: p,
  servidoresJuego,
  alCerrar,
}: {
  juego: string;
  personaje: Personaje;
  servidoresJuego: readonly string[];
  alCerrar(): void;
}) {
  useT();
  const dias = diasConHoras(p.dias);
  const [todas, setTodas] = useState(true);
  const [marcados, setMarcados] = useState<ReadonlySet<string>>(new Set());
  const [hacia, setHacia] = useState('');
  const [ocupado, setOcupado] = useState(false);
  const [fallo, setFallo] = useState<string | null>(null);

  const pasar = async () => {
    const destino = hacia.trim();
    setOcupado(true);
    setFallo(null);
    try {
      const r = await invocar('personajes_mover', {
        juego,
        nombre: p.nombre,
        clase: p.clase,
        desde: p.servidor ?? '',
        hacia: destino,
        dias: todas ? null : dias.map(([d]) => d).filter((d) => marcados.has(d)),
      });
      void proponerNuevos(juego, [destino]);
      const mapa = leerMapa(r);
      if (mapa) fijarMapa(mapa);
      alCerrar();
    } catch (e) {
      setFallo(textoDeFallo(e));
      setOcupado(false);
    }
  };

  const marcar = (d: string, si: boolean) =>
    setMarcados((m) => {
      const n = new Set(m);
      if (si) n.add(d);
      else n.delete(d);
      return n;
    });

  return (
    <Dialogo
      titulo={t('Pasar horas a otro servidor')}
      subtitulo={[p.nombre, p.clase, p.servidor || t('Sin servidor')].join(' · ')}
      icono={ArrowRightLeft}
      color={TURQUESA}
      ancho={620}
      alCerrar={alCerrar}
      prueba="mover-horas"
      pie={
        <>
          <BotonFantasma onClick={alCerrar}>{t('Cancelar')}</BotonFantasma>
          <BotonNeon color={TURQUESA} disabled={ocupado || !puedePasar(p, hacia, todas, marcados.size)} onClick={() => void pasar()}>
            {t('Pasar')}
          </BotonNeon>
        </>
      }
    >
      <div className="flex flex-col gap-4">
        <div className="flex flex-col gap-2 text-sm">
          <label className="flex items-center gap-2">
            <input type="radio" name="mover-que" checked={todas} onChange={() => setTodas(true)} />
            {t('Todas las horas ({tiempo})', { tiempo: duracion(p.segundos) })}
          </label>
          <label className={`flex items-center gap-2 ${dias.length === 0 ? 'opacity-50' : ''}`}>
            <input type="radio" name="mover-que" checked={!todas} disabled={dias.length === 0} onChange={() => setTodas(false)} />
            {t('Solo unos días')}
          </label>
          {!todas && (
            <ul className="ml-6 flex max-h-48 flex-col gap-1 overflow-y-auto">
              {dias.map(([d, s]) => (
                <li key={d}>
                  <label className="flex items-center gap-2">
                    <input type="checkbox" checked={marcados.has(d)} onChange={(e) => marcar(d, e.target.checked)} />
                    <span className="flex-1">{fechaCorta(d)}</span>
                    <span className="text-tenue">{duracion(s)}</span>
                  </label>
                </li>
              ))}
            </ul>
          )}
        </div>
        <div>
          <p className="mb-2 text-sm font-semibold">{t('¿A qué servidor?')}</p>
          <Selector juego={juego} usados={servidoresJuego.filter((s) => s !== p.servidor)} valor={hacia} alCambiar={setHacia} />
        </div>
        {fallo && (
          <p role="alert" className="text-sm" style={{ color: '#ff4d5e' }}>
            {fallo}
          </p>
        )}
      </div>
    </Dialogo>
  );
}
