import { Check, Undo2 } from 'lucide-react';
import type { CSSProperties, ReactNode } from 'react';

import { numero } from '../api/formato';
import { tienda } from '../api/tiendas';
import type { JuegoDecorado } from '../biblioteca/listado';
import { plural, t } from '../i18n';
import Cargando from '../widgets/Cargando';
import {
  GRUPOS,
  HISTORIAL_VISIBLE,
  jugadoDespues,
  RAREZAS,
  TODAS,
  type Candidatos,
  type Filtros,
  type Quitado,
  type Tocado,
} from './reglas';

const AMARILLO = '#ffd23f';

function Paso({ n, titulo, children }: { n: number; titulo: string; children: ReactNode }) {
  return (
    <section className="flex flex-col gap-2">
      <h3 className="text-xs font-bold tracking-[0.12em] text-tenue uppercase">
        {n} · {titulo}
      </h3>
      {children}
    </section>
  );
}

function Opcion({ activa, color = AMARILLO, onClick, children }: { activa: boolean; color?: string; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      aria-pressed={activa}
      onClick={onClick}
      className={`rounded-lg px-3 py-1.5 text-sm font-semibold transition-colors ${activa ? 'ring-1' : 'text-tenue hover:text-texto'}`}
      style={activa ? ({ color, background: `color-mix(in srgb, ${color} 14%, transparent)`, '--tw-ring-color': color } as CSSProperties) : undefined}
    >
      {children}
    </button>
  );
}

const Fila = ({ children }: { children: ReactNode }) => <div className="flex flex-wrap gap-1.5 rounded-xl bg-black/20 p-1">{children}</div>;

// One choice of several, each value with its label.
function Elegir<T extends string>({ valor, opciones, alElegir }: { valor: T; opciones: readonly (readonly [T, string])[]; alElegir: (v: T) => void }) {
  return (
    <Fila>
      {opciones.map(([v, etiqueta]) => (
        <Opcion key={v} activa={valor === v} onClick={() => alElegir(v)}>
          {etiqueta}
        </Opcion>
      ))}
    </Fila>
  );
}

export interface PropsEleccion {
  filtros: Filtros;
  candidatos: Candidatos<JuegoDecorado>;
  leyendoLogros: boolean;
  alCambiar(parte: Partial<Filtros>): void;
  // Met challenges to tell (none in unlimited mode).
  cumplidos: number;
  historial: readonly Tocado[];
  juegos: ReadonlyMap<string, JuegoDecorado>;
  quitados: readonly Quitado[];
  alDevolver(id: string): void;
  // Why there is no roll now, or null.
  motivo: string | null;
}

export default function Eleccion(p: PropsEleccion) {
  const { filtros, candidatos: c } = p;
  const vistos = p.historial.slice(0, HISTORIAL_VISIBLE);
  return (
    <div className="flex flex-col gap-5" data-prueba="eleccion-suerte">
      {p.cumplidos > 0 && (
        <p className="text-sm font-semibold text-verde">
          {p.cumplidos === 1 ? t('Reto cumplido: 1 tirada más hoy') : t('Retos cumplidos: {n} tiradas más hoy', { n: p.cumplidos })}
        </p>
      )}

      <Paso n={1} titulo={t('Qué juegos')}>
        <Elegir
          valor={filtros.tipo}
          opciones={[
            ['todos', t('Todos los juegos')],
            ['instalados', t('Solo instalados')],
            ['no_instalados', t('Solo no instalados')],
          ]}
          alElegir={(tipo) => p.alCambiar({ tipo })}
        />
        {c.conDudosos && (
          <Elegir
            valor={filtros.deQuien}
            opciones={[
              ['mios', t('Solo mis juegos')],
              ['familia', t('Míos y de la familia')],
            ]}
            alElegir={(deQuien) => p.alCambiar({ deQuien })}
          />
        )}
      </Paso>

      <Paso n={2} titulo={t('Biblioteca')}>
        <Fila>
          <Opcion activa={c.biblio === TODAS} onClick={() => p.alCambiar({ biblio: TODAS })}>
            {t('Todas ({n})', { n: c.total })}
          </Opcion>
          {c.tiendas.map(({ tag, n }) => {
            const { nombre, color } = tienda(tag);
            return (
              <Opcion key={tag} activa={c.biblio === tag} color={color} onClick={() => p.alCambiar({ biblio: tag })}>
                {`${nombre} (${n})`}
              </Opcion>
            );
          })}
        </Fila>
      </Paso>

      <Paso n={3} titulo={t('La suerte va por')}>
        <Elegir
          valor={filtros.modo}
          opciones={[
            ['horas', t('Horas jugadas')],
            ['olvido', t('Olvidados')],
            ['logros', t('Logros (Steam)')],
          ]}
          alElegir={(modo) => p.alCambiar({ modo })}
        />
        {p.leyendoLogros ? (
          <p className="flex items-center gap-2 text-sm text-tenue">
            <Cargando tam={16} />
            {t('Leyendo tus logros…')}
          </p>
        ) : (
          <>
            {c.sinDatos > 0 && (
              <p className="text-xs text-tenue">
                {filtros.modo === 'logros'
                  ? t('{n} juegos sin datos de logros no entran en esta tirada.', { n: c.sinDatos })
                  : t('{n} juegos sin fecha de la última partida no entran en esta tirada.', { n: c.sinDatos })}
              </p>
            )}
            <ul className="grid grid-cols-2 gap-2 sm:grid-cols-4">
              {RAREZAS.map((r, i) => {
                const g = GRUPOS[filtros.modo][i];
                const n = c.grupos[i].length;
                return (
                  <li
                    key={r.nombre}
                    data-grupo={i}
                    className={`flex flex-col gap-0.5 rounded-xl border p-3 ${n === 0 ? 'opacity-45' : ''}`}
                    style={{ borderColor: `color-mix(in srgb, ${r.color} 45%, transparent)`, background: `color-mix(in srgb, ${r.color} 8%, transparent)` }}
                  >
                    <span className="flex items-baseline justify-between text-[11px] font-extrabold tracking-wider uppercase" style={{ color: r.color }}>
                      {t(r.nombre)}
                      <span className="font-mono">{numero(r.probabilidad / 100, { style: 'percent' })}</span>
                    </span>
                    <span className="text-sm font-bold">{t(g.nombre)}</span>
                    <span className="text-xs text-tenue">{t(g.rango)}</span>
                    <span className="mt-1 font-mono text-xs">{plural(n, t('{n} juego', { n }), t('{n} juegos', { n }))}</span>
                  </li>
                );
              })}
            </ul>
          </>
        )}
      </Paso>

      {p.motivo && <p className="text-sm font-semibold text-amarillo">{p.motivo}</p>}

      {vistos.length > 0 && (
        <div className="flex flex-wrap items-center gap-1.5 text-xs">
          <span className="text-tenue">{t('Te tocaron')}:</span>
          {vistos.map((h) => {
            const jugado = jugadoDespues(p.juegos.get(h.id), h);
            return (
              <span key={h.id} className="chip" title={jugado ? t('Lo has jugado después') : t('Aún sin jugar')}>
                {jugado && <Check aria-hidden className="size-3 text-verde" />}
                {h.nombre}
              </span>
            );
          })}
        </div>
      )}

      {p.quitados.length > 0 && (
        <div className="flex flex-wrap items-center gap-1.5 text-xs">
          <span className="text-tenue">{t('Quitados de la caja')}:</span>
          {p.quitados.map((q) => (
            <button key={q.id} type="button" className="chip" title={t('Devolver a la caja')} onClick={() => p.alDevolver(q.id)}>
              <Undo2 aria-hidden className="size-3" />
              {q.nombre}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
