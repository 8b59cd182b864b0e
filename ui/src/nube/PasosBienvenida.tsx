// The screens of the welcome, each drawn from what the wizard keeps (Bienvenida.tsx holds the state and the
// navigation): the opening question, and the six steps.
import { Check, CircleCheck, X } from 'lucide-react';
import type { CSSProperties, ReactNode } from 'react';

import { numero } from '../api/formato';
import type { Juego } from '../api/tipos';
import { plural, t } from '../i18n';
import Ajuste from '../rozovaz/Ajuste';
import Interruptor from '../rozovaz/Interruptor';
import { abrirPrivacidad } from '../sidebar/enlaces';
import { BotonFantasma } from '../widgets/Botones';
import Cargando from '../widgets/Cargando';
import Marca from '../widgets/Marca';
import { cuentasPorTienda, juegosDeTienda, PASOS, PREGUNTA, type ConfiguracionRecuperada } from './bienvenida';
import NubeTarjeta from './NubeTarjeta';
import { PROVEEDORES, type Proveedor } from './reglas';

const NARANJA = '#ff9000';
const ROJO = '#ff4d5e';
const VERDE = '#2ee6a0';

export function Titulo({ children }: { children: ReactNode }) {
  return <h2 className="text-xl leading-tight font-extrabold">{children}</h2>;
}

function Texto({ children }: { children: ReactNode }) {
  return <p className="text-sm text-tenue">{children}</p>;
}

function Caja({ children, className = '' }: { children: ReactNode; className?: string }) {
  return <div className={`rounded-xl border border-white/10 bg-black/25 p-3.5 ${className}`}>{children}</div>;
}

const Buscando = () => (
  <p className="flex items-center gap-2 text-sm text-tenue">
    <Cargando tam={16} />
    {t('Buscando tus juegos…')}
  </p>
);

export interface PropsPregunta {
  nubes: boolean;
  conectando: string | null;
  recuperada: ConfiguracionRecuperada | null;
  error: string | null;
  alConectar(p: Proveedor): void;
}

export function Pregunta({ nubes, conectando, recuperada, error, alConectar }: PropsPregunta) {
  if (recuperada)
    return (
      <div className="space-y-3 py-4 text-center" data-paso="recuperada">
        <CircleCheck aria-hidden className="mx-auto size-12" style={{ color: VERDE }} />
        <Titulo>{t('¡Configuración recuperada!')}</Titulo>
        <Texto>
          {recuperada.equipo
            ? t('Se ha traído la de {equipo}. ZidiVur se reinicia para aplicarla…', { equipo: recuperada.equipo })
            : t('ZidiVur se reinicia para aplicarla…')}
        </Texto>
        {recuperada.omitidos.length > 0 && (
          <Texto>
            {t('Estos archivos de tu nube no se han traído porque este equipo no los admite: {archivos}.', {
              archivos: recuperada.omitidos.join(', '),
            })}
          </Texto>
        )}
      </div>
    );
  return (
    <div className="space-y-3" data-paso="pregunta">
      <Marca grande />
      <Titulo>{t(PREGUNTA.titulo)}</Titulo>
      <Texto>
        {t(
          'Si lo tenías en otro PC (o antes de formatear) con tu nube conectada, conéctala de nuevo y ZidiVur recuperará tu configuración automáticamente: todo quedará como lo tenías.',
        )}
      </Texto>
      <Caja className="space-y-2">
        <p className="text-sm font-semibold">{t('Qué se recupera')}</p>
        <Texto>
          {t(
            'Las opciones que elegiste: tema, idioma, RozoVaz, HUD y mirilla, VividiRov, chat, privacidad… Tus partidas siguen en tu nube y puedes restaurarlas cuando quieras desde RozoVaz.',
          )}
        </Texto>
        <Texto>
          {t(
            'Solo se usa la carpeta de ZidiVur de tu nube: el resto no se toca. Si es tu primera vez, sigue con la bienvenida normal.',
          )}
        </Texto>
      </Caja>
      {nubes && (
        <div className="space-y-2">
          <p className="text-sm font-semibold">{t('¿Qué nube usabas?')}</p>
          <div className="flex flex-wrap gap-2">
            {PROVEEDORES.map((p) => (
              <button
                key={p.id}
                type="button"
                data-proveedor={p.id}
                disabled={conectando !== null}
                onClick={() => alConectar(p)}
                className="flex items-center gap-2 rounded-lg px-3 py-2 text-sm font-semibold text-white disabled:opacity-60"
                style={{ background: p.color }}
              >
                {conectando === p.id && <Cargando tam={14} color="#ffffff" />}
                {p.nombre}
              </button>
            ))}
          </div>
          {conectando !== null && <p className="text-sm text-amarillo">{t('Termina de iniciar sesión en el navegador y vuelve aquí.')}</p>}
        </div>
      )}
      {error && (
        <p role="alert" className="text-sm" style={{ color: ROJO }}>
          {error}
        </p>
      )}
    </div>
  );
}

export function Paso0({ juegos }: { juegos: readonly Juego[] | null }) {
  const color = PASOS[0].color;
  return (
    <div className="space-y-3" data-paso="0">
      <Marca grande />
      <Titulo>{t(PASOS[0].titulo)}</Titulo>
      <Texto>{t('Todos tus juegos en un solo sitio, con tus partidas siempre a salvo. Esto solo se hace una vez: en un minuto está listo.')}</Texto>
      <Caja className="space-y-2.5">
        {juegos === null ? (
          <Buscando />
        ) : (
          <>
            <p className="text-sm">
              {t('Hemos encontrado')}{' '}
              <strong style={{ color }} data-prueba="encontrados">
                {plural(juegos.length, t('{n} juego', { n: numero(juegos.length) }), t('{n} juegos', { n: numero(juegos.length) }))}
              </strong>{' '}
              {t('en este equipo')}
            </p>
            <div className="flex flex-wrap gap-1.5">
              {cuentasPorTienda(juegos).map((c) => (
                <span key={c.tag} data-tienda={c.tag} className="chip" style={{ '--c': c.color } as CSSProperties}>
                  {c.nombre} · {numero(c.n)}
                </span>
              ))}
            </div>
            <p className="text-xs text-tenue">{t('¿Falta alguno sin launcher? Añádelo luego con el botón + de la biblioteca.')}</p>
          </>
        )}
      </Caja>
    </div>
  );
}

export interface PropsPaso1 {
  juegos: readonly Juego[] | null;
  filtro: string;
  marcados: ReadonlySet<string>;
  alFiltrar(tag: string): void;
  alMarcar(id: string): void;
}

export function Paso1({ juegos, filtro, marcados, alFiltrar, alMarcar }: PropsPaso1) {
  const filtros = juegos === null ? [] : [{ tag: '', nombre: t('Todos'), color: PASOS[1].color, n: juegos.length }, ...cuentasPorTienda(juegos)];
  return (
    <div className="space-y-3" data-paso="1">
      <Titulo>{t(PASOS[1].titulo)}</Titulo>
      <Texto>
        {t(
          'Marca lo que no sea un juego (programas, herramientas, servidores…): se quita de tu biblioteca y ZidiVur aprende. Lo puedes recuperar en Opciones.',
        )}
      </Texto>
      {juegos === null ? (
        <Buscando />
      ) : (
        <>
          <div className="flex flex-wrap gap-1.5" role="group" aria-label={t('Tiendas')}>
            {filtros.map((f) => (
              <button
                key={f.tag}
                type="button"
                aria-pressed={filtro === f.tag}
                onClick={() => alFiltrar(f.tag)}
                className="chip"
                style={{ '--c': f.color, opacity: filtro === f.tag ? 1 : 0.6 } as CSSProperties}
              >
                {f.nombre} · {numero(f.n)}
              </button>
            ))}
          </div>
          <ul className="max-h-[340px] space-y-1 overflow-y-auto pr-1">
            {juegosDeTienda(juegos, filtro).map((j) => {
              const marcado = marcados.has(j.id);
              const tiendaJuego = cuentasPorTienda([j])[0];
              return (
                <li key={j.id}>
                  <button
                    type="button"
                    aria-pressed={marcado}
                    data-juego={j.id}
                    onClick={() => alMarcar(j.id)}
                    className="flex w-full items-center gap-2 rounded-lg px-2.5 py-1.5 text-left text-sm hover:bg-white/6"
                    style={marcado ? { background: `color-mix(in srgb, ${NARANJA} 14%, transparent)` } : undefined}
                  >
                    <span aria-hidden className="size-2 shrink-0 rounded-full" style={{ background: tiendaJuego.color }} />
                    <span className={`min-w-0 flex-1 truncate ${marcado ? 'line-through opacity-70' : ''}`}>{j.nombre}</span>
                    {filtro === '' && <span className="shrink-0 text-xs text-tenue">{tiendaJuego.nombre}</span>}
                    <span className="shrink-0 text-xs font-semibold" style={{ color: marcado ? NARANJA : VERDE }}>
                      {marcado ? t('No es un juego') : t('Juego')}
                    </span>
                  </button>
                </li>
              );
            })}
          </ul>
          {marcados.size > 0 ? (
            <p className="text-sm" style={{ color: NARANJA }}>
              {t('Se quitarán {n} al pulsar Siguiente.', { n: numero(marcados.size) })}
            </p>
          ) : (
            <p className="text-sm text-tenue">{t('Si todo son juegos, pulsa Siguiente.')}</p>
          )}
        </>
      )}
    </div>
  );
}

export interface Copias {
  carpeta: string;
  al_cerrar: boolean;
  config: boolean;
  limite: number;
}

export interface PropsPaso2 {
  copias: Copias | null;
  limite: number;
  alElegirCarpeta(): void;
  alCambiar(cambio: Partial<Pick<Copias, 'al_cerrar' | 'config'>>): void;
}

export function Paso2({ copias, limite, alElegirCarpeta, alCambiar }: PropsPaso2) {
  const color = PASOS[2].color;
  return (
    <div className="space-y-3" data-paso="2">
      <Titulo>{t(PASOS[2].titulo)}</Titulo>
      <Texto>
        {t('RozoVaz viene dentro de ZidiVur: encuentra dónde guarda cada juego y hace una copia cuando lo cierras. Guarda {n} copias por juego.', {
          n: numero(limite),
        })}
      </Texto>
      {copias && (
        <>
          <Caja className="space-y-1.5">
            <p className="text-sm font-semibold">{t('Carpeta de las copias')}</p>
            <div className="flex items-center gap-2">
              <span className="min-w-0 flex-1 truncate font-mono text-xs" data-prueba="carpeta-copias">
                {copias.carpeta}
              </span>
              <BotonFantasma color={color} onClick={alElegirCarpeta} className="shrink-0 px-3 py-1 text-xs">
                {t('Cambiar')}
              </BotonFantasma>
            </div>
            <p className="text-xs text-tenue">{t('Mejor en otro disco o en una carpeta que ya guardes en la nube.')}</p>
          </Caja>
          <Ajuste titulo={t('Copia automática al cerrar cada juego')} texto={t('Recomendado: nunca tendrás que acordarte.')}>
            <Interruptor
              activo={copias.al_cerrar}
              alCambiar={(v) => alCambiar({ al_cerrar: v })}
              etiqueta={t('Copia automática al cerrar cada juego')}
              color={color}
            />
          </Ajuste>
          <Ajuste titulo={t('Copiar también la configuración')} texto={t('Gráficos, controles… (nunca los logs).')}>
            <Interruptor
              activo={copias.config}
              alCambiar={(v) => alCambiar({ config: v })}
              etiqueta={t('Copiar también la configuración')}
              color={color}
            />
          </Ajuste>
        </>
      )}
    </div>
  );
}

export function Paso3() {
  return (
    <div className="space-y-3" data-paso="3">
      <Titulo>{t(PASOS[3].titulo)}</Titulo>
      <Texto>
        {t(
          'Con tu nube conectada, cada copia de tus partidas se guarda también fuera de este PC, y en otro equipo sigues donde lo dejaste. Es opcional: puedes hacerlo más tarde desde RozoVaz.',
        )}
      </Texto>
      <NubeTarjeta />
    </div>
  );
}

export interface PropsPaso4 {
  conWindows: boolean;
  ligero: boolean;
  alConWindows(v: boolean): void;
  alLigero(v: boolean): void;
}

export function Paso4({ conWindows, ligero, alConWindows, alLigero }: PropsPaso4) {
  const color = PASOS[4].color;
  return (
    <div className="space-y-4" data-paso="4">
      <Titulo>{t(PASOS[4].titulo)}</Titulo>
      <Ajuste
        titulo={t('Iniciar con el sistema')}
        texto={t('Arranca escondido en la bandeja para contar tus horas y guardar tus partidas aunque juegues desde otro launcher.')}
      >
        <Interruptor activo={conWindows} alCambiar={alConWindows} etiqueta={t('Iniciar con el sistema')} color={color} />
      </Ajuste>
      <Ajuste
        titulo={t('Modo ligero')}
        texto={t(
          'Quita las animaciones, las transparencias y los brillos: gasta menos procesador y tarjeta gráfica. Lo puedes cambiar en Opciones → Rendimiento.',
        )}
      >
        <Interruptor activo={ligero} alCambiar={alLigero} etiqueta={t('Modo ligero')} color={color} />
      </Ajuste>
    </div>
  );
}

function Punto({ si, children }: { si: boolean; children: ReactNode }) {
  const Icono = si ? Check : X;
  return (
    <li className="flex items-start gap-2 text-sm">
      <Icono aria-hidden className="mt-0.5 size-4 shrink-0" style={{ color: si ? VERDE : ROJO }} />
      <span>{children}</span>
    </li>
  );
}

export function Paso5({ alAtras }: { alAtras(): void }) {
  return (
    <div className="space-y-3" data-paso="5">
      <BotonFantasma onClick={alAtras} className="px-3 py-1 text-xs">
        {t('Atrás')}
      </BotonFantasma>
      <Titulo>{t(PASOS[5].titulo)}</Titulo>
      <Texto>{t('Es opcional y anónimo. Si dices que sí, ZidiVur envía:')}</Texto>
      <ul className="space-y-2">
        <Punto si>{t('Dónde guardan partida los juegos que aún no conocemos, para que ZidiVur los encuentre solo en otros equipos.')}</Punto>
        <Punto si>{t('El modelo de tus componentes, para las estadísticas de hardware.')}</Punto>
        <Punto si={false}>{t('Nunca se envían tus partidas, tu nombre de usuario, tus carpetas personales ni números de serie.')}</Punto>
      </ul>
      <Texto>{t('Elijas lo que elijas, puedes cambiarlo cuando quieras en Opciones → Privacidad y datos.')}</Texto>
      <button type="button" onClick={abrirPrivacidad} className="text-sm font-semibold underline" style={{ color: PASOS[5].color }}>
        {t('Política de privacidad')}
      </button>
    </div>
  );
}
