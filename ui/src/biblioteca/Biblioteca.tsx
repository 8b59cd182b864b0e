// The library view ("biblioteca" and "recientes"): the games the filters leave, in the chosen order, as a grid
// of cards; or, when none are left, why.
import { useCallback, useEffect, useMemo, useState } from 'react';

import { tienda } from '../api/tiendas';
import { localeActual } from '../i18n/traducir';
import { t, useT } from '../i18n';
import PanelPersonajes from '../personajes/Panel';
import { usePersonajes } from '../personajes/estado';
import { ChipsPersonajes, juegoElegido, juegosConPersonajes, SeccionesPersonajes } from '../personajes/Tarjetas';
import { useAjustes } from '../shell/ajustes';
import { tituloVista } from '../shell/vistas';
import { useBiblioteca } from './almacen';
import Banner from './Banner';
import { useEstadosActualizacion } from './descargas';
import { contarSinInstalar, listar, type JuegoDecorado } from './listado';
import Rejilla from './Rejilla';
import Tarjeta from './Tarjeta';

export interface PropsBiblioteca {
  vista: 'biblioteca' | 'recientes';
  filtroTienda: string | null;
  // Every game of the library, decorated, without the stores the user hid…
  juegos: readonly JuegoDecorado[];
  // …and those the filters leave, in order (useListado).
  lista: readonly JuegoDecorado[];
  alAbrir(id: string): void;
  alLanzar(juego: JuegoDecorado): void;
}

const collators = new Map<string, Intl.Collator>();
export function comparadorNombres(): (a: string, b: string) => number {
  const locale = localeActual();
  let c = collators.get(locale);
  if (!c) collators.set(locale, (c = new Intl.Collator(locale, { sensitivity: 'base' })));
  return c.compare;
}

export function useListado(vista: PropsBiblioteca['vista'], filtroTienda: string | null, juegos: readonly JuegoDecorado[]) {
  const ajustes = useAjustes();
  const b = useBiblioteca();
  const idioma = useT();
  return useMemo(
    () =>
      listar(juegos, {
        vista,
        noInstalados: ajustes.noInstalados === true,
        ocultarConsolas: ajustes.ocultarConsolas !== false,
        ocultarDudosos: ajustes.ocultarDudosos === true,
        ocultarGamePass: ajustes.ocultarGamePass === true,
        busqueda: b.busqueda,
        filtroTienda,
        filtroRequisitos: b.filtroRequisitos,
        orden: b.orden,
        dudosos: b.dudosos,
        gamePass: b.gamePass,
        niveles: b.niveles,
        fechas: b.fechas,
        comparar: comparadorNombres(),
      }),
    // The language changes how names compare.
    [juegos, vista, filtroTienda, ajustes, b.busqueda, b.filtroRequisitos, b.orden, b.dudosos, b.gamePass, b.niveles, b.fechas, idioma],
  );
}

// The first time the grid shows games, the frame after it is drawn is marked in the page's performance timeline
// ("biblioteca-pintada"), where start-up measurements read it.
let pintada = false;
function usePrimeraPintura(conJuegos: boolean) {
  useEffect(() => {
    if (!conJuegos || pintada) return;
    pintada = true;
    requestAnimationFrame(() => setTimeout(() => performance.mark('biblioteca-pintada'), 0));
  }, [conJuegos]);
}

function Vacio({ texto, detalle }: { texto: string; detalle?: string }) {
  return (
    <div className="flex min-h-60 flex-col items-center justify-center gap-2 text-center text-sm text-tenue">
      <p>{texto}</p>
      {detalle && <p className="max-w-md text-xs">{detalle}</p>}
    </div>
  );
}

export default function Biblioteca({ vista, filtroTienda, juegos, lista, alAbrir, alLanzar }: PropsBiblioteca) {
  useT();
  const ajustes = useAjustes();
  const b = useBiblioteca();
  const estados = useEstadosActualizacion();
  const dibujar = useCallback(
    (j: JuegoDecorado) => (
      <Tarjeta
        juego={j}
        dudoso={b.dudosos.has(j.id)}
        estado={estados[j.id]}
        enMegabits={ajustes.velocidadMb === true}
        alAbrir={alAbrir}
        alLanzar={alLanzar}
      />
    ),
    [b.dudosos, estados, ajustes.velocidadMb, alAbrir, alLanzar],
  );

  usePrimeraPintura(lista.length > 0);

  // With a store chosen, the games of the list that have characters add a chip each and their characters; the
  // choice of one of them belongs to that store filter.
  const personajes = usePersonajes();
  const [eleccion, setEleccion] = useState<{ filtro: string | null; juego: string | null | undefined }>({ filtro: null, juego: undefined });
  const conPersonajes = filtroTienda === null ? [] : juegosConPersonajes(lista, personajes.mapa);
  const elegido = juegoElegido(conPersonajes, eleccion.filtro === filtroTienda ? eleccion.juego : undefined);
  const elegir = (juego: string | null) => setEleccion({ filtro: filtroTienda, juego });

  let vacio: { texto: string; detalle?: string } | null = null;
  if (lista.length === 0) {
    const sinInstalar = contarSinInstalar(
      juegos.filter((j) => j.tienda === filtroTienda),
      ajustes.ocultarConsolas !== false,
    );
    if (b.busqueda.trim() !== '') vacio = { texto: t('Ningún juego coincide con la búsqueda.') };
    else if (filtroTienda !== null && sinInstalar > 0)
      vacio = {
        texto: t('De esta tienda no tienes juegos instalados. Pulsa «Ver {n} sin instalar» para verlos todos.', { n: sinInstalar }),
      };
    else
      vacio = {
        texto: t('No se han encontrado juegos.'),
        // An empty library is not a fault of the page: say where it looked.
        detalle:
          juegos.length === 0 ? t('ZidiVur no ha encontrado ninguna tienda ni launcher con juegos instalados en este equipo.') : undefined,
      };
  }

  const conBanner = vista === 'biblioteca' && filtroTienda === null && b.busqueda.trim() === '';

  return (
    <section aria-label={tituloVista(vista, filtroTienda)} data-vista={vista} data-juegos={lista.length} className="min-h-full pt-1">
      {conBanner && <Banner juegos={juegos} alAbrir={alAbrir} alLanzar={alLanzar} />}
      {conPersonajes.length > 0 && (
        <ChipsPersonajes juegos={conPersonajes} elegido={elegido?.id ?? null} color={tienda(filtroTienda ?? '').color} alElegir={elegir} />
      )}
      {elegido ? (
        <PanelPersonajes
          key={elegido.id}
          juego={elegido}
          personajes={personajes.mapa[elegido.id] ?? []}
          sinServidor={personajes.sesiones.filter((s) => s.juego === elegido.id).length}
          alAbrir={alAbrir}
          alLanzar={alLanzar}
        />
      ) : vacio ? (
        <Vacio {...vacio} />
      ) : (
        <>
          <Rejilla elementos={lista} clave={(j) => j.id} dibujar={dibujar} />
          <SeccionesPersonajes
            juegos={conPersonajes}
            mapa={personajes.mapa}
            ordenes={ajustes.ordenPersonajes}
            alElegir={elegir}
            alAbrir={alAbrir}
            alLanzar={alLanzar}
          />
        </>
      )}
    </section>
  );
}
