// Name atoms, and whether optional-content dictionaries are on and visible.
#include "PageModel/ZQAtom.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PageModel/VqnStatus.h"
#include "PageModel/VqnBuffer.h"
#include "PageModel/ZQGlobal.h"
#include "PageModel/ZQObj.h"

using namespace kzr::PageModel;

namespace {

// Each test starts with a newly started engine and an empty name tree, which the exact count of
// names below depends on.
class ZQAtomTest : public ::testing::Test {
protected:
    void SetUp() override {
        zqdTerm();
        ASSERT_EQ(zqdInit(), 0);
    }
    void TearDown() override {
        zqdTerm();
        // An error left by one test would otherwise still be readable in the next.
        vqnClearError();
    }
};

TEST_F(ZQAtomTest, EqualNamesShareOneAtom) {
    ZQAtom* anyOn = zqAtomIntern("AnyOn");
    ASSERT_NE(anyOn, nullptr);
    EXPECT_EQ(zqAtomIntern("AnyOn"), anyOn);
    EXPECT_EQ(zqAtomFind("AnyOn"), anyOn);
    EXPECT_STREQ(zqAtomText(anyOn), "AnyOn");
    // Names are compared byte by byte, so a different ending or a different case gives another
    // atom.
    EXPECT_NE(zqAtomIntern("AnyOff"), anyOn);
    EXPECT_NE(zqAtomIntern("anyon"), anyOn);
    // Finding never adds a name, so one that was not interned gives null.
    EXPECT_EQ(zqAtomFind("AllOn"), nullptr);
    EXPECT_EQ(zqAtomIntern(nullptr), nullptr);
    EXPECT_STREQ(zqAtomText(nullptr), "<NULL>");
    EXPECT_EQ(zqAtomIntern(""), zqAtomIntern(""));

    // Enough names to need blocks of the pool beyond the first, in order.
    std::vector<ZQAtom*> atoms;
    for (int i = 0; i < 2000; ++i) atoms.push_back(zqAtomIntern(("N" + std::to_string(i)).c_str()));
    // The lookup runs after all 2000 names are in, so an atom must keep its address while the tree
    // and the pool grow. Callers may therefore compare atoms by pointer.
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(zqAtomFind(("N" + std::to_string(i)).c_str()), atoms[i]);
    const ZQAtom* previous = nullptr;
    int count = 0;
    for (VqnTreeNode* node = vqnTreeFirst(zqGetGlobal()->nameTree); node; node = vqnTreeNext(node), ++count) {
        // The cast holds only as long as the tree node is the first member of the atom.
        const auto* atom = reinterpret_cast<const ZQAtom*>(node);
        if (previous) {
            // Strictly less: a name stored twice would fail as well as one out of order. The order
            // is that of strcmp, so "N10" comes before "N2".
            EXPECT_LT(std::strcmp(previous->name, atom->name), 0);
        }
        previous = atom;
    }
    // The 4 are the names interned before the loop. The failed find and the null name added
    // nothing.
    EXPECT_EQ(count, 2000 + 4);
}

TEST_F(ZQAtomTest, NamesOf256CharactersOrMoreAreRefused) {
    const std::string longest(255, 'x');
    ZQAtom* atom = zqAtomIntern(longest.c_str());
    ASSERT_NE(atom, nullptr);
    EXPECT_EQ(std::strlen(zqAtomText(atom)), 255u);
    EXPECT_EQ(zqAtomFind(longest.c_str()), atom);

    // Cleared first, so that the error checked below can only come from the refused name.
    vqnClearError();
    const std::string tooLong = longest + "y";
    EXPECT_EQ(zqAtomIntern(tooLong.c_str()), nullptr);
    EXPECT_EQ(vqnGetError(), kVqnLimitExceeded);
    EXPECT_STREQ(vqnGetErrorMessage(), "Name too long");
    // Finding cuts the name, so it meets the atom of its first 255.
    EXPECT_EQ(zqAtomFind(tooLong.c_str()), atom);
}

// Optional-content dictionaries built in a pool of their own.
class OCTest : public ZQAtomTest {
protected:
    // The engine has to be up before names can be interned for the dictionaries. The document
    // reaches the pool through its parse context, which arrays rely on being set, as they are
    // created from the document alone.
    void SetUp() override {
        ZQAtomTest::SetUp();
        m_pool = vqnChainCreate(4096);
        ASSERT_NE(m_pool, nullptr);
        m_parse.pool = m_pool;
        m_doc.parse = &m_parse;
    }
    void TearDown() override {
        // Dictionaries and arrays are never freed one by one; they go with the pool, before the
        // engine is ended.
        vqnChainFree(m_pool, __FILE__, __LINE__);
        ZQAtomTest::TearDown();
    }
    ZQDict* Dict(const char* type) {
        ZQDict* dict = zqDictCreate(&m_doc, m_pool);
        if (type) PutName(dict, "Type", type);
        return dict;
    }
    ZQDict* Group(int state) {
        ZQDict* group = Dict("OCG");
        // A negative state leaves the "State" key out altogether, which is a different case from
        // 0, off.
        if (state >= 0) PutBool(group, "State", state);
        return group;
    }
    void PutName(ZQDict* dict, const char* key, const char* name) {
        ZQObj value;
        // The name is interned first, so the value refers to the atom's text and not to the
        // caller's string, which may be shorter-lived.
        zqDictPut(dict, m_pool, key, zqObjMakeName(&value, zqAtomText(zqAtomIntern(name))));
    }
    void PutBool(ZQDict* dict, const char* key, int on) {
        ZQObj value;
        zqDictPut(dict, m_pool, key, zqObjMakeBool(&value, on));
    }
    void PutDict(ZQDict* dict, const char* key, ZQDict* inner) {
        ZQObj value;
        zqDictPut(dict, m_pool, key, zqObjMakeDict(&value, inner));
    }
    void PutInt(ZQDict* dict, const char* key, int number) {
        ZQObj value;
        zqDictPut(dict, m_pool, key, zqObjMakeInt(&value, number));
    }
    ZQArray* Array(std::initializer_list<ZQObj> items) {
        ZQArray* array = zqArrayCreate(&m_doc, 0);
        for (const ZQObj& item : items) zqArrayAppend(array, &item);
        return array;
    }
    static ZQObj Of(ZQDict* dict) {
        ZQObj value;
        zqObjMakeDict(&value, dict);
        return value;
    }
    static ZQObj Number(int n) {
        ZQObj value;
        zqObjMakeInt(&value, n);
        return value;
    }
    ZQDict* Membership(ZQArray* members, const char* policy) {
        ZQDict* dict = Dict("OCMD");
        ZQObj value;
        zqDictPut(dict, m_pool, "OCGs", zqObjMakeArray(&value, members));
        // Without a policy the "P" key is left out, so the default applies.
        if (policy) PutName(dict, "P", policy);
        return dict;
    }

    VqnChainBlock* m_pool = nullptr;
    ZQParseContext m_parse{};
    ZQDoc m_doc{};
};

TEST_F(OCTest, GroupsByStateAndMembershipByPolicy) {
    ZQDict* on = Group(1);
    ZQDict* off = Group(0);
    ZQArray* mixed = Array({Of(on), Of(off)});
    ZQArray* noDicts = Array({Number(1), Number(2)});
    // The number in front must be passed over and not counted as a member that is on or off.
    ZQArray* onlyOff = Array({Number(7), Of(off)});
    ZQDict* singleOff = Dict("OCMD");
    PutDict(singleOff, "OCGs", off);
    PutName(singleOff, "P", "AllOff");
    ZQDict* numberMembers = Dict("OCMD");
    PutInt(numberMembers, "OCGs", 3);
    ZQDict* other = Dict("Foo");
    // "State" is 0 here, but the type is not a group, so the key must be ignored and the
    // dictionary counts as on.
    PutBool(other, "State", 0);

    struct Case {
        const char* what;
        ZQDict* dict;
        bool on;
    };
    // A missing policy acts as AnyOn, but an unknown one gives off even though one member is on.
    // With no dictionaries among the members, the All policies hold because nothing contradicts
    // them, while AnyOn finds nothing that is on.
    const Case cases[] = {
        {"no dictionary", nullptr, true},
        {"no type", Dict(nullptr), true},
        {"another type", other, true},
        {"group without state", Group(-1), true},
        {"group on", on, true},
        {"group off", off, false},
        {"mixed, AnyOn", Membership(mixed, "AnyOn"), true},
        {"mixed, no policy", Membership(mixed, nullptr), true},
        {"mixed, AllOn", Membership(mixed, "AllOn"), false},
        {"mixed, AnyOff", Membership(mixed, "AnyOff"), true},
        {"mixed, AllOff", Membership(mixed, "AllOff"), false},
        {"mixed, misspelt", Membership(mixed, "AnyOnn"), false},
        {"no member dictionaries, AnyOn", Membership(noDicts, "AnyOn"), false},
        {"no member dictionaries, AllOn", Membership(noDicts, "AllOn"), true},
        {"no member dictionaries, AllOff", Membership(noDicts, "AllOff"), true},
        {"non-dictionaries skipped, AnyOff", Membership(onlyOff, "AnyOff"), true},
        {"one member, AllOff", singleOff, true},
        {"members neither array nor dictionary", numberMembers, false},
        {"no members", Dict("OCMD"), false},
    };
    for (const Case& c : cases) EXPECT_EQ(zqOCIsOn(c.dict), c.on) << c.what;
}

// Parents are walked without recursion; a chain that comes back to itself
// ends where it does, and no dictionary loses its "Parent".
TEST_F(OCTest, VisibilityWalksParentsThroughLoopsAndChangesNothing) {
    ZQDict* self = Group(1);
    PutDict(self, "Parent", self);
    EXPECT_TRUE(zqOCIsVisible(self));
    EXPECT_EQ(zqObjGetDict(zqDictGetObj(self, "Parent", kZQDict)), self);
    // Type, State and Parent: the walk added no mark of its own and removed nothing.
    EXPECT_EQ(self->count, 3);
    ZQDict* selfOff = Group(0);
    PutDict(selfOff, "Parent", selfOff);
    EXPECT_FALSE(zqOCIsVisible(selfOff));

    // Loops of 2 to 5 groups, each tried with no group off (-1) and then with every single one off
    // in turn.
    for (int length = 2; length <= 5; ++length) {
        for (int hidden = -1; hidden < length; ++hidden) {
            SCOPED_TRACE(std::to_string(length) + " in the loop, off at " + std::to_string(hidden));
            std::vector<ZQDict*> loop;
            for (int i = 0; i < length; ++i) loop.push_back(Group(i == hidden ? 0 : 1));
            // The remainder closes the loop: with length 3 the parents run 0, 1, 2 and back to 0.
            for (int i = 0; i < length; ++i) PutDict(loop[i], "Parent", loop[(i + 1) % length]);
            // Entered from a dictionary before the loop, too.
            ZQDict* entry = Group(1);
            // Entering in the middle means the walk never returns to its starting point, so
            // comparing with the start alone would not end it. With length 5 it goes entry, 2, 3,
            // 4, 0, 1 and meets 2 again.
            PutDict(entry, "Parent", loop[length / 2]);
            EXPECT_EQ(zqOCIsVisible(loop[0]), hidden < 0);
            EXPECT_EQ(zqOCIsVisible(entry), hidden < 0);
            for (int i = 0; i < length; ++i)
                EXPECT_EQ(zqObjGetDict(zqDictGetObj(loop[i], "Parent", kZQDict)), loop[(i + 1) % length]);
        }
    }

    // A long chain, hidden only by the dictionary at its top.
    ZQDict* top = Membership(Array({Of(Group(0))}), "AllOn");
    ZQDict* child = top;
    // 20000 parents deep, a walk that used one stack frame for each level could run out of stack.
    for (int i = 0; i < 20000; ++i) {
        ZQDict* next = Group(1);
        PutDict(next, "Parent", child);
        child = next;
    }
    EXPECT_FALSE(zqOCIsVisible(child));
    // This replaces the policy in the same dictionary. The member that is off now satisfies
    // AnyOff, and the changed answer shows that the earlier result was not kept.
    PutName(top, "P", "AnyOff");
    EXPECT_TRUE(zqOCIsVisible(child));
    EXPECT_TRUE(zqOCIsVisible(nullptr));
}

// It stands outside the fixture, as the engine must be down here. Each call then has to return
// null instead of reaching for a name tree that does not exist.
TEST(ZQAtomNoRecordTest, NothingWithoutTheEngine) {
    zqdTerm();
    EXPECT_EQ(zqAtomIntern("AnyOn"), nullptr);
    EXPECT_EQ(zqAtomFind("AnyOn"), nullptr);
    EXPECT_EQ(zqAtomTreeCreate(), nullptr);
}

}  // namespace
