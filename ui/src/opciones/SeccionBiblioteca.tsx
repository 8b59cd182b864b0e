// "Biblioteca": what the library lists, the stores and their order, folders of loose games, and hidden games.
import { Plus } from 'lucide-react';
import { useRef } from 'react';

import { invocar } from '../api/puente';
import { tienda } from '../api/tiendas';
import { numero } from '../api/formato';
import { t, useT } from '../i18n';
import { cambiarAjustes, useAjustes } from '../shell/ajustes';
import { avisarFallo } from '../shell/avisos';
import type { PropsSeccion } from './contrato';
import { Encabezado, Enlace, Fila, Interruptor } from './filas';
import { ListaOrdenada } from './piezas';
import { alternarOculto, filasTiendas, leerCarpetasSueltos, moverTienda } from './reglas';

const COLOR = '#ffd23f';

type Props = PropsSeccion & { cuentas: Readonly<Record<string, number>>; totales: Readonly<Record<string, number>> };

export default function SeccionBiblioteca(p: Props) {
  useT();
  const ajustes = useAjustes();

  const interruptor = (activo: boolean, alCambiar: (v: boolean) => void, etiqueta: string) => (
    <Interruptor activo={activo} alCambiar={alCambiar} etiqueta={etiqueta} color={COLOR} />
  );

  return (
    <>
      <Encabezado color={COLOR}>{t('Biblioteca')}</Encabezado>
      <div className="flex flex-col gap-2" data-fila="biblioteca">
        <Fila
          titulo={t('Mostrar juegos sin instalar')}
          explicacion={t('Los que tienes en tus tiendas pero no están instalados, en gris y con el botón Instalar.')}
          control={interruptor(ajustes.noInstalados, (noInstalados) => cambiarAjustes({ noInstalados }), t('Mostrar juegos sin instalar'))}
        />
        <Fila
          titulo={t('Ocultar los juegos de consola')}
          explicacion={t(
            'Los de PlayStation y Nintendo que traes con GOG Galaxy no salen en la biblioteca entera; siguen en su apartado de la barra lateral.',
          )}
          control={interruptor(
            ajustes.ocultarConsolas !== false,
            (ocultarConsolas) => cambiarAjustes({ ocultarConsolas }),
            t('Ocultar los juegos de consola'),
          )}
        />
        <Fila
          titulo={t('Velocidad de descarga en Mb/s')}
          explicacion={t(
            'Al instalar o actualizar juegos, en megabits por segundo, como la velocidad de tu conexión. Apagado, en MB/s, como Steam (1 MB/s = 8 Mb/s).',
          )}
          control={interruptor(ajustes.velocidadMb === true, (velocidadMb) => cambiarAjustes({ velocidadMb }), t('Velocidad de descarga en Mb/s'))}
        />
      </div>

      <Tiendas {...p} />
      {Array.isArray(p.estado.carpetasSueltos) && <Sueltos {...p} carpetas={p.estado.carpetasSueltos} />}
      <Ocultos {...p} />
    </>
  );
}

function Tiendas({ cuentas, totales }: Props) {
  const ajustes = useAjustes();
  const filas = filasTiendas(ajustes.ordenTiendas, cuentas, totales);
  const ocultas = ajustes.tiendasOcultas ?? [];
  const automatico = (ajustes.ordenTiendas?.length ?? 0) === 0;
  return (
    <>
      <Encabezado color={COLOR}>{t('Tiendas')}</Encabezado>
      <Fila
        prueba="tiendas"
        titulo={t('Tiendas')}
        explicacion={
          <>
            {t('Las que quites no salen en la biblioteca ni en la barra lateral. Sus horas siguen contando en Mi resumen.')}{' '}
            {t('Con las flechas cambias el orden en que salen en la barra lateral.')}
          </>
        }
        control={
          !automatico && (
            <button
              type="button"
              onClick={() => cambiarAjustes({ ordenTiendas: undefined })}
              className="shrink-0 text-sm font-semibold hover:underline"
              style={{ color: COLOR }}
            >
              {t('Orden automático')}
            </button>
          )
        }
      >
        {filas.length === 0 ? (
          <p className="mt-3 text-sm text-tenue">{t('Todavía no se ha encontrado ningún juego en tus tiendas.')}</p>
        ) : (
          <ListaOrdenada
            entradas={filas.map((tag) => {
              const x = tienda(tag);
              return { id: tag, texto: x.nombre, color: x.color, detalle: numero(totales[tag] ?? 0) };
            })}
            ocultas={ocultas}
            alMover={(i, paso) => cambiarAjustes({ ordenTiendas: moverTienda(ajustes.ordenTiendas, cuentas, totales, i, paso) })}
            alMostrar={(tag, v) => cambiarAjustes({ tiendasOcultas: alternarOculto(ajustes.tiendasOcultas, tag, v) })}
            atributos={(tag) => ({ 'data-tienda': tag })}
          />
        )}
      </Fila>
    </>
  );
}

function Sueltos({ carpetas, fijar, disponible, bibliotecaCambiada }: Props & { carpetas: string[] }) {
  // After a change the list is asked again: the native side decides what a folder becomes.
  const releer = () => {
    bibliotecaCambiada();
    return invocar('sueltos_estado').then((r) => {
      const nuevas = leerCarpetasSueltos(r);
      if (nuevas) fijar('carpetasSueltos', nuevas);
    }, avisarFallo);
  };
  const quitar = (ruta: string) =>
    void invocar('sueltos_quitar_carpeta', { ruta }).then(releer, avisarFallo);
  const anadir = () =>
    void invocar('sueltos_anadir_carpeta').then((r) => {
      if (r) return releer();
    }, avisarFallo);
  const puedeQuitar = disponible('sueltos_quitar_carpeta');

  return (
    <>
      <Encabezado color={COLOR}>{t('Juegos sin launcher')}</Encabezado>
      <Fila
        prueba="sueltos"
        titulo={t('Juegos sin launcher')}
        explicacion={t('Carpetas donde tienes juegos sueltos: cada subcarpeta con su ejecutable aparece en tu biblioteca.')}
      >
        <ul className="mt-3 flex flex-col gap-1">
          {carpetas.length === 0 && <li className="text-sm text-tenue">{t('Ninguna todavía.')}</li>}
          {carpetas.map((ruta) => (
            <li key={ruta} className="flex items-center gap-3 rounded-lg bg-white/[.03] px-3 py-1.5">
              <span className="min-w-0 flex-1 truncate font-mono text-xs" title={ruta}>
                {ruta}
              </span>
              <Enlace onClick={() => quitar(ruta)} color="#ff4d5e" disponible={puedeQuitar}>
                {t('Quitar')}
              </Enlace>
            </li>
          ))}
        </ul>
        <div className="mt-3">
          <Enlace onClick={anadir} color={COLOR} disponible={disponible('sueltos_anadir_carpeta')}>
            <Plus aria-hidden className="mr-1 inline size-4 align-[-3px]" />
            {t('Añadir carpeta de juegos')}
          </Enlace>
        </div>
      </Fila>
    </>
  );
}

function Ocultos({ estado, fijar, disponible, bibliotecaCambiada }: Props) {
  const lista = estado.ocultos ?? [];
  // Answers may come back after another row was given back: each drops its row from the newest list.
  const ultima = useRef(lista);
  ultima.current = lista;
  const devolver = (id: string) =>
    void invocar('clasificar_devolver', { id }).then(() => {
      ultima.current = ultima.current.filter((o) => o.id !== id);
      fijar('ocultos', ultima.current);
      bibliotecaCambiada();
    }, avisarFallo);
  return (
    <>
      <Encabezado color={COLOR}>{t('Ocultos ({n})', { n: lista.length })}</Encabezado>
      <Fila prueba="ocultos" titulo={t('Ocultos ({n})', { n: lista.length })}>
        {lista.length === 0 ? (
          <p className="mt-2 text-sm text-tenue">{t('Nada oculto. Lo que quites de la biblioteca aparecerá aquí.')}</p>
        ) : (
          <ul className="mt-3 flex flex-col gap-1">
            {lista.map((o) => (
              <li key={o.id} className="flex items-center gap-3 rounded-lg bg-white/[.03] px-3 py-1.5" data-oculto={o.id}>
                <span className="min-w-0 flex-1 truncate text-sm">{o.nombre}</span>
                <span
                  className="shrink-0 rounded-full px-2 py-0.5 text-[11px] font-bold"
                  style={{ color: o.es_juego ? '#2ee6a0' : '#ff9000', background: `color-mix(in srgb, ${o.es_juego ? '#2ee6a0' : '#ff9000'} 14%, transparent)` }}
                >
                  {o.es_juego ? t('Juego') : t('No es un juego')}
                </span>
                <Enlace onClick={() => devolver(o.id)} color={COLOR} disponible={disponible('clasificar_devolver')}>
                  {t('Devolver')}
                </Enlace>
              </li>
            ))}
          </ul>
        )}
      </Fila>
    </>
  );
}
