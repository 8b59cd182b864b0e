// For the sections' tests: mounts one section as the Options frame does, holding what was read at opening
// and taking the section's changes to it.
import { render } from '@testing-library/react';
import { useState, type ComponentType } from 'react';

import type { EstadoAlAbrir, PropsSeccion } from './contrato';

export const ESTADO_VACIO: EstadoAlAbrir = {
  soloEstables: null,
  version: null,
  ocultos: null,
  general: null,
  carpetasSueltos: null,
  contribuir: null,
  copias: null,
};

export function montarSeccion(
  Seccion: ComponentType<PropsSeccion>,
  estado: Partial<EstadoAlAbrir>,
  otras: Partial<Omit<PropsSeccion, 'estado' | 'fijar'>> = {},
) {
  const props = {
    disponible: () => true,
    contribuye: false,
    irA: () => {},
    abrirSugerencias: () => {},
    bibliotecaCambiada: () => {},
    ...otras,
  };
  function Anfitrion() {
    const [e, setE] = useState<EstadoAlAbrir>({ ...ESTADO_VACIO, ...estado });
    return <Seccion {...props} estado={e} fijar={(clave, valor) => setE((x) => ({ ...x, [clave]: valor }))} />;
  }
  return render(<Anfitrion />);
}
