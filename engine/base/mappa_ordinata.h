#pragma once
// The member store of the program's JSON objects: members stay in the order they were added,
// and finding one by key costs the same however many the object holds. Objects read from
// outside may carry a hundred thousand members; a plain scan per key made each parse quadratic.
//
// The members sit in a vector, as the document writes them; a hash table of positions beside
// them answers lookups. Small objects, the common case, keep no table: a scan of a few keys is
// cheaper than hashing. Removing a member shifts the ones after it, so it rebuilds the table.
// A key's slot is the high bits of its keyed hash (hash_testo.h): an input cannot choose keys
// that pile up in one slot, since it cannot know the process's key.

#include "engine/base/hash_testo.h"

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace torvin {

template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
class MappaOrdinata {
  // A key of another type that reads as text: found without building a key_type first.
  template <class K>
  static constexpr bool Chiave =
      std::is_convertible_v<K, std::string_view> && !std::is_same_v<std::remove_cvref_t<K>, Key>;

 public:
  using key_type = Key;
  using mapped_type = T;
  using value_type = std::pair<const Key, T>;
  using allocator_type = Allocator;
  using Container = std::vector<value_type, Allocator>;
  using iterator = typename Container::iterator;
  using const_iterator = typename Container::const_iterator;
  using reverse_iterator = typename Container::reverse_iterator;
  using const_reverse_iterator = typename Container::const_reverse_iterator;
  using size_type = typename Container::size_type;
  using difference_type = typename Container::difference_type;
  using reference = value_type&;
  using const_reference = const value_type&;
  using key_compare = std::equal_to<>;

  MappaOrdinata() = default;
  explicit MappaOrdinata(const Allocator& allocatore) : membri_(allocatore) {}
  template <class It>
  MappaOrdinata(It primo, It ultimo, const Allocator& allocatore = Allocator()) : membri_(allocatore) {
    insert(primo, ultimo);
  }
  MappaOrdinata(std::initializer_list<value_type> membri, const Allocator& allocatore = Allocator())
      : membri_(allocatore) {
    insert(membri.begin(), membri.end());
  }

  iterator begin() noexcept { return membri_.begin(); }
  iterator end() noexcept { return membri_.end(); }
  const_iterator begin() const noexcept { return membri_.begin(); }
  const_iterator end() const noexcept { return membri_.end(); }
  const_iterator cbegin() const noexcept { return membri_.cbegin(); }
  const_iterator cend() const noexcept { return membri_.cend(); }
  reverse_iterator rbegin() noexcept { return membri_.rbegin(); }
  reverse_iterator rend() noexcept { return membri_.rend(); }
  const_reverse_iterator rbegin() const noexcept { return membri_.rbegin(); }
  const_reverse_iterator rend() const noexcept { return membri_.rend(); }

  size_type size() const noexcept { return membri_.size(); }
  bool empty() const noexcept { return membri_.empty(); }
  size_type max_size() const noexcept { return std::min<size_type>(membri_.max_size(), MassimoMembri); }
  void reserve(size_type n) { membri_.reserve(n); }
  allocator_type get_allocator() const { return membri_.get_allocator(); }

  void clear() noexcept {
    membri_.clear();
    posti_.clear();
  }

  void swap(MappaOrdinata& altra) noexcept {
    membri_.swap(altra.membri_);
    posti_.swap(altra.posti_);
    std::swap(spostamento_, altra.spostamento_);
  }
  friend void swap(MappaOrdinata& a, MappaOrdinata& b) noexcept { a.swap(b); }

  template <class K, class... Args>
  std::pair<iterator, bool> emplace(K&& chiave, Args&&... argomenti) {
    if (const auto trovato = Cerca(chiave); trovato != Nessuno) return {membri_.begin() + Scarto(trovato), false};
    membri_.emplace_back(std::piecewise_construct, std::forward_as_tuple(std::forward<K>(chiave)),
                         std::forward_as_tuple(std::forward<Args>(argomenti)...));
    Aggiunto();
    return {std::prev(membri_.end()), true};
  }

  std::pair<iterator, bool> insert(value_type&& membro) {
    return emplace(membro.first, std::move(membro.second));
  }
  std::pair<iterator, bool> insert(const value_type& membro) { return emplace(membro.first, membro.second); }
  // A key already present keeps its first member, as a map's insert does.
  template <class It, class = std::enable_if_t<std::is_convertible_v<
                          typename std::iterator_traits<It>::iterator_category, std::input_iterator_tag>>>
  void insert(It primo, It ultimo) {
    for (; primo != ultimo; ++primo) insert(*primo);
  }

  T& operator[](const key_type& chiave) { return emplace(chiave).first->second; }
  T& operator[](key_type&& chiave) { return emplace(std::move(chiave)).first->second; }
  template <class K, class = std::enable_if_t<Chiave<K>>>
  T& operator[](K&& chiave) {
    return emplace(std::forward<K>(chiave)).first->second;
  }
  const T& operator[](const key_type& chiave) const { return at(chiave); }
  template <class K, class = std::enable_if_t<Chiave<K>>>
  const T& operator[](K&& chiave) const {
    return at(chiave);
  }

  template <class K>
  T& at(const K& chiave) {
    const auto trovato = Cerca(chiave);
    if (trovato == Nessuno) throw std::out_of_range("key not found");
    return membri_[trovato].second;
  }
  template <class K>
  const T& at(const K& chiave) const {
    const auto trovato = Cerca(chiave);
    if (trovato == Nessuno) throw std::out_of_range("key not found");
    return membri_[trovato].second;
  }

  template <class K>
  iterator find(const K& chiave) {
    const auto trovato = Cerca(chiave);
    return trovato == Nessuno ? membri_.end() : membri_.begin() + Scarto(trovato);
  }
  template <class K>
  const_iterator find(const K& chiave) const {
    const auto trovato = Cerca(chiave);
    return trovato == Nessuno ? membri_.end() : membri_.begin() + Scarto(trovato);
  }
  template <class K>
  size_type count(const K& chiave) const {
    return Cerca(chiave) == Nessuno ? 0 : 1;
  }
  template <class K>
  bool contains(const K& chiave) const {
    return Cerca(chiave) != Nessuno;
  }

  template <class K, class = std::enable_if_t<!std::is_convertible_v<K, const_iterator>>>
  size_type erase(const K& chiave) {
    const auto trovato = Cerca(chiave);
    if (trovato == Nessuno) return 0;
    erase(membri_.begin() + Scarto(trovato));
    return 1;
  }
  iterator erase(iterator posto) { return erase(posto, std::next(posto)); }
  iterator erase(const_iterator posto) { return erase(posto, std::next(posto)); }
  iterator erase(const_iterator primo, const_iterator ultimo) {
    const auto inizio = std::distance(membri_.cbegin(), primo);
    const auto tolti = std::distance(primo, ultimo);
    if (tolti == 0) return membri_.begin() + inizio;
    // A member's key is const, so members cannot be assigned over: each one after the gap is
    // rebuilt in place from the one it replaces.
    auto verso = membri_.begin() + inizio;
    for (auto da = verso + tolti; da != membri_.end(); ++da, ++verso) {
      verso->~value_type();
      ::new (static_cast<void*>(std::addressof(*verso))) value_type(std::move(*da));
    }
    while (membri_.size() > static_cast<size_type>(std::distance(membri_.begin(), verso))) membri_.pop_back();
    RifaiPosti();
    return membri_.begin() + inizio;
  }

  friend bool operator==(const MappaOrdinata& a, const MappaOrdinata& b) { return a.membri_ == b.membri_; }
  friend auto operator<=>(const MappaOrdinata& a, const MappaOrdinata& b) { return a.membri_ <=> b.membri_; }

 private:
  // Below this many members a lookup scans: no table is built.
  static constexpr std::size_t SogliaTabella = 8;
  static constexpr std::uint32_t Nessuno = UINT32_MAX;
  static constexpr size_type MassimoMembri = UINT32_MAX - 1;

  static difference_type Scarto(std::uint32_t posto) { return static_cast<difference_type>(posto); }

  // The key's first slot in a table of 2^(64 - spostamento_) slots.
  template <class K>
  std::size_t Slot(const K& chiave) const {
    return static_cast<std::size_t>(HashTesto(std::string_view(chiave)) >> spostamento_);
  }

  template <class K>
  std::uint32_t Cerca(const K& chiave) const {
    if (posti_.empty()) {
      for (std::size_t i = 0; i < membri_.size(); ++i) {
        if (membri_[i].first == chiave) return static_cast<std::uint32_t>(i);
      }
      return Nessuno;
    }
    const std::size_t maschera = posti_.size() - 1;
    for (std::size_t i = Slot(chiave);; i = (i + 1) & maschera) {
      const std::uint32_t posto = posti_[i];
      if (posto == Nessuno) return Nessuno;
      if (membri_[posto].first == chiave) return posto;
    }
  }

  void Metti(std::uint32_t posto) {
    const std::size_t maschera = posti_.size() - 1;
    std::size_t i = Slot(membri_[posto].first);
    while (posti_[i] != Nessuno) i = (i + 1) & maschera;
    posti_[i] = posto;
  }

  // Keeps the table at most half full, so a probe ends soon at an empty slot.
  void Aggiunto() {
    if (membri_.size() <= SogliaTabella) return;
    if (membri_.size() * 2 > posti_.size()) {
      RifaiPosti();
    } else {
      Metti(static_cast<std::uint32_t>(membri_.size() - 1));
    }
  }

  void RifaiPosti() {
    if (membri_.size() <= SogliaTabella) {
      posti_.clear();
      posti_.shrink_to_fit();
      return;
    }
    std::size_t slot = 16;
    spostamento_ = 60;
    while (slot < membri_.size() * 4) {
      slot *= 2;
      --spostamento_;
    }
    posti_.assign(slot, Nessuno);
    for (std::size_t i = 0; i < membri_.size(); ++i) Metti(static_cast<std::uint32_t>(i));
  }

  Container membri_;
  std::vector<std::uint32_t> posti_;  // member positions by hash; Nessuno where empty
  int spostamento_ = 60;              // 64 minus the bits of the table's size
};

}  // namespace torvin
