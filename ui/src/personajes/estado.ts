// What the page knows of characters, shared by the library, the character panel and the server question: the
// characters map (replaced by every answer), the sessions waiting for a server, whether the user put the
// question off, and the public server lists (asked once per flavour for the life of the page).
import { useEffect, useState, useSyncExternalStore } from 'react';

import { escuchar, invocar } from '../api/puente';
import { callarFallo } from '../shell/avisos';
import { esRetro, servidoresNuevos, SIN_PUBLICOS, type MapaPersonajes, type ServidoresPublicos, type SesionAbierta } from './datos';

export const EVENTO_PREGUNTAR = 'corvalen-preguntar-servidor';
export const CADA_MS = 60_000;

export interface EstadoPersonajes {
  mapa: MapaPersonajes;
  sesiones: SesionAbierta[];
  masTarde: boolean;
}

let estado: EstadoPersonajes = { mapa: {}, sesiones: [], masTarde: false };
const oyentes = new Set<() => void>();
const publicos = new Map<string, Promise<ServidoresPublicos>>();
// The same lists once they arrived, so that a picker drawn later starts with them (its first tab depends on them).
const publicosLeidos = new Map<string, ServidoresPublicos>();
const sabor = (juego: string) => (esRetro(juego) ? 'retro' : 'dofus');

function cambiar(parte: Partial<EstadoPersonajes>) {
  estado = { ...estado, ...parte };
  for (const cb of [...oyentes]) cb();
}

const esObjeto = (v: unknown): v is Record<string, unknown> => typeof v === 'object' && v !== null && !Array.isArray(v);
const esNumero = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);

// The answers come from files the user can edit: a malformed character is left out rather than break a view.
function esPersonaje(v: unknown): boolean {
  return (
    esObjeto(v) &&
    typeof v.nombre === 'string' &&
    typeof v.clase === 'string' &&
    (v.servidor === undefined || v.servidor === null || typeof v.servidor === 'string') &&
    esNumero(v.segundos) &&
    (v.dias === undefined || esObjeto(v.dias))
  );
}

export function leerMapa(v: unknown): MapaPersonajes | null {
  if (!esObjeto(v)) return null;
  const fuera: MapaPersonajes = {};
  for (const [juego, lista] of Object.entries(v))
    if (Array.isArray(lista)) fuera[juego] = lista.filter(esPersonaje) as MapaPersonajes[string];
  return fuera;
}

export function leerSesiones(v: unknown): SesionAbierta[] | null {
  if (!Array.isArray(v)) return null;
  return v.filter(
    (s): s is SesionAbierta =>
      esObjeto(s) && typeof s.juego === 'string' && Array.isArray(s.personajes) && s.personajes.every(esPersonaje),
  );
}

export function fijarMapa(mapa: MapaPersonajes): void {
  cambiar({ mapa });
}

// Background queries: a failure keeps what was shown.
export function cargarPersonajes(): Promise<void> {
  return invocar('personajes_juegos').then((r) => {
    const mapa = leerMapa(r);
    if (mapa) cambiar({ mapa });
  }, callarFallo('personajes_juegos'));
}

export function cargarPreguntas(): Promise<void> {
  return invocar('personajes_preguntas').then(async (r) => {
    const sesiones = leerSesiones(r);
    if (!sesiones) return;
    // The question's picker chooses its first tab from these lists: they come first (a failure is empty lists).
    await Promise.all(sesiones.map((s) => servidoresPublicos(s.juego)));
    cambiar({ sesiones });
  }, callarFallo('personajes_preguntas'));
}

export function dejarParaLuego(): void {
  cambiar({ masTarde: true });
}

export function preguntarAhora(): void {
  window.dispatchEvent(new CustomEvent(EVENTO_PREGUNTAR));
}

// Asked once per flavour; a failure gives empty lists (and is not asked again: the built-in lists remain).
export function servidoresPublicos(juego: string): Promise<ServidoresPublicos> {
  const clave = sabor(juego);
  let p = publicos.get(clave);
  if (!p) {
    p = invocar('personajes_servidores_publicos', { juego }).then(
      (r) =>
        esObjeto(r)
          ? {
              multi: Array.isArray(r.multi) ? r.multi.filter((s) => typeof s === 'string') : [],
              mono: Array.isArray(r.mono) ? r.mono.filter((s) => typeof s === 'string') : [],
              otros: Array.isArray(r.otros) ? r.otros.filter((s) => typeof s === 'string') : [],
            }
          : SIN_PUBLICOS,
      () => SIN_PUBLICOS,
    ).then((lista) => {
      publicosLeidos.set(clave, lista);
      return lista;
    });
    publicos.set(clave, p);
  }
  return p;
}

// The characters at start and every minute; the sessions at start; both on "personajes", whose positive count
// (like the page's own reopening event) also undoes "Más tarde". Returns the undo.
export function vigilarPersonajes(): () => void {
  void cargarPersonajes();
  void cargarPreguntas();
  const reloj = setInterval(() => void cargarPersonajes(), CADA_MS);
  const baja = escuchar<unknown>('personajes', (n) => {
    if (typeof n === 'number' && n > 0) cambiar({ masTarde: false });
    void cargarPersonajes();
    void cargarPreguntas();
  });
  const reabrir = () => {
    cambiar({ masTarde: false });
    void cargarPreguntas();
  };
  window.addEventListener(EVENTO_PREGUNTAR, reabrir);
  return () => {
    clearInterval(reloj);
    baja();
    window.removeEventListener(EVENTO_PREGUNTAR, reabrir);
  };
}

function suscribir(cb: () => void): () => void {
  oyentes.add(cb);
  return () => oyentes.delete(cb);
}

export const usePersonajes = () => useSyncExternalStore(suscribir, () => estado);

// For tests: back to a fresh page.
export function reiniciarPersonajes(): void {
  estado = { mapa: {}, sesiones: [], masTarde: false };
  publicos.clear();
  publicosLeidos.clear();
}

// After hours are assigned or moved: every used name that no list knows is offered to the community list.
// Failures are nobody's business here: the native side remembers what it sent and the page shows nothing
// (a failure is left in the console).
export async function proponerNuevos(juego: string, usados: readonly string[]): Promise<void> {
  const nuevos = servidoresNuevos(juego, usados, await servidoresPublicos(juego));
  await Promise.all(nuevos.map((nombre) => invocar('personajes_proponer_servidor', { juego, nombre }).catch(callarFallo('personajes_proponer_servidor'))));
}

export function usePublicos(juego: string): ServidoresPublicos {
  const [lista, setLista] = useState<ServidoresPublicos>(() => publicosLeidos.get(sabor(juego)) ?? SIN_PUBLICOS);
  useEffect(() => {
    let vivo = true;
    void servidoresPublicos(juego).then((p) => vivo && setLista(p));
    return () => {
      vivo = false;
    };
  }, [juego]);
  return lista;
}
