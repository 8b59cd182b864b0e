// The "Mirilla" tab: the crosshair's shape, sizes, colours, outline and sub-pixel position, a magnified and a
// real-size preview drawn pixel for pixel, trying it on screen, saving, named and earlier crosshairs, and codes
// to exchange it with other users, CS2 and VALORANT.
import { ArrowDown, ArrowLeft, ArrowRight, ArrowUp, Crosshair } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

import { invocar } from '../api';
import type { EstadoMirilla, Mirilla } from '../api/tipos';
import type { JuegoDecorado } from '../biblioteca/listado';
import { aTraducir, t, useT } from '../i18n';
import Interruptor from '../rozovaz/Interruptor';
import { avisar, avisarFallo, callarFallo, COLOR } from '../shell/avisos';
import { BotonFantasma } from '../widgets/Botones';
import Dialogo from '../widgets/Dialogo';
import { Acciones, Bloque, Deslizador, fondoDeVista, DialogoCodigo, DialogoGuardados, EleccionJuegos, Paleta } from './comun';
import {
  altoFisico,
  codigoCs2,
  codigoValorant,
  dibujarMirilla,
  leerCodigoJuego,
  leerMirilla,
  mirillaDeCs2,
  mismaMirilla,
  rasterizar,
  type AvisoJuego,
  type PixelMirilla,
} from './mirilla_juegos';
import { copiarTexto } from './portapapeles';

export const COLOR_MIRILLA = '#ff3b3b';

const FORMAS: [string, string][] = [
  ['cruz', aTraducir('Cruz')],
  ['t', 'T'],
  ['punto', aTraducir('Punto')],
  ['circulo', aTraducir('Círculo')],
];

const proporcion = () => window.devicePixelRatio || 1;
const altoPantalla = () => altoFisico(window.screen.height, proporcion());
const anchoPantalla = () => altoFisico(window.screen.width, proporcion());
const decima = (v: number) => Math.round(v * 10) / 10;

// A crosshair on a canvas of device pixels: `escala` screen pixels per crosshair pixel.
export function LienzoMirilla({
  mirilla,
  ancho,
  alto,
  escala,
  rejilla = false,
  pixeles,
}: {
  mirilla: Mirilla;
  ancho: number;
  alto: number;
  escala: number;
  rejilla?: boolean;
  // The style's pixels when the caller has them already (both previews draw the same).
  pixeles?: PixelMirilla[];
}) {
  const ref = useRef<HTMLCanvasElement>(null);
  const dpr = proporcion();
  useEffect(() => {
    const lienzo = ref.current;
    const ctx = lienzo?.getContext('2d');
    if (!lienzo || !ctx) return;
    lienzo.width = Math.round(ancho * dpr);
    lienzo.height = Math.round(alto * dpr);
    ctx.imageSmoothingEnabled = false;
    dibujarMirilla(ctx, mirilla, Math.max(1, Math.round(escala * dpr)), pixeles);
  }, [mirilla, ancho, alto, escala, dpr, pixeles]);
  const k = Math.max(1, Math.round(escala * dpr)) / dpr;
  return (
    <canvas
      ref={ref}
      style={{
        width: ancho,
        height: alto,
        imageRendering: 'pixelated',
        backgroundImage: rejilla ? 'linear-gradient(#ffffff10 1px, transparent 1px), linear-gradient(90deg, #ffffff10 1px, transparent 1px)' : undefined,
        backgroundSize: rejilla ? `${k}px ${k}px` : undefined,
      }}
    />
  );
}

const nombreForma = (m: Mirilla) => t(FORMAS.find(([f]) => f === m.forma)?.[1] ?? aTraducir('Mirilla'));

const AVISOS: Record<AvisoJuego, string> = {
  circulo: aTraducir('el círculo va como cruz'),
  t: aTraducir('la T va como cruz'),
  posicion: aTraducir('el juego la pone en el centro'),
};

export default function EditorMirilla({
  biblioteca,
  registrar,
  entregada,
  alTomar,
  probarEnAim,
}: {
  biblioteca: readonly JuegoDecorado[];
  registrar(guardar: (() => Promise<boolean>) | null): void;
  // A crosshair the shell hands over, loaded unsaved once the state has arrived.
  entregada?: Mirilla | null;
  alTomar?: () => void;
  // Hands the edited crosshair to AimQor's check, when the shell offers it.
  probarEnAim?: (mirilla: Mirilla) => void;
}) {
  useT();
  const [guardado, setGuardado] = useState<EstadoMirilla | null>(null);
  const [mirilla, setMirilla] = useState<Mirilla | null>(null);
  const [activa, setActiva] = useState(false);
  const [juegos, setJuegos] = useState<string[] | null>(null);
  const [paso, setPaso] = useState(1);
  const [grosorCs2, setGrosorCs2] = useState<number | null>(null);
  const [probando, setProbando] = useState(false);
  const [dialogo, setDialogo] = useState<'guardadas' | 'anteriores' | 'importar' | 'copiar' | null>(null);

  useEffect(() => {
    invocar('mirilla_de_cs2')
      .then((c) => {
        if (!c || !Object.keys(c).length) return;
        const m = mirillaDeCs2(c, altoPantalla());
        if (m.forma !== 'punto') setGrosorCs2(m.grosor);
      })
      .catch(callarFallo('mirilla_de_cs2'));
    invocar('mirilla_estado')
      .then((e) => {
        setGuardado(e);
        setMirilla(leerMirilla(e.mirilla));
        setActiva(e.activa);
        setJuegos(e.juegos ?? null);
      })
      .catch(callarFallo('mirilla_estado'));
  }, []);

  // A crosshair handed over by the shell replaces the edited one, unsaved, once the stored one is known.
  const tomada = useRef<Mirilla | null>(null);
  useEffect(() => {
    if (guardado && entregada && tomada.current !== entregada) {
      tomada.current = entregada;
      setMirilla(leerMirilla(entregada));
      alTomar?.();
    }
  }, [guardado, entregada, alTomar]);

  useEffect(() => {
    // A session that cannot draw the overlays says why: the button goes back, the message is shown once.
    if (probando && mirilla)
      invocar('mirilla_probar', { mirilla }).catch((e: unknown) => {
        setProbando(false);
        avisarFallo(e);
      });
  }, [probando, mirilla]);
  useEffect(() => () => void invocar('mirilla_probar', { mirilla: null }).catch(callarFallo('mirilla_probar')), []);

  const guardar = useCallback(async (): Promise<boolean> => {
    if (!mirilla) return false;
    try {
      const e = await invocar('mirilla_guardar', { mirilla, activa, juegos });
      setGuardado(e);
      setMirilla(leerMirilla(e.mirilla));
      setActiva(e.activa);
      setJuegos(e.juegos ?? null);
      avisar(e.activa ? t('Mirilla guardada: saldrá al jugar') : t('Mirilla guardada (desactivada)'), COLOR.exito);
      return true;
    } catch (err) {
      avisarFallo(err);
      return false;
    }
  }, [mirilla, activa, juegos]);

  const cambiado = Boolean(
    guardado &&
      mirilla &&
      (!mismaMirilla(leerMirilla(guardado.mirilla), mirilla) ||
        guardado.activa !== activa ||
        JSON.stringify(guardado.juegos ?? null) !== JSON.stringify(juegos)),
  );
  const guardarRef = useRef(guardar);
  guardarRef.current = guardar;
  const pixeles = useMemo(() => (mirilla ? rasterizar(mirilla) : []), [mirilla]);
  useEffect(() => {
    registrar(cambiado ? () => guardarRef.current() : null);
  }, [cambiado, registrar]);
  useEffect(() => () => registrar(null), [registrar]);

  if (!mirilla || !guardado) return <div className="p-6 text-sm text-[#8a93b2]">{t('Cargando…')}</div>;
  const m = mirilla;
  const poner = (cambio: Partial<Mirilla>) => setMirilla({ ...m, ...cambio });
  const mover = (x: number, y: number) => poner({ dx: decima(m.dx + x), dy: decima(m.dy + y) });
  // A crosshair from a list or a code takes the place of the style, at the current position.
  const cargar = (nueva: Mirilla) => {
    setMirilla({ ...leerMirilla(nueva), dx: m.dx, dy: m.dy });
    setDialogo(null);
  };
  const conEstado = (p: Promise<EstadoMirilla>) =>
    p.then(
      (e) => {
        setGuardado(e);
        return true;
      },
      (err) => {
        avisarFallo(err);
        return false;
      },
    );

  const par = anchoPantalla() % 2 === 0 && altoPantalla() % 2 === 0;
  const grosor = m.forma === 'punto' ? m.punto_tam : m.grosor;
  const consejoPropio = par && grosor % 2 === 1;
  const consejoCs2 = par && grosorCs2 !== null && grosorCs2 % 2 === 1;
  const conLineas = m.forma === 'cruz' || m.forma === 't';

  return (
    <div className="grid grid-cols-1 gap-4 xl:grid-cols-[minmax(0,1fr)_minmax(0,1fr)]" data-pestana="mirilla">
      <div className="flex flex-col gap-4">
        <Bloque titulo={t('Dónde sale')}>
          <div className="flex items-center gap-3">
            <Interruptor activo={activa} etiqueta={t('Mostrar la mirilla al jugar')} color={COLOR_MIRILLA} alCambiar={setActiva} />
            <div>
              <div className="text-sm font-medium">{t('Mostrar la mirilla al jugar')}</div>
              <div className="text-xs text-[#8a93b2]">
                {t('Sale encima del juego cuando está en pantalla completa o ventana sin bordes. Ctrl+Alt+X la esconde y la vuelve a enseñar.')}
              </div>
            </div>
          </div>
          <EleccionJuegos juegos={juegos} biblioteca={biblioteca} titulo={t('¿En qué juegos sale la mirilla?')} color={COLOR_MIRILLA} alCambiar={setJuegos} />
        </Bloque>
        <Bloque titulo={t('Forma')}>
          <div className="flex gap-1" role="group" aria-label={t('Forma')}>
            {FORMAS.map(([f, etiqueta]) => (
              <BotonFantasma key={f} color={m.forma === f ? COLOR_MIRILLA : undefined} aria-pressed={m.forma === f} onClick={() => poner({ forma: f })}>
                {t(etiqueta)}
              </BotonFantasma>
            ))}
          </div>
          {m.forma !== 'punto' && <Deslizador etiqueta={t('Grosor')} valor={m.grosor} min={1} max={10} alCambiar={(grosor) => poner({ grosor })} />}
          {conLineas && <Deslizador etiqueta={t('Largo')} valor={m.largo} min={1} max={40} alCambiar={(largo) => poner({ largo })} />}
          {conLineas && <Deslizador etiqueta={t('Separación')} valor={m.separacion} min={0} max={30} alCambiar={(separacion) => poner({ separacion })} />}
          {m.forma === 'circulo' && <Deslizador etiqueta={t('Radio')} valor={m.radio} min={2} max={60} alCambiar={(radio) => poner({ radio })} />}
          {m.forma !== 'punto' && (
            <label className="flex items-center gap-2 text-sm">
              <Interruptor pequeno activo={m.punto} etiqueta={t('Punto central')} color={COLOR_MIRILLA} alCambiar={(punto) => poner({ punto })} />
              {t('Punto central')}
            </label>
          )}
          {(m.punto || m.forma === 'punto') && (
            <Deslizador etiqueta={t('Tamaño punto')} valor={m.punto_tam} min={1} max={10} alCambiar={(punto_tam) => poner({ punto_tam })} />
          )}
          <Deslizador etiqueta={t('Opacidad')} valor={m.opacidad} min={10} max={100} unidad="%" alCambiar={(opacidad) => poner({ opacidad })} />
          {consejoPropio && (
            <p className="rounded border border-[#ffd23f]/40 bg-[#ffd23f]/10 p-2 text-xs text-[#ffd23f]" data-prueba="consejo-centro">
              {t('Tu pantalla no tiene un píxel justo en medio: con grosor impar ({n}), esta mirilla queda medio píxel abajo a la derecha, justo encima de las líneas de la mira de la AWP de CS2. Con grosor par (2, 4…) queda en el centro exacto.', { n: grosor })}
            </p>
          )}
          {consejoCs2 && (
            <p className="rounded border border-[#ffd23f]/40 bg-[#ffd23f]/10 p-2 text-xs text-[#ffd23f]">
              {t('Tu mirilla de CS2 tiene grosor {n}: CS2 la pone medio píxel arriba a la izquierda del centro, y en cambio la mira de la AWP medio píxel abajo a la derecha (1 píxel entre las dos). Con grosor 2 o 4 en los ajustes de mirilla de CS2 queda en el centro de verdad (comprobado en el juego).', { n: grosorCs2 })}
            </p>
          )}
        </Bloque>
        <Bloque titulo={t('Color')}>
          <Paleta etiqueta={t('Color')} valor={m.color} alCambiar={(color) => poner({ color })} />
          <Deslizador etiqueta={t('Contorno')} valor={m.contorno} min={0} max={3} alCambiar={(contorno) => poner({ contorno })} />
          {m.contorno > 0 && <Paleta etiqueta={t('Color del contorno')} primeros={['#000000']} valor={m.color_contorno} alCambiar={(color_contorno) => poner({ color_contorno })} />}
        </Bloque>
      </div>

      <div className="flex flex-col gap-4">
        <Bloque titulo={t('Vista previa')}>
          <div
            tabIndex={0}
            data-prueba="vista-mirilla"
            onPointerEnter={(e) => e.currentTarget.focus()}
            onKeyDown={(e) => {
              const d = e.shiftKey ? 10 : paso;
              const flechas: Record<string, [number, number]> = { ArrowLeft: [-d, 0], ArrowRight: [d, 0], ArrowUp: [0, -d], ArrowDown: [0, d] };
              const f = flechas[e.key];
              if (!f) return;
              e.preventDefault();
              mover(f[0], f[1]);
            }}
            className="flex flex-col items-center gap-2 outline-none"
          >
            <div className="rounded bg-[#07080f]">
              <LienzoMirilla mirilla={m} pixeles={pixeles} ancho={346} alto={190} escala={8} rejilla />
            </div>
            <div className="rounded bg-gradient-to-br from-[#1b2033] to-[#07080f]" style={fondoDeVista(biblioteca.find((j) => j.fondo)?.fondo)}>
              <LienzoMirilla mirilla={m} pixeles={pixeles} ancho={120} alto={80} escala={1} />
            </div>
          </div>
          <p className="text-xs text-[#8a93b2]">
            {t('Arriba, ampliada (cada cuadro es un píxel). Aquí, a tamaño real. Con el ratón encima, las flechas del teclado la mueven (Mayús: 10 px).')}
          </p>
        </Bloque>
        <Bloque titulo={t('Posición')}>
          <div className="flex items-center gap-4">
            <div className="grid grid-cols-3 gap-1">
              <span />
              <BotonFantasma aria-label={t('Arriba')} onClick={() => mover(0, -paso)}><ArrowUp size={14} /></BotonFantasma>
              <span />
              <BotonFantasma aria-label={t('Izquierda')} onClick={() => mover(-paso, 0)}><ArrowLeft size={14} /></BotonFantasma>
              <BotonFantasma title={t('Al centro')} aria-label={t('Al centro')} onClick={() => poner({ dx: 0, dy: 0 })}><Crosshair size={14} /></BotonFantasma>
              <BotonFantasma aria-label={t('Derecha')} onClick={() => mover(paso, 0)}><ArrowRight size={14} /></BotonFantasma>
              <span />
              <BotonFantasma aria-label={t('Abajo')} onClick={() => mover(0, paso)}><ArrowDown size={14} /></BotonFantasma>
              <span />
            </div>
            <div className="flex flex-col gap-2 text-sm">
              {(['dx', 'dy'] as const).map((k) => (
                <label key={k} className="flex items-center gap-2">
                  <span className="w-20">{k === 'dx' ? t('Horizontal') : t('Vertical')}</span>
                  <input
                    type="number"
                    step={0.1}
                    value={m[k]}
                    aria-label={k === 'dx' ? t('Horizontal') : t('Vertical')}
                    onChange={(e) => {
                      const v = Number(e.target.value);
                      if (Number.isFinite(v)) poner({ [k]: decima(v) });
                    }}
                    className="w-20 rounded bg-[#0c0f1c] px-2 py-1 text-right"
                  />
                  px
                </label>
              ))}
              <span className="text-xs text-[#8a93b2]">{m.dx === 0 && m.dy === 0 ? t('En el centro de la pantalla') : t('Desde el centro de la pantalla')}</span>
            </div>
          </div>
          <div className="flex items-center gap-1 text-sm" role="group" aria-label={t('Cada flecha mueve')}>
            <span className="mr-2">{t('Cada flecha mueve')}</span>
            {[1, 0.1].map((p) => (
              <BotonFantasma key={p} color={paso === p ? COLOR_MIRILLA : undefined} aria-pressed={paso === p} onClick={() => setPaso(p)}>
                {p === 1 ? t('1 px') : t('0,1 px')}
              </BotonFantasma>
            ))}
          </div>
          {(!Number.isInteger(m.dx) || !Number.isInteger(m.dy)) && (
            <p className="text-xs text-[#8a93b2]">
              {t('Con decimales la mirilla se reparte entre dos píxeles: queda en el punto exacto, pero un poco menos nítida (la pantalla no tiene medios píxeles).')}
            </p>
          )}
        </Bloque>
        <Acciones
          color={COLOR_MIRILLA}
          probando={probando}
          alProbar={() => {
            if (probando) invocar('mirilla_probar', { mirilla: null }).catch(callarFallo('mirilla_probar'));
            setProbando(!probando);
          }}
          cambiado={cambiado}
          alGuardar={() => void guardar()}
          mios={t('Mis mirillas ({n})', { n: guardado.guardadas.length })}
          anteriores={guardado.anteriores.length}
          alAbrir={(cual) => setDialogo(cual === 'mios' ? 'guardadas' : cual)}
          exportar={() => invocar('mirilla_exportar', { mirilla: m })}
        >
          <BotonFantasma onClick={() => setDialogo('copiar')}>{t('Copiar para CS2 o VALORANT')}</BotonFantasma>
          {probarEnAim && <BotonFantasma onClick={() => probarEnAim(m)}>{t('Probar en AimQor')}</BotonFantasma>}
        </Acciones>
        <p className="text-xs text-[#8a93b2]">
          {t('No se mete dentro del juego (por eso no da problemas con los anti-trampas), pero en torneos y algunas partidas competitivas las mirillas externas pueden estar prohibidas. No se ve en pantalla completa exclusiva.')}
        </p>
      </div>

      {(dialogo === 'guardadas' || dialogo === 'anteriores') && (
        <DialogoGuardados
          titulo={dialogo === 'guardadas' ? t('Mis mirillas') : t('Mirillas anteriores')}
          subtitulo={
            dialogo === 'guardadas'
              ? t('Guarda la actual con un nombre para volver a ella cuando quieras.')
              : t('Cada vez que guardas una distinta, la de antes se queda aquí (las 20 últimas).')
          }
          vacio={dialogo === 'guardadas' ? t('Todavía no has guardado ninguna.') : t('Aún no hay anteriores: aparecen al guardar una mirilla distinta.')}
          entradas={(dialogo === 'guardadas' ? guardado.guardadas : guardado.anteriores).map((g) => ({ nombre: g.nombre, fecha: g.fecha, estilo: g.mirilla }))}
          nombrePorDefecto={(x) => nombreForma(leerMirilla(x))}
          vista={(x) => <LienzoMirilla mirilla={{ ...leerMirilla(x), dx: 0, dy: 0 }} ancho={176} alto={96} escala={3} />}
          color={COLOR_MIRILLA}
          guardarActual={dialogo === 'guardadas' ? (nombre) => conEstado(invocar('mirilla_guardar_nombre', { nombre, mirilla: m })) : undefined}
          marcadorNombre={t('Nombre (p. ej. «Valorant verde»)')}
          textoGuardar={t('Guardar la actual')}
          alUsar={cargar}
          alBorrar={(indice) => void conEstado(invocar('mirilla_borrar', { lista: dialogo, indice }))}
          alRenombrar={(indice, nombre) => void conEstado(invocar('mirilla_renombrar', { lista: dialogo, indice, nombre }))}
          alCerrar={() => setDialogo(null)}
        />
      )}
      {dialogo === 'importar' && (
        <DialogoCodigo
          titulo={t('Importar código de mirilla')}
          subtitulo={t('Pega un código de ZidiVur (CRVN-MIRA-…), de CS2 (CSGO-… o CS…) o de VALORANT (0;P;…). Tu posición se mantiene.')}
          marcador="CRVN-MIRA-… · CSGO-… · 0;P;…"
          nota={t('Las de otros juegos quedan muy parecidas, pero no siempre idénticas al píxel: cada juego dibuja la suya a su manera.')}
          color={COLOR_MIRILLA}
          alCerrar={() => setDialogo(null)}
          extra={
            <BotonFantasma
              onClick={() =>
                invocar('mirilla_de_cs2').then((c) => {
                  if (!c || !Object.keys(c).length) {
                    avisar(t('No hay ninguna mirilla de CS2 en este PC'), COLOR.aviso);
                    return;
                  }
                  cargar(mirillaDeCs2(c, altoPantalla()));
                  avisar(t('Mirilla de {juego} cargada: pulsa Guardar y aplicar para usarla', { juego: 'CS2' }), COLOR.exito);
                }, avisarFallo)
              }
            >
              {t('Traer la de CS2 de este PC')}
            </BotonFantasma>
          }
          cargar={async (codigo) => {
            const deJuego = leerCodigoJuego(codigo, altoPantalla());
            if (deJuego) {
              cargar(deJuego.mirilla);
              avisar(t('Mirilla de {juego} cargada: pulsa Guardar y aplicar para usarla', { juego: deJuego.juego }), COLOR.exito);
              return true;
            }
            try {
              cargar(await invocar('mirilla_importar', { codigo }));
              avisar(t('Mirilla cargada: pulsa Guardar y aplicar para usarla'), COLOR.exito);
              return true;
            } catch (err) {
              avisarFallo(err);
              return false;
            }
          }}
        />
      )}
      {dialogo === 'copiar' && (
        <Dialogo
          alCerrar={() => setDialogo(null)}
          titulo={t('Copiar la mirilla para un juego')}
          subtitulo={t('Se copia su código al portapapeles. En el juego, impórtalo en los ajustes de la mirilla.')}
          color={COLOR_MIRILLA}
          ancho={520}
          prueba="copiar-juego"
        >
          <div className="flex flex-col gap-2">
            {(
              [
                ['CS2', t('Ajustes → Juego → Mirilla → Compartir o importar'), () => codigoCs2(m, altoPantalla())],
                ['VALORANT', t('Ajustes → Mirilla → Importar perfil'), () => codigoValorant(m)],
              ] as const
            ).map(([juego, donde, hacer]) => (
              <button
                key={juego}
                type="button"
                className="flex flex-col items-start rounded-lg bg-white/5 p-3 text-left hover:bg-white/10"
                onClick={() => {
                  const { codigo, avisos } = hacer();
                  copiarTexto(codigo).then(() => {
                    setDialogo(null);
                    const perdido = avisos.map((a) => t(AVISOS[a])).join(', ');
                    const texto = t('Código de {juego} copiado: pégalo en el juego', { juego });
                    avisar(perdido ? `${texto} (${perdido})` : texto, perdido ? COLOR.aviso : COLOR.exito);
                  }, avisarFallo);
                }}
              >
                <span className="font-semibold">{juego}</span>
                <span className="text-xs text-[#8a93b2]">{donde}</span>
              </button>
            ))}
            <p className="text-xs text-[#8a93b2]">{t('Queda muy parecida, pero no siempre idéntica al píxel: cada juego dibuja la suya a su manera.')}</p>
          </div>
        </Dialogo>
      )}
    </div>
  );
}
