// The text of `lwimport --version`: the version, the commit the program was
// built from (lw_version.h, written at build time) and the formats it reads.
#include "app/command_line.h"
#include "app/formats.h"
#include "lw_version.h"

#include <string>

const char* lwimport_version() {
  static const std::string text = [] {
    std::string t = std::string("lwimport ") + LW_VERSION + " (commit " + LW_COMMIT + ")\nReads:";
    for (std::string_view format : kReadFormats)
      t.append("\n  ").append(format);
    return t;
  }();
  return text.c_str();
}
