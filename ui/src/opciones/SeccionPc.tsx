import type { PropsSeccion } from './contrato';

export default function SeccionPc(_: PropsSeccion) { return null; }
