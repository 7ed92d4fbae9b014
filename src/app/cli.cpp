/*
 * Prints the help and makes the checks that commands share. The help is built from option lists
 * and the table from Commands, laid out in two columns by PrintWrapped on top of Wrap. The checks
 * report bad input by throwing, std::invalid_argument for an option's value and std::runtime_error
 * for a file, with a message worded for the user. FindCommand and LoadCatalogue answer null and
 * false instead.
 */
#include "app/cli.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "core/level_group.h"
#include "platform/engine/engine.h"
#include "platform/engine/regular_file.h"
#include "platform/midi/reader.h"
#include "platform/midi/song.h"

namespace zv::app {

namespace {

void PrintWrapped(const std::string& lead, const std::string& text, size_t indent) {
    std::string line = lead;
    // At least one space must remain between the columns: '  --screenshot FILE.png' is 23 long, so
    // with indent 24 it shares its line, while a lead of 24 gets a line to itself.
    if (line.size() + 1 > indent) {
        std::printf("%s\n", line.c_str());
        line.clear();
    }
    line.resize(indent, ' ');
    std::printf("%s%s\n", line.c_str(), Wrap(text, indent, kHelpWidth).c_str());
}

}  // namespace

const Command* FindCommand(const std::string& name) {
    for (const Command& c : Commands())
        if (name == c.name)
            return &c;
    return nullptr;
}

void PrintHelp() {
    std::printf(
        "Zorvane %s: a rhythm runner. Songs are MIDI files; their notes become the\n"
        "track.\n\n",
        ZORVANE_VERSION);
    std::printf(
        "usage: zorvane [--data-dir DIR] [--config FILE] [--verbose] [COMMAND ...]\n"
        "       zorvane [--demo] [--frames N] [--screenshot FILE.png] [--size WxH]\n\n"
        "With no command the game opens its window.\n\n"
        "options:\n");
    const std::vector<CommandOption> global = {
        {"--help",
         "this text; 'zorvane help COMMAND' or 'zorvane COMMAND --help' for one "
         "command"},
        {"--version", "the version"},
        {"--data-dir DIR",
         "keep the profile, levels and logs in DIR (default "
         "$XDG_DATA_HOME/zorvane, else ~/.local/share/zorvane)"},
        {"--config FILE",
         "deployment settings (addresses, links, keys, the SoundFont) from FILE instead of "
         "settings.json in the data folder"},
        {"--verbose",
         "also print the working notes on the terminal (they always go to "
         "zorvane.log in the data folder)"},
        {"--demo", "show the look of a run (a demo track) instead of the game"},
        {"--frames N", "run N frames in the window, then quit"},
        {"--screenshot FILE.png",
         "write the last frame as PNG (after 60 frames unless "
         "--frames)"},
        {"--size WxH", "window size in screen points (default 1280x720)"},
    };
    for (const CommandOption& o : global)
        PrintWrapped(std::string("  ") + o.name, o.about, 24);
    std::printf("\ncommands:\n");
    for (const Command& c : Commands())
        PrintWrapped(std::string("  ") + c.name, c.summary, 14);
}

void PrintCommandHelp(const Command& c) {
    // 15 is the width of 'usage: zorvane ', so the later lines of a long usage align under the
    // first.
    std::printf("usage: zorvane %s\n\n", Wrap(c.usage, 15, kHelpWidth).c_str());
    std::printf("%s\n", Wrap(c.summary, 0, kHelpWidth).c_str());
    if (c.options.empty())
        return;
    std::printf("\noptions:\n");
    for (const CommandOption& o : c.options)
        PrintWrapped(std::string("  ") + o.name, o.about, 24);
}

std::optional<double> ReadSpeed(Args& args) {
    const std::optional<double> s = args.Number("--speed");
    // Written as a negated range so that NaN, which stod accepts, is refused too: it fails both
    // comparisons. The 16 in the message is spelt out and must follow kMaxSpeed.
    if (s && !(*s > 0 && *s <= kMaxSpeed))
        throw std::invalid_argument("--speed must be above 0 and at most 16");
    return s;
}

void RequireFile(const std::string& path) {
    // The error_code overloads report a failed lookup through ec instead of throwing, so the user
    // gets the messages below, which start with the path.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        throw std::runtime_error(path + ": no such file");
    if (std::filesystem::is_directory(path, ec))
        throw std::runtime_error(path + " is a folder, not a file");
}

std::vector<uint8_t> ReadNamedFile(const std::string& path) {
    // Goes first so that a missing path or a folder gets RequireFile's wording.
    RequireFile(path);
    // Only a regular file within the MIDI reader's limit: /dev/zero or a FIFO would fill
    // memory or hang before the reader could refuse it.
    FileText file = ReadRegularFile(path, midi::ReadOptions{}.maxBytes);
    if (!file.bytes)
        throw std::runtime_error(
            file.problem == FileProblem::Unreadable ? file.error + " (permission?)" : file.error);
    return {file.bytes->begin(), file.bytes->end()};
}

void CheckTracks(const midi::Song& song, const std::vector<int>& tracks) {
    for (int t : tracks) {
        // Tracks count from 0: with a trackCount of 3, track 2 is the last valid one and 3 is
        // refused. Negative numbers are not tested here; IntList lets none through.
        if (t >= song.trackCount) {
            const std::string have = song.trackCount == 1
                                         ? "only track 0"
                                         : "tracks 0 to " + std::to_string(song.trackCount - 1);
            throw std::invalid_argument("--tracks: the song has no track " + std::to_string(t) +
                                        ", it has " + have + " ('zorvane inspect' lists them)");
        }
    }
}

bool LoadCatalogue(Engine& engine) {
    Task<bool> load = LevelGroupController::LoadLevelGroupAsync();
    engine.RunUntil([&] { return load.IsDone(); }, 600);
    // The order matters: Result is read only once the load is known to be done and not faulted;
    // otherwise the answer is false.
    return load.IsDone() && !load.IsFaulted() && load.Result();
}

std::string ModeName(int mode) {
    // The position in the list is the mode's number, so the order must not change: 1 gives
    // PIANO_TILES, 8 gives ZIG_ZAG, and 9 or -1 comes back as digits.
    static const char* names[] = {"DEFAULT", "PIANO_TILES", "VR_MODE",    "BLOCKS", "PLATFORMER",
                                  "RAILS",   "STAR_TRAIL",  "REAL_MUSIC", "ZIG_ZAG"};
    return mode >= 0 && mode < int(std::size(names)) ? names[mode] : std::to_string(mode);
}

}  // namespace zv::app
