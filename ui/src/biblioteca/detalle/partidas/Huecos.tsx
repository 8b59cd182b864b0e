// Save slots: several independent save states of a game that has only one. The slot in place is outlined;
// the others can be put in place or deleted, and a free number can start a new one.
import { Check, Pencil, Plus, Trash2 } from 'lucide-react';
import { useState } from 'react';

import { fechaRelativa, tamano } from '../../../api/formato';
import { invocar } from '../../../api/puente';
import { t } from '../../../i18n';
import { bloqueoHuecos, huecoLibre, nombreHueco, type Hueco } from '../../../rozovaz/reglas_partidas';
import Cargando from '../../../widgets/Cargando';
import { Pregunta, Respuesta, usePanel } from './comun';

const VIOLETA = '#b36bff';

// A slot nobody named: none yet, or the default the native side stored when it made it (in the language of
// that moment, Spanish or the page's).
function esNombrePorDefecto(h: Hueco): boolean {
  return !h.nombre || h.nombre === `Hueco ${h.n}` || h.nombre === t('Hueco {n}', { n: h.n });
}

// `mostrado` is the name on the card: the slot's own, or the default for one that has none.
function Renombrar({ h, mostrado, alTerminar }: { h: Hueco; mostrado: string; alTerminar(): void }) {
  const { juego, ejecutar } = usePanel();
  const [nombre, setNombre] = useState(mostrado);
  const enviar = () => {
    alTerminar();
    // The default left as it was is no name of the user's: it is not stored as one.
    if (esNombrePorDefecto(h) && nombre.trim() === mostrado) return;
    void ejecutar('hueco-nombre', async () => {
      await invocar('huecos_renombrar', { id: juego.id, n: h.n, nombre });
      return null;
    });
  };
  return (
    <span className="flex items-center gap-1">
      <input
        autoFocus
        aria-label={t('Cambiar el nombre')}
        maxLength={40}
        value={nombre}
        onChange={(e) => setNombre(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') enviar();
          if (e.key === 'Escape') {
            // The field's Escape, not the detail's.
            e.stopPropagation();
            alTerminar();
          }
        }}
        className="w-full min-w-0 rounded border border-white/15 bg-black/30 px-1.5 py-0.5 text-sm"
      />
      <button type="button" aria-label={t('Cambiar el nombre')} onClick={enviar} className="text-verde">
        <Check aria-hidden className="size-4" />
      </button>
    </span>
  );
}

export default function Huecos() {
  const { juego, jugando, huecos, ocupado, confirmando, confirmar, ejecutar } = usePanel();
  const [renombrando, setRenombrando] = useState<number | null>(null);
  if (!huecos) return null;
  const bloqueo = bloqueoHuecos(huecos, jugando);
  const parado = bloqueo !== null || ocupado !== null;
  const activo = nombreHueco(huecos, huecos.activo);
  // The slot in place is shown even before the journal lists it.
  const lista = huecos.lista.some((h) => h.n === huecos.activo)
    ? huecos.lista
    : [...huecos.lista, { n: huecos.activo, nombre: '', fecha: 0, tamano: 0 }].sort((a, b) => a.n - b.n);
  const libre = huecoLibre(huecos);

  const cambiar = (n: number, modo: 'cargar' | 'vacio' | 'copia', mensaje: string) =>
    void ejecutar(`hueco:${n}`, async () => {
      await invocar('huecos_cambiar', { id: juego.id, n, modo });
      return [mensaje, VIOLETA];
    });

  return (
    <section aria-label={t('Huecos de guardado')} className="space-y-2">
      <h4 className="flex items-center gap-2 text-sm font-bold" style={{ color: VIOLETA }}>
        {t('Huecos de guardado')}
        {ocupado?.startsWith('hueco') && <Cargando tam={12} color={VIOLETA} />}
      </h4>
      <p className={`text-xs ${bloqueo ? 'text-amarillo' : 'text-tenue'}`}>
        {bloqueo ?? t('Varias partidas para un juego que solo tiene una. Al cambiar, la partida puesta se guarda antes en su hueco.')}
      </p>
      <div className="grid grid-cols-[repeat(auto-fill,minmax(150px,1fr))] gap-2">
        {lista.map((h) => {
          const puesto = h.n === huecos.activo;
          const nombre = nombreHueco(huecos, h.n);
          return (
            <div
              key={h.n}
              data-hueco={h.n}
              aria-current={puesto ? 'true' : undefined}
              className="cristal rounded-xl p-2.5"
              style={puesto ? { outline: `2px solid ${VIOLETA}` } : undefined}
            >
              <div className="flex items-center gap-1">
                {renombrando === h.n ? (
                  <Renombrar h={h} mostrado={nombre} alTerminar={() => setRenombrando(null)} />
                ) : (
                  <>
                    <span className="min-w-0 flex-1 truncate text-sm font-semibold">{nombre}</span>
                    <button
                      type="button"
                      title={t('Cambiar el nombre')}
                      aria-label={t('Cambiar el nombre')}
                      disabled={ocupado !== null}
                      onClick={() => setRenombrando(h.n)}
                      className="text-tenue hover:text-texto disabled:opacity-40"
                    >
                      <Pencil aria-hidden className="size-3.5" />
                    </button>
                  </>
                )}
              </div>
              <p className="mt-1 text-xs text-tenue">
                {puesto ? (
                  <span style={{ color: VIOLETA }}>{t('Puesto ahora')}</span>
                ) : h.fecha > 0 ? (
                  `${fechaRelativa(h.fecha)} · ${tamano(h.tamano)}`
                ) : (
                  t('Guardado')
                )}
              </p>
              {!puesto && (
                <div className="mt-2 flex items-center gap-1">
                  <button
                    type="button"
                    disabled={parado}
                    title={bloqueo ?? t('Guardar {nombre} y poner este', { nombre: activo })}
                    onClick={() => confirmar(`hueco:${h.n}`)}
                    className="rounded-md border px-2 py-0.5 text-xs font-semibold disabled:opacity-40"
                    style={{ color: VIOLETA, borderColor: `color-mix(in srgb, ${VIOLETA} 45%, transparent)` }}
                  >
                    {t('Cargar')}
                  </button>
                  <button
                    type="button"
                    disabled={parado}
                    title={t('Borrar este hueco y su partida')}
                    aria-label={t('Borrar este hueco y su partida')}
                    onClick={() => confirmar(`hueco-borrar:${h.n}`)}
                    className="ml-auto text-tenue hover:text-rojo disabled:opacity-40"
                  >
                    <Trash2 aria-hidden className="size-3.5" />
                  </button>
                </div>
              )}
              {confirmando === `hueco:${h.n}` && (
                <Pregunta texto={t('¿Cargarlo? {nombre} se guarda antes.', { nombre: activo })}>
                  <Respuesta color={VIOLETA} onClick={() => cambiar(h.n, 'cargar', t('{nombre} puesto ({antes} quedó guardado)', { nombre, antes: activo }))}>
                    {t('Sí')}
                  </Respuesta>
                  <Respuesta onClick={() => confirmar(null)}>{t('No')}</Respuesta>
                </Pregunta>
              )}
              {confirmando === `hueco-borrar:${h.n}` && (
                <Pregunta texto={t('¿Borrar este hueco y su partida?')}>
                  <Respuesta
                    color="#ff4d5e"
                    onClick={() =>
                      void ejecutar(`hueco-borrar:${h.n}`, async () => {
                        await invocar('huecos_borrar', { id: juego.id, n: h.n });
                        return [t('Hueco borrado'), VIOLETA];
                      })
                    }
                  >
                    {t('Sí')}
                  </Respuesta>
                  <Respuesta onClick={() => confirmar(null)}>{t('No')}</Respuesta>
                </Pregunta>
              )}
            </div>
          );
        })}
        {libre !== null && (
          <div className="rounded-xl border border-dashed p-2.5" style={{ borderColor: `color-mix(in srgb, ${VIOLETA} 50%, transparent)` }}>
            <button
              type="button"
              data-hueco-nuevo={libre}
              disabled={parado}
              title={bloqueo ?? t('Nuevo hueco')}
              onClick={() => confirmar('hueco-nuevo')}
              className="flex w-full items-center gap-1.5 text-sm font-semibold disabled:opacity-40"
              style={{ color: VIOLETA }}
            >
              <Plus aria-hidden className="size-4" />
              {t('Hueco {n}', { n: libre })}
            </button>
            {confirmando === 'hueco-nuevo' && (
              <Pregunta texto={t('Hueco {n}: ¿cómo empieza?', { n: libre })}>
                <Respuesta
                  color={VIOLETA}
                  title={t('El juego empezará sin partida; la puesta queda guardada')}
                  onClick={() => cambiar(libre, 'vacio', t('Hueco {n} puesto: el juego empezará de cero', { n: libre }))}
                >
                  {t('Empezar de cero')}
                </Respuesta>
                <Respuesta color={VIOLETA} onClick={() => cambiar(libre, 'copia', t('Hueco {n} puesto, igual que {nombre}', { n: libre, nombre: activo }))}>
                  {t('Copiar {nombre}', { nombre: activo })}
                </Respuesta>
                <Respuesta onClick={() => confirmar(null)}>{t('Cancelar')}</Respuesta>
              </Pregunta>
            )}
          </div>
        )}
      </div>
      {lista.length >= 2 && (
        <p className="text-xs text-tenue">
          {t('Si el juego guarda también en la nube de Steam, al abrirlo después de cambiar puede preguntar qué partida usar: elige la de este PC.')}
        </p>
      )}
    </section>
  );
}
