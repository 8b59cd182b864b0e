import type { PropsSeccion } from './contrato';

export default function SeccionChat(_: PropsSeccion) { return null; }
