#include "toolkit/core/tokens.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace kl {
namespace {

// Token ids index words; id 0 is the empty word, never a real attribute.
// The words are kept where they never move, found by an open-addressed
// table of ids hashed by their text.
struct Vocabulary {
  std::deque<std::string> text{std::string()};
  std::vector<std::string_view> words{std::string_view()};
  std::vector<int32_t> slots = std::vector<int32_t>(64, -1); // ids; -1 empty
};

// Built at load, before any call can ask for a word.
Vocabulary the_vocabulary;
Vocabulary& vocabulary() { return the_vocabulary; }

uint64_t hash_of(std::string_view w) {
  uint64_t h = 14695981039346656037ull; // FNV-1a
  for (const char ch : w)
    h = (h ^ static_cast<unsigned char>(ch)) * 1099511628211ull;
  return h;
}

// The slot of the word, or of the empty entry where it would go.
size_t slot_of(const Vocabulary& v, std::string_view w) {
  const size_t mask = v.slots.size() - 1;
  for (size_t i = static_cast<size_t>(hash_of(w)) & mask;; i = (i + 1) & mask) {
    const int32_t id = v.slots[i];
    if (id < 0 || v.words[static_cast<size_t>(id)] == w)
      return i;
  }
}

int32_t find_id(std::string_view w) {
  const Vocabulary& v = vocabulary();
  return v.slots[slot_of(v, w)];
}

constexpr std::array<std::string_view, 27> kExtensionWords = {
    "lightparent",   "lightchannels", "lightfalloff",     "lightrange",
    "dissolve",      "hidden",        "morphtarget",      "morphamount",
    "morphsurfaces", "polygonsize",   "envelopechannels", "doublesided",
    "additive",      "objectfile",    "takeblocks",       "cornermap",
    "uvmap",         "keyspans",      "camerachannels",   "writtenas",
    "wrapmodes",     "firstframe",    "nospecular",       "pixelaspect",
    "readerror",     "fog",           "viewenvelopes"};

bool extensions_known = true;

} // namespace

bool is_extension_word(std::string_view word) {
  for (std::string_view w : kExtensionWords)
    if (w == word)
      return true;
  return false;
}

void set_extensions_known(bool known) { extensions_known = known; }

Kv_Token token_of(std::string_view word) {
  Vocabulary& v = vocabulary();
  size_t slot = slot_of(v, word);
  if (v.slots[slot] >= 0)
    return Kv_Token{v.slots[slot]};
  const int32_t id = static_cast<int32_t>(v.words.size());
  v.text.emplace_back(word);
  v.words.push_back(v.text.back());
  v.slots[slot] = id;
  if (v.words.size() * 2 > v.slots.size()) {
    v.slots.assign(v.slots.size() * 2, -1);
    for (size_t i = 0; i < v.words.size(); ++i)
      v.slots[slot_of(v, v.words[i])] = static_cast<int32_t>(i);
  }
  return Kv_Token{id};
}

std::string_view word_of(Kv_Token token) {
  const Vocabulary& v = vocabulary();
  if (token.id < 0 || static_cast<size_t>(token.id) >= v.words.size())
    return {};
  return v.words[static_cast<size_t>(token.id)];
}

std::array<Known_Word, kKnownWords> known_words;

bool is_word_looked_up(Kv_Token token, std::string_view word) {
  // The empty word is also the word of every token never given out.
  if (word.empty())
    return word_of(token).empty();
  const int32_t id = find_id(word);
  if (id >= 0)
    known_words[known_slot(word)] = {word.data(), word.size(), id};
  return token.id == id;
}

} // namespace kl

namespace {

// A plug-in asks for its words again and again from the same texts: the
// id last given for an address is tried first, checked against the text.
struct Asked {
  const char* text = nullptr;
  int32_t id = 0;
};
std::array<Asked, 256> asked;

Asked& asked_at(const char* text) {
  const auto at = reinterpret_cast<uintptr_t>(text);
  return asked[(at ^ (at >> 8)) & (asked.size() - 1)];
}

} // namespace

extern "C" KV_API Kv_Token Kv_Inquire_Token(const char* word) {
  const bool plain = word && kl::extensions_known;
  if (plain) {
    const Asked& a = asked_at(word);
    if (a.text == word && std::strcmp(word, kl::word_of(Kv_Token{a.id}).data()) == 0)
      return Kv_Token{a.id};
  }
  const std::string_view w = word ? std::string_view(word) : std::string_view();
  if (!kl::extensions_known && kl::is_extension_word(w))
    return Kv_Token{0};
  const Kv_Token t = kl::token_of(w);
  if (plain)
    asked_at(word) = {word, t.id};
  return t;
}
