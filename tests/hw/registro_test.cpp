// The record's two JSON forms, the strict reader's refusals, the slot with "hw.json" and "paneles.json".
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../nucleo/temporal.h"
#include "hw/hw.h"
#include "maquina.h"
#include "nucleo/archivos.h"
#include "nucleo/disco.h"

namespace zidivur::hw {
namespace {

namespace fs = std::filesystem;
using prueba::Maquina;

// The slot is the process's: every test starts with it empty again.
class ConSlot : public testing::Test {
 protected:
  // A record left in the slot would be returned without looking at the disk, hiding the files this
  // test prepares.
  void SetUp() override { *slot_hw().tomar() = std::nullopt; }
  void TearDown() override { *slot_hw().tomar() = std::nullopt; }
};

// The first monitor is the main one and both panels are empty, so a panel seen later was put there
// by the test.
Hw con_monitores() {
  Hw h;
  h.cpu_modelo = "AMD Ryzen 9 7950X3D";
  h.monitores = {{"DELA1F4", "DELL S2721DGF", "2560x1440", 165, true, 27.0, ""},
                 {"GSM5B7F", "LG ULTRAGEAR", "1920x1080", 144, false, 24.0, ""}};
  return h;
}

TEST(Registro, UnSoloCampoDaLos59EnSuOrdenConNulos) {
  const auto r = leer_hw(R"({"cpu_modelo": "Ryzen"})");
  ASSERT_TRUE(r) << r.error();
  Hw esperado;
  esperado.cpu_modelo = "Ryzen";
  // Keys missing from the text keep the default values of `Hw`.
  EXPECT_EQ(*r, esperado);
  const auto v = json::parsear(texto_compacto(*r));
  ASSERT_TRUE(v);
  // Absent optionals are written as null, not left out, so the count is the same for any record.
  // Adding a field to the record means changing this number.
  EXPECT_EQ(v->size(), 59u);
  std::vector<std::string> nulos;
  for (const auto& [k, valor] : v->items())
    if (valor.is_null())
      nulos.push_back(k);
  // Just the optionals come out as null; an unset plain field is written as 0, an empty text or an
  // empty list.
  EXPECT_EQ(nulos, (std::vector<std::string>{"gpu_w", "gpu_rebar", "ram_cl", "red_bajada_mbps", "red_subida_mbps",
                                             "red_ping_ms"}));
  // The parsed value keeps the order of the text, so its first and last keys show the order of
  // writing.
  EXPECT_EQ(v->begin().key(), "fecha");
  EXPECT_EQ((--v->end()).key(), "gpu_subsys");
}

TEST(Registro, FormasCompactaEIndentada) {
  Hw h;
  // A float is written with its own shortest digits, 15.6, not with the longer ones it has once
  // widened to double.
  h.gpu_vram_gb = 15.6f;
  // JSON has no NaN or infinity, so both become null, in a plain field like this one as well as in
  // an optional.
  h.memoria_virtual_gb = std::numeric_limits<float>::quiet_NaN();
  h.red_ping_ms = std::numeric_limits<float>::infinity();
  h.pantalla_pulgadas = 27.5;
  h.discos = {{"NVMe", "Samsung 990 PRO", 2000}};
  const auto compacto = texto_compacto(h);
  EXPECT_EQ(compacto.find('\n'), std::string::npos);
  EXPECT_EQ(compacto.find(": "), std::string::npos);
  EXPECT_NE(compacto.find(R"("gpu_vram_gb":15.6,)"), std::string::npos);
  EXPECT_NE(compacto.find(R"("memoria_virtual_gb":null,)"), std::string::npos);
  EXPECT_NE(compacto.find(R"("red_ping_ms":null,)"), std::string::npos);
  EXPECT_NE(compacto.find(R"("discos":[{"tipo":"NVMe","modelo":"Samsung 990 PRO","gb":2000}])"), std::string::npos);
  const auto indentado = texto_indentado(h);
  EXPECT_TRUE(indentado.starts_with("{\n  \"fecha\": 0,\n  \"cpu_marca\": \"\",\n"));
  EXPECT_NE(indentado.find("\n  \"monitores\": [],\n"), std::string::npos);
  EXPECT_NE(indentado.find("\n    {\n      \"tipo\": \"NVMe\",\n"), std::string::npos);
  // Written and read back: the same record (a non-finite float reads back as absent or refuses).
  h.memoria_virtual_gb = 1.5f;
  h.red_ping_ms = 12.25f;
  // The non-finite values had to be replaced first: they do not survive as null, and a NaN never
  // equals itself, so the comparison would fail.
  const auto vuelta = leer_hw(texto_indentado(h));
  ASSERT_TRUE(vuelta) << vuelta.error();
  EXPECT_EQ(*vuelta, h);
}

TEST(Registro, ClaveDesconocidaSeIgnoraYSePierdeAlEscribir) {
  const auto r = leer_hw(R"({"cpu_modelo":"X","futuro":{"a":[1,2]}})");
  ASSERT_TRUE(r);
  EXPECT_EQ(texto_compacto(*r).find("futuro"), std::string::npos);
}

struct Rechazo {
  const char* caso;
  std::string texto;
};

class RegistroRechaza : public testing::TestWithParam<Rechazo> {};

// One bad member refuses the whole text; the reader does not hand back the members that were good.
TEST_P(RegistroRechaza, SinResultadoParcial) {
  const auto r = leer_hw(GetParam().texto);
  EXPECT_FALSE(r) << GetParam().texto;
}

// The numeric cases sit just past a type's range: 4294967296 is 2^32 and 18446744073709551616 is
// 2^64. 1e39 fits a double but not a float, and 1e400 fits neither. The oversized text is well
// formed: its `so` value alone fills the limit and the nine characters around it go over.
INSTANTIATE_TEST_SUITE_P(
    Tabla, RegistroRechaza,
    testing::Values(Rechazo{"nucleos_negativo", R"({"cpu_nucleos":-1})"}, Rechazo{"nucleos_decimal", R"({"cpu_nucleos":1.5})"},
                    Rechazo{"nucleos_fuera_de_32_bits", R"({"cpu_nucleos":4294967296})"},
                    Rechazo{"fecha_fuera_de_64_bits", R"({"fecha":18446744073709551616})"},
                    Rechazo{"so_nulo", R"({"so":null})"}, Rechazo{"clave_repetida", R"({"so":"a","so":"b"})"},
                    Rechazo{"clave_repetida_en_un_disco", R"({"discos":[{"gb":1,"gb":2}]})"},
                    Rechazo{"texto_tras_el_objeto", R"({"so":"a"} x)"}, Rechazo{"dos_objetos", R"({} {})"},
                    Rechazo{"no_es_objeto", R"(["so"])"}, Rechazo{"vacio", ""}, Rechazo{"bool_como_numero", R"({"fecha":true})"},
                    Rechazo{"numero_como_texto", R"({"so":3})"}, Rechazo{"float_fuera_de_rango", R"({"gpu_vram_gb":1e39})"},
                    Rechazo{"opcional_float_fuera_de_rango", R"({"red_ping_ms":-1e39})"},
                    Rechazo{"doble_fuera_de_rango", R"({"monitores":[{"pulgadas":1e400}]})"},
                    Rechazo{"discos_no_lista", R"({"discos":{}})"}, Rechazo{"disco_no_objeto", R"({"discos":[1]})"},
                    Rechazo{"disco_gb_negativo", R"({"discos":[{"gb":-1}]})"},
                    Rechazo{"opcional_de_otro_tipo", R"({"gpu_rebar":"si"})"},
                    Rechazo{"gpu_w_negativo", R"({"gpu_w":-5})"}, Rechazo{"anidado_de_mas", std::string(20, '[') + std::string(20, ']')},
                    Rechazo{"demasiado_grande", "{\"so\":\"" + std::string(tamano_maximo_hw, 'a') + "\"}"}),
    [](const auto& i) { return std::string(i.param.caso); });

TEST(Registro, NuloEnLosOpcionalesEsAusente) {
  // Spaces around the object are accepted, unlike other text after it.
  const auto r = leer_hw(R"( {"gpu_w":null,"gpu_rebar":false,"ram_cl":null,"red_bajada_mbps":99.5} )");
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(r->gpu_w);
  // An empty optional does not equal false, so this tells a stored "no" from an unknown value.
  EXPECT_EQ(r->gpu_rebar, false);
  EXPECT_EQ(r->red_bajada_mbps, 99.5f);
}

TEST(Registro, AplicarPaneles) {
  auto h = con_monitores();
  // An old value, to show that a monitor without an entry loses its panel instead of keeping it.
  h.monitores[1].panel = "VA";
  // "OTRO" belongs to no monitor and is ignored.
  aplicar_paneles(h, {{"DELA1F4", "OLED"}, {"OTRO", "IPS"}});
  EXPECT_EQ(h.monitores[0].panel, "OLED");
  EXPECT_EQ(h.monitores[1].panel, "");  // replaced either way
  // The main monitor's panel is copied to the record's own field.
  EXPECT_EQ(h.pantalla_panel, "OLED");
  aplicar_paneles(h, {{"dela1f4", "TN"}});  // the code is matched exactly
  EXPECT_EQ(h.monitores[0].panel, "");
  EXPECT_EQ(h.pantalla_panel, "");
  // Two main monitors: the first in list order.
  h.monitores[1].principal = true;
  aplicar_paneles(h, {{"DELA1F4", "IPS"}, {"GSM5B7F", "VA"}});
  // Both monitors are main and both have a panel; the first one's is copied.
  EXPECT_EQ(h.pantalla_panel, "IPS");
  h.monitores[0].principal = h.monitores[1].principal = false;
  aplicar_paneles(h, {{"DELA1F4", "IPS"}});
  // The first monitor still gets its IPS, but with no main monitor there is nothing to copy.
  EXPECT_EQ(h.pantalla_panel, "");
}

using HwGuardado = ConSlot;

TEST_F(HwGuardado, SinArchivoNadaYElSlotSigueVacio) {
  Maquina m;
  EXPECT_FALSE(hw_guardado());
  // A missing file leaves no mark in the slot, so a file written later is still found.
  EXPECT_FALSE(*slot_hw().tomar());
}

TEST_F(HwGuardado, LeeElArchivoUnaVezYLoGuardaEnElSlot) {
  Maquina m;
  fs::create_directories(m.datos());
  prueba::escribir(m.datos() / "hw.json", texto_indentado(con_monitores()));
  EXPECT_EQ(hw_guardado(), con_monitores());
  // With the file gone, a second reading from disk would find nothing.
  fs::remove(m.datos() / "hw.json");
  EXPECT_EQ(hw_guardado(), con_monitores());  // from the slot now
}

TEST_F(HwGuardado, UnArchivoDanadoSeApartaConSusBytes) {
  Maquina m;
  fs::create_directories(m.datos());
  // The speed is valid but the core count is not. The reader does not rescue the speed, which
  // survives only in the copy set aside.
  const std::string danado = R"({"cpu_nucleos": -1, "red_bajada_mbps": 480.5})";
  prueba::escribir(m.datos() / "hw.json", danado);
  EXPECT_FALSE(hw_guardado());
  EXPECT_FALSE(fs::exists(m.datos() / "hw.json"));
  EXPECT_EQ(prueba::leer(m.datos() / "hw.json.dañado"), danado);
  // The damaged file has been moved away, so this call finds none and also gives nothing.
  EXPECT_FALSE(hw_guardado());
  EXPECT_TRUE(escribir_hw_json(con_monitores()));
  EXPECT_EQ(hw_guardado(), con_monitores());
  // Saving a new record leaves the copy set aside as it was.
  EXPECT_EQ(prueba::leer(m.datos() / "hw.json.dañado"), danado);
}

TEST_F(HwGuardado, EscribeLaFormaIndentada) {
  Maquina m;
  // Nothing has created the data folder yet, since `Maquina` makes just its parent, so the write
  // has to create it.
  ASSERT_TRUE(escribir_hw_json(con_monitores()));
  EXPECT_EQ(prueba::leer(m.datos() / "hw.json"), texto_indentado(con_monitores()));
}

TEST(Paneles, LeerYModificar) {
  Maquina m;
  EXPECT_TRUE(leer_paneles().empty());
  // The function edits the map in place, and its result says whether to write it. The folder does
  // not exist yet here either.
  ASSERT_TRUE(modificar_paneles([](Paneles& p) {
    p["DELA1F4"] = "OLED";
    p["GSM5B7F"] = "IPS";
    return true;
  }));
  EXPECT_EQ(leer_paneles(), (Paneles{{"DELA1F4", "OLED"}, {"GSM5B7F", "IPS"}}));
  // Unlike "hw.json", this file is written in the compact form.
  EXPECT_EQ(prueba::leer(m.datos() / "paneles.json"), R"({"DELA1F4":"OLED","GSM5B7F":"IPS"})");
  // Nothing to change: nothing written.
  fs::remove(m.datos() / "paneles.json");
  // The file was removed first, so any write would bring it back. Having nothing to change still
  // counts as success.
  ASSERT_TRUE(modificar_paneles([](Paneles&) { return false; }));
  EXPECT_FALSE(fs::exists(m.datos() / "paneles.json"));
}

TEST(Paneles, UnArchivoQueNoEsUnObjetoDeTextosSeAparta) {
  // A value that is not a text, a list, a repeated key and a cut-off object. Each gets a new
  // machine, so a copy set aside in one pass cannot satisfy the next.
  for (const std::string malo : {R"({"DELA1F4": 3})", R"(["OLED"])", R"({"a":"b","a":"c"})", "{"}) {
    Maquina m;
    fs::create_directories(m.datos());
    prueba::escribir(m.datos() / "paneles.json", malo);
    EXPECT_TRUE(leer_paneles().empty()) << malo;
    EXPECT_EQ(prueba::leer(m.datos() / "paneles.json.dañado"), malo);
  }
}

TEST(Paneles, UnaEscrituraQueFallaFalla) {
  Maquina m;
  fs::create_directories(m.datos());
  prueba::escribir(m.datos() / "paneles.json", R"({"A":"IPS"})");
  disco::instalar_decorador({.averias = {{disco::Llamada::escribir, 1, ENOSPC}}});
  const auto r = modificar_paneles([](Paneles& p) {
    p["B"] = "VA";
    return true;
  });
  // Removed before the assertions, because a failed ASSERT leaves the test at once and the
  // decorator would stay installed.
  disco::quitar_decorador();
  ASSERT_FALSE(r);
  // The error is compared word for word, so changing the message means changing this line.
  EXPECT_EQ(r.error(), "No se pudieron guardar los cambios en el disco.");
  // The old content is whole, without "B": a failed write does not touch the file in use.
  EXPECT_EQ(prueba::leer(m.datos() / "paneles.json"), R"({"A":"IPS"})");
  // No half-written temporary file stays behind in the folder.
  EXPECT_EQ(prueba::nombres_en(m.datos()), (std::vector<std::string>{"paneles.json"}));
}

}  // namespace
}  // namespace zidivur::hw
