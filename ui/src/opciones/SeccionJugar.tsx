import type { PropsSeccion } from './contrato';

export default function SeccionJugar(_: PropsSeccion) { return null; }
