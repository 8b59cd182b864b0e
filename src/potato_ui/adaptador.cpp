#include "potato_ui/adaptador.h"

#include <imgui.h>

#include <cstddef>

namespace zidivur::potato_ui {
namespace {

// Straight alpha to premultiplied, rounded to the nearest byte.
pintar_cpu::Color8 premultiplicar(ImU32 c) {
  const auto canal = [](ImU32 v, ImU32 a) { return static_cast<std::uint8_t>((v * a + 127) / 255); };
  const ImU32 a = c >> IM_COL32_A_SHIFT & 0xFF;
  return {canal(c >> IM_COL32_R_SHIFT & 0xFF, a), canal(c >> IM_COL32_G_SHIFT & 0xFF, a),
          canal(c >> IM_COL32_B_SHIFT & 0xFF, a), static_cast<std::uint8_t>(a)};
}

ImTextureID como_id(const pintar_cpu::IdTextura& id) {
  return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(id.valor));
}

pintar_cpu::IdTextura de_id(ImTextureID id) {
  return {pintar_cpu::ClaseTextura::gestionada, static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(id))};
}

}  // namespace

void preparar_io(ImGuiIO& io) {
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  io.BackendRendererName = "zidivur_cpu";
  io.IniFilename = nullptr;
}

AtlasCpu atlas_cpu(ImFontAtlas& atlas) {
  unsigned char* alfa = nullptr;
  int ancho = 0, alto = 0;
  atlas.GetTexDataAsAlpha8(&alfa, &ancho, &alto);
  atlas.SetTexID(como_id(id_atlas));
  AtlasCpu r{static_cast<std::uint32_t>(ancho), static_cast<std::uint32_t>(alto), {}};
  r.pixeles.resize(static_cast<std::size_t>(ancho) * static_cast<std::size_t>(alto));
  for (std::size_t i = 0; i < r.pixeles.size(); ++i)
    r.pixeles[i] = {alfa[i], alfa[i], alfa[i], alfa[i]};
  return r;
}

void preparar_mallas(const ImDrawData& datos, MallasCuadro& m) {
  m.vertices.clear();
  m.indices.clear();
  m.primitivas.clear();
  struct Pendiente {
    pintar_cpu::Recorte recorte;
    pintar_cpu::IdTextura textura;
    std::size_t vertice0 = 0, vertices = 0, indice0 = 0, indices = 0;
    bool propia = false;
  };
  std::vector<Pendiente> pendientes;
  const ImVec2 origen = datos.DisplayPos;
  for (int l = 0; l < datos.CmdListsCount; ++l) {
    const ImDrawList& lista = *datos.CmdLists[l];
    const std::size_t base = m.vertices.size();
    for (const ImDrawVert& v : lista.VtxBuffer)
      m.vertices.push_back({v.pos.x - origen.x, v.pos.y - origen.y, v.uv.x, v.uv.y, premultiplicar(v.col)});
    for (const ImDrawCmd& c : lista.CmdBuffer) {
      Pendiente p;
      p.recorte = {c.ClipRect.x - origen.x, c.ClipRect.y - origen.y, c.ClipRect.z - origen.x, c.ClipRect.w - origen.y};
      if (c.UserCallback) {
        p.propia = true;
        pendientes.push_back(p);
        continue;
      }
      p.textura = de_id(c.GetTexID());
      p.vertice0 = base + c.VtxOffset;
      p.vertices = lista.VtxBuffer.Size - c.VtxOffset;
      p.indice0 = m.indices.size();
      p.indices = c.ElemCount;
      for (unsigned int i = 0; i < c.ElemCount; ++i)
        m.indices.push_back(lista.IdxBuffer[static_cast<int>(c.IdxOffset + i)]);
      pendientes.push_back(p);
    }
  }
  // The spans are taken once the buffers have stopped growing.
  m.primitivas.reserve(pendientes.size());
  for (const auto& p : pendientes) {
    if (p.propia) {
      m.primitivas.push_back({p.recorte, pintar_cpu::PinturaPropia{}});
      continue;
    }
    m.primitivas.push_back({p.recorte, pintar_cpu::Malla{p.textura,
                                                         std::span(m.vertices).subspan(p.vertice0, p.vertices),
                                                         std::span(m.indices).subspan(p.indice0, p.indices)}});
  }
}

}  // namespace zidivur::potato_ui
