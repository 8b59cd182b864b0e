// The contribution record and its pieces: fingerprints, the consent filter of the inventory, the hardware and
// network objects with their key order, play-session entries and the record's games.
#include "comunidad/ciclo/registro.h"

#include <gtest/gtest.h>

namespace zidivur::comunidad {
namespace {

// Keeps the object's own key order instead of sorting, so the tests below can compare order as
// well as content.
std::vector<std::string> claves(const json::Valor& o) {
  std::vector<std::string> r;
  for (const auto& [k, _] : o.items())
    r.push_back(k);
  return r;
}

// Sample machine with values in each consent group. The upload speed is left unset so a test can
// see how a missing measurement is sent, and red_fecha is 100 seconds after fecha so the two times
// can't be confused. The first monitor is the main one, the second is not.
hw::Hw inventario() {
  hw::Hw h;
  h.fecha = 1700000000;
  h.cpu_modelo = "AMD Ryzen 7 7800X3D";
  h.gpu_modelo = "AMD Radeon RX 7900 XTX";
  h.gpu_vram_gb = 24;
  h.ram_gb = 32;
  h.ram_tiempos = "30-36-36-76";
  h.pantalla = "2560x1440";
  h.pantalla_hz = 165;
  h.pantallas = "2560x1440@165 + 1920x1080@60";
  h.monitores = {{"DEL1", "Dell", "2560x1440", 165, true, 27, ""}, {"AOC2", "AOC", "1920x1080", 60, false, 24, ""}};
  h.teclado = "Teclado";
  h.raton = "Ratón";
  h.red_tipo = "Ethernet";
  h.red_enlace_mbps = 1000;
  h.red_bajada_mbps = 500.5f;
  h.red_ping_ms = 12.0f;
  h.red_fecha = 1700000100;
  h.pais = "ES";
  h.memoria_virtual_gb = 8;
  return h;
}

// Twelve bytes print as 24 hexadecimal characters, which is the length of the expected text.
TEST(HuellaFila, DoceBytesDeSha256DelTextoCompacto) {
  // SHA-256 of the two bytes "{}" begins 44136fa355b3678a1146ad16.
  EXPECT_EQ(huella_fila(json::Valor::object()), "44136fa355b3678a1146ad16");
  EXPECT_NE(huella_fila(json::Valor{{"a", 1}, {"b", 2}}), huella_fila(json::Valor{{"b", 2}, {"a", 1}}))
      << "the key order is part of the text";
}

TEST(FiltrarHw, CadaInterruptorQuitaSuGrupo) {
  const auto h = inventario();
  contribuir::Metricas todas;
  // The filter edits its argument in place, so every case starts from a fresh copy of h.
  auto igual = h;
  filtrar_hw_por_permisos(igual, todas);
  EXPECT_EQ(igual, h) << "every switch on: unchanged";

  contribuir::Metricas sin_hw;
  sin_hw.hardware = false;
  auto a = h;
  filtrar_hw_por_permisos(a, sin_hw);
  // A switched-off group is blanked to the values of an unfilled inventory, empty text or 0. The
  // checks after these make sure that screens, peripherals, network, country and the inventory's
  // date are left as they were.
  EXPECT_EQ(a.cpu_modelo, "");
  EXPECT_EQ(a.gpu_modelo, "");
  EXPECT_EQ(a.ram_gb, 0u);
  EXPECT_EQ(a.memoria_virtual_gb, 0);
  EXPECT_EQ(a.pantalla, "2560x1440");
  EXPECT_EQ(a.monitores, h.monitores);
  EXPECT_EQ(a.teclado, "Teclado");
  EXPECT_EQ(a.red_bajada_mbps, h.red_bajada_mbps);
  EXPECT_EQ(a.pais, "ES");
  EXPECT_EQ(a.fecha, h.fecha);

  auto b = h;
  // The hardware switch is still off from the case above, so this copy is filtered with two
  // switches off; only the network fields are checked.
  sin_hw.red = false;
  filtrar_hw_por_permisos(b, sin_hw);
  EXPECT_EQ(b.red_tipo, "");
  EXPECT_FALSE(b.red_bajada_mbps || b.red_subida_mbps || b.red_ping_ms);
  EXPECT_EQ(b.red_fecha, 0u);

  contribuir::Metricas resto;
  // Three switches share one case because their fields don't overlap; the processor check at the
  // end shows that hardware survives when its own switch is on.
  resto.pantallas = resto.perifericos = resto.pais = false;
  auto c = h;
  filtrar_hw_por_permisos(c, resto);
  EXPECT_TRUE(c.monitores.empty());
  EXPECT_EQ(c.pantalla_hz, 0u);
  EXPECT_EQ(c.pantallas, "");
  EXPECT_EQ(c.raton, "");
  EXPECT_EQ(c.pais, "");
  EXPECT_EQ(c.cpu_modelo, h.cpu_modelo);
}

TEST(ObjetosHw, ElOrdenDeClavesSeMueveComoLaUltimaAlHueco) {
  const auto o = objetos_hw(inventario(), 0);
  // Each removal puts the last key in the hole: "fecha" gets "gpu_subsys", and so on.
  const auto k = claves(o.hardware);
  // Stops the test before k[0] and k[1] would index past the end of a short list.
  ASSERT_GE(k.size(), 5u);
  // With the keys fecha, b, c, d, removing the first by this rule gives d, b, c: the last key
  // takes the free place and the rest stay. An ordinary erase would give b, c, d and so another
  // compact text and another fingerprint.
  EXPECT_EQ(k[0], "gpu_subsys");
  EXPECT_EQ(k[1], "cpu_marca");
  for (const char* fuera : {"fecha", "gpu_rebar", "ram_tiempos", "ram_mezclada", "red_fecha", "red_bajada_mbps",
                            "red_subida_mbps", "red_ping_ms", "pantallas", "pantalla", "pantalla_hz",
                            "pantalla_modelo", "pantalla_pulgadas", "pantalla_panel"})
    EXPECT_FALSE(o.hardware.contains(fuera)) << fuera;
  EXPECT_TRUE(o.hardware.contains("monitores"));
  // The complete row has 59 keys and the loop above names the 14 that must go, leaving 45. A field
  // added to the row makes this fail until the count is updated.
  EXPECT_EQ(k.size(), 59u - 14u);
  // The exact order, as a golden list: a change here changes every machine's fingerprint.
  std::vector<std::string> esperado = {"cpu_marca", "cpu_modelo", "cpu_nucleos", "cpu_hilos", "gpu_marca",
                                       "gpu_modelo", "gpu_vram_gb", "gpu_w", "gpus"};
  // Collects the nine expected keys in the order the object holds them and skips the others. The
  // comparison therefore fixes their relative order, not their exact positions.
  std::vector<std::string> en_objeto;
  for (const auto& x : k)
    if (std::find(esperado.begin(), esperado.end(), x) != esperado.end())
      en_objeto.push_back(x);
  EXPECT_EQ(en_objeto, esperado);
  ASSERT_TRUE(o.red);
  EXPECT_EQ(claves(*o.red), (std::vector<std::string>{"measured_at", "down_mbps", "up_mbps", "ping_ms"}));
  // The measurement time goes out as UTC text: 1700000000 is 22:13:20 on that day, and red_fecha
  // lies 100 seconds later, at 22:15:00.
  EXPECT_EQ((*o.red)["measured_at"], "2023-11-14T22:15:00Z");
  // An unset speed becomes null and its key stays, so the network object has the same four keys
  // whatever was measured.
  EXPECT_EQ((*o.red)["up_mbps"], nullptr);
  EXPECT_EQ(o.medida_red, 1700000100u);
  // The second argument is the time of the last measurement sent, and the new one must be strictly
  // later: equal times give no network object, one second less gives one.
  EXPECT_FALSE(objetos_hw(inventario(), 1700000100).red) << "a measurement already sent";
  EXPECT_TRUE(objetos_hw(inventario(), 1700000099).red);
}

TEST(ObjetosHw, LaHuellaNoVeEnlaceTipoDeRedMemoriaVirtualNiMonitoresSecundarios) {
  // The fingerprint of the unchanged sample is the reference; each variant below starts again from
  // inventario() so that its differences are the only ones.
  const auto base = objetos_hw(inventario(), 0).huella;
  auto otra = inventario();
  otra.red_enlace_mbps = 100;
  otra.red_tipo = "Wi-Fi";
  otra.memoria_virtual_gb = 16;
  otra.memoria_virtual_auto = true;
  // Index 1 is the secondary monitor. Renaming it and adding a third, also not main, must leave
  // the fingerprint alone, while a new refresh rate on index 0 changes it.
  otra.monitores[1].modelo = "Otro";
  otra.monitores.push_back({"X", "X", "800x600", 60, false, 10, ""});
  EXPECT_EQ(objetos_hw(otra, 0).huella, base);
  auto distinta = inventario();
  distinta.gpu_modelo = "NVIDIA GeForce RTX 4090";
  EXPECT_NE(objetos_hw(distinta, 0).huella, base);
  auto principal = inventario();
  principal.monitores[0].hz = 144;
  EXPECT_NE(objetos_hw(principal, 0).huella, base) << "the main monitor counts";
  // No monitor marked main: an empty list.
  const auto b = base_huella_hw(json::Valor{{"monitores", json::Valor::array({json::Valor{{"principal", false}}, 3})}});
  EXPECT_EQ(b["monitores"], json::Valor::array());
  // A value that isn't an object comes back unchanged.
  EXPECT_EQ(base_huella_hw(json::Valor(5)), json::Valor(5));
}

TEST(HwTocaEnviar, NuncaTreintaDiasOForzadoYCambiado) {
  contribuir::Ajustes a;
  EXPECT_TRUE(hw_toca_enviar(a, "h", 1000, false)) << "never sent";
  a.hw_enviado = 1000;
  a.hw_huella = "h";
  // 864000 is 10 days of 86400 seconds, well below the limit of 30, so the answer here depends on
  // the forced flag and on whether the fingerprint changed.
  const std::uint64_t diez_dias = 1000 + 864000;
  EXPECT_FALSE(hw_toca_enviar(a, "otra", diez_dias, false)) << "10 days, normal";
  EXPECT_TRUE(hw_toca_enviar(a, "otra", diez_dias, true)) << "10 days, forced, changed";
  EXPECT_FALSE(hw_toca_enviar(a, "h", diez_dias, true)) << "forced, unchanged";
  // 2592000 is 30 × 86400. The comparison is strict: at exactly that age nothing is sent, one
  // second later it is, even with the same fingerprint.
  EXPECT_FALSE(hw_toca_enviar(a, "h", 1000 + 2592000, false)) << "exactly 30 days";
  EXPECT_TRUE(hw_toca_enviar(a, "h", 1000 + 2592001, false));
  // Now is 10 and the stored time 1000, so the age counts as 0. Subtracting them as unsigned
  // numbers would wrap round to a huge age and look like more than 30 days.
  EXPECT_FALSE(hw_toca_enviar(a, "h", 10, false)) << "a stored time in the future counts as now";
}

// All 29 keys are present even though the row below fills few of them; what it lacks, such as
// upscaler, goes out as null.
TEST(FilaSesionEnvio, VeintinueveClavesEnOrden) {
  Partida p{"steam:620", 1700000000,
            json::Valor{{"juego", "Portal 2"}, {"launcher", "steam"}, {"whea", {{"n", 0}}}, {"fps_media", 143.5}}};
  const auto e = fila_sesion_envio(p);
  EXPECT_EQ(claves(e), (std::vector<std::string>{
                           "key",        "store",       "store_id",     "name",        "played_on",  "minutes",
                           "fps_avg",    "fps_median",  "fps_1low",     "stutters",    "whea",       "gpu_busy_pct",
                           "bottleneck", "ram_max_pct", "pagefile_max_pct", "vram_max_gb", "frame_generation",
                           "engine",     "quality",     "quality_avg",  "resolution",  "display_mode", "upscaler",
                           "render_scale", "fps_limit", "vsync",        "ray_tracing", "monitor",    "os"}));
  // The key joins the game's id and the start time with an @, so two sessions of one game get
  // different keys.
  EXPECT_EQ(e["key"], "steam:620@1700000000");
  EXPECT_EQ(e["name"], "Portal 2");
  EXPECT_EQ(e["whea"], (json::Valor{{"n", 0}}));
  EXPECT_EQ(e["fps_avg"], 143.5);
  EXPECT_EQ(e["upscaler"], nullptr);
  EXPECT_EQ(fila_sesion_envio({"x", 5, json::Valor(3)})["name"], nullptr) << "a row that is not an object";
}

TEST(ConstruirContribucion, RegistroDeOro) {
  Fijos f;
  f.id = "0c6f8f0e-1b2a-4c3d-8e4f-5a6b7c8d9e0f";
  f.creado = "2026-12-19T10:00:00Z";
  f.instalacion = "00112233445566778899aabbccddeeff";
  f.maquina = "m";
  f.version = "26.11.0-beta.6";
  f.marcas = {fila_marca("Herramienta", "steam", "7", false)};
  // Rows built here share name, store and store id, which is why everything from the three lists
  // ends up in a single game of the record. The extra pairs are appended after the common ones.
  const auto fila = [](const char* juego, std::vector<std::pair<const char*, std::string>> resto) {
    json::Valor r{{"juego", juego}, {"launcher", "steam"}, {"id_tienda", "1"}};
    for (auto& [k, v] : resto)
      r[k] = v;
    return r;
  };
  // The tipo decides where each row goes: none means save_paths, config means config_paths,
  // registro means registry_keys and quitada means removed_paths. Origins are translated on the
  // way, observada to observed and proceso to process, but a config row becomes candidate even
  // though its origen is manual.
  const std::vector<json::Valor> a = {
      fila("Juego", {{"plantilla", "<home>/a"}, {"origen", "manual"}}),
      fila("Juego", {{"plantilla", "<home>/b"}, {"origen", "observada"}}),
      fila("Juego", {{"plantilla", "<home>/c"}, {"origen", "manual"}, {"tipo", "config"}}),
      fila("Juego", {{"plantilla", "HKCU\\Software\\J"}, {"origen", "proceso"}, {"tipo", "registro"}}),
      fila("Juego", {{"plantilla", "<home>/d"}, {"origen", "not_copied"}, {"tipo", "quitada"}, {"clase", "save"}}),
  };
  // Two state rows for the same game, one with en_bd and one without it, must give a single
  // no_save_path report.
  const std::vector<json::Valor> b = {fila("Juego", {{"en_bd", ""}, {"estado", "sin_ruta_conocida"}}),
                                      fila("Juego", {{"estado", "sin_ruta_conocida"}})};
  json::Valor c0 = fila("Juego", {{"install_dir", "Juego"}, {"main_exe", "juego.exe"}});
  c0["exes"] = json::Valor::array({"juego.exe"});
  const auto r = construir_contribucion(f, a, b, {c0}, {});
  const auto esperado = json::parsear(R"({"format":"corvalen.contribution","v":2,
    "id":"0c6f8f0e-1b2a-4c3d-8e4f-5a6b7c8d9e0f","created_at":"2026-12-19T10:00:00Z",
    "installation":"00112233445566778899aabbccddeeff","machine":"m",
    "app":{"version":"26.11.0-beta.6","channel":"beta","os":"linux"},"hardware":null,"network":null,
    "games":[{"name":"Juego","store":"steam","store_id":"1",
              "save_paths":[{"template":"<home>/a","origin":"manual"},{"template":"<home>/b","origin":"observed"}],
              "reports":["no_save_path"],"install_dir":"Juego","main_exe":"juego.exe","exes":["juego.exe"],
              "config_paths":[{"template":"<home>/c","origin":"candidate"}],
              "registry_keys":[{"key":"HKCU\\Software\\J","origin":"process"}],
              "removed_paths":[{"kind":"save","template":"<home>/d","how":"not_copied"}]},
             {"name":"Herramienta","store":"steam","store_id":"7","save_paths":[],"reports":["marked_not_game"]}],
    "sessions":[],"benchmarks":[],"benchlabs":[],"aimqor":[]})");
  ASSERT_TRUE(esperado);
  // Comparing the compact texts makes the key order count as well as the values.
  EXPECT_EQ(json::compacto(r), json::compacto(*esperado));
  // The channel follows from the version text: the beta suffix above gave beta, and the plain
  // number gives stable.
  f.version = "26.11.0";
  f.marcas.clear();
  const auto vacio = construir_contribucion(f, {}, {}, {}, {});
  EXPECT_EQ(vacio["app"]["channel"], "stable");
  // With nothing to report the lists are empty arrays, not null or missing.
  EXPECT_EQ(vacio["games"], json::Valor::array());
  EXPECT_EQ(vacio["sessions"], json::Valor::array());
}

}  // namespace
}  // namespace zidivur::comunidad
