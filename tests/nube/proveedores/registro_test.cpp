// Registration values built in (this program compiles the token code with values of its own) and the
// environment variables that replace them at run time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "nube/proveedores/tokens.h"

namespace zidivur::nube {
namespace {

TEST(Registro, LaVariableDeEntornoGanaALaCompilada) {
  struct Caso {
    const char* que;
    const char* id_entorno;       // ZIDIVUR_NUBE_DROPBOX_ID (nullptr: unset)
    const char* secreto_entorno;  // ZIDIVUR_NUBE_GOOGLE_SECRETO
    std::string dropbox, secreto_google;
  };
  const Caso casos[] = {
      {"unset: the built-in values", nullptr, nullptr, "dbx-compilado", "secreto-compilado"},
      {"empty counts as unset", "", "", "dbx-compilado", "secreto-compilado"},
      {"set: the environment's", "dbx-entorno", "secreto-entorno", "dbx-entorno", "secreto-entorno"},
  };
  const auto poner = [](const char* nombre, const char* valor) {
    if (valor)
      setenv(nombre, valor, 1);
    else
      unsetenv(nombre);
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    poner("ZIDIVUR_NUBE_DROPBOX_ID", c.id_entorno);
    poner("ZIDIVUR_NUBE_GOOGLE_SECRETO", c.secreto_entorno);
    unsetenv("ZIDIVUR_NUBE_GOOGLE_ID");
    unsetenv("ZIDIVUR_NUBE_ONEDRIVE_ID");
    const auto dropbox = registro_de(Proveedor::dropbox);
    const auto google = registro_de(Proveedor::google);
    ASSERT_TRUE(dropbox && google);
    EXPECT_EQ(dropbox->id, c.dropbox);
    EXPECT_EQ(google->id, "google-compilado");
    EXPECT_EQ(google->secreto, c.secreto_google);
    // This build has no OneDrive registration: the environment alone can supply it.
    EXPECT_FALSE(registro_de(Proveedor::onedrive));
    setenv("ZIDIVUR_NUBE_ONEDRIVE_ID", "ms-entorno", 1);
    EXPECT_EQ(registro_de(Proveedor::onedrive).value().id, "ms-entorno");
  }
  unsetenv("ZIDIVUR_NUBE_DROPBOX_ID");
  unsetenv("ZIDIVUR_NUBE_GOOGLE_SECRETO");
  unsetenv("ZIDIVUR_NUBE_ONEDRIVE_ID");
}

}  // namespace
}  // namespace zidivur::nube
