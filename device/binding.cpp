/*
 * Resolves each camera library function to an address through the given finder and records how its
 * name was found. Bind tries the plain name first and, only when decorated is set, name@bytes and
 * then _name@bytes. The counting and text methods read only found.
 */
#include "device/binding.h"

namespace vnx {

std::size_t Binding::CountFound(Found how) const {
    std::size_t count = 0;
    for (Found each : found) count += each == how ? 1 : 0;
    return count;
}

std::string Binding::MissingNames() const {
    std::string names;
    for (std::size_t i = 0; i < kFunctionCount; ++i)
        if (found[i] == Found::Missing) names += (names.empty() ? "" : ", ") + std::string(kFunctionNames[i]);
    return names;
}

std::string Binding::FoundText() const {
    const std::size_t plain = CountFound(Found::Plain);
    const std::size_t decorated = CountFound(Found::Decorated) + CountFound(Found::Underscored);
    const std::size_t missing = CountFound(Found::Missing);
    // Both decorated forms count as decorated, and a part that is zero is left out: with a count
    // of 19, 17 plain and 2 decorated give "19 of 19 found, 17 by plain name, 2 by decorated
    // name".
    std::string text = std::to_string(plain + decorated) + " of " + std::to_string(kFunctionCount) + " found";
    if (plain != 0) text += ", " + std::to_string(plain) + " by plain name";
    if (decorated != 0) text += ", " + std::to_string(decorated) + " by decorated name";
    if (missing != 0) text += ", " + std::to_string(missing) + " missing";
    return text;
}

std::string ExportName(Function function, Found how) {
    const std::string plain = FunctionName(function);
    const std::string bytes = "@" + std::to_string(ArgumentBytes(function));
    switch (how) {
        case Found::Decorated: return plain + bytes;
        case Found::Underscored: return "_" + plain + bytes;
        case Found::Plain:
        case Found::Missing: break;
    }
    return plain;
}

Binding Bind(const Finder& find, bool decorated) {
    Binding binding;
    const auto look = [&](Function function) -> void (*)() {
        const std::size_t index = static_cast<std::size_t>(function);
        for (Found how : {Found::Plain, Found::Decorated, Found::Underscored}) {
            // Without decorated, one failed plain lookup marks the function Missing.
            if (how != Found::Plain && !decorated) break;
            if (auto address = find(ExportName(function, how).c_str())) {
                binding.found[index] = how;
                return address;
            }
        }
        binding.found[index] = Found::Missing;
        return nullptr;
    };
#define VNX_BIND(name, bytes) \
    binding.entries.name = reinterpret_cast<decltype(binding.entries.name)>(look(Function::name));
    // Expands once per listed function, casting its address to its entry's type; a missing one
    // stays null.
    VNX_FUNCTIONS(VNX_BIND)
#undef VNX_BIND
    return binding;
}

}  // namespace vnx
