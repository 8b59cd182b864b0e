/*
 * Replays a frame's queued events onto ImGuiIO, the toolkit's input state. conectar_imgui must run
 * first, as it gives each key the index under which aplicar_entrada later sets KeysDown.
 * EntradaImgui carries what must survive between calls: the keys to release, the real modifiers to
 * restore after an acted-out shortcut, and the clipboard text in both directions.
 */
#include "potato_ui/entrada_imgui.h"

#include <imgui.h>

#include <cfloat>
#include <type_traits>

#include "nucleo/visitante.h"

namespace zidivur::potato_ui {
namespace {

// The toolkit scrolls five lines of text per wheel step; a wheel in points moves that many points.
constexpr float puntos_por_paso = 5 * 15.0f;

// Overwrites all four flags, so nothing from an earlier state lingers; Super is reported as up
// whatever the event carries.
void modificadores(ImGuiIO& io, const Modificadores& m) {
  io.KeyCtrl = m.ctrl;
  io.KeyShift = m.shift;
  io.KeyAlt = m.alt;
  io.KeySuper = false;
}

// The enumerator's value is the MouseDown index, so Boton must keep the toolkit's order: 0 left, 1
// right, 2 middle.
int boton(Boton b) {
  return static_cast<int>(b);
}

// A shortcut the toolkit knows, pressed now and released at the next frame.
void atajo(ImGuiIO& io, EntradaImgui& e, Tecla tecla) {
  // Ctrl may really be up, as with a dedicated copy key. It is not put in soltar: aplicar_entrada
  // restores it from the last modifiers event.
  io.KeyCtrl = true;
  io.KeysDown[indice_tecla(tecla)] = true;
  e.soltar.push_back(indice_tecla(tecla));
}

}  // namespace

int indice_tecla(Tecla tecla) {
  return static_cast<int>(tecla);
}

void conectar_imgui(ImGuiIO& io, EntradaImgui& estado) {
  // Both Enter keys of the toolkit share Tecla::intro, so they read the same KeysDown entry.
  const std::pair<ImGuiKey, Tecla> mapa[] = {
      {ImGuiKey_Tab, Tecla::tabulador},         {ImGuiKey_LeftArrow, Tecla::flecha_izquierda},
      {ImGuiKey_RightArrow, Tecla::flecha_derecha}, {ImGuiKey_UpArrow, Tecla::flecha_arriba},
      {ImGuiKey_DownArrow, Tecla::flecha_abajo}, {ImGuiKey_PageUp, Tecla::re_pag},
      {ImGuiKey_PageDown, Tecla::av_pag},        {ImGuiKey_Home, Tecla::inicio},
      {ImGuiKey_End, Tecla::fin},                {ImGuiKey_Insert, Tecla::insertar},
      {ImGuiKey_Delete, Tecla::suprimir},        {ImGuiKey_Backspace, Tecla::retroceso},
      {ImGuiKey_Space, Tecla::espacio},          {ImGuiKey_Enter, Tecla::intro},
      {ImGuiKey_Escape, Tecla::escape},          {ImGuiKey_KeyPadEnter, Tecla::intro},
      {ImGuiKey_A, Tecla::a},                    {ImGuiKey_C, Tecla::c},
      {ImGuiKey_V, Tecla::v},                    {ImGuiKey_X, Tecla::x},
      {ImGuiKey_Y, Tecla::y},                    {ImGuiKey_Z, Tecla::z},
  };
  // KeysDown has 512 entries, and the key's value indexes it directly.
  static_assert(num_teclas < 512, "every key has an index of its own");
  for (const auto& [clave, tecla] : mapa)
    io.KeyMap[clave] = indice_tecla(tecla);
  io.ClipboardUserData = &estado;
  io.GetClipboardTextFn = [](void* datos) { return static_cast<EntradaImgui*>(datos)->portapapeles.c_str(); };
  // A null text becomes an empty copy, which still differs from an absent copiado, meaning nothing
  // was copied.
  io.SetClipboardTextFn = [](void* datos, const char* texto) {
    static_cast<EntradaImgui*>(datos)->copiado = std::string(texto ? texto : "");
  };
}

void aplicar_entrada(ImGuiIO& io, EntradaImgui& e, const std::vector<EventoEntrada>& eventos) {
  // Releases come before the new events, so a key pressed again in this batch ends up down.
  for (const int i : e.soltar)
    io.KeysDown[i] = false;
  if (!e.soltar.empty())
    modificadores(io, e.modificadores);
  e.soltar.clear();
  // The window has to collect the copied text before the next call, which discards it here.
  e.copiado.reset();
  for (const auto& evento : eventos)
    std::visit(Visitante{
                   [&](const EventoFoco& f) { io.AddFocusEvent(f.enfocada); },
                   [&](const EventoModificadores& m) {
                     e.modificadores = m.modificadores;
                     modificadores(io, m.modificadores);
                   },
                   [&](const EventoTecla& t) { io.KeysDown[indice_tecla(t.tecla)] = t.pulsada; },
                   [&](const EventoTexto& t) { io.AddInputCharactersUTF8(t.texto.c_str()); },
                   [&](const EventoConfirmacion& t) { io.AddInputCharactersUTF8(t.texto.c_str()); },
                   [&](const EventoPreedicion&) {},  // the toolkit has no composition text
                   [&](const EventoCopiar&) { atajo(io, e, Tecla::c); },
                   [&](const EventoCortar&) { atajo(io, e, Tecla::x); },
                   [&](const EventoPegar& p) {
                     // The text is in place before the shortcut, because the toolkit reads it
                     // through the callback when it handles Ctrl+V.
                     e.portapapeles = p.texto;
                     atajo(io, e, Tecla::v);
                   },
                   [&](const EventoPunteroMovido& m) { io.MousePos = {m.posicion.x, m.posicion.y}; },
                   [&](const EventoPunteroFuera&) { io.MousePos = {-FLT_MAX, -FLT_MAX}; },
                   [&](const EventoBoton& b) {
                     io.MousePos = {b.posicion.x, b.posicion.y};
                     io.MouseDown[boton(b.boton)] = b.pulsado;
                   },
                   [&](const EventoRueda& r) {
                     // A delta of 150 points is 150 / 75 = 2 steps, while lines pass unchanged.
                     const float escala = r.unidad == EventoRueda::Unidad::lineas ? 1.0f : 1.0f / puntos_por_paso;
                     // Added rather than assigned, so that several wheel events in one frame sum
                     // up.
                     io.MouseWheel += r.delta.y * escala;
                     io.MouseWheelH += r.delta.x * escala;
                   },
                   [&](const EventoZoom&) {},   // the window has no zoom
                   [&](const EventoRotar&) {},
                   [&](const EventoToque&) {},  // the first touch already drives the pointer
               },
               evento);
}

}  // namespace zidivur::potato_ui
