// Host settings (Kv_Inquire_Environment) and named search paths
// (Kv_Search_And_Open_File).
#pragma once

#include <string>

namespace kl {

// The host's value of a setting, or null; valid until the setting changes.
const char* environment_value(const std::string& name);
// Forgets every setting and search path.
void environment_reset();

} // namespace kl
