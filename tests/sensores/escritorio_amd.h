// The AMD desktop of datos/escritorio-amd with the sensor service of its Ryzen answering beside it: what the
// service says, and the first sample the machine gives with it, before any battery is known. Processor load
// and processor power need a second sample.
#pragma once

#include <string_view>

namespace zidivur::prueba {

// The service's reply to "leer".
inline constexpr std::string_view respuesta_ryzen =
    R"({"version":11,"pawnio":true,"bloqueado":null,"cpu":{"marca":"AMD","temp":71.5,"temps":[61.5],"vatios":null,)"
    R"("nucleos":[],"ram":null,"vcore":1.25,"vid":null,"amperios":null,"vrm_temp":null,"soc_v":1.1,"misc_v":null,)"
    R"("vddp":null,"vddg_iod":null,"vddg_ccd":null,"fclk":2000.0,"uclk":null,"mclk":null,)"
    R"("ppt":{"valor":71.0,"limite":142.0},"tdc":{"valor":60.0,"limite":80.0},"edc":{"valor":90.0,"limite":120.0},)"
    R"("pl1":null,"pl2":null,"tjmax":null},"ram_temps":[],"placa":null,"diagnostico":null})";

// The sample's 36 keys in their order, as the page receives them.
inline constexpr std::string_view muestra_escritorio_amd =
    R"({"fps":null,"frametime_ms":null,"cpu_uso":null,"cpu_mhz":4651,"gpu_uso":37.0,"gpu_mhz":2500,)"
    R"("gpu_mem_mhz":2500,"gpu_temp":52.0,"gpu_ventilador":1450,"gpu_consumo":60.56338,"vram_gb":2.0,)"
    R"("vram_total_gb":24.0,"ram_gb":7.8,"ram_total_gb":15.6,"cpu_temp":65.25,"cpu_consumo_w":null,)"
    R"("ram_temp":43.25,"gpu_hotspot":61.0,"gpu_vram_temp":58.0,"gpu_consumo_w":215.0,"cpu_vcore":1.25,)"
    R"("cpu_ventilador":null,"placa_vrm":null,"placa_chipset":null,"placa_sistema":null,"placa_bomba":null,)"
    R"("cpu_ppt":50.0,"cpu_tdc":75.0,"cpu_edc":75.0,"cpu_soc_v":1.1,"cpu_fclk":2000,"programas":["ryzen_smu"],)"
    R"("fuentes":{"cpu_edc":"ryzen_smu","cpu_fclk":"ryzen_smu","cpu_ppt":"ryzen_smu","cpu_soc_v":"ryzen_smu",)"
    R"("cpu_tdc":"ryzen_smu","cpu_temp":"Linux","cpu_vcore":"ryzen_smu","gpu_consumo_w":"Linux",)"
    R"("gpu_hotspot":"Linux","gpu_mhz":"Linux","gpu_temp":"Linux","gpu_ventilador":"Linux",)"
    R"("gpu_vram_temp":"Linux","ram_temp":"Linux"},"alerta_conector":null,"baterias":[],"bateria_equipo":null})";

}  // namespace zidivur::prueba
