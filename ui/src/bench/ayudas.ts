// What each figure of a lab run means: a short line always shown under its label (what it measures) and an
// explanation behind its help button (what it depends on and what to try). The comparison's own rows (points,
// threads, cores, bandwidth) and the processor tests share the same rules.

import { aTraducir, t } from '../i18n';

export interface Ayuda {
  sub: string | null;
  explicacion: string | null;
}

const PUNTOS: Record<string, string> = {
  pt: aTraducir('Puntos totales: procesador 35 %, RAM 15 % y gráfica 50 %. 1000 = el PC de referencia.'),
  pc: aTraducir('Puntos del procesador: las 5 pruebas y la vectorial, con 1 hilo y con todos.'),
  pr: aTraducir('Puntos de la RAM: lectura, latencia y latencia con carga (la latencia pesa la mitad).'),
  pg: aTraducir('Puntos de la gráfica: FPS en 1080p, 1440p y 4K (70 %), cálculo puro (15 %) y lectura de la VRAM (15 %).'),
};

// The processor tests: what they do, and what their result depends on.
const PRUEBAS: Record<string, [string, string]> = {
  comprimir: [
    aTraducir('Comprimir y descomprimir texto, como al instalar o descomprimir un juego.'),
    aTraducir('Depende mucho de la caché y de la latencia de la RAM, además de la frecuencia.'),
  ],
  resumenes: [
    aTraducir('Cifrar y comprobar archivos (SHA-256), con números enteros.'),
    aTraducir('Casi solo cuenta la frecuencia y las instrucciones de cifrado del procesador; la RAM apenas influye.'),
  ],
  fisica: [
    aTraducir('Física con decimales: 96 cuerpos que se atraen, como las colisiones y partículas de un juego.'),
    aTraducir('Cuentan las unidades de coma flotante y la frecuencia; cabe en la caché, así que la RAM no influye.'),
  ],
  logica: [
    aTraducir('Lógica con muchas decisiones: buscar caminos en un laberinto y ordenar, como la IA de un juego.'),
    aTraducir('Depende de lo bien que el procesador adivina los saltos y de su frecuencia.'),
  ],
  juego: [
    aTraducir('La lógica de un juego grande: 786.432 objetos (48 MB) que miran a otros al azar.'),
    aTraducir('No cabe en la caché: cuentan la caché L3, la latencia de la RAM y sus tiempos. Es la que más se parece a un juego de verdad.'),
  ],
  juego_cache: [
    aTraducir('La prueba Juego con un mundo que sí cabe en la caché L3 de este procesador. No cuenta en los puntos.'),
    aTraducir('Comparada con Juego, enseña cuánto pierde tu procesador por salir a la RAM.'),
  ],
  vectorial: [
    aTraducir('Cuentas con decimales en bloque (instrucciones AVX-512, AVX2 o SSE2), en GFLOPS.'),
    aTraducir('Depende de las instrucciones que tenga el procesador y de si mantiene la frecuencia con ellas: suele ser la que más calienta.'),
  ],
};
const UN_HILO = aTraducir('Con 1 hilo cuenta lo rápido que es un solo núcleo: su frecuencia máxima y su caché.');
const TODOS = aTraducir('Con todos los hilos cuentan cuántos núcleos hay y si el procesador aguanta la frecuencia (límite de consumo, temperatura y refrigeración).');

const DATOS: Record<string, [string, string]> = {
  'cpu.un_nucleo': [aTraducir('Las 5 pruebas con un solo hilo, juntas.'), aTraducir('Es lo que más pesa en la mayoría de los juegos: frecuencia máxima, caché y RAM.')],
  'cpu.todos': [aTraducir('Las 5 pruebas con todos los hilos a la vez, juntas.'), aTraducir('Cuenta para compilar, comprimir o grabar; en juegos importa menos a partir de 8 núcleos.')],
  'cpu.mhz_1': [aTraducir('La frecuencia media de un núcleo mientras trabaja solo.'), aTraducir('Sube con PBO, Curve Optimizer o un buen disipador; si es más baja que la de fábrica, algo la frena.')],
  'cpu.entre_nucleos': [aTraducir('Lo que tarda de media un dato en ir de un núcleo a otro.'), aTraducir('Sube mucho entre CCD o entre núcleos de distinto tipo; con más FCLK o ring baja.')],
  'cpu.entre_nucleos_ccd': [aTraducir('La misma latencia, solo entre núcleos del mismo CCD.'), aTraducir('Sirve para comparar procesadores de uno y de dos CCD en igualdad.')],
  'cpu.entre_nucleos_max': [aTraducir('La pareja de núcleos que más tarda en pasarse un dato.'), aTraducir('Si un juego salta entre esos núcleos, lo nota; fijar el juego a un CCD lo evita.')],
  'cpu.pts_vatio': [aTraducir('Puntos con todos los núcleos por cada vatio que gasta el procesador.'), aTraducir('Sube con undervolt o con un límite de consumo más bajo; baja con PBO.')],
  'ram.lectura': [aTraducir('Gigas por segundo que se leen de la RAM con todos los hilos.'), aTraducir('Depende de la frecuencia de la RAM, del doble canal y, en Ryzen, del FCLK.')],
  'ram.lectura_1ccd': [aTraducir('La lectura usando solo los núcleos de un CCD.'), aTraducir('En Ryzen un CCD no llena la RAM solo: así se comparan uno y dos CCD en igualdad.')],
  'ram.escritura': [aTraducir('Gigas por segundo que se escriben en la RAM.'), aTraducir('En Ryzen de un CCD sale la mitad que la lectura: es normal.')],
  'ram.escritura_1ccd': [aTraducir('La escritura usando solo los núcleos de un CCD.'), aTraducir('Para comparar en igualdad con procesadores de un solo CCD.')],
  'ram.copia': [aTraducir('Gigas por segundo al copiar de una zona de la RAM a otra.'), aTraducir('Mezcla lectura y escritura; sube con la frecuencia y los tiempos.')],
  'ram.copia_1ccd': [aTraducir('La copia usando solo los núcleos de un CCD.'), aTraducir('Para comparar en igualdad con procesadores de un solo CCD.')],
  'ram.latencia': [aTraducir('Lo que tarda en llegar un dato que no está en ninguna caché.'), aTraducir('Es lo que más se nota en juegos: baja con tiempos más cortos (tCL, tRFC…) y más FCLK o ring.')],
  'ram.latencia_carga': [aTraducir('La misma latencia mientras los demás núcleos leen a tope.'), aTraducir('Enseña cómo aguanta la RAM un juego que carga mucho; sube si la RAM va justa de ancho de banda.')],
  'ram.l1': [aTraducir('Lo que tarda la caché más rápida, dentro de cada núcleo.'), aTraducir('Solo depende de la frecuencia del núcleo: si cambia sin cambiar los MHz, algo molestaba.')],
  'ram.l2': [aTraducir('Lo que tarda la caché de segundo nivel de cada núcleo.'), aTraducir('Depende de la frecuencia del núcleo.')],
  'ram.l3': [aTraducir('Lo que tarda la caché compartida por los núcleos.'), aTraducir('Depende de la frecuencia del núcleo y, en Intel, del ring.')],
  'gpu.vram.lectura': [aTraducir('Gigas por segundo que la gráfica lee de su memoria.'), aTraducir('Sube al subir la memoria de la gráfica, hasta que empieza a corregir errores y baja.')],
  'gpu.vram.escritura': [aTraducir('Gigas por segundo que la gráfica escribe en su memoria.'), aTraducir('Se mueve con la lectura; si baja al subir la memoria, te has pasado.')],
  'gpu.vram.copia': [aTraducir('Gigas por segundo al copiar dentro de la memoria de la gráfica.'), aTraducir('Mezcla lectura y escritura de la VRAM.')],
  'gpu.vram.latencia': [aTraducir('Lo que tarda la gráfica en traer un dato de su memoria.'), aTraducir('Baja un poco al subir la memoria; si sube, la memoria está corrigiendo errores.')],
  'gpu.vram.errores': [aTraducir('Errores al comprobar lo escrito en la memoria de la gráfica.'), aTraducir('Tiene que ser 0: si no, baja el overclock de la memoria.')],
  'gpu.tflops': [aTraducir('Billones de operaciones con decimales por segundo.'), aTraducir('Depende de la frecuencia de la gráfica y de su límite de consumo.')],
  'gpu.pcie.subida': [aTraducir('Gigas por segundo del PC a la gráfica por PCIe.'), aTraducir('Depende de la versión y de las líneas de PCIe: mira que esté en la ranura de arriba.')],
  'gpu.pcie.bajada': [aTraducir('Gigas por segundo de la gráfica al PC por PCIe.'), aTraducir('Igual que la subida: versión y líneas de PCIe.')],
  th: [aTraducir('Puntos con ese número de hilos.'), aTraducir('Si deja de subir antes de usar todos, algo lo frena: límite de consumo, calor o la RAM.')],
  nu: [aTraducir('Puntos de ese núcleo trabajando solo.'), aTraducir('Los mejores núcleos aguantan más Curve Optimizer; uno más lento con los mismos MHz pide revisar su ajuste.')],
  nm: [aTraducir('La frecuencia de ese núcleo trabajando solo.'), aTraducir('Los núcleos preferidos del procesador suben más.')],
  bw: [aTraducir('Gigas por segundo de lectura con ese número de hilos.'), aTraducir('Enseña cuántos hilos hacen falta para llenar la RAM.')],
};

const METRICAS: Record<string, [string, string]> = {
  fps: [aTraducir('Imágenes por segundo de media en la escena de BenchQor.'), aTraducir('A 4K pesa casi todo la gráfica; a 1080p también cuentan el procesador y la RAM.')],
  fps_1: [aTraducir('La media del 1 % de imágenes más lentas.'), aTraducir('Enseña los tirones: la RAM y el procesador influyen más que en la media.')],
  fps_01: [aTraducir('La media del 0,1 % de imágenes más lentas.'), aTraducir('Los tirones más grandes; cambia mucho entre pasadas.')],
  fps_vatio: [aTraducir('Imágenes por segundo por cada vatio que gasta la gráfica.'), aTraducir('Sube con undervolt o con un límite de consumo más bajo.')],
  mhz: [aTraducir('La frecuencia media de la gráfica en esa resolución.'), aTraducir('Baja si llega al límite de consumo o de temperatura.')],
  temp: [aTraducir('La temperatura más alta de la gráfica.'), aTraducir('Más de 83 °C suele frenarla: revisa el polvo y la curva de ventiladores.')],
  vatios: [aTraducir('Lo que más gastó la gráfica.'), aTraducir('Llega a su límite de consumo con las resoluciones altas.')],
  hotspot: [aTraducir('La temperatura del punto más caliente del chip.'), aTraducir('Si está más de 20 °C por encima de la normal, la pasta térmica o el contacto del disipador fallan.')],
  vram_temp: [aTraducir('La temperatura más alta de la memoria de la gráfica.'), aTraducir('Por encima de 95 °C la memoria se frena: mejora el flujo de aire de la caja.')],
  voltaje: [aTraducir('El voltaje más alto de la gráfica.'), aTraducir('Con undervolt baja y la gráfica gasta y calienta menos.')],
};

// The recorded settings: only an explanation each.
const AJUSTES: Record<string, string> = {
  'Núcleos / hilos': aTraducir('Los núcleos del procesador y los hilos que puede llevar a la vez.'),
  Instrucciones: aTraducir('Las instrucciones vectoriales más rápidas que usó la prueba vectorial.'),
  'MHz todos': aTraducir('La frecuencia media con todos los núcleos trabajando: baja si llega al límite de consumo o de temperatura.'),
  'Juego en caché': aTraducir('La prueba Juego con un mundo que cabe en la caché: la diferencia con Juego es lo que cuesta ir a la RAM.'),
  PPT: aTraducir('Límite de consumo de todo el procesador (AMD). Con PBO sube y el procesador aguanta más MHz con todos los núcleos.'),
  'PPT usado': aTraducir('Cuánto del límite PPT llegó a usar: al 100 % el consumo es lo que lo frena.'),
  TDC: aTraducir('Límite de corriente sostenida del procesador (AMD).'),
  'TDC usado': aTraducir('Cuánto del límite TDC llegó a usar: al 100 % es lo que lo frena.'),
  EDC: aTraducir('Límite de corriente de pico del procesador (AMD).'),
  'EDC usado': aTraducir('Cuánto del límite EDC llegó a usar: al 100 % es lo que lo frena.'),
  PL1: aTraducir('Límite de consumo sostenido (Intel): lo que puede gastar sin parar.'),
  PL2: aTraducir('Límite de consumo de pico (Intel): lo que puede gastar durante unos segundos.'),
  TjMax: aTraducir('La temperatura a la que el procesador se frena para protegerse.'),
  'Vcore máx.': aTraducir('El voltaje más alto que llegó a pedir el procesador. Con Curve Optimizer o undervolt baja.'),
  'Temp. máx.': aTraducir('La temperatura más alta del procesador durante la prueba: cerca de TjMax, se frena.'),
  'Temp. VRM máx.': aTraducir('La temperatura más alta de los reguladores de voltaje de la placa base.'),
  'Consumo máx.': aTraducir('Lo que más gastó el procesador durante la prueba.'),
  'VDD MISC': aTraducir('Un voltaje auxiliar del procesador (AMD); se toca al subir mucho el FCLK.'),
  'VDDG CCD': aTraducir('Voltaje del enlace entre los núcleos y el I/O (AMD); a veces hace falta para más FCLK.'),
  'VDDG IOD': aTraducir('Voltaje del enlace del lado del I/O (AMD); a veces hace falta para más FCLK.'),
  VDDP: aTraducir('Voltaje de la interfaz física de la RAM (AMD).'),
  WHEA: aTraducir('Errores de hardware que Windows corrigió durante la prueba: con más de 0, el overclock o el undervolt no es estable.'),
  'Sensores avanzados': aTraducir('Si se leyeron los sensores avanzados: sin ellos faltan la mayoría de estos ajustes.'),
  Capacidad: aTraducir('La RAM instalada en total.'),
  Módulos: aTraducir('El modelo de los módulos de RAM: su nombre suele llevar la velocidad y el CL de fábrica.'),
  'RAM de fábrica': aTraducir('La velocidad para la que están hechos los módulos (su perfil XMP o EXPO).'),
  RAM: aTraducir('La velocidad a la que va la RAM, en MT/s: si es más baja que la de fábrica, activa XMP o EXPO.'),
  'UCLK:MCLK': aTraducir('Si el controlador de memoria va a la misma velocidad que la RAM (1:1) o a la mitad (1:2). 1:1 da menos latencia.'),
  MCLK: aTraducir('La frecuencia real de la RAM (la mitad de los MT/s).'),
  UCLK: aTraducir('La frecuencia del controlador de memoria.'),
  FCLK: aTraducir('La frecuencia del enlace entre los núcleos y la memoria (AMD): más FCLK, menos latencia.'),
  VSOC: aTraducir('El voltaje del controlador de memoria (AMD): sube un poco al subir la RAM; no pases de 1,3 V.'),
  'tCL-tRCD-tRP-tRAS': aTraducir('Los tiempos principales de la RAM, en ciclos: más bajos, menos latencia.'),
  tRC: aTraducir('Un tiempo secundario de la RAM: mínimo entre dos activaciones de la misma fila.'),
  tRFC: aTraducir('El tiempo de refresco de la RAM, en ciclos: de los que más latencia quitan al bajarlo.'),
  'tRFC (ns)': aTraducir('El tiempo de refresco en nanosegundos: así se compara entre velocidades distintas.'),
  tRRDS: aTraducir('Un tiempo secundario: espera entre activaciones en grupos de bancos distintos.'),
  tRRDL: aTraducir('Un tiempo secundario: espera entre activaciones en el mismo grupo de bancos.'),
  tFAW: aTraducir('Un tiempo secundario: ventana para cuatro activaciones seguidas.'),
  tWTRS: aTraducir('Un tiempo secundario: espera de escribir a leer en grupos distintos.'),
  tWTRL: aTraducir('Un tiempo secundario: espera de escribir a leer en el mismo grupo.'),
  tWR: aTraducir('Un tiempo secundario: recuperación tras escribir.'),
  tRTP: aTraducir('Un tiempo secundario: de leer a cerrar la fila.'),
  tCWL: aTraducir('Un tiempo secundario: latencia de escritura.'),
  GDM: aTraducir('Gear Down Mode: estabiliza la RAM a costa de redondear el CL a par.'),
  'Command Rate': aTraducir('1T es más rápido que 2T, pero más difícil de estabilizar.'),
  'Temp. RAM máx.': aTraducir('La temperatura más alta de los módulos: por encima de 50 °C pueden dar errores con tiempos ajustados.'),
  VRAM: aTraducir('La memoria de la gráfica.'),
  Driver: aTraducir('La versión del driver de la gráfica: uno nuevo puede cambiar los FPS.'),
  PCIe: aTraducir('La versión y las líneas de PCIe con que va la gráfica en ese momento.'),
  'Resizable BAR': aTraducir('Deja al procesador ver toda la memoria de la gráfica a la vez: suele dar unos FPS más.'),
  'Límite de consumo de la gráfica': aTraducir('Lo que deja gastar a la gráfica: subirlo da más MHz si la refrigeración aguanta.'),
  'Gráfica MHz': aTraducir('La frecuencia de la gráfica durante la prueba.'),
  'VRAM MHz': aTraducir('La frecuencia de la memoria de la gráfica, y su velocidad en Gbps.'),
  'Gráfica frenada por': aTraducir('Lo que frenó a la gráfica: el límite de consumo, el calor o la protección del hardware.'),
  'Gráfica consumo máx.': aTraducir('Lo que más gastó la gráfica.'),
  'Gráfica temp. máx.': aTraducir('La temperatura más alta de la gráfica.'),
  'Gráfica punto caliente máx.': aTraducir('La temperatura más alta del punto más caliente del chip.'),
  'Gráfica temp. memoria máx.': aTraducir('La temperatura más alta de la memoria de la gráfica.'),
  'Gráfica ventilador máx.': aTraducir('La velocidad más alta de los ventiladores de la gráfica.'),
  'Gráfica voltaje máx.': aTraducir('El voltaje más alto de la gráfica.'),
  Windows: aTraducir('La versión de Windows de la prueba.'),
  'Plan de energía': aTraducir('El plan de energía del sistema: en ahorro, el procesador va más lento.'),
  'Programación de GPU por hardware': aTraducir('Deja a la gráfica ordenar su propio trabajo; a veces da menos retraso.'),
  'Integridad de memoria': aTraducir('Una protección de Windows que cuesta algo de rendimiento en juegos.'),
  'Modo de juego': aTraducir('El modo de juego de Windows: da prioridad al juego abierto.'),
};

export function ayudaAjuste(nombre: string): Ayuda | null {
  return Object.hasOwn(AJUSTES, nombre) ? { sub: null, explicacion: t(AJUSTES[nombre]) } : null;
}

const mas = (base: string, extra: string) => `${t(base)} ${t(extra)}`;

export function ayudaDato(id: string): Ayuda | null {
  if (id.startsWith('a:')) return ayudaAjuste(id.slice(2));
  if (Object.hasOwn(PUNTOS, id)) return { sub: t(PUNTOS[id]), explicacion: null };
  const prueba = /^cpu\.([a-z_]+)\.(1|n)$/.exec(id);
  if (prueba && Object.hasOwn(PRUEBAS, prueba[1])) {
    const [sub, exp] = PRUEBAS[prueba[1]];
    return { sub: t(sub), explicacion: mas(exp, prueba[2] === '1' ? UN_HILO : TODOS) };
  }
  const serie = /^(th|nu|nm|bw)\d+$/.exec(id)?.[1] ?? id;
  if (Object.hasOwn(DATOS, serie)) return { sub: t(DATOS[serie][0]), explicacion: t(DATOS[serie][1]) };
  const metrica = /^gpu\.(?:1080p|1440p|4k)\.([a-z_0-9]+)$/.exec(id)?.[1];
  if (metrica && Object.hasOwn(METRICAS, metrica)) return { sub: t(METRICAS[metrica][0]), explicacion: t(METRICAS[metrica][1]) };
  return null;
}

// The help button's tooltip: why the figure comes out so when there is a subtitle, else what it is for.
export const tituloAyuda = (a: Ayuda): string => (a.sub ? t('Por qué sale así') : t('Para qué sirve'));
