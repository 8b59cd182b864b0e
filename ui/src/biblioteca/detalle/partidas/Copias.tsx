// Every copy as it came: when and why it was made, and what can be done with it.
import { Pin, RotateCcw, Trash2 } from 'lucide-react';

import { fechaRelativa, tamano } from '../../../api/formato';
import { invocar } from '../../../api/puente';
import { t } from '../../../i18n';
import { avisoOmitidos, avisosRestaurar, fechaCompleta, huecoDe, motivo, nombreHueco, usaHuecos, type Copia } from '../../../rozovaz/reglas_partidas';
import { avisarFallo, COLOR } from '../../../shell/avisos';
import { IconoOcupado, Pregunta, Respuesta, usePanel } from './comun';

const TURQUESA = '#1de9d0';

function FilaCopia({ c }: { c: Copia }) {
  const { juego, jugando, huecos, ubicaciones, ocupado, confirmando, confirmar, ejecutar } = usePanel();
  const m = motivo(c.motivo);
  const hueco = usaHuecos(huecos) ? nombreHueco(huecos, huecoDe(c)) : null;
  const parado = ocupado !== null;
  const tituloFijar = c.fijada
    ? t('Fijada: no se borra al hacer copias nuevas. Pulsa para soltarla')
    : t('Fijar: esta copia no se borrará al hacer copias nuevas');
  return (
    <li data-copia={c.archivo} className="cristal rounded-xl px-3 py-2">
      <div className="flex items-center gap-2">
        <button
          type="button"
          title={t('Ver la copia en el explorador')}
          onClick={() => void invocar('rozovaz_mostrar_copia', { id: juego.id, archivo: c.archivo }).catch(avisarFallo)}
          className="min-w-0 flex-1 text-left"
        >
          <span className="block text-sm">
            {fechaCompleta(c.fecha)} · {fechaRelativa(c.fecha)}
          </span>
          <span className="block text-xs text-tenue">
            <span style={{ color: m.color }}>{m.etiqueta}</span>
            {c.fijada && (
              <>
                {' · '}
                <span className="text-amarillo">{t('Fijada')}</span>
              </>
            )}
            {hueco && ` · ${hueco}`}
            {` · ${tamano(c.tamano)}`}
          </span>
        </button>
        <button
          type="button"
          disabled={parado || jugando}
          title={jugando ? t('Cierra el juego antes de restaurar') : t('Devolver esta partida a su sitio')}
          onClick={() => confirmar(`restaurar:${c.archivo}`)}
          className="flex items-center gap-1 rounded-md border px-2 py-1 text-xs font-semibold disabled:opacity-40"
          style={{ color: TURQUESA, borderColor: `color-mix(in srgb, ${TURQUESA} 45%, transparent)` }}
        >
          <IconoOcupado clave={`restaurar:${c.archivo}`} color={TURQUESA}>
            <RotateCcw aria-hidden className="size-3.5" />
          </IconoOcupado>
          {t('Restaurar')}
        </button>
        <button
          type="button"
          disabled={parado}
          aria-pressed={c.fijada}
          title={tituloFijar}
          aria-label={tituloFijar}
          onClick={() =>
            void ejecutar(`fijar:${c.archivo}`, async () => {
              await invocar('rozovaz_fijar', { id: juego.id, archivo: c.archivo, fijar: !c.fijada });
              return null;
            })
          }
          className={`grid size-7 place-items-center rounded-md hover:bg-white/8 disabled:opacity-40 ${c.fijada ? 'text-amarillo' : 'text-tenue'}`}
        >
          <IconoOcupado clave={`fijar:${c.archivo}`}>
            <Pin aria-hidden className="size-3.5" fill={c.fijada ? 'currentColor' : 'none'} />
          </IconoOcupado>
        </button>
        <button
          type="button"
          disabled={parado}
          title={t('Borrar esta copia')}
          aria-label={t('Borrar esta copia')}
          onClick={() => confirmar(`borrar:${c.archivo}`)}
          className="grid size-7 place-items-center rounded-md text-tenue hover:bg-white/8 hover:text-rojo disabled:opacity-40"
        >
          <IconoOcupado clave={`borrar:${c.archivo}`}>
            <Trash2 aria-hidden className="size-3.5" />
          </IconoOcupado>
        </button>
      </div>
      {confirmando === `restaurar:${c.archivo}` && (
        <Pregunta texto={t('¿Restaurar esta copia?')} detalles={avisosRestaurar(c, huecos, ubicaciones)}>
          <Respuesta
            color={TURQUESA}
            onClick={() =>
              void ejecutar(`restaurar:${c.archivo}`, async () => {
                const respuesta = await invocar('rozovaz_restaurar', { id: juego.id, archivo: c.archivo });
                const bien = t('Partida restaurada (lo anterior se guardó como "Antes de restaurar")');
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
      {confirmando === `borrar:${c.archivo}` && (
        <Pregunta texto={t('¿Borrar esta copia?')}>
          <Respuesta
            color="#ff4d5e"
            onClick={() =>
              void ejecutar(`borrar:${c.archivo}`, async () => {
                await invocar('rozovaz_borrar', { id: juego.id, archivo: c.archivo });
                return [t('Copia borrada'), COLOR.exito];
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
}

export default function Copias({ copias }: { copias: Copia[] }) {
  return (
    <section aria-label={t('Copias')} className="space-y-2">
      <h4 className="text-sm font-bold text-tenue">{t('Copias')}</h4>
      <ul className="space-y-1.5">
        {copias.map((c) => (
          <FilaCopia key={c.archivo} c={c} />
        ))}
      </ul>
    </section>
  );
}
