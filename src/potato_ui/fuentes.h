// The native window's fonts. The toolkit's own font has no "…", no bold and few scripts, so the window
// bakes DejaVu Sans, regular and bold (found through fontconfig), for the code points its texts use, with a
// CJK font behind them when one is installed; the atlas is baked again when game names bring new code points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct ImFont;
struct ImFontAtlas;

namespace zidivur::potato_ui {

// A font face in a file (a collection holds several: `indice` chooses one).
struct ArchivoFuente {
  std::string ruta;
  int indice = 0;
};

// Any thread. The file of a family and style through fontconfig, only when fontconfig's match really is
// that family (its fallback would give some other font under the same name).
std::optional<ArchivoFuente> buscar_familia(std::string_view familia, bool negrita);
// Any thread. A font that draws Chinese: Noto Sans CJK SC when installed, else the first font for
// simplified Chinese that holds common Han characters; nothing when none does.
std::optional<ArchivoFuente> buscar_cjk();
// The Chinese system font that the window looks for when the language is "zh-CN": "msyh.ttc" in the "Fonts"
// folder of the Windows folder ($WINDIR, else "C:\Windows"), when that file can be read.
std::optional<ArchivoFuente> buscar_msyh();

// The code points a bake covers: printable ASCII always, then whatever the texts handed over use.
class Glifos {
 public:
  Glifos();
  // True when the text brought a code point not covered before (the atlas must be baked again).
  bool anadir(std::string_view texto);
  bool contiene(char32_t c) const;
  // True when a code point in use lies in the East Asian blocks (CJK, kana, Hangul, full-width forms),
  // which DejaVu Sans lacks and the fallback fonts hold.
  bool pide_respaldo() const;
  // Inclusive ranges, zero-terminated, as the toolkit takes them (code points past U+FFFF are left out:
  // the toolkit's characters are 16-bit).
  std::vector<std::uint16_t> rangos() const;

 private:
  std::vector<bool> usados_;
};

// Text sizes in points: regular small 12, button 14.5, body 15, heading 18; bold 12, 12.5, 16 and 17.
inline constexpr float tamanos_regular[] = {12.0f, 14.5f, 15.0f, 18.0f};
inline constexpr float tamanos_negrita[] = {12.0f, 12.5f, 16.0f, 17.0f};
inline constexpr float tamano_cuerpo = 15.0f;

struct ArchivosFuentes {
  ArchivoFuente regular, negrita;
  // Merged behind both, in order (msyh.ttc, then the CJK font), in the bakes whose characters need them.
  std::vector<ArchivoFuente> respaldo;
};
// The window's choice: DejaVu Sans and, for a Chinese language, msyh.ttc, then the CJK font. Nothing
// when DejaVu Sans is not installed (the toolkit's own font is used then).
std::optional<ArchivosFuentes> elegir_fuentes(std::string_view idioma);

// The baked fonts of one atlas: each size, regular and bold, with the fallbacks merged in.
class FuentesPotato {
 public:
  // Bakes into `atlas` (cleared first) at `escala` physical pixels per point; false when a file cannot be
  // read or the toolkit refuses it (the atlas then holds the toolkit's own font). Files are read once and
  // kept for the next bakes.
  bool hornear(ImFontAtlas& atlas, const ArchivosFuentes& archivos, const Glifos& glifos, float escala);
  // The font of that size and weight from the last bake (nothing before one, or for a size not baked).
  ImFont* fuente(float tamano, bool negrita) const;
  // The bytes of font files held in memory: the fallbacks (several MiB each) are read only by the first
  // bake whose characters need them.
  std::size_t bytes_en_memoria() const;

 private:
  const std::vector<unsigned char>* datos(const std::string& ruta);
  // Takes the files' bytes back from the atlas's font records once it has built (or failed): the glyphs
  // are in its texture by then, and the bytes are ours, never the atlas's to free or to copy.
  void soltar(ImFontAtlas& atlas) const;
  std::map<std::string, std::vector<unsigned char>> archivos_;
  std::map<std::pair<bool, float>, ImFont*> fuentes_;
  std::vector<std::uint16_t> rangos_;  // must outlive the atlas's fonts
};

}  // namespace zidivur::potato_ui
