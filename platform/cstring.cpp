/*
 * Implements CString's printf-style Format by measuring the result first and then writing it.
 */
#include "platform/cstring.h"

#include <cstdarg>
#include <cstdio>

void CString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    // The copy is needed because the measuring vsnprintf uses up args; an error or an empty result
    // leaves the text empty.
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    m_text.clear();
    if (length > 0) {
        m_text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(m_text.data(), m_text.size(), format, again);
        m_text.resize(static_cast<std::size_t>(length));
    }
    va_end(again);
}
