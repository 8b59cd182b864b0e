// The library's part of the header: the count of listed games, the toggles for uninstalled, doubtful and Game
// Pass games, adding games without a launcher, the new search; and on the right the search box, the
// requirement filter and the sort.
import { Plus, RefreshCw, Search, X } from 'lucide-react';
import { useState, type RefObject } from 'react';

import { invocar } from '../api/puente';
import { t, useT } from '../i18n';
import { cambiarAjustes, useAjustes } from '../shell/ajustes';
import { avisar, avisarFallo, COLOR } from '../shell/avisos';
import Chip from '../widgets/Chip';
import { escanear, fijarBusqueda, fijarFiltroRequisitos, fijarOrden, useBiblioteca } from './almacen';
import { contarSinInstalar, FILTROS_REQUISITOS, instalado, ORDENES, type FiltroRequisitos, type JuegoDecorado, type Orden } from './listado';

const claseBoton = 'cristal flex h-8 shrink-0 items-center gap-1.5 rounded-lg px-2.5 text-xs font-semibold whitespace-nowrap text-tenue hover:text-texto';

function Alternar({ activo, texto, titulo, alPulsar }: { activo: boolean; texto: string; titulo: string; alPulsar: () => void }) {
  return (
    <button type="button" aria-pressed={activo} title={titulo} onClick={alPulsar} className={claseBoton}>
      {texto}
    </button>
  );
}

function AnadirJuego() {
  const [abierto, setAbierto] = useState(false);
  const anadir = async (comando: 'sueltos_anadir_juego' | 'sueltos_anadir_carpeta', hecho: string) => {
    setAbierto(false);
    try {
      if (await invocar(comando)) {
        avisar(hecho, COLOR.aviso);
        void escanear(true);
      }
    } catch (e) {
      avisarFallo(e);
    }
  };
  return (
    <div className="relative" onMouseLeave={() => setAbierto(false)}>
      <button type="button" title={t('Añadir un juego sin launcher')} aria-expanded={abierto} onClick={() => setAbierto(!abierto)} className={claseBoton}>
        <Plus aria-hidden className="size-3.5" />
        {t('Añadir juego')}
      </button>
      {abierto && (
        <div role="menu" className="cristal-fuerte absolute top-full left-0 z-30 mt-1 w-72 rounded-xl p-1.5">
          {[
            { comando: 'sueltos_anadir_juego' as const, texto: t('Añadir un juego'), nota: t('Elige su archivo .exe'), hecho: t('Juego añadido a la biblioteca') },
            {
              comando: 'sueltos_anadir_carpeta' as const,
              texto: t('Añadir una carpeta de juegos'),
              nota: t('Cada subcarpeta con su ejecutable se añade sola'),
              hecho: t('Carpeta de juegos añadida'),
            },
          ].map((o) => (
            <button key={o.comando} type="button" role="menuitem" onClick={() => void anadir(o.comando, o.hecho)} className="block w-full rounded-lg px-3 py-2 text-left hover:bg-white/8">
              <span className="block text-sm font-semibold">{o.texto}</span>
              <span className="block text-xs text-tenue">{o.nota}</span>
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

export function CabeceraBiblioteca({
  vista,
  filtroTienda,
  juegos,
  listados,
}: {
  vista: 'biblioteca' | 'recientes';
  filtroTienda: string | null;
  juegos: readonly JuegoDecorado[];
  listados: number;
}) {
  useT();
  const ajustes = useAjustes();
  const b = useBiblioteca();
  const ocultarConsolas = ajustes.ocultarConsolas !== false;
  // In a store's own view, that store's games only (as the empty list's own message counts them).
  const sinInstalar = contarSinInstalar(filtroTienda === null ? juegos : juegos.filter((j) => j.tienda === filtroTienda), ocultarConsolas);
  const dudosos = juegos.filter((j) => b.dudosos.has(j.id)).length;
  const gamePass = juegos.filter((j) => !instalado(j) && b.gamePass.has(j.id)).length;
  const girando = b.escaneos > 0 || b.juegos === null;
  // Its pieces are the header's own: they flow into the header's second line one by one, not as a block.
  return (
    <div className="contents">
      <Chip color="#ff9000">
        <span data-prueba="listados">{listados}</span>
      </Chip>
      {vista === 'biblioteca' && sinInstalar > 0 && (
        <Alternar
          activo={ajustes.noInstalados}
          texto={ajustes.noInstalados ? t('Ocultar {n} sin instalar', { n: sinInstalar }) : t('Ver {n} sin instalar', { n: sinInstalar })}
          titulo={t('Juegos que tienes en tus tiendas pero no están instalados')}
          alPulsar={() => cambiarAjustes({ noInstalados: !ajustes.noInstalados })}
        />
      )}
      {ajustes.noInstalados && dudosos > 0 && (filtroTienda === null || filtroTienda === 'steam') && (
        <Alternar
          activo={ajustes.ocultarDudosos}
          texto={ajustes.ocultarDudosos ? t('Ver {n} de familia u otras cuentas', { n: dudosos }) : t('Ocultar {n} de familia u otras cuentas', { n: dudosos })}
          titulo={t(
            'Juegos de Steam sin instalar que puede que sean de tu Familia de Steam o de otra cuenta que ha entrado en este PC (Steam no deja saber de quién son sin preguntarle por internet)',
          )}
          alPulsar={() => cambiarAjustes({ ocultarDudosos: !ajustes.ocultarDudosos })}
        />
      )}
      {ajustes.noInstalados && gamePass > 0 && (filtroTienda === null || filtroTienda === 'xbox') && (
        <Alternar
          activo={ajustes.ocultarGamePass === true}
          texto={ajustes.ocultarGamePass ? t('Ver {n} de Game Pass', { n: gamePass }) : t('Ocultar {n} de Game Pass', { n: gamePass })}
          titulo={t('Juegos de Xbox sin instalar que tienes por Game Pass (salen solo mientras lo pagas)')}
          alPulsar={() => cambiarAjustes({ ocultarGamePass: !ajustes.ocultarGamePass })}
        />
      )}
      <AnadirJuego />
      <button type="button" title={t('Volver a buscar juegos en tus tiendas')} onClick={() => void escanear(true)} className={claseBoton}>
        <RefreshCw aria-hidden className={`size-3.5 ${girando ? 'animate-spin' : ''}`} />
        {t('Buscar juegos')}
      </button>
    </div>
  );
}

// Written out whole so that the translation check sees every label.
const etiquetaOrden = (o: Orden) =>
  ({ nombre: t('Nombre'), reciente: t('Jugado hace poco'), tamano: t('Tamaño'), horas: t('Horas jugadas') })[o];
const etiquetaRequisitos = (f: FiltroRequisitos) =>
  ({ '': t('En mi PC: todos'), recomendado: t('Van sobrados'), funciona: t('Funcionan'), no: t('No llegan') })[f];

export function FiltrosBiblioteca({ vista, buscador }: { vista: 'biblioteca' | 'recientes'; buscador: RefObject<HTMLInputElement | null> }) {
  useT();
  const b = useBiblioteca();
  // The requirement levels come from the requirements file: until any game has one, there is nothing to filter by.
  const sinRequisitos = Object.keys(b.niveles).length === 0;
  const selector = 'cristal h-9 rounded-xl px-2.5 text-sm outline-none';
  return (
    <div className="ml-auto flex min-w-0 items-center gap-2">
      <div className="relative w-72 min-w-40 shrink">
        <Search aria-hidden className="pointer-events-none absolute top-1/2 left-3 size-4 -translate-y-1/2 text-tenue" />
        <input
          ref={buscador}
          type="search"
          value={b.busqueda}
          onChange={(e) => fijarBusqueda(e.target.value)}
          placeholder={t('Buscar un juego… (Ctrl+F)')}
          aria-label={t('Buscar un juego… (Ctrl+F)')}
          className="cristal h-9 w-full rounded-xl pr-9 pl-9 text-sm outline-none focus:border-naranja/60 [&::-webkit-search-cancel-button]:hidden"
        />
        {b.busqueda && (
          <button
            type="button"
            onClick={() => {
              fijarBusqueda('');
              buscador.current?.focus();
            }}
            aria-label={t('Borrar la búsqueda')}
            title={t('Borrar la búsqueda')}
            className="absolute top-1/2 right-2 grid size-6 -translate-y-1/2 place-items-center rounded-md text-tenue hover:text-texto"
          >
            <X aria-hidden className="size-3.5" />
          </button>
        )}
      </div>
      {vista === 'biblioteca' && (
        <>
          <select
            aria-label={t('Corre en mi PC: compara tu equipo con los requisitos de cada juego (tienda de Steam)')}
            title={
              sinRequisitos
                ? t('Aún no hay requisitos de ningún juego con los que comparar tu PC.')
                : t('Corre en mi PC: compara tu equipo con los requisitos de cada juego (tienda de Steam)')
            }
            disabled={sinRequisitos}
            value={sinRequisitos ? '' : b.filtroRequisitos}
            onChange={(e) => fijarFiltroRequisitos(e.target.value as FiltroRequisitos)}
            className={selector}
            style={b.filtroRequisitos ? { borderColor: '#2ee6a0' } : undefined}
          >
            {FILTROS_REQUISITOS.map((f) => (
              <option key={f} value={f}>
                {etiquetaRequisitos(f)}
              </option>
            ))}
          </select>
          <select aria-label={t('Ordenar')} value={b.orden} onChange={(e) => fijarOrden(e.target.value as Orden)} className={selector}>
            {ORDENES.map((o) => (
              <option key={o} value={o}>
                {etiquetaOrden(o)}
              </option>
            ))}
          </select>
        </>
      )}
    </div>
  );
}
