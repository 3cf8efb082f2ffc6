// Every fixture cut at every byte and patched at random: each run ends with
// 0 or 1 and leaves a database that keeps its invariants.  One test per
// fixture and kind of sweep, labelled "sweep" for ctest (ctest -LE sweep
// leaves them out).
#include "tests/support/db_check.h"
#include "tests/support/robustness_support.h"
#include "tests/support/run_harness.h"
#include "toolkit/host_control.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using robust::Fixture;

// Truncation points of a fixture: every byte for files up to this size,
// and for larger ones every byte of the first and last 4096 bytes plus an
// even spread of 2048 in between, which keeps a sanitizer run of the whole corpus
// within minutes.
constexpr size_t kEveryByteUpTo = 8 * 1024;
constexpr size_t kSpreadPoints = 2048;

// The LightWave 6+ files of the corpus (lw6/, and newer/ whose files are
// copies of lw6/ ones) are many and alike (fifteen earth spheres, thirteen
// scenes of one cube moving), and the demo's night scene (scenes/tanks/)
// loads eighteen large objects at every cut: each gets a sample, every byte
// of its first 128 and an even spread of 192 beyond, and fewer random
// changes, which keeps their share of a sanitizer run to minutes.
constexpr size_t kSampleHead = 128;
constexpr size_t kSamplePoints = 192;
bool sampled(const Fixture& f) {
  for (const char* folder : {"/lw6/", "/newer/", "/scenes/tanks/"})
    if (f.path.find(folder) != std::string::npos)
      return true;
  return false;
}

std::vector<size_t> cut_points(size_t size, bool sample) {
  std::vector<size_t> cuts;
  if (sample) {
    for (size_t i = 0; i < size && i < kSampleHead; ++i)
      cuts.push_back(i);
    if (size > kSampleHead) {
      const size_t step = (size - kSampleHead) / kSamplePoints + 1;
      for (size_t i = kSampleHead; i < size; i += step)
        cuts.push_back(i);
    }
    return cuts;
  }
  if (size <= kEveryByteUpTo) {
    for (size_t i = 0; i < size; ++i)
      cuts.push_back(i);
    return cuts;
  }
  for (size_t i = 0; i < 4096; ++i)
    cuts.push_back(i);
  const size_t step = (size - 8192) / kSpreadPoints + 1;
  for (size_t i = 4096; i < size - 4096; i += step)
    cuts.push_back(i);
  for (size_t i = size - 4096; i < size; ++i)
    cuts.push_back(i);
  return cuts;
}

void expect_survives(const Fixture& f, const std::string& bytes, const std::string& what) {
  Kl_Host_Reset();
  harness::restore_default_options();
  const robust::Outcome out = robust::run_bytes(f, bytes);
  ASSERT_TRUE(out.result == 0 || out.result == 1) << f.path << " " << what << ": " << out.result;
  const std::vector<std::string> problems = db_check::live_problems();
  ASSERT_TRUE(problems.empty()) << f.path << " " << what << ":\n" << db_check::joined(problems);
}

class Sweep : public ::testing::TestWithParam<Fixture> {};

TEST_P(Sweep, ImportsWhole) { expect_survives(GetParam(), GetParam().bytes, "whole"); }

TEST_P(Sweep, EveryTruncationPoint) {
  const Fixture& f = GetParam();
  for (size_t cut : cut_points(f.bytes.size(), sampled(f))) {
    expect_survives(f, f.bytes.substr(0, cut), "cut at " + std::to_string(cut));
    if (HasFatalFailure())
      return;
  }
}

// The seed is the fixture's name, so each fixture's patches are the same in
// every run and whatever other fixtures there are.
uint32_t seed_of(const std::string& name) {
  uint32_t h = 2166136261u; // FNV-1a
  for (char c : name)
    h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h ^ 20261218u;
}

TEST_P(Sweep, SeededRandomByteChanges) {
  const Fixture& f = GetParam();
  if (f.bytes.empty())
    return;
  std::mt19937 rng(seed_of(robust::fixture_name(f)));
  const int mutations = sampled(f) ? 30 : 300;
  std::uniform_int_distribution<size_t> where(0, f.bytes.size() - 1);
  std::uniform_int_distribution<int> how_many(1, 8), value(0, 255);
  for (int m = 0; m < mutations; ++m) {
    std::string bytes = f.bytes;
    std::string what = "mutation " + std::to_string(m) + ":";
    for (int k = how_many(rng); k > 0; --k) {
      const size_t at = where(rng);
      bytes[at] = static_cast<char>(value(rng));
      what += " " + std::to_string(at);
    }
    expect_survives(f, bytes, what);
    if (HasFatalFailure())
      return;
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Sweep, ::testing::ValuesIn(robust::all_fixtures()),
                         [](const auto& info) { return robust::fixture_name(info.param); });

} // namespace
