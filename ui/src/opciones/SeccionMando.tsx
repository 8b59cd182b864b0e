import type { PropsSeccion } from './contrato';

export default function SeccionMando(_: PropsSeccion) { return null; }
