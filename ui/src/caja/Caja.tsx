// The daily box: a dialog that picks a game of the library with a slot-machine strip. Created when it opens and
// discarded when it closes; what outlives it is the day record and the memory (almacen.ts).
import { Dices } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';

import { invocar } from '../api/puente';
import type { JuegoDecorado } from '../biblioteca/listado';
import { t, useT } from '../i18n';
import { BotonFantasma, BotonNeon } from '../widgets/Botones';
import Dialogo from '../widgets/Dialogo';
import { guardarDia, guardarMemoria, leerMemoriaGuardada, releerDia, sincronizarDia, useDiaCaja } from './almacen';
import Eleccion from './Eleccion';
import { FRASES } from './frases';
import Giro from './Giro';
import Premio from './Premio';
import {
  ajusteAlAzar,
  cambiarFiltros,
  candidatos,
  cinta,
  contarTirada,
  conTocado,
  devolver,
  elegir,
  hayJuegos,
  LEGENDARIO,
  leerLogros,
  quitar,
  retosCumplidos,
  segundosDe,
  tiradasRestantes,
  tiradasTotales,
  type Azar,
  type Elegido,
  type Filtros,
  type Logros,
  type Memoria,
} from './reglas';
import { crearReproductor, type Reproductor } from './sonidos';

const AMARILLO = '#ffd23f';

export interface PropsCaja {
  // The pool: the library as the page lists it (see poolCaja).
  juegos: readonly JuegoDecorado[];
  dudosos: ReadonlySet<string>;
  // The test switch: rolls are not counted and no challenge is set.
  sinLimite: boolean;
  sonidos: boolean;
  // The library's launch: an installed game starts, an uninstalled one opens its store.
  alLanzar(juego: JuegoDecorado): void;
  alCerrar(): void;
  // Tests roll with a seeded source.
  azar?: Azar;
}

interface Tirada {
  resultado: Elegido<JuegoDecorado>;
  fichas: Elegido<JuegoDecorado>[];
  frase: string;
  ajuste: number;
  retoNuevo: boolean;
}

type Estado = { fase: 'eligiendo' } | { fase: 'girando' | 'resultado'; tirada: Tirada };

export default function Caja({ juegos, dudosos, sinLimite, sonidos, alLanzar, alCerrar, azar = Math.random }: PropsCaja) {
  useT();
  const dia = useDiaCaja();
  const [memoria, setMemoria] = useState<Memoria>(leerMemoriaGuardada);
  const [estado, setEstado] = useState<Estado>({ fase: 'eligiendo' });
  // Asked once per box, the first time the mode is chosen; null until the answer (a failure is no data).
  const [logros, setLogros] = useState<Logros | null>(null);
  const pedidoLogros = useRef<Promise<Logros> | null>(null);
  const reproductor = useRef<Reproductor | null>(null);
  const actual = useRef(estado);
  actual.current = estado;

  const cambiarMemoria = useCallback((m: Memoria) => {
    setMemoria(m);
    guardarMemoria(m);
  }, []);

  useEffect(() => {
    void sincronizarDia();
    return () => reproductor.current?.cerrar();
  }, []);

  useEffect(() => {
    if (memoria.filtros.modo !== 'logros') return;
    pedidoLogros.current ??= invocar('suerte_logros').then(leerLogros, () => ({}));
    let vivo = true;
    void pedidoLogros.current.then((l) => vivo && setLogros(l));
    return () => {
      vivo = false;
    };
  }, [memoria.filtros.modo]);

  const segundos = useMemo(() => segundosDe(juegos), [juegos]);
  const porId = useMemo(() => new Map(juegos.map((j) => [j.id, j])), [juegos]);
  const c = useMemo(
    () => candidatos(juegos, memoria.filtros, { dudosos, quitados: memoria.quitados, logros, ahora: Date.now() / 1000 }),
    [juegos, memoria.filtros, memoria.quitados, dudosos, logros],
  );
  const leyendoLogros = memoria.filtros.modo === 'logros' && logros === null;
  const restantes = tiradasRestantes(dia, segundos);
  const conJuegos = !leyendoLogros && hayJuegos(c.grupos);
  const sinTiradas = !sinLimite && restantes <= 0;
  const motivo = !conJuegos && !leyendoLogros ? t('No hay juegos con estos filtros.') : sinTiradas ? t('Ya has usado tus tiradas de hoy. ¡Vuelve mañana!') : null;

  const cambiarFiltro = (parte: Partial<Filtros>) => cambiarMemoria({ ...memoria, filtros: cambiarFiltros(memoria.filtros, parte) });

  const tirar = () => {
    const hoy = releerDia();
    if (!sinLimite && tiradasRestantes(hoy, segundos) <= 0) return;
    if (sonidos && !reproductor.current) reproductor.current = crearReproductor();
    const resultado = elegir(c.grupos, memoria.historial.map((h) => h.id), azar);
    if (!resultado) return;
    const fichas = cinta(c.grupos, resultado, azar);
    const { juego } = resultado;
    cambiarMemoria({ ...memoria, historial: conTocado(memoria.historial, { id: juego.id, nombre: juego.nombre, cuando: Date.now() }) });
    let retoNuevo = false;
    if (!sinLimite) {
      const contada = contarTirada(hoy, juego.id, juego.segundos);
      guardarDia(contada.dia);
      retoNuevo = contada.retoNuevo;
    }
    const frase = FRASES[Math.min(FRASES.length - 1, Math.floor(azar() * FRASES.length))];
    setEstado({ fase: 'girando', tirada: { resultado, fichas, frase, ajuste: ajusteAlAzar(azar), retoNuevo } });
  };

  // At the end of the spin or on "Saltar", whichever comes first.
  const mostrarResultado = () => {
    const e = actual.current;
    if (e.fase !== 'girando') return;
    reproductor.current?.premio(e.tirada.resultado.grupo === LEGENDARIO);
    actual.current = { fase: 'resultado', tirada: e.tirada };
    setEstado(actual.current);
  };

  const girando = estado.fase === 'girando';
  const subtitulo = sinLimite
    ? t('Tiradas sin límite (probador)')
    : t('Te quedan {n} de {total} tiradas hoy', { n: restantes, total: tiradasTotales(dia, segundos) });

  let cuerpo;
  let pie;
  if (estado.fase === 'eligiendo') {
    cuerpo = (
      <Eleccion
        filtros={{ ...memoria.filtros, biblio: c.biblio }}
        candidatos={c}
        leyendoLogros={leyendoLogros}
        alCambiar={cambiarFiltro}
        cumplidos={sinLimite ? 0 : retosCumplidos(dia, segundos)}
        historial={memoria.historial}
        juegos={porId}
        quitados={memoria.quitados}
        alDevolver={(id) => cambiarMemoria({ ...memoria, quitados: devolver(memoria.quitados, id) })}
        motivo={motivo}
      />
    );
    pie = (
      <BotonNeon color={AMARILLO} onClick={tirar} disabled={!conJuegos || sinTiradas}>
        {t('¿Voy a tener suerte?')}
      </BotonNeon>
    );
  } else if (girando) {
    const { tirada } = estado;
    cuerpo = (
      <Giro
        fichas={tirada.fichas}
        ajuste={tirada.ajuste}
        alPasarFicha={() => reproductor.current?.tic()}
        alTerminar={mostrarResultado}
      />
    );
    pie = (
      <BotonFantasma color={AMARILLO} onClick={mostrarResultado}>
        {t('Saltar')}
      </BotonFantasma>
    );
  } else {
    const { resultado, frase, retoNuevo } = estado.tirada;
    const { juego } = resultado;
    const quitado = memoria.quitados.some((q) => q.id === juego.id);
    cuerpo = <Premio resultado={resultado} modo={memoria.filtros.modo} frase={frase} retoNuevo={retoNuevo && !sinLimite} />;
    pie = (
      <>
        <BotonFantasma onClick={alCerrar}>{t('Ahora no')}</BotonFantasma>
        <BotonFantasma
          color="#ff4d5e"
          title={t('No vuelve a salir en la caja (se puede devolver)')}
          disabled={quitado}
          onClick={() => cambiarMemoria({ ...memoria, quitados: quitar(memoria.quitados, juego) })}
        >
          {quitado ? t('Quitado de la caja') : t('Este no')}
        </BotonFantasma>
        <BotonFantasma color={AMARILLO} disabled={sinTiradas} onClick={() => setEstado({ fase: 'eligiendo' })}>
          {sinLimite ? t('Otra tirada') : sinTiradas ? t('Sin tiradas hasta mañana') : t('Otra tirada ({n})', { n: restantes })}
        </BotonFantasma>
        <BotonNeon
          color="#2ee6a0"
          onClick={() => {
            alLanzar(juego);
            alCerrar();
          }}
        >
          {juego.instalado === false ? t('Instalar') : t('Jugar')}
        </BotonNeon>
      </>
    );
  }

  return (
    <Dialogo
      prueba="caja"
      ancho={760}
      color={AMARILLO}
      icono={Dices}
      titulo={t('Caja de la suerte')}
      subtitulo={subtitulo}
      // Nothing closes it while the strip spins: the roll is already counted, and its result is on its way.
      alCerrar={girando ? undefined : alCerrar}
      cerrarConFondo={!girando}
      pie={pie}
    >
      {cuerpo}
    </Dialogo>
  );
}
