/*
 * Builds failing outcomes, and the --json object that reports an outcome.
 */
#include "cli/output/outcome.h"

#include <utility>

namespace vnxcam {

Outcome Failure(const std::string& command, const std::string& what) {
    Outcome outcome;
    outcome.ok = false;
    outcome.error = command + ": " + what;
    return outcome;
}

Json ResultObject(const Outcome& outcome, std::optional<std::uint16_t> device, std::optional<int> line, Json first) {
    Json object = std::move(first);
    // "device" is always present and is null when no device is selected; "line" appears only when
    // a line is given.
    object["device"] = device ? Json(*device) : Json(nullptr);
    if (line) object["line"] = *line;
    object["ok"] = outcome.ok;
    if (!outcome.ok) object["error"] = outcome.error;
    // A field whose key is already there (device, line, ok, error or one of first's) replaces that
    // value in its place, because ordered_json keeps the first position.
    for (const auto& [key, value] : outcome.fields.items()) object[key] = value;
    return object;
}

}  // namespace vnxcam
