#include "potato_ui/fuentes.h"

#include <fontconfig/fontconfig.h>
#include <imgui.h>
#include <imgui_freetype.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <type_traits>

#include "nucleo/texto.h"

namespace zidivur::potato_ui {
namespace fs = std::filesystem;

static_assert(std::is_same_v<ImWchar, std::uint16_t>, "the toolkit is built with 16-bit characters");

namespace {

// Font files are the system's, but a file that is not a font should not make the window read gigabytes.
constexpr std::uintmax_t tamano_maximo_fuente = 64u << 20;

struct Patron {
  FcPattern* p;
  ~Patron() {
    if (p)
      FcPatternDestroy(p);
  }
};

std::optional<ArchivoFuente> archivo_de(FcPattern* encontrado) {
  FcChar8* archivo = nullptr;
  if (FcPatternGetString(encontrado, FC_FILE, 0, &archivo) != FcResultMatch || !archivo)
    return std::nullopt;
  int indice = 0;
  (void)FcPatternGetInteger(encontrado, FC_INDEX, 0, &indice);
  return ArchivoFuente{reinterpret_cast<const char*>(archivo), indice};
}

std::optional<ArchivoFuente> buscar(FcPattern* patron, const std::function<bool(FcPattern*)>& acepta) {
  if (!patron || !FcInit())
    return std::nullopt;
  FcConfigSubstitute(nullptr, patron, FcMatchPattern);
  FcDefaultSubstitute(patron);
  FcResult resultado = FcResultNoMatch;
  Patron encontrado{FcFontMatch(nullptr, patron, &resultado)};
  if (!encontrado.p || resultado != FcResultMatch || !acepta(encontrado.p))
    return std::nullopt;
  return archivo_de(encontrado.p);
}

bool tiene_han(FcPattern* p) {
  FcCharSet* caracteres = nullptr;
  return FcPatternGetCharSet(p, FC_CHARSET, 0, &caracteres) == FcResultMatch && caracteres &&
         FcCharSetHasChar(caracteres, 0x4E2D) && FcCharSetHasChar(caracteres, 0x6587);  // 中, 文
}

}  // namespace

std::optional<ArchivoFuente> buscar_familia(std::string_view familia, bool negrita) {
  const std::string nombre(familia);
  Patron patron{FcPatternCreate()};
  FcPatternAddString(patron.p, FC_FAMILY, reinterpret_cast<const FcChar8*>(nombre.c_str()));
  FcPatternAddInteger(patron.p, FC_WEIGHT, negrita ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(patron.p, FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddInteger(patron.p, FC_WIDTH, FC_WIDTH_NORMAL);
  return buscar(patron.p, [&](FcPattern* p) {
    FcChar8* f = nullptr;
    int peso = 0;
    return FcPatternGetString(p, FC_FAMILY, 0, &f) == FcResultMatch && f &&
           nombre == reinterpret_cast<const char*>(f) && FcPatternGetInteger(p, FC_WEIGHT, 0, &peso) == FcResultMatch &&
           (peso >= FC_WEIGHT_BOLD) == negrita;
  });
}

std::optional<ArchivoFuente> buscar_cjk() {
  for (const char* familia : {"Noto Sans CJK SC", ""}) {
    Patron patron{FcPatternCreate()};
    if (*familia)
      FcPatternAddString(patron.p, FC_FAMILY, reinterpret_cast<const FcChar8*>(familia));
    FcPatternAddString(patron.p, FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
    FcPatternAddInteger(patron.p, FC_WEIGHT, FC_WEIGHT_REGULAR);
    if (auto r = buscar(patron.p, tiene_han))
      return r;
  }
  return std::nullopt;
}

std::optional<ArchivoFuente> buscar_msyh() {
  const char* windir = std::getenv("WINDIR");
  const fs::path ruta = fs::path(windir && *windir ? windir : "C:\\Windows") / "Fonts" / "msyh.ttc";
  std::ifstream f(ruta, std::ios::binary);
  if (!f || f.peek() == std::char_traits<char>::eof())
    return std::nullopt;
  return ArchivoFuente{ruta.string(), 0};
}

Glifos::Glifos() : usados_(0x10000, false) {
  for (char32_t c = 0x20; c < 0x7F; ++c)
    usados_[c] = true;
  usados_[0xFFFD] = true;  // what the toolkit draws for a character it lacks
}

bool Glifos::anadir(std::string_view texto) {
  bool nuevo = false;
  for (std::size_t i = 0; i < texto.size();) {
    const char32_t c = texto::siguiente_caracter(texto, i);
    if (c < 0x10000 && c >= 0x20 && !usados_[c]) {
      usados_[c] = true;
      nuevo = true;
    }
  }
  return nuevo;
}

bool Glifos::contiene(char32_t c) const {
  return c < 0x10000 && usados_[c];
}

bool Glifos::pide_respaldo() const {
  static constexpr std::pair<char32_t, char32_t> bloques[] = {
      {0x2E80, 0x9FFF},  // CJK radicals and punctuation, kana, Bopomofo, Hangul letters, Han
      {0xA960, 0xA97F},  // Hangul Jamo extended
      {0xAC00, 0xD7FF},  // Hangul syllables
      {0xF900, 0xFAFF},  // Han compatibility
      {0xFE30, 0xFE4F},  // CJK compatibility forms
      {0xFF00, 0xFFEF},  // half- and full-width forms
  };
  for (const auto& [desde, hasta] : bloques)
    for (char32_t c = desde; c <= hasta; ++c)
      if (usados_[c])
        return true;
  return false;
}

std::vector<std::uint16_t> Glifos::rangos() const {
  std::vector<std::uint16_t> r;
  for (std::uint32_t c = 1; c < 0x10000; ++c) {
    if (!usados_[c])
      continue;
    std::uint32_t fin = c;
    while (fin + 1 < 0x10000 && usados_[fin + 1])
      ++fin;
    r.push_back(static_cast<std::uint16_t>(c));
    r.push_back(static_cast<std::uint16_t>(fin));
    c = fin;
  }
  r.push_back(0);
  return r;
}

std::optional<ArchivosFuentes> elegir_fuentes(std::string_view idioma) {
  auto regular = buscar_familia("DejaVu Sans", false);
  auto negrita = buscar_familia("DejaVu Sans", true);
  if (!regular || !negrita)
    return std::nullopt;
  ArchivosFuentes r{*regular, *negrita, {}};
  if (idioma == "zh-CN")
    if (auto msyh = buscar_msyh())
      r.respaldo.push_back(*msyh);
  // Chinese texts and CJK game names in any language would otherwise be boxes.
  if (auto cjk = buscar_cjk())
    r.respaldo.push_back(*cjk);
  return r;
}

const std::vector<unsigned char>* FuentesPotato::datos(const std::string& ruta) {
  if (const auto it = archivos_.find(ruta); it != archivos_.end())
    return &it->second;
  std::error_code ec;
  const auto tamano = fs::file_size(ruta, ec);
  if (ec || tamano == 0 || tamano > tamano_maximo_fuente)
    return nullptr;
  std::ifstream f(ruta, std::ios::binary);
  std::vector<unsigned char> d(tamano);
  if (!f.read(reinterpret_cast<char*>(d.data()), static_cast<std::streamsize>(d.size())))
    return nullptr;
  return &archivos_.emplace(ruta, std::move(d)).first->second;
}

bool FuentesPotato::hornear(ImFontAtlas& atlas, const ArchivosFuentes& archivos, const Glifos& glifos, float escala) {
  atlas.Clear();
  fuentes_.clear();
  atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
  rangos_ = glifos.rangos();
  const auto* regular = datos(archivos.regular.ruta);
  const auto* negrita = datos(archivos.negrita.ruta);
  bool bien = regular && negrita;
  // The fallbacks are East Asian fonts of several MiB, read whole: a list with no such character in its
  // names or texts leaves them on disk, and a later bake that needs them reads them then.
  std::vector<std::pair<const ArchivoFuente*, const std::vector<unsigned char>*>> respaldo;
  if (glifos.pide_respaldo())
    for (const auto& a : archivos.respaldo)
      if (const auto* d = datos(a.ruta))
        respaldo.emplace_back(&a, d);
  auto anadir = [&](const std::vector<unsigned char>& d, int indice, float pixeles, bool fusionar) {
    ImFontConfig c;
    // The atlas copies whatever it does not own, once per size: eight copies of each file. Told that it
    // owns them, it reads ours in place; soltar() takes them back before it could free them.
    c.FontDataOwnedByAtlas = true;
    c.FontNo = indice;
    c.MergeMode = fusionar;
    c.OversampleH = c.OversampleV = 1;  // FreeType hints; oversampling only grows the atlas
    c.GlyphRanges = reinterpret_cast<const ImWchar*>(rangos_.data());
    return atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(d.data()), static_cast<int>(d.size()), pixeles, &c);
  };
  if (bien) {
    for (const bool es_negrita : {false, true}) {
      const auto& tamanos = es_negrita ? tamanos_negrita : tamanos_regular;
      const auto& archivo = es_negrita ? archivos.negrita : archivos.regular;
      for (const float t : tamanos) {
        ImFont* f = anadir(es_negrita ? *negrita : *regular, archivo.indice, t * escala, false);
        for (const auto& [a, d] : respaldo)
          (void)anadir(*d, a->indice, t * escala, true);
        if (!f) {
          bien = false;
          break;
        }
        fuentes_[{es_negrita, t}] = f;
      }
    }
  }
  if (bien)
    bien = atlas.Build();
  soltar(atlas);
  if (!bien) {
    atlas.Clear();
    fuentes_.clear();
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    atlas.AddFontDefault();
    (void)atlas.Build();
    return false;
  }
  return true;
}

void FuentesPotato::soltar(ImFontAtlas& atlas) const {
  for (auto& c : atlas.ConfigData)
    for (const auto& [ruta, d] : archivos_)
      if (c.FontData == static_cast<const void*>(d.data())) {
        c.FontData = nullptr;
        c.FontDataSize = 0;
        c.FontDataOwnedByAtlas = false;
      }
}

std::size_t FuentesPotato::bytes_en_memoria() const {
  std::size_t n = 0;
  for (const auto& [ruta, d] : archivos_)
    n += d.size();
  return n;
}

ImFont* FuentesPotato::fuente(float tamano, bool negrita) const {
  const auto it = fuentes_.find({negrita, tamano});
  return it == fuentes_.end() ? nullptr : it->second;
}

}  // namespace zidivur::potato_ui
