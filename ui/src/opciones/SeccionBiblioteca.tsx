import type { PropsSeccion } from './contrato';

export default function SeccionBiblioteca(_: PropsSeccion & { cuentas: Readonly<Record<string, number>>; totales: Readonly<Record<string, number>> }) { return null; }
