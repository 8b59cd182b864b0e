// The page of one game, sliding in from the right over the main window: its art, its store and name, the
// buttons to play, open its folder or take it out of the library, and its tabs.
import { Folder, Gamepad2, Trash2, X } from 'lucide-react';
import { useState, type CSSProperties } from 'react';

import { duracion, fechaRelativa, tamano } from '../../api/formato';
import { imagen } from '../../api/imagenes';
import { invocar } from '../../api/puente';
import { tienda } from '../../api/tiendas';
import { EnTuPc } from '../../enmipc';
import { t, useT } from '../../i18n';
import { avisar, avisarFallo, COLOR } from '../../shell/avisos';
import { BotonFantasma, BotonNeon } from '../../widgets/Botones';
import Chip from '../../widgets/Chip';
import { useFichaJuego } from '../../widgets/fichas';
import Portada from '../../widgets/Portada';
import { ponerPortadaPropia } from '../almacen';
import type { JuegoDecorado } from '../listado';
import Graficos from './graficos/Graficos';
import TusFps from './graficos/TusFps';
import Informacion, { Casilla } from './Informacion';
import Partidas from './partidas/Partidas';
import SelectorProton from './Proton';
import QuitarJuego from './QuitarJuego';

const PESTANAS = ['resumen', 'graficos', 'partidas', 'info'] as const;
type Pestana = (typeof PESTANAS)[number];

const COLOR_PESTANA: Record<Pestana, string> = { resumen: '#2ee6a0', graficos: '#a970ff', partidas: '#ff4d5e', info: '#3d9bff' };
const etiquetaPestana = (p: Pestana) =>
  ({ resumen: t('Resumen'), graficos: t('Ajustes gráficos'), partidas: t('Partidas guardadas'), info: t('Información') })[p];

function Cabecera({ juego }: { juego: JuegoDecorado }) {
  const [fondoRoto, setFondoRoto] = useState<string | null>(null);
  const { color } = tienda(juego.tienda);
  const fondo = juego.fondo && juego.fondo !== fondoRoto ? juego.fondo : null;
  return (
    <div className="relative h-[250px] overflow-hidden" style={{ background: `radial-gradient(circle at 30% 40%, color-mix(in srgb, ${color} 35%, transparent), transparent 70%), var(--color-panel)` }}>
      {fondo && <img src={imagen(fondo)} alt="" draggable={false} className="absolute inset-0 size-full object-cover" onError={() => setFondoRoto(fondo)} />}
      <div className="absolute inset-0 bg-gradient-to-t from-panel via-panel/30 to-transparent" />
    </div>
  );
}

function PortadaPropia({ juego }: { juego: JuegoDecorado }) {
  if (juego.portada && !juego.portadaPropia) return null;
  const elegir = async () => {
    try {
      const r = await invocar('portada_propia_elegir', { id: juego.id });
      if (typeof r === 'string' && r) {
        ponerPortadaPropia(juego.id, r);
        avisar(t('Portada puesta'), COLOR.exito);
      }
    } catch (e) {
      avisarFallo(e);
    }
  };
  const quitar = () =>
    invocar('portada_propia_quitar', { id: juego.id }).then(() => ponerPortadaPropia(juego.id, null), avisarFallo);
  return (
    <div className="absolute inset-x-1 bottom-1 flex flex-col gap-1 opacity-0 transition group-hover:opacity-100">
      <button type="button" onClick={() => void elegir()} className="rounded-md bg-black/75 py-1 text-[11px] font-semibold">
        {juego.portadaPropia ? t('Cambiar imagen') : t('Poner imagen')}
      </button>
      {juego.portadaPropia && (
        <button type="button" onClick={() => void quitar()} className="rounded-md bg-black/75 py-1 text-[11px] font-semibold text-rojo">
          {t('Quitar imagen')}
        </button>
      )}
    </div>
  );
}

function Resumen({ juego }: { juego: JuegoDecorado }) {
  return (
    <div className="space-y-3">
      <div className="grid grid-cols-3 gap-3">
        <Casilla titulo={t('Horas jugadas')}>{duracion(juego.segundos)}</Casilla>
        <Casilla titulo={t('Última vez')}>{juego.jugando ? t('Ahora') : fechaRelativa(juego.ultima_vez)}</Casilla>
        <Casilla titulo={t('Tamaño')}>{tamano(juego.tamano)}</Casilla>
      </div>
      <EnTuPc id={juego.id} nombre={juego.nombre} />
      <TusFps juego={juego} />
    </div>
  );
}

export interface PropsDetalle {
  juego: JuegoDecorado;
  alCerrar(): void;
  alLanzar(juego: JuegoDecorado): void;
  alAbrirCarpeta(juego: JuegoDecorado): void;
  // Closes the detail and opens the Proton view.
  alIrAProton(): void;
}

// Keyed by the game's id in the shell: another game starts on its first tab, with its own answers.
export default function Detalle({ juego, alCerrar, alLanzar, alAbrirCarpeta, alIrAProton }: PropsDetalle) {
  useT();
  const [pestana, setPestana] = useState<Pestana>('resumen');
  const [quitando, setQuitando] = useState(false);
  const ficha = useFichaJuego(juego.id);
  const { nombre: nombreTienda, color, consola } = tienda(juego.tienda);
  const instalado = juego.instalado !== false;
  const principal = !instalado ? (consola ? t('Ver en GOG Galaxy') : t('Instalar')) : juego.jugando ? t('Jugando…') : t('Jugar');

  return (
    <div
      className="fondo-dialogo fundido fixed inset-0 z-40 flex justify-end"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) alCerrar();
      }}
    >
      <aside
        role="dialog"
        aria-label={juego.nombre}
        data-detalle={juego.id}
        className="aparecer-derecha relative h-full w-full max-w-[760px] overflow-y-auto bg-panel shadow-2xl"
        style={{ '--c': color } as CSSProperties}
      >
        <Cabecera juego={juego} />
        <button
          type="button"
          onClick={alCerrar}
          aria-label={t('Cerrar')}
          title={t('Cerrar')}
          className="absolute top-4 right-4 grid size-9 place-items-center rounded-xl bg-black/50 text-texto hover:bg-black/70"
        >
          <X aria-hidden className="size-4" />
        </button>
        <div className="relative -mt-24 flex items-end gap-5 px-8">
          <div className="group relative w-[120px] shrink-0 overflow-hidden rounded-xl shadow-xl">
            <Portada juego={juego} className="aspect-[2/3] w-full" />
            <PortadaPropia juego={juego} />
          </div>
          <div className="min-w-0 pb-1">
            <Chip color={color}>{nombreTienda}</Chip>
            <h2 className="mt-2 text-[26px] leading-tight font-bold">{juego.nombre}</h2>
          </div>
        </div>

        <div className="flex flex-wrap items-center gap-2 px-8 pt-5">
          <BotonNeon color={color} disabled={juego.jugando} onClick={() => alLanzar(juego)}>
            <Gamepad2 aria-hidden className="size-4" />
            {principal}
          </BotonNeon>
          <BotonFantasma color="#ffd23f" disabled={!juego.carpeta} onClick={() => alAbrirCarpeta(juego)}>
            <Folder aria-hidden className="size-4" />
            {t('Carpeta')}
          </BotonFantasma>
          <BotonFantasma color="#ff4d5e" title={t('Quitarlo de la biblioteca (no borra nada del disco)')} onClick={() => setQuitando(true)}>
            <Trash2 aria-hidden className="size-4" />
            {t('Quitar')}
          </BotonFantasma>
          {instalado && <SelectorProton id={juego.id} alIrAProton={alIrAProton} />}
        </div>

        <div role="tablist" className="mt-6 flex gap-1 border-b border-white/8 px-8">
          {PESTANAS.map((p) => (
            <button
              key={p}
              type="button"
              role="tab"
              aria-selected={pestana === p}
              onClick={() => setPestana(p)}
              className={`-mb-px border-b-2 px-3 py-2 text-sm font-semibold ${pestana === p ? '' : 'border-transparent text-tenue hover:text-texto'}`}
              style={pestana === p ? { borderColor: COLOR_PESTANA[p], color: COLOR_PESTANA[p] } : undefined}
            >
              {etiquetaPestana(p)}
            </button>
          ))}
        </div>
        <div role="tabpanel" className="px-8 py-5">
          {pestana === 'resumen' && <Resumen juego={juego} />}
          {pestana === 'graficos' && <Graficos juego={juego} />}
          {pestana === 'partidas' && <Partidas juego={juego} />}
          {pestana === 'info' && <Informacion juego={juego} ficha={ficha} alAbrirCarpeta={() => alAbrirCarpeta(juego)} />}
        </div>
      </aside>
      {quitando && <QuitarJuego juego={juego} alCerrar={() => setQuitando(false)} alQuitado={alCerrar} />}
    </div>
  );
}
