/*
 * Joins the native event loop to an ImGui context whose shapes are rasterised in memory. `manejar`
 * receives the loop's events: window events update entrada_ and the schedule in cuadros_, and a
 * frame is built only when their dispatch answers `presentar`. A scheduled frame becomes a redraw
 * request just before the loop waits, and the end of each drawn frame feeds the schedule again.
 * Fonts follow the same cycle: characters added to glifos_ set rehornear_, and the next frame
 * bakes them before ImGui starts.
 */
#include "potato_ui/ventana.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "nucleo/visitante.h"
#include "potato_ui/apariencia.h"
#include "potato_ui/reparto.h"

namespace zidivur::potato_ui {
namespace nativa = plataforma::nativa;

VentanaNativa::VentanaNativa(nativa::DescripcionVentana descripcion, std::optional<ArchivosFuentes> archivos,
                             std::function<PeticionesVentana(const EntornoVistas&)> raiz)
    : descripcion_(std::move(descripcion)), archivos_(std::move(archivos)), raiz_(std::move(raiz)) {
  contexto_ = ImGui::CreateContext();
  ImGui::SetCurrentContext(contexto_);
  auto& io = ImGui::GetIO();
  preparar_io(io);
  io.ConfigInputTextCursorBlink = false;  // a blinking caret would draw a frame twice a second, forever
  aplicar_apariencia(ImGui::GetStyle());
  conectar_imgui(io, entrada_imgui_);
  entrada_.creada = reloj::monotono();
  // The clipboard is read without blocking the loop: Ctrl+V asks for it, and its answer becomes the paste.
  entrada_.portapapeles = [this]() -> std::optional<std::string> {
    // This callback has no loop at hand, so it only leaves a mark. `manejar` sees it once the
    // window event has been handled, asks the loop for the text, and gets it later as
    // PortapapelesLeido.
    pegar_pedido_ = true;
    return std::nullopt;
  };
}

VentanaNativa::~VentanaNativa() {
  ImGui::DestroyContext(contexto_);
}

void VentanaNativa::anadir_textos(std::string_view texto) {
  // `anadir` stands on the left of || so that it runs even when a bake is already due; the other
  // way round these texts would be skipped.
  rehornear_ = glifos_.anadir(texto) || rehornear_;
}

void VentanaNativa::hornear(float escala) {
  auto& io = ImGui::GetIO();
  // Fonts are baked at the window's pixels per point and drawn at 1/escala: sharp at any scale.
  if (!archivos_ || !fuentes_.hornear(*io.Fonts, *archivos_, glifos_, escala)) {
    // Without font files, or when their bake fails, the built-in font takes over so that text
    // still shows. At a scale of 1.5 it is baked at 19.5 pixels and FontGlobalScale brings it back
    // to 13 points.
    io.Fonts->Clear();
    ImFontConfig c;
    c.SizePixels = 13.0f * escala;
    io.Fonts->AddFontDefault(&c);
  }
  io.FontDefault = fuentes_.fuente(tamano_cuerpo, false);
  io.FontGlobalScale = 1.0f / escala;
  const auto atlas = atlas_cpu(*io.Fonts);
  const pintar_cpu::ActualizacionTextura poner{id_atlas, {atlas.ancho, atlas.alto, atlas.pixeles}, std::nullopt};
  pintar_cpu::actualizar_texturas(texturas_, std::span(&poner, 1));
  escala_horneada_ = escala;
  // Cleared after the fallback too: a failed bake is tried again only when new characters or
  // another scale ask for it.
  rehornear_ = false;
}

void VentanaNativa::manejar(const nativa::EventoBucle& evento, nativa::Bucle& bucle) {
  ImGui::SetCurrentContext(contexto_);
  const auto ahora = reloj::monotono();
  std::visit(Visitante{
                 [&](const nativa::BucleIniciado&) {
                   if (!bucle.crear_ventana(descripcion_))
                     bucle.terminar();
                 },
                 [&](const nativa::EventoVentana& e) {
                   const float ppp = static_cast<float>(bucle.escala());
                   switch (atender_evento_ventana(entrada_, cuadros_, e, ppp, ahora)) {
                     case Despacho::cerrar:
                       bucle.terminar();
                       break;
                     case Despacho::presentar:
                       presentar_cuadro(bucle);
                       break;
                     case Despacho::descartar:
                     case Despacho::traducir:
                       break;
                   }
                   if (pegar_pedido_) {
                     pegar_pedido_ = false;
                     bucle.leer_portapapeles();
                   }
                 },
                 // A message from the parent: a frame shows it.
                 [&](const nativa::DespertarBucle&) { programar_cuadro(cuadros_, reloj::Duracion::zero(), ahora); },
                 [&](const nativa::AntesDeEsperar&) {
                   const auto espera = al_esperar(cuadros_, ahora);
                   if (espera.redibujar)
                     bucle.pedir_redibujado();
                   bucle.esperar_hasta(espera.hasta);
                 },
                 [&](const nativa::PortapapelesLeido& p) {
                   if (!p.texto)
                     return;
                   if (auto pegar = evento_pegar(*p.texto)) {
                     entrada_.eventos.push_back(std::move(*pegar));
                     programar_cuadro(cuadros_, reloj::Duracion::zero(), ahora);
                   }
                 },
             },
             evento);
}

void VentanaNativa::presentar_cuadro(nativa::Bucle& bucle) {
  if (!bucle.hay_ventana())
    return;
  auto& io = ImGui::GetIO();
  const auto inicio = reloj::monotono();
  const double escala = bucle.escala() > 0 ? bucle.escala() : 1.0;
  const auto tam = bucle.tamano_interior();
  const auto campos = campos_cuadro(entrada_, inicio, {tam.ancho, tam.alto}, escala, 1.0);
  // ImGui locks the atlas from NewFrame on, so the bake has to come first. escala_horneada_ is
  // empty until the first bake, which makes the first frame take this branch; later a window moved
  // to a screen of another scale takes it again.
  if (rehornear_ || escala_horneada_ != static_cast<float>(escala))
    hornear(static_cast<float>(escala));

  const auto parte = tomar_entrada_cuadro(entrada_);
  io.DisplaySize = campos.pantalla ? ImVec2{campos.pantalla->max.x, campos.pantalla->max.y} : ImVec2{0, 0};
  io.DisplayFramebufferScale = {static_cast<float>(escala), static_cast<float>(escala)};
  // ImGui needs a positive time step. Two frames with the same timestamp would give 0 and get
  // 0.0001 s instead.
  io.DeltaTime = static_cast<float>(std::max(campos.tiempo - tiempo_anterior_, 1e-4));
  tiempo_anterior_ = campos.tiempo;
  aplicar_entrada(io, entrada_imgui_, parte.eventos);

  EntornoVistas entorno;
  entorno.fuentes = &fuentes_;
  entorno.glifos = &glifos_;
  ImGui::NewFrame();
  const auto peticiones = raiz_(entorno);
  ImGui::Render();

  if (entrada_imgui_.copiado)
    bucle.escribir_portapapeles(*entrada_imgui_.copiado);
  // Checked only after Render, which closes the ImGui frame, and after the clipboard, so a text
  // copied in the last frame is still handed over. Nothing is drawn or scheduled from here on.
  if (peticiones.cerrar) {
    bucle.terminar();
    return;
  }
  rehornear_ = rehornear_ || peticiones.rehornear;

  preparar_mallas(*ImGui::GetDrawData(), mallas_);
  const auto tam_final = bucle.tamano_interior();
  if (tam_final.ancho > 0 && tam_final.alto > 0 && bucle.redimensionar_superficie(tam_final)) {
    auto marco = bucle.marco();
    const auto w = static_cast<std::uint32_t>(tam_final.ancho), h = static_cast<std::uint32_t>(tam_final.alto);
    // The rasteriser is given w and h on their own, so the buffer must hold that many pixels.
    // Widening w first keeps the product from wrapping at 32 bits.
    if (marco.size() >= static_cast<std::size_t>(w) * h) {
      std::fill(marco.begin(), marco.end(), 0u);
      pintar_cpu::rasterizar_mallas(texturas_, mallas_.primitivas, marco, w, h, static_cast<float>(escala));
      if (bucle.presentar())
        ++presentados_;
    }
  }
  std::optional<reloj::Duracion> repintado;
  if (peticiones.repintar)
    repintado = std::chrono::duration_cast<reloj::Duracion>(*peticiones.repintar);
  // The toolkit settles hover and pop-ups one frame after the input that changed them; new fonts show
  // on the next frame too.
  const bool otra = !entrada_.eventos.empty() || !parte.eventos.empty() || rehornear_;
  cuadro_terminado(cuadros_, reloj::monotono(), repintado_pedido(repintado), otra);
}

}  // namespace zidivur::potato_ui
