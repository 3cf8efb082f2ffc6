// Lines, tokens, keywords, number tokens and envelope values of scene text.
#include "tests/support/scene_fixture.h"

#include <cstring>

namespace {

struct Line_Case {
  const char* label;
  std::string text; // after the LWSC line
  std::vector<std::string> lines;
};

TEST_F(TokenizerTest, LineEndsEmptyLinesAndTheCutAt510) {
  const std::string x600(600, 'x');
  const std::vector<Line_Case> cases = {
      {"LF", "a b\nc\n", {"a b\n", "c\n"}},
      {"CR LF", "a b\r\nc\r\n", {"a b\n", "c\n"}},
      {"CR", "a b\rc\r", {"a b\n", "c\n"}},
      {"empty lines skipped", "a\n\n\r\n\r\rb\n", {"a\n", "b\n"}},
      {"line of blanks kept", "a\n  \t\nb\n", {"a\n", "  \t\n", "b\n"}},
      {"last line without end", "a\nb", {"a\n", "b"}},
      {"600 characters", x600 + "\n", {std::string(510, 'x'), std::string(90, 'x') + "\n"}},
      {"exactly 510", std::string(510, 'y') + "\n", {std::string(510, 'y')}},
      {"509 and LF", std::string(509, 'z') + "\n", {std::string(509, 'z') + "\n"}},
      {"nothing", "", {}},
  };
  for (const Line_Case& c : cases) {
    SCOPED_TRACE(c.label);
    open_text("LWSC\n" + c.text);
    std::vector<std::string> got;
    while (LWS_Buffered_fgets(input_line_buffer, kSceneLineBytes, &reader_)) {
      got.emplace_back(input_line_buffer);
      ASSERT_EQ(input_line_buffer[kSceneLineBytes - 1], '\0');
    }
    EXPECT_EQ(got, c.lines);
    EXPECT_EQ(lws_eof_reached, 1);
  }
}

TEST_F(TokenizerTest, TokensAndLineNumbersAreTheSameForEveryLineEnd) {
  const std::vector<std::pair<std::string, int>> expected = {
      {"LWSC", 0}, {"1", 1}, {"FirstFrame", 2}, {"1", 2}, {"LoadObject", 4}, {"a", 4}};
  for (const char* end : {"\n", "\r\n", "\r"}) {
    SCOPED_TRACE(end[0] == '\r' ? (end[1] ? "CR LF" : "CR") : "LF");
    std::string e(end);
    open_text("LWSC" + e + "1" + e + e + "FirstFrame 1" + e + "   " + e + "LoadObject\ta" + e);
    EXPECT_EQ(all_tokens(), expected);
  }
}

TEST_F(TokenizerTest, TextAcrossReadBlocksIsReadWhole) {
  std::string text = "LWSC\n";
  for (int i = 0; i < 3000; ++i)
    text += "Key " + std::to_string(i) + "\r\n";
  open_text(text);
  auto tokens = all_tokens();
  ASSERT_EQ(tokens.size(), 1u + 2 * 3000);
  EXPECT_EQ(tokens[2 * 2999 + 2], std::make_pair(std::string("2999"), 3000));
}

TEST_F(TokenizerTest, LongTokensNamesAndNulBytesStayInTheirBuffers) {
  const std::string long_word(300, 'w');
  const std::string long_name = std::string(200, 'n') + " " + std::string(100, 'm');
  open_text("LWSC\n" + long_word + " next\n" + long_name + "\tafter\nA" + std::string(1, '\0') +
            "B C\nD");
  ASSERT_EQ(lw_get_next_token(), 5); // LWSC
  ASSERT_EQ(lw_get_next_token(), 256);
  EXPECT_EQ(std::string(token_buffer), std::string(255, 'w'));
  ASSERT_GT(lw_get_next_token(), 0);
  EXPECT_STREQ(token_buffer, "next");
  ASSERT_EQ(lw_get_name_token(), 256);
  EXPECT_EQ(std::string(token_buffer), long_name.substr(0, 255));
  ASSERT_GT(lw_get_next_token(), 0);
  EXPECT_STREQ(token_buffer, "after");
  // A NUL byte ends what the line offers; the next line follows.
  ASSERT_GT(lw_get_next_token(), 0);
  EXPECT_STREQ(token_buffer, "A");
  ASSERT_GT(lw_get_next_token(), 0);
  EXPECT_STREQ(token_buffer, "D");
  EXPECT_EQ(lw_get_next_token(), 0);
  EXPECT_EQ(lw_get_next_token(), 0);
}

TEST_F(TokenizerTest, NameTokensKeepSpacesAndEndAtTabOrLineEnd) {
  open_text("LWSC\nLoadObject   Objects\\My Car.lwo \t5\nAddNullObject\nNull Name  \r\n");
  lw_get_next_token();
  lw_get_next_token();
  ASSERT_GT(lw_get_name_token(), 0);
  EXPECT_STREQ(token_buffer, "Objects\\My Car.lwo ");
  ASSERT_GT(lw_get_next_token(), 0);
  EXPECT_STREQ(token_buffer, "5");
  lw_get_next_token();
  ASSERT_GT(lw_get_name_token(), 0); // the keyword ended its line: the next is taken
  EXPECT_STREQ(token_buffer, "Null Name  ");
}

TEST_F(TokenizerTest, LastLineWithoutLineEndThenEndOfFile) {
  open_text("LWSC\nFirstFrame 7");
  last_token_read = LWS_KW_FirstFrame;
  lw_get_next_token();
  lw_get_next_token();
  int32_t value = 0;
  ASSERT_EQ(lws_read_long(&value), 1);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(lws_eof_reached, 1);
  EXPECT_EQ(lws_read_long(&value), 0);
  float f = 0;
  EXPECT_EQ(lws_get_float(&f), 0);
  EXPECT_EQ(
      messages(),
      (std::vector<std::string>{
          message_of("Expecting an integer but premature End-of-file reached instead.", 1,
                     "FirstFrame"),
          message_of("Expecting a floating point number but premature End-of-file reached instead.",
                     1, "FirstFrame")}));
}

TEST_F(TokenizerTest, KeywordLookup) {
  const std::vector<std::pair<const char*, int16_t>> cases = {
      {"(envelope)", 21}, {"AdaptiveSampling", 0}, {"EndBehavior", 20},
      {"Falloff", 22},    {"LoadObject", 42},      {"ZoomFactor", 84},
      {"loadobject", -1}, {"LoadObjects", -1},     {"(envelope", -1},
      {"LWSC", -1},
  };
  open_text("LWSC\n");
  for (const auto& [word, id] : cases) {
    std::strcpy(token_buffer, word);
    EXPECT_EQ(lw_lookup_keyword(), id) << word;
  }
  token_buffer[0] = '\0';
  EXPECT_EQ(lw_lookup_keyword(), -1);
  // Ids follow the table order, (envelope) first.
  for (int i = 1; i < LWS_KW_COUNT; ++i)
    EXPECT_EQ(keywords[i].id, i <= 21 ? i - 1 : i) << keywords[i].word;
  EXPECT_EQ(keywords[LWS_KW_COUNT].word, nullptr);
  EXPECT_STREQ(lws_keyword_name(-1), "(unknown)");
}

struct Number_Case {
  const char* token;
  bool accepted;
  double value;
};

TEST_F(TokenizerTest, FloatTokens) {
  const std::vector<Number_Case> cases = {
      {"-0.5", true, -0.5}, {"3", true, 3},   {"1e3", true, 1000}, {"2.5abc", true, 2.5},
      {"0", true, 0},       {"+1", false, 0}, {".5", false, 0},    {"abc", false, 0},
      {"e5", false, 0},     {"-", false, 0},  {"-x", false, 0},
  };
  for (const auto& c : cases) {
    for (auto reader : {&lws_get_float, &lws_read_float}) {
      SCOPED_TRACE(c.token);
      reported().clear();
      open_text(std::string("LWSC\n") + c.token + "\n");
      lw_get_next_token();
      last_token_read = LWS_KW_ZoomFactor;
      float value = -99.0f;
      EXPECT_EQ(reader(&value), c.accepted ? 1 : 0);
      if (c.accepted) {
        EXPECT_FLOAT_EQ(value, static_cast<float>(c.value));
        EXPECT_TRUE(messages().empty());
      } else {
        EXPECT_EQ(messages(),
                  std::vector<std::string>{message_of(
                      "Syntax error. Expecting a floating point number.", 1, "ZoomFactor")});
      }
    }
  }
}

TEST_F(TokenizerTest, IntegerTokens) {
  const std::vector<Number_Case> cases = {
      {"12", true, 12},
      {"-7", true, -7},
      {"12.7", true, 12},
      {"0x10", true, 0},
      {"99999999999", true, 2147483647.0},
      {"-99999999999", true, -2147483648.0},
      {"+1", false, 0},
      {".5", false, 0},
      {"abc", false, 0},
      {"-", false, 0},
      {"e3", false, 0},
  };
  for (const auto& c : cases) {
    for (auto reader : {&lws_get_long, &lws_read_long}) {
      SCOPED_TRACE(c.token);
      reported().clear();
      open_text(std::string("LWSC\n\n") + c.token + "\n");
      lw_get_next_token();
      last_token_read = LWS_KW_FirstFrame;
      int32_t value = -99;
      EXPECT_EQ(reader(&value), c.accepted ? 1 : 0);
      if (c.accepted) {
        EXPECT_EQ(value, static_cast<int32_t>(c.value));
        EXPECT_TRUE(messages().empty());
      } else {
        EXPECT_EQ(messages(), std::vector<std::string>{message_of(
                                  "Syntax error. Expecting an integer number.", 1, "FirstFrame")});
      }
    }
  }
}

TEST_F(TokenizerTest, ColourValuesAreLimitedToZeroOne) {
  open_text("LWSC\n255 128 0 300 -5 0\n");
  lw_get_next_token();
  float rgb[3];
  ASSERT_EQ(lws_read_color(rgb), 1);
  EXPECT_EQ(rgb[0], 1.0f);
  EXPECT_EQ(rgb[1], 0.50196081f);
  EXPECT_EQ(rgb[2], 0.0f);
  ASSERT_EQ(lws_read_color(rgb), 1);
  EXPECT_EQ(rgb[0], 1.0f);
  EXPECT_EQ(rgb[1], 0.0f);
  EXPECT_EQ(rgb[2], 0.0f);
}

// "(envelope)" in place of a number: the value of its first key.
struct Envelope_Case {
  const char* label;
  std::string text;
  bool ok;
  double value;
  bool animated;
  std::string next; // the token after the envelope
};

TEST_F(TokenizerTest, EnvelopesInPlaceOfNumbers) {
  const std::vector<Envelope_Case> cases = {
      {"two keys", "(envelope) 1 2 7.9 0 0 0 0 0 2 30 0 0 0 0 EndBehavior 1 next", true, 7.9, true,
       "next"},
      {"no keys", "(envelope) 1 0 next", true, 0, false, "next"},
      {"nested",
       "(envelope) 1 1 (envelope) 1 1 4 0 0 0 0 0 EndBehavior 2 0 0 0 0 0 "
       "EndBehavior 1 next",
       true, 4, true, "next"},
      {"stray words before EndBehavior", "(envelope) 1 1 5 0 0 0 0 0 x y EndBehavior 1 next", true,
       5, true, "next"},
      {"bad key value", "(envelope) 1 1 .5 0 0 0 0 0 EndBehavior 1", false, 0, false, "0"},
      {"ends inside", "(envelope) 1 3 5 0 0", false, 0, false, ""},
      {"ends before EndBehavior", "(envelope) 1 1 5 0 0 0 0 0 x", false, 0, false, ""},
  };
  for (const auto& c : cases) {
    for (bool integer : {false, true}) {
      for (bool scene_reads : {false, true}) {
        SCOPED_TRACE(std::string(c.label) + (integer ? " integer" : " float") +
                     (scene_reads ? " lws_read" : " lws_get"));
        open_text("LWSC\n" + c.text + "\n");
        lw_get_next_token();
        float f = -1;
        int32_t i = -1;
        int16_t ok = integer ? (scene_reads ? lws_read_long(&i) : lws_get_long(&i))
                             : (scene_reads ? lws_read_float(&f) : lws_get_float(&f));
        EXPECT_EQ(ok, c.ok ? 1 : 0);
        if (c.ok) {
          if (integer)
            EXPECT_EQ(i, static_cast<int32_t>(c.value));
          else
            EXPECT_FLOAT_EQ(f, static_cast<float>(c.value));
        }
        EXPECT_EQ(scn->animated, c.animated ? 1 : 0);
        if (lw_get_next_token())
          EXPECT_EQ(std::string(token_buffer), c.next);
        else
          EXPECT_EQ(c.next, "");
      }
    }
  }
}

TEST_F(TokenizerTest, EnvelopeFollowedByAnotherKeywordIsReportedAndAccepted) {
  open_text("LWSC\nAmbIntensity (envelope)\n1\n1\n5 0 0 0 0 0\nLoadObject x\n");
  lw_get_next_token();
  lw_get_next_token();
  last_token_read = LWS_KW_AmbIntensity;
  float f = 0;
  ASSERT_EQ(lws_read_float(&f), 1);
  EXPECT_EQ(f, 5.0f);
  EXPECT_EQ(messages(),
            std::vector<std::string>{message_of(
                "Expecting token 'EndBehavior' after motion curve data", 5, "AmbIntensity")});
  ASSERT_GT(lw_get_next_token(), 0);
  EXPECT_STREQ(token_buffer, "x"); // LoadObject was consumed
}

TEST_F(TokenizerTest, DeeplyNestedEnvelopesFailWithoutExhaustingTheStack) {
  std::string text = "LWSC\n";
  for (int i = 0; i < 20000; ++i)
    text += "(envelope) 1 1 ";
  open_text(text);
  lw_get_next_token();
  float f = 0;
  EXPECT_EQ(lws_get_float(&f), 0);
  open_text(text);
  lw_get_next_token();
  int32_t i = 0;
  EXPECT_EQ(lws_read_long(&i), 0);
  ASSERT_FALSE(messages().empty());
  EXPECT_EQ(messages().back(),
            message_of("Syntax error. Expecting an integer number.", 1, "(unknown)"));
}

} // namespace
