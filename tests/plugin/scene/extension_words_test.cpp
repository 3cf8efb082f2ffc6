// The host words of the scene and surface extensions: a host that does not
// know them gets exactly the calls it got before the extensions existed
// (tests/scene/golden/extensions_off.calls, recorded before they were
// added), and a host that knows them gets those calls and more.
#include "tests/support/lwob_writer.h"
#include "tests/support/run_harness.h"
#include "toolkit/host_control.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

void replace_all(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// A square card, double-sided and additive (FLAG 0x0304: smoothing too).
std::string card_file(float z) {
  return lwob::form(lwob::pnts({{0, 0, z}, {1, 0, z}, {1, 1, z}, {0, 1, z}}) +
                    lwob::srfs({"Card"}) + lwob::pols({{{0, 1, 2, 3}, 1}}) +
                    lwob::surf("Card", lwob::sub_chunk("COLR", std::string("\xff\x80\x00\x00", 4)) +
                                           lwob::sub_chunk("FLAG", lwob::u16(0x0304))));
}

// Every new keyword once, in places where a host without the extensions
// sees no difference: falloff 0, no parented light, no per-object keyword
// inside a light block.
const char* const kScene = R"(LWSC
1

FirstFrame 0
LastFrame 30
FramesPerSecond 30
LoadObject card.lwo
ObjectMotion (unnamed)
  9
  1
  0 0 0 0 0 0 1 1 1
  0 0 0 0 0
EndBehavior 1
MorphTarget 2
Metamorph (envelope)
  1
  2
  0
  0 0 0 0 0
  1
  30 0 0.5 0 0
EndBehavior 1
MorphSurfaces 1
ObjDissolve 0.25
PolygonSize 0.5
LoadObject target.lwo
ObjDissolve (envelope)
  1
  1
  1
  0 0 0 0 0
EndBehavior 1

AddLight
LightName Lamp
LightMotion (unnamed)
  9
  2
  1 2 3 0 0 0 1 1 1
  0 0 0 0 0
  4 5 6 10 20 0 1 1 1
  30 0 0 0 0
EndBehavior 2
LightColor 255 255 255
LgtIntensity (envelope)
  1
  2
  1
  0 0 0 0 0
  0.5
  30 0 0 0 0
EndBehavior 1
LightType 1
LightFalloff 0
LightRange 10
ShadowType 1

AddLight
LightName Spot
LightMotion (unnamed)
  9
  1
  0 5 0 0 90 0 1 1 1
  0 0 0 0 0
EndBehavior 1
LightType 2
ConeAngle 30
EdgeAngle 5
)";

struct Fixture {
  std::string dir;
  std::string scene;
};

Fixture write_fixture() {
  Fixture f;
  f.dir = harness::temp_dir("extension_words");
  harness::write_file(f.dir + "card.lwo", card_file(0.0f));
  harness::write_file(f.dir + "target.lwo", card_file(1.0f));
  f.scene = harness::write_file(f.dir + "words.lws", kScene);
  return f;
}

harness::Run import(const Fixture& f, bool extensions) {
  harness::Settings s;
  s.call_log = true;
  const std::string dir = f.dir;
  s.setup = [dir, extensions] {
    Kl_Host_Set_Search_Path("KL_SEARCHPATH_DEFAULT", dir.c_str());
    Kl_Host_Set_Extensions(extensions ? 1 : 0);
  };
  return harness::convert(f.scene, {}, s);
}

std::string log_text(const harness::Run& run, const std::string& folder) {
  std::string calls;
  for (const auto& line : run.calls)
    calls += line + "\n";
  replace_all(calls, folder, "<dir>/");
  return calls;
}

TEST(HostWithoutExtensions, GetsTheCallsItGotBeforeTheExtensions) {
  const Fixture f = write_fixture();
  const harness::Run run = import(f, false);
  ASSERT_EQ(run.result, 0) << run.printed;
  const std::string golden =
      std::string(LW_SOURCE_DIR) + "/tests/plugin/scene/golden/extensions_off.calls";
  const std::string calls = log_text(run, f.dir);
  if (const char* update = std::getenv("LW_UPDATE_GOLDENS"); update && *update == '1')
    harness::write_file(golden, calls);
  EXPECT_EQ(calls, harness::read_file(golden));
}

// The log without the extensions is the log with them minus the extra
// calls: every call keeps its place and its arguments.
TEST(HostWithExtensions, GetsEveryCallOfAHostWithoutThemAndMore) {
  const Fixture f = write_fixture();
  const harness::Run off = import(f, false);
  const harness::Run on = import(f, true);
  ASSERT_EQ(on.result, 0) << on.printed;
  size_t matched = 0;
  std::vector<std::string> extra;
  for (const std::string& line : on.calls) {
    if (matched < off.calls.size() && line == off.calls[matched])
      ++matched;
    else
      extra.push_back(line);
  }
  EXPECT_EQ(matched, off.calls.size())
      << "first call missing: " << (matched < off.calls.size() ? off.calls[matched] : "");
  EXPECT_FALSE(extra.empty());
  for (const std::string& line : extra)
    EXPECT_TRUE(line.rfind("Kv_Light(", 0) == 0 || line.rfind("Kv_Instance(", 0) == 0 ||
                line.rfind("Kv_Surface(", 0) == 0 || line.rfind("Kv_AnimController(", 0) == 0 ||
                line.rfind("Kv_Camera(", 0) == 0 || line.rfind("Kv_Texture(", 0) == 0 ||
                line.rfind("Kv_Animation(firstframe, ", 0) == 0)
        << line;
}

} // namespace
