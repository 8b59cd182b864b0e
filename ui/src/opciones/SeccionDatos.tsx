// "Privacidad y datos" of the Options dialog: anonymous contributions, suggestions, what is sent, and the
// user's own data (the settings bundle, the data folder, the privacy page).
import { useRef, useState } from 'react';

import { invocar, textoDeFallo } from '../api/puente';
import QueSeEnvia from '../enmipc/QueSeEnvia';
import { t, useT } from '../i18n';
import { avisarFallo, COLOR } from '../shell/avisos';
import { cambiarAjustes } from '../shell/ajustes';
import { abrirPrivacidad } from '../sidebar/enlaces';
import type { EstadoContribuir, PropsSeccion } from './contrato';
import { Encabezado, Enlace, Fila, Interruptor, NoDisponible } from './filas';
import { explicacionContribuir, interfazDe, lineaError, omitidosDe } from './reglas_datos';

// Between the answer of a recovered bundle and the restart: the user reads that it worked.
export const ESPERA_REINICIO_MS = 2000;

export default function SeccionDatos(props: PropsSeccion) {
  useT();
  const { estado, fijar, disponible } = props;
  const contribuir = estado.contribuir;
  const actual = useRef(contribuir);
  actual.current = contribuir;

  const cambiarContribuir = async (activado: boolean) => {
    const antes = actual.current;
    if (!antes) return;
    actual.current = { ...antes, activado };
    fijar('contribuir', actual.current);
    try {
      await invocar('contribuir_cambiar', { activado });
    } catch (e) {
      actual.current = { ...(actual.current ?? antes), activado: antes.activado };
      fijar('contribuir', actual.current);
      avisarFallo(e);
    }
  };

  return (
    <div className="space-y-2">
      {contribuir && (
        <>
          <Encabezado color="#ff5fb8">{t('Ayuda a mejorar Corvalen')}</Encabezado>
          <Contribuir estado={contribuir} cambiable={disponible('contribuir_cambiar')} alCambiar={(v) => void cambiarContribuir(v)} />
        </>
      )}
      <Encabezado color="#2ee6a0">{t('Sugerencias y problemas')}</Encabezado>
      <Fila
        titulo={t('Escribir al creador de Corvalen')}
        explicacion={t('Una idea, algo que echas en falta o algo que va mal.')}
        control={<Enlace onClick={props.abrirSugerencias}>{t('Escribir')}</Enlace>}
      />
      <Encabezado color="#3d9bff">{t('Qué se envía')}</Encabezado>
      <QueSeEnvia contribuye={contribuir ? contribuir.activado : props.contribuye} />
      <Encabezado color="#8a93b2">{t('Tus datos')}</Encabezado>
      <CopiaZidivur disponible={disponible} />
      <Fila
        prueba="carpeta_datos"
        titulo={t('Carpeta de datos de ZidiVur')}
        explicacion={t('Ajustes, horas jugadas y registros. Útil si alguien te ayuda con un problema.')}
        control={
          <Enlace disponible={disponible('abrir_datos')} onClick={() => void invocar('abrir_datos').catch(avisarFallo)}>
            {t('Abrir')}
          </Enlace>
        }
      />
      <Fila
        titulo={t('Política de privacidad')}
        explicacion={t('Qué datos usa ZidiVur y para qué.')}
        control={
          <Enlace disponible={disponible('abrir_web')} onClick={abrirPrivacidad}>
            {t('Ver')}
          </Enlace>
        }
      />
    </div>
  );
}

function Contribuir({ estado, cambiable, alCambiar }: { estado: EstadoContribuir; cambiable: boolean; alCambiar(v: boolean): void }) {
  const motivo = lineaError(estado, false);
  return (
    <Fila
      prueba="contribuir"
      titulo={t('Enviar rutas aprendidas, el hardware y los FPS medidos')}
      explicacion={explicacionContribuir(estado)}
      control={
        cambiable ? (
          <Interruptor color="#ff5fb8" etiqueta={t('Enviar rutas aprendidas, el hardware y los FPS medidos')} activo={estado.activado} alCambiar={alCambiar} />
        ) : (
          <NoDisponible />
        )
      }
    >
      {motivo && (
        <div className="mt-2 text-xs" style={{ color: COLOR.aviso }}>
          {t('No se pudo enviar ({fecha}): {motivo}', { fecha: estado.error_fecha ?? '', motivo })}
        </div>
      )}
    </Fila>
  );
}

// "Copia de ZidiVur": the native side asks where to save or which file to recover; the outcome stays in one
// line under the row until the dialog closes.
function CopiaZidivur({ disponible }: { disponible: PropsSeccion['disponible'] }) {
  const [linea, setLinea] = useState<{ texto: string; color: string } | null>(null);

  const fallo = (e: unknown) => setLinea({ texto: textoDeFallo(e), color: COLOR.aviso });

  const guardar = async () => {
    try {
      const ruta = await invocar('configuracion_exportar');
      setLinea(typeof ruta === 'string' && ruta !== '' ? { texto: t('Copia guardada en {ruta}', { ruta }), color: COLOR.exito } : null);
    } catch (e) {
      fallo(e);
    }
  };

  const recuperar = async () => {
    let respuesta: unknown;
    try {
      respuesta = await invocar('configuracion_importar');
    } catch (e) {
      fallo(e);
      return;
    }
    if (respuesta == null) return;
    const omitidos = omitidosDe(respuesta);
    setLinea(
      omitidos.length === 0
        ? { texto: t('Copia recuperada. ZidiVur se reinicia…'), color: COLOR.exito }
        : {
            texto: t('Copia recuperada, salvo estos archivos, que este equipo no admite: {archivos}. ZidiVur se reinicia…', {
              archivos: omitidos.join(', '),
            }),
            color: COLOR.aviso,
          },
    );
    const interfaz = interfazDe(respuesta);
    if (interfaz) cambiarAjustes(interfaz);
    // Not cancelled when the dialog closes: the bundle is already applied, only the restart makes it whole.
    setTimeout(() => void invocar('reiniciar_zidivur').catch(fallo), ESPERA_REINICIO_MS);
  };

  return (
    <Fila
      prueba="copia_zidivur"
      titulo={t('Copia de ZidiVur')}
      explicacion={t(
        'Tus opciones, horas jugadas y resultados de AimQor y BenchQor en un archivo, para pasarlos a otro PC o tras formatear. Con la nube conectada se guardan también solos en ella.',
      )}
      control={
        <div className="flex shrink-0 gap-3">
          <Enlace disponible={disponible('configuracion_exportar')} onClick={() => void guardar()}>
            {t('Guardar')}
          </Enlace>
          <Enlace disponible={disponible('configuracion_importar')} onClick={() => void recuperar()}>
            {t('Recuperar')}
          </Enlace>
        </div>
      }
    >
      {linea && (
        <div className="mt-2 text-xs break-all" style={{ color: linea.color }} role="status">
          {linea.texto}
        </div>
      )}
    </Fila>
  );
}
