#include "tests/support/run_harness.h"

#include "plugin/common/options.h"
#include "plugin/frame/entry_point.h"
#include "tests/support/basics.h"
#include "toolkit/host_control.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace harness {
namespace {} // namespace

Word integer(std::string word, intptr_t value) {
  Word w;
  w.word = std::move(word);
  w.kind = Word::Integer;
  w.number = value;
  return w;
}

Word text(std::string word, std::string value) {
  Word w;
  w.word = std::move(word);
  w.kind = Word::Text;
  w.text = std::move(value);
  return w;
}

Word null(std::string word) {
  Word w;
  w.word = std::move(word);
  return w;
}

void restore_default_options() {
  lw_globals_initialized = 0;
  lw_init_import_variables();
}

Run entry(const std::vector<Word>& commands, const Settings& settings) {
  if (settings.reset_host)
    Kl_Host_Reset();
  if (settings.default_options)
    restore_default_options();
  if (settings.setup)
    settings.setup();

  // Writable copies of every text: the plug-in trims and lower-cases in place.
  std::vector<std::vector<char>> texts;
  texts.reserve(commands.size());
  std::vector<const char*> keywords;
  std::vector<void*> values;
  for (const Word& w : commands) {
    keywords.push_back(w.word.c_str());
    if (w.kind == Word::Text) {
      texts.emplace_back(w.text.begin(), w.text.end());
      texts.back().push_back('\0');
      values.push_back(texts.back().data());
    } else {
      values.push_back(reinterpret_cast<void*>(w.number));
    }
  }
  keywords.push_back(nullptr);
  values.push_back(nullptr);

  Run run;
  std::string log_path;
  if (settings.call_log) {
    log_path = temp_dir("call_log") + "calls.txt";
    EXPECT_EQ(Kl_Host_Set_Call_Log(log_path.c_str()), 1);
  }
  Kl_Host_Set_Text_Sink(&capture, &run.printed);
  run.result = -12345;
  Kelvra_Plugin_EntryPoint(keywords.data(), values.data(), &run.result, nullptr);
  Kl_Host_Set_Text_Sink(nullptr, nullptr);
  if (settings.call_log) {
    Kl_Host_Set_Call_Log(nullptr);
    run.calls = lines_of(read_file(log_path));
  }
  if (settings.dump)
    run.dump = nlohmann::json::parse(Kl_Host_Dump_Json());
  for (const auto& t : texts)
    run.texts.emplace_back(t.data());
  return run;
}

Run convert(const std::string& path, const std::vector<Word>& words, const Settings& settings) {
  std::vector<Word> commands = {null("execute_geometry_converter"), text("filename", path)};
  commands.insert(commands.end(), words.begin(), words.end());
  return entry(commands, settings);
}

std::string temp_dir(std::string_view name) {
  static int counter = 0;
  std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) /
                              ("lw_harness_" + std::to_string(::getpid())) /
                              (std::string(name) + "_" + std::to_string(++counter));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string() + "/";
}

std::string write_file(const std::string& path, std::string_view bytes) {
  std::filesystem::path p(path);
  if (p.has_parent_path())
    std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  EXPECT_TRUE(out.good()) << "cannot write " << path;
  return path;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return "";
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

} // namespace harness
