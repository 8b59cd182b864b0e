// "General": language, theme, side menu, start and close, sounds and updates.
import { Check } from 'lucide-react';
import { useState } from 'react';

import { versionVisible } from '../api/formato';
import { invocar } from '../api/puente';
import type { EstadoGeneral } from '../api/tipos';
import { t, useT } from '../i18n';
import { IDIOMAS } from '../i18n/idiomas';
import { cambiarAjustes, useAjustes } from '../shell/ajustes';
import { avisarFallo } from '../shell/avisos';
import { TEMAS, temaValido } from '../shell/temas';
import type { PropsSeccion } from './contrato';
import { Chips, Encabezado, Enlace, Fila, Interruptor } from './filas';
import { guardarNativo, InterruptorNativo } from './piezas';
import { alternarOculto, entradasMenu, leerGeneral, nombreIdiomaAuto, partesVisibles } from './reglas';

const COLOR = '#1de9d0';
// This build runs on Linux: ProtonQor is offered and the texts speak of "the system".
const EN_WINDOWS = false;

export default function SeccionGeneral(p: PropsSeccion) {
  useT();
  const ajustes = useAjustes();
  const partes = partesVisibles(p.estado);
  const ocultos = ajustes.menuOculto ?? [];
  const tema = temaValido(ajustes.tema);

  return (
    <>
      <Encabezado color={COLOR}>{t('Idioma')}</Encabezado>
      <Fila
        prueba="idioma"
        titulo={t('Idioma')}
        explicacion={t('En automático se usa el idioma del sistema si está disponible; si no, inglés.')}
      >
        <div className="mt-3">
          <Chips
            etiqueta={t('Idioma')}
            color={COLOR}
            valor={ajustes.idioma}
            alElegir={(idioma) => cambiarAjustes({ idioma })}
            opciones={IDIOMAS.map((i) => ({
              valor: i.codigo,
              texto: i.codigo === 'auto' ? t('Automático ({idioma})', { idioma: nombreIdiomaAuto() }) : i.nombre,
            }))}
          />
        </div>
      </Fila>

      <Encabezado color={COLOR}>{t('Tema')}</Encabezado>
      <Fila prueba="tema" titulo={t('Tema')}>
        <div role="radiogroup" aria-label={t('Tema')} className="mt-3 grid grid-cols-4 gap-2">
          {TEMAS.map((tm) => {
            const elegido = tm.clave === tema;
            const [a, b, c] = tm.colores;
            return (
              <button
                key={tm.clave}
                type="button"
                role="radio"
                aria-checked={elegido}
                data-valor={tm.clave}
                onClick={() => cambiarAjustes({ tema: tm.clave })}
                className="relative min-w-0 rounded-xl border p-2 text-left"
                style={{ borderColor: elegido ? a : 'rgb(255 255 255 / 10%)' }}
              >
                <span
                  aria-hidden
                  className="block h-12 rounded-lg"
                  style={{
                    background: `radial-gradient(circle at 20% 30%, ${a}aa, transparent 60%), radial-gradient(circle at 80% 40%, ${b}99, transparent 60%), radial-gradient(circle at 50% 100%, ${c}77, transparent 60%), ${tm.fondo}`,
                  }}
                />
                {elegido && (
                  <Check aria-hidden className="absolute top-3 right-3 size-4 rounded-full p-0.5 text-[#07080f]" style={{ background: a }} />
                )}
                <span className="mt-1.5 block truncate text-sm font-semibold">{tm.nombre()}</span>
                <span className="line-clamp-2 text-xs text-tenue">{tm.descripcion()}</span>
              </button>
            );
          })}
        </div>
      </Fila>

      <Encabezado color={COLOR}>{t('Menú lateral')}</Encabezado>
      <Fila
        prueba="menu"
        titulo={t('Menú lateral')}
        explicacion={t(
          'Quita del menú de la izquierda lo que no uses. Solo se esconde: lo que hace por detrás sigue igual (copias al cerrar, HUD al jugar, aviso del conector…) y Play Qor se sigue abriendo con F11.',
        )}
      >
        <div className="mt-3 flex items-center gap-4">
          <span className="flex-1 text-sm">{t('Qors arriba, justo debajo de la biblioteca')}</span>
          <Interruptor
            activo={ajustes.qorsArriba === true}
            alCambiar={(qorsArriba) => cambiarAjustes({ qorsArriba })}
            etiqueta={t('Qors arriba, justo debajo de la biblioteca')}
            color={COLOR}
          />
        </div>
        <div className="mt-3 grid grid-cols-2 gap-x-6 gap-y-2">
          {entradasMenu(EN_WINDOWS).map((e) => {
            const texto = e.traducir ? t(e.texto) : e.texto;
            return (
              <div key={e.id} className="flex items-center gap-3" data-menu={e.id}>
                <span className="min-w-0 flex-1 truncate text-sm">{texto}</span>
                <Interruptor
                  activo={!ocultos.includes(e.id)}
                  alCambiar={(v) => cambiarAjustes({ menuOculto: alternarOculto(ajustes.menuOculto, e.id, v) })}
                  etiqueta={texto}
                  color={COLOR}
                />
              </div>
            );
          })}
        </div>
      </Fila>

      {partes.inicio && p.estado.general && <InicioYCierre {...p} general={p.estado.general} />}

      <Encabezado color={COLOR}>{t('Sonidos')}</Encabezado>
      <Fila
        prueba="sonidos"
        titulo={t('Efectos de sonido')}
        explicacion={t('Los efectos de sonido de ZidiVur (el giro y el premio de la Caja de la suerte).')}
        control={
          <Interruptor
            activo={ajustes.sonidos !== false}
            alCambiar={(sonidos) => cambiarAjustes({ sonidos })}
            etiqueta={t('Efectos de sonido')}
            color={COLOR}
          />
        }
      />

      {partes.actualizaciones && <Actualizaciones {...p} />}
    </>
  );
}

function InicioYCierre({ general, fijar, disponible }: PropsSeccion & { general: EstadoGeneral }) {
  const puede = disponible('general_cambiar');
  // Both values travel together; a refusal is answered by asking the native side what it really keeps.
  const cambiar = (parte: Partial<EstadoGeneral>) => {
    const nuevo = { ...general, ...parte };
    fijar('general', nuevo);
    void invocar('general_cambiar', { bandeja: nuevo.bandeja, conWindows: nuevo.con_windows }).catch((e: unknown) => {
      avisarFallo(e);
      return invocar('general_estado').then(
        (r) => fijar('general', leerGeneral(r) ?? general),
        () => fijar('general', general),
      );
    });
  };
  return (
    <>
      <Encabezado color={COLOR}>{t('Inicio y cierre')}</Encabezado>
      <div className="flex flex-col gap-2" data-fila="inicio">
        <Fila
          titulo={EN_WINDOWS ? t('Iniciar con Windows') : t('Iniciar con el sistema')}
          explicacion={t('ZidiVur arranca escondido en la bandeja, listo para contar horas y guardar tus partidas.')}
          control={
            <InterruptorNativo
              disponible={puede}
              activo={general.con_windows}
              alCambiar={(con_windows) => cambiar({ con_windows })}
              etiqueta={t('Iniciar con el sistema')}
              color={COLOR}
            />
          }
        />
        <Fila
          titulo={t('Al cerrar, quedarse en la bandeja')}
          explicacion={t(
            'Sigue contando horas y haciendo la copia al cerrar cada juego. Para salir del todo: clic derecho en el icono → Salir.',
          )}
          control={
            <InterruptorNativo
              disponible={puede}
              activo={general.bandeja}
              alCambiar={(bandeja) => cambiar({ bandeja })}
              etiqueta={t('Al cerrar, quedarse en la bandeja')}
              color={COLOR}
            />
          }
        />
      </div>
    </>
  );
}

const esActualizacion = (v: unknown): v is { version: string } =>
  typeof v === 'object' && v !== null && typeof (v as { version?: unknown }).version === 'string';

function Actualizaciones({ estado, fijar, disponible }: PropsSeccion) {
  const [buscando, setBuscando] = useState(false);
  const [mensaje, setMensaje] = useState<string | null>(null);
  // A failed check is drawn as a failure, not in the calm tone of an answer.
  const [fallida, setFallida] = useState(false);

  // Both commands answer the update found, or nothing when there is none.
  const contar = (r: unknown) => {
    setFallida(false);
    if (esActualizacion(r)) {
      setMensaje(t('Hay una versión nueva: {version}.', { version: versionVisible(r.version) }));
      window.dispatchEvent(new CustomEvent('corvalen-actualizar', { detail: r }));
    } else setMensaje(t('Tienes la última versión.'));
  };

  const buscar = () => {
    setBuscando(true);
    invocar('actualizacion_buscar')
      .then(contar, () => {
        setFallida(true);
        setMensaje(t('No se ha podido comprobar (¿sin internet?).'));
      })
      .finally(() => setBuscando(false));
  };

  const soloEstables = (estables: boolean) => {
    const antes = estado.soloEstables;
    fijar('soloEstables', estables);
    setBuscando(true);
    void guardarNativo(
      invocar('actualizacion_canal_cambiar', { estables }).then(contar),
      () => fijar('soloEstables', antes),
    ).finally(() => setBuscando(false));
  };

  return (
    <>
      <Encabezado color={COLOR}>{t('Actualizaciones')}</Encabezado>
      <div className="flex flex-col gap-2" data-fila="actualizaciones">
        <Fila
          titulo={
            <>
              Corvalen ZidiVur <span className="ml-1 font-mono text-xs text-tenue">{versionVisible(estado.version ?? '')}</span>
            </>
          }
          explicacion={
            buscando
              ? t('Buscando…')
              : mensaje !== null && mensaje !== undefined
                ? <span data-comprobacion={fallida ? 'fallida' : 'hecha'} className={fallida ? 'font-semibold text-rojo' : undefined}>{mensaje}</span>
                : t('ZidiVur mira solo si hay versión nueva al arrancar y cada 6 horas (nunca con un juego abierto).')
          }
          control={
            <Enlace onClick={buscar} color={COLOR} desactivado={buscando} disponible={disponible('actualizacion_buscar')}>
              {t('Buscar ahora')}
            </Enlace>
          }
        />
        {typeof estado.soloEstables === 'boolean' && (
          <Fila
            titulo={t('Solo versiones estables')}
            explicacion={t('Sin las betas: ZidiVur se actualiza solo cuando sale una estable (menos novedades, pero más probadas).')}
            control={
              <InterruptorNativo
                disponible={disponible('actualizacion_canal_cambiar')}
                activo={estado.soloEstables}
                alCambiar={soloEstables}
                etiqueta={t('Solo versiones estables')}
                color={COLOR}
              />
            }
          />
        )}
      </div>
    </>
  );
}
