// A recorded setting's value as the page shows it: the graphics card's throttle reasons and the power plan's
// parts in the page's language, the instruction set by its name, the graphics memory clock with its data rate.

import { aTraducir, t } from '../i18n';
import { gbpsDeMhz } from './nombres';
import { numeroBench } from './resultados';

const FRENOS: Record<string, string> = {
  consumo: aTraducir('límite de consumo'),
  calor: aTraducir('calor'),
  hardware: aTraducir('protección del hardware'),
};
const ISA: Record<string, string> = { avx512: 'AVX-512', avx2: 'AVX2', sse2: 'SSE2' };

export function valorAjuste(nombre: string, valor: string | null | undefined, grafica: string | null | undefined): string {
  if (valor === null || valor === undefined || valor === '') return '—';
  if (nombre === 'Gráfica frenada por')
    return valor
      .split(/\s*,\s*/)
      .map((r) => (Object.hasOwn(FRENOS, r) ? t(FRENOS[r]) : r))
      .join(', ');
  if (nombre === 'Plan de energía')
    return valor
      .split(' · ')
      .map((p) => t(p))
      .join(' · ');
  if (nombre === 'Instrucciones') return Object.hasOwn(ISA, valor) ? ISA[valor] : valor;
  if (nombre === 'VRAM MHz') {
    const mhz = Number(/\d+(?:[.,]\d+)?/.exec(valor)?.[0].replace(',', '.') ?? NaN);
    if (!(mhz > 0)) return '—';
    const gbps = gbpsDeMhz(mhz, grafica);
    return gbps === null ? `${numeroBench(mhz)} MHz` : `${numeroBench(gbps, 1)} Gbps (${numeroBench(mhz)} MHz)`;
  }
  return valor;
}
