import type { PropsSeccion } from './contrato';

export default function SeccionDatos(_: PropsSeccion) { return null; }
