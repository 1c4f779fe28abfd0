// Fuzz target for the XML binding runtime: the input is read into a tree of
// a small schema (the tests' hand-bound one), the tree is written, the
// output read into a fresh tree and written again. The first byte picks the
// default namespace of the writer (none, or one of the schema's two); the
// rest is the document.
// Contract: reading throws only kzr::Common::Exception (what it built before
// stays and is written); what the writer writes is read without error and
// written again to the same bytes (the target aborts otherwise); no
// sanitizer report. Inputs are capped at 1 MiB; the parser's bounds (depth,
// attributes per tag, size) hold the rest.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "../tests/XMLParserGen/BindingTestSchema.h"
#include "Common/Exception.h"

namespace {

constexpr std::size_t kInputCap = 1u << 20;

[[noreturn]] void Fail(const char* what, const std::string& detail) {
    std::fprintf(stderr, "XmlBindingFuzzer: %s\n%s\n", what, detail.substr(0, 4000).c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > kInputCap) return 0;
    using namespace kzr::XML::testschema;
    const kzr::XML::NamespaceId defaults[] = {0, Ns::kA, Ns::kB};
    const kzr::XML::NamespaceId defaultNamespace = defaults[data[0] % 3];
    const std::string document(reinterpret_cast<const char*>(data + 1), size - 1);

    std::string once;
    {
        Root root;
        try {
            ParseInto(root, document);
        } catch (const kzr::Common::Exception&) {
        }
        once = WriteToString(root, defaultNamespace);
    }
    if (once.empty()) return 0;
    std::string twice;
    {
        Root root;
        try {
            ParseInto(root, once);
        } catch (const kzr::Common::Exception& e) {
            Fail("our output does not read back", std::string(e.what()) + "\n" + once);
        }
        twice = WriteToString(root, defaultNamespace);
    }
    if (twice != once) Fail("our output reads back different", once + "\n---\n" + twice);
    return 0;
}
