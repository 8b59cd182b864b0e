#!/usr/bin/env node
// Turns the one declaration of every command (src/comandos/comandos.tabla) into what both sides need:
//   --cpp FILE  the native table: names, modes, owners and typed page keys (constexpr, checked at
//               registration against each body's parameters)
//   --ts FILE   the page's bindings: argument and answer types of every command
// Any fault in the table stops the build with the line that holds it.
import { readFileSync, writeFileSync, existsSync, mkdirSync } from 'node:fs';
import { dirname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const raiz = resolve(dirname(fileURLToPath(import.meta.url)), '..');
const args = process.argv.slice(2);
let tabla = resolve(raiz, 'src/comandos/comandos.tabla');
const salidas = {};
for (let i = 0; i < args.length; i += 2) {
  if (args[i] === '--tabla') tabla = resolve(args[i + 1]);
  else if (args[i] === '--cpp' || args[i] === '--ts') salidas[args[i].slice(2)] = resolve(args[i + 1]);
  else fallar(`argumento desconocido: ${args[i]}`);
}

function fallar(texto, linea) {
  console.error(`generar_comandos: ${linea ? `${tabla}:${linea}: ` : ''}${texto}`);
  process.exit(1);
}

// Key type -> the native kind and the page's type.
const TIPOS = {
  texto: ['texto', 'string'],
  bool: ['booleano', 'boolean'],
  entero: ['entero', 'number'],
  real: ['real', 'number'],
  json: ['json', 'unknown'],
  objeto: ['objeto', 'Record<string, unknown>'],
  lista: ['lista', 'unknown[]'],
  'lista<texto>': ['lista_texto', 'string[]'],
  'lista<entero>': ['lista_entero', 'number[]'],
  'lista<real>': ['lista_real', 'number[]'],
};

function leerTabla() {
  const comandos = [];
  const vistos = new Set();
  readFileSync(tabla, 'utf8').split('\n').forEach((texto, i) => {
    const linea = i + 1;
    if (texto.trim() === '' || texto.startsWith('#')) return;
    // The answer is the last column and may hold " | " itself (a TypeScript union).
    const columnas = texto.split(' | ').map((c) => c.trim());
    if (columnas.length < 5) fallar('se esperaban cinco columnas separadas por " | "', linea);
    const [nombre, modo, dueno, claves] = columnas;
    const respuesta = columnas.slice(4).join(' | ');
    if (!/^[a-z][a-z0-9_]*$/.test(nombre) || nombre.length < 8 || nombre.length > 30)
      fallar(`nombre no válido (8 a 30 letras minúsculas, cifras o "_"): ${nombre}`, linea);
    if (vistos.has(nombre)) fallar(`nombre repetido: ${nombre}`, linea);
    vistos.add(nombre);
    if (modo !== 'sync' && modo !== 'async') fallar(`modo no válido: ${modo}`, linea);
    if (!/^[a-z_]+$/.test(dueno)) fallar(`módulo no válido: ${dueno}`, linea);
    if (respuesta === '') fallar('falta el tipo de la respuesta', linea);
    const parametros = [];
    let abiertas = false;
    if (claves !== '-') {
      const partes = claves.split(',').map((p) => p.trim());
      partes.forEach((p, j) => {
        if (p === '...') {
          if (j !== partes.length - 1) fallar('"..." solo puede ir al final', linea);
          abiertas = true;
          return;
        }
        const m = /^([a-z][a-zA-Z0-9]*): (\?)?(.+)$/.exec(p);
        if (!m) fallar(`clave no válida: ${p}`, linea);
        const [, clave, opcional, tipo] = m;
        if (parametros.some((q) => q.clave === clave)) fallar(`clave repetida: ${clave}`, linea);
        const registro = /^registro<([A-Z][A-Za-z0-9]*)>$/.exec(tipo);
        if (!registro && !TIPOS[tipo]) fallar(`tipo no válido: ${tipo}`, linea);
        parametros.push({
          clave,
          opcional: Boolean(opcional),
          nativo: registro ? 'registro' : TIPOS[tipo][0],
          pagina: registro ? registro[1] : TIPOS[tipo][1],
        });
      });
    }
    comandos.push({ nombre, modo, dueno, parametros, abiertas, respuesta });
  });
  if (comandos.length === 0) fallar('la tabla está vacía');
  return comandos;
}

function cadenaCpp(s) {
  return JSON.stringify(s);
}

function generarCpp(comandos) {
  const parametros = [];
  const declaraciones = [];
  for (const c of comandos) {
    const primero = parametros.length;
    for (const p of c.parametros)
      parametros.push(`    {${cadenaCpp(p.clave)}, Tipo::${p.nativo}, ${p.opcional}},`);
    declaraciones.push(
      `    {${cadenaCpp(c.nombre)}, Modo::${c.modo === 'sync' ? 'sincrono' : 'asincrono'}, ${cadenaCpp(c.dueno)}, ` +
        `${c.parametros.length ? `{parametros_declarados + ${primero}, ${c.parametros.length}}` : '{}'}, ${c.abiertas}},`,
    );
  }
  return `// Generated from src/comandos/comandos.tabla by scripts/generar_comandos.mjs; do not edit.
inline constexpr Parametro parametros_declarados[] = {
${parametros.length ? parametros.join('\n') : '    {"", Tipo::json, false},'}
};
inline constexpr Declaracion comandos_declarados[] = {
${declaraciones.join('\n')}
};
`;
}

function generarTs(comandos) {
  const nombresPropios = new Set();
  const globales = new Set(['Record', 'Array', 'Partial', 'Readonly', 'ReadonlyArray']);
  const anotar = (tipo) => {
    for (const m of tipo.matchAll(/\b[A-Z][A-Za-z0-9]*\b/g)) if (!globales.has(m[0])) nombresPropios.add(m[0]);
  };
  const lineas = comandos.map((c) => {
    anotar(c.respuesta);
    const claves = c.parametros.map((p) => {
      anotar(p.pagina);
      return p.opcional ? `${p.clave}?: ${p.pagina} | null` : `${p.clave}: ${p.pagina}`;
    });
    let args = claves.length ? `{ ${claves.join('; ')} }` : 'Record<string, never>';
    if (c.abiertas) args += ' & Record<string, unknown>';
    return `  ${c.nombre}: { args: ${args}; respuesta: ${c.respuesta} };`;
  });
  const importar = [...nombresPropios].sort();
  return `// Generated from src/comandos/comandos.tabla by scripts/generar_comandos.mjs; do not edit.
${importar.length ? `import type { ${importar.join(', ')} } from './tipos';\n` : ''}
// Command name -> the keys of its argument object with their types, and the type of its answer.
export interface Comandos {
${lineas.join('\n')}
}

// Which commands run in call order (sync) and which as independent tasks (async).
export const modos = {
${comandos.map((c) => `  ${c.nombre}: '${c.modo}',`).join('\n')}
} as const satisfies Record<keyof Comandos, 'sync' | 'async'>;
`;
}

// Writes only when the text changed, so that builds that watch the file do not redo their work.
function escribir(ruta, texto) {
  if (existsSync(ruta) && readFileSync(ruta, 'utf8') === texto) return;
  mkdirSync(dirname(ruta), { recursive: true });
  writeFileSync(ruta, texto);
}

const comandos = leerTabla();
if (salidas.cpp) escribir(salidas.cpp, generarCpp(comandos));
if (salidas.ts) escribir(salidas.ts, generarTs(comandos));
if (!salidas.cpp && !salidas.ts) fallar('nada que generar: usa --cpp y/o --ts');
