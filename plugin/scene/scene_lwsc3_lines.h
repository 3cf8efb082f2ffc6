// Lines of a newer scene: read in blocks, each whole line at most
// kLws3LineBytes - 1 characters (a longer line keeps its start, the rest
// is passed over), leading and trailing blanks taken off, empty lines
// skipped; and the values on a line, each read bounded by the line.
#pragma once

#include "plugin/common/reader_record.h"

#include <cstdint>
#include <string_view>

constexpr int32_t kLws3LineBytes = 4096;

// Buffers from toolkit memory; false after an allocation failure (reported).
bool lws3_lines_begin(LW_Reader* stream);
void lws3_lines_end();
// The next non-empty line, or null at end of file.  The text stays valid
// until the next call.
const char* lws3_next_line();
// Lines read so far, the empty ones too (the current line's number).
int32_t lws3_line_number();
// Bytes read so far.
int32_t lws3_bytes_read();

// The next blank-separated word at *p, *p moved past it; empty at the end.
std::string_view lws3_word(const char** p);
// The rest of the line after blanks (names with spaces).
const char* lws3_rest(const char* p);
// A finite number, an integer (decimal), or 8 hex digits or fewer (an item
// id) as the next word; false (nothing moved) when the word is not one.
bool lws3_number(const char** p, double* out);
bool lws3_integer(const char** p, int32_t* out);
bool lws3_hex(const char** p, uint32_t* out);
// True when the word at p is all hex digits, 8 of them, and more follows.
bool lws3_id_before_more(const char* p);

// Nesting of `{ }` blocks and Plugin ... EndPlugin deeper than this ends
// the read with an error.
constexpr int32_t kLws3MaxDepth = 256;
// After a line opening a `{` block: the lines up to the `}` that closes it,
// inner blocks included.  After a Plugin line: the lines up to its
// EndPlugin, inner Plugin lines included.
enum class LWS3_Skip : int16_t {
  CLOSED,         // the closing line was read
  AT_END_OF_FILE, // the file ends inside the block (reported as a warning)
  TOO_DEEP,       // nested beyond kLws3MaxDepth (reported as an error)
};
LWS3_Skip lws3_skip_block();
LWS3_Skip lws3_skip_plugin();
// True when the line opens a block ("{" first) or closes one ("}" alone).
inline bool lws3_opens(const char* line) { return line[0] == '{'; }
inline bool lws3_closes(const char* line) { return line[0] == '}'; }
