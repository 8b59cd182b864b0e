// "Mando y Play Qor": which buttons Play Qor draws, how it lists the library, and its rows and menu sections.
import { aTraducir, t, useT } from '../i18n';
import { cambiarAjustes, ORDENES_PLAYQOR, useAjustes, type AjustesPlayQor, type OrdenPlayQor } from '../shell/ajustes';
import { etiquetasPreferencia, type Familia, type PreferenciaMando } from '../widgets/mandos';
import type { PropsSeccion } from './contrato';
import { Chips, Encabezado, Fila, Interruptor } from './filas';
import { BotonComoAlPrincipio, ListaOrdenada } from './piezas';
import { alternarOculto, mover, ordenLista } from './reglas';

const COLOR = '#ff9000';
const PREFERENCIAS: readonly PreferenciaMando[] = ['auto', 'teclado', 'xbox', 'playstation', 'switch', 'personalizado'];
const FAMILIAS: readonly { valor: Familia; texto: string }[] = [
  { valor: 'xbox', texto: 'Xbox' },
  { valor: 'playstation', texto: 'PlayStation' },
  { valor: 'switch', texto: 'Switch' },
];
const NOMBRES_ORDEN: Record<OrdenPlayQor, string> = {
  nombre: aTraducir('Nombre'),
  reciente: aTraducir('Jugados hace poco'),
  horas: aTraducir('Más horas'),
  tamano: aTraducir('Tamaño'),
};

interface Elemento {
  id: string;
  texto: string;
  color: string;
  fija?: boolean;
}

// Feature names stay as they are: "Chat" and every name ending in "Qor".
const rotulo = (texto: string) => (texto === 'Chat' || texto.endsWith('Qor') || texto === 'RozoVaz' || texto === 'VividiRov' ? texto : t(texto));

const FILAS: readonly Elemento[] = [
  { id: 'continuar', texto: aTraducir('Continuar'), color: '#1de9d0' },
  { id: 'jugados', texto: aTraducir('Más jugados'), color: '#ff9000' },
  { id: 'biblioteca', texto: aTraducir('Toda la biblioteca'), color: '#b06bff', fija: true },
];

const APARTADOS: readonly Elemento[] = [
  { id: 'biblioteca', texto: aTraducir('Biblioteca'), color: '#ff9000' },
  { id: 'recientes', texto: aTraducir('Jugados hace poco'), color: '#1de9d0' },
  { id: 'mias', texto: aTraducir('Mi resumen'), color: '#ff5fb8' },
  { id: 'rozovaz', texto: 'RozoVaz', color: '#ff4d5e' },
  { id: 'bench', texto: 'BenchQor', color: '#2ee6a0' },
  { id: 'aim', texto: 'AimQor', color: '#b06bff' },
  { id: 'replay', texto: 'VividiRov', color: '#ff6a3d' },
  { id: 'loot', texto: 'LootQor', color: '#1de9d0' },
  { id: 'hud', texto: aTraducir('HUD y mirilla'), color: '#ff3b3b' },
  { id: 'estadisticas', texto: aTraducir('Estadísticas'), color: '#3d9bff' },
  { id: 'chat', texto: 'Chat', color: '#ff5fb8' },
  { id: 'caja', texto: aTraducir('Caja de la suerte'), color: '#ffd23f' },
];

function Lista({
  tabla,
  orden,
  ocultas,
  alCambiar,
}: {
  tabla: readonly Elemento[];
  orden: readonly string[] | null | undefined;
  ocultas: readonly string[] | null | undefined;
  alCambiar(orden: string[] | null, ocultas: string[] | null): void;
}) {
  const ids = ordenLista(
    tabla.map((e) => e.id),
    orden,
  );
  const porId = new Map(tabla.map((e) => [e.id, e]));
  const sinOcultar = ocultas ?? [];
  return (
    <ListaOrdenada
      entradas={ids.map((id) => {
        const e = porId.get(id)!;
        return { id, texto: rotulo(e.texto), color: e.color, fija: e.fija };
      })}
      ocultas={sinOcultar}
      alMover={(i, paso) => alCambiar(mover(ids, i, paso), ocultas ? [...ocultas] : null)}
      alMostrar={(id, v) => alCambiar(orden ? [...orden] : null, alternarOculto(sinOcultar, id, v))}
      atributos={(id) => ({ 'data-entrada': id })}
    />
  );
}

const conAlgo = (l: readonly string[] | null | undefined) => (l?.length ?? 0) > 0;

export default function SeccionMando(_: PropsSeccion) {
  useT();
  const ajustes = useAjustes();
  const pq: AjustesPlayQor = ajustes.playQor ?? {};
  const etiquetas = etiquetasPreferencia();
  const cambiarPq = (parte: Partial<AjustesPlayQor>) => cambiarAjustes({ playQor: { ...pq, ...parte } });
  const personal = ajustes.mandoPersonal ?? {};

  return (
    <>
      <Encabezado color={COLOR}>{t('Mando')}</Encabezado>
      <Fila
        prueba="mando"
        titulo={t('Botones que se muestran')}
        explicacion={t('En Play Qor. En automático, ZidiVur detecta lo que estás usando (teclado, mando de Xbox, PlayStation o Switch).')}
      >
        <div className="mt-3">
          <Chips
            etiqueta={t('Botones que se muestran')}
            color={COLOR}
            valor={ajustes.mando}
            alElegir={(mando) => cambiarAjustes({ mando })}
            opciones={PREFERENCIAS.map((valor) => ({ valor, texto: etiquetas[valor] }))}
          />
        </div>
      </Fila>
      {ajustes.mando === 'personalizado' && (
        <>
          <Fila prueba="mando_dibujo" titulo={t('Dibujo de los botones')} explicacion={t('Cómo se ven los botones en pantalla (A/B, ✕/○…).')}>
            <div className="mt-3">
              <Chips
                etiqueta={t('Dibujo de los botones')}
                color={COLOR}
                valor={personal.estilo ?? 'xbox'}
                alElegir={(estilo) => cambiarAjustes({ mandoPersonal: { ...personal, estilo } })}
                opciones={FAMILIAS}
              />
            </div>
          </Fila>
          <Fila
            prueba="mando_intercambiar"
            titulo={t('Intercambiar aceptar y volver')}
            explicacion={t('Para jugar con el botón de la derecha como aceptar (como en Switch o en Japón) o al revés.')}
            control={
              <Interruptor
                activo={personal.intercambiar === true}
                alCambiar={(intercambiar) => cambiarAjustes({ mandoPersonal: { ...personal, intercambiar } })}
                etiqueta={t('Intercambiar aceptar y volver')}
                color={COLOR}
              />
            }
          />
        </>
      )}

      <Encabezado color={COLOR}>Play Qor</Encabezado>
      <Fila prueba="playqor_mostrar" titulo={t('Mostrar')} explicacion={t('Qué juegos salen en Play Qor.')}>
        <div className="mt-3">
          <Chips
            etiqueta={t('Mostrar')}
            color={COLOR}
            valor={pq.todos === true}
            alElegir={(todos) => cambiarPq({ todos })}
            opciones={[
              { valor: false, texto: t('Solo instalados') },
              { valor: true, texto: t('Todos los juegos') },
            ]}
          />
        </div>
      </Fila>
      <Fila prueba="playqor_orden" titulo={t('Ordenar la biblioteca')}>
        <div className="mt-3">
          <Chips
            etiqueta={t('Ordenar la biblioteca')}
            color={COLOR}
            valor={pq.orden ?? 'nombre'}
            alElegir={(orden) => cambiarPq({ orden })}
            opciones={ORDENES_PLAYQOR.map((valor) => ({ valor, texto: t(NOMBRES_ORDEN[valor]) }))}
          />
        </div>
      </Fila>
      <Fila
        prueba="playqor_tiendas"
        titulo={t('Una pestaña por tienda')}
        explicacion={t('Además de «Todos», una pestaña para cada tienda en la que tengas juegos.')}
        control={
          <Interruptor
            activo={pq.porTiendas !== false}
            alCambiar={(porTiendas) => cambiarPq({ porTiendas })}
            etiqueta={t('Una pestaña por tienda')}
            color={COLOR}
          />
        }
      />

      <Encabezado color={COLOR}>{t('Filas de Play Qor')}</Encabezado>
      <Fila
        prueba="playqor_filas"
        titulo={t('Filas de Play Qor')}
        explicacion={t('Quita las filas que no quieras y cambia su orden con las flechas. La biblioteca entera siempre sale.')}
        control={
          (conAlgo(pq.filasOrden) || conAlgo(pq.filasOcultas)) && (
            <BotonComoAlPrincipio alPulsar={() => cambiarPq({ filasOrden: null, filasOcultas: null })} color={COLOR} />
          )
        }
      >
        <Lista
          tabla={FILAS}
          orden={pq.filasOrden}
          ocultas={pq.filasOcultas}
          alCambiar={(filasOrden, filasOcultas) => cambiarPq({ filasOrden, filasOcultas })}
        />
      </Fila>

      <Encabezado color={COLOR}>{t('Menú «Ir a…» de Play Qor')}</Encabezado>
      <Fila
        prueba="playqor_apartados"
        titulo={t('Menú «Ir a…» de Play Qor')}
        explicacion={t(
          'Los apartados a los que puedes saltar desde el menú de Play Qor (botón Menú/Start): quita los que no uses y ordénalos.',
        )}
        control={
          (conAlgo(pq.apartadosOrden) || conAlgo(pq.apartadosOcultos)) && (
            <BotonComoAlPrincipio alPulsar={() => cambiarPq({ apartadosOrden: null, apartadosOcultos: null })} color={COLOR} />
          )
        }
      >
        <Lista
          tabla={APARTADOS}
          orden={pq.apartadosOrden}
          ocultas={pq.apartadosOcultos}
          alCambiar={(apartadosOrden, apartadosOcultos) => cambiarPq({ apartadosOrden, apartadosOcultos })}
        />
      </Fila>
    </>
  );
}
