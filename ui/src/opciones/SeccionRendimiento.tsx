// "Rendimiento": light mode and the two RAROVU VAVE modes for computers with few resources.
import { invocar } from '../api/puente';
import { t, useT } from '../i18n';
import { cambiarAjustes, useAjustes } from '../shell/ajustes';
import { avisarFallo } from '../shell/avisos';
import { BotonNeon } from '../widgets/Botones';
import type { PropsSeccion } from './contrato';
import { Fila, Interruptor } from './filas';
import { InterruptorNativo, useCambiarGeneral } from './piezas';
import { cambioInicioRarovu, derivadosGeneral } from './reglas';
import { cerrarVentanaAlJugar } from './SeccionJugar';

const COLOR = '#b8e04a';
const AMARILLO = '#ffd23f';

function Boton({ texto, titulo, disponible, alPulsar }: { texto: string; titulo: string; disponible: boolean; alPulsar(): void }) {
  return (
    <BotonNeon
      color={AMARILLO}
      title={disponible ? titulo : t('No disponible en esta versión')}
      disabled={!disponible}
      onClick={alPulsar}
      className="shrink-0 px-3 py-1.5 text-sm"
    >
      {texto}
    </BotonNeon>
  );
}

export default function SeccionRendimiento(p: PropsSeccion) {
  useT();
  const ajustes = useAjustes();
  const g = p.estado.general;
  const d = g ? derivadosGeneral(g) : null;
  const puedeIniciar = p.disponible('potato_al_iniciar');

  const cambiar = useCambiarGeneral(p);
  const inicio = (plus: boolean, activo: boolean) =>
    cambiar(cambioInicioRarovu(plus, activo), () => invocar('potato_al_iniciar', { activo, plus: plus ? activo : false }));
  const entrar = (comando: 'potato_entrar' | 'potato_plus_entrar') => void invocar(comando).catch(avisarFallo);

  const titulo = (plus: boolean) => (
    <>
      {t('Iniciar siempre en')} <b style={{ color: AMARILLO }}>{plus ? 'RAROVU VAVE+' : 'RAROVU VAVE'}</b>
    </>
  );

  return (
    <>
      <Fila
        prueba="ligero"
        titulo={t('Modo ligero')}
        explicacion={t(
          'Para equipos con pocos recursos: quita las animaciones, las transparencias y los brillos. Gasta menos procesador y tarjeta gráfica.',
        )}
        control={
          <Interruptor
            activo={ajustes.ligero}
            alCambiar={(ligero) => cambiarAjustes({ ligero })}
            etiqueta={t('Modo ligero')}
            color={COLOR}
          />
        }
      />
      {g && d && (
        <>
          <Fila
            prueba="rarovu_al_jugar"
            titulo={t('Activar RAROVU VAVE al abrir un juego')}
            explicacion={t(
              'Mientras juegas, ZidiVur cierra su ventana para dejarle la memoria y el procesador al juego. Al cerrar el juego vuelve la ventana normal (si lo abriste desde RAROVU VAVE, sigue en RAROVU VAVE).',
            )}
            control={
              <InterruptorNativo
                disponible={p.disponible('potato_al_jugar')}
                activo={d.cerrarVentana}
                alCambiar={(v) => cerrarVentanaAlJugar(cambiar, g, v)}
                etiqueta={t('Activar RAROVU VAVE al abrir un juego')}
                color={COLOR}
              />
            }
          />
          <Fila
            prueba="iniciar_rarovu"
            titulo={titulo(false)}
            explicacion={t(
              'Al abrir ZidiVur, entra directamente en la interfaz más sencilla: tus juegos y un botón para abrirlos, sin imágenes, sin efectos, sin chat y sin nada de fondo. Para entrar ahora, usa el botón RAROVU VAVE de la barra lateral.',
            )}
            control={
              <span className="flex shrink-0 items-center gap-3">
                {d.iniciarRarovu && (
                  <Boton
                    texto={t('Reiniciar')}
                    titulo={t('Reinicia ZidiVur ahora en RAROVU VAVE')}
                    disponible={p.disponible('potato_entrar')}
                    alPulsar={() => entrar('potato_entrar')}
                  />
                )}
                <InterruptorNativo
                  disponible={puedeIniciar}
                  activo={d.iniciarRarovu}
                  alCambiar={(v) => inicio(false, v)}
                  etiqueta={`${t('Iniciar siempre en')} RAROVU VAVE`}
                  color={AMARILLO}
                />
              </span>
            }
          />
          <Fila
            prueba="iniciar_rarovu_plus"
            titulo={titulo(true)}
            explicacion={t(
              'Al abrir ZidiVur, entra directamente en el lanzador: todo el equipo para el juego. Sin copias, sin contar horas y sin Discord.',
            )}
            control={
              <InterruptorNativo
                disponible={puedeIniciar}
                activo={d.iniciarRarovuPlus}
                alCambiar={(v) => inicio(true, v)}
                etiqueta={`${t('Iniciar siempre en')} RAROVU VAVE+`}
                color={AMARILLO}
              />
            }
          />
        </>
      )}
      <Fila
        prueba="rarovu_plus"
        titulo="RAROVU VAVE+"
        explicacion={t(
          'Solo el lanzador: todo el equipo para el juego. Mientras estés en él no se hacen copias de tus partidas, no se cuentan las horas ni sale en Discord.',
        )}
        control={
          <Boton
            texto={t('Entrar')}
            titulo={t('Reinicia ZidiVur ahora en RAROVU VAVE+')}
            disponible={p.disponible('potato_plus_entrar')}
            alPulsar={() => entrar('potato_plus_entrar')}
          />
        }
      />
    </>
  );
}
