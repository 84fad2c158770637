// CString: the client's text type. UTF-8 inside; a plain value type over
// std::string with the members the client's code uses.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "platform/sys/WinTypes.h"

class CString {
public:
    CString() = default;
    // A null pointer gives an empty text, as the other char pointer members also treat it.
    CString(const char* s) : m_s(s ? s : "") {}
    // Takes exactly n bytes from s, embedded zeros included; an n of zero or less, or a null s,
    // gives an empty text.
    CString(const char* s, int n) : m_s(s ? std::string(s, n > 0 ? static_cast<size_t>(n) : 0) : std::string()) {}
    CString(std::string s) : m_s(std::move(s)) {}
    CString(std::string_view s) : m_s(s) {}
    // Makes n copies of c; a count below one gives an empty text.
    CString(char c, int n = 1) : m_s(n > 0 ? static_cast<size_t>(n) : 0, c) {}

    int GetLength() const { return static_cast<int>(m_s.size()); }
    bool IsEmpty() const { return m_s.empty(); }
    void Empty() { m_s.clear(); }
    const char* GetString() const { return m_s.c_str(); }
    // The pointer stays valid only until this text is next changed or destroyed.
    operator const char*() const { return m_s.c_str(); }
    const std::string& str() const { return m_s; }
    // std::string::at throws std::out_of_range for an index past the end; a negative index
    // converts to a huge value and throws too.
    char GetAt(int i) const { return m_s.at(static_cast<size_t>(i)); }
    char operator[](int i) const { return GetAt(i); }
    void SetAt(int i, char c) { m_s.at(static_cast<size_t>(i)) = c; }

    // printf-style formatting into this text.
    void Format(const char* fmt, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    // Formats from an argument list that is already started; the caller still owns it and ends it
    // with va_end.
    void FormatV(const char* fmt, va_list args);
    void AppendFormat(const char* fmt, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;

    // Loads string `id` from the current resource module (an empty text and
    // FALSE when there is no module or no such string).
    BOOL LoadString(UINT id);

    CString& operator=(const char* s) { m_s = s ? s : ""; return *this; }
    CString& operator+=(const CString& o) { m_s += o.m_s; return *this; }
    CString& operator+=(const char* s) { if (s) m_s += s; return *this; }
    CString& operator+=(char c) { m_s += c; return *this; }
    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_s + b.m_s); }
    friend CString operator+(const CString& a, const char* b) { return CString(a.m_s + (b ? b : "")); }
    friend CString operator+(const char* a, const CString& b) { return CString((a ? a : "") + b.m_s); }
    friend bool operator==(const CString& a, const CString& b) { return a.m_s == b.m_s; }
    // A null pointer compares equal to an empty text.
    friend bool operator==(const CString& a, const char* b) { return a.m_s == (b ? b : ""); }
    // Byte-wise ordering, usable as the key order of sorted containers.
    friend bool operator<(const CString& a, const CString& b) { return a.m_s < b.m_s; }

    // Returns the sign given by std::string::compare, which is not limited to -1 and 1.
    int Compare(const char* s) const { return m_s.compare(s ? s : ""); }
    // ASCII case-insensitive comparison.
    int CompareNoCase(const char* s) const;
    int Find(char c, int start = 0) const;
    int Find(const char* s, int start = 0) const;
    int ReverseFind(char c) const;
    CString Left(int n) const;
    CString Right(int n) const;
    CString Mid(int first) const;
    CString Mid(int first, int n) const;
    CString& MakeUpper();
    CString& MakeLower();
    CString& TrimLeft();
    CString& TrimRight();
    // Returns this object, so the call can be chained.
    CString& Trim() { TrimRight(); return TrimLeft(); }
    int Replace(const char* from, const char* to);

private:
    // The text as UTF-8 bytes; all lengths and indexes count bytes, not characters.
    std::string m_s;
};
