// The "HUD" tab: which lines the HUD shows and with which data, its look, where and when it shows, a preview
// fed by the live sample, trying it on screen, saving, named and earlier looks, and share codes.
import { ArrowDown, ArrowUp, X } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState, type CSSProperties } from 'react';

import { invocar } from '../api';
import type { AspectoHud, ElementoHud, EstadoHud } from '../api/tipos';
import type { JuegoDecorado } from '../biblioteca/listado';
import { aTraducir, t, useT } from '../i18n';
import Interruptor from '../rozovaz/Interruptor';
import { TarjetaSensores } from '../sensores/SensoresAvanzados';
import { avisar, avisarFallo, callarFallo, COLOR } from '../shell/avisos';
import { BotonFantasma } from '../widgets/Botones';
import { Acciones, Bloque, Deslizador, DialogoCodigo, DialogoGuardados, EleccionJuegos, Paleta, fondoDeVista } from './comun';
import { copiarTexto } from './portapapeles';
import {
  DATOS_LINEA,
  NOMBRE_LINEA,
  ayudasPilas,
  cambiarPila,
  filasPilas,
  olvidarPila,
  PLANTILLAS,
  esPlantilla,
  hayCambiosHud,
  leerAspecto,
  lineasVista,
  moverLinea,
  origenDato,
  periodoLectura,
  type EdicionHud,
  type Muestra,
} from './reglas_hud';

const COLOR_HUD = '#2ee6a0';

const ESQUINAS: [string, string][] = [
  ['arriba_izq', aTraducir('↖ Arriba izq.')],
  ['arriba_centro', aTraducir('↑ Arriba')],
  ['arriba_der', aTraducir('↗ Arriba der.')],
  ['abajo_izq', aTraducir('↙ Abajo izq.')],
  ['abajo_centro', aTraducir('↓ Abajo')],
  ['abajo_der', aTraducir('↘ Abajo der.')],
];
// DejaVu Sans, which the overlay and the preview both find on Linux, stands where Windows' Segoe UI stood.
const LETRAS = ['DejaVu Sans', 'Bahnschrift', 'Consolas', 'Arial'];
const MAS_LETRAS = ['Segoe UI Semibold', 'Segoe UI Black', 'Verdana', 'Tahoma', 'Trebuchet MS', 'Calibri', 'Cambria', 'Georgia', 'Impact', 'Franklin Gothic Medium', 'Lucida Console', 'Courier New'];
const RADIOS: [number, string][] = [
  [-1, aTraducir('Automáticas')],
  [0, aTraducir('Rectas')],
  [6, aTraducir('Poco redondas')],
  [12, aTraducir('Redondas')],
  [20, aTraducir('Muy redondas')],
];
const PERIODOS: [number, string][] = [
  [250, aTraducir('0,25 s')],
  [500, aTraducir('0,5 s')],
  [1000, aTraducir('1 s')],
  [2000, aTraducir('2 s')],
];

const leerEstado = (e: EstadoHud): EdicionHud => ({
  hud: leerAspecto(e.hud),
  activo: e.activo,
  juegos: e.juegos ?? null,
  siempre: e.siempre,
  pantalla: e.pantalla ?? '',
});

// The HUD as the overlay lays it out, at real size: the box in its corner, the lines in a grid or one row.
export function VistaHud({ hud, muestra, alto, imagenFondo }: { hud: AspectoHud; muestra: Muestra; alto?: number; imagenFondo?: string | null }) {
  const lineas = lineasVista(hud, muestra);
  const hueco = Math.round(hud.tam * 0.55);
  const fondo = hud.fondo > 0 ? `${hud.color_fondo}${Math.round((hud.fondo / 100) * 255).toString(16).padStart(2, '0')}` : 'transparent';
  const [v, h] = hud.posicion.split('_');
  const caja: CSSProperties = {
    position: 'absolute',
    [v === 'arriba' ? 'top' : 'bottom']: hud.margen_y,
    ...(h === 'centro' ? { left: '50%', transform: 'translateX(-50%)' } : { [h === 'izq' ? 'left' : 'right']: hud.margen_x }),
    padding: hueco,
    borderRadius: hud.radio >= 0 ? hud.radio : Math.max(3, hud.tam * 0.45),
    background: fondo,
    fontFamily: hud.fuente,
    fontSize: hud.tam,
    fontWeight: hud.negrita ? 700 : 400,
    lineHeight: 1.15,
    opacity: hud.opacidad_texto / 100,
    textShadow: hud.sombra ? '-1px -1px 0 #000, 1px -1px 0 #000, -1px 1px 0 #000, 1px 1px 0 #000' : undefined,
    whiteSpace: 'nowrap',
  };
  const conEtiquetas = lineas.some((l) => l.etiqueta);
  return (
    <div className="relative overflow-hidden rounded-lg bg-gradient-to-br from-[#1b2033] to-[#07080f]" style={{ height: alto ?? 260, ...fondoDeVista(imagenFondo) }} data-prueba="vista-hud">
      {lineas.length > 0 && (
        <div style={caja} data-posicion={hud.posicion}>
          {hud.horizontal ? (
            <div style={{ display: 'flex', gap: hueco * 2 }}>
              {lineas.map((l, i) => (
                <span key={i}>
                  {l.etiqueta && <span style={{ color: l.color }}>{l.etiqueta} </span>}
                  <span style={{ color: hud.color_valor }}>{l.valores}</span>
                </span>
              ))}
            </div>
          ) : (
            <div style={{ display: 'grid', gridTemplateColumns: conEtiquetas ? 'auto auto' : 'auto', columnGap: hueco, rowGap: hud.tam * 0.15 }}>
              {lineas.map((l, i) => (
                <div key={i} style={{ display: 'contents' }}>
                  {conEtiquetas && <span style={{ color: l.color }}>{l.etiqueta}</span>}
                  <span style={{ color: hud.color_valor }}>{l.valores}</span>
                </div>
              ))}
            </div>
          )}
        </div>
      )}
    </div>
  );
}

function FilaLinea({
  e,
  i,
  total,
  muestra,
  alCambiar,
  alMover,
}: {
  e: ElementoHud;
  i: number;
  total: number;
  muestra: Muestra | null;
  alCambiar(e: ElementoHud): void;
  alMover(paso: -1 | 1): void;
}) {
  const datos = DATOS_LINEA[e.id] ?? [];
  return (
    <li className="flex flex-col gap-2 rounded-lg bg-white/5 p-2" style={{ opacity: e.activo ? 1 : 0.55 }} data-linea={e.id}>
      <div className="flex items-center gap-2">
        <button type="button" disabled={i === 0} aria-label={t('Subir')} onClick={() => alMover(-1)}>
          <ArrowUp size={14} />
        </button>
        <button type="button" disabled={i === total - 1} aria-label={t('Bajar')} onClick={() => alMover(1)}>
          <ArrowDown size={14} />
        </button>
        <Interruptor pequeno activo={e.activo} color={e.color} etiqueta={t(NOMBRE_LINEA[e.id] ?? e.id)} alCambiar={(activo) => alCambiar({ ...e, activo })} />
        <span className="w-40 text-sm">{t(NOMBRE_LINEA[e.id] ?? e.id)}</span>
        {e.id !== 'bateria' && (
          <input
            value={e.etiqueta}
            maxLength={8}
            placeholder={t('Sin nombre')}
            title={t('Lo que se ve delante de los datos')}
            aria-label={t('Lo que se ve delante de los datos')}
            onChange={(ev) => alCambiar({ ...e, etiqueta: ev.target.value.slice(0, 8) })}
            className="w-24 rounded bg-[#0c0f1c] px-2 py-1 text-sm"
          />
        )}
        <input type="color" title={t('Color de la etiqueta')} aria-label={t('Color de la etiqueta')} value={e.color} onChange={(ev) => alCambiar({ ...e, color: ev.target.value })} />
      </div>
      {datos.length > 0 && (
        <div className="flex flex-wrap gap-1">
          {datos.map(([dato, etiqueta, hw]) => {
            const puesto = e.datos.includes(dato);
            return (
              <button
                key={dato}
                type="button"
                aria-pressed={puesto}
                title={e.id === 'replay' ? undefined : origenDato(e.id, dato, muestra)}
                onClick={() => alCambiar({ ...e, datos: puesto ? e.datos.filter((d) => d !== dato) : [...e.datos, dato] })}
                className="rounded-full border px-2 py-0.5 text-xs"
                style={{ borderColor: puesto ? e.color : '#ffffff22', color: puesto ? e.color : '#8a93b2' }}
              >
                {t(etiqueta)}
                {hw && (
                  <span className="ml-1 rounded bg-white/10 px-1 text-[10px]" title={t('Este dato viene de HWiNFO')}>
                    HW
                  </span>
                )}
              </button>
            );
          })}
        </div>
      )}
    </li>
  );
}

// The battery devices under the battery line: a switch and a name each, the absent ones with a way to forget them.
function Pilas({ hud, muestra, alCambiar }: { hud: AspectoHud; muestra: Muestra | null; alCambiar(b: AspectoHud['baterias']): void }) {
  const filas = filasPilas(hud, muestra);
  const ayudas = ayudasPilas(muestra);
  const copiarRegistro = () =>
    invocar('bateria_registro').then((texto) => {
      if (!texto.trim()) {
        avisar(t('Todavía no hay nada apuntado: espera unos segundos y vuelve a pulsar'), COLOR.aviso);
        return;
      }
      return copiarTexto(texto).then(() => avisar(t('Registro copiado: pégalo en un mensaje'), COLOR.exito));
    }, avisarFallo);
  return (
    <div className="ml-8 flex flex-col gap-2 text-sm" data-prueba="pilas">
      {filas.length === 0 && <p className="text-xs text-[#8a93b2]">{t('Buscando aparatos con batería… (tarda unos segundos)')}</p>}
      {filas.map((f) => (
        <div key={f.id} className="flex flex-col gap-1">
          <div className="flex items-center gap-2">
            <Interruptor pequeno activo={f.activo} etiqueta={f.etiqueta || f.id} color={COLOR_HUD} alCambiar={(activo) => alCambiar(cambiarPila(hud, f.id, { activo }))} />
            <input
              value={f.nombre}
              maxLength={16}
              placeholder={f.etiqueta || t('Sin nombre')}
              title={t('El nombre que se ve en el HUD')}
              aria-label={t('El nombre que se ve en el HUD')}
              onChange={(e) => alCambiar(cambiarPila(hud, f.id, { nombre: e.target.value }))}
              className="w-32 rounded bg-[#0c0f1c] px-2 py-1"
            />
            <span className="text-xs text-[#8a93b2]">{f.estado}</span>
            {!f.presente && (
              <button type="button" title={t('Olvidar este aparato')} aria-label={t('Olvidar este aparato')} onClick={() => alCambiar(olvidarPila(hud, f.id))}>
                <X size={14} />
              </button>
            )}
          </div>
          {f.aviso && <p className="text-xs text-[#ffd23f]">{f.aviso}</p>}
        </div>
      ))}
      {ayudas.length > 0 && (
        <div className="rounded border border-[#ffd23f]/40 bg-[#ffd23f]/10 p-2 text-xs text-[#ffd23f]">
          {ayudas.map((texto) => (
            <p key={texto} className="mb-1">
              {t(texto)}
            </p>
          ))}
          <BotonFantasma onClick={() => void copiarRegistro()}>{t('Copiar registro')}</BotonFantasma>
        </div>
      )}
      <p className="text-xs text-[#8a93b2]">
        {t('Bluetooth (lo que enseña Windows), mandos de Xbox (adaptador o Bluetooth), PlayStation y Switch (también 8BitDo), cascos Corsair (VOID, HS70), SteelSeries Arctis, HyperX Cloud y Logitech G, ratones y teclados Razer y Logitech, y ratones VXE, ATK y Pulsar. Si a un aparato le queda 15 % o menos, sale en rojo. MIC OFF: micro levantado (silenciado).')}
      </p>
      <div>
        <BotonFantasma onClick={() => void copiarRegistro()}>{t('Copiar registro')}</BotonFantasma>
      </div>
    </div>
  );
}

export default function EditorHud({
  biblioteca,
  registrar,
  activa,
}: {
  biblioteca: readonly JuegoDecorado[];
  registrar(guardar: (() => Promise<boolean>) | null): void;
  // The sample and the outputs are read only while the tab is shown.
  activa: boolean;
}) {
  useT();
  const [guardado, setGuardado] = useState<EstadoHud | null>(null);
  const [edicion, setEdicion] = useState<EdicionHud | null>(null);
  const [fps, setFps] = useState<{ activado?: boolean; permiso?: boolean } | null>(null);
  const [pantallas, setPantallas] = useState<[string, string][]>([]);
  const [muestra, setMuestra] = useState<Muestra | null>(null);
  const [probando, setProbando] = useState(false);
  const [dialogo, setDialogo] = useState<'guardados' | 'anteriores' | 'importar' | null>(null);

  useEffect(() => {
    invocar('hud_estado')
      .then((e) => {
        setGuardado(e);
        setEdicion(leerEstado(e));
      })
      .catch(callarFallo('hud_estado'));
    invocar('fps_estado')
      .then((f) => setFps(f as { activado?: boolean; permiso?: boolean }))
      .catch(callarFallo('fps_estado'));
  }, []);
  useEffect(() => {
    if (activa) invocar('hud_pantallas').then(setPantallas).catch(callarFallo('hud_pantallas'));
  }, [activa]);

  // The sample, while the tab is shown and the page is not hidden.
  const periodo = edicion ? periodoLectura(edicion.hud) : 1000;
  useEffect(() => {
    if (!activa) return;
    let vivo = true;
    const leer = () => {
      if (document.hidden) return;
      invocar('hud_lectura')
        .then((m) => vivo && setMuestra((m as Muestra) ?? null))
        .catch(callarFallo('hud_lectura'));
    };
    leer();
    const id = window.setInterval(leer, periodo);
    return () => {
      vivo = false;
      window.clearInterval(id);
    };
  }, [periodo, activa]);

  // Trying it on screen: every change goes to the overlay; leaving takes it away.
  useEffect(() => {
    // A session that cannot draw the overlays says why: the button goes back, the message is shown once.
    if (probando && edicion)
      invocar('hud_probar', { hud: edicion.hud }).catch((e: unknown) => {
        setProbando(false);
        avisarFallo(e);
      });
  }, [probando, edicion]);
  useEffect(() => () => void invocar('hud_probar', { hud: null }).catch(callarFallo('hud_probar')), []);

  const guardar = useCallback(async (): Promise<boolean> => {
    if (!edicion) return false;
    try {
      const e = await invocar('hud_guardar', { ...edicion });
      setGuardado(e);
      setEdicion(leerEstado(e));
      avisar(e.activo ? t('HUD guardado: saldrá al jugar') : t('HUD guardado (desactivado)'), COLOR.exito);
      return true;
    } catch (err) {
      avisarFallo(err);
      return false;
    }
  }, [edicion]);

  const cambiado = Boolean(guardado && edicion && hayCambiosHud(guardado, edicion));
  const guardarRef = useRef(guardar);
  guardarRef.current = guardar;
  useEffect(() => {
    registrar(cambiado ? () => guardarRef.current() : null);
  }, [cambiado, registrar]);
  useEffect(() => () => registrar(null), [registrar]);

  const hwSinPrograma = useMemo(() => {
    if (!edicion) return false;
    const programas = Array.isArray(muestra?.programas) ? (muestra!.programas as string[]) : [];
    if (programas.length) return false;
    return edicion.hud.elementos.some((e) => e.activo && e.datos.some((d) => DATOS_LINEA[e.id]?.find(([x]) => x === d)?.[2]));
  }, [edicion, muestra]);

  if (!edicion || !guardado) return <div className="p-6 text-sm text-[#8a93b2]">{t('Cargando…')}</div>;
  const hud = edicion.hud;
  const poner = (cambio: Partial<AspectoHud>) => setEdicion({ ...edicion, hud: { ...hud, ...cambio } });
  const ponerLinea = (i: number, e: ElementoHud) => poner({ elementos: hud.elementos.map((x, j) => (j === i ? e : x)) });
  const alEstado = (e: EstadoHud) => setGuardado(e);
  const conEstado = (p: Promise<EstadoHud>) =>
    p.then(
      (e) => {
        alEstado(e);
        return true;
      },
      (err) => {
        avisarFallo(err);
        return false;
      },
    );
  const fpsEncendido = hud.elementos.some((e) => e.id === 'fps' && e.activo);
  const programas = Array.isArray(muestra?.programas) ? (muestra!.programas as string[]) : [];
  const pantallaGuardadaFalta = edicion.pantalla !== '' && !pantallas.some(([id]) => id === edicion.pantalla);

  return (
    <div className="grid grid-cols-1 gap-4 xl:grid-cols-[minmax(0,1fr)_minmax(0,1fr)]" data-pestana="hud">
      <div className="flex flex-col gap-4">
        <Bloque titulo={t('Dónde sale')}>
          <div className="flex items-center gap-3">
            <Interruptor activo={edicion.activo} etiqueta={t('Mostrar el HUD al jugar')} color={COLOR_HUD} alCambiar={(activo) => setEdicion({ ...edicion, activo })} />
            <div>
              <div className="text-sm font-medium">{t('Mostrar el HUD al jugar')}</div>
              <div className="text-xs text-[#8a93b2]">
                {t('Sale encima del juego cuando está en pantalla completa o ventana sin bordes. Ctrl+Alt+H lo esconde y lo vuelve a enseñar.')}
              </div>
            </div>
          </div>
          <EleccionJuegos juegos={edicion.juegos} biblioteca={biblioteca} titulo={t('¿En qué juegos sale el HUD?')} color={COLOR_HUD} alCambiar={(juegos) => setEdicion({ ...edicion, juegos })} />
          <div className="flex items-center gap-3">
            <Interruptor activo={edicion.siempre} etiqueta={t('Siempre en pantalla')} color={COLOR_HUD} alCambiar={(siempre) => setEdicion({ ...edicion, siempre })} />
            <div>
              <div className="text-sm font-medium">{t('Siempre en pantalla')}</div>
              <div className="text-xs text-[#8a93b2]">{t('También en el escritorio y con el juego en ventana, no solo al jugar.')}</div>
            </div>
          </div>
          {(pantallas.length > 1 || pantallaGuardadaFalta) && (
            <label className="flex items-center gap-2 text-sm">
              {t('Pantalla:')}
              <select value={edicion.pantalla} onChange={(e) => setEdicion({ ...edicion, pantalla: e.target.value })} className="rounded bg-[#0c0f1c] px-2 py-1">
                {pantallaGuardadaFalta && <option value={edicion.pantalla}>{edicion.pantalla}</option>}
                <option value="">{t('La del juego o la ventana activa')}</option>
                {pantallas.map(([id, etiqueta]) => (
                  <option key={id} value={id}>
                    {etiqueta}
                  </option>
                ))}
              </select>
            </label>
          )}
        </Bloque>

        <Bloque titulo={t('Líneas')}>
          <ul className="flex flex-col gap-2">
            {hud.elementos.map((e, i) => (
              <div key={e.id} className="contents">
              <FilaLinea
                key={e.id}
                e={e}
                i={i}
                total={hud.elementos.length}
                muestra={muestra}
                alCambiar={(x) => ponerLinea(i, x)}
                alMover={(paso) => {
                  const r = moverLinea(hud.elementos, i, paso);
                  if (r) poner({ elementos: r });
                }}
              />
              {e.id === 'bateria' && e.activo && <Pilas hud={hud} muestra={muestra} alCambiar={(baterias) => poner({ baterias })} />}
              </div>
            ))}
          </ul>
          {fpsEncendido && fps && (!fps.activado || !fps.permiso) && (
            <p className="text-xs text-[#ffd23f]">{t('Para ver los FPS hay que activar la medición de FPS en Opciones → Tu PC (si no, sale «—»).')}</p>
          )}
          {hwSinPrograma ? (
            <p className="rounded border border-[#ffd23f]/40 bg-[#ffd23f]/10 p-2 text-xs text-[#ffd23f]">
              {t('Los datos marcados con HW necesitan los sensores avanzados (abajo) o un programa de sensores abierto, y ahora no hay ninguno.')}
            </p>
          ) : (
            <p className="text-xs text-[#8a93b2]">
              {t('Los datos marcados con HW se leen de los sensores avanzados (el servicio zidivur-sensores); el resto los da Linux (/sys y /proc). Pasa el ratón por un dato para ver de dónde sale.')}
              {programas.length > 0 && ` ${t('Abiertos ahora:')} ${programas.join(', ')}`}
            </p>
          )}
          {hud.elementos.some((e) => e.id === 'portatil' && e.activo) && muestra && !muestra.bateria_equipo && (
            <p className="text-xs text-[#8a93b2]">{t('Este equipo no tiene batería: la línea no saldrá (en un portátil o una Steam Deck, sí).')}</p>
          )}
          {hud.elementos.some((e) => e.id === 'replay' && e.activo) && (
            <p className="text-xs text-[#8a93b2]">{t('Solo sale mientras grabas y unos segundos al guardar un clip. Si no usas el HUD, sale arriba en el centro.')}</p>
          )}
        </Bloque>
        <TarjetaSensores />
      </div>

      <div className="flex flex-col gap-4">
        <Bloque titulo={t('Vista previa (datos de ahora)')}>
          <VistaHud hud={hud} muestra={muestra ?? {}} imagenFondo={biblioteca.find((j) => j.fondo)?.fondo} />
          <p className="text-xs text-[#8a93b2]">{t('A tamaño real; la pantalla de verdad es más grande, así que la esquina queda más lejos.')}</p>
          <Acciones
            color={COLOR_HUD}
            probando={probando}
            alProbar={() => {
              if (probando) invocar('hud_probar', { hud: null }).catch(callarFallo('hud_probar'));
              setProbando(!probando);
            }}
            cambiado={cambiado}
            alGuardar={() => void guardar()}
            mios={t('Mis HUD ({n})', { n: guardado.guardados.length })}
            anteriores={guardado.anteriores.length}
            alAbrir={(cual) => setDialogo(cual === 'mios' ? 'guardados' : cual)}
            exportar={() => invocar('hud_exportar', { hud })}
          />
        </Bloque>

        <Bloque titulo={t('Aspecto')}>
          <div className="flex flex-wrap gap-1" role="group" aria-label={t('Esquina')}>
            {ESQUINAS.map(([id, etiqueta]) => (
              <BotonFantasma key={id} color={hud.posicion === id ? COLOR_HUD : undefined} aria-pressed={hud.posicion === id} onClick={() => poner({ posicion: id })}>
                {t(etiqueta)}
              </BotonFantasma>
            ))}
          </div>
          <Deslizador etiqueta={t('Margen lateral')} valor={hud.margen_x} min={0} max={400} alCambiar={(margen_x) => poner({ margen_x })} />
          <Deslizador etiqueta={t('Margen vertical')} valor={hud.margen_y} min={0} max={400} alCambiar={(margen_y) => poner({ margen_y })} />
          <div className="flex gap-1" role="group" aria-label={t('Forma')}>
            <BotonFantasma color={!hud.horizontal ? COLOR_HUD : undefined} aria-pressed={!hud.horizontal} onClick={() => poner({ horizontal: false })}>
              {t('Una línea por dato')}
            </BotonFantasma>
            <BotonFantasma color={hud.horizontal ? COLOR_HUD : undefined} aria-pressed={hud.horizontal} onClick={() => poner({ horizontal: true })}>
              {t('Todo en una línea')}
            </BotonFantasma>
          </div>
          <Deslizador etiqueta={t('Tamaño letra')} valor={hud.tam} min={8} max={48} alCambiar={(tam) => poner({ tam })} />
          <label className="flex items-center gap-2 text-sm">
            {t('Letra')}
            <select value={hud.fuente} onChange={(e) => poner({ fuente: e.target.value })} className="rounded bg-[#0c0f1c] px-2 py-1">
              {/* The extra fonts have a control of their own ("Más letras"); a font from there, or one only a file names,
                  still shows here as the one in use. */}
              {[...LETRAS, ...(LETRAS.includes(hud.fuente) ? [] : [hud.fuente])].map((f) => (
                <option key={f} value={f} style={{ fontFamily: f }}>
                  {f}
                </option>
              ))}
            </select>
            <Interruptor pequeno activo={hud.negrita} etiqueta={t('Negrita')} color={COLOR_HUD} alCambiar={(negrita) => poner({ negrita })} />
            {t('Negrita')}
          </label>
          <Paleta etiqueta={t('Color datos')} valor={hud.color_valor} alCambiar={(color_valor) => poner({ color_valor })} />
          <Deslizador etiqueta={t('Fondo')} valor={hud.fondo} min={0} max={100} unidad="%" alCambiar={(fondo) => poner({ fondo })} />
          {hud.fondo > 0 && <Paleta etiqueta={t('Color fondo')} primeros={['#07080f', '#000000']} valor={hud.color_fondo} alCambiar={(color_fondo) => poner({ color_fondo })} />}
          <label className="flex items-center gap-2 text-sm">
            <Interruptor pequeno activo={hud.sombra} etiqueta={t('Borde letras')} color={COLOR_HUD} alCambiar={(sombra) => poner({ sombra })} />
            {t('Borde letras')}
          </label>
          <label className="flex items-center gap-2 text-sm">
            <Interruptor pequeno activo={hud.ocultar_sin_datos} etiqueta={t('Ocultar líneas sin datos')} color={COLOR_HUD} alCambiar={(ocultar_sin_datos) => poner({ ocultar_sin_datos })} />
            {t('Ocultar líneas sin datos')}
          </label>
          <div className="flex items-center gap-1 text-sm" role="group" aria-label={t('Actualizar cada')}>
            <span className="mr-2">{t('Actualizar cada')}</span>
            {PERIODOS.map(([ms, etiqueta]) => (
              <BotonFantasma key={ms} color={hud.intervalo_ms === ms ? COLOR_HUD : undefined} aria-pressed={hud.intervalo_ms === ms} onClick={() => poner({ intervalo_ms: ms })}>
                {t(etiqueta)}
              </BotonFantasma>
            ))}
          </div>
        </Bloque>

        <Bloque titulo={t('Estilos')}>
          <div className="flex flex-wrap gap-1" role="group" aria-label={t('Plantillas')}>
            {PLANTILLAS.map((p) => (
              <BotonFantasma key={p.nombre} color={esPlantilla(hud, p.claves) ? COLOR_HUD : undefined} aria-pressed={esPlantilla(hud, p.claves)} onClick={() => poner(p.claves)}>
                {t(p.nombre)}
              </BotonFantasma>
            ))}
          </div>
          <div className="flex flex-wrap gap-1" role="group" aria-label={t('Esquinas')}>
            {RADIOS.map(([r, etiqueta]) => (
              <BotonFantasma key={r} color={hud.radio === r ? COLOR_HUD : undefined} aria-pressed={hud.radio === r} onClick={() => poner({ radio: r })}>
                {t(etiqueta)}
              </BotonFantasma>
            ))}
          </div>
          <label className="flex items-center gap-2 text-sm">
            {t('Más letras')}
            <select
              aria-label={t('Más letras')}
              value={MAS_LETRAS.includes(hud.fuente) ? hud.fuente : ''}
              onChange={(e) => e.target.value && poner({ fuente: e.target.value })}
              className="rounded bg-[#0c0f1c] px-2 py-1"
            >
              <option value="">{t('Elegir…')}</option>
              {MAS_LETRAS.map((f) => (
                <option key={f} value={f} style={{ fontFamily: f }}>
                  {f}
                </option>
              ))}
            </select>
          </label>
          <Deslizador etiqueta={t('Opacidad letras')} valor={hud.opacidad_texto} min={10} max={100} unidad="%" alCambiar={(opacidad_texto) => poner({ opacidad_texto })} />
        </Bloque>
        <p className="text-xs text-[#8a93b2]">
          {t('Como la mirilla, no se mete dentro del juego: no da problemas con los anti-trampas. Las lecturas solo se hacen mientras se ve. No se ve en pantalla completa exclusiva.')}
        </p>
      </div>

      {(dialogo === 'guardados' || dialogo === 'anteriores') && (
        <DialogoGuardados
          titulo={dialogo === 'guardados' ? t('Mis HUD') : t('HUD anteriores')}
          subtitulo={
            dialogo === 'guardados'
              ? t('Guarda el actual con un nombre para volver a él cuando quieras.')
              : t('Cada vez que guardas uno distinto, el de antes se queda aquí (los 20 últimos).')
          }
          vacio={dialogo === 'guardados' ? t('Todavía no has guardado ninguno.') : t('Aún no hay anteriores: aparecen al guardar un HUD distinto.')}
          entradas={(dialogo === 'guardados' ? guardado.guardados : guardado.anteriores).map((g) => ({ nombre: g.nombre, fecha: g.fecha, estilo: g.hud }))}
          nombrePorDefecto={() => 'HUD'}
          vista={(h) => <VistaHud hud={{ ...leerAspecto(h), posicion: 'arriba_izq', margen_x: 8, margen_y: 8 }} muestra={muestra ?? {}} alto={130} />}
          color={COLOR_HUD}
          guardarActual={dialogo === 'guardados' ? (nombre) => conEstado(invocar('hud_guardar_nombre', { nombre, hud })) : undefined}
          marcadorNombre={t('Nombre (p. ej. «Competitivo»)')}
          textoGuardar={t('Guardar el actual')}
          alUsar={(h) => {
            setEdicion({ ...edicion, hud: leerAspecto(h) });
            setDialogo(null);
          }}
          alBorrar={(indice) => void conEstado(invocar('hud_borrar', { lista: dialogo, indice }))}
          alRenombrar={(indice, nombre) => void conEstado(invocar('hud_renombrar', { lista: dialogo, indice, nombre }))}
          alCerrar={() => setDialogo(null)}
        />
      )}
      {dialogo === 'importar' && (
        <DialogoCodigo
          titulo={t('Importar código de HUD')}
          subtitulo={t('Pega el código que te han pasado (empieza por CRVN-HUD-).')}
          marcador="CRVN-HUD-…"
          color={COLOR_HUD}
          alCerrar={() => setDialogo(null)}
          cargar={(codigo) =>
            invocar('hud_importar', { codigo }).then(
              (h) => {
                setEdicion({ ...edicion, hud: leerAspecto(h) });
                avisar(t('HUD cargado: pulsa Guardar y aplicar para usarlo'), COLOR.exito);
                setDialogo(null);
                return true;
              },
              (err) => {
                avisarFallo(err);
                return false;
              },
            )
          }
        />
      )}
    </div>
  );
}
