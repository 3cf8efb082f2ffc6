#include "tests/scene/scene_fixture.h"
#include "tests/support/lwob_writer.h"
#include <iostream>
#include <unistd.h>
TEST_F(SceneTest, Scratch) {
  write("Objects/Cow.lwo", lwob::form(lwob::pnts({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) + lwob::srfs({"Skin"}) + lwob::pols({{{0, 1, 2}, 1}})));
  char buf[1000]; getcwd(buf, 1000);
  chdir(dir_.c_str());
  std::cerr << (int)read_scene("LWSC\n1\nLoadObject Objects\\Cow.lwo\nLoadObject Objects\\Cow.lwo\n") << "\n";
  chdir(buf);
  for (auto& l : calls_) std::cerr << l << "\n";
  for (auto& m : reported()) std::cerr << m.text << "\n";
}
