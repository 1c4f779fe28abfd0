/*
 * Opens FreeType directly on a font's bytes and asks fc-query about font files, so that tests have
 * independent answers to compare with.
 */
#include "FontSupport/FontTestSupport.h"

#include <cstdlib>
#include <sstream>

#include "Support/Command.h"

namespace kzr::test {

DirectFace::DirectFace(const Bytes& bytes, long index) {
    if ((m_error = FT_Init_FreeType(&m_library)) != 0) return;
    m_error = FT_New_Memory_Face(m_library, bytes.data(), static_cast<FT_Long>(bytes.size()), index, &m_face);
    // The destructor releases whatever is not null, so a failed open must leave no face behind.
    if (m_error) m_face = nullptr;
}

DirectFace::~DirectFace() {
    // The face goes before the library, since FT_Done_FreeType destroys the faces still open on
    // it.
    if (m_face) FT_Done_Face(m_face);
    if (m_library) FT_Done_FreeType(m_library);
}

std::string FcQuery(const std::string& path, const std::string& format, int index) {
    std::vector<std::string> argv = {"fc-query", "-f", format};
    // A negative index leaves "-i" out, and fc-query then chooses the faces itself.
    if (index >= 0) {
        argv.push_back("-i");
        argv.push_back(std::to_string(index));
    }
    argv.push_back(path);
    const support::CommandResult r = support::RunCommand(argv, support::ErrorOutput::e_discard);
    return r.ran && r.status == 0 ? r.output : std::string();
}

std::vector<unsigned> FcQueryCharset(const std::string& path, int index) {
    std::vector<unsigned> codes;
    std::istringstream ranges(FcQuery(path, "%{charset}", index));
    std::string range;
    // Hexadecimal ranges separated by blanks: "20-7e a0" gives 0x20 to 0x7e, then 0xa0.
    while (ranges >> range) {
        const std::size_t dash = range.find('-');
        const unsigned first = static_cast<unsigned>(std::strtoul(range.substr(0, dash).c_str(), nullptr, 16));
        const unsigned last = dash == std::string::npos
                                  ? first
                                  : static_cast<unsigned>(std::strtoul(range.substr(dash + 1).c_str(), nullptr, 16));
        for (unsigned c = first; c <= last; ++c) codes.push_back(c);
    }
    return codes;
}

}  // namespace kzr::test
