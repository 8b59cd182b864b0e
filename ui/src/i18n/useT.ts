import { useMemo, useSyncExternalStore } from 'react';

import { idiomaActual, revisionIdioma, suscribirIdioma, t } from './traducir';

// The lookup for a component: the component draws again when the language changes or a table arrives,
// and the returned function is a new one then, so memoised values that depend on it are recomputed.
export function useT(): typeof t {
  const revision = useSyncExternalStore(suscribirIdioma, revisionIdioma);
  return useMemo(
    () => (texto: string, vars?: Readonly<Record<string, string | number>>) => t(texto, vars),
    [revision],
  );
}

// The current language code, for components that format numbers or pick per-language content.
export function useIdioma() {
  useSyncExternalStore(suscribirIdioma, revisionIdioma);
  return idiomaActual();
}
