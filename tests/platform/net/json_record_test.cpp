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
    EXPECT_EQ(Write(r),
              R"({"name":"def","count":3,"speed":1.5,"on":true,"kind":7,"tracks":[0,2],"inner":{"x":1}})");
}

TEST(JsonRecord, ReadIgnoresUnknownMembersAndKeepsDefaultsForMissingOnes) {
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
        EXPECT_STREQ(e.what(), "member 'inner.x': expected an integer, got string");
    }
    EXPECT_THROW(Read<Rec>("{not json"), Error);
    EXPECT_THROW(Read<Rec>("[1]"), Error);
}

}  // namespace
}  // namespace zv::json
