// "Ajustes de grabación y clips": the rolling buffer's card, the keys, and every setting with its estimate.
import { FolderOpen, TriangleAlert, X } from 'lucide-react';
import { useEffect, useState, type ReactNode } from 'react';

import type { AjustesReplay, CalculoReplay, Tecla, VistaReplay } from '../api/tipos';
import type { JuegoDecorado } from '../biblioteca/listado';
import { t, useT } from '../i18n';
import Interruptor from '../rozovaz/Interruptor';
import { BotonFantasma, BotonNeon } from '../widgets/Botones';
import Dialogo from '../widgets/Dialogo';
import ListaJuegos from '../widgets/ListaJuegos';
import {
  COLOR,
  lineaCalculo,
  mbDeLongitud,
  mbpsDeCampo,
  mismaTecla,
  muchaMemoria,
  numeroEnUnidad,
  segundosDeCampo,
  textoDuracion,
  textoMb,
  unidadInicial,
  type Unidad,
} from './reglas';
import SelectorTecla from './SelectorTecla';

export interface PropsAjustes {
  estado: VistaReplay;
  ajustes: AjustesReplay;
  calculo: CalculoReplay;
  biblioteca: readonly JuegoDecorado[];
  cambiar(parcial: Partial<AjustesReplay>): void;
  ordenar(comando: 'replay_clip_ya' | 'replay_probar'): void;
  cambiarHud(datos: string[]): void;
  elegirCarpeta(): void;
  abrirCarpeta(): void;
  verClip(ruta: string): void;
}

function Bloque({ titulo, children }: { titulo: string; children: ReactNode }) {
  return (
    <section aria-label={titulo} className="rounded-xl border border-white/5 bg-[#0c0f1c]/70 p-4">
      <h3 className="mb-3 text-sm font-semibold tracking-wide text-[#e6e9f5]">{titulo}</h3>
      <div className="flex flex-col gap-4">{children}</div>
    </section>
  );
}

function Fila({ titulo, texto, children }: { titulo: string; texto?: ReactNode; children?: ReactNode }) {
  return (
    <div className="flex items-start justify-between gap-4">
      <div className="min-w-0">
        <p className="text-sm text-[#e6e9f5]">{titulo}</p>
        {texto && <p className="text-xs text-[#8a93b2]">{texto}</p>}
      </div>
      {children && <div className="shrink-0">{children}</div>}
    </div>
  );
}

function Opciones<T extends string>({
  etiqueta,
  valor,
  opciones,
  alCambiar,
}: {
  etiqueta: string;
  valor: T;
  opciones: readonly { id: T; texto: string; desactivada?: boolean }[];
  alCambiar(v: T): void;
}) {
  return (
    <div role="group" aria-label={etiqueta} className="flex flex-wrap gap-2">
      {opciones.map((o) => (
        <BotonFantasma
          key={o.id}
          color={valor === o.id ? COLOR : undefined}
          aria-pressed={valor === o.id}
          disabled={o.desactivada}
          onClick={() => alCambiar(o.id)}
        >
          {o.texto}
        </BotonFantasma>
      ))}
    </div>
  );
}

function Opcion({ titulo, etiqueta, texto, elegida, desactivada, alElegir }: {
  titulo: string;
  etiqueta?: string;
  texto: string;
  elegida: boolean;
  desactivada?: boolean;
  alElegir(): void;
}) {
  return (
    <button
      type="button"
      aria-pressed={elegida}
      disabled={desactivada}
      onClick={alElegir}
      className="flex-1 rounded-lg border p-3 text-left disabled:opacity-50"
      style={{ borderColor: elegida ? COLOR : 'rgb(255 255 255 / 8%)', background: elegida ? `${COLOR}14` : undefined }}
    >
      <span className="flex items-center gap-2 text-sm font-semibold text-[#e6e9f5]">
        {titulo}
        {etiqueta && <span className="rounded px-1.5 text-[10px] uppercase" style={{ background: `${COLOR}30`, color: COLOR }}>{etiqueta}</span>}
      </span>
      <span className="mt-1 block text-xs text-[#8a93b2]">{texto}</span>
    </button>
  );
}

// A clip length: a number with its unit; what is typed is stored once it reads.
export function CampoDuracion({ segundos, etiqueta, alCambiar }: { segundos: number; etiqueta: string; alCambiar(s: number): void }) {
  useT();
  const [unidad, setUnidad] = useState<Unidad>(() => unidadInicial(segundos));
  const [texto, setTexto] = useState(() => numeroEnUnidad(segundos, unidadInicial(segundos)));
  useEffect(() => {
    setTexto((actual) => (segundosDeCampo(actual, unidad) === segundos ? actual : numeroEnUnidad(segundos, unidad)));
  }, [segundos, unidad]);
  return (
    <div className="flex items-center gap-2">
      <input
        aria-label={etiqueta}
        value={texto}
        inputMode="decimal"
        onChange={(e) => {
          setTexto(e.target.value);
          const s = segundosDeCampo(e.target.value, unidad);
          if (s !== null) alCambiar(s);
        }}
        onBlur={() => setTexto(numeroEnUnidad(segundos, unidad))}
        className="w-20 rounded bg-[#0c0f1c] px-2 py-1 text-right"
      />
      <select
        aria-label={t('Unidad')}
        value={unidad}
        onChange={(e) => {
          const u = e.target.value as Unidad;
          setUnidad(u);
          setTexto(numeroEnUnidad(segundos, u));
        }}
        className="rounded bg-[#0c0f1c] px-2 py-1"
      >
        <option value="segundos">{t('segundos')}</option>
        <option value="minutos">{t('minutos')}</option>
      </select>
    </div>
  );
}

function CampoMbps({ mbps, max, alCambiar }: { mbps: number; max: number; alCambiar(v: number): void }) {
  const mostrado = String(Math.min(mbps, max)).replace('.', ',');
  const [texto, setTexto] = useState(mostrado);
  useEffect(() => setTexto(mostrado), [mostrado]);
  const confirmar = () => {
    const v = mbpsDeCampo(texto, max);
    if (v === null) setTexto(mostrado);
    else alCambiar(v);
  };
  return (
    <label className="flex items-center gap-2 text-sm">
      <input
        aria-label={t('Mbps del vídeo')}
        value={texto}
        inputMode="decimal"
        onChange={(e) => setTexto(e.target.value)}
        onBlur={confirmar}
        onKeyDown={(e) => e.key === 'Enter' && confirmar()}
        className="w-20 rounded bg-[#0c0f1c] px-2 py-1 text-right"
      />
      <span className="text-xs text-[#8a93b2]">Mbps</span>
    </label>
  );
}

// The library's games with a tick each; ticking goes straight to the caller.
function ElegirJuegos({ abierto, titulo, subtitulo, biblioteca, elegidos, alMarcar, alCerrar }: {
  abierto: boolean;
  titulo: string;
  subtitulo: string;
  biblioteca: readonly JuegoDecorado[];
  elegidos: readonly string[];
  alMarcar(id: string, marcado: boolean): void;
  alCerrar(): void;
}) {
  return (
    <Dialogo
      abierto={abierto}
      alCerrar={alCerrar}
      titulo={titulo}
      subtitulo={subtitulo}
      color={COLOR}
      ancho={560}
      prueba="vividirov-juegos"
      pie={<BotonNeon color={COLOR} onClick={alCerrar}>{t('Listo')}</BotonNeon>}
    >
      <ListaJuegos biblioteca={biblioteca} elegidos={elegidos} alMarcar={alMarcar} enfocar />
    </Dialogo>
  );
}

function Fichas({ ids, biblioteca, alQuitar }: { ids: readonly string[]; biblioteca: readonly JuegoDecorado[]; alQuitar(id: string): void }) {
  const nombre = (id: string) => biblioteca.find((j) => j.id === id)?.nombre ?? id;
  return (
    <ul className="flex flex-wrap gap-2">
      {ids.map((id) => (
        <li key={id} className="flex items-center gap-1 rounded-full bg-white/5 py-0.5 pl-3 pr-1 text-xs">
          {nombre(id)}
          <button type="button" title={t('Quitar')} aria-label={`${t('Quitar')}: ${nombre(id)}`} onClick={() => alQuitar(id)} className="rounded-full p-0.5 hover:bg-white/10">
            <X size={12} />
          </button>
        </li>
      ))}
    </ul>
  );
}

type Selector = 'juegos' | 'por_juego' | 'siempre' | null;

export default function Ajustes({ estado, ajustes: a, calculo: c, biblioteca, cambiar, ordenar, cambiarHud, elegirCarpeta, abrirCarpeta, verClip }: PropsAjustes) {
  useT();
  const [selector, setSelector] = useState<Selector>(null);
  const teclas = [a.tecla, a.tecla_grabar, a.tecla_pausa];
  const otras = (i: number) => teclas.filter((_, j) => j !== i);
  const ocupada = [estado.tecla_ocupada, estado.tecla_grabar_ocupada, estado.tecla_pausa_ocupada];
  const propia = a.calidad === 'personalizada';
  const nombreJuego = (id: string) => biblioteca.find((j) => j.id === id)?.nombre ?? id;
  const buffer = estado.grabando;

  const filaTecla = (i: number, titulo: string, texto: string, campo: 'tecla' | 'tecla_grabar' | 'tecla_pausa') => (
    <div key={campo}>
      <Fila titulo={titulo} texto={texto}>
        <SelectorTecla tecla={teclas[i]} otras={otras(i)} etiqueta={titulo} alCambiar={(tk: Tecla) => cambiar({ [campo]: tk })} />
      </Fila>
      {otras(i).some((o) => mismaTecla(o, teclas[i])) ? (
        <p className="mt-1 text-xs text-[#ffd23f]">{t('Esa ya es otra tecla de VividiRov: elige otra.')}</p>
      ) : (
        ocupada[i] && <p className="mt-1 text-xs text-[#ffd23f]">{t('Otro programa ya usa esta tecla (¿la grabación de AMD o NVIDIA?). Elige otra.')}</p>
      )}
    </div>
  );

  const marcarPorJuego = (id: string, marcado: boolean) => {
    const siguiente = { ...a.por_juego };
    if (marcado) siguiente[id] = a.segundos;
    else delete siguiente[id];
    cambiar({ por_juego: siguiente });
  };

  return (
    <div className="flex flex-col gap-4">
      <Bloque titulo={t('Guardar lo último')}>
        <p className="text-xs text-[#8a93b2]">
          {t('Mientras juegas guarda en la memoria lo último que pasa (sin tocar el juego) y, al pulsar {tecla}, lo convierte en un vídeo.', { tecla: a.tecla.texto })}
        </p>
        {buffer ? (
          <div className="flex flex-col gap-1 text-sm">
            <p className="font-semibold">{t('Guardando lo último de {juego}', { juego: buffer.nombre })}</p>
            <p className="text-xs text-[#c9cfe4]">
              {textoDuracion(buffer.segundos)} · {textoMb(buffer.mb)}
              {buffer.formato && ` · ${buffer.formato}`}
            </p>
            {buffer.pistas.length > 0 && <p className="text-xs text-[#8a93b2]">· {t('Sonido')}: {buffer.pistas.join(', ')}</p>}
            <BotonNeon color={COLOR} onClick={() => ordenar('replay_clip_ya')}>{t('Guardar clip ahora')}</BotonNeon>
          </div>
        ) : (
          <p className="text-sm text-[#c9cfe4]">
            {!a.activo
              ? t('Desactivado: actívalo en «Cuánto guarda», junto al tiempo de cada clip.')
              : a.juegos !== null
                ? t('Esperando a que abras uno de los juegos elegidos.')
                : t('Esperando a que abras un juego.')}
          </p>
        )}
        <div>
          <BotonFantasma title={t('Graba el escritorio sin abrir un juego, para ver cómo queda')} onClick={() => ordenar('replay_probar')}>
            {estado.probando ? t('Dejar de probar') : t('Probar con el escritorio')}
          </BotonFantasma>
        </div>
        {estado.error && (
          <p role="alert" className="flex items-center gap-2 text-sm text-[#ff3b3b]">
            <TriangleAlert size={14} /> {estado.error}
          </p>
        )}
        {estado.ultimo_clip && (
          <p className="flex items-center gap-2 text-xs text-[#c9cfe4]">
            {t('Último clip')}: <span className="truncate">{estado.ultimo_clip}</span>
            <BotonFantasma onClick={() => verClip(estado.ultimo_clip ?? '')}>{t('Ver y editar')}</BotonFantasma>
          </p>
        )}
      </Bloque>

      <Bloque titulo={t('Teclas')}>
        {filaTecla(0, t('Guardar lo último'), t('Funciona aunque estés dentro del juego. Te avisa con una notificación al guardarlo.'), 'tecla')}
        {filaTecla(1, t('Empezar y parar la grabación'), t('Graba desde que la pulsas hasta que la vuelves a pulsar. Te avisa al empezar y al acabar.'), 'tecla_grabar')}
        {filaTecla(2, t('Pausar la grabación'), t('Lo de mientras está en pausa no se graba. Vuelve a pulsarla para seguir.'), 'tecla_pausa')}
      </Bloque>

      <Bloque titulo={t('Cuánto guarda')}>
        <Fila titulo={t('Guardar lo último mientras juegas')} texto={t('Apagado no guarda nada hacia atrás. Grabar a mano funciona igual.')}>
          <Interruptor activo={a.activo} alCambiar={(v) => cambiar({ activo: v })} etiqueta={t('Guardar lo último mientras juegas')} color={COLOR} />
        </Fila>
        <Fila titulo={t('Tiempo de cada clip')} texto={t('Lo que guarda hacia atrás al pulsar la tecla.')}>
          <CampoDuracion segundos={a.segundos} etiqueta={t('Tiempo de cada clip')} alCambiar={(s) => cambiar({ segundos: s })} />
        </Fila>
        <div aria-label={t('Cada clip ocupará')} className="rounded-lg bg-white/5 p-3">
          <p className="text-sm">
            {t('Cada clip ocupará')} <strong data-prueba="mb-clip">≈ {textoMb(c.mb_clip)}</strong>
          </p>
          <p data-prueba="linea-calculo" className="text-xs text-[#8a93b2]">{lineaCalculo(c)}</p>
        </div>
        <div
          aria-label={a.en_disco ? t('Mientras juegas, en el disco') : t('Mientras juegas, en la RAM')}
          className="rounded-lg p-3"
          style={{ background: muchaMemoria(a, c) ? '#ffd23f22' : 'rgb(255 255 255 / 5%)' }}
        >
          <p className="text-sm">
            {a.en_disco ? t('Mientras juegas, en el disco') : t('Mientras juegas, en la RAM')} <strong>≈ {textoMb(c.mb_memoria)}</strong>
          </p>
          {c.ram_libre > 0 && <p className="text-xs text-[#8a93b2]">{t('RAM libre ahora: {libre}', { libre: textoMb(c.ram_libre) })}</p>}
          {muchaMemoria(a, c) && (
            <div className="mt-2 flex flex-col gap-2">
              <p role="alert" className="text-xs text-[#ffd23f]">
                {t('Es mucho para la RAM que tienes libre: los juegos podrían ir peor. Puedes bajar el tiempo o la calidad, o guardarlo en el disco.')}
              </p>
              <div>
                <BotonFantasma onClick={() => cambiar({ en_disco: true })}>{t('Guardarlo en el disco')}</BotonFantasma>
              </div>
            </div>
          )}
        </div>
        <Fila titulo={t('Guardar lo último en el disco en vez de en la RAM')} texto={t('Para tiempos largos. Escribe sin parar en el disco de los clips (mejor un SSD).')}>
          <Interruptor activo={a.en_disco} alCambiar={(v) => cambiar({ en_disco: v })} etiqueta={t('Guardar lo último en el disco en vez de en la RAM')} color={COLOR} />
        </Fila>
      </Bloque>

      <Bloque titulo={t('En qué juegos')}>
        <Fila
          titulo={t('Juegos')}
          texto={a.juegos !== null ? t('Solo en {n} juegos elegidos.', { n: a.juegos.length }) : t('En todos los juegos que abras.')}
        >
          <Opciones
            etiqueta={t('Juegos')}
            valor={a.juegos === null ? 'todos' : 'elegir'}
            opciones={[{ id: 'todos', texto: t('Todos') }, { id: 'elegir', texto: t('Elegir') }]}
            alCambiar={(v) => {
              if (v === 'todos') return cambiar({ juegos: null });
              if (a.juegos === null) cambiar({ juegos: [] });
              setSelector('juegos');
            }}
          />
        </Fila>
        {a.juegos !== null && (
          <div className="flex flex-col gap-2">
            <Fichas ids={a.juegos} biblioteca={biblioteca} alQuitar={(id) => cambiar({ juegos: (a.juegos ?? []).filter((x) => x !== id) })} />
            <div><BotonFantasma onClick={() => setSelector('juegos')}>{t('Elegir juegos')}</BotonFantasma></div>
          </div>
        )}
        <Fila titulo={t('Tiempo propio de algunos juegos')} texto={t('Por ejemplo, más en un juego de carreras y menos en uno de tiros.')} />
        <ul className="flex flex-col gap-2">
          {Object.entries(a.por_juego).map(([id, s]) => (
            <li key={id} className="flex items-center gap-3 text-sm">
              <span className="flex-1 truncate">{nombreJuego(id)}</span>
              <span className="text-xs text-[#8a93b2]">≈ {textoMb(mbDeLongitud(c, s))}</span>
              <CampoDuracion segundos={s} etiqueta={`${t('Tiempo de cada clip')}: ${nombreJuego(id)}`} alCambiar={(v) => cambiar({ por_juego: { ...a.por_juego, [id]: v } })} />
              <button type="button" title={t('Quitar')} aria-label={`${t('Quitar')}: ${nombreJuego(id)}`} onClick={() => marcarPorJuego(id, false)} className="rounded p-1 hover:bg-white/10">
                <X size={14} />
              </button>
            </li>
          ))}
        </ul>
        <div><BotonFantasma onClick={() => setSelector('por_juego')}>{t('Poner tiempo propio a un juego')}</BotonFantasma></div>
      </Bloque>

      <Bloque titulo={t('En el juego')}>
        <p className="text-xs text-[#8a93b2]">
          {t('Sale en tu HUD (colócalo en «HUD y Mirilla») o, si no usas el HUD, arriba en el centro. No sale en los vídeos si apagas «Que el HUD y la mirilla salgan en las grabaciones».')}
        </p>
        {(
          [
            ['grabando', t('Grabando y su tiempo'), t('Mientras grabas, con el tiempo que lleva.')],
            ['libre', t('Espacio libre'), t('Lo que queda en el disco mientras grabas.')],
            ['clip', t('Clip guardado'), t('Unos segundos al guardar un clip o una grabación.')],
            ['escritorio', t('También en el escritorio'), t('Sin ningún juego abierto, por ejemplo al grabar el escritorio.')],
          ] as const
        ).map(([id, titulo, texto]) => (
          <Fila key={id} titulo={titulo} texto={texto}>
            <Interruptor
              activo={estado.hud.includes(id)}
              etiqueta={titulo}
              color={COLOR}
              alCambiar={(v) => cambiarHud(v ? [...estado.hud, id] : estado.hud.filter((x) => x !== id))}
            />
          </Fila>
        ))}
      </Bloque>

      <Bloque titulo={t('Grabar siempre')}>
        <Fila
          titulo={t('Grabar siempre estos juegos')}
          texto={t('Graba entera cada partida de los juegos que elijas, desde que lo abres hasta que lo cierras. Si no eliges ninguno, no graba nada.')}
        >
          <Interruptor activo={a.grabar_siempre} alCambiar={(v) => cambiar({ grabar_siempre: v })} etiqueta={t('Grabar siempre estos juegos')} color={COLOR} />
        </Fila>
        {a.grabar_siempre && (
          <div className="flex flex-col gap-2">
            {a.grabar_siempre_juegos.length === 0 ? (
              <p className="text-xs text-[#ffd23f]">{t('Aún no has elegido ningún juego: no se grabará nada.')}</p>
            ) : (
              <Fichas ids={a.grabar_siempre_juegos} biblioteca={biblioteca} alQuitar={(id) => cambiar({ grabar_siempre_juegos: a.grabar_siempre_juegos.filter((x) => x !== id) })} />
            )}
            <div><BotonFantasma onClick={() => setSelector('siempre')}>{t('Elegir juegos')}</BotonFantasma></div>
          </div>
        )}
      </Bloque>

      <Bloque titulo={t('Sonido')}>
        <Fila
          titulo={t('Pistas')}
          texto={
            a.pistas_separadas
              ? t('Cada uno va en su propia pista del vídeo: luego puedes quitar el micro o Discord en cualquier editor. El reproductor de Windows solo suena la primera; VLC y los editores, todas.')
              : t('Todo junto en una sola pista: suena todo en cualquier reproductor, pero luego no se puede separar.')
          }
        >
          <Opciones
            etiqueta={t('Pistas')}
            valor={a.pistas_separadas ? 'separadas' : 'una'}
            opciones={[{ id: 'separadas', texto: t('Por separado') }, { id: 'una', texto: t('1 pista') }]}
            alCambiar={(v) => cambiar({ pistas_separadas: v === 'separadas' })}
          />
        </Fila>
        {(
          [
            ['audio_juego', t('Juego'), t('Solo el sonido del juego.')],
            ['audio_discord', 'Discord', t('Las voces del canal. Solo con la app de Discord (no en el navegador). Graba a otras personas: avísales.')],
            ['audio_micro', t('Micro'), t('Tu voz, con el micro que tengas por defecto en Windows.')],
          ] as const
        ).map(([campo, titulo, texto]) => (
          <Fila key={campo} titulo={titulo} texto={texto}>
            <Interruptor activo={a[campo]} alCambiar={(v) => cambiar({ [campo]: v })} etiqueta={titulo} color={COLOR} />
          </Fila>
        ))}
        {a.audio_micro && (
          <Fila titulo={t('Quitar el ruido de fondo del micro')} texto={t('Siseo, ventilador o zumbido: se quita cuando no hablas y se baja mientras hablas. Gasta muy poco.')}>
            <Interruptor activo={a.micro_limpio} alCambiar={(v) => cambiar({ micro_limpio: v })} etiqueta={t('Quitar el ruido de fondo del micro')} color={COLOR} />
          </Fila>
        )}
        <Fila titulo={t('Resto del PC')} texto={t('Todo lo demás que suena (música, navegador, avisos…), sin el juego.')}>
          <Interruptor activo={a.audio_resto} alCambiar={(v) => cambiar({ audio_resto: v })} etiqueta={t('Resto del PC')} color={COLOR} />
        </Fila>
      </Bloque>

      <Bloque titulo={t('Imagen')}>
        <Fila titulo={t('Resolución')} texto={t('La de tu pantalla o más pequeña (ocupa menos).')}>
          <Opciones
            etiqueta={t('Resolución')}
            valor={['1440', '1080', '720'].includes(a.resolucion) ? a.resolucion : 'nativa'}
            opciones={[
              { id: 'nativa', texto: t('La de la pantalla') },
              { id: '1440', texto: '1440p' },
              { id: '1080', texto: '1080p' },
              { id: '720', texto: '720p' },
            ]}
            alCambiar={(v) => cambiar({ resolucion: v })}
          />
        </Fila>
        <Fila titulo={t('Imágenes por segundo')}>
          <Opciones
            etiqueta={t('Imágenes por segundo')}
            valor={a.fps <= 30 ? '30' : '60'}
            opciones={[{ id: '30', texto: '30 FPS' }, { id: '60', texto: '60 FPS' }]}
            alCambiar={(v) => cambiar({ fps: Number(v) })}
          />
        </Fila>
        <Fila titulo={t('Calidad')} texto={t('Más calidad, más ocupa. Lo comprime la gráfica: casi no se notan los FPS.')}>
          <Opciones
            etiqueta={t('Calidad')}
            valor={['baja', 'alta', 'ultra', 'personalizada'].includes(a.calidad) ? a.calidad : 'normal'}
            opciones={[
              { id: 'baja', texto: t('Baja') },
              { id: 'normal', texto: t('Normal') },
              { id: 'alta', texto: t('Alta') },
              { id: 'ultra', texto: t('Ultra') },
              { id: 'personalizada', texto: t('Personalizada') },
            ]}
            alCambiar={(v) => cambiar(v === 'personalizada' && !(a.mbps > 0) ? { calidad: v, mbps: c.mbps_normal } : { calidad: v })}
          />
        </Fila>
        {propia && (
          <Fila
            titulo={t('Mbps del vídeo')}
            texto={t('Entre 1 y {max} Mbps con esta resolución, FPS y formato (más ya no se nota y solo ocupa).', { max: c.max_mbps })}
          >
            <CampoMbps mbps={a.mbps > 0 ? a.mbps : c.mbps_normal} max={c.max_mbps} alCambiar={(v) => cambiar({ mbps: v })} />
          </Fila>
        )}
        <Fila
          titulo={t('Que el HUD y la mirilla salgan en las grabaciones')}
          texto={
            a.hud_en_grabacion
              ? t('Salen en el vídeo tal como los ves.')
              : t('No salen en ninguna grabación ni captura (tampoco en OBS, en un directo de Discord ni en las capturas de pantalla), pero tú los sigues viendo.')
          }
        >
          <Interruptor activo={a.hud_en_grabacion} alCambiar={(v) => cambiar({ hud_en_grabacion: v })} etiqueta={t('Que el HUD y la mirilla salgan en las grabaciones')} color={COLOR} />
        </Fila>
        <div role="group" aria-label={t('Compresión')} className="flex flex-col gap-2">
          <p className="text-sm text-[#e6e9f5]">{t('Compresión')}</p>
          <div className="flex gap-2">
            <Opcion
              titulo={t('QP constante')}
              etiqueta={t('Recomendado')}
              texto={t('La misma calidad todo el rato (como el «CQP» de OBS): gasta más en las escenas con mucho movimiento y mucho menos cuando hay poco, así que de media ocupa menos. Lo que ocupa cada clip es aproximado.')}
              elegida={!propia && a.qp_constante}
              desactivada={propia}
              alElegir={() => cambiar({ qp_constante: true })}
            />
            <Opcion
              titulo={t('Tasa fija')}
              texto={t('Siempre los mismos Mbps: cada clip ocupa justo lo calculado, pero en las escenas con mucho movimiento se ve peor.')}
              elegida={propia || !a.qp_constante}
              alElegir={() => cambiar({ qp_constante: false })}
            />
          </div>
          {propia && <p className="text-xs text-[#8a93b2]">{t('Con «Personalizada» se graba a tasa fija, con los Mbps que pongas.')}</p>}
        </div>
      </Bloque>

      <Bloque titulo={t('Dónde se guardan')}>
        <p data-prueba="carpeta-clips" className="truncate rounded bg-white/5 px-3 py-2 font-mono text-xs">{estado.carpeta}</p>
        <div className="flex flex-wrap gap-2">
          <BotonFantasma onClick={elegirCarpeta}>{t('Cambiar')}</BotonFantasma>
          {a.carpeta !== null && a.carpeta.trim() !== '' && <BotonFantasma onClick={() => cambiar({ carpeta: null })}>{t('La de siempre')}</BotonFantasma>}
          <BotonFantasma onClick={abrirCarpeta}>
            <FolderOpen size={14} className="mr-1 inline" />
            {t('Abrir')}
          </BotonFantasma>
        </div>
        <p className="text-xs text-[#8a93b2]">{t('Cada juego en su carpeta, con la fecha y la hora en el nombre.')}</p>
        <div role="group" aria-label={t('Tipo de archivo')} className="flex flex-col gap-2">
          <p className="text-sm text-[#e6e9f5]">{t('Tipo de archivo')}</p>
          <div className="flex gap-2">
            <Opcion
              titulo="MKV"
              etiqueta={t('Recomendado')}
              texto={t('Si algo falla al guardar (se va la luz, se cuelga el PC…), lo ya escrito se puede ver. Cada pista de sonido lleva su nombre (Juego, Discord, Micro…). Algunos móviles, webs y editores (como Premiere) no lo abren.')}
              elegida={a.contenedor !== 'mp4'}
              alElegir={() => cambiar({ contenedor: 'mkv' })}
            />
            <Opcion
              titulo={t('MP4 fragmentado')}
              etiqueta={t('El más compatible')}
              texto={t('También aguanta si algo falla al guardar. Se abre en casi todas partes: móviles, webs y editores.')}
              elegida={a.contenedor === 'mp4'}
              alElegir={() => cambiar({ contenedor: 'mp4' })}
            />
          </div>
        </div>
      </Bloque>

      <ElegirJuegos
        abierto={selector === 'juegos'}
        titulo={t('¿En qué juegos?')}
        subtitulo={t('En los demás no guardará nada.')}
        biblioteca={biblioteca}
        elegidos={a.juegos ?? []}
        alMarcar={(id, m) => cambiar({ juegos: m ? [...(a.juegos ?? []), id] : (a.juegos ?? []).filter((x) => x !== id) })}
        alCerrar={() => {
          setSelector(null);
          if (a.juegos !== null && a.juegos.length === 0) cambiar({ juegos: null });
        }}
      />
      <ElegirJuegos
        abierto={selector === 'siempre'}
        titulo={t('¿Qué juegos se graban siempre?')}
        subtitulo={t('Los demás solo se graban a mano.')}
        biblioteca={biblioteca}
        elegidos={a.grabar_siempre_juegos}
        alMarcar={(id, m) => cambiar({ grabar_siempre_juegos: m ? [...a.grabar_siempre_juegos, id] : a.grabar_siempre_juegos.filter((x) => x !== id) })}
        alCerrar={() => setSelector(null)}
      />
      <ElegirJuegos
        abierto={selector === 'por_juego'}
        titulo={t('Tiempo propio de algunos juegos')}
        subtitulo={t('Empiezan con el tiempo general; luego lo cambias.')}
        biblioteca={biblioteca}
        elegidos={Object.keys(a.por_juego)}
        alMarcar={marcarPorJuego}
        alCerrar={() => setSelector(null)}
      />
    </div>
  );
}
