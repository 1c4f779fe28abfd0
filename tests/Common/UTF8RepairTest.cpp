// UTF-8 checking and repair, against Python's own decoder ("replace" puts
// U+FFFD where ours must), and through the two JSON writers, whose text must
// parse again whatever bytes a string held.
#include "Common/UTF8Repair.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Common/JsonDom.h"
#include "Common/JsonTextWriter.h"
#include "Common/StringStream.h"
#include "Common/WorkerVar.h"
#include "Support/Command.h"
#include "Support/Missing.h"
#include "Support/ScratchDir.h"

namespace kzr {
namespace {

// Two lower-case digits per byte, the form Python's bytes.hex() prints, so broken bytes stay
// readable in failure messages and the two sides compare as plain text. The loop variable has to
// be unsigned: a signed 0xEF would be negative, and the shift would index in front of kHex.
std::string Utf8RepairHex(const std::string& bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 15]);
    }
    return out;
}

TEST(UTF8RepairTest, TableOfSequences) {
    struct Case {
        const char* what;
        std::string bytes;
        // Index of the first byte that belongs to no valid sequence. It equals the length when
        // nothing is wrong, so "abc" expects 3 and the empty string 0.
        std::size_t first_invalid;
        std::string repaired;
    };
    const std::string r = "\xEF\xBF\xBD";
    // One U+FFFD stands for the longest start of a sequence that could still have become valid,
    // otherwise for a single byte. E2 82 at the end is such a start and gives one mark. In ED A0
    // 80 the A0 may not follow ED, so each of the three bytes gets its own.
    const Case cases[] = {
        {"ascii", "abc", 3, "abc"},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 9, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"largest code point", "\xF4\x8F\xBF\xBF", 4, "\xF4\x8F\xBF\xBF"},
        {"lone continuation", "a\x80z", 1, "a" + r + "z"},
        {"overlong two bytes", "\xC0\x80", 0, r + r},
        {"overlong three bytes", "\xE0\x80\x80", 0, r + r + r},
        {"surrogate", "\xED\xA0\x80", 0, r + r + r},
        {"above U+10FFFF", "\xF4\x90\x80\x80", 0, r + r + r + r},
        {"cannot lead", "\xF5\xFF", 0, r + r},
        {"broken off at the end", "ab\xE2\x82", 2, "ab" + r},
        {"broken off before ascii", "\xF0\x9F\x98z", 0, r + "z"},
        {"empty", "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FirstInvalidUTF8(StringRef(c.bytes)), c.first_invalid);
        EXPECT_EQ(Utf8RepairHex(RepairUTF8(StringRef(c.bytes))), Utf8RepairHex(c.repaired));
    }
}

TEST(UTF8RepairTest, SameAsPythonsReplacingDecoder) {
    KZR_REQUIRE_TOOL("python3");
    // Bytes drawn mostly from the ranges where sequences start and break.
    std::mt19937 random(20261220);
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; ++i) {
        std::string t;
        // Lengths run from 0 to 11. An empty text becomes a blank input line, for which both sides
        // give "0 " with the separator still there.
        const int n = static_cast<int>(random() % 12);
        for (int k = 0; k < n; ++k) {
            // Two picks in eight give the letters a to c, three a continuation byte (80 to BF) and
            // three a byte from C0 to FF, which includes bytes that can never lead.
            const unsigned pick = random() % 8;
            unsigned char c;
            if (pick < 2) c = static_cast<unsigned char>(0x61 + random() % 3);
            else if (pick < 5) c = static_cast<unsigned char>(0x80 + random() % 0x40);
            else c = static_cast<unsigned char>(0xC0 + random() % 0x40);
            t.push_back(static_cast<char>(c));
        }
        texts.push_back(t);
    }
    support::ScratchDir dir("kzr-utf8");
    std::string lines;
    for (const std::string& t : texts) lines += Utf8RepairHex(t) + "\n";
    const std::string input = dir.Write("in.txt", lines);
    // For each line the script prints the offset of the first decoding error, or the length if
    // there is none, and then the hex of the replaced text. The loop below builds the same "offset
    // hex" line from our two functions.
    const support::CommandResult python = support::RunCommand(
        {support::Python(), "-c",
         "import sys\n"
         "for line in open(sys.argv[1]):\n"
         "    b = bytes.fromhex(line.strip())\n"
         "    try:\n"
         "        b.decode('utf-8'); first = len(b)\n"
         "    except UnicodeDecodeError as e:\n"
         "        first = e.start\n"
         "    print(first, b.decode('utf-8', 'replace').encode('utf-8').hex())\n",
         input});
    ASSERT_EQ(python.status, 0) << python.output;
    const std::vector<std::string> got = support::OutputLines(python.output);
    // Has to stop the test on a mismatch, because the loop indexes got by position in texts.
    ASSERT_EQ(got.size(), texts.size());
    int differ = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string ours = std::to_string(FirstInvalidUTF8(StringRef(texts[i]))) + " " +
                                 Utf8RepairHex(RepairUTF8(StringRef(texts[i])));
        // The count rises only when the lines differ, since && skips the increment otherwise. The
        // first ten differences are printed, and the check after the loop still reports the full
        // number.
        if (ours != got[i] && differ++ < 10) ADD_FAILURE() << Utf8RepairHex(texts[i]) << ": ours " << ours << ", Python " << got[i];
    }
    EXPECT_EQ(differ, 0);
}

// Before the repair, a string holding such bytes made text that no reader
// took, so a set of values written this way was lost whole on reading.
TEST(UTF8RepairTest, JsonWritersAlwaysWriteTextThatParses) {
    // The literal is split after \xFF because a hex escape takes in every hex digit that follows,
    // and b is one. The string holds a byte that can never occur, a sequence broken off in the
    // middle and an encoded surrogate.
    const std::string bad = std::string("a\xFF") + "b\xE2\x82" + "\xED\xA0\x80";
    for (const JsonTextWriter::Form form :
         {JsonTextWriter::Form::e_plain, JsonTextWriter::Form::e_pretty, JsonTextWriter::Form::e_compatible}) {
        JsonTextWriter writer(form);
        writer.StartObject();
        writer.Key(StringRef(bad));
        writer.String(StringRef(bad));
        writer.Key(StringRef("ok"));
        writer.String(StringRef("\xC3\xA9"));
        writer.EndObject();
        JsonDom dom;
        dom.ParseText(writer.GetText());
        EXPECT_FALSE(dom.HasParseError()) << writer.GetText().ToString();
        dom.Free();
    }

    WorkerVar value = WorkerVar::NewDict();
    value.Put(StringRef(bad), StringRef(bad));
    value.Put(StringRef("ok"), StringRef("\xC3\xA9"));
    FlexStringStream<256> sink;
    const std::string text = WorkerVar::ToJson(value, sink, nullptr, false).ToString();
    const WorkerVar back = WorkerVar::FromJson(StringRef(text));
    ASSERT_TRUE(back.IsDict()) << text;
    EXPECT_EQ(back.GetByKey(StringRef("ok")).AsStdString(), "\xC3\xA9");
    // The key was repaired on writing too, so the entry is found only under the repaired spelling:
    // a, one mark, b, then four marks (one for E2 82 and three for ED A0 80).
    EXPECT_EQ(back.GetByKey(StringRef(RepairUTF8(StringRef(bad)))).AsStdString(), RepairUTF8(StringRef(bad)));
}

}  // namespace
}  // namespace kzr
