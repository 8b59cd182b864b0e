// The quality presets as every panel names and colours them: the FPS estimate's chips, the graphics settings'
// quality chip and the plays' reports share this one table.
import { t } from '../i18n';

export const PRESETS = ['bajo', 'medio', 'alto', 'ultra', 'cabronazo'] as const;
export type Preset = (typeof PRESETS)[number];

const COLORES: Record<Preset, string> = {
  bajo: '#3d9bff',
  medio: '#2ee6a0',
  alto: '#ffd23f',
  ultra: '#ff9000',
  cabronazo: '#ff4d5e',
};

export function esPreset(x: unknown): x is Preset {
  return typeof x === 'string' && (PRESETS as readonly string[]).includes(x);
}

export function nombrePreset(p: Preset): string {
  return { bajo: t('Bajo'), medio: t('Medio'), alto: t('Alto'), ultra: t('Ultra'), cabronazo: t('Cabronazo') }[p];
}

export function colorPreset(p: Preset): string {
  return COLORES[p];
}
