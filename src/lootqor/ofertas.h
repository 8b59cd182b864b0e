// The free-game offers' folder ("gratis" in the data folder): its records, the keys derived from an offer,
// and the small readers and writers of its files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nucleo/json.h"
#include "requisitos/requisitos.h"

namespace zidivur::lootqor {

// One offer as the backend lists it.
struct Oferta {
  std::string id;
  std::string nombre;
  std::string tienda;  // the store's display name ("Epic Games")
  std::string enlace;
  std::optional<std::string> fin;  // RFC 3339
  std::optional<std::string> portada;
  std::string fuente;
  bool operator==(const Oferta&) const = default;
};
ZIDIVUR_REGISTRO(Oferta, id, nombre, tienda, enlace, fin, portada, fuente)

// An offer's game sheet, kept in its folder.
struct Ficha {
  Oferta oferta;
  std::optional<std::uint64_t> appid;
  std::string descripcion;
  std::vector<std::string> generos;
  std::vector<std::string> desarrolladores;
  std::optional<requisitos::Req> minimo;
  std::optional<requisitos::Req> recomendado;
  bool completa = false;
  bool operator==(const Ficha&) const = default;
};
ZIDIVUR_REGISTRO(Ficha, oferta, appid, descripcion, generos, desarrolladores, minimo, recomendado, completa)

struct AjustesOfertas {
  bool avisos = false;
  std::string abrir_en;
  std::vector<std::string> ocultas;  // store ids
  bool operator==(const AjustesOfertas&) const = default;
};
ZIDIVUR_REGISTRO(AjustesOfertas, avisos, abrir_en, ocultas)

using Marcas = std::map<std::string, bool>;

inline constexpr std::size_t maximo_marcas = 2000;
inline constexpr std::size_t maximo_ids_vistos = 500;
// "lista.json" comes from the backend: a bigger or deeper document is not an offer list.
inline constexpr std::size_t tamano_maximo_lista = 4u << 20;
inline constexpr std::size_t profundidad_maxima_lista = 32;

// The data folder joined with "gratis" (not created here); nothing when the data folder is unknown.
std::optional<std::filesystem::path> carpeta_ofertas();

// "Steam" -> "steam", "Epic Games" -> "epic", ...; any other text -> "otra".
std::string_view id_tienda_oferta(std::string_view tienda);
// Store id, "-" and the slug of the id (its part after the first colon): the offer's folder and its name
// towards the page.
std::string clave_oferta(const Oferta& o);
// Store id, ":" and the title's letters and digits lower-cased: the offer's key in "marcas.json".
std::string clave_marca_oferta(const Oferta& o);
// A title's letters and digits, lower-cased.
std::string nombre_normalizado(std::string_view nombre);
// RFC 3339 date-time to Unix seconds; nothing for any other text.
std::optional<std::int64_t> leer_rfc3339(std::string_view texto);
std::optional<std::int64_t> fin_oferta(const Oferta& o);

// The offers of a "lista.json" value: those that convert, with an id and a title, first of each key.
std::vector<Oferta> ofertas_de_documento(const json::Valor& documento);
// The document's text as a value, within the size and depth limits.
Resultado<json::Valor> leer_documento_ofertas(std::string_view texto);

std::vector<Oferta> leer_ofertas(const std::filesystem::path& carpeta);
std::vector<Oferta> quitar_terminadas(std::vector<Oferta> ofertas, std::int64_t ahora);
// The visible offers: not ended and not of a hidden store, in list order.
std::vector<Oferta> ofertas_con_ajustes(const std::filesystem::path& carpeta);

std::optional<Ficha> leer_ficha_oferta(const std::filesystem::path& carpeta_oferta);
bool guardar_ficha_oferta(const std::filesystem::path& carpeta_oferta, const Ficha& f);

AjustesOfertas leer_ajustes_lootqor(const std::filesystem::path& carpeta);
bool guardar_ajustes_lootqor(const std::filesystem::path& carpeta, const AjustesOfertas& a);

// Each file that is read, changed and written back whole has one lock, held by every caller in this process
// across the three steps: a check running on the pool must not write back a map read before the user's mark
// landed, nor a settings change undo another.
std::mutex& cerrojo_marcas();
std::mutex& cerrojo_ajustes();
std::mutex& cerrojo_vistas();
std::mutex& cerrojo_vistos();
Marcas leer_marcas_ofertas(const std::filesystem::path& carpeta);
bool guardar_marcas_ofertas(const std::filesystem::path& carpeta, const Marcas& m);
// Removes the key when valor equals referencia; otherwise stores it, but adds no key past the cap.
void poner_marca_oferta(Marcas& m, const std::string& clave, bool valor, bool referencia);

std::vector<std::string> leer_lista_json(const std::filesystem::path& ruta);
bool guardar_lista_json(const std::filesystem::path& ruta, const std::vector<std::string>& ids);
// Visible offers whose id is not in "vistas.json".
std::int64_t leer_vistas(const std::filesystem::path& carpeta);
// The event "lootqor_nuevos" with that count.
void emitir_ofertas_nuevas(const std::filesystem::path& carpeta);

// "portada" or "fondo" with the first image extension that exists as a regular file.
std::optional<std::filesystem::path> buscar_portada_guardada(const std::filesystem::path& carpeta_oferta,
                                                             std::string_view tipo);
// Both kinds from one listing of the folder, with the same preference: for the list, which looks at every
// offer's folder on each call.
struct ImagenesGuardadas {
  std::optional<std::string> portada, fondo;  // file names
};
ImagenesGuardadas imagenes_guardadas(const std::filesystem::path& carpeta_oferta);
bool es_nueva_oferta(const std::vector<std::string>& anunciados, const AjustesOfertas& a, const Oferta& o);

// Creates the folder and its parents; a failure is left to the write that follows.
void crear_carpeta(const std::filesystem::path& carpeta);

}  // namespace zidivur::lootqor
