// Steam's binary key-value reader: every type, malformed and cut-short data, nesting limit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "escritor_kv.h"
#include "tiendas/vdf_binario.h"

namespace zidivur::tiendas {
namespace {
using namespace prueba;

// Every leaf as "path=value" and every object as "path{", in file order: a flat view to compare trees.
void aplanar(const ArbolVdf& nodos, const std::string& ruta, std::vector<std::string>& fuera) {
  for (const auto& [k, v] : nodos) {
    if (const auto* t = v.texto()) {
      fuera.push_back(ruta + k + "=" + *t);
    } else {
      fuera.push_back(ruta + k + "{");
      aplanar(*v.objeto(), ruta + k + "/", fuera);
    }
  }
}
std::vector<std::string> plano(std::string_view bytes) {
  std::vector<std::string> r;
  aplanar(parsear_vdf_binario(bytes), "", r);
  return r;
}

TEST(VdfBinario, CadaTipoYSuTexto) {
  struct Caso {
    const char* que;
    ItemKv item;
    std::string texto;
  };
  const Caso casos[] = {
      {"text", cadena("k", "hola"), "hola"},
      {"text with invalid UTF-8", cadena("k", "a\xff" "b"), "a\xEF\xBF\xBD" "b"},
      {"int32", entero("k", 42), "42"},
      {"int32 negative", entero("k", 0xFFFFFFFBu), "-5"},
      {"pointer (4) as int32", crudo(4, "k", le32(0x80000000u)), "-2147483648"},
      {"colour (6) as int32", crudo(6, "k", le32(7)), "7"},
      {"float", flotante("k", 0.1f), "0.1"},
      {"float, whole", flotante("k", 3.0f), "3"},
      {"float, one", flotante("k", 1.0f), "1"},
      // As many digits as the whole part needs; with that length, the exact value of the float.
      {"float, large: no exponent", flotante("k", 1e20f), "100000002004087734272"},
      {"float, small: no exponent", flotante("k", 1.5e-7f), "0.00000015"},
      {"float, 1e-7: no exponent", flotante("k", 1e-7f), "0.0000001"},
      {"float, negative", flotante("k", -2.25f), "-2.25"},
      {"float, negative half", flotante("k", -2.5f), "-2.5"},
      {"uint64", entero64("k", 18446744073709551615ull), "18446744073709551615"},
      {"int64", entero64("k", 0x8000000000000000ull, true), "-9223372036854775808"},
  };
  for (const auto& c : casos) {
    const auto arbol = parsear_vdf_binario(kv_binario({objeto("raiz", {c.item, cadena("despues", "sí")})}));
    ASSERT_EQ(arbol.size(), 1u) << c.que;
    const auto* k = hijo_vdf(arbol[0].second, "K");  // keys are found without regard to case
    ASSERT_TRUE(k && k->texto()) << c.que;
    EXPECT_EQ(*k->texto(), c.texto) << c.que;
    const auto* d = hijo_vdf(arbol[0].second, "despues");
    ASSERT_TRUE(d && d->texto()) << c.que;  // the value's size was right: the next entry is read
    EXPECT_EQ(*d->texto(), "sí") << c.que;
  }
}

// The bytes of a literal without the NUL that ends it.
template <std::size_t N>
std::string b(const char (&s)[N]) {
  return std::string(s, N - 1);
}

TEST(VdfBinario, ElFinDeObjetoYLoMalFormado) {
  // 0x0B ends an object as 0x08 does; at the top level it ends the whole parse.
  EXPECT_EQ(plano(b("\x00" "a\0" "\x01" "b\0" "x\0" "\x0B" "\x01" "c\0" "y\0" "\x0B" "\x01" "z\0" "w\0")),
            (std::vector<std::string>{"a{", "a/b=x", "c=y"}));
  // An unknown type (5, a wide text) ends the object it is in; the enclosing one goes on from there.
  EXPECT_EQ(plano(b("\x00" "a\0" "\x01" "b\0" "x\0" "\x05" "w\0" "\x01" "c\0" "y\0")),
            (std::vector<std::string>{"a{", "a/b=x", "c=y"}));
  // A key without its NUL, a text without its NUL, an integer cut short: the tree so far.
  EXPECT_EQ(plano(b("\x01" "a\0" "x\0" "\x01" "sin fin")), (std::vector<std::string>{"a=x"}));
  EXPECT_EQ(plano(b("\x01" "a\0" "x\0" "\x01" "b\0" "sin fin")), (std::vector<std::string>{"a=x"}));
  EXPECT_EQ(plano(b("\x01" "a\0" "x\0" "\x07" "b\0" "1234567")), (std::vector<std::string>{"a=x"}));
  EXPECT_TRUE(parsear_vdf_binario("").empty());
  // An object that the data ends inside keeps what it had.
  EXPECT_EQ(plano(b("\x00" "a\0" "\x00" "b\0" "\x02" "n\0" "\x01\0\0\0")),
            (std::vector<std::string>{"a{", "a/b{", "a/b/n=1"}));
}

TEST(VdfBinario, SesentaYCuatroNivelesYNoMas) {
  const auto cadena_de = [](int niveles) {
    ItemKv i = cadena("hoja", "h");
    for (int n = niveles; n >= 1; --n)
      i = objeto("n" + std::to_string(n), {i});
    return kv_binario({i, cadena("tras", "t")});
  };
  const auto hondo = [](const ArbolVdf& a) {
    int d = 0;
    const ValorVdf* v = a.empty() ? nullptr : &a[0].second;
    while (v && v->objeto() && !v->objeto()->empty() && !v->objeto()->front().second.texto()) {
      ++d;
      v = &v->objeto()->front().second;
    }
    return std::pair(d + (a.empty() ? 0 : 1), v && v->objeto() && !v->objeto()->empty());
  };
  // 64 nested objects: all of them, the leaf at the bottom and the entry after them.
  auto a = parsear_vdf_binario(cadena_de(64));
  EXPECT_EQ(hondo(a), std::pair(64, true));
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[1].first, "tras");
  // One more: the 65th is not entered and the 64th ends there. The rest of the data is then read by the
  // objects above as their own entries, so the tree is shorter but the parse goes on without recursing.
  a = parsear_vdf_binario(cadena_de(65));
  EXPECT_EQ(hondo(a).first, 64);
  EXPECT_FALSE(hondo(a).second);
  // A file of a million opening objects costs no more than its length.
  std::string muchos;
  for (int i = 0; i < 1'000'000; ++i)
    muchos += std::string("\x00" "a\0", 3);
  EXPECT_EQ(parsear_vdf_binario(muchos).size(), 1u);
}

// A schema as Steam writes it, cut at every byte: no read outside the data (the sanitizer tree runs this),
// and what is read of a cut file is always the start of what the whole file gives.
TEST(VdfBinario, CortadoEnCadaByte) {
  std::vector<LogroEsquema> logros;
  for (int i = 0; i < 6; ++i)
    logros.push_back({std::to_string(i), "Logro " + std::to_string(i), i % 2 ? "" : "Hito " + std::to_string(i)});
  auto bytes = esquema_logros("440", {{"1", logros}, {"2", {{"0", "Otro", "Otra"}}}});
  // Every other type too.
  bytes.pop_back();
  bytes += item_kv(objeto("tipos", {flotante("f", 2.5f), entero64("u", 7), entero64("l", ~0ull, true),
                                    crudo(4, "p", le32(1)), crudo(6, "c", le32(2))}));
  bytes += '\x08';
  const auto entero_ = plano(bytes);
  ASSERT_GT(entero_.size(), 60u);
  for (std::size_t n = 0; n <= bytes.size(); ++n) {
    // A copy of exactly n bytes on the heap, so a read past its end is caught.
    const std::string cortado = bytes.substr(0, n);
    const auto p = plano(cortado);
    ASSERT_LE(p.size(), entero_.size()) << n;
    for (std::size_t i = 0; i < p.size(); ++i) {
      // The last entry may be an object whose key was read; all else is the whole file's.
      ASSERT_EQ(p[i], entero_[i]) << "cut at " << n << ", entry " << i;
    }
  }
}

}  // namespace
}  // namespace zidivur::tiendas
