import type { PropsSeccion } from './contrato';

export default function SeccionGeneral(_: PropsSeccion) { return null; }
