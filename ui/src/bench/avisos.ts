// The texts of a run's warnings, and the overclock and hardware-error findings against factory data.

import { numero } from '../api/formato';
import { t } from '../i18n';
import { fabricaCpu, fabricaGpu, gbpsDeMhz } from './nombres';
import { FASES } from './panel';
import type { AvisoLab } from './tipos';

const ROJOS = new Set(['carga', 'sin_enchufe', 'ahorro', 'pruebas', 'errores', 'parada_calor', 'errores_gpu', 'parada_calor_gpu', 'afinidad']);

export const colorAviso = (id: string): string => (ROJOS.has(id) ? '#ff3b3b' : '#ffd23f');

// A whole count as it is; a figure with a fraction with one decimal.
const n = (v: number | undefined): string =>
  v === undefined ? '' : numero(v, Number.isInteger(v) ? {} : { minimumFractionDigits: 1, maximumFractionDigits: 1 });

// The line of a warning, or null for one that is not shown (a hardware-error count without its number).
export function textoAviso(a: AvisoLab): string | null {
  const v = { n: n(a.n), m: n(a.m) };
  switch (a.id) {
    case 'carga':
      return a.texto
        ? t('Otros programas usaban el {n} % del procesador ({programas}). Ciérralos y vuelve a pasarla para un resultado justo.', { ...v, programas: a.texto })
        : t('Otros programas usaban el {n} % del procesador. Ciérralos y vuelve a pasarla para un resultado justo.', v);
    case 'sin_enchufe':
      return t('El portátil iba con batería: enchúfalo para que rinda al máximo.');
    case 'afinidad':
      return t('A ZidiVur le faltaban {n} de los {m} hilos de tu procesador (Administrador de tareas → Establecer afinidad, Process Lasso…). Devuélveselos y vuelve a pasarla: con hilos quitados el resultado no es el de tu PC.', v);
    case 'ahorro':
      return t('El sistema estaba en modo de ahorro de energía: el procesador va más lento.');
    case 'pruebas':
      return t('Versión de pruebas de ZidiVur: el resultado no cuenta.');
    case 'errores':
      return t('El procesador calculó mal {n} veces: suele ser un overclock o undervolt inestable. Revisa los ajustes de la BIOS.', v);
    case 'limitado':
      return t('El procesador se frenó hasta un {n} % por calor o por límite de energía.', v);
    case 'calor':
      return t('El procesador llegó a {n} °C: revisa la refrigeración.', v);
    case 'parada_calor': {
      const fase = a.texto && /^(lab_cpu|lab_escala|lab_nucleos|lab_latencia|lab_ram)$/.test(a.texto) ? FASES[a.texto] : null;
      return fase
        ? t('Se paró al llegar a {n} °C para no forzar el procesador, en «{parte}»: lo que faltaba no se pasó.', { ...v, parte: t(fase.etiqueta) })
        : t('Se paró al llegar a {n} °C para no forzar el procesador.', v);
    }
    case 'variacion':
      return t('El resultado cambió un {n} % entre pasadas: algo en segundo plano molestaba. Vuelve a pasarla.', v);
    case 'xmp':
      return t('Tu RAM es de {m} MT/s pero va a {n}: activa XMP/EXPO en la BIOS.', v);
    case 'un_canal':
      return t('Solo hay un módulo de RAM: va en un canal y rinde bastante menos. Con dos iría en doble canal.');
    case 'rebar':
      return t('Resizable BAR (SAM en AMD) está desactivado: actívalo en la BIOS (necesita «Above 4G Decoding» y arranque UEFI). Suele dar unos FPS más gratis.');
    case 'pcie_lento':
      return t('La gráfica va a PCIe {enlace}: revisa que esté en la ranura de arriba y que un M.2 o un riser no le quite líneas.', { enlace: a.texto ?? '' });
    case 'poca_ram_lab':
      return t('No se pasó la prueba de RAM: hace falta 2 GB libres (había {n} GB).', v);
    case 'poca_ram':
      return t('No se pasó la prueba de RAM: hace falta 1,5 GB libre (había {n} GB).', v);
    case 'vram_errores':
      return t('La memoria de la gráfica dio {n} errores: la tienes subida de más. Bájala un poco.', v);
    case 'errores_gpu':
      return t('La gráfica calculó mal {n} veces: suele ser un overclock o undervolt inestable. Baja el OC de la gráfica.', v);
    case 'whea':
      return a.n ? t('Windows corrigió {n} errores de hardware durante la prueba (WHEA): aunque haya salido bien, tu overclock o undervolt no es del todo estable.', v) : null;
    case 'calor_gpu':
      return t('La gráfica llegó a {n} °C: revisa la refrigeración y el polvo.', v);
    case 'parada_calor_gpu':
      return t('Se paró al llegar a {n} °C para no forzar la gráfica.', v);
    case 'otra_grafica':
      return t('La prueba usó {grafica}, que no es tu gráfica principal: cuenta como una prueba de esa gráfica.', { grafica: a.texto ?? '' });
    case 'integrada_en_vez':
      return t('La prueba usó la gráfica integrada ({grafica}) en vez de la dedicada: cuenta como una prueba de la integrada. Para medir la dedicada, pon ZidiVur en «Alto rendimiento» en Configuración de gráficos de Windows y vuelve a pasarla.', { grafica: a.texto ?? '' });
    case 'driver_gpu':
      return t('El driver de la gráfica se colgó {n} veces durante la prueba y Windows lo recuperó: suele ser un overclock o undervolt inestable de la gráfica, o el driver.', v);
    case 'pawnio_sin_respuesta':
      return t('Sensores avanzados: solo llegaron {n} de {m} lecturas (el servicio no contestaba a tiempo), así que faltan la temperatura y el consumo del procesador. Si en Sensores avanzados sale «Actualizar el servicio», púlsalo y vuelve a pasar la prueba.', v);
    case 'pawnio_antitrampas':
      return t('Sensores avanzados en pausa: había un anti-trampas abierto (Vanguard, FACEIT…), así que faltan la temperatura y el consumo del procesador ({n} de {m} lecturas). Ciérralo antes de la prueba.', v);
    case 'pawnio_sin_temp':
      return t('Sensores avanzados: el servicio contestó, pero sin la temperatura del procesador ({n} de {m} lecturas). Puede que otro programa de sensores o de luces lo tenga ocupado: ciérralo y vuelve a probar.', v);
    default:
      return a.id;
  }
}

// What the overclock detection reads of a run or a community row.
export interface RegistroOc {
  cpu: string | null | undefined;
  gpu: string | null | undefined;
  portatil: boolean;
  datos: Readonly<Record<string, number>>;
  ajustes: Readonly<Record<string, string>>;
  avisos?: readonly AvisoLab[];
}

export interface HallazgoOc {
  tipo: 'cpu' | 'ram' | 'gpu';
  texto: string;
}

export const primerNumero = (s: string | undefined): number => {
  const m = /\d+(?:[.,]\d+)?/.exec(s ?? '');
  return m ? Number(m[0].replace(',', '.')) : 0;
};

// The CAS latency a module's model name gives: "C30" after a digit, "H" or "L" (KF560C30, F5-6000J3038…),
// or "CL30"; only two digits between 9 and 60.
export function clDeModulos(modulos: string | undefined): number {
  const m = /(?:(?<=[\dHL])C|CL)(\d{2})(?!\d)/.exec(modulos ?? '');
  const cl = m ? Number(m[1]) : 0;
  return cl >= 9 && cl <= 60 ? cl : 0;
}

export function detectarOc(r: RegistroOc): HallazgoOc[] {
  if (r.portatil) return [];
  const h: HallazgoOc[] = [];
  const f = fabricaCpu(r.cpu);
  const mhz = r.datos['cpu.mhz_1'];
  if (f && mhz > f.mhz * 1.015)
    h.push({ tipo: 'cpu', texto: t('Procesador a {mhz} MHz con 1 núcleo (de fábrica, {fabrica} MHz)', { mhz: numero(Math.round(mhz)), fabrica: numero(f.mhz) }) });
  const ppt = primerNumero(r.ajustes.PPT);
  if (f?.tdp && ppt > f.tdp * 1.35 * 1.1)
    h.push({
      tipo: 'cpu',
      texto: t('Límite de consumo del procesador (PPT) en {w} W (de fábrica, {fabrica} W): PBO activado', { w: numero(ppt), fabrica: numero(Math.round(f.tdp * 1.35)) }),
    });
  const ram = primerNumero(r.ajustes.RAM);
  const fabrica = primerNumero(r.ajustes['RAM de fábrica']);
  const cl = primerNumero(r.ajustes['tCL-tRCD-tRP-tRAS']?.split('-')[0]);
  const clf = clDeModulos(r.ajustes['Módulos']);
  if (fabrica > 0 && ram > 0 && (ram > fabrica + 150 || (cl > 0 && clf > 0 && cl < clf && ram >= fabrica - 50)))
    h.push({
      tipo: 'ram',
      texto:
        cl > 0 && clf > 0
          ? t('RAM a {mts} MT/s CL{cl} (sus módulos son de {fabrica} MT/s CL{clf})', { mts: numero(ram), cl, fabrica: numero(fabrica), clf })
          : t('RAM a {mts} MT/s (sus módulos son de {fabrica} MT/s)', { mts: numero(ram), fabrica: numero(fabrica) }),
    });
  const gf = fabricaGpu(r.gpu);
  const gbps = gbpsDeMhz(primerNumero(r.ajustes['VRAM MHz']), r.gpu);
  if (gf && gbps !== null && gbps > gf * 1.02) {
    const una = { minimumFractionDigits: 1, maximumFractionDigits: 1 };
    h.push({ tipo: 'gpu', texto: t('Memoria de la gráfica a {gbps} Gbps (de fábrica, {fabrica} Gbps)', { gbps: numero(gbps, una), fabrica: numero(gf, una) }) });
  }
  return h;
}

// The compact tag's tooltip: the findings, one a line.
export const textoOc = (h: readonly HallazgoOc[]): string => `${t('Overclock detectado')}:\n${h.map((x) => x.texto).join('\n')}`;

export const tiposOc = (h: readonly HallazgoOc[]): string =>
  [...new Set(h.map((x) => x.tipo))].map((k) => ({ cpu: 'CPU', ram: 'RAM', gpu: 'GPU' })[k]).join(' ');

// Hardware errors the system corrected during the run: the warning's count, else the setting's.
export function cuentaWhea(r: Pick<RegistroOc, 'ajustes' | 'avisos'>): number | null {
  const a = r.avisos?.find((x) => x.id === 'whea');
  if (a && typeof a.n === 'number') return a.n;
  const s = r.ajustes.WHEA;
  return s !== undefined && /\d/.test(s) ? primerNumero(s) : null;
}
