import type { PropsSeccion } from './contrato';

export default function SeccionTest(_: PropsSeccion) { return null; }
