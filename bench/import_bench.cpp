// The import benchmark: our whole import through Kelvra_Plugin_EntryPoint
// into a fresh database, Irrlicht's loader (null driver) and the floor loop,
// alternating in each iteration on the same files.  Run by scripts/bench.sh.
//
// Every object benchmark reports the time of our import (the benchmark's
// time), then as counters the mean floor and Irrlicht times of the same
// iterations, x_floor (ours / floor), irr_x (Irrlicht / ours), bytes per
// second of ours, and the peak memory of one import above the process's
// resident size before it, alone and as a multiple of the points, polygons
// and normals the database stores; faults is the mean of the page faults
// of one import.
#include "bench/floor.h"
#include "bench/inputs.h"
#include "plugin/frame/entry_point.h"
#include "toolkit/host_control.h"

#include <benchmark/benchmark.h>
#include <irrlicht.h>
#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::string work_dir() {
  static const std::string dir = [] {
    const char* base = std::getenv("LW_BENCH_DIR");
    std::string d =
        base && *base ? base : (std::filesystem::temp_directory_path() / "lw_bench").string();
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

// Object files by shape, written on first use.
std::string object_file(const bench::Object_Shape& shape, int64_t* bytes) {
  static std::map<std::tuple<int32_t, int32_t, bool>, std::pair<std::string, int64_t>> made;
  auto& entry = made[{shape.points, shape.surfaces, shape.lwo2}];
  if (entry.first.empty()) {
    entry.first = work_dir() + "/object_" + std::to_string(shape.points) + "_" +
                  std::to_string(shape.surfaces) + (shape.lwo2 ? "_lwo2" : "") + ".lwo";
    entry.second = bench::write_object(entry.first, shape);
  }
  *bytes = entry.second;
  return entry.first;
}

void quiet(const char*, void*) {}

// The plug-in, initialised once as a host does at start.
class Commands {
public:
  void word(const char* w) { add(w, nullptr); }
  void integer(const char* w, long v) { add(w, reinterpret_cast<void*>(static_cast<intptr_t>(v))); }
  void text(const char* w, const std::string& t) {
    texts_.emplace_back(t.begin(), t.end());
    texts_.back().push_back('\0');
    add(w, texts_.back().data());
  }
  int32_t send() {
    std::vector<const char*> k(words_);
    k.push_back(nullptr);
    std::vector<void*> v(values_);
    v.push_back(nullptr);
    int32_t result = 0;
    Kelvra_Plugin_EntryPoint(k.data(), v.data(), &result, nullptr);
    return result;
  }

private:
  void add(const char* w, void* v) {
    words_.push_back(w);
    values_.push_back(v);
  }
  std::vector<const char*> words_;
  std::vector<void*> values_;
  std::deque<std::vector<char>> texts_;
};

void initialise_plugin() {
  static bool done = false;
  if (done)
    return;
  done = true;
  Kl_Host_Set_Text_Sink(&quiet, nullptr);
  Commands c;
  c.word("parent_hWnd");
  c.text("initialize", work_dir() + "/");
  c.send();
}

struct Import_Options {
  bool normals = true;
  bool split = true;
  std::string content_dir;
};

// One whole import into a fresh database; the result of the run.
int32_t import(const std::string& path, const Import_Options& o) {
  Kl_Host_Reset();
  Commands c;
  c.word("execute_geometry_converter");
  c.text("filename", path);
  if (!o.content_dir.empty())
    c.text("newtek_root_directory", o.content_dir);
  c.integer("compute_normals", o.normals ? 1 : 0);
  c.integer("explode_obj_by_surf_names", o.split ? 1 : 0);
  c.integer("print_statistics", 0);
  return c.send();
}

irr::IrrlichtDevice* irrlicht() {
  static irr::IrrlichtDevice* device = [] {
    irr::SIrrlichtCreationParameters p;
    p.DriverType = irr::video::EDT_NULL;
    p.LoggingLevel = irr::ELL_NONE;
    return irr::createDeviceEx(p);
  }();
  return device;
}

// Irrlicht's load of the object, taken out of its mesh cache again; false
// when it read no mesh.
bool irrlicht_load(const std::string& path) {
  irr::scene::ISceneManager* scene = irrlicht()->getSceneManager();
  irr::scene::IAnimatedMesh* mesh = scene->getMesh(path.c_str());
  if (!mesh)
    return false;
  benchmark::DoNotOptimize(mesh->getMeshBufferCount());
  scene->getMeshCache()->removeMesh(mesh);
  return true;
}

long status_kb(const char* field) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(field, 0) == 0)
      return std::atol(line.c_str() + std::strlen(field));
  return -1;
}

// Peak resident memory of one call above the resident size before it, in
// bytes; -1 where the system cannot reset its high-water mark.
template <class F> double peak_of(F&& call) {
  Kl_Host_Reset();
  malloc_trim(0);
  {
    std::ofstream reset("/proc/self/clear_refs");
    reset << "5";
    if (!reset)
      return -1;
  }
  const long before = status_kb("VmRSS:");
  call();
  const long peak = status_kb("VmHWM:");
  return before < 0 || peak < 0 ? -1.0 : double(peak - before) * 1024.0;
}

long minor_faults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One timed import as the benchmark's iteration: adds its time to `ours`
// and sets it as the iteration's; false (the benchmark skipped) when it fails.
bool timed_import(benchmark::State& state, const std::string& path, const Import_Options& o,
                  double& ours) {
  const auto t = Clock::now();
  const int32_t result = import(path, o);
  const double mine = seconds_since(t);
  if (result != 0) {
    state.SkipWithError("the import failed");
    return false;
  }
  ours += mine;
  state.SetIterationTime(mine);
  return true;
}

void BM_Object(benchmark::State& state) {
  initialise_plugin();
  bench::Object_Shape shape;
  shape.points = static_cast<int32_t>(state.range(0));
  shape.surfaces = static_cast<int32_t>(state.range(1));
  Import_Options o;
  o.split = state.range(2) != 0;
  o.normals = state.range(3) != 0;
  int64_t bytes = 0;
  const std::string path = object_file(shape, &bytes);

  double ours = 0, floor = 0, irr = 0;
  long faults = 0; // page faults of our imports
  bool irr_ok = true;
  for (auto _ : state) {
    // Fresh arrays each time, as an import has: their pages cost as ours do.
    bench::Flat_Mesh flat;
    auto t = Clock::now();
    int64_t floor_bytes = 0;
    if (!bench::floor_read(path, flat, &floor_bytes)) {
      state.SkipWithError("the floor cannot read the object");
      return;
    }
    benchmark::DoNotOptimize(flat.indices.data());
    floor += seconds_since(t);

    const long faults_before = minor_faults();
    const bool imported = timed_import(state, path, o, ours);
    faults += minor_faults() - faults_before;
    if (!imported)
      return;

    t = Clock::now();
    irr_ok = irrlicht_load(path) && irr_ok;
    irr += seconds_since(t);
  }
  const double n = static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
  state.counters["floor_ms"] = 1e3 * floor / n;
  state.counters["x_floor"] = ours / floor;
  state.counters["faults"] = static_cast<double>(faults) / n;
  if (irr_ok) {
    state.counters["irr_ms"] = 1e3 * irr / n;
    state.counters["irr_x"] = irr / ours;
  }
  const double peak = peak_of([&] { import(path, o); });
  // As stored: points, vertex counts and indices, and a normal per corner.
  const double triangles = static_cast<double>(bench::triangles_of(shape));
  const double stored =
      12.0 * shape.points + 4.0 * triangles + 12.0 * triangles + (o.normals ? 36.0 * triangles : 0);
  if (peak >= 0) {
    state.counters["peak_MB"] = peak / 1048576.0;
    state.counters["peak_x"] = peak / stored;
  }
  Kl_Host_Reset();
}

void BM_Scene(benchmark::State& state) {
  initialise_plugin();
  bench::Scene_Shape shape;
  shape.objects = static_cast<int32_t>(state.range(0));
  shape.files = static_cast<int32_t>(state.range(1));
  bench::Object_Shape object;
  object.points = 256;
  // Every distinct file its own name, so that a scene of distinct objects
  // shares no file with the scenes that reuse 50.
  shape.files_prefix = shape.files == 50 ? "obj" : "distinct";
  const std::string dir = work_dir() + "/scenes";
  const std::string path = bench::write_scene(
      dir, "scene_" + std::to_string(shape.objects) + "_" + std::to_string(shape.files) + ".lws",
      shape, object);
  Import_Options o;
  o.content_dir = dir;

  double ours = 0, floor = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    bench::Flat_Scene flat;
    auto t = Clock::now();
    int32_t objects = 0;
    if (!bench::floor_read_scene(path, dir, flat, &bytes, &objects) || objects != shape.objects) {
      state.SkipWithError("the floor cannot read the scene");
      return;
    }
    floor += seconds_since(t);

    if (!timed_import(state, path, o, ours))
      return;
  }
  const double n = static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
  state.counters["floor_ms"] = 1e3 * floor / n;
  state.counters["x_floor"] = ours / floor;
  state.counters["us_per_object"] = 1e6 * ours / n / shape.objects;
  const double peak = peak_of([&] { import(path, o); });
  if (peak >= 0)
    state.counters["peak_MB"] = peak / 1048576.0;
  Kl_Host_Reset();
}

// The same geometry as LWOB and as LWO2, imported alternately: the LWO2
// read's time against the LWOB one's (goal: at most 1.2 times).
void BM_Object_Forms(benchmark::State& state) {
  initialise_plugin();
  bench::Object_Shape shape;
  shape.points = static_cast<int32_t>(state.range(0));
  shape.surfaces = static_cast<int32_t>(state.range(1));
  Import_Options o;
  o.split = true;
  o.normals = state.range(2) != 0;
  int64_t bytes = 0;
  const std::string lwob = object_file(shape, &bytes);
  shape.lwo2 = true;
  const std::string lwo2 = object_file(shape, &bytes);
  double old_form = 0, new_form = 0;
  for (auto _ : state) {
    auto t = Clock::now();
    if (import(lwob, o) != 0) {
      state.SkipWithError("the LWOB import failed");
      return;
    }
    old_form += seconds_since(t);
    t = Clock::now();
    if (import(lwo2, o) != 0) {
      state.SkipWithError("the LWO2 import failed");
      return;
    }
    const double mine = seconds_since(t);
    new_form += mine;
    state.SetIterationTime(mine);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["lwob_ms"] = 1e3 * old_form / n;
  state.counters["lwo2_x"] = new_form / old_form;
  Kl_Host_Reset();
}

// LightWave 6+ scenes: the same shape in LWSC 5, read in time linear in
// the number of items (us_per_object stays flat from 100 to 10,000).
void BM_Scene_Lwsc5(benchmark::State& state) {
  initialise_plugin();
  bench::Scene_Shape shape;
  shape.objects = static_cast<int32_t>(state.range(0));
  bench::Object_Shape object;
  object.points = 256;
  const std::string dir = work_dir() + "/scenes5";
  const std::string path = bench::write_scene_lwsc5(
      dir, "scene_" + std::to_string(shape.objects) + ".lws", shape, object);
  Import_Options o;
  o.content_dir = dir;
  double ours = 0;
  for (auto _ : state) {
    if (!timed_import(state, path, o, ours))
      return;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["us_per_object"] = 1e6 * ours / n / shape.objects;
  Kl_Host_Reset();
}

bool is_lwob(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[12] = {};
  return in.read(head, sizeof head) && std::memcmp(head, "FORM", 4) == 0 &&
         std::memcmp(head + 8, "LWOB", 4) == 0;
}

// A given object file: our import (normals on, split on) and the floor
// where the file is LWOB.  No Irrlicht here: its loader never returns on
// some real files (the corpus's assimp__ConcavePolygon.lwo).
void BM_File(benchmark::State& state, const std::string& path) {
  initialise_plugin();
  const bool lwob = is_lwob(path);
  Import_Options o;
  double ours = 0, floor = 0;
  int64_t bytes = 0;
  for (auto _ : state) {
    if (lwob) {
      bench::Flat_Mesh flat;
      auto t = Clock::now();
      if (!bench::floor_read(path, flat, &bytes)) {
        state.SkipWithError("the floor cannot read the object");
        return;
      }
      benchmark::DoNotOptimize(flat.indices.data());
      floor += seconds_since(t);
    }
    if (!timed_import(state, path, o, ours))
      return;
  }
  const double n = static_cast<double>(state.iterations());
  if (lwob) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
    state.counters["floor_ms"] = 1e3 * floor / n;
    state.counters["x_floor"] = ours / floor;
  }
  const double peak = peak_of([&] { import(path, o); });
  if (peak >= 0)
    state.counters["peak_MB"] = peak / 1048576.0;
  Kl_Host_Reset();
}

void object_args(benchmark::internal::Benchmark* b) {
  b->ArgNames({"points", "surfaces", "split", "normals"});
  for (int64_t points : {4096, 16384, 65536, 262144})
    for (auto [surfaces, split] : {std::pair<int64_t, int64_t>{1, 0}, {8, 0}, {8, 1}})
      for (int64_t normals : {0, 1})
        b->Args({points, surfaces, split, normals});
}

BENCHMARK(BM_Object)->Apply(object_args)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Object_Forms)
    ->ArgNames({"points", "surfaces", "normals"})
    ->Args({65536, 1, 0})
    ->Args({262144, 8, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scene)
    ->ArgNames({"objects", "files"})
    ->Args({100, 50})
    ->Args({1000, 50})
    ->Args({10000, 50})
    ->Args({100, 100})
    ->Args({1000, 1000})
    ->Args({10000, 10000})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scene_Lwsc5)
    ->ArgName("objects")
    ->Arg(100)
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

// LW_BENCH_FILES: object files to measure one by one (BM_File/<name>),
// separated by newlines.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  if (const char* list = std::getenv("LW_BENCH_FILES")) {
    std::string rest = list;
    while (!rest.empty()) {
      const size_t end = rest.find('\n');
      const std::string path = rest.substr(0, end);
      rest = end == std::string::npos ? "" : rest.substr(end + 1);
      if (path.empty())
        continue;
      const std::string name = "BM_File/" + std::filesystem::path(path).filename().string();
      benchmark::RegisterBenchmark(name.c_str(), BM_File, path)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
