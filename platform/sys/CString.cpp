/*
 * Implements the out-of-line CString members over its std::string: printf-style formatting sized
 * by a measuring vsnprintf pass, resource loading, ASCII case-insensitive comparison, searches
 * that report -1 instead of npos, clamped substrings, in-place case changes and trimming, and
 * substring replacement. Index and count arguments are clamped or checked, so out-of-range values
 * give empty results or -1 instead of throwing.
 */
#include "platform/sys/CString.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "platform/sys/Resource.h"

void CString::FormatV(const char* fmt, va_list args)
{
    // The first vsnprintf only measures and uses up its va_list, so it gets a copy and the
    // original stays usable for the real pass.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    // A negative result is a formatting error, and the text becomes empty.
    if (n < 0) {
        m_s.clear();
        return;
    }
    // One byte more for the terminator vsnprintf always writes: for "%d" with 42, n is 2, the
    // buffer holds 3 and 2 bytes are kept.
    std::vector<char> buf(static_cast<size_t>(n) + 1);
    std::vsnprintf(buf.data(), buf.size(), fmt, args);
    m_s.assign(buf.data(), static_cast<size_t>(n));
}

void CString::Format(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    FormatV(fmt, args);
    va_end(args);
}

void CString::AppendFormat(const char* fmt, ...)
{
    // Formatting into a separate object leaves m_s untouched while the arguments are read, so one
    // of them may be this text's own GetString().
    CString tail;
    va_list args;
    va_start(args, fmt);
    tail.FormatV(fmt, args);
    va_end(args);
    m_s += tail.m_s;
}

BOOL CString::LoadString(UINT id)
{
    m_s = AfxLoadResString(id);
    // An empty resource string cannot be told apart from a missing one; both give FALSE.
    return m_s.empty() ? FALSE : TRUE;
}

int CString::CompareNoCase(const char* s) const
{
    const std::string other = s ? s : "";
    size_t n = std::min(m_s.size(), other.size());
    for (size_t i = 0; i < n; ++i) {
        int a = std::tolower(static_cast<unsigned char>(m_s[i]));
        int b = std::tolower(static_cast<unsigned char>(other[i]));
        // Bytes are folded one at a time, so only ASCII letters match across case: "abc" against
        // "ABD" stops at 'c' versus 'd' and gives -1.
        if (a != b)
            return a < b ? -1 : 1;
    }
    // When the texts are equal up to the shorter length, the shorter one sorts first.
    if (m_s.size() == other.size())
        return 0;
    return m_s.size() < other.size() ? -1 : 1;
}

int CString::Find(char c, int start) const
{
    // A start equal to the length is allowed and simply finds nothing.
    if (start < 0 || static_cast<size_t>(start) > m_s.size())
        return -1;
    size_t p = m_s.find(c, static_cast<size_t>(start));
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::Find(const char* s, int start) const
{
    if (!s || start < 0 || static_cast<size_t>(start) > m_s.size())
        return -1;
    size_t p = m_s.find(s, static_cast<size_t>(start));
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::ReverseFind(char c) const
{
    size_t p = m_s.rfind(c);
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

CString CString::Left(int n) const
{
    // Counts above the length take the whole text and negative ones take nothing: Right(5) of
    // "abc" is "abc".
    n = std::clamp(n, 0, GetLength());
    return CString(m_s.substr(0, static_cast<size_t>(n)));
}

CString CString::Right(int n) const
{
    n = std::clamp(n, 0, GetLength());
    return CString(m_s.substr(m_s.size() - static_cast<size_t>(n)));
}

CString CString::Mid(int first) const
{
    return Mid(first, GetLength());
}

CString CString::Mid(int first, int n) const
{
    first = std::clamp(first, 0, GetLength());
    // The count is limited to what follows first: Mid(1, 10) of "abcd" is "bcd", and Mid(9) is
    // empty.
    n = std::clamp(n, 0, GetLength() - first);
    return CString(m_s.substr(static_cast<size_t>(first), static_cast<size_t>(n)));
}

CString& CString::MakeUpper()
{
    // The unsigned char cast keeps bytes above 0x7F, such as parts of UTF-8 sequences, valid
    // arguments for toupper.
    for (char& c : m_s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return *this;
}

CString& CString::MakeLower()
{
    for (char& c : m_s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return *this;
}

CString& CString::TrimLeft()
{
    size_t i = 0;
    while (i < m_s.size() && std::isspace(static_cast<unsigned char>(m_s[i])))
        ++i;
    // Leading whitespace is counted first and then erased in one step.
    m_s.erase(0, i);
    return *this;
}

CString& CString::TrimRight()
{
    while (!m_s.empty() && std::isspace(static_cast<unsigned char>(m_s.back())))
        m_s.pop_back();
    return *this;
}

int CString::Replace(const char* from, const char* to)
{
    // An empty pattern would match at every place and never advance, so it replaces nothing.
    if (!from || !*from)
        return 0;
    const std::string f = from, t = to ? to : "";
    int count = 0;
    // The search resumes after the inserted text, so a replacement that contains the pattern is
    // not scanned again: "aa" with "a" replaced by "aa" gives "aaaa" and a count of 2.
    for (size_t p = m_s.find(f); p != std::string::npos; p = m_s.find(f, p + t.size())) {
        m_s.replace(p, f.size(), t);
        ++count;
    }
    return count;
}
