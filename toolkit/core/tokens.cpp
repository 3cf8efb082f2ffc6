#include "toolkit/core/tokens.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace kl {
namespace {

// Token ids index words; id 0 is the empty word, never a real attribute.
struct Vocabulary {
  std::vector<std::string> words{std::string()};
  std::unordered_map<std::string, int32_t> ids{{std::string(), 0}};
};

Vocabulary& vocabulary() {
  static Vocabulary v;
  return v;
}

} // namespace

Kv_Token token_of(std::string_view word) {
  Vocabulary& v = vocabulary();
  std::string key(word);
  auto it = v.ids.find(key);
  if (it != v.ids.end())
    return Kv_Token{it->second};
  const int32_t id = static_cast<int32_t>(v.words.size());
  v.words.push_back(key);
  v.ids.emplace(std::move(key), id);
  return Kv_Token{id};
}

std::string_view word_of(Kv_Token token) {
  const Vocabulary& v = vocabulary();
  if (token.id < 0 || static_cast<size_t>(token.id) >= v.words.size())
    return {};
  return v.words[static_cast<size_t>(token.id)];
}

bool is_word(Kv_Token token, std::string_view word) { return word_of(token) == word; }

} // namespace kl

extern "C" KV_API Kv_Token Kv_Inquire_Token(const char* word) {
  return kl::token_of(word ? std::string_view(word) : std::string_view());
}
