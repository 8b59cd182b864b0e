/*
 * Lays out the game list and the bench window in ImGui's immediate mode: each call of a root
 * builds one whole frame from a copy of the shared state. Controls write what must last into
 * AppPotato or BenchVentana, while Cuadro holds what one game-list frame works out and dies with
 * it. A card's button or Enter only leaves a game in Cuadro::pedido_lanzar; ui_potato sends it
 * once the panels are done, so a frame launches one game at most. Neither root closes its window
 * by a click: that waits until the parent's input has ended. Pushes and pops, and begins and ends,
 * must balance on every path.
 */
#include "potato_ui/vistas.h"

#include <imgui.h>
#include <imgui_internal.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>

#include "nucleo/texto.h"
#include "nucleo/tr.h"
#include "potato_ui/apariencia.h"
#include "potato_ui/reglas.h"

namespace zidivur::potato_ui {
namespace {
using namespace std::chrono_literals;

constexpr ImU32 fondo = IM_COL32(0x0b, 0x0b, 0x0f, 255);
constexpr ImU32 gris = IM_COL32(0x8a, 0x93, 0xb2, 255);
constexpr ImU32 verde = IM_COL32(0x2e, 0xe6, 0xa0, 255);
constexpr ImU32 amarillo = IM_COL32(0xff, 0xd2, 0x3f, 255);
constexpr ImU32 negro = IM_COL32(0, 0, 0, 255);

ImU32 color_de(std::string_view texto) {
  const auto c = color_hex(texto);
  return IM_COL32(c.r, c.g, c.b, 255);
}

ImVec4 vec(ImU32 c) {
  return ImGui::ColorConvertU32ToFloat4(c);
}

// Extra space between two rows, beyond the toolkit's item spacing.
void espacio(float puntos) {
  // Moves the cursor instead of submitting a Dummy, which as an item would add the style's item
  // spacing to the gap.
  ImGui::SetCursorPosY(ImGui::GetCursorPosY() + puntos);
}

// Text in a baked font of that size and weight (the toolkit's default font when the bake failed).
void texto_con(const EntornoVistas& e, std::string_view t, float tamano, bool negrita, std::optional<ImU32> color) {
  ImFont* f = e.fuentes ? e.fuentes->fuente(tamano, negrita) : nullptr;
  if (f)
    ImGui::PushFont(f);
  if (color)
    ImGui::PushStyleColor(ImGuiCol_Text, vec(*color));
  // Passing both ends means the view needs no terminating zero, and unlike ImGui::Text a "%" in
  // the text is printed as it is; the bench percentage relies on that.
  ImGui::TextUnformatted(t.data(), t.data() + t.size());
  if (color)
    ImGui::PopStyleColor();
  if (f)
    ImGui::PopFont();
}

// Reads the rectangle of the last item submitted, so it must be called after its control and
// before another item. Without a `situar` callback it does nothing.
void situar(const EntornoVistas& e, std::string_view nombre) {
  if (e.situar)
    e.situar(nombre, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}

// A button with a coloured fill and a black label.
bool boton_color(const char* etiqueta, ImU32 relleno, ImVec2 tamano = {0, 0}) {
  // Hovered and held get the same fill, so the colour does not change under the pointer. The pop
  // count below must follow the number of pushes.
  ImGui::PushStyleColor(ImGuiCol_Button, vec(relleno));
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, vec(relleno));
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, vec(relleno));
  ImGui::PushStyleColor(ImGuiCol_Text, vec(negro));
  const bool pulsado = ImGui::Button(etiqueta, tamano);
  ImGui::PopStyleColor(4);
  return pulsado;
}

// A region of the root window with its inner margins. Its background is the common one, which the root
// window has already painted everywhere: the region paints none of its own, so each pixel is filled once.
bool empezar_panel(const char* id, ImVec2 tamano, ImVec2 margen) {
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, margen);
  // A child without a border ignores WindowPadding unless AlwaysUseWindowPadding is set. The
  // margin is read here, so it can be popped at once and does not leak into children opened
  // inside. ImGui wants EndChild even when this returns false, which is why callers keep it
  // outside their `if`.
  const bool visible = ImGui::BeginChild(id, tamano, false,
                                         ImGuiWindowFlags_AlwaysUseWindowPadding | ImGuiWindowFlags_NoScrollbar |
                                             ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleVar();
  ImGui::PopStyleColor();
  return visible;
}

void empezar_raiz(const char* id) {
  const auto& io = ImGui::GetIO();
  ImGui::SetNextWindowPos({0, 0});
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, vec(fondo));
  ImGui::Begin(id, nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse);
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(2);
}

// The count goes in brackets after the text: "Todas las plataformas" with 42 gives "Todas las
// plataformas (42)".
std::string con_numero(std::string_view t, std::size_t n) {
  return std::string(t) + " (" + std::to_string(n) + ")";
}

// --- The game list ----------------------------------------------------------------------------------

struct Cuadro {
  // Absent `juegos` means that the list has not arrived yet and shows "Buscando juegos…"; a list
  // that is there but leaves nothing visible shows "No hay juegos."
  FotoLista foto;
  std::vector<PlataformaPotato> plataformas;
  std::vector<JuegoPotato> visibles;
  std::optional<JuegoPotato> pedido_lanzar;
};

void filtros_potato(AppPotato& app, Cuadro& c, const EntornoVistas& e) {
  const auto& juegos = c.foto.juegos ? *c.foto.juegos : std::vector<JuegoPotato>{};
  const char* orden = app.orden_nombre ? "Nombre" : "Jugado hace poco";
  // As wide as its longest entry: the toolkit's default would take two thirds of the row.
  const float ancho_orden = std::max(ImGui::CalcTextSize(tr("Jugado hace poco").data()).x,
                                     ImGui::CalcTextSize(tr("Nombre").data()).x) +
                            2 * ImGui::GetStyle().FramePadding.x + ImGui::GetFrameHeight();
  // Both entries are measured, not just the chosen one, so the box keeps its width when the order
  // changes. The frame height in the sum is room for the arrow.
  ImGui::SetNextItemWidth(ancho_orden);
  if (ImGui::BeginCombo("##orden", tr(orden).data())) {
    if (ImGui::Selectable(tr("Jugado hace poco").data(), !app.orden_nombre))
      app.orden_nombre = false;
    if (ImGui::Selectable(tr("Nombre").data(), app.orden_nombre))
      app.orden_nombre = true;
    ImGui::EndCombo();
  }
  situar(e, "orden");
  ImGui::SameLine();
  const auto todas = con_numero(tr("Todas las plataformas"), juegos.size());
  // The label stays at the total when no store is chosen or the chosen one is not among this
  // frame's stores.
  std::string vista = todas;
  for (const auto& p : c.plataformas)
    if (p.tienda == app.plataforma)
      vista = p.tienda_nombre;
  ImGui::SetNextItemWidth(220);
  if (ImGui::BeginCombo("##plataforma", vista.c_str())) {
    if (ImGui::Selectable(todas.c_str(), app.plataforma.empty()))
      app.plataforma.clear();
    for (const auto& p : c.plataformas) {
      // The store's key sets the entries apart: two stores with equal names and counts would
      // otherwise share one ImGui id.
      ImGui::PushID(p.tienda.c_str());
      if (ImGui::Selectable(con_numero(p.tienda_nombre, juegos_de_tienda(juegos, p.tienda)).c_str(),
                            app.plataforma == p.tienda))
        app.plataforma = p.tienda;
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  situar(e, "plataforma");
  ImGui::SameLine();
  // The search field is 30 points high: its frame padding grows to reach it.
  const float relleno = std::max(0.0f, (30.0f - ImGui::GetFontSize()) / 2.0f);
  // With a 16-point font the padding is (30 - 16) / 2 = 7, and 7 + 16 + 7 makes 30. A font above
  // 30 points gets 0 rather than a negative padding.
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {ImGui::GetStyle().FramePadding.x, relleno});
  ImGui::SetNextItemWidth(-FLT_MIN);
  const bool intro = ImGui::InputTextWithHint("##buscar", tr("Buscar juego (Intro abre el primero)").data(),
                                              &app.busqueda, ImGuiInputTextFlags_EnterReturnsTrue);
  ImGui::PopStyleVar();
  situar(e, "buscar");
  // Enter in a single-line field also takes the keyboard focus from it; the list is refiltered with the
  // text as it stands after this frame's typing.
  if (ImGui::IsItemDeactivated() && intro) {
    // ui_potato filtered before this field took the frame's typing, so without a second pass Enter
    // would choose from the results of the older text.
    c.visibles = lista_visible(juegos, app.plataforma, app.busqueda, app.orden_nombre);
    c.pedido_lanzar = regla_intro(true, true, c.visibles, c.pedido_lanzar);
  }
}

void tarjeta_juego(const JuegoPotato& juego, float ancho, Cuadro& c, const EntornoVistas& e) {
  constexpr float alto_contenido = 30, arriba = 5, izquierda = 10, derecha = 6;
  const float alto = alto_contenido + 2 * arriba;
  // A card scrolled out of sight only takes its place: with thousands of games, drawing them all would
  // cost the frame most of its time for nothing seen.
  if (!ImGui::IsRectVisible({ancho, alto})) {
    // The placeholder has the card's exact size, so columns, content height and scroll position
    // are the same whether a card is drawn or skipped.
    ImGui::Dummy({ancho, alto});
    return;
  }
  const ImVec2 p = ImGui::GetCursorScreenPos();
  auto* dibujo = ImGui::GetWindowDrawList();
  dibujo->AddRectFilled(p, {p.x + ancho, p.y + alto}, IM_COL32(19, 19, 25, 255), 4);
  dibujo->AddRect(p, {p.x + ancho, p.y + alto}, IM_COL32(255, 255, 255, 14), 4, 0, 1);

  const bool jugando = esta_jugando(juego, c.foto.jugando);
  const char* etiqueta = jugando ? tr("Jugando").data() : tr("Jugar").data();
  const float ancho_boton =
      std::max(74.0f, ImGui::CalcTextSize(etiqueta).x + 2 * ImGui::GetStyle().FramePadding.x);
  // For a card at x = 10 that is 300 wide with a 74-wide button, the button starts at 10 + 300 - 6
  // - 74 = 230. Vertically it sits 5 + (30 - 28) / 2 = 6 below the card's top.
  const ImVec2 boton{p.x + ancho - derecha - ancho_boton, p.y + arriba + (alto_contenido - 28) / 2};
  ImGui::SetCursorScreenPos(boton);
  // The label is the same on many cards; the game's id is what gives each button an identity of
  // its own.
  ImGui::PushID(juego.id.c_str());
  ImGui::BeginDisabled(jugando);
  if (boton_color(etiqueta, verde, {ancho_boton, 28}) && !jugando)
    c.pedido_lanzar = juego;
  ImGui::EndDisabled();
  ImGui::PopID();
  if (e.situar)
    e.situar("jugar " + juego.id, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());

  // The name fills the rest of the row, on one line, cut with "…" when it does not fit.
  const float izq = p.x + izquierda;
  const float der = boton.x - ImGui::GetStyle().ItemSpacing.x;
  const float y = p.y + arriba + (alto_contenido - ImGui::GetFontSize()) / 2;
  // A card too narrow to leave room beside its button shows no name. The text goes straight to the
  // draw list and is not an item, so it does not move the layout.
  if (der > izq)
    ImGui::RenderTextEllipsis(dibujo, {izq, y}, {der, y + ImGui::GetFontSize()}, der, der, juego.nombre.c_str(),
                              juego.nombre.c_str() + juego.nombre.size(), nullptr);
  // Back to the corner to submit the whole card as the last item. SameLine and the next row then
  // measure from the card; left as it was, they would measure from the smaller button.
  ImGui::SetCursorScreenPos(p);
  ImGui::Dummy({ancho, alto});
}

void secciones_potato(const AppPotato& app, Cuadro& c, const EntornoVistas& e) {
  const float ancho = ImGui::GetContentRegionAvail().x;
  const int columnas = columnas_potato(ancho);
  const float tarjeta = ancho_tarjeta(ancho, columnas);
  for (const auto& p : c.plataformas) {
    if (!app.plataforma.empty() && p.tienda != app.plataforma)
      continue;
    // These point into c.visibles, which must not change while the sections are drawn;
    // tarjeta_juego writes only c.pedido_lanzar.
    std::vector<const JuegoPotato*> suyos;
    for (const auto& j : c.visibles)
      if (j.tienda == p.tienda)
        suyos.push_back(&j);
    if (suyos.empty())
      continue;
    espacio(8);
    texto_con(e, p.tienda_nombre + "  " + std::to_string(suyos.size()), 12, true, color_de(p.color));
    espacio(2);
    for (std::size_t i = 0; i < suyos.size(); ++i) {
      // With 3 columns, cards 1 and 2 continue the row of card 0, and card 3 starts a new one
      // because 3 % 3 is 0.
      if (i % static_cast<std::size_t>(columnas) != 0)
        ImGui::SameLine(0, 6);
      tarjeta_juego(*suyos[i], tarjeta, c, e);
    }
  }
}

void lista_juegos_potato(const AppPotato& app, Cuadro& c, const EntornoVistas& e) {
  if (!c.foto.juegos) {
    texto_con(e, tr("Buscando juegos…"), tamano_cuerpo, false, gris);
    return;
  }
  if (c.visibles.empty()) {
    texto_con(e, tr("No hay juegos."), tamano_cuerpo, false, gris);
    return;
  }
  ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
  if (ImGui::BeginChild("desplazamiento", {0, 0}, false))
    secciones_potato(app, c, e);
  ImGui::EndChild();
  ImGui::PopStyleColor();
}

void dialogo_salir(AppPotato& app, const EntornoVistas& e) {
  // Runs on every frame while app.salir_abierto is set, so the popup is opened only if it is not
  // open yet.
  if (!ImGui::IsPopupOpen("salir"))
    ImGui::OpenPopup("salir");
  const auto& io = ImGui::GetIO();
  ImGui::SetNextWindowPos({io.DisplaySize.x / 2, io.DisplaySize.y / 2}, ImGuiCond_Always, {0.5f, 0.5f});
  if (!ImGui::BeginPopupModal("salir", nullptr,
                              ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar |
                                  ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings))
    return;
  bool cerrar = false;
  ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 380);
  // An empty item as wide as the wrap limit holds the self-sizing window at 380 points, however
  // short the texts are in some language.
  ImGui::Dummy({380, 0});
  texto_con(e, tr("Salir del RAROVU VAVE"), 16, true, std::nullopt);
  espacio(6);
  texto_con(e,
            modo_temporal() ? tr("ZidiVur vuelve a su interfaz normal, con imágenes, efectos y chat.")
                            : tr("ZidiVur se reiniciará en su interfaz normal, con imágenes, efectos y chat."),
            tamano_cuerpo, false, gris);
  ImGui::PopTextWrapPos();
  espacio(10);
  if (ImGui::Button(tr("Cancelar").data()))
    cerrar = true;
  situar(e, "cancelar");
  ImGui::SameLine();
  if (boton_color(modo_temporal() ? tr("Salir").data() : tr("Reiniciar").data(), amarillo)) {
    // Only sends the request. The window itself goes when a later frame finds entrada_cerrada set.
    e.responder(pedir_salir());
    cerrar = true;
  }
  situar(e, "confirmar");
  // A click beside the dialog, or Escape, is "Cancelar".
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
      !ImGui::IsWindowHovered(ImGuiHoveredFlags_RootAndChildWindows | ImGuiHoveredFlags_AllowWhenBlockedByActiveItem))
    cerrar = true;
  if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
    cerrar = true;
  if (cerrar) {
    // Both must go together: with the flag still set, the next frame would open the popup again.
    app.salir_abierto = false;
    ImGui::CloseCurrentPopup();
  }
  ImGui::EndPopup();
}

}  // namespace

// Built on the first call and kept. A new literal passed to tr in either root has to be added here
// too, or the first bake may lack characters of its translation.
const std::vector<std::string_view>& textos_potato() {
  static const std::vector<std::string_view> textos = [] {
    std::vector<std::string_view> t = {
        "Abriendo", "Buscando juegos…", "Buscar juego (Intro abre el primero)", "Cancelando…", "Cancelar",
        "Jugado hace poco", "Jugando", "Jugar", "No hay juegos.", "Nombre", "Reiniciar", "Salir del RAROVU VAVE",
        "Salir", "Todas las plataformas",
        "ZidiVur ha cerrado su ventana para que nada cambie el resultado: vuelve sola al terminar. No uses el PC "
        "mientras tanto.",
        "ZidiVur se reiniciará en su interfaz normal, con imágenes, efectos y chat.",
        "ZidiVur vuelve a su interfaz normal, con imágenes, efectos y chat."};
    for (const auto* fase : {"cpu1", "cpun", "gpu", "fin", "lab_cpu", "lab_ram", "lab_gpu", "lab_escala",
                             "lab_nucleos", "lab_latencia", "lab_gpu_calculo", ""})
      t.push_back(fase_bench(fase).texto);
    return t;
  }();
  return textos;
}

PeticionesVentana ui_potato(AppPotato& app, const EntornoVistas& e) {
  PeticionesVentana r;
  Cuadro c;
  c.foto = foto_lista(*app.estado);
  if (c.foto.entrada_cerrada) {
    r.cerrar = true;
    return r;
  }
  if (c.foto.juegos && e.glifos)
    for (const auto& j : *c.foto.juegos)
      r.rehornear = e.glifos->anadir(j.nombre) || r.rehornear;
  // A named empty list lets the reference below bind to the real one directly; a temporary in its
  // place would make the conditional copy every game on each frame.
  static const std::vector<JuegoPotato> ninguno;
  const auto& juegos = c.foto.juegos ? *c.foto.juegos : ninguno;
  c.plataformas = plataformas_potato(juegos);
  // Runs before the filter row is drawn, so a change of order, store or search text made there
  // shows in the cards on the next frame. Enter is the exception and filters again.
  c.visibles = lista_visible(juegos, app.plataforma, app.busqueda, app.orden_nombre);

  empezar_raiz("##potato");
  const auto& estilo = ImGui::GetStyle();
  // Top margin, title row, item spacing, the `espacio(6)` between rows, the 30-point search field
  // and the bottom margin. With a frame height of 22 and a spacing of 4 this is 82. It must change
  // along with the rows drawn below.
  const float alto_barra = 10 + ImGui::GetFrameHeight() + estilo.ItemSpacing.y + 6 + 30 + 10;
  const auto ahora = e.ahora();
  // Expiry is settled before any height is computed, so the list gets the notice's strip back in
  // the same frame.
  if (app.abriendo && !aviso_vigente(app.abriendo_desde, ahora))
    app.abriendo.reset();
  const float alto_aviso = app.abriendo ? 8 + ImGui::GetTextLineHeight() + 8 : 0;
  const float alto = ImGui::GetIO().DisplaySize.y;

  if (empezar_panel("barra", {0, alto_barra}, {10, 10})) {
    ImGui::AlignTextToFramePadding();
    texto_con(e, "Corvalen ZidiVur", tamano_cuerpo, false, IM_COL32(255, 255, 255, 255));
    ImGui::SameLine();
    texto_con(e, etiqueta_modo(modo_plus()), 12.5f, true, amarillo);
    const char* salir = tr("Salir del RAROVU VAVE").data();
    const float ancho_salir = ImGui::CalcTextSize(salir).x + 2 * estilo.FramePadding.x;
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - ancho_salir);
    if (ImGui::Button(salir))
      app.salir_abierto = true;
    situar(e, "salir");
    espacio(6);
    filtros_potato(app, c, e);
  }
  ImGui::EndChild();

  // Placed by hand because ending a child adds item spacing, which would push the list down and
  // break the sum of heights.
  ImGui::SetCursorPos({0, alto_barra});
  // In a window 600 high with a bar of 82 and a notice of 32, the list gets 486. BeginChild reads
  // a negative height as a distance from the bottom edge, hence the floor at 0.
  if (empezar_panel("lista", {0, std::max(0.0f, alto - alto_barra - alto_aviso)}, {10, 0})) {
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0, 0, 0, 0));
    if (ImGui::BeginChild("contenido", {0, -10}, false))
      lista_juegos_potato(app, c, e);
    ImGui::EndChild();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
  }
  ImGui::EndChild();

  if (app.abriendo) {
    ImGui::SetCursorPos({0, alto - alto_aviso});
    if (empezar_panel("aviso", {0, alto_aviso}, {8, 8}))
      texto_con(e, *app.abriendo, tamano_cuerpo, false, verde);
    ImGui::EndChild();
    // The notice goes away by itself: one more frame just after it has expired.
    r.repintar = std::chrono::duration_cast<std::chrono::milliseconds>(repintado_aviso);
  }

  if (c.pedido_lanzar) {
    e.responder(pedir_lanzar(c.pedido_lanzar->id));
    // The notice's strip was already laid out above, so this text appears from the next frame on.
    // A second launch replaces the text and starts its time anew.
    app.abriendo = std::string(tr("Abriendo")) + " " + c.pedido_lanzar->nombre + "…";
    app.abriendo_desde = ahora;
    r.repintar = std::chrono::duration_cast<std::chrono::milliseconds>(repintado_aviso);
  }
  if (app.salir_abierto)
    dialogo_salir(app, e);
  ImGui::End();
  return r;
}

// The run's bar: the whole width (at least 96), 8 high with round ends, the style's track under the done
// part in the phase's colour; the done part is never narrower than its two round ends.
static void barra_bench(const EntornoVistas& e, float avance, ImU32 color) {
  constexpr float alto = 8;
  const float radio = std::clamp(std::round(alto / 2), 0.0f, 255.0f);
  const float ancho = std::max(ImGui::GetContentRegionAvail().x, 96.0f);
  const ImVec2 p = ImGui::GetCursorScreenPos();
  ImGui::Dummy({ancho, alto});
  // At 400 wide, 0.25 fills 100, while 0 still fills 8, the two round ends. NaN is tested apart
  // because clamp would let it through into the coordinates.
  const float hecho = std::max(ancho * (std::isnan(avance) ? 0.0f : std::clamp(avance, 0.0f, 1.0f)), 2 * radio);
  auto* dibujo = ImGui::GetWindowDrawList();
  dibujo->AddRectFilled(p, {p.x + ancho, p.y + alto}, ImGui::GetColorU32(ImGuiCol_FrameBg), radio);
  dibujo->AddRectFilled(p, {p.x + hecho, p.y + alto}, color, radio);
  if (e.situar) {
    e.situar("barra", p, {p.x + ancho, p.y + alto});
    e.situar("hecho", p, {p.x + hecho, p.y + alto});
  }
}

PeticionesVentana panel_bench_potato(BenchVentana& bench, const EntornoVistas& e) {
  PeticionesVentana r;
  const auto foto = foto_bench(*bench.estado);
  if (foto.entrada_cerrada) {
    r.cerrar = true;
    return r;
  }
  const auto fase = fase_bench(foto.bench.fase);
  const ImU32 color = color_de(fase.color);
  empezar_raiz("##bench");
  if (empezar_panel("prueba", {0, 0}, {18, 18})) {
    // panel_prueba_en_curso
    texto_con(e, "BenchQor", 17, true, std::nullopt);
    ImGui::SameLine();
    texto_con(e, std::to_string(porcentaje_bench(foto.bench.avance)) + " %", 17, true, color);
    ImGui::Dummy({0, 4});
    texto_con(e, fase.traducir ? tr(fase.texto) : fase.texto, tamano_cuerpo, false, color);
    ImGui::Dummy({0, 6});
    barra_bench(e, foto.bench.avance, color);
    ImGui::Dummy({0, 8});
    ImGui::PushTextWrapPos(0);
    texto_con(e,
              tr("ZidiVur ha cerrado su ventana para que nada cambie el resultado: vuelve sola al terminar. No uses "
                 "el PC mientras tanto."),
              tamano_cuerpo, false, gris);
    ImGui::PopTextWrapPos();
    ImGui::Dummy({0, 8});
    ImGui::BeginDisabled(bench.cancelando);
    // The click changes `cancelando` only after label and disabled state have been chosen, so
    // "Cancelando…" shows from the next frame on. The window stays open until the parent ends the
    // input.
    if (ImGui::Button(bench.cancelando ? tr("Cancelando…").data() : tr("Cancelar").data()) && !bench.cancelando) {
      e.responder(pedir_cancelar_bench());
      bench.cancelando = true;
    }
    ImGui::EndDisabled();
    situar(e, "cancelar");
  }
  ImGui::EndChild();
  ImGui::End();
  return r;
}

}  // namespace zidivur::potato_ui
