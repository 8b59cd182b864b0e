// "Test interno" of the Options dialog: the lucky box without a daily limit, and buttons that run one feature
// by hand with their outcome in a status line.
import { useState } from 'react';

import type { NombreComando } from '../api/comandos';
import { invocar, textoDeFallo } from '../api/puente';
import { aTraducir, t, useT } from '../i18n';
import { cambiarAjustes, useAjustes } from '../shell/ajustes';
import type { PropsSeccion } from './contrato';
import { Encabezado, Fila, Interruptor } from './filas';
import { leerContribuirParaLinea, lineaError, textoBdPublica, textoEnviarAhora, versionSimulada } from './reglas_datos';

const MORADO = '#b06bff';
export const ESPERA_RECARGA_MS = 600;

interface Herramienta {
  texto: string; // kept untranslated, drawn with t()
  comando: NombreComando;
  // The status line's text; a rejection shows the failure's message.
  correr(): Promise<string>;
}

async function enviarAhora(): Promise<string> {
  const r = await invocar('test_enviar_ahora');
  const conocido = textoEnviarAhora(r);
  if (conocido !== null) return conocido;
  const linea = await invocar('contribuir_estado').then(
    (e) => lineaError(leerContribuirParaLinea(e), true),
    () => '',
  );
  return linea || (typeof r === 'string' ? r : JSON.stringify(r));
}

const HERRAMIENTAS: readonly Herramienta[] = [
  { texto: aTraducir('Bajar ya la BD pública'), comando: 'test_bd_publica', correr: async () => textoBdPublica(await invocar('test_bd_publica')) },
  { texto: aTraducir('Enviar datos ahora'), comando: 'test_enviar_ahora', correr: enviarAhora },
  {
    texto: aTraducir('Ver el último envío'),
    comando: 'test_ultimo_envio',
    correr: async () => {
      await invocar('test_ultimo_envio');
      return t('Abierto');
    },
  },
  {
    texto: aTraducir('Simular versión nueva'),
    comando: 'version_app',
    correr: async () => {
      const actual = await invocar('version_app').catch(() => '');
      window.dispatchEvent(new CustomEvent('corvalen-simular-version', { detail: versionSimulada(actual) }));
      return t('Sale la ventana de actualizar en medio; luego queda el botón arriba a la derecha');
    },
  },
  {
    texto: aTraducir('Volver a ver la bienvenida'),
    comando: 'test_bienvenida',
    correr: async () => {
      await invocar('test_bienvenida');
      setTimeout(() => window.location.reload(), ESPERA_RECARGA_MS);
      return t('Recargando…');
    },
  },
  {
    texto: aTraducir('Borrar cachés'),
    comando: 'test_borrar_caches',
    correr: async () => t('{n} archivos borrados (se nota al reiniciar)', { n: await invocar('test_borrar_caches') }),
  },
  {
    texto: aTraducir('Abrir carpeta de datos'),
    comando: 'abrir_datos',
    correr: async () => {
      await invocar('abrir_datos');
      return t('Abierta');
    },
  },
];

export default function SeccionTest({ disponible }: PropsSeccion) {
  useT();
  const ajustes = useAjustes();
  const [estado, setEstado] = useState('');

  const correr = (h: Herramienta) => {
    setEstado('…');
    h.correr().then(setEstado, (e: unknown) => setEstado(textoDeFallo(e)));
  };

  return (
    <div className="space-y-2">
      <Encabezado color={MORADO}>{t('Test interno')}</Encabezado>
      <Fila
        titulo={t('Sin límite de tiradas en la Caja de la suerte')}
        explicacion={t('Tira las veces que quieras, sin esperar a mañana.')}
        control={
          <Interruptor
            color={MORADO}
            etiqueta={t('Sin límite de tiradas en la Caja de la suerte')}
            activo={ajustes.cajaSinLimite === true}
            alCambiar={(v) => cambiarAjustes({ cajaSinLimite: v })}
          />
        }
      />
      <Fila prueba="test_herramientas" titulo={t('Herramientas de prueba')}>
        <div className="mt-2 flex flex-wrap gap-2">
          {HERRAMIENTAS.map((h) => {
            const hay = disponible(h.comando);
            return (
              <button
                key={h.comando}
                type="button"
                disabled={!hay}
                title={hay ? undefined : t('No disponible en esta versión')}
                onClick={() => correr(h)}
                className="rounded-lg border border-white/12 px-3 py-1.5 text-xs font-semibold hover:bg-white/8 disabled:cursor-not-allowed disabled:opacity-45"
              >
                {t(h.texto)}
              </button>
            );
          })}
        </div>
        <div className="mt-2 min-h-4 font-mono text-xs text-tenue" role="status">
          {estado}
        </div>
      </Fila>
    </div>
  );
}
