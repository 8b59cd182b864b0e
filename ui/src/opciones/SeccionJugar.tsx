// "Al jugar": what ZidiVur does with its window, the chat and Discord while a game runs.
import { invocar } from '../api/puente';
import type { EstadoGeneral } from '../api/tipos';
import { t, useT } from '../i18n';
import type { PropsSeccion } from './contrato';
import { Fila } from './filas';
import { InterruptorNativo, useCambiarGeneral } from './piezas';
import { derivadosGeneral } from './reglas';

const COLOR = '#2ee6a0';

// Closing the window on play, shared with "Rendimiento": the chat keeps its stored choice.
export function cerrarVentanaAlJugar(cambiar: ReturnType<typeof useCambiarGeneral>, g: EstadoGeneral, cerrarVentana: boolean): void {
  const cerrarChat = derivadosGeneral(g).cerrarChat;
  cambiar({ cerrar_ventana_al_jugar: cerrarVentana }, () => invocar('potato_al_jugar', { cerrarVentana, cerrarChat }));
}

export default function SeccionJugar(p: PropsSeccion) {
  useT();
  const cambiar = useCambiarGeneral(p);
  const g = p.estado.general;
  const d = g ? derivadosGeneral(g) : null;

  return (
    <>
      <p className="rounded-xl border border-white/8 bg-white/[.03] px-4 py-3 text-sm text-tenue">
        {t(
          'Mientras juegas, ZidiVur cierra su ventana para dejarle toda la memoria y el procesador al juego (las horas, las copias, el HUD y la mirilla siguen funcionando) y vuelve tal como estaba al cerrarlo. Si lo necesitas mientras juegas, ábrelo desde el icono de la bandeja.',
        )}{' '}
        {t('Si tu escritorio no muestra el icono de la bandeja, la ventana se minimiza en lugar de cerrarse.')}
      </p>
      {g && d && (
        <>
          <Fila
            prueba="cerrar_ventana"
            titulo={t('Cerrar la ventana de ZidiVur')}
            explicacion={t('Recomendado: así el juego tiene más memoria y procesador. Si lo apagas, ZidiVur se queda abierto como estaba.')}
            control={
              <InterruptorNativo
                disponible={p.disponible('potato_al_jugar')}
                activo={d.cerrarVentana}
                alCambiar={(v) => cerrarVentanaAlJugar(cambiar, g, v)}
                etiqueta={t('Cerrar la ventana de ZidiVur')}
                color={COLOR}
              />
            }
          />
          {d.cerrarVentana && (
            <Fila
              prueba="cerrar_chat"
              titulo={t('Desconectar el chat (Discord y Steam)')}
              explicacion={t(
                'Si lo apagas, el chat sigue conectado mientras juegas (también las llamadas de voz). Con el chat dentro de la ventana de ZidiVur, la ventana se queda abierta mientras haya un chat conectado; con el chat en su propia ventana, solo se cierra la de ZidiVur.',
              )}
              control={
                <InterruptorNativo
                  disponible={p.disponible('potato_al_jugar')}
                  activo={d.cerrarChat}
                  alCambiar={(cerrarChat) =>
                    cambiar({ cerrar_chat_al_jugar: cerrarChat }, () => invocar('potato_al_jugar', { cerrarVentana: true, cerrarChat }))
                  }
                  etiqueta={t('Desconectar el chat (Discord y Steam)')}
                  color={COLOR}
                />
              }
            />
          )}
          <Fila
            prueba="discord"
            titulo={t('Mostrar en Discord a qué juegas')}
            explicacion={t(
              'Solo mientras juegas: tu estado de Discord pone el juego (por ejemplo «CS2 en Corvalen ZidiVur») y el tiempo que llevas. Sin ningún juego abierto no sale nada.',
            )}
            control={
              <InterruptorNativo
                disponible={p.disponible('discord_cambiar')}
                activo={d.discord}
                alCambiar={(activo) => cambiar({ discord: activo }, () => invocar('discord_cambiar', { activo }))}
                etiqueta={t('Mostrar en Discord a qué juegas')}
                color={COLOR}
              />
            }
          />
        </>
      )}
    </>
  );
}
