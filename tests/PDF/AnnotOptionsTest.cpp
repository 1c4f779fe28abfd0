// The option readers of the appearance refresh, the XFDF export and the XFDF
// merge: defaults of absent keys, strict conversion of present ones with the
// set's reports, presence decided by the wrapper's key list with byte
// comparison, and readers over a set re-read from its own JSON text (checked
// with Python's json).
#include "PDF/AnnotOptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Common/JsonDom.h"
#include "Common/Options/JSONOptionsBase.h"
#include "Support/Command.h"
#include "Support/ExceptionText.h"
#include "Support/Missing.h"

namespace kzr::PDF {
namespace {

// One bool setting: its key, its default and how each wrapper reads it;
// for the keys the XFDF wrappers validate when built, the class that
// rejects a value of another kind (null: the set's reader reports it).
struct AnnotOptionsBoolCase {
    const char* key;
    // The value read must return when the key is absent from the set, or when the wrapper is built
    // over a null set.
    bool absent;
    // Builds a temporary wrapper over the given set on each call and reads one setting from it.
    // Building is part of the call, so a rejection in the constructor surfaces in the same place
    // as one in the getter.
    std::function<bool(JSONOptionsBase*)> read;
    const char* validated_by = nullptr;
};

// One row per wrapper and setting, so UseNonStandardRotation appears twice: the refresh wrapper
// reports a wrong kind when read, the merge wrapper when built. RefreshExisting is the one row
// with a default of true, which keeps a reader that simply answers false from passing. A new
// setting needs a row here to be covered by the three tests that walk this table.
std::vector<AnnotOptionsBoolCase> AnnotOptionsBoolCases() {
    return {
        {"UseRoundedCorners", false, [](JSONOptionsBase* s) { return AppearanceRefreshOptions(s).GetUseRoundedCorners(); }},
        {"BackgroundOnly", false, [](JSONOptionsBase* s) { return AppearanceRefreshOptions(s).GetBackgroundOnly(); }},
        {"ActiveOnly", false, [](JSONOptionsBase* s) { return AppearanceRefreshOptions(s).GetActiveOnly(); }},
        {"RefreshExisting", true, [](JSONOptionsBase* s) { return AppearanceRefreshOptions(s).GetRefreshExisting(); }},
        {"UseNonStandardRotation", false,
         [](JSONOptionsBase* s) { return AppearanceRefreshOptions(s).GetUseNonStandardRotation(); }},
        {"Force", false, [](JSONOptionsBase* s) { return MergeXFDFOptions(s).GetForce(); }, "MergeXFDFOptions"},
        {"UseNonStandardRotation", false,
         [](JSONOptionsBase* s) { return MergeXFDFOptions(s).GetUseNonStandardRotation(); }, "MergeXFDFOptions"},
        {"WriteAnnotationAppearance", false,
         [](JSONOptionsBase* s) { return XFDFExportOptions(s).GetWriteAnnotationAppearance(); },
         "XFDFExportOptions"},
        {"WriteImagedata", false, [](JSONOptionsBase* s) { return XFDFExportOptions(s).GetWriteImagedata(); },
         "XFDFExportOptions"},
    };
}

// Values of the wrong kind, each put under a key.
const std::vector<std::pair<const char*, std::function<void(JSONOptionsBase&, StringRef)>>>& WrongKindPuts() {
    // The table is static because callers receive a reference to it. The numbers 1 and 0 are there
    // to catch a reader that converts numbers to bools. The "string true" row is a wrong kind for
    // the bool settings but the right one for StateToRefresh, and the test of that setting picks
    // it out by this exact label, so renaming it breaks that test.
    static const std::vector<std::pair<const char*, std::function<void(JSONOptionsBase&, StringRef)>>> puts = {
        {"number 1", [](JSONOptionsBase& s, StringRef k) { s.PutNumber(k, 1); }},
        {"number 0", [](JSONOptionsBase& s, StringRef k) { s.PutNumber(k, 0); }},
        {"string true", [](JSONOptionsBase& s, StringRef k) { s.PutString(k, "true"); }},
        {"null (NaN)", [](JSONOptionsBase& s, StringRef k) { s.PutNumber(k, std::numeric_limits<double>::quiet_NaN()); }},
        {"object", [](JSONOptionsBase& s, StringRef k) { s.StartSubOptions(k).EndSubOptions(); }},
        {"array", [](JSONOptionsBase& s, StringRef k) { s.PutRect(k, 0, 0, 1, 1); }},
    };
    return puts;
}

// Runs the same checks over a null set pointer and over an empty set of the caller, since the
// wrappers accept both and must give the same defaults.
TEST(AnnotOptionsTest, EveryReaderGivesItsDefaultWhenAbsent) {
    for (const bool own_set : {true, false}) {
        JSONOptionsBase empty;
        JSONOptionsBase* set = own_set ? nullptr : &empty;
        for (const AnnotOptionsBoolCase& c : AnnotOptionsBoolCases()) {
            EXPECT_EQ(c.read(set), c.absent) << c.key << (own_set ? " (own set)" : " (caller's set)");
        }
        const AppearanceRefreshOptions refresh(set);
        // A null data pointer means the key is absent. The size alone could not tell this from a
        // present empty text, which StateToRefreshTellsEmptyFromAbsent checks with a non-null
        // pointer.
        EXPECT_EQ(refresh.GetStateToRefresh().data(), nullptr);
        EXPECT_EQ(refresh.GetStateToRefresh().size(), 0u);
        // GetRefreshExisting answers true here although the key is absent: a default is supplied
        // by the getter and does not count as a present key.
        EXPECT_FALSE(refresh.HasKey("RefreshExisting"));
        EXPECT_TRUE(refresh.GetPresentKeys().empty());
        EXPECT_EQ(refresh.GetRefreshTarget(), nullptr);
    }
}

TEST(AnnotOptionsTest, PresentBoolsReadTheirValueAndLeaveOtherKeysAtDefault) {
    for (const AnnotOptionsBoolCase& c : AnnotOptionsBoolCases()) {
        for (const bool stored : {true, false}) {
            JSONOptionsBase set;
            // Both values are stored in turn, so one of the two differs from the default whatever
            // that default is. For RefreshExisting it is the stored false that shows the set was
            // really read.
            set.PutBool(c.key, stored);
            EXPECT_EQ(c.read(&set), stored) << c.key << " = " << stored;
            // Every other setting stays at its default (keys shared between
            // wrappers read the same stored value).
            for (const AnnotOptionsBoolCase& other : AnnotOptionsBoolCases()) {
                // Compared as std::string because comparing the two const char pointers would
                // compare addresses. With UseNonStandardRotation stored as true, both the refresh
                // row and the merge row expect true, while RefreshExisting still expects its own
                // default of true and the remaining rows false.
                const bool expected = std::string(other.key) == c.key ? stored : other.absent;
                EXPECT_EQ(other.read(&set), expected) << other.key << " beside " << c.key;
            }
        }
    }
}

// Crosses the bool rows with the wrong kinds and checks which of two reports comes out.
// UseNonStandardRotation holding the number 1 gives "value must be a bool" through the refresh
// wrapper, but "Wrong UseNonStandardRotation Type!" through the merge wrapper.
TEST(AnnotOptionsTest, PresentBoolOfAnotherKindFailsWithTheSetsReport) {
    for (const AnnotOptionsBoolCase& c : AnnotOptionsBoolCases()) {
        for (const auto& [what, put] : WrongKindPuts()) {
            JSONOptionsBase set;
            put(set, c.key);
            // The lambda covers building the wrapper as well as reading from it, so one catch
            // serves both kinds of row.
            const support::ExceptionReport report = support::CatchReport([&] { (void)c.read(&set); });
            EXPECT_TRUE(report.thrown) << c.key << " as " << what;
            if (c.validated_by) {
                // Rejected while the wrapper is built, before any read.
                EXPECT_EQ(report.message, std::string("Wrong ") + c.key + " Type!") << c.key << " as " << what;
                EXPECT_EQ(report.condition, "type.m_val_type == kJsonBool") << c.key << " as " << what;
                // The reported function is the wrapper's constructor, whose name equals the class
                // name held in validated_by.
                EXPECT_EQ(report.function, c.validated_by) << c.key << " as " << what;
                continue;
            }
            EXPECT_EQ(report.message, "value must be a bool") << c.key << " as " << what;
            EXPECT_EQ(report.condition, "m_val_type == kJsonBool") << c.key << " as " << what;
            // For the rows without validated_by the report comes from the shared GetBool
            // conversion, so it names neither the wrapper nor the key.
            EXPECT_EQ(report.function, "GetBool") << c.key << " as " << what;
        }
    }
}

TEST(AnnotOptionsTest, StateToRefreshTellsEmptyFromAbsent) {
    JSONOptionsBase named;
    named.PutString("StateToRefresh", "Off");
    EXPECT_EQ(AppearanceRefreshOptions(&named).GetStateToRefresh().ToString(), "Off");

    JSONOptionsBase empty;
    empty.PutString("StateToRefresh", "");
    const AppearanceRefreshOptions refresh(&empty);
    // The wrapper is a named object here, so it is still alive while the text it returned is
    // examined in the following lines.
    const StringRef text = refresh.GetStateToRefresh();
    EXPECT_NE(text.data(), nullptr);
    EXPECT_EQ(text.size(), 0u);
    EXPECT_TRUE(refresh.HasKey("StateToRefresh"));

    for (const auto& [what, put] : WrongKindPuts()) {
        JSONOptionsBase set;
        put(set, "StateToRefresh");
        const support::ExceptionReport report =
            support::CatchReport([&] { (void)AppearanceRefreshOptions(&set).GetStateToRefresh(); });
        // A string is the proper kind for this setting, so this row must read without a report.
        // The label is turned into a std::string to compare its characters, not its address.
        if (std::string(what) == "string true") {
            EXPECT_FALSE(report.thrown);
            continue;
        }
        EXPECT_EQ(report.message, "value must be a string") << what;
        EXPECT_EQ(report.condition, "m_val_type == kJsonString") << what;
    }
    // WrongKindPuts holds no bool, because a bool is the right kind for the other settings, so
    // that case is checked separately here.
    JSONOptionsBase flag;
    flag.PutBool("StateToRefresh", true);
    EXPECT_EQ(support::MessageOf([&] { (void)AppearanceRefreshOptions(&flag).GetStateToRefresh(); }),
              "value must be a string");
}

TEST(AnnotOptionsTest, KeysCompareAsBytes) {
    // Near-misses of "ActiveOnly" are other keys: the reader keeps its default
    // and never looks at their (wrong-kind) values.
    for (const char* near : {"activeonly", "ACTIVEONLY", "ActiveOnly ", " ActiveOnly", "ActiveOnl", "ActiveOnlyX"}) {
        JSONOptionsBase set;
        // The number is a trap: if the reader took the near-miss for its own key, GetActiveOnly
        // would throw instead of returning the default.
        set.PutNumber(near, 1);
        const AppearanceRefreshOptions refresh(&set);
        EXPECT_FALSE(refresh.GetActiveOnly()) << '"' << near << '"';
        EXPECT_FALSE(refresh.HasKey("ActiveOnly")) << '"' << near << '"';
        // The near-miss is recorded exactly as written, including a leading or trailing space and
        // its letter case.
        EXPECT_TRUE(refresh.HasKey(near)) << '"' << near << '"';
    }
    // The counterpart to the loop: the same number under the exact key does throw. Without this
    // check the loop would also pass if the reader ignored wrong kinds altogether.
    JSONOptionsBase set;
    set.PutNumber("ActiveOnly", 1);
    EXPECT_EQ(support::MessageOf([&] { (void)AppearanceRefreshOptions(&set).GetActiveOnly(); }),
              "value must be a bool");
}

TEST(AnnotOptionsTest, KeyListIsSortedAndHoldsRepeatedKeysOnce) {
    JSONOptionsBase set;
    // The keys are put in neither list order nor alphabetical order, and Force is put twice. With
    // lengths 5, 10 and 14 the list must read Force, ActiveOnly, WriteImagedata, where a plain
    // byte comparison would place ActiveOnly first.
    set.PutBool("WriteImagedata", false).PutBool("Force", true).PutBool("Force", true).PutBool("ActiveOnly", true);
    // The export wrapper has no getter for Force or ActiveOnly, yet its key list holds them: the
    // list reflects the whole set, not just the settings the wrapper knows.
    const XFDFExportOptions xfdf(&set);
    std::vector<std::string> keys;
    for (const FlexString& k : xfdf.GetPresentKeys()) keys.push_back(k.AsStringRef().ToString());
    // Sorted by length first, then bytes.
    EXPECT_EQ(keys, (std::vector<std::string>{"Force", "ActiveOnly", "WriteImagedata"}));
    EXPECT_FALSE(xfdf.GetWriteImagedata());
}

// FindOptionKey walks a range from the front and gives back its end when nothing matches, so it
// needs no order. The list is deliberately unsorted and holds "aa" twice to show both properties.
TEST(AnnotOptionsTest, FindOptionKeyAndCompareToRef) {
    std::vector<FlexString> list;
    for (const char* k : {"b", "aa", "", "aa", "a longer key than inline"}) list.emplace_back(StringRef(k));
    // The pointers are taken after the list is filled, since growing the vector moves its elements
    // and would leave earlier pointers dangling.
    const FlexString* first = list.data();
    const FlexString* last = first + list.size();
    EXPECT_EQ(FindOptionKey(first, last, StringRef("aa")), first + 1);  // the first of two
    EXPECT_EQ(FindOptionKey(first, last, "a longer key than inline"), first + 4);
    // A null C string is looked up as the empty text, so it finds the empty entry at index 2, just
    // as "" does on the next line.
    EXPECT_EQ(FindOptionKey(first, last, static_cast<const char*>(nullptr)), first + 2);
    EXPECT_EQ(FindOptionKey(first, last, ""), first + 2);
    EXPECT_EQ(FindOptionKey(first, last, "AA"), last);
    // The length is given as 3, so the zero byte is part of the key. "aa" followed by a zero byte
    // differs from "aa", and the search must not stop at the zero byte.
    EXPECT_EQ(FindOptionKey(first, last, StringRef("aa\0", 3)), last);
    // An empty range gives back its end, which is also its start. The entry stored there is "b",
    // the very key asked for, so reading even one element would go unnoticed in the result but
    // must not be relied on.
    EXPECT_EQ(FindOptionKey(first, first, "b"), first);

    // Length orders first, then memcmp.
    EXPECT_LT(CompareToRef(list[0], "aa"), 0);
    // By bytes alone "aa" would come before "b"; it is greater because 2 bytes are more than 1.
    EXPECT_GT(CompareToRef(list[1], "b"), 0);
    EXPECT_GT(CompareToRef(list[1], "a\x01"), 0);
    EXPECT_LT(CompareToRef(list[1], "a\xff"), 0);  // bytes compare unsigned
    // The empty entry also equals a default-built reference, so the comparison has to cope with a
    // length of zero on both sides.
    EXPECT_EQ(CompareToRef(list[2], StringRef()), 0);
    EXPECT_EQ(CompareToRef(list[4], "a longer key than inline"), 0);
}

TEST(AnnotOptionsTest, ReadersAgreeAfterARoundTripThroughTheSetsText) {
    KZR_REQUIRE_TOOL("python3");
    JSONOptionsBase written;
    written.PutBool("UseRoundedCorners", true)
        .PutBool("BackgroundOnly", false)
        .PutBool("ActiveOnly", true)
        .PutString("StateToRefresh", "On \"1\"\\")
        .PutBool("RefreshExisting", false)
        .PutBool("UseNonStandardRotation", true)
        .PutBool("Force", true)
        .PutBool("WriteAnnotationAppearance", true)
        .PutBool("WriteImagedata", false);
    (void)written.GetSize();  // closes the root
    // Copied into a std::string, which is then used both as the argument for Python and as the
    // source of the text parsed again below.
    const std::string text = written.GetJsonText().ToString();

    // An independent parser checks that the text is valid JSON. Sorting the keys on output makes
    // the comparison below independent of the order in which the set wrote them.
    const support::CommandResult python = support::RunCommand(
        {support::Python(), "-c", "import json,sys; print(json.dumps(json.loads(sys.argv[1]), sort_keys=True))", text});
    ASSERT_EQ(python.status, 0) << python.output;
    EXPECT_EQ(python.output,
              "{\"ActiveOnly\": true, \"BackgroundOnly\": false, \"Force\": true, \"RefreshExisting\": false, "
              "\"StateToRefresh\": \"On \\\"1\\\"\\\\\", \"UseNonStandardRotation\": true, \"UseRoundedCorners\": true, "
              "\"WriteAnnotationAppearance\": true, \"WriteImagedata\": false}\n");

    // A read-only set over the parsed text, as a caller hands one in.
    JsonDom dom = JsonDom::Parse("[" + text + "]");
    // The set's text was wrapped in brackets before parsing, which makes the set element 0 of an
    // array and lets GetElement fetch it as a typed value.
    JsonTypedValue element{};
    ASSERT_EQ(dom.GetElement(0, element), kJsonObject);
    JSONOptionsBase maker;
    {
        // The view is built on a value that belongs to dom, so it lives in an inner scope that
        // closes before dom.Free().
        OwnedOrBorrowedPointer<OptionsBase> view = maker.MakeSubOptions(element.m_value);
        // MakeSubOptions hands back the general OptionsBase, while the wrappers take a
        // JSONOptionsBase, hence the cast and the null check before use.
        auto* reread = dynamic_cast<JSONOptionsBase*>(view.Get());
        ASSERT_NE(reread, nullptr);
        // The same expectations run on the set that was written and on the one read back, so a
        // difference between the two kinds of set shows up as a failure on one pass.
        for (JSONOptionsBase* set : {&written, reread}) {
            const AppearanceRefreshOptions refresh(set);
            EXPECT_TRUE(refresh.GetUseRoundedCorners());
            EXPECT_FALSE(refresh.GetBackgroundOnly());
            EXPECT_TRUE(refresh.GetActiveOnly());
            EXPECT_EQ(refresh.GetStateToRefresh().ToString(), "On \"1\"\\");
            EXPECT_FALSE(refresh.GetRefreshExisting());
            EXPECT_TRUE(refresh.GetUseNonStandardRotation());
            const MergeXFDFOptions merge(set);
            EXPECT_TRUE(merge.GetForce());
            EXPECT_TRUE(merge.GetUseNonStandardRotation());
            const XFDFExportOptions xfdf(set);
            EXPECT_TRUE(xfdf.GetWriteAnnotationAppearance());
            EXPECT_FALSE(xfdf.GetWriteImagedata());
        }
    }
    dom.Free();
}

TEST(AnnotOptionsTest, SettersRecordTheKeyWriteTheSetAndChain) {
    // Building over the caller's set reads it, after which the set itself
    // shows no later put: the values set must still read back.
    JSONOptionsBase set;
    AppearanceRefreshOptions refresh(&set);
    // ActiveOnly is set twice in one chain, first true and then false. The later value must win,
    // while the key must still be listed once.
    AppearanceRefreshOptions& chained =
        refresh.SetBool("ActiveOnly", true).SetUseNonStandardRotation(true).SetStateToRefresh("On").SetBool(
            "ActiveOnly", false);
    // The setters return the wrapper itself, not a copy. With a copy, the later calls of the chain
    // would be lost to refresh.
    EXPECT_EQ(&chained, &refresh);
    std::vector<std::string> keys;
    for (const FlexString& k : refresh.GetPresentKeys()) keys.push_back(k.AsStringRef().ToString());
    // Once each, in the list's order (length, then bytes).
    EXPECT_EQ(keys, (std::vector<std::string>{"ActiveOnly", "StateToRefresh", "UseNonStandardRotation"}));
    EXPECT_FALSE(refresh.GetActiveOnly());
    EXPECT_TRUE(refresh.GetUseNonStandardRotation());
    EXPECT_EQ(refresh.GetStateToRefresh().ToString(), "On");
    // A set not read yet holds what was written.
    AppearanceRefreshOptions fresh;
    fresh.SetUseNonStandardRotation(true);
    OptionValue value;
    // Asks the underlying set directly, bypassing the wrapper's key list and getters, to prove the
    // setter wrote the value there as a bool.
    fresh.GetOptions().GetValue("UseNonStandardRotation", value);
    EXPECT_EQ(value.m_val_type, kJsonBool);
    EXPECT_TRUE(GetBool(value));

    // A null state is the empty text, present.
    AppearanceRefreshOptions own;
    own.SetStateToRefresh(nullptr);
    EXPECT_TRUE(own.HasKey("StateToRefresh"));
    EXPECT_NE(own.GetStateToRefresh().data(), nullptr);
    EXPECT_EQ(own.GetStateToRefresh().size(), 0u);
    // The set must hold a string too, not a JSON null, or a reader over that set would report a
    // wrong kind instead of giving the empty text.
    own.GetOptions().GetValue("StateToRefresh", value);
    EXPECT_EQ(value.m_val_type, kJsonString);
}

// HasSortedKey relies on the list being in order, HasKey does not need it. The test first proves
// the order and then compares the two answers.
TEST(AnnotOptionsTest, SortedSearchAgreesWithTheLinearOne) {
    JSONOptionsBase set;
    for (const char* k : {"UseRoundedCorners", "b", "", "ActiveOnly", "aa", "a longer key than inline", "Ab"}) {
        set.PutBool(k, true);
    }
    AppearanceRefreshOptions refresh(&set);
    // Recording must insert at the sorted place and skip known keys. The seven keys of the set
    // plus "A" and "zz" make nine; "b" is there already and adds nothing.
    refresh.RecordKey("A");
    refresh.RecordKey("zz");
    refresh.RecordKey("b");
    const FlexVector<FlexString>& keys = refresh.GetPresentKeys();
    ASSERT_EQ(keys.size(), 9u);
    // Strictly less for each pair of neighbours proves both that the list is sorted and that no
    // key occurs twice.
    for (UInt32 i = 1; i < keys.size(); ++i) EXPECT_LT(CompareToRef(keys[i - 1], keys[i].AsStringRef()), 0) << i;
    // The probes mix recorded keys with ones that differ by case, by one character more or less,
    // or not at all in length from a recorded key, which are the places where a sorted search goes
    // wrong first.
    for (const char* probe : {"UseRoundedCorners", "b", "", "ActiveOnly", "aa", "a longer key than inline", "Ab", "A",
                              "zz", "a", "ab", "activeonly", "ActiveOnl", "UseRoundedCornersX", "c"}) {
        EXPECT_EQ(refresh.HasSortedKey(probe), refresh.HasKey(probe)) << '"' << probe << '"';
    }
    // Two fixed answers, one for a key that was recorded and one for a key that was not. Agreement
    // alone would also hold if both searches gave the same wrong answer.
    EXPECT_TRUE(refresh.HasSortedKey("zz"));
    EXPECT_FALSE(refresh.HasSortedKey("ab"));
}

TEST(AnnotOptionsTest, XFDFWrappersValidateWhenBuiltInTheirOrder) {
    struct ValidationCase {
        const char* what;
        std::function<void(JSONOptionsBase&)> fill;
        std::function<void(JSONOptionsBase*)> build;
        // An empty message doubles as the expectation that nothing was thrown, so the cases need
        // no separate flag.
        const char* message;  // "" when it builds
    };
    // Only building is exercised: the wrapper is dropped without a read, so a report can come from
    // nowhere but its constructor.
    auto merge = [](JSONOptionsBase* s) { MergeXFDFOptions built(s); };
    auto xfdf = [](JSONOptionsBase* s) { XFDFExportOptions built(s); };
    // In the "both wrong" rows the values are put in the reverse of the order in which they are
    // checked. UseNonStandardRotation is put before Force, yet Force is reported, so the order is
    // the wrapper's own and not that of the set.
    const std::vector<ValidationCase> cases = {
        {"Force as a string", [](JSONOptionsBase& s) { s.PutString("Force", "yes"); }, merge, "Wrong Force Type!"},
        {"both wrong: Force first",
         [](JSONOptionsBase& s) { s.PutNumber("UseNonStandardRotation", 1).PutString("Force", "yes"); }, merge,
         "Wrong Force Type!"},
        {"Force true, rotation the number 1",
         [](JSONOptionsBase& s) { s.PutBool("Force", true).PutNumber("UseNonStandardRotation", 1); }, merge,
         "Wrong UseNonStandardRotation Type!"},
        {"unknown keys of any kind", [](JSONOptionsBase& s) { s.PutNumber("force", 1).PutString("X", "y"); }, merge,
         ""},
        {"merge ignores export keys", [](JSONOptionsBase& s) { s.PutNumber("WriteImagedata", 1); }, merge, ""},
        {"both wrong: appearance first",
         [](JSONOptionsBase& s) { s.PutNumber("WriteImagedata", 1).PutNumber("WriteAnnotationAppearance", 1); },
         xfdf, "Wrong WriteAnnotationAppearance Type!"},
        {"image data as a string", [](JSONOptionsBase& s) { s.PutString("WriteImagedata", "false"); }, xfdf,
         "Wrong WriteImagedata Type!"},
        {"export ignores merge keys", [](JSONOptionsBase& s) { s.PutString("Force", "x"); }, xfdf, ""},
    };
    for (const ValidationCase& c : cases) {
        JSONOptionsBase set;
        c.fill(set);
        const support::ExceptionReport report = support::CatchReport([&] { c.build(&set); });
        EXPECT_EQ(report.message, c.message) << c.what;
        // The condition has a meaning only when something was thrown; for the cases that build,
        // the empty message above is the whole check.
        if (report.thrown) EXPECT_EQ(report.condition, "type.m_val_type == kJsonBool") << c.what;
    }
}

TEST(AnnotOptionsTest, RefreshOptionsBuildOverValuesOfAnyKind) {
    // Nothing is rejected while building; a wrong kind fails when read.
    JSONOptionsBase set;
    // Every known key used here gets a value of the wrong kind, and one unknown key is added, so a
    // constructor that validated would have to fail.
    set.PutString("RefreshExisting", "no").PutNumber("StateToRefresh", 3).PutString("UseRoundedCorners", "x");
    set.PutNumber("ActiveOnly", 2).PutString("Unknown", "y");
    const support::ExceptionReport built = support::CatchReport([&] { AppearanceRefreshOptions refresh(&set); });
    EXPECT_FALSE(built.thrown) << built.message;
    const AppearanceRefreshOptions refresh(&set);
    EXPECT_TRUE(refresh.HasKey("RefreshExisting"));
    // The two reads fail one after the other on the same wrapper: a failed read leaves it usable
    // for the next one.
    EXPECT_EQ(support::MessageOf([&] { (void)refresh.GetRefreshExisting(); }), "value must be a bool");
    EXPECT_EQ(support::MessageOf([&] { (void)refresh.GetStateToRefresh(); }), "value must be a string");
    // BackgroundOnly is absent and still gives its default, undisturbed by the wrong kinds beside
    // it.
    EXPECT_FALSE(refresh.GetBackgroundOnly());
}

}  // namespace
}  // namespace kzr::PDF
