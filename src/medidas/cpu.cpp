/*
 * Gives the measurements five deterministic workloads and the seeded data they run on. A worker
 * builds its own DatosCpu once, and carga_cpu then runs one call of the chosen kind on it, reusing
 * the buffers sized there. The run protocol compares each later check value with the worker's
 * first, so a workload has to rebuild or clear whatever it modifies before using it again. The
 * particle set is normally built before the workers start, with the expected hash of each block,
 * and shared read-only between them.
 */
#include "medidas/cpu.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <utility>

#include "medidas/azar.h"
#include "medidas/correr.h"

namespace zidivur::medidas {
namespace {

constexpr std::uint64_t semilla_datos = 0xA41E9C1B;
constexpr std::uint64_t semilla_cuerpos = 15'815'114;
constexpr std::uint64_t semilla_particulas = 64'793'678;
constexpr std::size_t mb_particulas = 48;
// Marks both an empty match-table slot and an unreached grid cell; text positions stay below
// 65,536 and grid distances below 9,216, so neither can collide with it.
constexpr std::uint32_t vacio = 0xFFFFFFFF;

constexpr std::array<std::string_view, 24> silabas = {"cor", "va", "len", "ga",  "me", "qor", "sa",  "ve",
                                                      "to",  "ra", "pi",  "do",  "con", "tri", "mo",  "ne",
                                                      "lu",  "es", "ta",  "bo",  "ri",  "fen", "dal", "ux"};

std::uint64_t fnv1a(std::span<const std::uint8_t> bytes) {
  std::uint64_t h = 0xCBF29CE484222325ULL;
  for (const auto b : bytes) {
    h ^= b;
    h *= 0x100000001B3ULL;
  }
  return h;
}

// --- Kind 0: compression and restore.

void literales(std::vector<std::uint8_t>& salida, const std::uint8_t* t, std::size_t desde, std::size_t hasta) {
  while (desde < hasta) {
    // The control byte holds the run length minus one, so its top bit stays clear: 300 bytes
    // become runs of 128, 128 and 44 with controls 127, 127 and 43.
    const std::size_t n = std::min<std::size_t>(128, hasta - desde);
    salida.push_back(static_cast<std::uint8_t>(n - 1));
    salida.insert(salida.end(), t + desde, t + desde + n);
    desde += n;
  }
}

// Greedy matching with one remembered position per hash slot, followed by decoding the result and
// comparing it with the text. A failed decoding or comparison returns 0.
std::uint64_t comprimir_y_restaurar(DatosCpu& d) {
  // A position left by the previous call could equal i and yield a match at distance 0, which the
  // decoder rejects.
  std::fill(d.tabla.begin(), d.tabla.end(), vacio);
  d.comprimido.clear();
  d.descomprimido.clear();
  const auto* t = reinterpret_cast<const std::uint8_t*>(d.texto.data());
  const std::size_t n = d.texto.size();
  std::size_t i = 0;
  std::size_t literal = 0;
  while (i + 4 <= n) {
    std::uint32_t v;
    std::memcpy(&v, t + i, 4);  // little-endian, as x86-64 stores it
    // The top 14 bits of the product give 0 to 16,383, exactly the slots of the table.
    const std::uint32_t h = (v * 0x9E3779B1U) >> 18;
    const std::uint32_t c = d.tabla[h];
    d.tabla[h] = static_cast<std::uint32_t>(i);
    // The empty test comes first because vacio is no valid offset into the text. The bytes are
    // compared because different groups of four can share a slot.
    if (c == vacio || i - c > 65'535 || std::memcmp(t + c, t + i, 4) != 0) {
      ++i;
      continue;
    }
    std::size_t largo = 4;
    // 131 is 127 + 4, the longest match seven length bits can express.
    while (largo < 131 && i + largo < n && t[c + largo] == t[i + largo])
      ++largo;
    literales(d.comprimido, t, literal, i);
    const std::size_t distancia = i - c;
    // A match of 10 bytes at distance 300 is written as 0x86, 0x2C, 0x01: top bit set plus length
    // minus 4, then the distance with its low byte first.
    d.comprimido.push_back(static_cast<std::uint8_t>(0x80 | (largo - 4)));
    d.comprimido.push_back(static_cast<std::uint8_t>(distancia & 0xFF));
    d.comprimido.push_back(static_cast<std::uint8_t>(distancia >> 8));
    i += largo;
    literal = i;
  }
  literales(d.comprimido, t, literal, n);

  const auto& c = d.comprimido;
  auto& s = d.descomprimido;
  std::size_t p = 0;
  while (p < c.size()) {
    const std::uint8_t control = c[p++];
    if (control < 0x80) {
      // Both bounds are tested before copying, so a damaged stream can neither read past its end
      // nor grow the output beyond the text's length.
      const std::size_t largo = std::size_t{control} + 1;
      if (p + largo > c.size() || s.size() + largo > n)
        return 0;
      s.insert(s.end(), c.begin() + static_cast<std::ptrdiff_t>(p), c.begin() + static_cast<std::ptrdiff_t>(p + largo));
      p += largo;
    } else {
      const std::size_t largo = std::size_t{control & 0x7Fu} + 4;
      if (p + 2 > c.size())
        return 0;
      const std::size_t distancia = std::size_t{c[p]} | std::size_t{c[p + 1]} << 8;
      p += 2;
      if (distancia == 0 || distancia > s.size() || s.size() + largo > n)
        return 0;
      // One byte at a time: a match may overlap what it is copying.
      const std::size_t desde = s.size() - distancia;
      // With distance 1 and length 5, the last restored byte is appended five times, each push
      // supplying the next source byte.
      for (std::size_t k = 0; k < largo; ++k)
        s.push_back(s[desde + k]);
    }
  }
  if (s.size() != n || std::memcmp(s.data(), t, n) != 0)
    return 0;
  return fnv1a(c);
}

// --- Kind 1: SHA-256 of the text (libsodium's portable code, not the SHA extensions: the reference rate
// 5817.4 calls/s is that speed).

std::uint64_t resumen(const DatosCpu& d) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(d.texto.data()), d.texto.size());
  std::uint64_t r = 0;
  // Counting down leaves digest[0] in the lowest byte, so the check is the first eight digest
  // bytes read as little-endian.
  for (int k = 7; k >= 0; --k)
    r = r << 8 | digest[k];
  return r;
}

// --- Kind 2: bodies.

std::uint64_t cuerpos(DatosCpu& d) {
  auto& c = d.cuerpos;
  // The simulation overwrites its bodies, so each call regenerates them from the same seed;
  // otherwise the second call would start elsewhere and count as a mismatch.
  Xorshift g(semilla_cuerpos);
  for (auto& b : c) {
    for (int f = 0; f < 7; ++f) {
      const double u = static_cast<double>(Xorshift::unidad(g.siguiente()));
      // Positions fall in [−10, 10], velocities in [−1, 1] and masses in [1, 2].
      if (f < 3)
        b[f] = 10.0 * u / 1e6;
      else if (f < 6)
        b[f] = u / 1e6;
      else
        b[f] = std::fabs(u) / 1e6 + 1.0;
    }
  }
  constexpr int n = 96;
  for (int paso = 0; paso < 8; ++paso) {
    for (int i = 0; i < n; ++i) {
      // Each pair is visited once, 4,560 per step, and both bodies are updated with opposite
      // signs.
      for (int j = i + 1; j < n; ++j) {
        const double dx = c[j][0] - c[i][0];
        const double dy = c[j][1] - c[i][1];
        const double dz = c[j][2] - c[i][2];
        // The added 0.01 keeps r2 above zero, so coinciding bodies cause no division by zero.
        const double r2 = dx * dx + dy * dy + dz * dz + 0.01;
        const double s = 0.01 / (std::sqrt(r2) * r2);
        const double si = s * c[j][6];
        const double sj = s * c[i][6];
        c[i][3] += dx * si;
        c[i][4] += dy * si;
        c[i][5] += dz * si;
        c[j][3] -= dx * sj;
        c[j][4] -= dy * sj;
        c[j][5] -= dz * sj;
      }
    }
    // Positions move only after all pairs have been handled, so every force in a step uses the
    // same positions.
    for (auto& b : c) {
      b[0] += b[3] * 0.01;
      b[1] += b[4] * 0.01;
      b[2] += b[5] * 0.01;
    }
  }
  double suma = 0.0;
  for (const auto& b : c)
    suma += b[0] + 2.0 * b[1] + 3.0 * b[2];
  // The raw bits are returned, so a difference in the last bit of the sum also shows.
  return std::bit_cast<std::uint64_t>(suma);
}

// --- Kind 3: grid paths and sort.

std::uint64_t rejilla(DatosCpu& d) {
  constexpr std::uint32_t lado = lado_rejilla;
  std::fill(d.distancias.begin(), d.distancias.end(), vacio);
  auto& dist = d.distancias;
  auto* cola = d.cola.data();
  std::size_t cabeza = 0;
  std::size_t cola_fin = 0;
  dist[0] = 0;
  cola[cola_fin++] = 0;
  auto visitar = [&](std::uint32_t vecino, std::uint32_t desde) {
    // The distance is set when a cell is queued, so a cell enters at most once and a queue of lado
    // × lado entries suffices.
    if (d.rejilla[vecino] && dist[vecino] == vacio) {
      dist[vecino] = dist[desde] + 1;
      cola[cola_fin++] = vecino;
    }
  };
  while (cabeza < cola_fin) {
    const std::uint32_t celda = cola[cabeza++];
    const std::uint32_t fila = celda / lado;
    const std::uint32_t columna = celda % lado;
    // Without the column tests, celda - 1 at column 0 would step to the last cell of the row
    // above.
    if (columna > 0)
      visitar(celda - 1, celda);
    if (columna < lado - 1)
      visitar(celda + 1, celda);
    if (fila > 0)
      visitar(celda - lado, celda);
    if (fila < lado - 1)
      visitar(celda + lado, celda);
  }
  std::uint64_t hash = 0;
  for (const auto v : dist)
    if (v != vacio)
      hash = hash * 31 + v;
  // Sorting a copy keeps numeros unsorted, so each call sorts the same input.
  std::copy(d.numeros.begin(), d.numeros.end(), d.ordenados.begin());
  ordenar_u32(d.ordenados);
  for (std::size_t i = 0; i < d.ordenados.size(); i += 97)
    hash = std::rotl(hash, 7) ^ d.ordenados[i];
  return hash;
}

void insercion(std::uint32_t* a, std::size_t n) {
  for (std::size_t i = 1; i < n; ++i) {
    const std::uint32_t v = a[i];
    std::size_t j = i;
    for (; j > 0 && a[j - 1] > v; --j)
      a[j] = a[j - 1];
    a[j] = v;
  }
}

}  // namespace

void ordenar_u32(std::span<std::uint32_t> v) {
  std::uint32_t* a = v.data();
  std::size_t n = v.size();
  while (n > 16) {
    const std::size_t medio = n / 2;
    // These three swaps order the first, middle and last elements. The median becomes the pivot,
    // and the ends stop the first scans below.
    if (a[medio] < a[0])
      std::swap(a[medio], a[0]);
    if (a[n - 1] < a[0])
      std::swap(a[n - 1], a[0]);
    if (a[n - 1] < a[medio])
      std::swap(a[n - 1], a[medio]);
    const std::uint32_t pivote = a[medio];
    // Hoare: [0, j] ≤ pivot ≤ [j + 1, n), both parts non-empty.
    std::size_t i = 0;
    std::size_t j = n - 1;
    for (;;) {
      // Both scans stop on values equal to the pivot, which keeps runs of duplicates from giving
      // lopsided splits.
      while (a[i] < pivote)
        ++i;
      while (a[j] > pivote)
        --j;
      if (i >= j)
        break;
      std::swap(a[i], a[j]);
      ++i;
      --j;
    }
    const std::size_t bajo = j + 1;
    // The smaller part by recursion and the larger in this loop: the same partitions as always taking the
    // lower part first, so the same work, but a depth of log n whatever the input.
    if (bajo <= n - bajo) {
      ordenar_u32(std::span(a, bajo));
      a += bajo;
      n -= bajo;
    } else {
      ordenar_u32(std::span(a + bajo, n - bajo));
      n = bajo;
    }
  }
  insercion(a, n);
}

std::shared_ptr<const Particulas> datos_particulas(std::size_t mb) {
  // objetivo is a 32-bit index, so the particle count must fit in 32 bits: at most 262,143 MiB.
  if (mb == 0 || mb > std::numeric_limits<std::uint32_t>::max() / particulas_por_bloque)
    throw std::bad_alloc();
  const std::size_t n = mb * particulas_por_bloque;
  auto p = std::make_shared<Particulas>();
  p->lista.resize(n);
  p->hashes.resize(mb);
  Xorshift g(semilla_particulas);
  auto unidad = [&] { return static_cast<float>(Xorshift::unidad(g.siguiente())); };
  for (auto& q : p->lista) {
    // The order of the nine draws per particle defines the set; reordering these assignments
    // changes every hash.
    q.x = unidad() / 1e4F;
    q.y = unidad() / 1e4F;
    q.z = unidad() / 1e4F;
    q.vx = unidad() / 1e6F;
    q.vy = unidad() / 1e6F;
    q.vz = unidad() / 1e6F;
    q.vida = 50 + Xorshift::bajo(g.siguiente(), 50);
    q.objetivo = Xorshift::bajo(g.siguiente(), static_cast<std::uint32_t>(n));
    q.grupo = static_cast<std::uint32_t>(g.siguiente() >> 62);
  }
  // Hashing waits until the whole list is filled, because a target may lie in a later block.
  for (std::size_t b = 0; b < mb; ++b)
    p->hashes[b] = paso_particulas(*p, b);
  return p;
}

// Follows two links, to the target and to the target's target, and hashes the resulting state
// without storing it, so the set can stay shared. A block out of range gives 0.
std::uint64_t paso_particulas(const Particulas& p, std::size_t bloque) {
  if (bloque >= p.hashes.size() || (bloque + 1) * particulas_por_bloque > p.lista.size())
    return 0;
  const Particula* l = p.lista.data();
  std::uint64_t hash = 0;
  const std::size_t desde = bloque * particulas_por_bloque;
  for (std::size_t k = desde; k < desde + particulas_por_bloque; ++k) {
    const Particula& a = l[k];
    const Particula& t = l[a.objetivo];
    const Particula& tt = l[t.objetivo];
    const float dx = t.x - a.x;
    const float dy = t.y - a.y;
    const float dz = t.z - a.z;
    const float r2 = (dx * dx + dy * dy) + dz * dz;
    std::uint32_t f;
    // The masked term equals −1 − (tt.vida & 3), so 1 to 4 is subtracted: with a.vida 60 and
    // tt.vida 54, f is 57. As vida is at least 50, it cannot wrap.
    if (a.grupo != t.grupo && r2 < 400.0F)
      f = a.vida + (~tt.vida | 0xFFFFFFFCU);
    else
      f = a.vida + (a.grupo == tt.grupo ? 1U : 0U);
    // Adding 1 keeps the root at 1 or more, even for a particle that targets itself.
    const float s = 0.05F / std::sqrt(r2 + 1.0F);
    const float nx = a.x + (dx * s + a.vx * 0.9F);
    const float ny = a.y + (dy * s + a.vy * 0.9F);
    const float nz = a.z + (dz * s + a.vz * 0.9F);
    hash = std::rotl(hash, 5) ^ f ^ std::bit_cast<std::uint32_t>(nx) ^
           (std::uint64_t{std::bit_cast<std::uint32_t>(ny)} << 16) ^
           (std::uint64_t{std::bit_cast<std::uint32_t>(nz)} << 32);
  }
  return hash;
}

DatosCpu crear_datos_cpu(std::shared_ptr<const Particulas> particulas) {
  DatosCpu d;
  Xorshift g(semilla_datos);
  std::vector<std::string> palabras(400);
  for (auto& p : palabras) {
    const auto n = (g.siguiente() >> 62) + 1;
    for (std::uint64_t s = 0; s < n; ++s)
      p += silabas[Xorshift::bajo(g.siguiente(), 24)];
  }
  d.texto.reserve(largo_texto + 64);
  for (;;) {
    // The upper limit is drawn first and the index below it, so early words come up more often:
    // word 399 needs a limit of 400.
    const std::uint32_t m = Xorshift::bajo(g.siguiente(), 400) + 1;
    d.texto += palabras[Xorshift::bajo(g.siguiente(), m)];
    const std::uint32_t c = Xorshift::alto(g.siguiente());
    // The threshold is 3/14 of the 32-bit range, so the scaled index is 0, 1 or 2; each
    // punctuation character has a chance of 1/14 and the space 11/14.
    d.texto += c < 920'350'135U ? ".,\n"[(std::uint64_t{14} * c) >> 32] : ' ';
    if (d.texto.size() - 1 >= largo_texto - 1)
      break;
  }
  d.texto.resize(largo_texto);
  d.rejilla.resize(lado_rejilla * lado_rejilla);
  // The search starts at cell 0, so it is open without a draw; the others are open about 72% of
  // the time.
  d.rejilla[0] = 1;
  for (std::size_t i = 1; i < d.rejilla.size(); ++i)
    d.rejilla[i] = Xorshift::alto(g.siguiente()) >= 1'202'590'843U ? 1 : 0;
  d.numeros.resize(cantidad_numeros);
  for (auto& v : d.numeros)
    v = static_cast<std::uint32_t>(g.siguiente());

  d.comprimido.reserve(2 * largo_texto);
  d.descomprimido.reserve(largo_texto);
  d.tabla.resize(16'384);
  d.distancias.resize(d.rejilla.size());
  d.cola.resize(d.rejilla.size());
  d.ordenados.resize(cantidad_numeros);
  d.particulas = std::move(particulas);
  return d;
}

std::uint64_t carga_cpu(TipoCpu tipo, DatosCpu& d) {
  switch (tipo) {
    case TipoCpu::compresion:
      return comprimir_y_restaurar(d);
    case TipoCpu::sha256:
      return resumen(d);
    case TipoCpu::cuerpos:
      return cuerpos(d);
    case TipoCpu::rejilla:
      return rejilla(d);
    case TipoCpu::particulas: {
      if (!d.particulas)
        d.particulas = datos_particulas(mb_particulas);
      const auto& p = *d.particulas;
      const std::size_t bloque = d.siguiente_bloque;
      d.siguiente_bloque = (bloque + 1) % p.hashes.size();
      // Blocks have different hashes, so the comparison result is returned instead: a correct call
      // gives 1 whichever block had its turn.
      return paso_particulas(p, bloque) == p.hashes[bloque] ? 1 : 0;
    }
  }
  return 0;
}

namespace {

struct ObreroCpu {
  TipoCpu tipo;
  DatosCpu datos;
  Paso unidad() { return {1, carga_cpu(tipo, datos)}; }
};

}  // namespace

Resultado<Medida> probar_cpu(TipoCpu tipo, std::shared_ptr<const Particulas> particulas, unsigned hilos,
                             const Gancho& gancho, double segundos) {
  return correr_obreros(hilos, gancho, segundos, 1.0, Referencia::comparar,
                        [&](unsigned) { return ObreroCpu{tipo, crear_datos_cpu(particulas)}; });
}

namespace {

// Runs on the caller's thread, outside the workers' own catch, so a refused allocation is turned
// into an error here.
Resultado<std::shared_ptr<const Particulas>> conjunto(std::size_t mb) {
  try {
    return datos_particulas(mb);
  } catch (...) {
    return fallo(motivo_de_fallo(std::current_exception()));
  }
}

}  // namespace

Resultado<Medida> probar_carga(TipoCpu tipo, unsigned hilos, const Gancho& gancho, double segundos) {
  if (tipo != TipoCpu::particulas)
    return probar_cpu(tipo, nullptr, hilos, gancho, segundos);
  return probar_juego_cache(mb_particulas, hilos, gancho, segundos);
}

Resultado<Medida> probar_juego_cache(std::size_t mb, unsigned hilos, const Gancho& gancho, double segundos) {
  auto p = conjunto(mb == 0 ? 1 : mb);
  if (!p)
    return std::unexpected(p.error());
  return probar_cpu(TipoCpu::particulas, std::move(*p), hilos, gancho, segundos);
}

}  // namespace zidivur::medidas
