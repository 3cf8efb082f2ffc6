// The toolkit's vocabulary: every word a plug-in asks for gets one token.
#pragma once

#include "host/kv_types.h"

#include <string_view>

namespace kl {

// The token of a word; the same word always gives the same token.
Kv_Token token_of(std::string_view word);
// The word of a token ("" for a token the toolkit never gave out).
std::string_view word_of(Kv_Token token);
// True when the token stands for the word.
bool is_word(Kv_Token token, std::string_view word);

} // namespace kl
