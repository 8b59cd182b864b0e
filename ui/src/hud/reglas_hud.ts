// The HUD editor's rules, without drawing: the default look, reading a stored one, the lines the preview
// shows for a sensor sample (the model of what the overlay shows), where each datum comes from, the presets,
// and what counts as an unsaved change.
import type { AspectoHud, ElementoHud, EstadoHud } from '../api/tipos';
import { aTraducir, t } from '../i18n';

export const LINEAS_POR_DEFECTO: readonly ElementoHud[] = [
  { id: 'fps', activo: true, etiqueta: 'FPS', color: '#2ee6a0', datos: ['fps', 'frametime'] },
  { id: 'cpu', activo: true, etiqueta: 'CPU', color: '#3d9bff', datos: ['uso', 'mhz'] },
  { id: 'ram', activo: true, etiqueta: 'RAM', color: '#ffd23f', datos: ['usada'] },
  { id: 'gpu', activo: true, etiqueta: 'GPU', color: '#ff9000', datos: ['uso', 'temp', 'mhz'] },
  { id: 'vram', activo: true, etiqueta: 'VRAM', color: '#b06bff', datos: ['usada'] },
  { id: 'hora', activo: false, etiqueta: '', color: '#1de9d0', datos: ['hora'] },
  { id: 'bateria', activo: false, etiqueta: '', color: '#8ce04a', datos: ['nivel', 'cargando', 'micro'] },
  { id: 'portatil', activo: false, etiqueta: 'BAT', color: '#c6f432', datos: ['nivel', 'cargando', 'tiempo'] },
  { id: 'placa', activo: false, etiqueta: 'PLACA', color: '#ff5fb8', datos: ['vrm'] },
  { id: 'replay', activo: true, etiqueta: 'REC', color: '#ff3b3b', datos: ['grabando', 'libre', 'clip'] },
];

export const ASPECTO_POR_DEFECTO: Readonly<AspectoHud> = {
  elementos: LINEAS_POR_DEFECTO.map((e) => ({ ...e, datos: [...e.datos] })),
  posicion: 'arriba_izq',
  margen_x: 12,
  margen_y: 12,
  horizontal: false,
  tam: 16,
  fuente: 'DejaVu Sans',
  negrita: true,
  color_valor: '#ffffff',
  color_fondo: '#07080f',
  fondo: 55,
  sombra: true,
  intervalo_ms: 1000,
  ocultar_sin_datos: false,
  baterias: [],
  radio: -1,
  opacidad_texto: 100,
};

// The names of the lines in the editor (Spanish keys; the caller translates).
export const NOMBRE_LINEA: Record<string, string> = {
  fps: 'FPS',
  cpu: aTraducir('Procesador'),
  ram: 'RAM',
  gpu: aTraducir('Gráfica'),
  vram: aTraducir('Memoria de la gráfica'),
  hora: aTraducir('Hora'),
  bateria: aTraducir('Batería'),
  portatil: aTraducir('Batería del portátil'),
  placa: aTraducir('Placa base'),
  replay: 'VividiRov',
};

// What each line can show: the datum, its label (a Spanish key) and whether only an advanced source gives it.
export const DATOS_LINEA: Record<string, [string, string, boolean][]> = {
  fps: [
    ['fps', 'FPS', false],
    ['frametime', aTraducir('Tiempo de fotograma'), false],
  ],
  cpu: [
    ['uso', aTraducir('Uso'), false],
    ['temp', aTraducir('Temperatura'), true],
    ['mhz', 'MHz', false],
    ['consumo', aTraducir('Consumo (W)'), true],
    ['vcore', aTraducir('Voltaje'), true],
    ['ventilador', aTraducir('Ventilador'), true],
    ['ppt', aTraducir('PPT usado'), true],
    ['tdc', aTraducir('TDC usado'), true],
    ['edc', aTraducir('EDC usado'), true],
    ['soc', aTraducir('Voltaje SoC'), true],
    ['fclk', 'FCLK', true],
  ],
  gpu: [
    ['uso', aTraducir('Uso'), false],
    ['temp', aTraducir('Temperatura'), false],
    ['hotspot', aTraducir('Punto caliente'), true],
    ['vram_temp', aTraducir('Temp. memoria'), true],
    ['mhz', 'MHz', false],
    ['ventilador', aTraducir('Ventilador'), false],
    ['consumo', aTraducir('Consumo'), false],
  ],
  ram: [
    ['usada', aTraducir('Usada'), false],
    ['total', aTraducir('Con el total'), false],
    ['temp', aTraducir('Temperatura'), true],
  ],
  vram: [
    ['usada', aTraducir('Usada'), false],
    ['total', aTraducir('Con el total'), false],
    ['temp', aTraducir('Temperatura'), true],
  ],
  hora: [],
  bateria: [
    ['nivel', aTraducir('Nivel'), false],
    ['cargando', aTraducir('Cargando ⚡'), false],
    ['micro', aTraducir('Micro (cascos)'), false],
  ],
  portatil: [
    ['nivel', aTraducir('Nivel'), false],
    ['cargando', aTraducir('Cargando ⚡'), false],
    ['tiempo', aTraducir('Tiempo que le queda'), false],
  ],
  placa: [
    ['vrm', aTraducir('Temp. VRM'), true],
    ['chipset', aTraducir('Temp. chipset'), true],
    ['sistema', aTraducir('Temp. sistema'), true],
    ['bomba', aTraducir('Bomba'), true],
  ],
  replay: [
    ['grabando', aTraducir('Grabando y su tiempo'), false],
    ['libre', aTraducir('Espacio libre'), false],
    ['clip', aTraducir('Clip guardado'), false],
    ['escritorio', aTraducir('También en el escritorio'), false],
  ],
};

const esObjeto = (v: unknown): v is Record<string, unknown> => Boolean(v) && typeof v === 'object' && !Array.isArray(v);

function leerElemento(v: unknown): ElementoHud | null {
  if (!esObjeto(v) || typeof v.id !== 'string') return null;
  const base = LINEAS_POR_DEFECTO.find((e) => e.id === v.id);
  return {
    id: v.id,
    activo: typeof v.activo === 'boolean' ? v.activo : (base?.activo ?? false),
    etiqueta: typeof v.etiqueta === 'string' ? v.etiqueta : (base?.etiqueta ?? ''),
    color: typeof v.color === 'string' ? v.color : (base?.color ?? '#ffffff'),
    datos: Array.isArray(v.datos) ? v.datos.filter((d): d is string => typeof d === 'string') : [...(base?.datos ?? [])],
  };
}

// A stored look over the defaults: the default lines it lacks are appended at the end, switched off.
export function leerAspecto(valor: unknown): AspectoHud {
  const a: AspectoHud = { ...ASPECTO_POR_DEFECTO, elementos: [], baterias: [] };
  const v = esObjeto(valor) ? valor : {};
  for (const clave of Object.keys(ASPECTO_POR_DEFECTO) as (keyof AspectoHud)[]) {
    if (clave === 'elementos' || clave === 'baterias') continue;
    if (typeof v[clave] === typeof ASPECTO_POR_DEFECTO[clave]) (a as unknown as Record<string, unknown>)[clave] = v[clave];
  }
  const leidos = Array.isArray(v.elementos) ? v.elementos.map(leerElemento).filter((e): e is ElementoHud => e !== null) : null;
  a.elementos = leidos ?? ASPECTO_POR_DEFECTO.elementos.map((e) => ({ ...e, datos: [...e.datos] }));
  for (const d of LINEAS_POR_DEFECTO)
    if (!a.elementos.some((e) => e.id === d.id)) a.elementos.push({ ...d, activo: false, datos: [...d.datos] });
  if (Array.isArray(v.baterias))
    a.baterias = v.baterias
      .filter(esObjeto)
      .filter((b) => typeof b.id === 'string')
      .map((b) => ({ id: b.id as string, nombre: typeof b.nombre === 'string' ? b.nombre : '', activo: b.activo !== false }));
  return a;
}

// The line moved one place up (−1) or down (+1), swapping with its neighbour; null at either end.
export function moverLinea(elementos: readonly ElementoHud[], i: number, paso: -1 | 1): ElementoHud[] | null {
  const j = i + paso;
  if (i < 0 || i >= elementos.length || j < 0 || j >= elementos.length) return null;
  const r = [...elementos];
  [r[i], r[j]] = [r[j], r[i]];
  return r;
}

// The preview asks for a sample at most once a second, whatever the HUD's own period.
export const periodoLectura = (a: AspectoHud) => Math.max(1000, a.intervalo_ms);

export type Muestra = Record<string, unknown>;

export interface LineaVista {
  etiqueta: string;
  color: string;
  valores: string;
}

const ROJO = '#ff3b3b';
const num = (m: Muestra, k: string): number | null => {
  const v = m[k];
  return typeof v === 'number' && Number.isFinite(v) ? v : null;
};
const entero = (v: number) => String(Math.round(v));

function tiempoRestante(minutos: number): string {
  if (minutos >= 60) return `${Math.floor(minutos / 60)} h ${String(Math.round(minutos % 60)).padStart(2, '0')} min`;
  return `${Math.round(minutos)} min`;
}

const TIPOS_PILA: Record<string, string> = { raton: aTraducir('Ratón'), teclado: aTraducir('Teclado'), cascos: aTraducir('Cascos'), mando: aTraducir('Mando') };

function valoresDe(e: ElementoHud, m: Muestra, ahora: Date): string[] {
  const r: string[] = [];
  const con = (dato: string) => e.datos.includes(dato);
  const poner = (v: number | null, forma: (x: number) => string) => {
    if (v !== null) r.push(forma(v));
  };
  const grados = (x: number) => `${entero(x)} °C`;
  switch (e.id) {
    case 'fps':
      if (con('fps')) r.push(num(m, 'fps') !== null ? entero(num(m, 'fps')!) : '—');
      if (con('frametime')) poner(num(m, 'frametime_ms'), (x) => `${x.toFixed(1)} ms`);
      break;
    case 'cpu':
      if (con('uso')) poner(num(m, 'cpu_uso'), (x) => `${entero(x)} %`);
      if (con('temp')) poner(num(m, 'cpu_temp'), grados);
      if (con('mhz')) poner(num(m, 'cpu_mhz'), (x) => `${entero(x)} MHz`);
      if (con('consumo')) poner(num(m, 'cpu_consumo_w'), (x) => `${entero(x)} W`);
      if (con('vcore')) poner(num(m, 'cpu_vcore'), (x) => `${x.toFixed(3)} V`);
      if (con('ventilador')) poner(num(m, 'cpu_ventilador'), (x) => `${entero(x)} RPM`);
      for (const [d, k, n] of [
        ['ppt', 'cpu_ppt', 'PPT'],
        ['tdc', 'cpu_tdc', 'TDC'],
        ['edc', 'cpu_edc', 'EDC'],
      ])
        if (con(d)) poner(num(m, k), (x) => `${n} ${entero(x)} %`);
      if (con('soc')) poner(num(m, 'cpu_soc_v'), (x) => `SoC ${x.toFixed(3)} V`);
      if (con('fclk')) poner(num(m, 'cpu_fclk'), (x) => `FCLK ${entero(x)}`);
      break;
    case 'placa':
      for (const [d, k, n] of [
        ['vrm', 'placa_vrm', 'VRM'],
        ['chipset', 'placa_chipset', 'PCH'],
        ['sistema', 'placa_sistema', 'SYS'],
      ])
        if (con(d)) poner(num(m, k), (x) => `${n} ${grados(x)}`);
      if (con('bomba')) poner(num(m, 'placa_bomba'), (x) => `${entero(x)} RPM`);
      break;
    case 'gpu':
      if (con('uso')) poner(num(m, 'gpu_uso'), (x) => `${entero(x)} %`);
      if (con('temp')) poner(num(m, 'gpu_temp'), grados);
      if (con('hotspot')) poner(num(m, 'gpu_hotspot'), grados);
      if (con('vram_temp')) poner(num(m, 'gpu_vram_temp'), grados);
      if (con('mhz')) poner(num(m, 'gpu_mhz'), (x) => `${entero(x)} MHz`);
      if (con('ventilador')) poner(num(m, 'gpu_ventilador'), (x) => `${entero(x)} RPM`);
      if (con('consumo')) {
        if (num(m, 'gpu_consumo_w') !== null) r.push(`${entero(num(m, 'gpu_consumo_w')!)} W`);
        else poner(num(m, 'gpu_consumo'), (x) => `${entero(x)} % TDP`);
      }
      break;
    case 'ram':
    case 'vram': {
      const [usada, total, temp] =
        e.id === 'ram' ? ['ram_gb', 'ram_total_gb', 'ram_temp'] : ['vram_gb', 'vram_total_gb', 'gpu_vram_temp'];
      if (con('usada')) {
        const u = num(m, usada);
        const tot = num(m, total);
        if (u !== null) r.push(con('total') && tot !== null ? `${u.toFixed(1)} / ${entero(tot)} GB` : `${u.toFixed(1)} GB`);
      }
      if (con('temp')) poner(num(m, temp), grados);
      break;
    }
    case 'hora':
      r.push(`${String(ahora.getHours()).padStart(2, '0')}:${String(ahora.getMinutes()).padStart(2, '0')}`);
      break;
  }
  return r;
}

// The lines the HUD shows for a sample: the connector alarm first, then each line switched on, in order.
// The recorder's line shows sample values, as the preview cannot know a recording.
export function lineasVista(a: AspectoHud, m: Muestra, ahora: Date = new Date()): LineaVista[] {
  const r: LineaVista[] = [];
  const alerta = m.alerta_conector;
  if (esObjeto(alerta))
    r.push({
      etiqueta: alerta.nivel === 'peligro' ? '⚠ CONECTOR' : '! CONECTOR',
      color: ROJO,
      valores: typeof alerta.corto === 'string' ? alerta.corto : '',
    });
  for (const e of a.elementos) {
    if (!e.activo) continue;
    const con = (dato: string) => e.datos.includes(dato);
    if (e.id === 'bateria') {
      for (const b of Array.isArray(m.baterias) ? m.baterias.filter(esObjeto) : []) {
        const propia = a.baterias.find((p) => p.id === b.id);
        if (propia && !propia.activo) continue;
        const nivel = typeof b.nivel === 'number' ? b.nivel : null;
        const v: string[] = [];
        if (con('nivel') && nivel !== null) v.push(`${nivel} %`);
        if (con('cargando') && b.cargando === true) v.push('⚡');
        if (con('micro') && typeof b.micro === 'boolean') v.push(b.micro ? 'MIC ON' : 'MIC OFF');
        if (!v.length) continue;
        const tipo = TIPOS_PILA[String(b.tipo)];
        const etiqueta = propia?.nombre || (tipo ? t(tipo) : String(b.nombre ?? '').slice(0, 12));
        const roja = nivel !== null && nivel <= 15 && b.cargando !== true;
        r.push({ etiqueta, color: roja ? ROJO : e.color, valores: v.join('  ') });
      }
      continue;
    }
    if (e.id === 'replay') {
      const v: string[] = [];
      if (con('grabando')) v.push('● 12:34');
      if (con('libre')) v.push(t('{n} GB libres', { n: 120 }));
      if (con('clip') && !v.length) v.push(t('Clip guardado ({segundos} s)', { segundos: 30 }));
      if (v.length) r.push({ etiqueta: e.etiqueta, color: e.color, valores: v.join('  ') });
      continue;
    }
    if (e.id === 'portatil') {
      const b = m.bateria_equipo;
      if (!esObjeto(b)) continue;
      const nivel = typeof b.nivel === 'number' ? b.nivel : null;
      const v: string[] = [];
      if (con('nivel') && nivel !== null) v.push(`${nivel} %`);
      if (con('cargando') && b.cargando === true) v.push('⚡');
      if (con('tiempo') && typeof b.minutos === 'number') v.push(tiempoRestante(b.minutos));
      const roja = nivel !== null && nivel <= 15 && b.cargando !== true;
      r.push({ etiqueta: e.etiqueta, color: roja ? ROJO : e.color, valores: v.join('  ') || '—' });
      continue;
    }
    const v = valoresDe(e, m, ahora);
    if (!v.length && a.ocultar_sin_datos && e.id !== 'fps') continue;
    r.push({ etiqueta: e.etiqueta, color: e.color, valores: v.length ? v.join('  ') : '—' });
  }
  return r;
}

// The sample key a datum is read from, for its tooltip.
const CLAVE_DATO: Record<string, string> = {
  'fps.fps': 'fps',
  'fps.frametime': 'fps',
  'cpu.temp': 'cpu_temp',
  'cpu.consumo': 'cpu_consumo_w',
  'ram.temp': 'ram_temp',
  'vram.temp': 'gpu_vram_temp',
  'gpu.vram_temp': 'gpu_vram_temp',
  'gpu.temp': 'gpu_temp',
  'gpu.hotspot': 'gpu_hotspot',
  'gpu.consumo': 'gpu_consumo_w',
  'gpu.mhz': 'gpu_mhz',
  'gpu.ventilador': 'gpu_ventilador',
  'cpu.vcore': 'cpu_vcore',
  'cpu.ventilador': 'cpu_ventilador',
  'placa.vrm': 'placa_vrm',
  'placa.chipset': 'placa_chipset',
  'cpu.mhz': 'cpu_mhz',
  'cpu.ppt': 'cpu_ppt',
  'cpu.tdc': 'cpu_tdc',
  'cpu.edc': 'cpu_edc',
  'cpu.soc': 'cpu_soc_v',
  'cpu.fclk': 'cpu_fclk',
  'placa.sistema': 'placa_sistema',
  'placa.bomba': 'placa_bomba',
};

export function origenDato(linea: string, dato: string, m: Muestra | null): string {
  const clave = CLAVE_DATO[`${linea}.${dato}`];
  if (!m || !clave) return t('Lo da Linux');
  const fuentes = esObjeto(m.fuentes) ? m.fuentes : {};
  const programa = fuentes[clave];
  if (typeof programa === 'string' && programa) return t('Sale de: {programa}', { programa });
  if (clave === 'cpu_mhz') return t('Lo da Linux');
  return t('Ahora mismo no lo da ningún programa abierto');
}

// The style presets: each sets these keys of the look; `color_fondo` null keeps the look's own.
export const PLANTILLAS: { nombre: string; claves: Partial<AspectoHud> }[] = [
  { nombre: aTraducir('Clásico'), claves: { fuente: 'DejaVu Sans', negrita: true, fondo: 55, color_fondo: '#07080f', color_valor: '#ffffff', sombra: true, radio: -1, opacidad_texto: 100 } },
  { nombre: aTraducir('Minimal'), claves: { fuente: 'Bahnschrift', negrita: false, fondo: 0, color_valor: '#ffffff', sombra: true, radio: -1, opacidad_texto: 90 } },
  { nombre: aTraducir('Esports'), claves: { fuente: 'Franklin Gothic Medium', negrita: false, fondo: 80, color_fondo: '#000000', color_valor: '#ffd23f', sombra: false, radio: 0, opacidad_texto: 100 } },
  { nombre: aTraducir('Neón'), claves: { fuente: 'Consolas', negrita: true, fondo: 35, color_fondo: '#08040f', color_valor: '#00f0ff', sombra: true, radio: 12, opacidad_texto: 100 } },
  { nombre: aTraducir('Cristal'), claves: { fuente: 'Segoe UI Semibold', negrita: false, fondo: 25, color_fondo: '#1a2230', color_valor: '#ffffff', sombra: true, radio: 16, opacidad_texto: 85 } },
  { nombre: aTraducir('Retro'), claves: { fuente: 'Lucida Console', negrita: false, fondo: 70, color_fondo: '#001a00', color_valor: '#00ff00', sombra: false, radio: 0, opacidad_texto: 100 } },
];

export const esPlantilla = (a: AspectoHud, claves: Partial<AspectoHud>) =>
  (Object.keys(claves) as (keyof AspectoHud)[]).every((k) => a[k] === claves[k]);

// Whether what the editor holds differs from what is stored (the look read over the defaults).
export interface EdicionHud {
  hud: AspectoHud;
  activo: boolean;
  juegos: string[] | null;
  siempre: boolean;
  pantalla: string;
}

export function hayCambiosHud(guardado: EstadoHud, e: EdicionHud): boolean {
  return (
    JSON.stringify(leerAspecto(guardado.hud)) !== JSON.stringify(e.hud) ||
    guardado.activo !== e.activo ||
    JSON.stringify(guardado.juegos ?? null) !== JSON.stringify(e.juegos ?? null) ||
    guardado.siempre !== e.siempre ||
    (guardado.pantalla ?? '') !== e.pantalla
  );
}

// The rows of battery devices under the battery line: each device of the sample, then each one the look
// remembers that is absent now.
export interface FilaPila {
  id: string;
  presente: boolean;
  activo: boolean;
  nombre: string;
  // What the HUD shows without a name of the user's: the device type's word, else its model.
  etiqueta: string;
  estado: string;
  aviso: string | null;
}

export function filasPilas(a: AspectoHud, m: Muestra | null): FilaPila[] {
  const presentes = Array.isArray(m?.baterias) ? (m!.baterias as unknown[]).filter(esObjeto) : [];
  const filas: FilaPila[] = presentes.map((b) => {
    const id = String(b.id ?? '');
    const propia = a.baterias.find((p) => p.id === id);
    const nivel = typeof b.nivel === 'number' ? b.nivel : null;
    const tipo = TIPOS_PILA[String(b.tipo)];
    const nombre = String(b.nombre ?? '');
    let estado = `${nombre} · ${nivel !== null ? `${nivel} %` : b.cargando === true ? '' : '—'}`;
    if (b.cargando === true) estado += ' ⚡';
    if (typeof b.micro === 'boolean') estado += ` · ${b.micro ? 'MIC ON' : 'MIC OFF'}`;
    return {
      id,
      presente: true,
      activo: propia ? propia.activo : true,
      nombre: propia?.nombre ?? '',
      etiqueta: tipo ? t(tipo) : nombre.slice(0, 12),
      estado: estado.replace(/ {2,}/g, ' ').trim(),
      aviso: typeof b.aviso === 'string' ? b.aviso : null,
    };
  });
  for (const p of a.baterias)
    if (!filas.some((f) => f.id === p.id))
      filas.push({
        id: p.id,
        presente: false,
        activo: p.activo,
        nombre: p.nombre,
        etiqueta: '',
        estado: `${p.id.slice(p.id.indexOf(':') + 1)} · ${t('no conectado ahora')}`,
        aviso: null,
      });
  return filas;
}

// A change of a device's switch or name; a device the look does not remember yet is added first, named by
// nothing and switched on.
export function cambiarPila(a: AspectoHud, id: string, cambio: { activo?: boolean; nombre?: string }): AspectoHud['baterias'] {
  const lista = a.baterias.some((p) => p.id === id) ? a.baterias : [...a.baterias, { id, nombre: '', activo: true }];
  return lista.map((p) => (p.id === id ? { ...p, ...cambio, nombre: [...(cambio.nombre ?? p.nombre)].slice(0, 16).join('') } : p));
}

export const olvidarPila = (a: AspectoHud, id: string) => a.baterias.filter((p) => p.id !== id);

const AYUDA_ARCTIS = aTraducir('Ayúdanos con el micro de los SteelSeries Arctis 7: con esta ventana abierta, pulsa el botón del micro 5 veces, esperando 3 segundos entre cada una. Luego pulsa «Copiar registro» y pégalo en un mensaje a quien te pasó la beta.');
const AYUDA_RAZER = aTraducir('Cascos Razer sin batería: con los cascos encendidos, pulsa «Copiar registro» y pégalo en un mensaje a quien te pasó la beta: con eso se podrán añadir.');
const AYUDA_MANDOS = aTraducir('Mandos que no dicen su batería de verdad: con el mando encendido, conéctalo al cargador unos segundos y desconéctalo, espera 30 segundos y pulsa «Copiar registro». Pégalo en un mensaje a quien te pasó la beta: con eso se podrá añadir.');
const AYUDA_8BITDO = aTraducir('Teclado 8BitDo por el receptor USB: 8BitDo no ha publicado cómo pedirle la batería. Con el teclado encendido, pulsa «Copiar registro» y pégalo en un mensaje a quien te pasó la beta: con eso se podrá añadir.');

// The help texts (Spanish keys) for the devices of a sample whose battery or microphone is not read well yet,
// in a fixed order and each once.
export function ayudasPilas(m: Muestra | null): string[] {
  const presentes = Array.isArray(m?.baterias) ? (m!.baterias as unknown[]).filter(esObjeto) : [];
  const hay = (f: (id: string, b: Record<string, unknown>) => boolean) => presentes.some((b) => f(String(b.id ?? ''), b));
  const r: string[] = [];
  if (hay((id) => /^steelseries:steelseries arctis (7|pro)( gamedac)?$/.test(id))) r.push(AYUDA_ARCTIS);
  if (hay((id, b) => id.startsWith('razer:') && typeof b.nivel !== 'number')) r.push(AYUDA_RAZER);
  if (hay((id) => id.startsWith('mando:'))) r.push(AYUDA_MANDOS);
  if (hay((id) => id.startsWith('8bitdo:'))) r.push(AYUDA_8BITDO);
  return r;
}
