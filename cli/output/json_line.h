// vnxcam's JSON: the one header that brings the JSON library in, for the
// units that write JSON.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace vnxcam {

using Json = nlohmann::ordered_json;

// One JSON object as one line: text that is not UTF-8 becomes U+FFFD.
// Every line vnxcam prints is made here: once the library in use is our
// simulator, each ends with "simulated": true, so that no script takes a
// simulated module's answer for a camera's.
std::string JsonLine(Json object);

// Whether the library in use is our simulator, as its loading tells it.
void MarkLinesSimulated(bool simulated);

}  // namespace vnxcam
