import type { PropsSeccion } from './contrato';

export default function SeccionRendimiento(_: PropsSeccion) { return null; }
