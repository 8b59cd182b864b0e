// The one settings dialog of the main page: a list of sections on the left, the chosen one on the right.
// Every change is stored the moment it is made; the native state it shows is asked again at each opening.
import { Settings } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type ComponentType, type CSSProperties } from 'react';

import type { NombreComando } from '../api/comandos';
import { comandosSinCuerpo, disponibleEn } from '../api/disponibles';
import { invocar } from '../api/puente';
import { aTraducir, t, useT } from '../i18n';
import type { Vista } from '../shell/vistas';
import Dialogo from '../widgets/Dialogo';
import type { EstadoAlAbrir, IdSeccion, PropsSeccion } from './contrato';
import { leerCarpetasSueltos, leerContribuir, leerCopias, leerGeneral, leerOcultos, leerSoloEstables, leerVersion } from './reglas';
import SeccionBiblioteca from './SeccionBiblioteca';
import SeccionChat from './SeccionChat';
import SeccionDatos from './SeccionDatos';
import SeccionGeneral from './SeccionGeneral';
import SeccionJugar from './SeccionJugar';
import SeccionMando from './SeccionMando';
import SeccionPc from './SeccionPc';
import SeccionRendimiento from './SeccionRendimiento';
import SeccionRozovaz from './SeccionRozovaz';
import SeccionTest from './SeccionTest';

export interface PropsOpciones {
  // Per-store counts of the whole library (hidden stores included, so they can be shown again).
  cuentas: Readonly<Record<string, number>>;
  totales: Readonly<Record<string, number>>;
  alCerrar(): void;
  alRecargarBiblioteca(): void;
  irA(vista: Vista): void;
  abrirSugerencias(): void;
}

interface Seccion {
  id: IdSeccion;
  nombre: string;
  color: string;
  descripcion: string;
  Cuerpo: ComponentType<PropsSeccion & Pick<PropsOpciones, 'cuentas' | 'totales'>>;
}

export const SECCIONES: readonly Seccion[] = [
  {
    id: 'general',
    nombre: aTraducir('General'),
    color: '#1de9d0',
    descripcion: aTraducir('Idioma, aspecto, menú lateral, sonidos, actualizaciones y cómo arranca y se cierra ZidiVur.'),
    Cuerpo: SeccionGeneral,
  },
  {
    id: 'biblioteca',
    nombre: aTraducir('Biblioteca'),
    color: '#ffd23f',
    descripcion: aTraducir('Qué juegos aparecen en tu biblioteca y en qué carpetas se buscan.'),
    Cuerpo: SeccionBiblioteca,
  },
  {
    id: 'jugar',
    nombre: aTraducir('Al jugar'),
    color: '#2ee6a0',
    descripcion: aTraducir('Lo que hace ZidiVur cuando abres y cierras un juego.'),
    Cuerpo: SeccionJugar,
  },
  {
    id: 'rozovaz',
    nombre: 'RozoVaz',
    color: '#ff4d5e',
    descripcion: aTraducir('Copias de seguridad de tus partidas guardadas: cuándo se hacen, cuántas y dónde.'),
    Cuerpo: SeccionRozovaz,
  },
  {
    id: 'mando',
    nombre: aTraducir('Mando y Play Qor'),
    color: '#ff9000',
    descripcion: aTraducir('Botones del mando en Play Qor, el modo de pantalla completa para jugar desde el sofá (F11).'),
    Cuerpo: SeccionMando,
  },
  {
    id: 'chat',
    nombre: 'Chat',
    color: '#ff5fb8',
    descripcion: aTraducir('Discord, Steam Chat y TeamSpeak dentro de ZidiVur.'),
    Cuerpo: SeccionChat,
  },
  {
    id: 'rendimiento',
    nombre: aTraducir('Rendimiento'),
    color: '#b8e04a',
    descripcion: aTraducir('Para PCs con pocos recursos: modo ligero y RAROVU VAVE.'),
    Cuerpo: SeccionRendimiento,
  },
  {
    id: 'pc',
    nombre: aTraducir('Tu PC'),
    color: '#3d9bff',
    descripcion: aTraducir('Tus componentes, la medición de FPS y la prueba de velocidad de internet.'),
    Cuerpo: SeccionPc,
  },
  {
    id: 'datos',
    nombre: aTraducir('Privacidad y datos'),
    color: '#ff3d8b',
    descripcion: aTraducir('Qué datos anónimos se envían para mejorar Corvalen y dónde guarda ZidiVur los tuyos.'),
    Cuerpo: SeccionDatos,
  },
  {
    id: 'test',
    nombre: aTraducir('Test interno'),
    color: '#b06bff',
    descripcion: aTraducir('Herramientas para comprobar por dentro que ZidiVur funciona en tu equipo.'),
    Cuerpo: SeccionTest,
  },
];

const SIN_LEER: EstadoAlAbrir = {
  soloEstables: undefined,
  version: undefined,
  ocultos: undefined,
  general: undefined,
  carpetasSueltos: undefined,
  contribuir: undefined,
  copias: undefined,
};

// Each read is on its own: one failing or odd answer hides only its own part of the dialog.
const LECTURAS: readonly { clave: keyof EstadoAlAbrir; comando: NombreComando; leer(v: unknown): unknown }[] = [
  { clave: 'soloEstables', comando: 'actualizacion_canal', leer: leerSoloEstables },
  { clave: 'version', comando: 'version_app', leer: leerVersion },
  { clave: 'ocultos', comando: 'clasificar_ocultos', leer: leerOcultos },
  { clave: 'general', comando: 'general_estado', leer: leerGeneral },
  { clave: 'carpetasSueltos', comando: 'sueltos_estado', leer: leerCarpetasSueltos },
  { clave: 'contribuir', comando: 'contribuir_estado', leer: leerContribuir },
  { clave: 'copias', comando: 'rozovaz_estado', leer: leerCopias },
];

export default function Opciones({ cuentas, totales, alCerrar, alRecargarBiblioteca, irA, abrirSugerencias }: PropsOpciones) {
  useT();
  const [elegida, setElegida] = useState<IdSeccion>('general');
  const [estado, setEstado] = useState<EstadoAlAbrir>(SIN_LEER);
  const [sinCuerpo, setSinCuerpo] = useState<ReadonlySet<string> | null>(null);
  const bibliotecaCambiada = useRef(false);

  useEffect(() => {
    let vivo = true;
    for (const { clave, comando, leer } of LECTURAS) {
      invocar(comando).then(
        (v) => vivo && setEstado((e) => ({ ...e, [clave]: leer(v) })),
        () => vivo && setEstado((e) => ({ ...e, [clave]: null })),
      );
    }
    void comandosSinCuerpo().then((s) => vivo && setSinCuerpo(s));
    return () => {
      vivo = false;
    };
  }, []);

  const cerrar = useCallback(() => {
    if (bibliotecaCambiada.current) {
      bibliotecaCambiada.current = false;
      alRecargarBiblioteca();
    }
    alCerrar();
  }, [alCerrar, alRecargarBiblioteca]);

  const fijar = useCallback(<K extends keyof EstadoAlAbrir>(clave: K, valor: EstadoAlAbrir[K]) => {
    setEstado((e) => ({ ...e, [clave]: valor }));
  }, []);

  const seccion = SECCIONES.find((s) => s.id === elegida) ?? SECCIONES[0];
  const { Cuerpo } = seccion;

  return (
    <Dialogo
      alCerrar={cerrar}
      ancho={1060}
      color="#b06bff"
      icono={Settings}
      titulo={t('Opciones')}
      subtitulo={t('Se guardan al momento.')}
      prueba="opciones"
    >
      {/* Both columns scroll on their own inside a body that never outgrows the window (768 px high included). */}
      <div className="flex h-[calc(88vh-7.5rem)] min-h-0 gap-5">
        <div className="w-[200px] shrink-0 overflow-y-auto pr-1">
          <ul className="flex flex-col gap-1" aria-label={t('Secciones')}>
            {SECCIONES.map((s) => {
              const activa = s.id === elegida;
              return (
                <li key={s.id}>
                  <button
                    type="button"
                    data-seccion={s.id}
                    aria-current={activa ? 'page' : undefined}
                    onClick={() => setElegida(s.id)}
                    className="w-full rounded-lg border px-3 py-2 text-left text-sm font-semibold transition-colors hover:bg-white/5"
                    style={
                      {
                        color: s.color,
                        borderColor: activa ? s.color : 'transparent',
                        background: activa ? `color-mix(in srgb, ${s.color} 14%, transparent)` : undefined,
                      } as CSSProperties
                    }
                  >
                    {s.id === 'rozovaz' || s.id === 'chat' ? s.nombre : t(s.nombre)}
                  </button>
                </li>
              );
            })}
          </ul>
        </div>
        <div className="min-w-0 flex-1 overflow-y-auto pr-1" data-seccion-abierta={seccion.id}>
          <p
            className="mb-4 rounded-xl border px-4 py-3 text-sm"
            style={{
              borderColor: `color-mix(in srgb, ${seccion.color} 35%, transparent)`,
              background: `color-mix(in srgb, ${seccion.color} 10%, transparent)`,
            }}
          >
            {t(seccion.descripcion)}
          </p>
          <div className="flex flex-col gap-2">
            <Cuerpo
              estado={estado}
              fijar={fijar}
              disponible={disponibleEn(sinCuerpo)}
              contribuye={estado.contribuir?.activado === true}
              irA={(vista) => {
                cerrar();
                irA(vista);
              }}
              abrirSugerencias={abrirSugerencias}
              bibliotecaCambiada={() => {
                bibliotecaCambiada.current = true;
              }}
              cuentas={cuentas}
              totales={totales}
            />
          </div>
        </div>
      </div>
    </Dialogo>
  );
}
