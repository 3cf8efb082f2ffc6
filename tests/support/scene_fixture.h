// A clean host with an open run bracket for scene tests: the messages the
// plug-in reports, the call log and the dump of what it built.
#pragma once

#include "host/import_io.h"
#include "host/kv_toolkit.h"
#include "plugin/common/options.h"
#include "plugin/common/run_state.h"
#include "plugin/scene/scene_params.h"
#include "plugin/scene/scene_reader.h"
#include "plugin/scene/scene_tokenizer.h"
#include "tests/support/basics.h"
#include "tests/support/run_harness.h"
#include "toolkit/host_control.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

struct Reported {
  int32_t severity;
  std::string text;
};

inline std::vector<Reported>& reported() {
  static std::vector<Reported> r;
  return r;
}

inline void collect_report(Import_IO_Error* e) {
  reported().push_back({e->severity, e->message ? e->message : ""});
}

inline std::string message_of(const char* text, int line, const char* keyword) {
  return std::string(text) + " Line number = " + std::to_string(line) + ". Last token parsed = '" +
         keyword + "'\n";
}

class SceneTest : public ::testing::Test {
protected:
  void SetUp() override {
    Kl_Host_Reset();
    harness::restore_default_options();
    reported().clear();
    Kl_Host_Set_Text_Sink(&capture, &printed_);
    Import_IO_Initialize("scene", &collect_report);
    live_at_start_ = Kl_Host_Live_Blocks();
    dir_ = harness::temp_dir("scene");
  }
  void TearDown() override {
    Import_IO_Cleanup();
    Kl_Host_Set_Call_Log(nullptr);
    Kl_Host_Set_Text_Sink(nullptr, nullptr);
  }

  // Writes a file under the test's directory; returns its path.
  std::string write(const std::string& relative, const std::string& bytes) {
    return harness::write_file(dir_ + relative, bytes);
  }

  // Reads the scene text as LW_Read_Scene_File does for the converter run;
  // the call log of the read is in calls_, the database in dump().
  int16_t read_scene(const std::string& text, const std::string& relative = "test.lws") {
    scene_path_ = write(relative, text);
    return read_scene_file(scene_path_);
  }
  int16_t read_scene_file(const std::string& path) {
    std::string log = dir_ + "calls.txt";
    Kl_Host_Set_Call_Log(log.c_str());
    FILE* f = std::fopen(path.c_str(), "r");
    EXPECT_NE(f, nullptr);
    // The converter run hands the reader the path lower-cased.
    std::vector<char> writable;
    for (char ch : path)
      writable.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(ch))));
    writable.push_back('\0');
    lw_reader_attach_file(&lws_input, f, writable.data());
    int16_t status = LW_Read_Scene_File(f ? &lws_input : nullptr, writable.data());
    lw_reader_detach(&lws_input);
    if (f)
      std::fclose(f);
    Kl_Host_Set_Call_Log(nullptr);
    calls_ = lines(harness::read_file(log));
    EXPECT_EQ(Kl_Host_Live_Blocks(), live_at_start_) << "toolkit memory left after the read";
    return status;
  }

  nlohmann::json dump() const { return nlohmann::json::parse(Kl_Host_Dump_Json()); }
  // The instance list by value (a range-for over dump()["instances"] would
  // outlive its temporary).
  nlohmann::json instances_now() const { return dump()["instances"]; }

  static nlohmann::json find(const nlohmann::json& list, const std::string& name) {
    for (const auto& e : list)
      if (e["name"] == name)
        return e;
    return nullptr;
  }
  nlohmann::json instance(const std::string& name) const { return find(dump()["instances"], name); }

  // Call log lines that start with the prefix.
  std::vector<std::string> calls_starting(const std::string& prefix) const {
    return lines_starting(calls_, prefix);
  }

  std::vector<std::string> messages(int32_t severity = 4) const {
    std::vector<std::string> out;
    for (const auto& r : reported())
      if (r.severity == severity)
        out.push_back(r.text);
    return out;
  }

  static std::vector<std::string> lines(const std::string& text) { return lines_of(text); }

  std::string dir_;
  std::string scene_path_;
  std::string printed_;
  std::vector<std::string> calls_;
  int32_t live_at_start_ = 0;
};

// The tokenizer set up over a text, with a scene parameters record, as the
// scene reader has it while its keyword loop runs.
class TokenizerTest : public SceneTest {
protected:
  void open_text(const std::string& text) {
    close_text();
    std::string path = write("tokens_" + std::to_string(++opened_) + ".txt", text);
    stream_ = std::fopen(path.c_str(), "rb");
    ASSERT_NE(stream_, nullptr);
    reader_ = LW_Reader{};
    lw_reader_attach_file(&reader_, stream_, nullptr);
    ASSERT_EQ(lws_tokenizer_begin(&reader_), 1);
    scn = static_cast<LWS_Scene_Params*>(Kv_Alloc_Memory(0, 1, sizeof(LWS_Scene_Params)));
    lws_set_scene_defaults(scn);
    lws_tokenizer_prime();
  }
  void close_text() {
    if (!stream_)
      return;
    lws_release_scene_read();
    std::fclose(stream_);
    stream_ = nullptr;
  }
  void TearDown() override {
    close_text();
    EXPECT_EQ(Kl_Host_Live_Blocks(), live_at_start_);
    SceneTest::TearDown();
  }
  // Every token to the end of the text, each with the line it was read on.
  std::vector<std::pair<std::string, int>> all_tokens() {
    std::vector<std::pair<std::string, int>> out;
    while (lw_get_next_token())
      out.emplace_back(token_buffer, line_num);
    return out;
  }

  FILE* stream_ = nullptr;
  LW_Reader reader_{};
  int opened_ = 0;
};
