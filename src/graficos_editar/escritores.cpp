/*
 * Turns a settings file's text and a map of changes into the new text, with one writer per engine
 * picked by escribir_graficos. A writer applies the changes one after another to its own copy of
 * the text, so a later key overwrites what an earlier one put in the same place. The line, element
 * and attribute setters replace a value that is already there and hand the text back as it was
 * when they find none; REDengine 4 is edited as a JSON tree instead. The text writers paste values
 * in unescaped, so valor_que_no_cabe has to be asked before them.
 */
#include "graficos_editar/escritores.h"

#include <unicode/uchar.h>

#include <charconv>
#include <cmath>

#include "graficos/texto_ajustes.h"
#include "graficos_editar/internos.h"
#include "graficos_editar/opciones.h"
#include "nucleo/json.h"
#include "nucleo/texto.h"
#include "nucleo/tr.h"

namespace zidivur::graficos_editar {
namespace {

using graficos::igual_sin_caso;

bool blanco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Calls f(line) for every line including its line feed; appends what f returns.
template <class F>
std::string reescribir_lineas(std::string_view texto, F&& f) {
  // f receives r and appends to it itself, so a call that appends nothing drops its line. The 32
  // spare bytes take a slightly longer value without a reallocation.
  std::string r;
  r.reserve(texto.size() + 32);
  std::size_t desde = 0;
  while (desde < texto.size()) {
    const auto salto = texto.find('\n', desde);
    // The line feed stays with its line and a last line without one runs to the end: "a\nb" is
    // handed out as "a\n" and "b".
    const auto hasta = salto == std::string_view::npos ? texto.size() : salto + 1;
    f(texto.substr(desde, hasta - desde), r);
    desde = hasta;
  }
  return r;
}

// Both halves are views into the value that was split, so they must not outlive that string.
struct Resolucion {
  std::string_view ancho, alto;
};
std::optional<Resolucion> partir_resolucion(std::string_view v) {
  // Splits at the first lower-case x, "1920x1080" into "1920" and "1080". The halves are not
  // checked here: "1920x" gives an empty height.
  const auto x = v.find('x');
  if (x == std::string_view::npos)
    return std::nullopt;
  return Resolucion{v.substr(0, x), v.substr(x + 1)};
}

// Game files take a point whatever the desktop's locale writes: to_chars never looks at LC_NUMERIC.
std::string seis_decimales(double x) {
  // The longest finite double needs 309 digits, a sign, the point and six decimals, 317
  // characters, so 512 are enough. An infinity would come out as "inf", which is why callers ask
  // no_finito first.
  char b[512];
  const auto [fin, ec] = std::to_chars(b, b + sizeof b, x, std::chars_format::fixed, 6);
  return ec == std::errc{} ? std::string(b, fin) : std::string();
}

// The first match wins, and the pointer is good only while the vector lives unchanged.
const EntradaIni* primera(const std::vector<EntradaIni>& e, std::string_view clave) {
  for (const auto& x : e)
    if (igual_sin_caso(x.clave, clave))
      return &x;
  return nullptr;
}

// "nan", "inf" or a number beyond the range: no game reads it back, so the change is not made.
bool no_finito(std::string_view valor) {
  // Text that is not a number at all gives false here; each caller decides for itself what to do
  // with that.
  const auto x = leer_real(valor);
  return x && !std::isfinite(*x);
}

bool es_u32(std::string_view t) {
  const auto n = leer_natural(t);
  return n && *n <= 0xFFFFFFFFull;
}

}  // namespace

// Rewrites every line with this key in this section, repeated ones included, and copies all other
// lines byte for byte. Section and key are compared without regard to case.
std::string fijar_valor_ini(std::string_view texto, std::string_view seccion, std::string_view clave,
                            std::string_view valor) {
  // Name of the section being walked; it stays empty until the first header, so keys above it
  // belong to the section "".
  std::string actual;
  return reescribir_lineas(texto, [&](std::string_view linea, std::string& r) {
    auto contenido = linea;
    // The line ending is cut off and kept in `final`, so a file with "\r\n" keeps it on the
    // changed lines too.
    while (!contenido.empty() && (contenido.back() == '\r' || contenido.back() == '\n'))
      contenido.remove_suffix(1);
    const auto final = linea.substr(contenido.size());
    const auto limpio = recortar_ascii(contenido);
    // A header sets the section for the lines after it. The name is taken from between the
    // brackets without trimming it again.
    if (limpio.starts_with('[') && limpio.ends_with(']') && limpio.size() >= 2) {
      actual.assign(limpio.substr(1, limpio.size() - 2));
      r += linea;
      return;
    }
    const auto igual = contenido.find('=');
    if (igual != std::string_view::npos && igual_sin_caso(recortar_ascii(contenido.substr(0, igual)), clave) &&
        igual_sin_caso(actual, seccion)) {
      // Indentation stays but blanks around the equals sign go: "  Key = 1" set to 2 becomes "
      // Key=2".
      auto antes = contenido.substr(0, igual);
      while (!antes.empty() && blanco(antes.back()))
        antes.remove_suffix(1);
      r.append(antes).append("=").append(valor).append(final);
      return;
    }
    r += linea;
  });
}

// The entries serve only to find the section of the key's first appearance. They may come from the
// text before earlier changes, because the setters neither add nor move lines.
std::string fijar_clave_existente(const std::vector<EntradaIni>& entradas, std::string_view texto,
                                  std::string_view clave, std::string_view valor) {
  if (const auto* e = primera(entradas, clave))
    return fijar_valor_ini(texto, e->seccion, clave, valor);
  return std::string(texto);
}

// Only "1" and "true" in any case mean true; any other new value is written as false. An old
// "false" yields "true" or "false", while an old "False", "0", an empty or a missing value yields
// the capitalised words.
std::string booleano_con_estilo(std::string_view nuevo, const std::optional<std::string>& antiguo) {
  const bool si = nuevo == "1" || igual_sin_caso(nuevo, "true");
  bool minusculas = false;
  if (antiguo && !antiguo->empty()) {
    // The first character alone decides the style, and a digit does not count as lower case.
    std::size_t pos = 0;
    minusculas = u_islower(static_cast<UChar32>(texto::siguiente_caracter(*antiguo, pos)));
  }
  if (minusculas)
    return si ? "true" : "false";
  return si ? "True" : "False";
}

std::string escribir_graficos_unreal(std::string_view texto, const Cambios& cambios) {
  // Parsed once from the incoming text: sections and old values are those from before any change.
  // '@' sorts before the letters, so "@calidad" = 3 is applied first and an explicit
  // "sg.ShadowQuality" = 1 still ends as 1.
  const auto entradas = entradas_ini_editor(texto);
  std::string t(texto);
  for (const auto& [clave, valor] : cambios) {
    // An empty level is the value of the "Personalizada" entry and must leave the separate levels
    // as they are.
    if (clave == "@calidad" && !valor.empty()) {
      for (const auto& e : entradas)
        if (e.clave.starts_with("sg.") && !igual_sin_caso(e.clave, "sg.ResolutionQuality"))
          t = fijar_valor_ini(t, e.seccion, e.clave, valor);
    } else if (clave == "@resolucion") {
      // A value without an x is ignored. The confirmed pair is moved along with the current one,
      // so that the two sizes in the file agree.
      if (const auto r = partir_resolucion(valor)) {
        t = fijar_clave_existente(entradas, t, "ResolutionSizeX", r->ancho);
        t = fijar_clave_existente(entradas, t, "ResolutionSizeY", r->alto);
        t = fijar_clave_existente(entradas, t, "LastUserConfirmedResolutionSizeX", r->ancho);
        t = fijar_clave_existente(entradas, t, "LastUserConfirmedResolutionSizeY", r->alto);
      }
    } else if (clave == "FullscreenMode") {
      for (const char* k : {"FullscreenMode", "LastConfirmedFullscreenMode", "PreferredFullscreenMode"})
        t = fijar_clave_existente(entradas, t, k, valor);
    } else if (clave == "FrameRateLimit") {
      // The limit is written with six decimals: "60" becomes "60.000000", and text that gives no
      // integer becomes "0.000000".
      if (const auto* e = primera(entradas, "FrameRateLimit"))
        t = fijar_valor_ini(t, e->seccion, "FrameRateLimit", std::to_string(leer_entero(valor).value_or(0)) + ".000000");
    } else if (clave == "sg.ResolutionQuality") {
      // This has to come before the fallback below, which replaces only text that is not a number
      // (by 100) and would let an infinity through.
      if (no_finito(valor))
        continue;
      if (const auto* e = primera(entradas, "sg.ResolutionQuality"))
        t = fijar_valor_ini(t, e->seccion, "sg.ResolutionQuality", seis_decimales(leer_real(valor).value_or(100)));
    } else if (clave.starts_with('@')) {
      continue;
    } else if (clave.starts_with('b')) {
      // Unreal marks booleans with a leading b; the old value is fetched only for its spelling, so
      // "false" is followed by "true" and not "True".
      std::optional<std::string> antiguo;
      for (const auto& e : entradas)
        if (e.clave == clave) {
          antiguo = e.valor;
          break;
        }
      t = fijar_clave_existente(entradas, t, clave, booleano_con_estilo(valor, antiguo));
    } else {
      t = fijar_clave_existente(entradas, t, clave, valor);
    }
  }
  return t;
}

std::string escribir_graficos_ue3(std::string_view texto, const Cambios& cambios) {
  const auto entradas = entradas_ini_editor(texto);
  std::string t(texto);
  for (const auto& [clave, valor] : cambios) {
    if (clave == "@pantalla") {
      // Both flags are set on each change, so no old combination survives: "sin_bordes" gives
      // False and True, "completa" True and False, and any other mode False twice.
      t = fijar_valor_ini(t, "SystemSettings", "Fullscreen", valor == "completa" ? "True" : "False");
      t = fijar_valor_ini(t, "SystemSettings", "Borderless", valor == "sin_bordes" ? "True" : "False");
    } else if (clave == "@resolucion") {
      if (const auto r = partir_resolucion(valor)) {
        t = fijar_valor_ini(t, "SystemSettings", "ResX", r->ancho);
        t = fijar_valor_ini(t, "SystemSettings", "ResY", r->alto);
      }
    } else if (clave.starts_with('@')) {
      continue;
    } else {
      const auto* e = primera(entradas, clave);
      const std::string antiguo = e ? e->valor : "";
      // The section is fixed, so a key of the same name elsewhere in the file stays as it is. The
      // new text is restyled only when the old value reads as a boolean.
      t = fijar_valor_ini(t, "SystemSettings", clave,
                          leer_booleano(antiguo) ? booleano_con_estilo(valor, antiguo) : valor);
    }
  }
  return t;
}

std::string escribir_graficos_redengine3(std::string_view texto, const Cambios& cambios) {
  const auto entradas = entradas_ini_editor(texto);
  std::string t(texto);
  for (const auto& [clave, valor] : cambios) {
    if (clave == "@resolucion") {
      const auto r = partir_resolucion(valor);
      // The file keeps the resolution in quotes, and they are added here: 1920x1080 becomes
      // Resolution="1920x1080". Each half has to fit in 32 bits.
      if (r && es_u32(r->ancho) && es_u32(r->alto))
        t = fijar_valor_ini(t, "Viewport", "Resolution", "\"" + valor + "\"");
      continue;
    }
    // Keys have the form "section|name", as in "Rendering/RT|EnableRT", and are split at the first
    // bar.
    const auto barra = clave.find('|');
    if (barra == std::string::npos || clave.starts_with('@'))
      continue;
    const std::string_view seccion = std::string_view(clave).substr(0, barra);
    const std::string_view nombre = std::string_view(clave).substr(barra + 1);
    const EntradaIni* e = nullptr;
    for (const auto& x : entradas)
      if (igual_sin_caso(x.seccion, seccion) && igual_sin_caso(x.clave, nombre)) {
        e = &x;
        break;
      }
    if (!e)
      continue;
    std::string nuevo = valor;
    // A boolean keeps its style; for any other old value the new one must be a finite number, or
    // the change is skipped.
    if (leer_booleano(e->valor))
      nuevo = booleano_con_estilo(valor, e->valor);
    else if (!leer_real(valor) || no_finito(valor))
      continue;
    t = fijar_valor_ini(t, seccion, nombre, nuevo);
  }
  return t;
}

std::string fijar_convar(std::string_view texto, std::string_view clave, std::string_view valor) {
  return reescribir_lineas(texto, [&](std::string_view linea, std::string& r) {
    const auto piezas = graficos::partir_en_comillas(linea);
    // Four quotes at least: the value is closed by its own quote, so the line feed after it stays the line's.
    if (piezas.size() < 5 || !igual_sin_caso(recortar_ascii(piezas[1]), clave)) {
      r += linea;
      return;
    }
    // Splitting a line such as "key" "value" gives the indent, the key, the gap, the value and the
    // rest. Only piece 3 is exchanged, and putting the quotes back between the pieces restores
    // everything else.
    for (std::size_t i = 0; i < piezas.size(); ++i) {
      if (i > 0)
        r += '"';
      r += i == 3 ? valor : piezas[i];
    }
  });
}

std::string escribir_graficos_cs2(std::string_view texto, const Cambios& cambios) {
  std::string t(texto);
  for (const auto& [clave, valor] : cambios) {
    if (clave == "@calidad") {
      // The level indexes the four values of each row, so anything above 3 must be turned away
      // before the loop.
      const auto n = leer_natural(valor);
      if (!n || *n > 3)
        continue;
      for (const auto& f : preset_source)
        t = fijar_convar(t, f.clave, f.valores[*n]);
    } else if (clave == "@pantalla") {
      t = fijar_convar(t, "setting.fullscreen", valor == "completa" ? "1" : "0");
      t = fijar_convar(t, "setting.nowindowborder", valor == "sin_bordes" ? "1" : "0");
    } else if (clave == "@resolucion") {
      if (const auto r = partir_resolucion(valor)) {
        t = fijar_convar(t, "setting.defaultres", r->ancho);
        t = fijar_convar(t, "setting.defaultresheight", r->alto);
      }
    } else if (!clave.starts_with('@')) {
      t = fijar_convar(t, clave, valor);
    }
  }
  return t;
}

std::string fijar_elemento_rage(std::string_view texto, std::string_view nombre, std::string_view valor) {
  // The name is matched with its case and followed by a space, so "SSAO" does not hit "SSAOType".
  // Only the first such element is changed.
  const auto aguja = "<" + std::string(nombre) + " value=\"";
  const auto ini = texto.find(aguja);
  if (ini == std::string_view::npos)
    return std::string(texto);
  const auto desde = ini + aguja.size();
  const auto fin = texto.find('"', desde);
  if (fin == std::string_view::npos)
    return std::string(texto);
  std::string r(texto.substr(0, desde));
  r.append(valor).append(texto.substr(fin));
  return r;
}

std::string escribir_graficos_rage(std::string_view texto, const Cambios& cambios, bool enhanced) {
  const auto elementos = elementos_xml_rage(texto);
  std::string t(texto);
  for (const auto& [clave, valor] : cambios) {
    if (clave == "@calidad" && !valor.empty()) {
      // Unreadable text counts as level 2. Each element is then capped by its own maximum: level 3
      // sets WaterQuality to 2, or to 3 in the enhanced edition.
      const unsigned long long nivel = leer_natural(valor).value_or(2);
      for (const auto& f : calidades_rage)
        t = fijar_elemento_rage(t, f.elemento, std::to_string(std::min<unsigned long long>(nivel, enhanced ? f.tope_enhanced : f.tope)));
    } else if (clave == "@resolucion") {
      if (const auto r = partir_resolucion(valor)) {
        t = fijar_elemento_rage(t, "ScreenWidth", r->ancho);
        t = fijar_elemento_rage(t, "ScreenHeight", r->alto);
      }
    } else if (!clave.starts_with('@')) {
      std::string antiguo;
      for (const auto& e : elementos)
        if (e.nombre == clave) {
          antiguo = e.valor;
          break;
        }
      std::string nuevo = valor;
      // The old value tells the kind: a boolean keeps its style, one with a point gets six
      // decimals ("0.75" becomes "0.750000"), and the rest is written as given.
      if (leer_booleano(antiguo))
        nuevo = booleano_con_estilo(valor, antiguo);
      else if (antiguo.find('.') != std::string::npos && no_finito(valor))
        continue;
      else if (antiguo.find('.') != std::string::npos)
        nuevo = seis_decimales(leer_real(valor).value_or(0));
      t = fijar_elemento_rage(t, clave, nuevo);
    }
  }
  return t;
}

Resultado<std::string> escribir_graficos_redengine4(std::string_view texto, const Cambios& cambios) {
  auto doc = json::parsear(texto);
  if (!doc)
    return std::unexpected(doc.error());
  for (const auto& [clave, valor] : cambios) {
    const auto barra = clave.find('|');
    if (barra == std::string::npos || !doc->is_object())
      continue;
    const auto grupo = clave.substr(0, barra);
    const auto nombre = clave.substr(barra + 1);
    const auto datos = doc->find("data");
    if (datos == doc->end() || !datos->is_array())
      continue;
    // The walk does not stop at a match, so every option with this group and name gets the value.
    // Elements of an unexpected shape are passed over and kept.
    for (auto& g : *datos) {
      if (!g.is_object())
        continue;
      const auto gn = g.find("group_name");
      if (gn == g.end() || !gn->is_string() || gn->get_ref<const std::string&>() != grupo)
        continue;
      const auto ops = g.find("options");
      if (ops == g.end() || !ops->is_array())
        continue;
      for (auto& op : *ops) {
        if (!op.is_object())
          continue;
        const auto n = op.find("name");
        if (n == op.end() || !n->is_string() || n->get_ref<const std::string&>() != nombre)
          continue;
        const auto t = op.find("type");
        const std::string tipo = t != op.end() && t->is_string() ? t->get<std::string>() : "";
        json::Valor nuevo;
        // The option's declared type picks the JSON kind, so that a number is not stored as a
        // string. Numbers that cannot be read leave the option unchanged; an unlisted type is
        // stored as a string.
        if (tipo == "int" || tipo == "int_list") {
          const auto x = leer_entero(valor);
          if (!x)
            continue;
          nuevo = static_cast<std::int64_t>(*x);
        } else if (tipo == "bool") {
          nuevo = valor == "1" || valor == "true";
        } else if (tipo == "float" || tipo == "float_list") {
          const auto x = leer_real(valor);
          if (!x || !std::isfinite(*x))
            continue;
          nuevo = *x;
        } else {
          nuevo = valor;
        }
        // "index" has to follow the value: with values ["Low", "High"], choosing "High" stores 1.
        // Without a match the old index stays.
        if (const auto vs = op.find("values"); vs != op.end() && vs->is_array())
          for (std::size_t i = 0; i < vs->size(); ++i)
            if (texto_valor_json((*vs)[i]) == valor) {
              op["index"] = static_cast<std::int64_t>(i);
              break;
            }
        // Monitors are numbered from 1 but indexed from 0, so value 2 gets index 1. This runs
        // after the search above and overrides it.
        if (nombre == "OutputMonitor" && nuevo.is_number_integer() && nuevo.get<std::int64_t>() > 0)
          op["index"] = nuevo.get<std::int64_t>() - 1;
        op["value"] = std::move(nuevo);
      }
    }
  }
  return doc->dump(4);
}

std::string fijar_atributo_dunia(std::string_view texto, std::string_view elemento, std::string_view atributo,
                                 std::string_view valor) {
  const auto v = graficos::atributo_xml(texto, elemento, atributo);
  if (!v)
    return std::string(texto);
  // Relies on atributo_xml returning a view into texto itself; with a view into other memory the
  // subtraction would be meaningless.
  const auto desde = static_cast<std::size_t>(v->data() - texto.data());
  std::string r(texto.substr(0, desde));
  r.append(valor).append(texto.substr(desde + v->size()));
  return r;
}

std::string escribir_graficos_dunia(std::string_view texto, const Cambios& cambios) {
  std::string t(texto);
  // Each call searches the current t again, so no position from before a replacement is ever used.
  const auto fijar = [&](std::string_view e, std::string_view a, std::string_view v) { t = fijar_atributo_dunia(t, e, a, v); };
  bool partes = false;
  for (const auto& [clave, valor] : cambios) {
    partes = partes || clave.starts_with("quality|");
    if (clave == "@fsr") {
      // "no" only switches it off and keeps the stored mode for later.
      fijar("ResolutionConfig", "FidelityFxSuperResolutionEnabled", valor == "no" ? "0" : "1");
      if (valor != "no")
        fijar("ResolutionConfig", "FidelityFxSuperResolutionMode", valor);
    } else if (clave == "@vsync") {
      fijar("RenderProfile", "VSyncPreset", valor == "1" ? "on" : "off");
    } else if (clave == "@limite") {
      const auto n = leer_natural(valor);
      // "60" switches the lock on and stores 60 in both attributes. Zero, unreadable text or a
      // number above 32 bits only switches it off.
      if (n && *n > 0 && *n <= 0xFFFFFFFFull) {
        const auto s = std::to_string(*n);
        fijar("RenderProfile", "FrameRateLockEnabled", "1");
        fijar("RenderProfile", "FrameRateLockValue", s);
        fijar("RenderProfile", "FrameRateLock", s);
      } else {
        fijar("RenderProfile", "FrameRateLockEnabled", "0");
      }
    } else if (clave == "@escala") {
      // The page works in percent and the file in fractions: 150 is stored as 1.5.
      if (const auto x = leer_real(valor); x && std::isfinite(*x / 100))
        fijar("RenderProfile", "ResolutionScale", texto_numero(*x / 100));
    } else if (clave == "@pantalla") {
      fijar("RenderProfile", "VideoModeProfile", valor == "ventana" ? "0" : "1");
      if (valor == "sin_bordes")
        fijar("VideoModeProfileFullscreen", "windowMode", "6");
      else if (valor == "completa")
        fijar("VideoModeProfileFullscreen", "windowMode", "0");
    } else if (clave == "@resolucion") {
      const auto r = partir_resolucion(valor);
      if (!r)
        continue;
      // Looked up in t, not in texto: "@pantalla" sorts before "@resolucion", so the size goes to
      // the profile of the mode just chosen.
      if (const auto lugar = claves_resolucion_dunia(t)) {
        const auto l = *lugar;
        fijar(l.elemento, l.ancho, r->ancho);
        fijar(l.elemento, l.alto, r->alto);
      }
    } else if (const auto barra = clave.find('|'); barra != std::string::npos && !clave.starts_with('@')) {
      const auto elemento = std::string_view(clave).substr(0, barra);
      const auto atributo = std::string_view(clave).substr(barra + 1);
      // These attributes are written strictly as "1" or "0"; others take the value as it comes.
      const bool interruptor = atributo == "VSync" || atributo == "MotionBlur" || atributo == "DxrShadows" ||
                               atributo == "DxrReflections" || atributo == "HDTexturesEnabled";
      fijar(elemento, atributo, interruptor ? (valor == "1" ? "1" : "0") : std::string_view(valor));
    }
  }
  // Changing one part means the overall level no longer describes the file, unless the same change
  // also names a level.
  if (partes && !cambios.contains("RenderProfile|Quality"))
    fijar("RenderProfile", "Quality", "custom");
  return t;
}

std::optional<Resultado<std::string>> escribir_graficos(std::uint8_t motor, std::string_view texto,
                                                        const Cambios& cambios, std::string_view ruta) {
  switch (motor) {
    case 0: return escribir_graficos_unreal(texto, cambios);
    case 1: return escribir_graficos_ue3(texto, cambios);
    case 2: return escribir_graficos_cs2(texto, cambios);
    case 3: return escribir_graficos_rage(texto, cambios, ruta_es_enhanced(ruta));
    case 4: return escribir_graficos_redengine4(texto, cambios);
    case 5: return escribir_graficos_dunia(texto, cambios);
    case 7: return escribir_graficos_redengine3(texto, cambios);
    default: return std::nullopt;
  }
}

std::optional<std::string> valor_que_no_cabe(std::uint8_t motor, const Cambios& cambios) {
  // The length is given because the literal contains a NUL, at which a plain conversion would
  // stop.
  std::string_view prohibidos("\r\n\0", 3);
  if (motor == 2)
    prohibidos = std::string_view("\r\n\0\"", 4);
  else if (motor == 3 || motor == 5)
    prohibidos = std::string_view("\r\n\0\"<>&", 7);
  // The first offending key in byte order is the one named in the message.
  for (const auto& [clave, valor] : cambios)
    if (valor.find_first_of(prohibidos) != std::string::npos)
      return texto::rellenar_plantilla(tr("El valor de «{ajuste}» lleva un salto de línea, comillas u otro carácter que "
                                          "el archivo de ajustes no admite"),
                                       {{"ajuste", clave}});
  return std::nullopt;
}

}  // namespace zidivur::graficos_editar
