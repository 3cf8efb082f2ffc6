// lwimport --verbose: per object file of a scene, each path tried in order
// and the one that opened, so a stray file in the working directory that
// wins over the content folder's can be seen.
#include "tests/app/process.h"
#include "tests/support/run_harness.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

using app_test::lwimport;
using app_test::Outcome;

const std::string kHouse = std::string(LW_SOURCE_DIR) + "/examples/house.lwo";

TEST(Verbose, ListsEachTryOfEachObjectAndTheOneOpened) {
  const std::string dir = harness::temp_dir("verbose");
  const std::string content = dir + "Content/";
  harness::write_file(content + "Objects/House.lwo", harness::read_file(kHouse));
  const std::string scene =
      harness::write_file(content + "Scenes/farm.lws",
                          "LWSC\n1\n\nLoadObject Objects\\House.lwo\nLoadObject Pig.lwo\n");
  // The run keeps the scene's path in lower case.
  std::string scenes = content + "Scenes/";
  for (char& ch : scenes)
    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  const std::string pig = "lwimport: object Pig.lwo\n"
                          "lwimport:   tried    pig.lwo\n"
                          "lwimport:   tried    " +
                          content + "Pig.lwo\n" + "lwimport:   tried    " + content +
                          "Pig.lwo\n"
                          "lwimport:   tried    \\Pig.lwo\n"
                          "lwimport:   searched KL_SEARCHPATH_DEFAULT for Pig.lwo\n"
                          "lwimport:   tried    " +
                          content + "pig.lwo\n" + "lwimport:   tried    " + scenes +
                          "pig.lwo\n"
                          "lwimport:   not found\n";
  const struct {
    const char* stray; // a file of the same name in the working directory
    std::string listed;
    const char* out;
  } cases[] = {
      // The stray file wins, and is not an object file.
      {"house.lwo",
       "lwimport: object Objects\\House.lwo\n"
       "lwimport:   opened   house.lwo\n",
       "File 'house.lwo' is not in the IFF format."},
      {"HOUSE.LWO",
       "lwimport: object Objects\\House.lwo\n"
       "lwimport:   opened   house.lwo\n",
       "File 'house.lwo' is not in the IFF format."},
      {nullptr,
       "lwimport: object Objects\\House.lwo\n"
       "lwimport:   tried    house.lwo\n"
       "lwimport:   opened   " +
           content + "Objects\\House.lwo\n",
       ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stray ? c.stray : "no stray file");
    const std::string work = harness::temp_dir("verbose_work");
    if (c.stray)
      harness::write_file(work + c.stray, "not an object\n");
    const Outcome o = lwimport({"--no-statistics", "--verbose", scene}, work);
    EXPECT_EQ(o.exit_code, 0) << o.err;
    // The lines come first on stderr, each object's as its search ends.
    EXPECT_EQ(o.err.substr(0, c.listed.size() + pig.size()), c.listed + pig) << o.err;
    EXPECT_EQ(o.out.substr(0, std::string(c.out).size()), c.out);
    const Outcome quiet = lwimport({"--no-statistics", scene}, work);
    EXPECT_EQ(quiet.err.find("lwimport: object "), std::string::npos) << quiet.err;
    // A stray file that won is named in one note, with or without --verbose.
    const std::string note = "lwimport: the object Objects\\House.lwo was taken from the working "
                             "directory ";
    for (const Outcome* run : {&o, &quiet}) {
      const size_t at = run->err.find(note);
      EXPECT_EQ(at != std::string::npos, c.stray != nullptr) << run->err;
      EXPECT_EQ(run->err.find(note, at + 1), std::string::npos) << run->err;
    }
  }
}

TEST(Verbose, TakesNoValue) {
  const Outcome o = lwimport({"--verbose=1", kHouse});
  EXPECT_EQ(o.exit_code, 2);
  EXPECT_NE(o.err.find("--verbose takes no value"), std::string::npos) << o.err;
}

} // namespace
