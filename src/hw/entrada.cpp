/*
 * Turns the document's peripheral and controller lists into three text fields of the record, each
 * a list of names joined with " + ". Peripherals are first grouped by the ids of their parent
 * device, so that several interfaces of one device give one name; a group with a generic name is
 * then renamed after its USB vendor or dropped. Controllers are named from the exact product
 * table, else from the first usable text of the entry, else from the brand alone. The two passes
 * share the vendor lookup and the generic-name helpers but write different fields, so neither
 * depends on the other.
 */
#include "hw/entrada.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hw/documento.h"
#include "hw/linux/ayudas.h"
#include "hw/linux/lineas.h"
#include "nucleo/texto.h"

namespace zidivur::hw {
namespace {

using documento::lista_de;
using documento::miembro;
using documento::texto;
using Ids = std::pair<std::uint16_t, std::uint16_t>;

// Searched for anywhere in a lower-cased name, even inside a longer word, so entries must be lower
// case.
constexpr std::array<std::string_view, 9> subcadenas_genericas = {
    "hid", "dispositivo", "device", "compatible", "puente", "bridge", "bluetooth", "netvista", "{"};
// Compared with whole words: "gaming mouse" is generic because both words are here, while "g502
// gaming mouse" is not.
constexpr std::array<std::string_view, 17> palabras_genericas = {
    "usb",      "wireless", "inalámbrico", "inalámbrica", "2.4g",  "gaming",  "optical", "óptico",    "estándar",
    "keyboard", "mouse",    "receiver",    "teclado",     "ratón", "raton",   "keyboards", "mice"};

// Consulted only for devices whose own name is generic; the brand found here gets " Mouse" or "
// Keyboard" appended.
constexpr std::array<std::pair<std::uint16_t, std::string_view>, 23> vendedores_perifericos = {{
    {0x03F0, "HP"},       {0x0458, "Genius"},      {0x045E, "Microsoft"},   {0x046D, "Logitech"},
    {0x0738, "Mad Catz"}, {0x0951, "HyperX"},      {0x0B05, "ASUS"},        {0x0DB0, "MSI"},
    {0x1038, "SteelSeries"}, {0x145F, "Trust"},    {0x1462, "MSI"},         {0x1532, "Razer"},
    {0x17EF, "Lenovo"},   {0x1B1C, "Corsair"},     {0x1E7D, "ROCCAT"},      {0x1EA7, "Sharkoon"},
    {0x2516, "Cooler Master"}, {0x2717, "Xiaomi"}, {0x31E3, "Wooting"},     {0x3233, "Ducky"},
    {0x3367, "Endgame Gear"}, {0x3434, "Keychron"}, {0x413C, "Dell"},
}};

struct MandoConocido {
  std::uint16_t vendedor, producto;
  std::string_view nombre;
};
// Vendor and product must both match. A hit settles the name before any text of the entry is
// looked at.
constexpr std::array<MandoConocido, 29> mandos_conocidos = {{
    {0x057E, 0x2006, "Nintendo Joy-Con"},          {0x057E, 0x2007, "Nintendo Joy-Con"},
    {0x057E, 0x2009, "Nintendo Switch Pro"},       {0x28DE, 0x1102, "Valve Steam Controller"},
    {0x28DE, 0x1142, "Valve Steam Controller"},    {0x045E, 0x0B12, "Microsoft Xbox Series X|S"},
    {0x045E, 0x0B13, "Microsoft Xbox Series X|S"}, {0x045E, 0x0B20, "Microsoft Xbox Series X|S"},
    {0x045E, 0x0B21, "Microsoft Xbox Series X|S"}, {0x045E, 0x0B00, "Microsoft Xbox Elite"},
    {0x045E, 0x0B05, "Microsoft Xbox Elite"},      {0x045E, 0x0B22, "Microsoft Xbox Elite"},
    {0x045E, 0x02E3, "Microsoft Xbox Elite"},      {0x045E, 0x0B02, "Microsoft Xbox One"},
    {0x045E, 0x02D1, "Microsoft Xbox One"},        {0x045E, 0x02DD, "Microsoft Xbox One"},
    {0x045E, 0x02E0, "Microsoft Xbox One"},        {0x045E, 0x02EA, "Microsoft Xbox One"},
    {0x045E, 0x02FD, "Microsoft Xbox One"},        {0x045E, 0x0719, "Microsoft Xbox 360"},
    {0x045E, 0x028E, "Microsoft Xbox 360"},        {0x045E, 0x028F, "Microsoft Xbox 360"},
    {0x045E, 0x0291, "Microsoft Xbox 360"},        {0x054C, 0x0268, "Sony DualShock 3"},
    {0x054C, 0x05C4, "Sony DualShock 4"},          {0x054C, 0x09CC, "Sony DualShock 4"},
    {0x054C, 0x0BA0, "Sony DualShock 4"},          {0x054C, 0x0CE6, "Sony DualSense"},
    {0x054C, 0x0DF2, "Sony DualSense Edge"},
}};

// Serves controllers that the product table does not hold: as a prefix for a name without its
// brand, or as the whole name when no text is usable.
constexpr std::array<std::pair<std::uint16_t, std::string_view>, 16> marcas_mandos = {{
    {0x045E, "Microsoft Xbox"}, {0x046D, "Logitech"}, {0x054C, "Sony"},   {0x057E, "Nintendo"},
    {0x0738, "Mad Catz"},       {0x0E6F, "PDP"},      {0x0F0D, "Hori"},   {0x11C0, "Betop"},
    {0x146B, "Nacon"},          {0x1532, "Razer"},    {0x20D6, "PowerA"}, {0x24C6, "PowerA"},
    {0x28DE, "Valve"},          {0x2DC8, "8BitDo"},   {0x3285, "Nacon"},  {0x3537, "GameSir"},
}};

// Compared with the whole lower-cased name, so "Wireless Controller" is rejected but a name with
// one more word is not.
constexpr std::array<std::string_view, 8> nombres_de_mando_genericos = {
    "wireless controller", "controller", "gamepad", "usb gamepad", "game controller", "usb joystick", "joystick",
    "twin usb joystick"};

template <std::size_t N>
std::optional<std::string_view> buscar_vendedor(const std::array<std::pair<std::uint16_t, std::string_view>, N>& tabla,
                                                std::uint16_t vendedor) {
  for (const auto& [v, nombre] : tabla)
    if (v == vendedor)
      return nombre;
  return std::nullopt;
}

bool contiene(std::string_view texto, std::string_view parte) {
  return texto.find(parte) != std::string_view::npos;
}

bool igual_sin_mayusculas_ascii(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto bajo = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
           return bajo(x) == bajo(y);
         });
}

std::string_view sin_puntos_finales(std::string_view s) {
  while (s.ends_with('.'))
    s.remove_suffix(1);
  return s;
}

std::string unir(const std::vector<std::string>& nombres) {
  std::string r;
  for (const auto& n : nombres)
    r += (r.empty() ? "" : " + ") + n;
  return r;
}

// The second "\"-separated part of a device id text; empty without one.
std::string_view segunda_parte(std::string_view id) {
  const auto primera = id.find('\\');
  if (primera == std::string_view::npos)
    return {};
  // Without a second backslash the search gives npos and the rest of the text is taken whole.
  const auto resto = id.substr(primera + 1);
  return resto.substr(0, resto.find('\\'));
}

// The interface number of a device text («VID_046D&PID_C539&MI_01»): the hexadecimal after "MI_" in its first
// part that starts so; 0 without one or when it does not read.
std::uint32_t interfaz(std::string_view dispositivo) {
  while (true) {
    const auto amp = dispositivo.find('&');
    const auto parte = dispositivo.substr(0, amp);
    if (parte.starts_with("MI_"))
      return lineas::hex<std::uint32_t>(parte.substr(3)).value_or(0);
    if (amp == std::string_view::npos)
      return 0;
    dispositivo.remove_prefix(amp + 1);
  }
}

// The key that interfaces of one device share. It is later handed to ids_usb to find the vendor,
// so the joined parts must stay readable as an id text.
std::string clave_de_grupo(std::string_view padre) {
  std::string clave;
  for (const auto& parte : partes_id_dispositivo(segunda_parte(padre)))
    clave += (clave.empty() ? "" : "&") + parte;
  // An id text with no parts left keeps the whole text, so that devices without ids are not all one.
  return clave.empty() ? std::string(padre) : clave;
}

// The brand a product name implies by its model words («G502 HERO» is Logitech's), or none.
std::optional<std::string_view> marca_implicita(std::string_view bajo) {
  // Expects a lower-cased name and looks only at its start, so "razer viper" implies no brand and
  // does not get a second one.
  const auto palabras = lineas::palabras(bajo);
  const auto w = palabras.empty() ? std::string_view() : palabras.front();
  const auto empieza = [&](std::initializer_list<std::string_view> prefijos) {
    return std::any_of(prefijos.begin(), prefijos.end(), [&](std::string_view p) { return bajo.starts_with(p); });
  };
  // The 'k' test with 3 runs before the 'k' test with 2 further down, so a word that passed both
  // would count as Logitech.
  if (letra_con_digitos(w, 'g', 3) || letra_con_digitos(w, 'k', 3) || letra_con_digitos(w, 'm', 3) || w == "mx")
    return "Logitech";
  // The blank in "lift " asks for a further word: "lift" alone gives no brand.
  if (empieza({"g pro", "pro x", "lift ", "pop keys", "pop mouse"}))
    return "Logitech";
  if (empieza({"deathadder", "viper", "basilisk", "naga", "blackwidow", "huntsman", "cynosa", "ornata", "orochi",
               "cobra"}))
    return "Razer";
  if (empieza({"rival", "apex", "aerox", "sensei"}))
    return "SteelSeries";
  if (letra_con_digitos(w, 'k', 2))
    return "Corsair";
  if (empieza({"harpoon", "scimitar", "dark core", "ironclaw", "m65", "sabre", "katar"}))
    return "Corsair";
  if (empieza({"pulsefire", "alloy"}))
    return "HyperX";
  return std::nullopt;
}

// The best entry seen so far for one parent device; `interfaz` only breaks ties between entries
// that are equally generic.
struct Grupo {
  std::string clase;
  bool generico = false;
  std::uint32_t interfaz = 0;
  std::string nombre;
};

void teclados_y_ratones(const json::Valor& doc, Hw& hw) {
  std::map<std::string, Grupo> grupos;
  for (const auto* p : lista_de(miembro(doc, "perifericos"))) {
    auto nombre = texto(*p, "nombre");
    // The device's other text replaces a generic name only when it is not empty; it may be generic
    // itself, which is why the test is repeated on the final name below.
    if (es_nombre_generico(nombre))
      if (auto aparato = texto(*p, "aparato"); !aparato.empty())
        nombre = std::move(aparato);
    const auto padre = texto(*p, "padre");
    const auto* clase = miembro(*p, "clase");
    // Braced initializers are evaluated left to right, so the generic test reads `nombre` before
    // the last field moves it away. Reordering the fields of Grupo would break this.
    Grupo nuevo{clase && clase->is_string() ? clase->get<std::string>() : std::string(), es_nombre_generico(nombre),
                interfaz(segunda_parte(padre)), std::move(nombre)};
    // Stores a copy, which leaves `nuevo` intact for the comparison and the move below.
    auto [it, creado] = grupos.try_emplace(clave_de_grupo(padre), nuevo);
    auto& guardado = it->second;
    // A telling name beats a generic one whatever the interface; between equals the lower
    // interface wins, and on a full tie the first stays. With a generic entry on interface 0, then
    // a named one on 1 and another named one on 2, the group ends with the one on 1.
    if (!creado && ((!nuevo.generico && guardado.generico) ||
                    (nuevo.generico == guardado.generico && nuevo.interfaz < guardado.interfaz)))
      guardado = std::move(nuevo);
  }

  std::vector<std::string> teclados, ratones;
  for (const auto& [clave, g] : grupos) {
    std::string nombre = g.nombre;
    if (g.generico) {
      const auto bajo = texto::minusculas(nombre);
      if (contiene(bajo, "receiver") || contiene(bajo, "receptor"))
        continue;
      // With a generic name only the vendor id can still say something; a vendor outside the table
      // drops the group.
      const auto ids = ids_usb(clave);
      const auto vendedor = ids ? buscar_vendedor(vendedores_perifericos, ids->first) : std::nullopt;
      if (!vendedor)
        continue;
      // Class Mouse with vendor 046D becomes "Logitech Mouse"; a class that is neither mouse nor
      // keyboard leaves nothing to call the device, so it is dropped.
      if (igual_sin_mayusculas_ascii(g.clase, "Mouse"))
        nombre = std::string(*vendedor) + " Mouse";
      else if (igual_sin_mayusculas_ascii(g.clase, "Keyboard"))
        nombre = std::string(*vendedor) + " Keyboard";
      else
        continue;
    }
    // Trimmed twice because removing the dots can uncover a blank: "Viper ." becomes "Viper " and
    // then "Viper".
    nombre = std::string(texto::recortar(sin_puntos_finales(texto::recortar(nombre))));
    const auto bajo = texto::minusculas(nombre);
    if (const auto marca = marca_implicita(bajo))
      nombre = std::string(*marca) + " " + nombre;
    const auto bajo_final = texto::minusculas(nombre);
    // Words in the name outrank the class. A name with a mouse word is a mouse even if it also
    // holds "keyboard"; the class decides only when neither kind of word is present, and whatever
    // is left counts as a keyboard.
    const bool raton = contiene(bajo_final, "mouse") || contiene(bajo_final, "ratón") ||
                       (!contiene(bajo_final, "keyboard") && !contiene(bajo_final, "teclado") &&
                        igual_sin_mayusculas_ascii(g.clase, "Mouse"));
    auto& lista = raton ? ratones : teclados;
    // Two devices that end with the same name are listed once.
    if (std::find(lista.begin(), lista.end(), nombre) == lista.end())
      lista.push_back(std::move(nombre));
  }
  // Sorted by name, so the text does not depend on the order of the id keys in the map.
  std::sort(teclados.begin(), teclados.end());
  std::sort(ratones.begin(), ratones.end());
  hw.teclado = unir(teclados);
  hw.raton = unir(ratones);
}

// Tells whether a controller text is useless as a name: empty, a USB hub, a driver-like text, or
// one of the generic names in full.
bool candidato_rechazado(std::string_view candidato) {
  if (candidato.empty() || es_concentrador(candidato))
    return true;
  const auto bajo = texto::minusculas(candidato);
  for (const std::string_view p : {"hid", "compatible", "controlador de juego", "xinput"})
    if (contiene(bajo, p))
      return true;
  return std::find(nombres_de_mando_genericos.begin(), nombres_de_mando_genericos.end(), bajo) !=
         nombres_de_mando_genericos.end();
}

std::optional<std::string_view> mando_conocido(const Ids& ids) {
  for (const auto& m : mandos_conocidos)
    if (m.vendedor == ids.first && m.producto == ids.second)
      return m.nombre;
  return std::nullopt;
}

// Fills the controllers' field in the document's order; unlike keyboards and mice, the names are
// not sorted.
void mandos(const json::Valor& doc, Hw& hw) {
  struct Listado {
    std::optional<Ids> ids;
    std::string nombre;
  };
  std::vector<Listado> listados;
  for (const auto* m : lista_de(miembro(doc, "mandos"))) {
    // The entry's own id comes first; the parent's is asked only when the first yields no ids.
    auto ids = ids_usb(texto(*m, "id"));
    if (!ids)
      ids = ids_usb(texto(*m, "padre"));
    // The Steam Deck's own controls are part of the machine.
    if (ids && *ids == Ids{0x28DE, 0x1205})
      continue;
    // Entries with ids already listed are skipped, so two controllers of one model appear once. An
    // entry that yielded no name was never listed, so a later one with the same ids still gets its
    // turn. Entries without ids are compared by name only, further down.
    if (ids && std::any_of(listados.begin(), listados.end(), [&](const Listado& l) { return l.ids == ids; }))
      continue;
    const auto marca = ids ? buscar_vendedor(marcas_mandos, ids->first) : std::nullopt;
    std::string nombre;
    if (const auto conocido = ids ? mando_conocido(*ids) : std::nullopt) {
      nombre = *conocido;
    } else {
      // The order is the preference: the first text that is not rejected becomes the name and ends
      // the search.
      for (const char* clave : {"bus", "nombre_padre", "nombre"}) {
        const auto candidato = texto(*m, clave);
        if (candidato_rechazado(candidato))
          continue;
        nombre = candidato;
        if (marca) {
          // Only the brand's first word is looked for. With "Microsoft Xbox", a candidate holding
          // "microsoft" stays as it is, while "Elite Pad" becomes "Microsoft Xbox Elite Pad".
          const auto primera = marca->substr(0, marca->find(' '));
          if (!contiene(texto::minusculas(candidato), texto::minusculas(primera)))
            nombre = std::string(*marca) + " " + candidato;
        }
        break;
      }
      // No usable text: a known brand still gives a name such as "Sony (mando)"; without a brand
      // the entry is dropped.
      if (nombre.empty()) {
        if (!marca)
          continue;
        nombre = std::string(*marca) + " (mando)";
      }
    }
    // Different ids can share a name: products 2006 and 2007 of vendor 057E are both "Nintendo
    // Joy-Con" and appear once.
    if (std::none_of(listados.begin(), listados.end(), [&](const Listado& l) { return l.nombre == nombre; }))
      listados.push_back({ids, std::move(nombre)});
  }
  std::vector<std::string> nombres;
  for (auto& l : listados)
    nombres.push_back(std::move(l.nombre));
  hw.mandos = unir(nombres);
}

}  // namespace

bool es_nombre_generico(std::string_view nombre) {
  const auto bajo = texto::minusculas(sin_puntos_finales(texto::recortar(nombre)));
  // "apple keyboard" is listed apart because "apple" is not among the generic words, so the word
  // test below would let it through.
  if (bajo.empty() || bajo == "apple keyboard")
    return true;
  if (std::any_of(subcadenas_genericas.begin(), subcadenas_genericas.end(),
                  [&](std::string_view p) { return contiene(bajo, p); }))
    return true;
  const auto palabras = lineas::palabras(bajo);
  return std::all_of(palabras.begin(), palabras.end(), [](std::string_view p) {
    return std::find(palabras_genericas.begin(), palabras_genericas.end(), p) != palabras_genericas.end();
  });
}

bool es_concentrador(std::string_view nombre) {
  const auto bajo = texto::minusculas(nombre);
  std::string palabra;
  // Runs one step past the end, where a made-up blank closes the last word; without it the "hub"
  // in "usb hub" would never be compared.
  for (std::size_t i = 0; i <= bajo.size();) {
    const auto antes = i;
    const bool fin = i == bajo.size();
    const char32_t c = fin ? U' ' : texto::siguiente_caracter(bajo, i);
    if (fin)
      ++i;
    if (!fin && texto::es_alfanumerico(c)) {
      // Copies the bytes the character took, so a multi-byte letter stays whole and makes the word
      // longer than "hub".
      palabra.append(bajo, antes, i - antes);
      continue;
    }
    if (palabra == "hub")
      return true;
    palabra.clear();
  }
  return false;
}

void detectar_entrada(const json::Valor& doc, Hw& hw) {
  teclados_y_ratones(doc, hw);
  mandos(doc, hw);
}

}  // namespace zidivur::hw
