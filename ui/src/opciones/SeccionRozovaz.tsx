// "RozoVaz" of the Options dialog: the copy settings of the save backups. Every change is drawn at once and
// put back, with the native side's sentence as a red toast, when storing it fails.
import { useEffect, useRef, useState } from 'react';

import { escuchar, invocar } from '../api/puente';
import { t, useT } from '../i18n';
import { avisar, avisarFallo, COLOR } from '../shell/avisos';
import type { EstadoCopias, PropsSeccion } from './contrato';
import { Chips, Encabezado, Enlace, Fila, Interruptor } from './filas';
import { cambioExclusiones, COMPRESIONES, COPIAS_POR_JUEGO, elegidas, leerCarpetaElegida, leerMovimiento, PERIODICA_MIN } from './reglas_datos';

const ROJO = '#ff4d5e';
type Extra = Pick<EstadoCopias, 'anti_corrupcion' | 'copias_por_juego' | 'periodica_min' | 'compresion' | 'exclusiones'>;

// The copy settings as last drawn, and the one way to change them: draw, send, put back on failure.
function useCopias({ estado, fijar }: PropsSeccion) {
  const actual = useRef(estado.copias);
  actual.current = estado.copias;

  const poner = (c: EstadoCopias) => {
    actual.current = c;
    fijar('copias', c);
  };

  // Sends the changed keys with `enviar`; on failure only those keys go back to what they were.
  async function cambiar(cambio: Partial<EstadoCopias>, enviar: (c: EstadoCopias) => Promise<unknown>) {
    const antes = actual.current;
    if (!antes) return false;
    const nuevo = { ...antes, ...cambio };
    poner(nuevo);
    try {
      await enviar(nuevo);
      return true;
    } catch (e) {
      const vuelta: Record<string, unknown> = { ...(actual.current ?? nuevo) };
      for (const clave of Object.keys(cambio) as (keyof EstadoCopias)[]) {
        if (antes[clave] === undefined) delete vuelta[clave];
        else vuelta[clave] = antes[clave];
      }
      poner(vuelta as unknown as EstadoCopias);
      avisarFallo(e);
      return false;
    }
  }

  return {
    copias: estado.copias,
    poner,
    interruptores: (cambio: Partial<Pick<EstadoCopias, 'al_cerrar' | 'config'>>) =>
      cambiar(cambio, (c) => invocar('rozovaz_cambiar', { alCerrar: c.al_cerrar, config: c.config })),
    extra: <K extends keyof Extra>(clave: K, valor: NonNullable<Extra[K]>) =>
      cambiar({ [clave]: valor }, () => invocar('rozovaz_extra', { cambio: { [clave]: valor } })),
  };
}

export default function SeccionRozovaz(props: PropsSeccion) {
  useT();
  const { copias, poner, interruptores, extra } = useCopias(props);
  if (!copias) return null;
  const e = elegidas(copias);
  return (
    <div className="space-y-2">
      <Encabezado color={ROJO}>RozoVaz</Encabezado>
      <CarpetaCopias copias={copias} poner={poner} disponible={props.disponible} />
      <div className="grid gap-2 sm:grid-cols-2">
        <Fila
          titulo={t('Copia al cerrar el juego')}
          explicacion={t('ZidiVur guarda tu partida sola cada vez que cierras un juego.')}
          control={<Interruptor etiqueta={t('Copia al cerrar el juego')} activo={copias.al_cerrar} alCambiar={(v) => void interruptores({ al_cerrar: v })} />}
        />
        <Fila
          titulo={t('Incluir la configuración')}
          explicacion={t('Gráficos, controles y teclas del juego. Nunca registros ni cachés.')}
          control={<Interruptor etiqueta={t('Incluir la configuración')} activo={copias.config} alCambiar={(v) => void interruptores({ config: v })} />}
        />
      </div>
      <Fila
        titulo={t('Protección contra partidas dañadas')}
        explicacion={t('Si una copia automática sale mucho más pequeña, se guardan también las viejas.')}
        control={
          <Interruptor
            etiqueta={t('Protección contra partidas dañadas')}
            activo={e.antiCorrupcion}
            alCambiar={(v) => void extra('anti_corrupcion', v)}
          />
        }
      />
      <Fila prueba="copias_por_juego" titulo={<span title={t('Al pasar de ahí, se borra la más vieja.')}>{t('Copias que se guardan por juego')}</span>}>
        <div className="mt-2">
          <Chips
            etiqueta={t('Copias que se guardan por juego')}
            color={ROJO}
            valor={e.copiasPorJuego}
            opciones={COPIAS_POR_JUEGO.map((n) => ({ valor: n, texto: n === 0 ? t('Sin límite') : String(n) }))}
            alElegir={(n) => void extra('copias_por_juego', n)}
          />
        </div>
      </Fila>
      <Fila
        prueba="periodica_min"
        titulo={<span title={t('Para juegos que dejas abiertos horas (MMO, supervivencia...).')}>{t('Copia durante la partida')}</span>}
      >
        <div className="mt-2">
          <Chips
            etiqueta={t('Copia durante la partida')}
            color={ROJO}
            valor={e.periodicaMin}
            opciones={PERIODICA_MIN.map((n) => ({ valor: n, texto: n === 0 ? t('No') : n === 60 ? t('1 h') : t('{n} min', { n }) }))}
            alElegir={(n) => void extra('periodica_min', n)}
          />
        </div>
      </Fila>
      <Fila prueba="compresion" titulo={<span title={t('Máxima ocupa menos, pero tarda un poco más.')}>{t('Compresión')}</span>}>
        <div className="mt-2">
          <Chips
            etiqueta={t('Compresión')}
            color={ROJO}
            valor={e.compresion}
            opciones={COMPRESIONES.map((c) => ({ valor: c, texto: c === 'rapida' ? t('Rápida') : c === 'normal' ? t('Normal') : t('Máxima') }))}
            alElegir={(c) => void extra('compresion', c)}
          />
        </div>
      </Fila>
      <Exclusiones guardado={copias.exclusiones} enviar={(texto) => extra('exclusiones', texto)} irARozovaz={() => props.irA('rozovaz')} />
    </div>
  );
}

// The folder with "Cambiar", which may move every copy there (its progress arrives as events), and "Abrir".
function CarpetaCopias({
  copias,
  poner,
  disponible,
}: {
  copias: EstadoCopias;
  poner(c: EstadoCopias): void;
  disponible: PropsSeccion['disponible'];
}) {
  const [moviendo, setMoviendo] = useState(false);
  const [progreso, setProgreso] = useState<{ hechos: number; total: number } | null>(null);
  const vivo = useRef(true);
  useEffect(() => {
    vivo.current = true;
    return () => {
      vivo.current = false;
    };
  }, []);
  useEffect(() => {
    if (!moviendo) return;
    return escuchar('rozovaz_mover', (d) => {
      const p = leerMovimiento(d);
      if (p) setProgreso(p);
    });
  }, [moviendo]);

  const cambiar = async () => {
    setMoviendo(true);
    setProgreso(null);
    try {
      const nueva = leerCarpetaElegida(await invocar('rozovaz_elegir_carpeta'));
      // The folder is taken from the answer only: a cancelled choice or a failed move keeps the old one.
      if (nueva && vivo.current) poner({ ...copias, carpeta: nueva.carpeta });
      if (nueva?.dejadas) avisar(nueva.dejadas, COLOR.aviso);
    } catch (e) {
      avisarFallo(e);
    } finally {
      if (vivo.current) {
        setMoviendo(false);
        setProgreso(null);
      }
    }
  };

  return (
    <Fila
      prueba="carpeta_copias"
      titulo={t('Carpeta de las copias')}
      explicacion={<span className="font-mono break-all">{copias.carpeta}</span>}
      control={
        <div className="flex shrink-0 items-center gap-3">
          <button
            type="button"
            data-accion="cambiar-carpeta"
            disabled={moviendo || !disponible('rozovaz_elegir_carpeta')}
            title={disponible('rozovaz_elegir_carpeta') ? undefined : t('No disponible en esta versión')}
            onClick={() => void cambiar()}
            className="text-sm font-semibold text-[#1de9d0] hover:underline disabled:cursor-not-allowed disabled:opacity-45 disabled:no-underline"
          >
            {t('Cambiar')}
          </button>
          <Enlace
            disponible={disponible('rozovaz_abrir_copias')}
            onClick={() => void invocar('rozovaz_abrir_copias', {}).catch(avisarFallo)}
          >
            {t('Abrir')}
          </Enlace>
        </div>
      }
    >
      {progreso && (
        <div className="mt-2 text-xs text-[#ffd23f]" role="status">
          {t('Moviendo las copias… {hechos} de {total}', progreso)}
        </div>
      )}
    </Fila>
  );
}

// "No copiar nunca": sent when the field is left (Enter leaves it too), only when the patterns changed.
function Exclusiones({
  guardado,
  enviar,
  irARozovaz,
}: {
  guardado: string | undefined;
  enviar(texto: string): Promise<boolean>;
  irARozovaz(): void;
}) {
  const [texto, setTexto] = useState(guardado ?? '');
  const [mensaje, setMensaje] = useState('');

  const dejar = async () => {
    const c = cambioExclusiones(texto, guardado);
    setMensaje(c.tipo === 'invalido' ? c.mensaje : '');
    if (c.tipo !== 'enviar') return;
    setTexto(c.texto);
    if (!(await enviar(c.texto))) setTexto(guardado ?? '');
  };

  return (
    <Fila
      prueba="exclusiones"
      titulo={t('No copiar nunca')}
      explicacion={t('Separado por comas. * vale por cualquier texto.')}
      control={<Enlace onClick={irARozovaz}>{t('Ir a RozoVaz')}</Enlace>}
    >
      <input
        type="text"
        value={texto}
        spellCheck={false}
        aria-label={t('No copiar nunca')}
        aria-invalid={mensaje !== ''}
        placeholder="*.bak, Screenshots, *.mp4"
        onChange={(ev) => setTexto(ev.target.value)}
        onBlur={() => void dejar()}
        onKeyDown={(ev) => {
          if (ev.key === 'Enter') ev.currentTarget.blur();
        }}
        className="mt-2 w-full rounded-lg border border-white/10 bg-black/20 px-3 py-1.5 font-mono text-sm outline-none focus:border-white/30"
      />
      {mensaje && (
        <div className="mt-1 text-xs text-[#ff4d5e]" role="alert">
          {mensaje}
        </div>
      )}
    </Fila>
  );
}
