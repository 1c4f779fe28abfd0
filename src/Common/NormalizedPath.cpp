#include "Common/NormalizedPath.h"

#include <cstring>
#include <string>

#include "Common/PathOps.h"
#include "Common/UStringRef.h"

namespace kzr {
namespace {

bool IsSeparator(char c) noexcept { return c == '/' || c == '\\'; }

// The last byte of [data, data + size) that is c, or npos.
UInt32 LastIndexOf(const char* data, UInt32 size, char c) noexcept {
    for (UInt32 i = size; i > 0; --i)
        if (data[i - 1] == c) return i - 1;
    return StringRef::npos;
}

// Whether O = [out, out + w) ends with a whole ".." segment.
bool EndsWithDotDotSegment(const char* out, UInt32 w) noexcept {
    if (w < 2 || out[w - 1] != '.' || out[w - 2] != '.') return false;
    return w == 2 || out[w - 3] == '/';
}

// First occurrence of "/." in [data + from, data + size), or size.
UInt32 FindSlashDot(const char* data, UInt32 size, UInt32 from) noexcept {
    for (UInt32 i = from; i + 1 < size; ++i)
        if (data[i] == '/' && data[i + 1] == '.') return i;
    return size;
}

// Resolves "." and ".." segments of the text [p, p + n) in place and returns
// its new length. Works left to right: the output O grows at the front while
// the rest is read behind it. Every step writes at most as many bytes as it
// has read, so O never overtakes the unread text.
UInt32 NormalizeSegments(char* p, UInt32 n) noexcept {
    if (n == 0) return 0;
    const UInt32 lead = p[0] == '/' ? 1 : 0;  // set aside
    char* r = p + lead;
    const UInt32 rn = n - lead;

    // Head [hs, he) is the text before the next "/.", the tail starts at t.
    UInt32 he = FindSlashDot(r, rn, 0);
    UInt32 hs = 0;
    UInt32 w = he;  // the first head is O, already in place
    bool in_place = true;
    UInt32 t = he < rn ? he + 2 : rn;

    auto append = [&](const char* bytes, UInt32 count) {
        std::memmove(r + w, bytes, count);
        w += count;
    };
    auto append_head = [&]() {
        if (in_place) return;
        // At the start of the output a head loses its leading "/": all of
        // them, since a doubled backslash leaves "//" inside a path, and one
        // kept "/" would make a relative path absolute (a/..\\\\b is a/..//b).
        if (w == 0)
            while (hs < he && r[hs] == '/') ++hs;
        append(r + hs, he - hs);
    };
    auto split_from = [&](UInt32 from) {
        hs = from;
        he = FindSlashDot(r, rn, from);
        t = he < rn ? he + 2 : rn;
        in_place = false;
    };

    while (t < rn) {
        append_head();
        const bool dot_dot = r[t] == '.' && (t + 1 == rn || r[t + 1] == '/');
        if (dot_dot) {
            // A leading "." is no name to climb back from: ./.. is the parent.
            if (w == 0 || (w == 1 && r[0] == '.')) {
                r[0] = '.';
                r[1] = '.';
                w = 2;
            } else if (EndsWithDotDotSegment(r, w)) {
                append("/..", 3);
            } else {
                const UInt32 slash = LastIndexOf(r, w, '/');
                w = slash == StringRef::npos ? 0 : slash;
            }
            ++t;
            if (t + 1 < rn && r[t] == '/' && r[t + 1] == '.') {
                t += 2;
                hs = he = t;
                in_place = true;
            } else {
                split_from(t);
            }
        } else if (r[t] == '/') {
            split_from(t);  // a "." segment: nothing to write
        } else {
            // A name that begins with a dot. At the very start it gets no
            // "/", or a relative path such as a/../.x would become absolute.
            if (w == 0) {
                append(".", 1);
            } else {
                append("/.", 2);
            }
            split_from(t);
        }
    }
    append_head();
    return lead + w;
}

// The segment walk of a relative path: false when a ".." climbs above its start.
bool StaysInside(StringRef relative) noexcept {
    Int64 depth = 0;
    const char* p = relative.begin();
    const char* end = relative.end();
    while (p < end) {
        const char* s = p;
        while (p < end && !IsSeparator(*p)) ++p;
        const StringRef segment(s, p);
        if (segment == StringRef("..")) {
            if (--depth < 0) return false;
        } else if (!segment.empty() && segment != StringRef(".")) {
            ++depth;
        }
        if (p < end) ++p;
    }
    return true;
}

}  // namespace

void NormalizedPath::Normalize(StringRef input, EmptyInput empty) {
    m_text.ClearText();
    if (input.empty()) {
        if (empty == EmptyInput::kCurrentFolder) m_text.Assign("./");
        return;
    }
    if (input == StringRef(".")) {
        m_text.Assign("./");
        return;
    }
    // Byte step: backslashes become "/", runs of slashes collapse except for
    // a leading "//". A "/" written for a backslash is kept itself.
    if (input.size() < kMaxAlignedBufferBytes) m_text.Reserve(input.size() + 1);
    char last = '\0';
    for (UInt32 i = 0; i < input.size(); ++i) {
        const char c = input.data()[i];
        if (c == '\\') {
            m_text.PushBack('/');
            last = '/';
        } else if (c == '/' && last == '/' && i >= 2) {
            continue;
        } else {
            m_text.PushBack(static_cast<unsigned char>(c));
            last = c;
        }
    }
    if (m_text.AsStringRef().EndsWith("/.")) m_text.ShrinkText(1);
    // Segment step, in place.
    char* p = reinterpret_cast<char*>(m_text.data());
    const UInt32 length = NormalizeSegments(p, m_text.size());
    m_text.ShrinkText(m_text.size() - length);
}

NormalizedPath::NormalizedPath(StringRef path) { Normalize(path, EmptyInput::kCurrentFolder); }

NormalizedPath::NormalizedPath(UStringRef path) { Normalize(StringRef(path.ToUtf8()), EmptyInput::kCurrentFolder); }

NormalizedPath::NormalizedPath(StringRef base, StringRef relative) {
    m_text.Assign(base);
    Append(relative);
}

NormalizedPath::NormalizedPath(const NormalizedPath& other) {
    if (!other.empty()) Normalize(other.AsStringRef(), EmptyInput::kEmpty);
}

NormalizedPath& NormalizedPath::operator=(const NormalizedPath& other) {
    if (this != &other) {
        NormalizedPath copy(other);
        *this = std::move(copy);
    }
    return *this;
}

NormalizedPath NormalizedPath::FromPathText(StringRef path) {
    NormalizedPath result;
    result.Normalize(path, EmptyInput::kEmpty);
    return result;
}

NormalizedPath NormalizedPath::FromPathText(UStringRef path) { return FromPathText(StringRef(path.ToUtf8())); }

NormalizedPath NormalizedPath::FromAbsolute(StringRef path) {
    NormalizedPath result;
    const std::string absolute = PathOps::AbsolutePath(path);
    result.m_text.Assign(StringRef(absolute));
    return result;
}

NormalizedPath NormalizedPath::FromAbsolute(UStringRef path) { return FromAbsolute(StringRef(path.ToUtf8())); }

NormalizedPath NormalizedPath::FromRaw(StringRef path) {
    NormalizedPath result;
    result.m_text.Assign(path);
    for (unsigned char& c : result.m_text)
        if (c == '\\') c = '/';
    return result;
}

bool NormalizedPath::JoinUnderRoot(StringRef root, StringRef relative, NormalizedPath& result) {
    if (relative.StartsWithAnyOf("/\\") || !StaysInside(relative)) return false;
    NormalizedPath joined(root);
    if (joined.empty()) joined.m_text.Assign(".");  // a root such as a/.. is the current folder
    NormalizedPath tail = FromPathText(relative);
    StringRef rest = tail.AsStringRef();
    while (rest.StartsWith("./")) {
        rest.Skip(2);
        while (rest.StartsWith('/')) rest.Skip(1);
    }
    if (rest == StringRef(".")) rest = StringRef();
    // The walk above already refused every climb; this guards the text that
    // is actually joined.
    if (rest.StartsWithAnyOf("/\\") || !StaysInside(rest)) return false;
    joined.Append(rest);
    result = std::move(joined);
    return true;
}

NormalizedPath& NormalizedPath::Append(StringRef part) {
    if (part.empty()) return *this;
    std::string copy;
    if (Aliases(part)) {
        copy = part.ToString();
        part = StringRef(copy);
    }
    if (m_text.empty()) {
        m_text.Assign(part);
        return *this;
    }
    part = part.TrimLeft("/\\");
    UInt32 keep = m_text.size();
    while (keep > 0 && IsSeparator(static_cast<char>(m_text[keep - 1]))) --keep;
    m_text.ShrinkText(m_text.size() - keep);
    m_text.Append("/");
    m_text.Append(part);
    return *this;
}

bool NormalizedPath::Aliases(StringRef view) const noexcept {
    const char* first = m_text.CharData();
    return view.data() && first && view.data() >= first && view.data() < first + m_text.capacity();
}

StringRef NormalizedPath::GetFileExtension() const noexcept { return kzr::GetFileExtension(AsStringRef()); }

void NormalizedPath::ReplaceExtension(StringRef ext) {
    std::string copy;
    if (Aliases(ext)) {
        copy = ext.ToString();
        ext = StringRef(copy);
    }
    const UInt32 stem = SplitFileExtension(AsStringRef()).first.size();
    m_text.ShrinkText(m_text.size() - stem);
    if (ext.empty()) return;
    if (!ext.StartsWith('.')) m_text.Append(".");
    m_text.Append(ext);
}

void NormalizedPath::ReplaceFileName(StringRef name) {
    std::string copy;
    if (Aliases(name)) {
        copy = name.ToString();
        name = StringRef(copy);
    }
    const std::pair<StringRef, StringRef> parts = SplitDirectoryPart(AsStringRef());
    if (parts.second.empty()) return;
    if (parts.first.data() != AsStringRef().data()) {
        m_text.Assign("./");  // the text held no "/"
    } else {
        m_text.ShrinkText(m_text.size() - parts.first.size());
    }
    if (!name.empty()) {
        Append(name);
    } else if (m_text.AsStringRef().EndsWith('/')) {
        m_text.ShrinkText(1);
    }
}

bool NormalizedPath::CreateDirectories() const { return PathOps::CreateDirectories(AsStringRef()); }

StringRef GetFileExtension(StringRef path) noexcept { return SplitFileExtension(path).second; }

std::pair<StringRef, StringRef> SplitFileExtension(StringRef path) noexcept {
    const std::pair<StringRef, StringRef> none(path, StringRef());
    if (path.empty() || path.EndsWith('.') || path.EndsWith('/')) return none;
    const UInt32 dot = path.RFind('.');
    if (dot == StringRef::npos) return none;
    UInt32 leading = 0;
    while (leading < path.size() && path[leading] == '.') ++leading;
    if (dot < leading) return none;
    const UInt32 slash = path.RFind('/');
    const UInt32 backslash = path.RFind('\\');
    if (slash != StringRef::npos && dot < slash) return none;
    if (backslash != StringRef::npos && dot < backslash) return none;
    return {StringRef(path.data(), dot), StringRef(path.data() + dot, path.size() - dot)};
}

StringRef GetDirectoryPart(StringRef path) noexcept {
    if (path.EndsWith('/')) return path;
    const UInt32 slash = path.RFind('/');
    if (slash == StringRef::npos) return StringRef("./");
    return StringRef(path.data(), slash + 1);
}

StringRef GetFileNamePart(StringRef path) noexcept {
    if (path.EndsWith('/')) return StringRef(".");
    const UInt32 slash = path.RFind('/');
    if (slash == StringRef::npos) return path;
    return StringRef(path.data() + slash + 1, path.size() - slash - 1);
}

std::pair<StringRef, StringRef> SplitDirectoryPart(StringRef path) noexcept {
    return {GetDirectoryPart(path), GetFileNamePart(path)};
}

std::pair<StringRef, StringRef> SplitAtLastSlash(StringRef path) noexcept {
    if (path.EndsWith('/')) return {path, StringRef()};
    const UInt32 slash = path.RFind('/');
    if (slash == StringRef::npos) return {StringRef(), path};
    return {StringRef(path.data(), slash + 1), StringRef(path.data() + slash + 1, path.size() - slash - 1)};
}

}  // namespace kzr
