/*
 * Makes each JSON line, adding "simulated": true while MarkLinesSimulated is on.
 */
#include "cli/output/json_line.h"

namespace vnxcam {
namespace {

bool g_simulated = false;

}  // namespace

void MarkLinesSimulated(bool simulated) { g_simulated = simulated; }

std::string JsonLine(Json object) {
    // A "simulated" key already in the object is left as it is.
    if (g_simulated && object.is_object() && !object.contains("simulated")) object["simulated"] = true;
    // Indent -1 keeps the object on a single line; the replace handler keeps bad bytes from
    // throwing.
    return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace vnxcam
