// A narrow text. Inside the program all text is UTF-8; the backends convert
// at the edge of the window API.
#pragma once

#include <string>
#include <string_view>

#include "platform/types.h"

class CString {
public:
    CString() = default;
    CString(const char* text) : m_text(text != nullptr ? text : "") {}
    explicit CString(std::string_view text) : m_text(text) {}

    // Replaces the text with the printf-style formatting of the arguments.
    void Format(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;

    // Replaces the text with string resource id of the current resource
    // module. False, and the text left empty, when there is no such string.
    BOOL LoadString(UINT id);

    bool IsEmpty() const { return m_text.empty(); }
    int GetLength() const { return static_cast<int>(m_text.size()); }
    operator const char*() const { return m_text.c_str(); }
    const std::string& str() const { return m_text; }

    CString& operator+=(std::string_view text) {
        m_text += text;
        return *this;
    }

private:
    std::string m_text;
};
