// "Tu PC": the hardware-and-measurement panel, told whether contributions are on.
import TuPc from '../enmipc/TuPc';
import { t, useT } from '../i18n';
import type { PropsSeccion } from './contrato';
import { Encabezado } from './filas';

export default function SeccionPc({ contribuye, disponible }: PropsSeccion) {
  useT();
  return (
    <>
      <Encabezado color="#3d9bff">{t('Tu PC')}</Encabezado>
      <TuPc contribuye={contribuye} disponible={disponible} />
    </>
  );
}
