// What the service prints of clients' text: names and paths reach logs and terminals.
#include <gtest/gtest.h>

#include "server/requests.h"

namespace zv::server {
namespace {

TEST(Printable, EscapesWhatCouldSteerATerminalOrBreakALine) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"plain name", "plain name"},
        {"two\nlines\r", "two\\x0alines\\x0d"},
        {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07"},
        {"back\\slash", "back\\\\slash"},
        {"Fr\xc3\xa8re \xe2\x99\xab \xf0\x9f\x8e\xb5",
         "Fr\xc3\xa8re \xe2\x99\xab \xf0\x9f\x8e\xb5"},
        {"\xff\xfe", "\\xff\\xfe"},
        {"\xc3(", "\\xc3("},                  // a lead byte without its continuation
        {"\xc0\xaf", "\\xc0\\xaf"},           // overlong '/'
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},  // a surrogate
        {"\xc2\x9b", "\\xc2\\x9b"},           // C1 control sequence introducer
        {"\x7f", "\\x7f"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Printable(c.in), c.out) << c.out;
}

}  // namespace
}  // namespace zv::server
