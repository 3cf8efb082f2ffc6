#include "app/plugin_loader.h"

#include <filesystem>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace {

#if defined(_WIN32)
constexpr char kSeparator = '\\';
constexpr const char* kPluginFile = "imp_lw.dll";
#else
constexpr char kSeparator = '/';
constexpr const char* kPluginFile = "imp_lw.so";
#endif

std::string program_path() {
#if defined(_WIN32)
  char buffer[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, buffer, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::string(buffer, n) : std::string();
#else
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
#endif
}

} // namespace

std::string directory_of(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  if (cut == std::string::npos)
    return std::string(".") + kSeparator;
  return path.substr(0, cut + 1);
}

std::string with_trailing_separator(const std::string& dir) {
  if (!dir.empty() && (dir.back() == '/' || dir.back() == '\\'))
    return dir;
  return dir + kSeparator;
}

std::string default_plugin_path() { return installed_module_path(kPluginFile); }

std::string installed_module_path(const char* file) {
  // The real path of the program: a symbolic link to it on the PATH finds
  // the plug-in where the program itself lies.
  std::string program = program_path();
  const std::string dir = program.empty() ? std::string(".") + kSeparator : directory_of(program);
  const std::string beside = dir + file;
#if defined(LW_PLUGIN_DIR_FROM_BIN)
  // Beside the program in a build folder; in an installed tree, in the
  // plug-in folder relative to the program's folder, so a copied or moved
  // tree keeps working.  When neither is there, the error names the first.
  std::error_code ec;
  if (!std::filesystem::exists(beside, ec)) {
    const auto installed =
        (std::filesystem::path(dir) / LW_PLUGIN_DIR_FROM_BIN / file).lexically_normal();
    if (std::filesystem::exists(installed, ec))
      return installed.string();
  }
#endif
  return beside;
}

Plugin_Entry load_plugin(const std::string& path, std::string& error) {
  void* entry =
      load_module_entry(path, "Kelvra_Plugin_EntryPoint", "the plug-in", error, Binding::now);
  return reinterpret_cast<Plugin_Entry>(entry);
}

void* load_module_entry(const std::string& path, const char* entry_name, const char* what,
                        std::string& error, Binding binding) {
#if defined(_WIN32)
  (void)binding; // Windows binds a DLL's imports when it loads
  HMODULE module = LoadLibraryA(path.c_str());
  if (!module) {
    error = std::string("cannot load ") + what + " " + path + " (error " +
            std::to_string(GetLastError()) + ")";
    return nullptr;
  }
  FARPROC entry = GetProcAddress(module, entry_name);
  if (!entry) {
    error = path + " has no " + entry_name;
    return nullptr;
  }
  return reinterpret_cast<void*>(entry);
#else
  // A name without a slash would be searched for along the library path;
  // a module is always loaded from the file named.
  std::string file = path.find('/') == std::string::npos ? "./" + path : path;
  void* module =
      dlopen(file.c_str(), (binding == Binding::lazy ? RTLD_LAZY : RTLD_NOW) | RTLD_LOCAL);
  if (!module) {
    const char* why = dlerror();
    error = std::string("cannot load ") + what + " " + path +
            (why ? std::string(": ") + why : std::string());
    return nullptr;
  }
  void* entry = dlsym(module, entry_name);
  if (!entry) {
    error = path + " has no " + entry_name;
    return nullptr;
  }
  return entry;
#endif
}
