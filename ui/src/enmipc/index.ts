// The page module of this machine's own hardware: the "Tu PC" panel, its speed test and the consent switches.
export { default as TuPc } from './TuPc';
export { default as QueSeEnvia } from './QueSeEnvia';
export { default as PruebaVelocidad } from './PruebaVelocidad';
export { default as EnTuPc, CuerpoEnTuPc } from './EnTuPc';
export { default as Desplegable } from './Desplegable';
export { NIVELES, pasaFiltro } from './estimacion';
