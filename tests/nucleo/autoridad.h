// A certificate authority made for one test, and a server certificate it signed for some host names, made with
// the openssl tool: "ca.pem" to trust, "srv.pem" and "srv.key" for the server, all in `dir`.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "nucleo/proceso.h"
#include "temporal.h"

namespace zidivur::prueba {

inline void emitir_certificados(const std::filesystem::path& dir, const std::vector<std::string>& nombres) {
  using namespace std::chrono_literals;
  const auto openssl = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "openssl");
    auto r = proceso::ejecutar({.argumentos = args, .limite = 60s});
    ASSERT_TRUE(r && r->codigo == 0) << (r ? r->error : r.error());
  };
  const auto d = [&](const char* n) { return (dir / n).string(); };
  openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
           d("ca.key"), "-out", d("ca.pem"), "-days", "2", "-subj", "/CN=Autoridad de prueba", "-addext",
           "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign"});
  openssl({"req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", d("srv.key"),
           "-out", d("srv.csr"), "-subj", "/CN=" + nombres.at(0)});
  std::string alternativos;
  for (const auto& n : nombres)
    alternativos += (alternativos.empty() ? "DNS:" : ",DNS:") + n;
  escribir(dir / "ext.cnf", "subjectAltName=" + alternativos + "\nextendedKeyUsage=serverAuth\n");
  openssl({"x509", "-req", "-in", d("srv.csr"), "-CA", d("ca.pem"), "-CAkey", d("ca.key"), "-CAcreateserial",
           "-out", d("srv.pem"), "-days", "2", "-extfile", d("ext.cnf")});
}

}  // namespace zidivur::prueba
