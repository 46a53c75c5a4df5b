#pragma once
// Script lines held end to end in one buffer. A generation writes tens of thousands of lines:
// one string each was as many allocations, and on a machine where fresh memory is slow to
// touch, several times the memory of the text itself.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

class TScriptLines {
public:
  // Reads the lines as string_views into the buffer, valid until the lines change.
  class const_iterator {
  public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::string_view;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::string_view;

    const_iterator() = default;
    const_iterator(const TScriptLines* lines, size_t at) : fLines(lines), fAt(at) {}
    std::string_view operator*() const { return (*fLines)[fAt]; }
    std::string_view operator[](difference_type n) const { return (*fLines)[fAt + static_cast<size_t>(n)]; }
    const_iterator& operator++() { return ++fAt, *this; }
    const_iterator operator++(int) { return {fLines, fAt++}; }
    const_iterator& operator--() { return --fAt, *this; }
    const_iterator operator--(int) { return {fLines, fAt--}; }
    const_iterator& operator+=(difference_type n) { return fAt += static_cast<size_t>(n), *this; }
    const_iterator& operator-=(difference_type n) { return fAt -= static_cast<size_t>(n), *this; }
    friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
    friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
    friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return static_cast<difference_type>(a.fAt) - static_cast<difference_type>(b.fAt);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.fAt == b.fAt; }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a.fAt <=> b.fAt; }

  private:
    const TScriptLines* fLines = nullptr;
    size_t fAt = 0;
  };
  using iterator = const_iterator;
  using value_type = std::string_view;
  using size_type = size_t;

  TScriptLines() = default;

  size_t size() const { return fEnds.size(); }
  bool empty() const { return fEnds.empty(); }
  std::string_view operator[](size_t i) const {
    const size_t start = i == 0 ? 0 : fEnds[i - 1];
    return std::string_view(fText).substr(start, fEnds[i] - start);
  }
  std::string_view back() const { return (*this)[size() - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  void reserve(size_t lines, size_t bytes) {
    fEnds.reserve(lines);
    fText.reserve(bytes);
  }
  void clear() {
    fEnds.clear();
    fText.clear();
  }
  void push_back(std::string_view line) {
    fText += line;
    EndLine();
  }
  // Lines [first, first + count) of `from`, appended.
  void Append(const TScriptLines& from, size_t first, size_t count) {
    if (count == 0) return;
    const size_t start = first == 0 ? 0 : from.fEnds[first - 1];
    const size_t shift = fText.size() - start;  // wraps around when negative; the sum is right
    fText.append(from.fText, start, from.fEnds[first + count - 1] - start);
    for (size_t i = first; i < first + count; ++i) fEnds.push_back(static_cast<uint32_t>(from.fEnds[i] + shift));
  }

  // Writing a line in pieces: append to Text(), then EndLine().
  std::string& Text() { return fText; }
  void EndLine() { fEnds.push_back(static_cast<uint32_t>(fText.size())); }

  // All the lines' bytes with no line end between them, and the total.
  std::string_view Bytes() const { return fText; }

  std::vector<std::string> ToVector() const { return {begin(), end()}; }
  operator std::vector<std::string>() const { return ToVector(); }  // NOLINT: read as plain lines

  friend bool operator==(const TScriptLines& a, const TScriptLines& b) {
    return a.fEnds == b.fEnds && a.fText == b.fText;
  }
  friend bool operator==(const TScriptLines& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < b.size(); ++i)
      if (a[i] != b[i]) return false;
    return true;
  }

private:
  std::string fText;
  // Where each line ends in fText. A memo's text stays far below 4 GiB (the widget holds at most
  // 2^31 characters), and half the size is half the fresh memory.
  std::vector<uint32_t> fEnds;
};
