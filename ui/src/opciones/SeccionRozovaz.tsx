import type { PropsSeccion } from './contrato';

export default function SeccionRozovaz(_: PropsSeccion) { return null; }
