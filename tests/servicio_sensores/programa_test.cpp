// The program's installation and removal with its fixed places moved into a folder of the test's own and its
// programs recorded instead of run.
#include "servicio-sensores/programa.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "../nucleo/temporal.h"

namespace zidivur::servicio_sensores {
namespace {

namespace fs = std::filesystem;

// The texts are compared whole, so a change of a default path, an option or even a blank line in
// the units has to be repeated here. A default Sistema holds the real places, which is why the
// expected text can name them literally.
TEST(Unidades, LasUnidadesYElArchivoDeModulosLetraPorLetra) {
  const Sistema s;
  EXPECT_EQ(texto_unidad_socket(s),
            "[Unit]\n"
            "Description=Sensores de Corvalen ZidiVur (enchufe)\n"
            "\n"
            "[Socket]\n"
            "ListenStream=/run/corvalen-sensores.sock\n"
            "SocketMode=0666\n"
            "\n"
            "[Install]\n"
            "WantedBy=sockets.target\n");
  EXPECT_EQ(texto_unidad_servicio(s),
            "[Unit]\n"
            "Description=Sensores de Corvalen ZidiVur (solo lee la RAM y el procesador)\n"
            "Requires=corvalen-sensores.socket\n"
            "\n"
            "[Service]\n"
            "ExecStart=/usr/local/libexec/corvalen/corvalen-sensores --servicio\n"
            "PrivateNetwork=yes\n"
            "RestrictAddressFamilies=AF_UNIX\n"
            "ProtectHome=yes\n"
            "ProtectSystem=strict\n"
            "PrivateTmp=yes\n"
            "NoNewPrivileges=yes\n"
            "ProtectControlGroups=yes\n"
            "ProtectKernelLogs=yes\n"
            "ProtectKernelModules=yes\n"
            "ProtectClock=yes\n"
            "ProtectHostname=yes\n"
            "RestrictNamespaces=yes\n"
            "RestrictRealtime=yes\n"
            "LockPersonality=yes\n"
            "MemoryDenyWriteExecute=yes\n"
            "SystemCallArchitectures=native\n"
            "CapabilityBoundingSet=\n");
  EXPECT_EQ(texto_modulos.size(), 60u);
  EXPECT_EQ(texto_modulos, "# Corvalen ZidiVur: sensores avanzados (solo lee)\nryzen_smu\n");
}

// A machine in a folder: the program in place, the unit and module folders, the kernel's release and, when
// asked, dnf. Its programs are recorded; modprobe "loads" the driver by making its "smn" file.
class Maquina {
 public:
  // What each recorded program answers, true standing for a successful run. The defaults describe
  // a machine where everything works, so a case names only what fails.
  struct Programas {
    bool dnf = true;
    bool modprobe = true;
    // Kept apart from modprobe so that a run can report success and still leave no driver behind.
    bool modprobe_carga = true;
    bool enable = true;
    bool akmods = true;
  };

  // The functions stored in s capture this and read cpu and programas when they are called, so a
  // test may change both after construction. For the same reason a Maquina must stay where it was
  // built: a copy's functions would still point at the first one.
  Maquina() {
    // The usr/bin folder starts empty, so dnf is absent until con_dnf is called.
    for (const auto* c : {"usr/local/libexec/corvalen", "etc/systemd/system", "etc/modules-load.d",
                          "sys/kernel", "usr/bin", "proc/sys/kernel", "ajeno"})
      fs::create_directories(raiz.ruta() / c);
    escribir("usr/local/libexec/corvalen/corvalen-sensores", "programa");
    // The release ends in a newline, as the kernel gives it, but the akmods order expected below
    // has none, so the code that reads it must drop it.
    escribir("proc/sys/kernel/osrelease", "6.11.4-301.fc41.x86_64\n");
    const auto en = [&](const char* p) { return raiz.ruta() / p; };
    s.carpeta_programa = en("usr/local/libexec/corvalen");
    s.programa = en("usr/local/libexec/corvalen/corvalen-sensores");
    s.unidad_socket = en("etc/systemd/system/corvalen-sensores.socket");
    s.unidad_servicio = en("etc/systemd/system/corvalen-sensores.service");
    s.archivo_modulos = en("etc/modules-load.d/corvalen-ryzen_smu.conf");
    s.carpeta_driver = en("sys/kernel/ryzen_smu_drv");
    s.systemctl = en("usr/bin/systemctl");
    s.dnf = en("usr/bin/dnf");
    s.akmods = en("usr/bin/akmods");
    s.modprobe = en("usr/bin/modprobe");
    s.version_kernel = en("proc/sys/kernel/osrelease");
    // The root folder is root's on every system.
    s.proc_propio = "/";
    s.procesador = [this] { return cpu; };
    s.ejecutar = [this](const std::vector<std::string>& a) {
      std::string orden;
      // The order is stored as one line without the temporary root: the root plus "/usr/bin/dnf",
      // then "install", becomes "/usr/bin/dnf install".
      for (const auto& x : a)
        orden += (orden.empty() ? "" : " ") + sin_raiz(x);
      // Recorded before the answer is chosen, so a program that fails still appears in the list.
      ordenes.push_back(orden);
      if (a[0] == s.dnf.string())
        return programas.dnf;
      if (a[0] == s.akmods.string())
        return programas.akmods;
      if (a[0] == s.modprobe.string()) {
        if (programas.modprobe_carga) {
          fs::create_directories(s.carpeta_driver);
          escribir("sys/kernel/ryzen_smu_drv/smn", "");
        }
        return programas.modprobe;
      }
      // What remains is systemctl. Only its "enable" can be made to fail; daemon-reload, stop and
      // disable succeed. The size is checked first because a[1] does not exist in an order of one
      // word.
      return a.size() < 2 || a[1] != "enable" || programas.enable;
    };
  }

  // Replaces the whole file but creates no folders, so the parent must already exist.
  void escribir(const char* ruta, std::string_view texto) {
    std::ofstream(raiz.ruta() / ruta, std::ios::binary) << texto;
  }
  // The content is never run, since ejecutar only records; the file's presence is what counts.
  void con_dnf() { escribir("usr/bin/dnf", "#!/bin/sh\n"); }
  void con_driver() {
    fs::create_directories(s.carpeta_driver);
    escribir("sys/kernel/ryzen_smu_drv/smn", "");
  }
  // Not root: the owner of "/proc/self" is someone else.
  void sin_root() {
    s.proc_propio = raiz.ruta() / "ajeno";
    // When the tests run as root the folder would belong to root and the check would pass, so it
    // is handed to another user. Otherwise it already belongs to the ordinary user running the
    // tests.
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(s.proc_propio.c_str(), 65534, 65534), 0);
    }
  }
  // Only a leading root is removed; words such as "install" come back unchanged.
  std::string sin_raiz(std::string t) const {
    const auto r = raiz.ruta().string();
    if (t.starts_with(r))
      t.erase(0, r.size());
    return t;
  }
  // The files below the root, their paths without it.
  std::vector<std::string> archivos() const {
    std::vector<std::string> r;
    for (const auto& e : fs::recursive_directory_iterator(raiz.ruta()))
      if (!e.is_directory())
        r.push_back(sin_raiz(e.path().string()));
    // Directory iteration has no fixed order, so the list is sorted to be comparable.
    std::sort(r.begin(), r.end());
    return r;
  }

  prueba::CarpetaTemporal raiz;
  Sistema s;
  // An AMD family that needs the driver, so tests that leave cpu alone call con_driver to get past
  // that step without dnf.
  Procesador cpu{"AuthenticAMD", 0x19, 0x21};
  Programas programas;
  std::vector<std::string> ordenes;
};

// The reload comes first so that systemd knows the units just written. Stopping the service ends a
// process of an earlier installation, and the socket starts the new program at the next
// connection.
const std::vector<std::string> ordenes_unidades = {
    "/usr/bin/systemctl daemon-reload", "/usr/bin/systemctl stop corvalen-sensores.service",
    "/usr/bin/systemctl enable --now corvalen-sensores.socket"};

// The first list is taken by value, so the shared constants passed in are not altered.
std::vector<std::string> con(std::vector<std::string> antes, const std::vector<std::string>& despues) {
  antes.insert(antes.end(), despues.begin(), despues.end());
  return antes;
}

TEST(Instalar, CadaCasoConSusProgramasYSusArchivos) {
  const std::vector<std::string> driver = {"/usr/bin/dnf install -y akmod-ryzen_smu",
                                           "/usr/bin/akmods --kernels 6.11.4-301.fc41.x86_64",
                                           "/usr/bin/modprobe ryzen_smu"};
  const std::vector<std::string> base = {"/proc/sys/kernel/osrelease", "/usr/local/libexec/corvalen/corvalen-sensores"};
  const std::vector<std::string> unidades = {"/etc/systemd/system/corvalen-sensores.service",
                                             "/etc/systemd/system/corvalen-sensores.socket"};
  const std::string modulos = "/etc/modules-load.d/corvalen-ryzen_smu.conf";
  const std::string smn = "/sys/kernel/ryzen_smu_drv/smn";
  // Status 0 is success, 4 means the needed driver could not be had, and 5 means the units could
  // not be put to work. With 4 neither units nor module file may be left; with a failed enable the
  // units stay.
  struct Caso {
    std::string nombre;
    Procesador cpu;
    bool driver_cargado, dnf;
    Maquina::Programas programas;
    int estado;
    std::vector<std::string> ordenes;
    std::vector<std::string> archivos;  // besides the program and the release file
  };
  // Families 0x17, 0x19 and 0x1A go through the driver, while Intel and 0x16 skip it and get no
  // module file. The result of akmods is ignored because modprobe decides, and modprobe's success
  // alone is not enough: without the smn file the status is still 4.
  const Caso casos[] = {
      {"Intel: ni driver ni módulos, aun con dnf", {"GenuineIntel", 6, 0x97}, false, true, {}, 0, ordenes_unidades,
       {"/usr/bin/dnf", unidades[0], unidades[1]}},
      {"AMD 16h: como Intel", {"AuthenticAMD", 0x16, 0}, false, false, {}, 0, ordenes_unidades, unidades},
      {"AMD con el driver cargado", {"AuthenticAMD", 0x19, 0x21}, true, false, {}, 0, ordenes_unidades,
       {modulos, smn, unidades[0], unidades[1]}},
      {"AMD sin dnf", {"AuthenticAMD", 0x19, 0x21}, false, false, {}, 4, {}, {}},
      {"dnf falla", {"AuthenticAMD", 0x17, 0x71}, false, true, {.dnf = false}, 4, {driver[0]}, {"/usr/bin/dnf"}},
      {"driver instalado y cargado", {"AuthenticAMD", 0x1A, 0x44}, false, true, {}, 0, con(driver, ordenes_unidades),
       {modulos, smn, "/usr/bin/dnf", unidades[0], unidades[1]}},
      {"akmods falla, no importa", {"AuthenticAMD", 0x19, 0x61}, false, true, {.akmods = false}, 0,
       con(driver, ordenes_unidades), {modulos, smn, "/usr/bin/dnf", unidades[0], unidades[1]}},
      {"modprobe falla", {"AuthenticAMD", 0x19, 0x21}, false, true, {.modprobe = false, .modprobe_carga = false}, 4,
       driver, {"/usr/bin/dnf"}},
      {"modprobe no carga nada", {"AuthenticAMD", 0x19, 0x21}, false, true, {.modprobe_carga = false}, 4, driver,
       {"/usr/bin/dnf"}},
      {"enable falla", {"GenuineIntel", 6, 0x97}, false, false, {.enable = false}, 5, ordenes_unidades, unidades},
  };
  for (const auto& c : casos) {
    // A new machine for each case keeps orders and files from leaking into the next.
    Maquina m;
    m.cpu = c.cpu;
    m.programas = c.programas;
    if (c.driver_cargado)
      m.con_driver();
    if (c.dnf)
      m.con_dnf();
    EXPECT_EQ(instalar(m.s), c.estado) << c.nombre;
    EXPECT_EQ(m.ordenes, c.ordenes) << c.nombre;
    auto esperados = con(base, c.archivos);
    std::sort(esperados.begin(), esperados.end());
    // The complete list is compared, so an unexpected leftover fails as well as a missing file.
    EXPECT_EQ(m.archivos(), esperados) << c.nombre;
  }
}

TEST(Instalar, LoQueSeEscribeEsLoQueDicenLasUnidades) {
  Maquina m;
  m.con_driver();
  ASSERT_EQ(instalar(m.s), 0);
  EXPECT_EQ(prueba::leer(m.s.unidad_socket), texto_unidad_socket(m.s));
  EXPECT_EQ(prueba::leer(m.s.unidad_servicio), texto_unidad_servicio(m.s));
  EXPECT_EQ(prueba::leer(m.s.archivo_modulos), texto_modulos);
  // Mode 0644: everyone may read the unit, only its owner may write it.
  EXPECT_EQ((fs::status(m.s.unidad_socket).permissions() & fs::perms::all),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

// An earlier, longer file is cut to the new text.
TEST(Instalar, UnaInstalacionNuevaReescribeLaAnterior) {
  Maquina m;
  m.con_driver();
  m.escribir("etc/systemd/system/corvalen-sensores.service", std::string(4000, 'x'));
  // The module text is 60 bytes, so writing over these 200 without truncating would leave 140 of
  // the old ones at the end.
  m.escribir("etc/modules-load.d/corvalen-ryzen_smu.conf", std::string(200, 'x'));
  ASSERT_EQ(instalar(m.s), 0);
  EXPECT_EQ(prueba::leer(m.s.unidad_servicio), texto_unidad_servicio(m.s));
  EXPECT_EQ(prueba::leer(m.s.archivo_modulos), texto_modulos);
}

TEST(Instalar, SinRootOSinElProgramaNoHaceNada) {
  // First pass: the program is there but the user is not root. Second pass: root, but the program
  // is missing. The driver is loaded in both, so its absence cannot be the cause of the failure.
  for (const bool root : {false, true}) {
    Maquina m;
    m.con_driver();
    if (root)
      fs::remove(m.s.programa);
    else
      m.sin_root();
    // Taken after the program is removed, so that only changes made by instalar count.
    const auto antes = m.archivos();
    EXPECT_EQ(instalar(m.s), 5) << root;
    EXPECT_TRUE(m.ordenes.empty());
    EXPECT_EQ(m.archivos(), antes);
  }
}

// The module file is written before the units; a unit that cannot be written leaves it, and fails with 5.
TEST(Instalar, UnaUnidadQueNoSePuedeEscribirDa5) {
  Maquina m;
  m.con_driver();
  // A missing folder makes the write fail even for root, whom permissions would not stop.
  fs::remove_all(m.raiz / "etc/systemd/system");
  EXPECT_EQ(instalar(m.s), 5);
  EXPECT_TRUE(m.ordenes.empty());
  EXPECT_EQ(prueba::leer(m.s.archivo_modulos), texto_modulos);
}

TEST(Desinstalar, QuitaUnidadesModulosYCarpetaPeroNoElDriver) {
  Maquina m;
  m.con_driver();
  ASSERT_EQ(instalar(m.s), 0);
  // Forgets the installation's orders so that only those of desinstalar are compared.
  m.ordenes.clear();
  EXPECT_EQ(desinstalar(m.s), 0);
  // The socket goes before the service, because a socket still listening could start the service
  // again on a new connection.
  EXPECT_EQ(m.ordenes, (std::vector<std::string>{"/usr/bin/systemctl disable --now corvalen-sensores.socket",
                                                 "/usr/bin/systemctl stop corvalen-sensores.service",
                                                 "/usr/bin/systemctl daemon-reload"}));
  EXPECT_EQ(m.archivos(), (std::vector<std::string>{"/proc/sys/kernel/osrelease", "/sys/kernel/ryzen_smu_drv/smn"}));
  // Checked separately because archivos does not list folders, so an empty one left behind would
  // go unnoticed.
  EXPECT_FALSE(fs::exists(m.s.carpeta_programa));
}

TEST(Desinstalar, SinNadaInstaladoTambienDa0) {
  Maquina m;
  fs::remove_all(m.s.carpeta_programa);
  m.programas.enable = false;
  EXPECT_EQ(desinstalar(m.s), 0);
  // The three systemctl orders are given even when there is nothing to remove.
  EXPECT_EQ(m.ordenes.size(), 3u);
}

TEST(Desinstalar, UnEnlaceEnLugarDeLaCarpetaSeQuitaSinSeguirlo) {
  Maquina m;
  fs::remove_all(m.s.carpeta_programa);
  m.escribir("ajeno/dentro", "no se toca");
  fs::create_directory_symlink(m.raiz / "ajeno", m.s.carpeta_programa);
  EXPECT_EQ(desinstalar(m.s), 0);
  // symlink_status looks at the link itself; following it would report on the target folder
  // instead.
  EXPECT_FALSE(fs::exists(fs::symlink_status(m.s.carpeta_programa)));
  EXPECT_EQ(prueba::leer(m.raiz / "ajeno/dentro"), "no se toca");
}

TEST(Desinstalar, SinRootDa5YNoQuitaNada) {
  Maquina m;
  m.sin_root();
  // The program file is in this list, so the comparison also proves that it was not deleted.
  const auto antes = m.archivos();
  EXPECT_EQ(desinstalar(m.s), 5);
  EXPECT_TRUE(m.ordenes.empty());
  EXPECT_EQ(m.archivos(), antes);
}

// These run real processes, unlike the recorded ones above. A nonzero exit, death by a signal and
// a program that cannot be started all count as failure.
TEST(Programa, LosProgramasSeEjecutanSinShellYSoloCuentaElCero) {
  prueba::CarpetaTemporal t;
  EXPECT_TRUE(ejecutar_programa({"/bin/sh", "-c", "exit 0"}));
  EXPECT_FALSE(ejecutar_programa({"/bin/sh", "-c", "exit 3"}));
  EXPECT_FALSE(ejecutar_programa({"/bin/sh", "-c", "kill -TERM $$"}));
  EXPECT_FALSE(ejecutar_programa({(t / "no-existe").string()}));
  // A name without a folder is not looked up in PATH: every program is given by its absolute path.
  EXPECT_FALSE(ejecutar_programa({"true"}));
  // After the -c text, "sh" becomes $0 and "a b;c" becomes $1. Had the words been joined into a
  // shell line, the space and the semicolon would have split the argument and the test would fail.
  EXPECT_TRUE(ejecutar_programa({"/bin/sh", "-c", "test \"$1\" = 'a b;c'", "sh", "a b;c"}));
}

}  // namespace
}  // namespace zidivur::servicio_sensores
