// Going back in time: the copies as moments, newest first, grouped by day.
import { useState } from 'react';

import { tamano } from '../../../api/formato';
import { invocar } from '../../../api/puente';
import { t } from '../../../i18n';
import { avisoOmitidos, horaDe, huecoDe, LINEA_PLEGADA, lineaDeTiempo, motivo, nombreHueco, usaHuecos, type Copia } from '../../../rozovaz/reglas_partidas';
import { COLOR } from '../../../shell/avisos';
import { Pregunta, Respuesta, usePanel } from './comun';

const TURQUESA = '#1de9d0';

export default function Linea({ copias }: { copias: Copia[] }) {
  const { juego, jugando, huecos, ocupado, confirmando, confirmar, ejecutar } = usePanel();
  const [todas, setTodas] = useState(false);
  const ordenadas = [...copias].sort((a, b) => b.fecha - a.fecha);
  const dias = lineaDeTiempo(todas ? ordenadas : ordenadas.slice(0, LINEA_PLEGADA));
  const conHuecos = usaHuecos(huecos);
  const bloqueo = jugando ? t('Cierra el juego antes de volver atrás') : null;

  return (
    <section aria-label={t('Volver atrás en el tiempo')} className="space-y-2">
      <h4 className="text-sm font-bold" style={{ color: TURQUESA }}>
        {t('Volver atrás en el tiempo')}
      </h4>
      <p className={`text-xs ${bloqueo ? 'text-amarillo' : 'text-tenue'}`}>
        {bloqueo ?? t('Elige el momento y tu partida vuelve a como estaba entonces. Lo de ahora se guarda antes, por si te arrepientes.')}
      </p>
      <div className="ml-1.5 space-y-3 border-l-2 pl-4" style={{ borderColor: `color-mix(in srgb, ${TURQUESA} 35%, transparent)` }}>
        {dias.map((d) => (
          <div key={d.etiqueta} data-dia={d.etiqueta}>
            <p className="mb-1 text-xs font-bold text-tenue">{d.etiqueta}</p>
            <ul className="space-y-1">
              {d.copias.map((c) => {
                const m = motivo(c.motivo);
                const dia = d.etiqueta.toLowerCase();
                const hora = horaDe(c.fecha);
                const hueco = conHuecos ? nombreHueco(huecos, huecoDe(c)) : null;
                const pregunta = t('¿Volver a como estaba {dia} a las {hora}?', { dia, hora }) + (hueco ? ` (${hueco})` : '');
                return (
                  <li key={c.archivo}>
                    <button
                      type="button"
                      data-momento={c.archivo}
                      disabled={ocupado !== null || jugando}
                      title={bloqueo ?? t('Volver a este momento')}
                      onClick={() => confirmar(`volver:${c.archivo}`)}
                      className="flex w-full items-center gap-3 rounded-lg px-2 py-1 text-left text-sm hover:bg-white/5 disabled:opacity-50"
                    >
                      <span className="font-mono">{hora}</span>
                      <span style={{ color: m.color }}>{m.etiqueta}</span>
                      {hueco && <span className="text-xs text-tenue">{hueco}</span>}
                      <span className="ml-auto font-mono text-xs text-tenue">{tamano(c.tamano)}</span>
                    </button>
                    {confirmando === `volver:${c.archivo}` && (
                      <Pregunta texto={pregunta}>
                        <Respuesta
                          color={TURQUESA}
                          onClick={() =>
                            void ejecutar(`volver:${c.archivo}`, async () => {
                              const respuesta = await invocar('rozovaz_restaurar', { id: juego.id, archivo: c.archivo });
                              const bien = t('Partida de {dia} a las {hora} recuperada (lo de antes se guardó como "Antes de restaurar")', { dia, hora });
                              const omitidos = avisoOmitidos(respuesta);
                              return omitidos ? [`${bien}. ${omitidos}`, COLOR.aviso] : [bien, COLOR.exito];
                            })
                          }
                        >
                          {t('Sí')}
                        </Respuesta>
                        <Respuesta onClick={() => confirmar(null)}>{t('No')}</Respuesta>
                      </Pregunta>
                    )}
                  </li>
                );
              })}
            </ul>
          </div>
        ))}
      </div>
      {copias.length > LINEA_PLEGADA && (
        <button type="button" onClick={() => setTodas((v) => !v)} className="text-xs font-semibold hover:underline" style={{ color: TURQUESA }}>
          {todas ? t('Ver menos') : t('Ver todas ({n})', { n: copias.length })}
        </button>
      )}
    </section>
  );
}
