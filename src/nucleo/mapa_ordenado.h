// The object type behind json::Valor: members in the order they were read or set, found through a hashed
// index once an object has more than a handful of them. A plain vector of pairs searched on every insert
// makes reading an object of n members cost n²/2 key comparisons; another program's file of a few
// megabytes would then take minutes.
#pragma once

#include <bit>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/ordered_map.hpp>

namespace zidivur::json {

// A hash of a key under a secret drawn once per process: a file cannot be written to make its keys share
// hashes, which a fixed hash function would let it do and which would bring the n² back.
std::uint64_t resumen_clave(std::string_view clave) noexcept;

// The container's interface is the one the JSON library asks of its object type. The members are a public
// vector so the library can iterate and compare them, but they change only through the functions below,
// which keep the index in step.
template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
struct MapaOrdenado : std::vector<std::pair<const Key, T>, Allocator> {
  using key_type = Key;
  using mapped_type = T;
  using Container = std::vector<std::pair<const Key, T>, Allocator>;
  using iterator = typename Container::iterator;
  using const_iterator = typename Container::const_iterator;
  using size_type = typename Container::size_type;
  using value_type = typename Container::value_type;
  using key_compare = std::equal_to<>;

  MapaOrdenado() noexcept(noexcept(Container())) : Container{} {}
  explicit MapaOrdenado(const Allocator& alloc) noexcept(noexcept(Container(alloc))) : Container{alloc} {}
  template <class It>
  MapaOrdenado(It first, It last, const Allocator& alloc = Allocator()) : Container{alloc} {
    insert(first, last);
  }
  MapaOrdenado(std::initializer_list<value_type> init, const Allocator& alloc = Allocator()) : Container{alloc} {
    insert(init.begin(), init.end());
  }

  template <class K>
  using SiClave = std::enable_if_t<nlohmann::detail::is_usable_as_key_type<key_compare, key_type, K>::value, int>;

  std::pair<iterator, bool> emplace(const key_type& key, T&& t) { return poner(key, std::move(t)); }
  template <class K, SiClave<K> = 0>
  std::pair<iterator, bool> emplace(K&& key, T&& t) {
    return poner(std::forward<K>(key), std::move(t));
  }

  T& operator[](const key_type& key) { return poner(key, T{}).first->second; }
  template <class K, SiClave<K> = 0>
  T& operator[](K&& key) {
    return poner(std::forward<K>(key), T{}).first->second;
  }
  const T& operator[](const key_type& key) const { return at(key); }
  template <class K, SiClave<K> = 0>
  const T& operator[](K&& key) const {
    return at(std::forward<K>(key));
  }

  T& at(const key_type& key) { return en(key); }
  template <class K, SiClave<K> = 0>
  T& at(K&& key) {
    return en(key);
  }
  const T& at(const key_type& key) const { return en(key); }
  template <class K, SiClave<K> = 0>
  const T& at(K&& key) const {
    return en(key);
  }

  size_type count(const key_type& key) const { return posicion(key) != npos ? 1 : 0; }
  template <class K, SiClave<K> = 0>
  size_type count(K&& key) const {
    return posicion(key) != npos ? 1 : 0;
  }

  iterator find(const key_type& key) { return en_posicion(posicion(key)); }
  template <class K, SiClave<K> = 0>
  iterator find(K&& key) {
    return en_posicion(posicion(key));
  }
  const_iterator find(const key_type& key) const { return en_posicion(posicion(key)); }
  template <class K, SiClave<K> = 0>
  const_iterator find(K&& key) const {
    return en_posicion(posicion(key));
  }

  size_type erase(const key_type& key) { return borrar_clave(key); }
  template <class K, SiClave<K> = 0>
  size_type erase(K&& key) {
    return borrar_clave(key);
  }
  iterator erase(iterator pos) { return erase(pos, std::next(pos)); }
  iterator erase(iterator first, iterator last) {
    if (first == last)
      return first;
    const auto quitados = std::distance(first, last);
    const auto desde = std::distance(Container::begin(), first);
    // The key is const inside the pair: each later member is rebuilt in its new place, not assigned.
    for (auto it = first; std::next(it, quitados) != Container::end(); ++it) {
      std::destroy_at(&*it);
      std::construct_at(&*it, std::move(*std::next(it, quitados)));
    }
    Container::resize(this->size() - static_cast<size_type>(quitados));
    reconstruir();
    return Container::begin() + desde;
  }

  std::pair<iterator, bool> insert(value_type&& value) { return poner(value.first, std::move(value.second)); }
  std::pair<iterator, bool> insert(const value_type& value) { return poner(value.first, T(value.second)); }
  template <class InputIt, class = std::enable_if_t<std::is_convertible_v<
                               typename std::iterator_traits<InputIt>::iterator_category, std::input_iterator_tag>>>
  void insert(InputIt first, InputIt last) {
    for (auto it = first; it != last; ++it)
      insert(*it);
  }

  void clear() noexcept {
    Container::clear();
    indice_.clear();
  }

  // Removes a member by moving the last one into its place; false when there is no such member.
  bool quitar_llevando_el_ultimo(std::string_view key) {
    const size_type p = posicion(key);
    if (p == npos)
      return false;
    const size_type ultimo = this->size() - 1;
    if (!indice_.empty()) {
      const std::size_t casilla_quitada = casilla_de(p);
      if (p != ultimo)
        indice_[casilla_de(ultimo)].pos1 = static_cast<std::uint32_t>(p + 1);
      vaciar_casilla(casilla_quitada);
    }
    if (p != ultimo) {
      std::destroy_at(&miembro(p));
      std::construct_at(&miembro(p), std::move(this->back()));
    }
    Container::pop_back();
    if (this->size() <= pequeno)
      indice_.clear();
    return true;
  }

 private:
  static constexpr size_type npos = static_cast<size_type>(-1);
  // Up to this many members a walk over them beats hashing the key.
  static constexpr size_type pequeno = 8;

  // Open addressing with linear probing: the member's position plus one (0 = free) and the low half of its
  // key's hash, which picks the first slot and spares most key comparisons.
  struct Casilla {
    std::uint32_t pos1 = 0;
    std::uint32_t resumen = 0;
  };
  std::vector<Casilla> indice_;  // empty while the object is small

  template <class K>
  static std::string_view vista(const K& key) {
    return std::string_view(key);
  }

  value_type& miembro(size_type i) { return Container::operator[](i); }
  const value_type& miembro(size_type i) const { return Container::operator[](i); }

  std::size_t mascara() const { return indice_.size() - 1; }

  template <class K>
  size_type posicion(const K& key) const {
    const std::string_view k = vista(key);
    if (indice_.empty()) {
      for (size_type i = 0; i < this->size(); ++i)
        if (miembro(i).first == k)
          return i;
      return npos;
    }
    return buscar(k, static_cast<std::uint32_t>(resumen_clave(k)));
  }

  size_type buscar(std::string_view k, std::uint32_t r) const {
    for (std::size_t i = r & mascara();; i = (i + 1) & mascara()) {
      const Casilla& c = indice_[i];
      if (c.pos1 == 0)
        return npos;
      if (c.resumen == r && miembro(c.pos1 - 1).first == k)
        return c.pos1 - 1;
    }
  }

  std::size_t casilla_de(size_type pos) const {
    const auto r = static_cast<std::uint32_t>(resumen_clave(vista(miembro(pos).first)));
    std::size_t i = r & mascara();
    while (indice_[i].pos1 != pos + 1)
      i = (i + 1) & mascara();
    return i;
  }

  void anotar(size_type pos, std::uint32_t r) {
    std::size_t i = r & mascara();
    while (indice_[i].pos1 != 0)
      i = (i + 1) & mascara();
    indice_[i] = {static_cast<std::uint32_t>(pos + 1), r};
  }

  // Frees a slot and moves back the entries after it that probed past it, so no search stops early.
  void vaciar_casilla(std::size_t hueco) {
    for (std::size_t j = (hueco + 1) & mascara(); indice_[j].pos1 != 0; j = (j + 1) & mascara()) {
      const std::size_t ideal = indice_[j].resumen & mascara();
      // The entry stays when its first slot lies cyclically in (hueco, j].
      const bool queda = hueco < j ? (ideal > hueco && ideal <= j) : (ideal > hueco || ideal <= j);
      if (!queda) {
        indice_[hueco] = indice_[j];
        hueco = j;
      }
    }
    indice_[hueco] = {};
  }

  void reconstruir() {
    indice_.clear();
    if (this->size() <= pequeno)
      return;
    indice_.assign(std::bit_ceil(this->size() * 4), Casilla{});
    for (size_type i = 0; i < this->size(); ++i)
      anotar(i, static_cast<std::uint32_t>(resumen_clave(vista(miembro(i).first))));
  }

  template <class K>
  std::pair<iterator, bool> poner(K&& key, T&& t) {
    const std::string_view k = vista(key);
    std::uint32_t r = 0;
    size_type p = npos;
    if (indice_.empty()) {
      p = posicion(k);
    } else {
      r = static_cast<std::uint32_t>(resumen_clave(k));
      p = buscar(k, r);
    }
    if (p != npos)
      return {Container::begin() + static_cast<std::ptrdiff_t>(p), false};
    Container::emplace_back(std::forward<K>(key), std::move(t));
    const size_type nuevo = this->size() - 1;
    if (indice_.empty()) {
      if (this->size() > pequeno)
        reconstruir();
    } else if (this->size() * 2 > indice_.size()) {
      reconstruir();
    } else {
      anotar(nuevo, r);
    }
    return {Container::begin() + static_cast<std::ptrdiff_t>(nuevo), true};
  }

  template <class K>
  T& en(const K& key) {
    const size_type p = posicion(key);
    if (p == npos)
      throw std::out_of_range("key not found");
    return miembro(p).second;
  }
  template <class K>
  const T& en(const K& key) const {
    const size_type p = posicion(key);
    if (p == npos)
      throw std::out_of_range("key not found");
    return miembro(p).second;
  }

  iterator en_posicion(size_type p) {
    return p == npos ? Container::end() : Container::begin() + static_cast<std::ptrdiff_t>(p);
  }
  const_iterator en_posicion(size_type p) const {
    return p == npos ? Container::end() : Container::begin() + static_cast<std::ptrdiff_t>(p);
  }

  template <class K>
  size_type borrar_clave(const K& key) {
    const size_type p = posicion(key);
    if (p == npos)
      return 0;
    erase(Container::begin() + static_cast<std::ptrdiff_t>(p));
    return 1;
  }
};

}  // namespace zidivur::json
