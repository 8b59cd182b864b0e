// The input-device step on documents that carry the two lists the Linux probe never writes: keyboards and mice
// grouped by device and named, controllers by their ids and names; and the generic-name test.
#include <gtest/gtest.h>

#include "hw/deteccion.h"
#include "hw/entrada.h"

namespace zidivur::hw {
namespace {

Hw detectar(const json::Valor& miembros) {
  // A copy, because the argument is constant and the processor has to be added to it.
  json::Valor doc = miembros;
  // Without a processor name there would be no record, and each case would fail for a reason that
  // has nothing to do with input devices.
  doc["cpu"] = {{"nombre", "X"}};
  // Detection can ask this function for a power limit; one that answers nothing keeps the result
  // dependent on the document alone.
  const auto hw = detectar_hw_de(doc, 1, [] { return std::optional<std::uint32_t>(); });
  EXPECT_TRUE(hw);
  // A missing record has already failed the test above; an empty one lets the remaining cases run.
  return hw.value_or(Hw{});
}

// "padre" carries the USB ids that group the interfaces of one device, "clase" says keyboard or
// mouse, and "aparato" is the second name, used when "nombre" is generic.
json::Valor periferico(std::string padre, std::string clase, std::string nombre, std::string aparato = "") {
  return {{"padre", std::move(padre)}, {"clase", std::move(clase)}, {"nombre", std::move(nombre)}, {"aparato", std::move(aparato)}};
}

// The order of the arguments is not that of the members: "padre" comes last because it matters
// only when the id itself has no vendor and product. The three names are candidates, and a generic
// one is passed over for the next.
json::Valor mando(std::string id, std::string bus, std::string nombre_padre = "", std::string nombre = "",
                  std::string padre = "") {
  return {{"id", std::move(id)}, {"padre", std::move(padre)}, {"bus", std::move(bus)},
          {"nombre_padre", std::move(nombre_padre)}, {"nombre", std::move(nombre)}};
}

TEST(Entrada, NombresGenericos) {
  // A name is generic when it tells no particular device: "Gaming Mouse" is, "Razer Gaming Mouse"
  // is not. Case is ignored for accented letters too, and final dots and an id in braces do not
  // count. A brand or a number does not settle it alone: "Apple Keyboard" and "Bluetooth Mouse
  // M336" are generic, "Mouse 2" is not. With nothing left to read, as in "  ..", the answer is
  // also yes.
  const std::pair<const char*, bool> casos[] = {
      {"USB Optical Mouse", true},   {"2.4G Wireless Keyboard", true}, {"HID Keyboard Device", true},
      {"Logitech G502", false},      {"Mouse.", true},                 {"Gaming Mouse", true},
      {"Razer Gaming Mouse", false}, {"Teclado {4D36E96B}", true},     {"", true},
      {"  ..", true},                {"Apple Keyboard", true},         {"Apple Magic Keyboard", false},
      {"RATÓN ÓPTICO", true},        {"Teclado estándar", true},       {"Bluetooth Mouse M336", true},
      {"Puente USB", true},          {"Keyboards Mice", true},         {"Mouse 2", false},
  };
  for (const auto& [nombre, generico] : casos)
    EXPECT_EQ(es_nombre_generico(nombre), generico) << nombre;
}

TEST(Entrada, TecladosYRatones) {
  struct Caso {
    const char* caso;
    // The list as the probe document would carry it, under "perifericos".
    json::Valor perifericos;
    // Here and in "raton", the names joined with " + ", or empty when no device is left.
    const char* teclado;
    const char* raton;
  };
  // Entries with the same vendor and product are one device and give one name: the more specific,
  // or on a tie the one of interface MI_00. So the receiver C52B, seen as keyboard and mouse,
  // gives only "Logitech Keyboard". A generic name survives only with a known vendor, and "USB
  // Receiver" not even then. The brand goes in front unless the name has it. A word such as
  // "Teclado" in the name wins over the class. The names come out sorted and without repeats, so
  // K1000, last in the document, stands between Corsair and Logitech.
  const Caso casos[] = {
      {"un_receptor_con_dos_interfaces_genericas",
       {periferico(R"(USB\VID_046D&PID_C52B&MI_00\7&1a2b3c&0&0000)", "Keyboard", "HID Keyboard Device"),
        periferico(R"(USB\VID_046D&PID_C52B&MI_01&COL01\7&1a2b3c&0&0000)", "Mouse", "HID-compliant mouse")},
       "Logitech Keyboard", ""},
      {"igual_de_especificos_gana_mi_00",
       {periferico(R"(USB\VID_046D&PID_C547&MI_02\8&1)", "Mouse", "G Pro Wireless"),
        periferico(R"(USB\VID_046D&PID_C547&MI_00\8&2)", "Mouse", "G PRO X Superlight")},
       "", "Logitech G PRO X Superlight"},
      {"el_especifico_gana_al_generico",
       {periferico(R"(USB\VID_1532&PID_0084&MI_00\1)", "Mouse", "HID-compliant mouse"),
        periferico(R"(USB\VID_1532&PID_0084&MI_01\1)", "Mouse", "DeathAdder V2.")},
       "", "Razer DeathAdder V2"},
      {"un_receptor_generico_fuera_aunque_su_vendedor_este",
       {periferico(R"(USB\VID_046D&PID_C52B\1)", "Mouse", "USB Receiver")}, "", ""},
      {"vendedor_fuera_de_la_tabla", {periferico(R"(USB\VID_ABCD&PID_0001\1)", "Mouse", "USB Optical Mouse")}, "", ""},
      {"clase_que_no_es_raton_ni_teclado", {periferico(R"(USB\VID_046D&PID_0001\1)", "HIDClass", "USB Device")}, "", ""},
      {"el_aparato_cuando_el_nombre_es_generico",
       {periferico(R"(USB\VID_046D&PID_4074\1)", "Mouse", "HID-compliant mouse", "G305")}, "", "Logitech G305"},
      {"marcas_por_el_modelo",
       {periferico(R"(USB\VID_1B1C&PID_1B13\1)", "Keyboard", "K70 RGB"),
        periferico(R"(USB\VID_046D&PID_C31C\1)", "Keyboard", "K120"),
        periferico(R"(USB\VID_0001&PID_0001\1)", "Keyboard", "K1000"),
        periferico(R"(USB\VID_1038&PID_1836\1)", "Mouse", "Rival 3"),
        periferico(R"(USB\VID_0951&PID_16E1\1)", "Mouse", "Pulsefire Haste"),
        periferico(R"(USB\VID_046D&PID_B023\1)", "Mouse", "MX Master 3S"),
        periferico(R"(USB\VID_1532&PID_0084\1)", "Mouse", "Razer DeathAdder V2")},
       "Corsair K70 RGB + K1000 + Logitech K120",
       "HyperX Pulsefire Haste + Logitech MX Master 3S + Razer DeathAdder V2 + SteelSeries Rival 3"},
      {"dos_ratones_del_mismo_nombre_una_vez",
       {periferico(R"(USB\VID_046D&PID_C08B\1)", "Mouse", "G502 HERO"),
        periferico(R"(USB\VID_046D&PID_C08B\2)", "Mouse", "G502 HERO")},
       "", "Logitech G502 HERO"},
      {"la_palabra_manda_sobre_la_clase",
       {periferico(R"(USB\VID_3434&PID_0001\1)", "Mouse", "Keychron Teclado Q1"),
        periferico(R"(USB\VID_3434&PID_0002\1)", "Keyboard", "Keychron Mouse M3")},
       "Keychron Teclado Q1", "Keychron Mouse M3"},
      {"sin_ids_cada_padre_es_su_grupo",
       {periferico("ACPI_HID", "Keyboard", "Teclado estándar"), periferico("", "Keyboard", "Framework Laptop Keyboard")},
       "Framework Laptop Keyboard", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    // Both fields are checked in each case, so a device that lands in the wrong one fails twice:
    // once missing, once where it should not be.
    const auto hw = detectar({{"perifericos", c.perifericos}});
    EXPECT_EQ(hw.teclado, c.teclado);
    EXPECT_EQ(hw.raton, c.raton);
  }
}

TEST(Entrada, Mandos) {
  struct Caso {
    const char* caso;
    // The list under "mandos"; unlike keyboards and mice, the order of its entries is kept in the
    // result.
    json::Valor mandos;
    const char* nombres;
  };
  // The ids are read in both spellings, VID_054C and the Bluetooth VID&054C, so a DualSense
  // connected both ways appears once. A known id gives the name whatever the device says: 0B12 is
  // "Xbox Series X|S" although it calls itself "Xbox Controller". Otherwise the first name that is
  // not generic is taken, with the brand in front if it lacks it. With only generic names, a known
  // vendor gives "8BitDo (mando)" and an unknown one nothing. Without ids the name itself tells
  // repeats apart. The Steam Deck's own controller is left out.
  const Caso casos[] = {
      {"un_dualsense_visto_dos_veces",
       {mando(R"(HID\VID_054C&PID_0CE6&MI_03)", "DualSense Wireless Controller"),
        mando(R"(BTHENUM\VID&054C_PID&0CE6)", "Wireless Controller")},
       "Sony DualSense"},
      {"los_mandos_de_la_steam_deck_no",
       {mando(R"(USB\VID_28DE&PID_1205&MI_02)", "Steam Deck Controller"), mando(R"(USB\VID_045E&PID_0B12)", "Xbox Controller")},
       "Microsoft Xbox Series X|S"},
      {"solo_nombres_genericos_con_marca", {mando(R"(USB\VID_2DC8&PID_3106)", "HID-compliant game controller",
                                                  "HID-compliant game controller", "HID-compliant game controller")},
       "8BitDo (mando)"},
      {"solo_nombres_genericos_sin_marca", {mando(R"(USB\VID_ABCD&PID_3106)", "HID-compliant game controller",
                                                  "HID-compliant game controller", "HID-compliant game controller")},
       ""},
      {"la_marca_delante_si_falta",
       {mando(R"(USB\VID_046D&PID_C21F)", "Wireless Gamepad F710"), mando(R"(USB\VID_046D&PID_C218)", "Logitech Cordless RumblePad 2")},
       "Logitech Wireless Gamepad F710 + Logitech Cordless RumblePad 2"},
      {"candidatos_rechazados_y_el_siguiente",
       {mando(R"(USB\VID_0F0D&PID_00C1)", "USB Hub", "Controller", "Fighting Commander")}, "Hori Fighting Commander"},
      {"ids_del_padre", {mando("HID\\1", "", "", "", R"(USB\VID_057E&PID_2009)")}, "Nintendo Switch Pro"},
      {"sin_ids_por_su_nombre_y_una_vez",
       {mando("HID\\1", "Arcade Stick"), mando("HID\\2", "Arcade Stick"), mando("HID\\3", "gamepad")}, "Arcade Stick"},
      {"en_su_orden", {mando(R"(USB\VID_054C&PID_0CE6)", ""), mando(R"(USB\VID_045E&PID_028E)", "")},
       "Sony DualSense + Microsoft Xbox 360"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    // The document order stays: "Sony DualSense" comes before "Microsoft Xbox 360", which sorting
    // would reverse.
    EXPECT_EQ(detectar({{"mandos", c.mandos}}).mandos, c.nombres);
  }
}

}  // namespace
}  // namespace zidivur::hw
