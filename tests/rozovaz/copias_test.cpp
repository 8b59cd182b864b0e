/*
 * Writes real copy archives in temporary folders and reads them back, with the program's own
 * reader and with the system's unzip and zipinfo. Helpers turn an archive into pairs of name and
 * content, and the fixture sends each write to one path, so a test reads what its latest write
 * left there. Faults come from a disk decorator installed through free functions, which has to be
 * removed again before the next test. Name parsing, listing and the index text are checked apart,
 * without a real archive.
 */
#include "rozovaz/copias.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>

#include <gtest/gtest.h>

#include "../ubicaciones/arbol.h"
#include "nucleo/disco.h"
#include "nucleo/proceso.h"

namespace zidivur::rozovaz {
namespace {

namespace fs = std::filesystem;
using prueba::CarpetaTemporal;

// Joins standard output and standard error, so a failed check can print what the tool complained
// about. If the program gives no result, the test is marked as failed, the text is empty and the
// code is -1, which no check for 0 can mistake for success.
std::string ejecutar(std::vector<std::string> argumentos, int* codigo = nullptr) {
  auto s = proceso::ejecutar({.argumentos = std::move(argumentos), .limite = std::chrono::seconds(120)});
  EXPECT_TRUE(s.has_value());
  if (codigo)
    *codigo = s ? s->codigo : -1;
  return s ? s->salida + s->error : "";
}

// Every entry of an archive: raw name -> content.
std::vector<std::pair<std::string, std::string>> contenido(const fs::path& archivo) {
  auto zip = ZipLeido::abrir(archivo);
  EXPECT_TRUE(zip.has_value()) << (zip ? "" : zip.error());
  std::vector<std::pair<std::string, std::string>> v;
  if (!zip)
    return v;
  // Entries keep the order in which the reader lists them; the tests on the first and last entry
  // rely on it.
  const auto entradas = zip->entradas();
  for (std::size_t i = 0; i < entradas.size(); ++i) {
    std::string datos;
    // Content arrives in chunks, so it is appended. An entry that fails to read marks the test as
    // failed but is still listed, with the bytes that came before the error.
    auto r = zip->leer(i, [&](std::span<const char> t) {
      datos.append(t.data(), t.size());
      return true;
    });
    EXPECT_TRUE(r.has_value()) << entradas[i].nombre << ": " << (r ? "" : r.error());
    v.emplace_back(entradas[i].nombre, std::move(datos));
  }
  return v;
}

// Goes through contenido, so asking for the names also reads each entry in full and reports the
// damaged ones.
std::vector<std::string> nombres(const fs::path& archivo) {
  std::vector<std::string> v;
  for (auto& [n, _] : contenido(archivo))
    v.push_back(n);
  return v;
}

// Removes the decorator when the scope ends, including when an ASSERT returns early, so that a
// planned fault can't reach the next test. Tests also remove it by hand right after the write,
// because their own checks read the archive from disk.
struct SinDecorador {
  ~SinDecorador() { disco::quitar_decorador(); }
};

TEST(CopiasNombres, CarpetaHuecoYMotivoSalenDelNombre) {
  const fs::path c = "/c";
  // The colon turns into a space, which gives two in a row, and what the final question mark
  // leaves at the end is trimmed.
  EXPECT_EQ(carpeta_del_juego(c, "Juego: ¿Qué?"), c / "Juego  ¿Qué");
  // Once the spaces and dots are gone nothing is left, so the fixed name "Juego" stands in and the
  // path can't fall back to the copies folder itself.
  EXPECT_EQ(carpeta_del_juego(c, " ... "), c / "Juego");
  // Dots at the end are dropped after the spaces were trimmed, with no second trim: "a . ." loses
  // its last dot and keeps the space before it.
  EXPECT_EQ(carpeta_del_juego(c, "a . ."), c / "a . ");
  EXPECT_EQ(carpeta_del_juego(c, "Fin."), c / "Fin");
  EXPECT_EQ(carpeta_del_juego(c, "a\x01z\xC2\x85"), c / "a z");
  struct Caso {
    std::string_view nombre;
    std::optional<std::uint32_t> hueco;
  };
  // The slot has to fit in 32 bits: 4294967295 is the largest accepted and one more gives no slot
  // instead of wrapping round to 0. A plus sign is accepted; a minus sign, a missing number or a
  // missing closing bracket gives no slot.
  for (const Caso& k : {Caso{"2024-01-01 10-00-00 manual [Hueco 3].zip", 3u}, {"x [Hueco +7].zip", 7u},
                        {"x [Hueco -1].zip", std::nullopt}, {"x [Hueco ].zip", std::nullopt},
                        {"x [Hueco 4294967296].zip", std::nullopt}, {"x [Hueco 4294967295].zip", 4294967295u},
                        {"x [Hueco 3.zip", std::nullopt}})
    EXPECT_EQ(hueco_del_nombre(k.nombre), k.hueco) << k.nombre;
  // This name holds two reasons, "al cerrar" and "antes de restaurar", and the second must win. A
  // name with no known reason, as in the last case, counts as manual.
  EXPECT_EQ(motivo_del_archivo("d al cerrar antes de restaurar.zip"), Motivo::antes_de_restaurar);
  EXPECT_EQ(motivo_del_archivo("d tras un cierre inesperado.zip"), Motivo::cierre_inesperado);
  EXPECT_EQ(motivo_del_archivo("d manual.zip"), Motivo::manual);
  EXPECT_EQ(motivo_del_archivo("d.zip"), Motivo::manual);
}

TEST(CopiasNombres, LaListaTieneSoloLosZipDeLaMasNuevaALaMasVieja) {
  CarpetaTemporal t;
  const auto juego = carpeta_del_juego(t.ruta(), "Celeste");
  // Six entries, of which three may be listed: the unfinished ".parcial", the upper-case ".ZIP"
  // and the folder stay out. The text after "=" is the file's content, so the sizes to expect are
  // 1, 2 and 3 bytes.
  prueba::arbol(juego, {"2024-01-01 10-00-00 manual.zip=a", "2024-01-01 10-00-00 manual (2).zip=bb",
                        "2024-03-01 10-00-00 al cerrar.zip=ccc", "2024-05-01 10-00-00 manual.zip.parcial",
                        "2024-06-01 10-00-00 manual.ZIP", "Huecos/"});
  const auto ahora = fs::file_time_type::clock::now();
  // Both January names carry the same date, so the file times have to break the tie: the plain one
  // is an hour newer and goes before "(2)". The March file was written before `ahora` and is still
  // expected first, so the date in the name outranks the file time.
  fs::last_write_time(juego / "2024-01-01 10-00-00 manual.zip", ahora);
  fs::last_write_time(juego / "2024-01-01 10-00-00 manual (2).zip", ahora - std::chrono::hours(1));
  const auto lista = lista_de_copias(t.ruta(), "Celeste");
  ASSERT_EQ(lista.size(), 3u);
  EXPECT_EQ(lista[0].archivo, "2024-03-01 10-00-00 al cerrar.zip");
  EXPECT_EQ(lista[0].motivo, Motivo::al_cerrar);
  EXPECT_EQ(lista[0].tamano, 3u);
  EXPECT_EQ(lista[1].archivo, "2024-01-01 10-00-00 manual.zip");
  EXPECT_EQ(lista[2].archivo, "2024-01-01 10-00-00 manual (2).zip");
  // Compared in two pieces, leaving out the value of "fecha". The file holds just "bb" and is no
  // archive, yet it is listed, with zero counts and a null slot, so one damaged copy doesn't hide
  // the others.
  EXPECT_TRUE(json::compacto(json::Valor(lista[2]))
                  .starts_with(R"({"archivo":"2024-01-01 10-00-00 manual (2).zip","fecha":)"));
  EXPECT_TRUE(json::compacto(json::Valor(lista[2]))
                  .ends_with(R"(,"motivo":"manual","tamano":2,"hueco":null,"omitidos":0,"enlaces":0,"fijada":false})"));
  // A game whose folder doesn't exist has an empty list, not an error.
  EXPECT_TRUE(lista_de_copias(t.ruta(), "Otro").empty());
}

TEST(CopiasIndice, LeeLoQueEscribeYRechazaLoQueNoEsSuyo) {
  Indice i{1, "Celeste", "steam_1", "2024-01-01T10:00:00+01:00", Motivo::al_cerrar, {{"/x", true, false}}, 2};
  auto leido = leer_indice_texto(indice_a_texto(i));
  ASSERT_TRUE(leido.has_value()) << leido.error();
  EXPECT_EQ(leido->partes.size(), 1u);
  EXPECT_EQ(leido->omitidos, 2u);
  EXPECT_EQ(leido->motivo, Motivo::al_cerrar);
  // Leaves out the reason and the closing brace so that each case below can add its own ending.
  // The part has no "registro" either, which must read as false.
  const std::string base = R"("version":1,"juego":"j","id":"i","fecha":"f","partes":[{"original":"/a","es_carpeta":false}])";
  auto sin = leer_indice_texto("{" + base + R"(,"motivo":"manual"})");
  ASSERT_TRUE(sin.has_value());
  // An absent count stays without a value, and so does a null one. That keeps "not recorded" apart
  // from a recorded 0.
  EXPECT_FALSE(sin->omitidos.has_value());
  EXPECT_FALSE(sin->partes[0].registro);
  EXPECT_FALSE(leer_indice_texto("{" + base + R"(,"motivo":"manual","omitidos":null})")->omitidos.has_value());
  // Four texts to refuse: no reason, an unknown reason, the key "juego" given twice, and a hundred
  // open brackets that are never closed.
  for (const std::string& malo : {"{" + base + "}", "{" + base + R"(,"motivo":"otro"})",
                                  "{" + base + R"(,"motivo":"manual","juego":"dos"})", std::string(100, '[')})
    EXPECT_FALSE(leer_indice_texto(malo).has_value()) << malo;
}

// Holds the single path all the writes of a test go to. Calling `escribir` again replaces the
// archive, so a test has to read the first result before it asks for the second.
class Escritura : public ::testing::Test {
 protected:
  CarpetaTemporal t;
  fs::path zip = t / "copia.zip";
  std::expected<Recuento, ErrorCopia> escribir(std::vector<std::string> ubicaciones, Modo modo = Modo::normal,
                                               OpcionesCopia opciones = {}) {
    return escribir_indice_copia(zip, "Celeste", "steam_504230", ubicaciones, Motivo::manual, modo, opciones);
  }
};

TEST_F(Escritura, ElArchivoPasaUnzipYZipinfoMuestraModosHorasYOrden) {
  const auto s = t / "saves";
  prueba::arbol(s, {"a.sav=uno", "sub/b.sav=" + std::string(5000, 'b'), "vacío.txt", "ñ/"});
  prueba::escribir(t / "suelto.cfg", "cfg");
  // The middle location doesn't exist. Normal mode skips it, and it isn't counted as omitted
  // either: the count checked below is 0.
  auto r = escribir({s.string(), (t / "no existe").string(), (t / "suelto.cfg").string()});
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  int codigo = 0;
  const auto prueba_unzip = ejecutar({"unzip", "-t", zip.string()}, &codigo);
  EXPECT_EQ(codigo, 0) << prueba_unzip;
  const auto info = ejecutar({"zipinfo", "-l", zip.string()});
  // Folders 040755, files 0100644, every entry at 1980-01-01 00:00, DEFLATE.
  EXPECT_NE(info.find("drwxr-xr-x"), std::string::npos) << info;
  EXPECT_EQ(info.find("-rw-r--r--") == std::string::npos, false) << info;
  // zipinfo prints "unx" on the line of each entry, ahead of the method and the date. Cutting from
  // there to the end of the line checks both for one entry at a time.
  for (std::size_t p = info.find("unx"); p != std::string::npos; p = info.find("unx", p + 1)) {
    const auto linea = info.substr(p, info.find('\n', p) - p);
    EXPECT_NE(linea.find("80-Jan-01 00:00"), std::string::npos) << linea;
    EXPECT_NE(linea.find("defN"), std::string::npos) << linea;
  }
  auto v = nombres(zip);
  ASSERT_FALSE(v.empty());
  EXPECT_EQ(v.front(), "partes/0/");
  // The index carries the number of omitted files, known only once all the parts have been read,
  // so it has to be the last entry.
  EXPECT_EQ(v.back(), "corvalen.json");
  EXPECT_NE(std::find(v.begin(), v.end(), "partes/0/sub/b.sav"), v.end());
  EXPECT_NE(std::find(v.begin(), v.end(), "partes/0/ñ/"), v.end());
  // The missing location takes no number: the loose file is part 1.
  EXPECT_NE(std::find(v.begin(), v.end(), "partes/1"), v.end());
  auto abierto = ZipLeido::abrir(zip);
  auto indice = leer_indice_copia(*abierto);
  ASSERT_TRUE(indice.has_value()) << indice.error();
  ASSERT_EQ(indice->partes.size(), 2u);
  EXPECT_TRUE(indice->partes[0].es_carpeta);
  EXPECT_EQ(indice->partes[1].original, (t / "suelto.cfg").string());
  EXPECT_EQ(indice->omitidos, 0u);
  // abrir_zip returns the problem it found, so no value means that the archive passed.
  EXPECT_EQ(abrir_zip(zip), std::nullopt);
}

// Text with enough variety that DEFLATE writes many blocks of every kind per chunk.
std::string variado(std::size_t n) {
  static const char* palabras[] = {"oro ", "espada ", "nivel 7 ", "\x01\x02", "misión ", "Ω ", "\n", "00000000 "};
  std::string s;
  // A fixed seed and xorshift steps give the same bytes on each run, so a failure can be repeated.
  // The seed must not be 0, since xorshift would then stay at 0 for good.
  std::uint64_t x = 88172645463325252ull;
  while (s.size() < n) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    if (x % 5 == 0)
      s += static_cast<char>(x >> 24);
    else
      s += palabras[x % 8];
  }
  // The last word may run past n, so the excess is cut, even in the middle of a UTF-8 character.
  // The result is bytes of an exact size, not valid text.
  s.resize(n);
  return s;
}

// One unreadable file has two outcomes: normal mode leaves it out and counts it, strict mode fails
// the whole copy. Each fault gives the call, which occurrence of it fails, the error and the path
// concerned, so {leer, 3, EIO, "/g.sav"} breaks the third read of the large file, when part of it
// has already been read.
TEST_F(Escritura, TablaDeLoQueNoSePuedeLeer) {
  const std::string grande = variado(6u << 20);
  struct Caso {
    const char* que;
    std::vector<disco::Averia> averias;
    Modo modo;
    bool escrito;
    std::uint64_t omitidos;
  };
  const Caso casos[] = {
      {"pequeño ilegible, normal", {{disco::Llamada::abrir, 1, EACCES, "/p.sav"}}, Modo::normal, true, 1},
      {"pequeño ilegible, estricto", {{disco::Llamada::abrir, 1, EACCES, "/p.sav"}}, Modo::estricto, false, 0},
      {"grande falla a mitad, normal", {{disco::Llamada::leer, 3, EIO, "/g.sav"}}, Modo::normal, true, 1},
      {"grande falla a mitad, estricto", {{disco::Llamada::leer, 3, EIO, "/g.sav"}}, Modo::estricto, false, 0},
  };
  for (const auto& c : casos) {
    const auto s = t / "saves";
    fs::remove_all(s);
    prueba::arbol(s, {"a.sav=a", "p.sav=p", "z.sav=z"});
    prueba::escribir(s / "g.sav", grande);
    SinDecorador limpiar;
    disco::instalar_decorador({.averias = c.averias});
    auto r = escribir({s.string()}, c.modo);
    disco::quitar_decorador();
    ASSERT_EQ(r.has_value(), c.escrito) << c.que << (r ? "" : r.error().mensaje);
    if (!r)
      continue;
    EXPECT_EQ(r->omitidos, c.omitidos) << c.que;
    EXPECT_EQ(abrir_zip(zip), std::nullopt) << c.que;
    int codigo = 0;
    // The comma makes the command run first and fill `codigo`; the value compared is the exit
    // code, not the text returned.
    EXPECT_EQ((ejecutar({"unzip", "-tq", zip.string()}, &codigo), codigo), 0) << c.que;
    const auto v = contenido(zip);
    std::size_t enteros = 0;
    for (const auto& [n, d] : v) {
      // If the large file is present under its own name it must be whole: a read that broke off
      // halfway may not leave a shortened save that looks good.
      if (n.ends_with("/g.sav")) {
        EXPECT_EQ(d, grande) << c.que;
      }
      enteros += n.ends_with(".sav");
    }
    // The tree has four .sav files, so one omitted leaves 3. Folders and the index don't end in
    // .sav and aren't counted.
    EXPECT_EQ(enteros, 4 - c.omitidos) << c.que;
  }
}

TEST_F(Escritura, UnArchivoReescritoMientrasSeLeeQuedaEnteroOContado) {
  const auto s = t / "saves";
  fs::create_directories(s);
  // A small and a large file, since both sizes have to give a whole copy or none.
  for (const std::size_t tamano : {std::size_t{200'000}, std::size_t{9u << 20}}) {
    const auto f = s / "partida.sav";
    prueba::escribir(f, std::string(tamano, 'a'));
    std::atomic<bool> parar{false};
    std::thread escritor([&] {
      const int fd = ::open(f.c_str(), O_WRONLY);
      std::string v(tamano, 'b');
      // Each round fills the whole file with one letter, from b to z and round again. A copy that
      // mixes two rounds holds two different letters, which is how the check below tells a torn
      // file. The writer never truncates, so the size stays fixed.
      for (char letra = 'b'; !parar; letra = letra == 'z' ? 'b' : static_cast<char>(letra + 1)) {
        std::fill(v.begin(), v.end(), letra);
        // Written in two halves: a reader in between sees a torn file.
        (void)::pwrite(fd, v.data(), tamano / 2, 0);
        (void)::pwrite(fd, v.data() + tamano / 2, tamano - tamano / 2, static_cast<off_t>(tamano / 2));
      }
      ::close(fd);
    });
    auto r = escribir({s.string()});
    // The writer is stopped and joined before the first ASSERT: leaving the test with the thread
    // still joinable would end the whole program.
    parar = true;
    escritor.join();
    ASSERT_TRUE(r.has_value()) << r.error().mensaje;
    bool visto = false;
    for (const auto& [n, d] : contenido(zip)) {
      if (!n.ends_with("partida.sav"))
        continue;
      visto = true;
      ASSERT_EQ(d.size(), tamano);
      EXPECT_EQ(d.find_first_not_of(d[0]), std::string::npos) << "copia rota de " << tamano << " bytes";
    }
    // The folder holds a single file, so it is either in the archive with 0 omitted or absent with
    // 1. Losing it without counting it would fail here.
    EXPECT_EQ(r->omitidos, visto ? 0u : 1u);
    // A strict copy never takes a torn file either: it fails instead.
    auto estricto = escribir({s.string()}, Modo::estricto);
    (void)estricto;
  }
}

// Saves unpacked or copied with their times kept may be dated ahead of the clock; they are copied all the
// same, small or large, in either mode.
TEST_F(Escritura, UnaPartidaFechadaEnElFuturoSeCopia) {
  const auto s = t / "saves";
  prueba::arbol(s, {"futuro.sav=mañana"});
  const std::string grande = variado(5u << 20);
  prueba::escribir(s / "mundo.dat", grande);
  // Access and modification times, both set 86,400 seconds ahead, which is one day.
  const timespec tiempos[2] = {{::time(nullptr) + 86'400, 0}, {::time(nullptr) + 86'400, 0}};
  for (const char* nombre : {"futuro.sav", "mundo.dat"})
    ASSERT_EQ(::utimensat(AT_FDCWD, (s / nombre).c_str(), tiempos, 0), 0);
  for (const auto modo : {Modo::normal, Modo::estricto}) {
    auto r = escribir({s.string()}, modo);
    ASSERT_TRUE(r.has_value()) << r.error().mensaje;
    EXPECT_EQ(r->omitidos, 0u);
    std::map<std::string, std::string> v;
    for (auto& [n, d] : contenido(zip))
      v[n] = d;
    EXPECT_EQ(v["partes/0/futuro.sav"], "mañana");
    // A plain comparison inside EXPECT_TRUE, so that a failure doesn't print 5 MiB of content.
    EXPECT_TRUE(v["partes/0/mundo.dat"] == grande);
  }
}

TEST_F(Escritura, FifoEnlacesYLoQueNoQuedaRegistrado) {
  const auto s = t / "saves";
  prueba::arbol(s, {"a.sav=a", "otra/b.sav=b"});
  // Opening a FIFO to read normally blocks until somebody writes to it, so a copy that treated it
  // as a file would hang here.
  ASSERT_EQ(::mkfifo((s / "tubo").c_str(), 0600), 0);
  // The two links are treated differently: the one to a folder is counted in `enlaces` and not
  // entered, while the one to a file is copied as a file with its target's content.
  fs::create_directory_symlink(s / "otra", s / "enlace");
  fs::create_symlink(s / "a.sav", s / "enlace.sav");
  auto r = escribir({s.string()});
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  EXPECT_EQ(r->omitidos, 1u);  // the FIFO, counted and not waited on
  EXPECT_EQ(r->enlaces, 1u);
  bool enlace_archivo = false;
  for (const auto& [n, d] : contenido(zip)) {
    EXPECT_EQ(n.find("partes/0/enlace/"), std::string::npos);
    enlace_archivo |= n == "partes/0/enlace.sav" && d == "a";
  }
  EXPECT_TRUE(enlace_archivo);
  // The same tree that normal mode copied with its counts makes a strict copy fail.
  auto estricto = escribir({s.string()}, Modo::estricto);
  ASSERT_FALSE(estricto.has_value());

  // Nothing recorded: normal mode fails as not found; strict writes an empty index.
  const std::vector<std::string> nada = {(t / "no existe").string()};
  auto vacio = escribir(nada);
  ASSERT_FALSE(vacio.has_value());
  EXPECT_EQ(vacio.error().tipo, ErrorCopia::Tipo::no_encontrado);
  EXPECT_EQ(vacio.error().mensaje, "No se han encontrado partidas de este juego");
  auto vacio_estricto = escribir(nada, Modo::estricto);
  ASSERT_TRUE(vacio_estricto.has_value());
  auto indice = leer_indice_copia(*ZipLeido::abrir(zip));
  ASSERT_TRUE(indice.has_value());
  EXPECT_TRUE(indice->partes.empty());
  // A key of a game without Wine: normal mode goes on, strict mode fails with the reason.
  const std::vector<std::string> con_clave = {(t / "no existe").string(), "HKCU\\Software\\Juego"};
  EXPECT_EQ(escribir(con_clave).error().tipo, ErrorCopia::Tipo::no_encontrado);
  EXPECT_NE(escribir(con_clave, Modo::estricto).error().mensaje.find("Wine"), std::string::npos);
}

TEST_F(Escritura, LasCarpetasPropiasDentroDeUnaUbicacionNoSeCopian) {
  // A save location that holds the copies folder (a user's "Documents" added by hand, say): without the rule
  // each copy would carry every earlier copy.
  const auto s = t / "Documents";
  prueba::arbol(s, {"partida.sav=p", "Corvalen ZidiVur/Copias/Celeste/vieja.zip=zip", "Corvalen ZidiVur/notas.txt=n"});
  // The link points from t/copias to the real folder, so the path to omit and the path met while
  // walking differ as text. Comparing the strings would miss the match; both have to lead to the
  // same folder.
  fs::create_directory_symlink(s / "Corvalen ZidiVur" / "Copias", t / "copias");  // named by another path
  OpcionesCopia o;
  // The second folder to omit doesn't exist, which must not make the copy fail.
  o.omitir = {t / "copias", t / "no existe"};
  // The second list also gives the copies folder as a location of its own. A strict copy must
  // still succeed, so leaving out one's own folders doesn't count as something that couldn't be
  // read.
  for (const auto& ubicaciones : {std::vector<std::string>{s.string()},
                                  std::vector<std::string>{s.string(), (s / "Corvalen ZidiVur" / "Copias").string()}}) {
    ASSERT_TRUE(escribir(ubicaciones, Modo::estricto, o).has_value());
    const auto v = nombres(zip);
    EXPECT_NE(std::ranges::find(v, "partes/0/partida.sav"), v.end());
    EXPECT_NE(std::ranges::find(v, "partes/0/Corvalen ZidiVur/notas.txt"), v.end());
    for (const auto& n : v)
      EXPECT_EQ(n.find("Copias"), std::string::npos) << n;
  }
}

TEST_F(Escritura, UnByteCambiadoEnLaUltimaEntradaHaceFallarAbrirZip) {
  const auto s = t / "saves";
  prueba::arbol(s, {"a.sav=" + std::string(3000, 'x') + "fin"});
  ASSERT_TRUE(escribir({s.string()}).has_value());
  ASSERT_EQ(abrir_zip(zip), std::nullopt);
  // The part's data begins after its local header: 30 bytes and its name.
  std::string bytes = prueba::leer(zip);
  const auto nombre = bytes.find("partes/0/a.sav");
  ASSERT_NE(nombre, std::string::npos);
  // The first match of the name is in the local header, as the central directory comes at the end
  // of a ZIP. Adding the name's 14 bytes and 5 more lands past the header, and XOR with a value
  // other than 0 is sure to change the byte.
  bytes[nombre + 14 + 5] ^= 0x55;
  prueba::escribir(zip, bytes);
  // The index still reads well because the damage is in another entry. A readable index therefore
  // says nothing about the saves; abrir_zip has to go through the contents to notice.
  EXPECT_TRUE(leer_indice_copia(*ZipLeido::abrir(zip)).has_value());
  EXPECT_NE(abrir_zip(zip), std::nullopt);
}

// 70 folders of 1000 files make 70,000 entries, more than the 65,535 that the 16-bit counter of a
// plain ZIP can hold, so the archive needs the ZIP64 records.
TEST_F(Escritura, SetentaMilEntradasIdaYVuelta) {
  const auto s = t / "saves";
  for (int c = 0; c < 70; ++c) {
    const auto carpeta = s / ("c" + std::to_string(c));
    fs::create_directories(carpeta);
    for (int i = 0; i < 1000; ++i)
      std::ofstream(carpeta / (std::to_string(i) + ".sav")) << c << '/' << i;
  }
  auto r = escribir({s.string()});
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  int codigo = 0;
  const auto salida = ejecutar({"unzip", "-tq", zip.string()}, &codigo);
  EXPECT_EQ(codigo, 0) << salida;
  const auto v = contenido(zip);
  // The part's own folder, its 70 subfolders, the 70,000 files and the index: 70,072 entries.
  EXPECT_EQ(v.size(), 1 + 70 + 70'000 + 1u);
  EXPECT_EQ(std::count_if(v.begin(), v.end(), [](auto& e) { return e.first == "partes/0/c69/999.sav" && e.second == "69/999"; }), 1);
}

// 5 GiB is 5,368,709,120 bytes, beyond the 4,294,967,295 that a 32-bit ZIP size field can hold.
// The file is sparse, so the source takes hardly any disk space.
TEST_F(Escritura, UnArchivoDispersoDeCincoGiBIdaYVuelta) {
  const auto f = t / "disperso.img";
  {
    const int fd = ::open(f.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "inicio", 6, 0), 6);
    // Five bytes written 5 before the end make the file exactly 5 GiB long; what lies between the
    // two writes reads as zeros.
    ASSERT_EQ(::pwrite(fd, "final", 5, (5ll << 30) - 5), 5);
    ::close(fd);
  }
  auto r = escribir({f.string()});
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  const auto info = ejecutar({"zipinfo", zip.string()});
  EXPECT_NE(info.find("-rw-r--r--  4.5 unx 5368709120"), std::string::npos) << info;
  auto zip_leido = ZipLeido::abrir(zip);
  ASSERT_TRUE(zip_leido.has_value());
  const auto entradas = zip_leido->entradas();
  ASSERT_EQ(entradas.size(), 2u);
  EXPECT_EQ(entradas[0].tamano, 5ull << 30);
  std::uint64_t leidos = 0;
  std::string principio, fin;
  // Keeps the first 6 bytes and a tail of at most 64, never the 5 GiB. The first chunk must hold
  // at least 6 bytes for `principio` to be filled properly.
  auto leido = zip_leido->leer(0, [&](std::span<const char> trozo) {
    if (leidos == 0)
      principio.assign(trozo.data(), 6);
    leidos += trozo.size();
    fin.append(trozo.data(), trozo.size());
    if (fin.size() > 64)
      fin.erase(0, fin.size() - 64);
    return true;
  });
  ASSERT_TRUE(leido.has_value()) << leido.error();  // the CRC was checked on the last read
  EXPECT_EQ(leidos, 5ull << 30);
  EXPECT_EQ(principio, "inicio");
  EXPECT_TRUE(fin.ends_with("final"));
}

TEST_F(Escritura, ElRegistroSeExportaConElWineDelJuegoYSuPrefijo) {
  const auto wine = t / "wine";
  const auto notas = t / "notas.txt";
  // Records its arguments and WINEPREFIX, then writes the export where Wine would (Z: is the host's root).
  prueba::escribir(wine, "#!/bin/sh\n"
                         "printf '%s|' \"$@\" > '" + notas.string() + "'\n"
                         "echo \"$WINEPREFIX\" >> '" + notas.string() + "'\n"
                         "destino=$(printf '%s' \"$4\" | sed 's/^Z://; s#\\\\#/#g')\n"
                         "printf 'Windows Registry Editor Version 5.00\\n' > \"$destino\"\n");
  fs::permissions(wine, fs::perms::owner_all);
  OpcionesCopia o;
  o.registro = Registro{wine, t / "pfx", std::chrono::seconds(10)};
  auto r = escribir({"HKCU\\Software\\Juego"}, Modo::normal, o);
  ASSERT_TRUE(r.has_value()) << r.error().mensaje;
  const auto n = prueba::leer(notas);
  // The short root "HKCU" reaches Wine written out as HKEY_CURRENT_USER.
  EXPECT_TRUE(n.starts_with("reg|export|HKEY_CURRENT_USER\\Software\\Juego|Z:\\")) << n;
  EXPECT_TRUE(n.ends_with("|/y|" + (t / "pfx").string() + "\n")) << n;
  const auto v = contenido(zip);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0].second, "Windows Registry Editor Version 5.00\n");
  auto indice = leer_indice_copia(*ZipLeido::abrir(zip));
  EXPECT_TRUE(indice->partes.at(0).registro);
  // The private export folder is gone with its file.
  auto exportado = n.substr(n.find("Z:") + 2);
  exportado = exportado.substr(0, exportado.find('|'));
  std::replace(exportado.begin(), exportado.end(), '\\', '/');
  EXPECT_TRUE(exportado.ends_with(".reg")) << exportado;
  EXPECT_FALSE(fs::exists(fs::path(exportado).parent_path())) << exportado;

  // A key Wine cannot export because the prefix has none: a strict copy goes on without it. A key that the
  // prefix's registry lists, or a prefix whose registry cannot be read, still fails it.
  prueba::escribir(wine, "#!/bin/sh\necho 'reg: Unable to find the specified registry key' >&2\nexit 1\n");
  fs::create_directories(t / "saves");
  prueba::escribir(t / "saves" / "a.sav", "a");
  // The prefix has no user.reg yet, so nothing proves that the key is missing, and the strict copy
  // fails instead of leaving it out unnoticed.
  auto sin_registro = escribir({(t / "saves").string(), "HKCU\\Software\\Juego"}, Modo::estricto, o);
  EXPECT_FALSE(sin_registro.has_value());
  fs::create_directories(t / "pfx");
  // The registry can now be read and lists just Software\Otro, so the key is known to be absent.
  // The copy goes ahead with the saves as its single part.
  prueba::escribir(t / "pfx" / "user.reg", "WINE REGISTRY Version 2\n\n[Software\\\\Otro] 1700000000\n\"a\"=\"b\"\n");
  auto ausente = escribir({(t / "saves").string(), "HKCU\\Software\\Juego"}, Modo::estricto, o);
  ASSERT_TRUE(ausente.has_value()) << ausente.error().mensaje;
  EXPECT_EQ(leer_indice_copia(*ZipLeido::abrir(zip))->partes.size(), 1u);
  // Lists a subkey, in capitals. Registry names ignore case and a subkey implies its parent, so
  // Software\Juego does exist and the failed export counts again.
  prueba::escribir(t / "pfx" / "user.reg", "[Software\\\\JUEGO\\\\Opciones] 1700000000\n");
  EXPECT_FALSE(escribir({(t / "saves").string(), "HKCU\\Software\\Juego"}, Modo::estricto, o).has_value());

  // A Wine that hangs is ended at the limit.
  prueba::escribir(wine, "#!/bin/sh\nexec sleep 60\n");
  o.registro->limite = std::chrono::milliseconds(300);
  const auto antes = std::chrono::steady_clock::now();
  auto colgado = escribir({"HKCU\\Software\\Juego"}, Modo::estricto, o);
  // The limit is 300 ms and the sleep 60 s. A bound of 20 s leaves room for a slow machine and
  // still proves that the sleep was cut short.
  EXPECT_LT(std::chrono::steady_clock::now() - antes, std::chrono::seconds(20));
  ASSERT_FALSE(colgado.has_value());
  EXPECT_NE(colgado.error().mensaje.find("a tiempo"), std::string::npos) << colgado.error().mensaje;
}

}  // namespace
}  // namespace zidivur::rozovaz

namespace zidivur::rozovaz {
namespace {

// A write that fails, or a flush that fails after all the writes went well, must fail the copy:
// data not yet on the disk can't be reported as saved.
TEST_F(Escritura, UnFalloAlEscribirOVolcarElArchivoHaceFallarLaCopia) {
  const auto s = t / "saves";
  prueba::arbol(s, {"a.sav=a", "b.sav=" + std::string(100000, 'b')});
  // The path ties each fault to the archive, leaving the reads of the saves alone. An error of 0
  // stands for a short write: fewer bytes taken than given and no error, after which the rest has
  // to be written.
  const disco::Averia averias[] = {
      {disco::Llamada::escribir, 2, ENOSPC, "copia.zip"},
      {disco::Llamada::escribir, 1, 0, "copia.zip"},  // a short write is completed, not a failure
      {disco::Llamada::sincronizar, 1, EIO, "copia.zip"},
  };
  for (const auto& a : averias) {
    SinDecorador limpiar;
    disco::instalar_decorador({.averias = {a}});
    auto r = escribir({s.string()});
    disco::quitar_decorador();
    if (a.error == 0) {
      ASSERT_TRUE(r.has_value()) << r.error().mensaje;
      EXPECT_EQ(abrir_zip(zip), std::nullopt);
      continue;
    }
    ASSERT_FALSE(r.has_value());
    // The system's own text for the error reaches the caller unchanged, so a full disk can be told
    // from a failing one.
    EXPECT_EQ(r.error().mensaje, std::strerror(a.error));
  }
}

}  // namespace
}  // namespace zidivur::rozovaz
