// The bounded walk up "Parent" links that pages and form fields share.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SDF/Dict.h"
#include "SDF/Indirect.h"
#include "SDF/Name.h"
#include "SDF/Number.h"
#include "SDF/ParentWalk.h"
#include "SDF/SDFDoc.h"

namespace kzr::SDF {
namespace {

// A chain of n dictionaries, node i pointing at node i + 1 through "Parent";
// the last links to node `loop_to` (a loop) or, with -1, to nothing.
struct Chain {
    SDFDoc doc;
    std::vector<Indirect*> nodes;

    Chain(int n, int loop_to) {
        for (int i = 0; i < n; ++i) nodes.push_back(SDFDoc::CreateIndirectDict(doc));
        for (int i = 0; i + 1 < n; ++i) nodes[i]->Put(Name("Parent"), nodes[i + 1]);
        if (loop_to >= 0) nodes.back()->Put(Name("Parent"), nodes[loop_to]);
        for (int i = 0; i < n; ++i) nodes[i]->Put(Name("Id"), new Number(i));
    }

    // The ids of the nodes a walk visits, and how it ended.
    std::vector<int> Walk(UInt32 max_nodes, ParentWalkEnd& end, int stop_at = -1) {
        std::vector<int> ids;
        end = WalkParents(nodes.front(), max_nodes, [&](Obj* node) {
            ids.push_back(static_cast<int>(node->FindObj(Name("Id"))->GetNumber()));
            return ids.back() != stop_at;
        });
        return ids;
    }
};

std::vector<int> Ids(int from, int to) {
    std::vector<int> out;
    for (int i = from; i < to; ++i) out.push_back(i);
    return out;
}

TEST(ParentWalk, EndsAndSaysHow) {
    struct Case {
        const char* what;
        int nodes;
        int loop_to;
        UInt32 max_nodes;
        int stop_at;
        std::vector<int> visited;
        ParentWalkEnd end;
    };
    const Case cases[] = {
        {"a chain to its root", 4, -1, 10, -1, Ids(0, 4), ParentWalkEnd::kNoParent},
        {"a chain exactly as long as the bound", 4, -1, 4, -1, Ids(0, 4), ParentWalkEnd::kNoParent},
        {"the visitor stops it", 4, -1, 10, 1, Ids(0, 2), ParentWalkEnd::kStopped},
        {"a node that is its own parent", 1, 0, 10, -1, Ids(0, 1), ParentWalkEnd::kLoop},
        {"a loop back to the start", 3, 0, 10, -1, Ids(0, 3), ParentWalkEnd::kLoop},
        {"a loop further up", 5, 2, 10, -1, Ids(0, 5), ParentWalkEnd::kLoop},
        {"a chain longer than the bound", 300, -1, 256, -1, Ids(0, 256), ParentWalkEnd::kTooDeep},
        {"a loop longer than the bound", 300, 0, 256, -1, Ids(0, 256), ParentWalkEnd::kTooDeep},
    };
    for (const Case& c : cases) {
        Chain chain(c.nodes, c.loop_to);
        ParentWalkEnd end;
        EXPECT_EQ(chain.Walk(c.max_nodes, end, c.stop_at), c.visited) << c.what;
        EXPECT_EQ(end, c.end) << c.what;
    }
}

TEST(ParentWalk, EndsAtAParentThatIsNoDictionary) {
    for (Obj* parent : {static_cast<Obj*>(new Number(3)), static_cast<Obj*>(new Name("Pages"))}) {
        Chain chain(2, -1);
        chain.nodes[1]->Put(Name("Parent"), parent);
        ParentWalkEnd end;
        EXPECT_EQ(chain.Walk(10, end), Ids(0, 2));
        EXPECT_EQ(end, ParentWalkEnd::kNotDict);
        // Nor does a walk enter a first node that is none.
        int visits = 0;
        auto count = [&](Obj*) { return ++visits != 0; };
        EXPECT_EQ(WalkParents(chain.nodes[1]->FindObj(Name("Parent")), 10, count), ParentWalkEnd::kNotDict);
        EXPECT_EQ(WalkParents(nullptr, 10, count), ParentWalkEnd::kNotDict);
        EXPECT_EQ(visits, 0);
    }
}

}  // namespace
}  // namespace kzr::SDF
