// Reading copy archives with libzip: raw names, every entry's CRC checked on its last read.
#include <zip.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "nucleo/tr.h"
#include "rozovaz/copias.h"

namespace zidivur::rozovaz {
namespace fs = std::filesystem;

namespace {

// The text is copied into t first because zip_error_fini releases the storage that
// zip_error_strerror points into.
std::string texto_error_zip(int codigo) {
  zip_error_t e;
  zip_error_init_with_code(&e, codigo);
  std::string t = zip_error_strerror(&e);
  zip_error_fini(&e);
  return t;
}

std::string texto_error_zip(zip_error_t* e) {
  return zip_error_strerror(e);
}

}  // namespace

struct ZipLeido::Impl {
  zip_t* zip = nullptr;
  // zip_discard closes the archive without writing anything back and also frees the source it was
  // opened from. The null check covers an Impl whose zip was never set.
  ~Impl() {
    if (zip)
      zip_discard(zip);
  }
};

// The move operations and destructor are defined below Impl because destroying a unique_ptr needs
// the complete type. A moved-from ZipLeido holds no Impl, so its methods must not be called.
ZipLeido::ZipLeido(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ZipLeido::ZipLeido(ZipLeido&&) noexcept = default;
ZipLeido& ZipLeido::operator=(ZipLeido&&) noexcept = default;
ZipLeido::~ZipLeido() = default;

Resultado<ZipLeido> ZipLeido::abrir(const fs::path& ruta) {
  // Opening first tells a missing or unreadable file by the system's own text.
  if (FILE* f = std::fopen(ruta.c_str(), "rb"); !f)
    return fallo(std::strerror(errno));
  else
    std::fclose(f);
  int error = 0;
  // ZIP_CHECKCONS adds stricter consistency checks, so an archive whose headers disagree is
  // refused here with a code in error.
  zip_t* z = zip_open(ruta.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
  if (!z)
    return fallo(texto_error_zip(error));
  auto impl = std::make_unique<Impl>();
  impl->zip = z;
  return ZipLeido(std::move(impl));
}

Resultado<ZipLeido> ZipLeido::desde_memoria(std::span<const std::uint8_t> bytes) {
  zip_error_t e;
  zip_error_init(&e);
  // The 0 leaves the buffer with the caller: libzip reads from bytes whenever an entry is read, so
  // the memory must outlive the returned ZipLeido.
  zip_source_t* fuente = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &e);
  if (!fuente) {
    auto t = texto_error_zip(&e);
    zip_error_fini(&e);
    return fallo(t);
  }
  zip_t* z = zip_open_from_source(fuente, ZIP_RDONLY | ZIP_CHECKCONS, &e);
  if (!z) {
    // libzip takes over the source only when the open succeeds, so a failed open must free it
    // here. After success zip_discard does that.
    zip_source_free(fuente);
    auto t = texto_error_zip(&e);
    zip_error_fini(&e);
    return fallo(t);
  }
  zip_error_fini(&e);
  auto impl = std::make_unique<Impl>();
  impl->zip = z;
  return ZipLeido(std::move(impl));
}

std::vector<ZipLeido::Entrada> ZipLeido::entradas() const {
  std::vector<Entrada> v;
  const auto n = zip_get_num_entries(impl_->zip, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    Entrada e;
    // An entry that cannot be described keeps its place, so numbers stay those of the archive.
    if (zip_stat_index(impl_->zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW, &st) != 0 || !st.name) {
      v.push_back(std::move(e));
      continue;
    }
    e.nombre = st.name;
    // The valid bits tell which fields libzip filled in; a size of 0 can therefore also mean that
    // it is unknown.
    e.tamano = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    e.carpeta = e.nombre.ends_with('/');
    e.comprimido = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    if (st.valid & ZIP_STAT_MTIME)
      e.fecha = static_cast<std::int64_t>(st.mtime);
    zip_uint8_t sistema = 0;
    zip_uint32_t atributos = 0;
    // For entries made on Unix the upper 16 bits hold the file mode: 0x81A40000 >> 16 is 0x81A4,
    // octal 100644, a regular file with rw-r--r--. For other systems modo keeps its default.
    if (zip_file_get_external_attributes(impl_->zip, static_cast<zip_uint64_t>(i), 0, &sistema, &atributos) == 0 &&
        sistema == ZIP_OPSYS_UNIX)
      e.modo = atributos >> 16;
    v.push_back(std::move(e));
  }
  return v;
}

// Hands the entry over in blocks of up to 8192 bytes; each span is valid only during the call, as
// buf is reused. When recibir returns false the reading ends without an error of its own, so the
// caller must remember that it stopped.
Resultado<void> ZipLeido::leer(std::uint64_t i, const std::function<bool(std::span<const char>)>& recibir) const {
  zip_file_t* f = zip_fopen_index(impl_->zip, i, 0);
  if (!f)
    return fallo(texto_error_zip(zip_get_error(impl_->zip)));
  std::array<char, 8192> buf;
  while (true) {
    // The CRC is compared when the end of the data is reached and a mismatch comes back as a
    // negative count, so an entry abandoned early is not verified.
    const auto n = zip_fread(f, buf.data(), buf.size());
    if (n < 0) {
      // The error belongs to f, so its text is taken before zip_fclose destroys it.
      auto t = texto_error_zip(zip_file_get_error(f));
      zip_fclose(f);
      return fallo(t);
    }
    if (n == 0)
      break;
    if (!recibir(std::span<const char>(buf.data(), static_cast<std::size_t>(n))))
      break;
  }
  if (const int e = zip_fclose(f); e != 0)
    return fallo(texto_error_zip(e));
  return {};
}

std::optional<std::uint64_t> abrir_indice_copia(const ZipLeido& zip) {
  const auto entradas = zip.entradas();
  // The position doubles as the archive's entry number for leer, since entradas adds exactly one
  // element per entry. The first exact, case-sensitive match wins.
  for (std::size_t i = 0; i < entradas.size(); ++i)
    if (entradas[i].nombre == "corvalen.json")
      return i;
  return std::nullopt;
}

Resultado<Indice> leer_indice_copia(const ZipLeido& zip) {
  const auto i = abrir_indice_copia(zip);
  if (!i)
    return fallo(std::string(tr("La copia no tiene índice")));
  std::string texto;
  bool grande = false;
  auto leido = zip.leer(*i, [&](std::span<const char> trozo) {
    // The index is held whole: past its limit it is not one of ours.
    if (texto.size() + trozo.size() > (16u << 20)) {
      grande = true;
      return false;
    }
    texto.append(trozo.data(), trozo.size());
    return true;
  });
  // Tested before leido: a refusal by the callback is no error to leer, so leido alone could let a
  // truncated index through to the parser.
  if (grande)
    return fallo("index too large");
  if (!leido)
    return fallo(leido.error());
  return leer_indice_texto(texto);
}

// The result is reversed from Resultado: nullopt means the archive passed and a string is the
// reason it did not.
std::optional<std::string> abrir_zip(const fs::path& ruta) {
  auto zip = ZipLeido::abrir(ruta);
  if (!zip)
    return zip.error();
  if (auto indice = leer_indice_copia(*zip); !indice)
    return indice.error();
  const auto total = zip->entradas().size();
  // The data is thrown away; returning true each time drives every entry to its end, where its CRC
  // is compared.
  for (std::size_t i = 0; i < total; ++i)
    if (auto r = zip->leer(i, [](std::span<const char>) { return true; }); !r)
      return r.error();
  return std::nullopt;
}

}  // namespace zidivur::rozovaz
