// Text taken from files into the export: names as old scenes hold them, and
// messages that quote file bytes.
#pragma once

#include <string>

namespace tinygltf {
class Model;
}

namespace kl::gltf {

// The text as UTF-8: kept when it is UTF-8 already, else read byte by byte
// as Windows-1252 (the code page of the old LightWave names).
std::string utf8_name(const std::string& text);

// The text for one line of a message: UTF-8 as utf8_name gives it, each
// control character (C0, DEL, C1) shown as '?'.
std::string printable(const std::string& text);

// Every name, extras and extension string of the model (object keys too) as
// utf8_name gives it, so the model serialises whatever the files held.
void utf8_model(tinygltf::Model& m);

} // namespace kl::gltf
