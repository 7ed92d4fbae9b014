// The zorvane program as a person at a terminal meets it: help, mistakes and their exit codes,
// the listings, and where the working notes go.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace zv {
namespace {

// What one run of the program left behind. The code stays -1 unless the program exited by itself,
// so a crash never equals an expected exit code.
struct Ran {
    int code = -1;
    std::string out, err;
};

// Each test gets its own temporary folder, which holds the program's data folder and the captured
// output. Runs within one test share that data, so a later command sees what an earlier one saved.
class Cli : public ::testing::Test {
  protected:
    // Builds one shell command, waits for it to finish and reads both captured streams back from
    // files. The files are overwritten by the next run, so the texts are copied into the result.
    Ran Run(const std::vector<std::string>& args) {
        std::string line =
            std::string("'") + ZV_PROGRAM + "' --data-dir '" + (dir_ / "data").string() + "'";
        // Single quotes keep spaces and shell characters in an argument as they are, so an
        // argument must not hold a single quote itself.
        for (const std::string& a : args)
            line += " '" + a + "'";
        line += " >'" + (dir_ / "out").string() + "' 2>'" + (dir_ / "err").string() + "'";
        const int status = std::system(line.c_str());
        Ran r;
        // system returns a wait status, not the exit code. The code can be taken from it only when
        // the program ended normally.
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = testing::ReadText(dir_ / "out");
        r.err = testing::ReadText(dir_ / "err");
        return r;
    }
    std::string Song(const char* name) const {
        return (testing::SourceDir() / "assets" / "songs" / name).string();
    }
    testing::TempDir dir_;
};

TEST_F(Cli, MistakesAreNamedWithTheirExitCode) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // program reads it.
    std::ofstream(dir_ / "bad.json") << "{not json";
    const std::string song = Song("frere_jacques.mid");
    const std::string missing = (dir_ / "missing.mid").string();
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    // Mistakes in the command line exit with 2, and a song file that is not there exits with 1. A
    // missing or malformed --config file counts as a command line mistake and gives 2. Messages
    // are matched in part, so "--level must be below" holds whatever the number of levels is.
    const std::vector<Case> cases = {
        {{"x"}, 2, "unknown command 'x'"},
        {{"help", "nope"}, 2, "unknown command 'nope'"},
        {{"--bogus"}, 2, "unknown option --bogus"},
        {{"inspect", missing}, 1, missing + ": no such file"},
        {{"layout", missing}, 1, missing + ": no such file"},
        {{"play", missing, "--headless", "--json"}, 1, missing + ": no such file"},
        {{"render", missing, (dir_ / "o.wav").string()}, 1, missing + ": no such file"},
        {{"play", "--level", "-1", "--headless", "--json"},
         2,
         "--level must be a whole number, 0 or more"},
        {{"play", "--level", "999", "--headless", "--json"}, 2, "--level must be below"},
        {{"play", song, "--tracks", "7", "--headless", "--json"}, 2, "the song has no track 7"},
        {{"layout", song, "--tracks", "0,9"}, 2, "the song has no track 9"},
        {{"play", "--level", "0", "--headless", "--frames", "10"},
         2,
         "--frames and --headless do not go together"},
        {{"--headless", "--frames", "10"}, 2, "--frames and --headless do not go together"},
        {{"--config", (dir_ / "none.json").string(), "songs"}, 2, "none.json: no such file"},
        {{"--config", (dir_ / "bad.json").string(), "songs"}, 2, "is not a JSON object"},
        {{"play", song, "--speed", "0", "--headless", "--json"},
         2,
         "--speed must be above 0 and at most 16"},
        {{"layout", song, "--speed", "17"}, 2, "--speed must be above 0 and at most 16"},
        {{"render", song, (dir_ / "o.wav").string(), "--speed", "-1"},
         2,
         "--speed must be above 0 and at most 16"},
    };
    for (const Case& c : cases) {
        const Ran r = Run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.front() << " " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.message << " in: " << r.err;
        // Nothing may reach standard output on a mistake, not even with --json, so a script
        // reading it never gets half an answer.
        EXPECT_EQ(r.out, "") << c.message;
    }
}

TEST_F(Cli, EveryCommandHasItsHelpWithinEightyColumns) {
    const Ran all = Run({"--help"});
    EXPECT_EQ(all.code, 0);
    for (const char* command :
         {"help", "version", "songs", "inspect", "render", "layout", "play", "catalogue"}) {
        // The two spaces before and the one after match the command as an entry in the list, not
        // as a word within some description.
        EXPECT_NE(all.out.find(std::string("  ") + command + " "), std::string::npos) << command;
        const Ran a = Run({"help", command});
        const Ran b = Run({command, "--help"});
        EXPECT_EQ(a.code, 0) << command;
        EXPECT_EQ(a.out, b.out) << command;
        // Searching backwards from position 0 can only match at the very start, so this tests that
        // the help begins with the usage line.
        EXPECT_EQ(a.out.rfind(std::string("usage: zorvane ") + command, 0), 0u) << a.out;
    }
    // The general help and the longest-lived example, the help of play, are split into lines and
    // measured without their line ends.
    for (const std::string& text : {all.out, Run({"help", "play"}).out}) {
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            EXPECT_LE(line.size(), 80u) << line;
    }
    EXPECT_NE(Run({"help", "play"}).out.find("--tracks 0,1"), std::string::npos);
}

TEST_F(Cli, InspectListsTheTracksAndLayoutSumsUp) {
    const Ran inspect = Run({"inspect", Song("frere_jacques.mid")});
    EXPECT_EQ(inspect.code, 0) << inspect.err;
    EXPECT_NE(inspect.out.find("track 0"), std::string::npos) << inspect.out;
    EXPECT_NE(inspect.out.find("channel 1"), std::string::npos) << inspect.out;
    EXPECT_NE(inspect.out.find(" notes\n"), std::string::npos) << inspect.out;
    const Ran layout = Run({"layout", Song("frere_jacques.mid")});
    EXPECT_EQ(layout.code, 0) << layout.err;
    EXPECT_NE(layout.out.find(" tiles ("), std::string::npos) << layout.out;
    // Without --json the layout is a summary of at most four lines, not a list of tiles.
    EXPECT_LT(std::count(layout.out.begin(), layout.out.end(), '\n'), 5);
    const Ran json = Run({"layout", Song("frere_jacques.mid"), "--json"});
    EXPECT_TRUE(nlohmann::json::accept(json.out));
}

TEST_F(Cli, SongsListTheCatalogueWithThePlayersResults) {
    const Ran before = Run({"songs", "--json"});
    // An ASSERT, because parsing the output of a failed run would throw and hide the program's own
    // message.
    ASSERT_EQ(before.code, 0) << before.err;
    const nlohmann::json songs = nlohmann::json::parse(before.out);
    ASSERT_GT(songs.size(), 10u);
    for (const char* key : {"number", "name", "artist", "difficulty", "mode", "seconds", "price",
                            "stars", "bestScore"})
        EXPECT_TRUE(songs[0].contains(key)) << key;
    // The data folder is new, so no song has a result yet. This is the baseline for the comparison
    // after the run below.
    EXPECT_EQ(songs[0]["bestScore"], 0);
    const Ran table = Run({"songs"});
    EXPECT_NE(table.out.find(songs[0]["name"].get<std::string>()), std::string::npos);

    // A run's result reaches the listing; its working notes reach the log, not the terminal.
    const Ran played = Run({"play", "--level", "0", "--autopilot", "--headless", "--json"});
    ASSERT_EQ(played.code, 0) << played.err;
    EXPECT_EQ(played.err.find("GET RUN"), std::string::npos) << played.err;
    EXPECT_NE(testing::ReadText(dir_ / "data" / "zorvane.log").find("GET RUN"), std::string::npos);
    // Level 0 is the first entry of the listing, so its run must show up at index 0 of a fresh
    // listing read from the same data folder.
    const nlohmann::json after = nlohmann::json::parse(Run({"songs", "--json"}).out);
    EXPECT_GT(after[0]["bestScore"].get<int>(), 0);
    EXPECT_GT(after[0]["stars"].get<int>(), 0);

    // The same note that stayed out of the terminal above goes to standard error once --verbose is
    // given.
    const Ran verbose = Run({"--verbose", "songs"});
    EXPECT_NE(verbose.err.find("GET RUN"), std::string::npos) << verbose.err;
}

}  // namespace
}  // namespace zv
