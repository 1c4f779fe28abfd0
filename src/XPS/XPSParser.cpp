#include "XPS/XPSParser.h"

#include <cctype>
#include <cstring>

#include "XPS/FixedPage.h"
#include "XPS/XPSReadLimits.h"

namespace kzr::xps {


namespace {

const char* const kUnderstood[] = {
    kXPSNamespace, kOpenXPSNamespace, kRelationshipsNamespace, kContentTypesNamespace,
    kXPSResourceKeyNamespace, kOpenXPSResourceKeyNamespace, kMarkupCompatibilityNamespace,
};

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        std::size_t j = i;
        while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j]))) ++j;
        if (j > i) out.emplace_back(text, i, j - i);
        i = j;
    }
    return out;
}

}  // namespace

XPSParser::XPSParser(Filters::FilterPtr input, const URI& part_name)
    : XPSParser(std::make_unique<PartInput>(std::move(input)), part_name) {}

XPSParser::XPSParser(std::unique_ptr<PartInput> input, const URI& part_name)
    : XMLParser(&input->reader, false, Limits{kMaxXmlDepth, kMaxPartBytes}),
      m_input(std::move(input)),
      m_part_name(part_name) {}

void XPSParser::StartNamespace(const char* prefix, const char* uri) { m_prefixes[prefix].emplace_back(uri); }

void XPSParser::EndNamespace(const char* prefix) {
    auto it = m_prefixes.find(prefix);
    if (it == m_prefixes.end()) return;
    if (!it->second.empty()) it->second.pop_back();
    if (it->second.empty()) m_prefixes.erase(it);
}

bool XPSParser::IsUnderstood(const std::string& ns) const {
    for (const char* u : kUnderstood)
        if (ns == u) return true;
    return false;
}

std::string XPSParser::LookupPrefix(const std::string& prefix) const {
    auto it = m_prefixes.find(prefix);
    return it == m_prefixes.end() || it->second.empty() ? std::string() : it->second.back();
}

bool XPSParser::PrefixUnderstood(const std::string& prefix) const {
    const std::string ns = LookupPrefix(prefix);
    return !ns.empty() && IsUnderstood(ns);
}

bool XPSParser::Is(const char* ns, const char* local) const {
    const std::string& name = GetName();
    const std::size_t n = std::strlen(ns);
    return name.size() == n + 1 + std::strlen(local) && name.compare(0, n, ns) == 0 && name[n] == '@' &&
           name.compare(n + 1, std::string::npos, local) == 0;
}

std::string XPSParser::GetNamespace() const {
    const auto at = GetName().rfind('@');
    return at == std::string::npos ? std::string() : GetName().substr(0, at);
}

std::string XPSParser::GetLocalName() const {
    const auto at = GetName().rfind('@');
    return at == std::string::npos ? GetName() : GetName().substr(at + 1);
}

const std::string* XPSParser::Attr(const char* name) const {
    const std::string* v = FindAttribute(name);
    return v && !v->empty() ? v : nullptr;
}

const std::string* XPSParser::Attr(const char* ns, const char* local) const {
    return Attr((std::string(ns) + "@" + local).c_str());
}

std::string XPSParser::GetKey() const {
    const std::string* k = Attr(kXPSResourceKeyNamespace, "Key");
    if (!k) k = Attr(kOpenXPSResourceKeyNamespace, "Key");
    return k ? *k : std::string();
}

bool XPSParser::ChoiceQualifies() const {
    const std::string* req = FindAttribute("Requires");
    if (!req) return true;
    for (const std::string& p : Words(*req))
        if (!PrefixUnderstood(p)) return false;
    return true;
}

void XPSParser::DropDeeper() {
    const int depth = GetReadDepth();
    while (!m_process_content.empty() && m_process_content.back().depth > depth) m_process_content.pop_back();
    while (!m_ignorable.empty() && m_ignorable.back().depth > depth) m_ignorable.pop_back();
    // Levels the caller left early: the base parser passes over what remains of them.
    while (!m_transparent.empty() && m_transparent.back().depth > depth) m_transparent.pop_back();
}

void XPSParser::ReadCompatibilityAttributes() {
    const int depth = GetReadDepth() + 1;
    if (const std::string* pc = Attr(kMarkupCompatibilityNamespace, "ProcessContent")) {
        for (const std::string& entry : Words(*pc)) {
            const auto colon = entry.find(':');
            if (colon == std::string::npos) continue;
            const std::string ns = LookupPrefix(entry.substr(0, colon));
            if (ns.empty()) continue;
            const std::string local = entry.substr(colon + 1);
            m_process_content.push_back({local == "*" ? ns : ns + "@" + local, depth});
        }
    }
    if (const std::string* ig = Attr(kMarkupCompatibilityNamespace, "Ignorable")) {
        for (const std::string& prefix : Words(*ig)) {
            const std::string ns = LookupPrefix(prefix);
            if (!ns.empty() && !IsUnderstood(ns)) m_ignorable.push_back({ns, depth});
        }
    }
}

bool XPSParser::Next() {
    for (;;) {
        DropDeeper();
        if (!Advance()) {
            if (!m_transparent.empty() && m_transparent.back().depth == GetReadDepth()) {
                const Transparent t = m_transparent.back();
                m_transparent.pop_back();
                Leave();
                if (t.alternate) {
                    // The other choices of the AlternateContent are passed over.
                    while (Advance()) {
                    }
                    Leave();
                }
                continue;
            }
            return false;
        }
        const std::string ns = GetNamespace();
        if (ns == kMarkupCompatibilityNamespace) {
            if (Is(kMarkupCompatibilityNamespace, "AlternateContent") && !IsEmptyElement()) {
                Enter();
                bool chosen = false;
                while (Advance()) {
                    if ((Is(kMarkupCompatibilityNamespace, "Choice") && ChoiceQualifies()) ||
                        Is(kMarkupCompatibilityNamespace, "Fallback")) {
                        Enter();
                        m_transparent.push_back({GetReadDepth(), true});
                        chosen = true;
                        break;
                    }
                }
                if (!chosen) Leave();
            }
            continue;
        }
        ReadCompatibilityAttributes();
        if (!ns.empty() && !IsUnderstood(ns)) {
            bool process = false;
            for (const Scoped& s : m_process_content)
                if (s.name == ns || s.name == GetName()) process = true;
            if (process && !IsEmptyElement()) {
                Enter();
                m_transparent.push_back({GetReadDepth(), false});
                continue;
            }
            bool ignorable = false;
            for (const Scoped& s : m_ignorable)
                if (s.name == ns) ignorable = true;
            if (ignorable) continue;
        }
        return true;
    }
}

}  // namespace kzr::xps
