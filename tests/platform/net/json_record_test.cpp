/*
 * Checks that plain structs turn into JSON text and back through a single Fields template in each.
 * Fields hands the members with their names to a visitor, so the same list serves writing and
 * reading, and its order is the order of the output. The defaults in the structs show which
 * members a read has left alone.
 */
#include "platform/net/json_record.h"

#include <gtest/gtest.h>

namespace zv::json {
namespace {

enum class Kind { A = 0, B = 7 };

struct Inner {
    int x = 1;
    template <class V>
    void Fields(V& v) {
        v("x", x);
    }
};

struct Rec {
    std::string name = "def";
    int count = 3;
    double speed = 1.5;
    bool on = true;
    Kind kind = Kind::A;
    std::vector<int> tracks;
    Inner inner;
    // While empty, it is left out of the text altogether instead of being written as null.
    std::optional<std::string> maybe;
    template <class V>
    void Fields(V& v) {
        v("name", name);
        v("count", count);
        v("speed", speed);
        v("on", on);
        v("kind", kind);
        v("tracks", tracks);
        v("inner", inner);
        v("maybe", maybe);
    }
};

TEST(JsonRecord, WritesInDeclarationOrderWithEnumsAsIntegersAndNoNulls) {
    Rec r;
    r.kind = Kind::B;
    r.tracks = {0, 2};
    EXPECT_EQ(
        Write(r),
        R"({"name":"def","count":3,"speed":1.5,"on":true,"kind":7,"tracks":[0,2],"inner":{"x":1}})");
}

TEST(JsonRecord, ReadIgnoresUnknownMembersAndKeepsDefaultsForMissingOnes) {
    // The empty "inner" object is valid and leaves x at 1; the unknown member is skipped with
    // everything nested in it.
    Rec r = Read<Rec>(R"({"count":9,"unknown":{"deep":[1,2]},"inner":{},"kind":7,"maybe":"m"})");
    EXPECT_EQ(r.name, "def");
    EXPECT_EQ(r.count, 9);
    EXPECT_EQ(r.kind, Kind::B);
    EXPECT_EQ(r.inner.x, 1);
    EXPECT_EQ(r.maybe, "m");
}

TEST(JsonRecord, WrongTypesAndBadTextNameTheProblem) {
    try {
        Read<Rec>(R"({"inner":{"x":"one"}})");
        FAIL();
    } catch (const Error& e) {
        // The path in the message is built from the nested names, "inner" and then "x".
        EXPECT_STREQ(e.what(), "member 'inner.x': expected an integer, got string");
    }
    // Broken syntax and a well-formed array in place of an object end in the same exception type.
    EXPECT_THROW(Read<Rec>("{not json"), Error);
    EXPECT_THROW(Read<Rec>("[1]"), Error);
}

struct Keyed {
    std::map<Kind, bool> claimed;
    std::set<std::string> seen;
    template <class V>
    void Fields(V& v) {
        v("claimed", claimed);
        v("seen", seen);
    }
};

TEST(JsonRecord, EnumKeyedMapsUseTheNumberAsKeyAndSetsAreArrays) {
    Keyed k;
    // Both are filled out of order; the sorted containers put 0 before 7 and "a" before "b" in the
    // text.
    k.claimed = {{Kind::B, true}, {Kind::A, false}};
    k.seen = {"b", "a"};
    std::string text = Write(k);
    EXPECT_EQ(text, R"({"claimed":{"0":false,"7":true},"seen":["a","b"]})");
    Keyed back = Read<Keyed>(text);
    EXPECT_EQ(back.claimed, k.claimed);
    EXPECT_EQ(back.seen, k.seen);
    EXPECT_THROW(Read<Keyed>(R"({"claimed":{"seven":true}})"), Error);
}

}  // namespace
}  // namespace zv::json

namespace zv::json {
namespace {

struct Speeds {
    // Widened to double this is about 0.85000002, so the writer has to pick the shortest text for
    // a float to get 0.85.
    float speed = 0.85f;
    double exact = 0.1;
    template <class V>
    void Fields(V& v) {
        v("speed", speed);
        v("exact", exact);
    }
};

TEST(JsonRecord, FloatsAreWrittenAsTheirShortestText) {
    EXPECT_EQ(Write(Speeds{}), R"({"speed":0.85,"exact":0.1})");
    EXPECT_EQ(Read<Speeds>(Write(Speeds{})).speed, 0.85f);
}

}  // namespace
}  // namespace zv::json
