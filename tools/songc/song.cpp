/*
 * Turns a song's text into a Song whose notes have absolute ticks, and converts durations, pitches
 * and ticks along the way. Parser works in passes: it applies headers at once and stores track and
 * phrase bodies as tokens, then turns each track's tokens into a tree of items and walks that tree
 * with a running position. Phrases are parsed when a track first reaches them and then reused.
 * Headers have to be complete before the walk, because bar lines are checked against the time
 * signature and pickup. Tempo changes from all tracks go into one song-wide list, which is sorted
 * at the end. Any error throws SongError with its position.
 */
#include "song.h"

#include "core/enums.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace zv::songc {

namespace {

// ---- small text helpers ----

std::string_view Trim(std::string_view s) {
    // '\r' counts as blank so that files with CRLF line ends parse the same; '\n' has already been
    // cut off by the line splitter.
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string_view::npos)
        return {};
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// The whole text must be a number: "12x", "+3", an empty string and a value too big for int all
// give nullopt, while "-1" is accepted.
std::optional<int> ToInt(std::string_view s) {
    int v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || s.empty())
        return std::nullopt;
    return v;
}

// Same whole-text rule as ToInt. from_chars ignores the locale, so the decimal sign is a point on
// every system.
std::optional<double> ToDouble(std::string_view s) {
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size() || s.empty())
        return std::nullopt;
    return v;
}

// A '#' that starts a word starts a comment; inside a word it is a sharp.
std::string_view StripComment(std::string_view line) {
    // "C#4/8 # intro" is cut to "C#4/8 ". Only the tail goes, so columns counted in the result
    // still fit the source line.
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t'))
            return line.substr(0, i);
    }
    return line;
}

// ---- the parsed form of a body, before it is laid out in time ----

struct Item {
    // The kind decides which of the fields below have a meaning. Line and column are kept because
    // some errors, such as a bar line off the beat, only show during layout.
    enum Kind { kNotes, kRest, kBar, kGroup, kRef, kSet } kind = kNotes;
    int line = 0;
    int column = 0;
    // Runs parallel to isDrum; AddKey pushes to both, so index k means the same key in each.
    std::vector<int> keys;       // kNotes
    std::vector<bool> isDrum;    // kNotes: drum names are not transposed
    int64_t duration = 0;        // kNotes, kRest; 0 = keep the current one
    std::vector<Item> children;  // kGroup
    int count = 1;               // kGroup
    std::string name;            // kRef: phrase; kSet: setting
    double value = 0;            // kSet
};

// One word with its suffix still attached, such as "C4/8", "]/4" or ")x2". The text is never
// empty, so its first character can be read unchecked. Columns count from 1.
struct Token {
    std::string text;
    int line;
    int column;
};

// A track or phrase with its body as raw tokens. For a track, the settings wait in the TrackDef
// until LayOut adds the notes and moves it into the song.
struct Section {
    bool isTrack = false;
    std::string name;
    int line = 0;
    std::vector<Token> tokens;
    TrackDef track;  // isTrack only
};

// These end the word before them and stand alone, so "[C4" is two tokens. ']' and ')' are left out
// because a suffix may follow them.
bool IsSingle(char c) {
    return c == '[' || c == '(' || c == '|';
}
// '\r' is included because body lines arrive here untrimmed.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// Appends to out, so a body can run over many lines. "(C4/8 [E4 G4]/4)x2" gives "(", "C4/8", "[",
// "E4", "G4", "]/4" and ")x2".
void Tokenize(std::string_view line, int lineNo, std::vector<Token>& out) {
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (IsSpace(c)) {
            ++i;
            continue;
        }
        size_t start = i;
        if (IsSingle(c)) {
            ++i;
        } else {
            ++i;  // ']' and ')' carry their suffix (duration, repeat count)
            // The first character was taken unconditionally above; tested here, a leading ']' or
            // ')' would stop the loop without any progress.
            while (i < line.size() && !IsSpace(line[i]) && !IsSingle(line[i]) && line[i] != ']' &&
                   line[i] != ')')
                ++i;
        }
        out.push_back({std::string(line.substr(start, i - start)), lineNo, int(start) + 1});
    }
}

// Maps drum words to the key numbers of the General MIDI percussion set. The words start in lower
// case, so they can't clash with pitches, which start with A to G.
const std::map<std::string_view, int>& DrumNames() {
    static const std::map<std::string_view, int> names = {
        {"kick", 36},   {"kick2", 35},  {"rim", 37},   {"snare", 38},  {"clap", 39},
        {"snare2", 40}, {"ftom", 41},   {"hat", 42},   {"tom3", 45},   {"phat", 44},
        {"ohat", 46},   {"tom2", 47},   {"crash", 49}, {"tom1", 50},   {"ride", 51},
        {"china", 52},  {"bell", 53},   {"tamb", 54},  {"splash", 55}, {"cowbell", 56},
        {"crash2", 57}, {"shaker", 70}, {"clave", 75}, {"wood", 76},   {"triangle", 81},
    };
    return names;
}

// Matched exactly, case included. The error text in Header repeats this list, so a new genre has
// to be added in both places.
const std::set<std::string_view> kGenres = {"Classical", "Game",           "Pop",
                                            "Edm",       "MovieAndSeries", "Retro"};
// A value's name exactly as the game's table stores it.
template <class E>
bool IsStoredName(std::string_view value) {
    // Converting to the enum and back accepts only the spelling NameOf gives, whatever else the
    // lookup may take.
    auto v = EnumFromName<E>(value);
    return v && NameOf(*v) == value;
}

// Gives the number of sharps, with flats as negative numbers. "Bb" is -2 and "F#m" is 3, the same
// signature as "A".
std::optional<KeySignature> ParseKey(std::string_view s) {
    static const std::map<std::string_view, int> major = {
        {"Cb", -7}, {"Gb", -6}, {"Db", -5}, {"Ab", -4}, {"Eb", -3}, {"Bb", -2}, {"F", -1}, {"C", 0},
        {"G", 1},   {"D", 2},   {"A", 3},   {"E", 4},   {"B", 5},   {"F#", 6},  {"C#", 7}};
    static const std::map<std::string_view, int> minor = {
        {"Ab", -7}, {"Eb", -6}, {"Bb", -5}, {"F", -4}, {"C", -3}, {"G", -2}, {"D", -1}, {"A", 0},
        {"E", 1},   {"B", 2},   {"F#", 3},  {"C#", 4}, {"G#", 5}, {"D#", 6}, {"A#", 7}};
    // The size test sends a lone "m" to the major table, where it is not found.
    if (s.size() > 1 && s.back() == 'm') {
        auto it = minor.find(s.substr(0, s.size() - 1));
        if (it == minor.end())
            return std::nullopt;
        return KeySignature{it->second, true};
    }
    auto it = major.find(s);
    if (it == major.end())
        return std::nullopt;
    return KeySignature{it->second, false};
}

// The singular is used for exactly one quarter; half of one prints as "0.5 quarters".
std::string DescribeTicks(int64_t ticks) {
    std::ostringstream o;
    o << ticks << " ticks (" << double(ticks) / kTicksPerQuarter << " quarter"
      << (ticks == kTicksPerQuarter ? "" : "s") << ")";
    return o.str();
}

// Good for one Run, which moves the song out. It keeps views of the text and source name, so both
// must outlive it.
class Parser {
  public:
    Parser(std::string_view text, std::string_view source) : text_(text), source_(source) {}

    // The order matters: layout needs checked headers, and tempos and channels can be judged only
    // once all tracks are laid out.
    Song Run() {
        ReadSections();
        CheckHeaders();
        if (tracks_.empty())
            Fail(lastLine_, 1, "the song has no tracks ('track NAME channel=N')");
        // Tracks enter the song in source order, which makes the first one in the text the melody.
        for (Section* s : tracks_)
            LayOut(*s);
        FinishTempos();
        CheckChannels();
        // The song is a member, so without the move it would be copied.
        return std::move(song_);
    }

  private:
    // Adds the chain of phrases being expanded, innermost first: if 'a' uses 'b', an error in 'b'
    // names 'b' and then 'a', each with the line of its use.
    [[noreturn]] void Fail(int line, int column, const std::string& message) const {
        std::string m = message;
        for (auto it = refStack_.rbegin(); it != refStack_.rend(); ++it)
            m += " (in phrase '" + it->first + "' used at line " + std::to_string(it->second) + ")";
        throw SongError(std::string(source_), line, column, m);
    }

    // ---- pass 1: headers and sections ----

    void ReadSections() {
        int lineNo = 0;
        size_t pos = 0;
        // With <=, an empty text still gets one pass. The loop ends because pos moves to one past
        // the size after the last line.
        while (pos <= text_.size()) {
            size_t nl = text_.find('\n', pos);
            if (nl == std::string_view::npos)
                nl = text_.size();
            std::string_view raw = text_.substr(pos, nl - pos);
            pos = nl + 1;
            ++lineNo;
            std::string_view line = StripComment(raw);
            if (Trim(line).empty())
                continue;
            // Counts only lines with content; it places the "no tracks" error at the last of them.
            lastLine_ = lineNo;
            std::string_view t = Trim(line);
            // The bare words are matched too, so that a lone "track" gets the "needs a name" error
            // instead of being read as a header or a note.
            if (t.starts_with("track ") || t.starts_with("phrase ") || t == "track" ||
                t == "phrase") {
                StartSection(t, lineNo, int(line.find_first_not_of(" \t")) + 1);
            } else if (sections_.empty()) {
                // Headers are possible only before the first section; after it, every other line
                // belongs to the body of the latest section.
                Header(t, lineNo, int(line.find_first_not_of(" \t")) + 1);
            } else {
                // Gets the untrimmed line, so token columns count from the start of the source
                // line.
                Tokenize(line, lineNo, sections_.back().tokens);
            }
        }
    }

    void Header(std::string_view t, int line, int col) {
        // Splits at the first colon, so a title may hold more of them: "title: Act 2: Dawn" keeps
        // "Act 2: Dawn".
        size_t colon = t.find(':');
        if (colon == std::string_view::npos)
            Fail(line, col, "expected 'name: value' or a 'track' or 'phrase' line");
        std::string key(Trim(t.substr(0, colon)));
        std::string_view value = Trim(t.substr(colon + 1));
        // insert reports false for a key already in the set. CheckHeaders later uses the same set
        // to find missing headers.
        if (!seenHeaders_.insert(key).second)
            Fail(line, col, "'" + key + ":' is given twice");
        if (value.empty())
            Fail(line, col, "'" + key + ":' needs a value");
        // These two go into TsvRow as they are, where a tab would start a new column.
        if ((key == "title" || key == "origin") && value.find('\t') != std::string_view::npos)
            Fail(line, col, "'" + key + ":' may not hold a tab");
        if (key == "title") {
            song_.title = value;
        } else if (key == "origin") {
            song_.origin = value;
        } else if (key == "tempo") {
            auto bpm = ToDouble(value);
            if (!bpm || *bpm < 20 || *bpm > 400)
                Fail(line, col, "tempo must be 20-400 BPM");
            // The starting tempo sits at tick 0, so a tempo= setting there must agree with it or
            // AddTempo fails.
            song_.tempos.push_back({0, *bpm});
        } else if (key == "time") {
            size_t slash = value.find('/');
            auto n = slash == std::string_view::npos ? std::nullopt : ToInt(value.substr(0, slash));
            auto d =
                slash == std::string_view::npos ? std::nullopt : ToInt(value.substr(slash + 1));
            // d & (d - 1) is zero only for powers of two: 8 & 7 is 0, but 6 & 5 is 4, so 3/6 is
            // refused.
            if (!n || !d || *n < 1 || *n > 32 || *d < 1 || *d > 32 || (*d & (*d - 1)) != 0)
                Fail(line, col, "time must look like 3/4 (denominator 1, 2, 4, 8, 16 or 32)");
            song_.numerator = *n;
            song_.denominator = *d;
        } else if (key == "key") {
            song_.key = ParseKey(value);
            if (!song_.key)
                Fail(line, col, "unknown key '" + std::string(value) + "' (C, Bb, F#m)");
        } else if (key == "pickup") {
            // The slash is optional here: "pickup: /8" and "pickup: 8" mean the same.
            if (value.starts_with("/"))
                value.remove_prefix(1);
            auto ticks = ParseDuration(value);
            if (!ticks)
                Fail(line, col, "pickup must be a duration such as 4 or 8.");
            song_.pickupTicks = *ticks;
            // Remembered because the length can be checked only when all headers are read; the
            // time signature may come after the pickup.
            pickupLine_ = line;
        } else if (key == "genre") {
            std::string_view rest = value;
            // An empty name between commas, as in "Pop,,Game", fails the lookup. A comma at the
            // very end just ends the loop.
            while (!rest.empty()) {
                size_t comma = rest.find(',');
                std::string_view g = Trim(rest.substr(0, comma));
                if (!kGenres.count(g))
                    Fail(line, col,
                         "unknown genre '" + std::string(g) +
                             "' (Classical, Game, Pop, Edm, MovieAndSeries, Retro)");
                song_.genres.emplace_back(g);
                rest =
                    comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
            }
        } else if (key == "difficulty") {
            if (!IsStoredName<LevelDifficulty>(value))
                Fail(line, col, "difficulty must be one of " + EnumNameList<LevelDifficulty>(", "));
            song_.difficulty = value;
        } else if (key == "mode") {
            if (!IsStoredName<LevelMode>(value))
                Fail(line, col,
                     "unknown mode '" + std::string(value) + "' (" + EnumNameList<LevelMode>() +
                         ")");
            song_.mode = value;
        } else {
            Fail(line, col, "unknown header '" + key + ":'");
        }
    }

    // Title, origin and tempo are required; without the others the Song keeps its defaults. A
    // missing header has no line of its own, so the error points to 1:1.
    void CheckHeaders() {
        for (const char* k : {"title", "origin", "tempo"})
            if (!seenHeaders_.count(k))
                Fail(1, 1, std::string("missing the '") + k + ":' header");
        // Compares against BarTicks, so it must run after the time header has been applied.
        if (song_.pickupTicks >= song_.BarTicks())
            Fail(pickupLine_, 1, "the pickup must be shorter than a bar");
    }

    // Opens a new section from its "track" or "phrase" line. Later body lines attach to it because
    // ReadSections adds tokens to the last section.
    void StartSection(std::string_view t, int line, int col) {
        std::vector<Token> words;
        Tokenize(t, line, words);
        // The text was trimmed, so its columns start at its first word. With an indent of two, col
        // is 3 and a name at column 7 moves to 9.
        for (auto& w : words)
            w.column += col - 1;
        Section s;
        s.isTrack = words[0].text == "track";
        s.line = line;
        if (words.size() < 2)
            Fail(line, col, "'" + words[0].text + "' needs a name");
        s.name = words[1].text;
        if (s.isTrack) {
            // Names must be unique among tracks and, separately, among phrases; a track and a
            // phrase may share one.
            for (const Section& o : sections_)
                if (o.isTrack && o.name == s.name)
                    Fail(line, col, "track '" + s.name + "' again");
            s.track.name = s.name;
            s.track.line = line;
            bool haveChannel = false;
            for (size_t i = 2; i < words.size(); ++i) {
                const Token& w = words[i];
                // A word without '=' leaves v empty and fails just below, as does a value that is
                // not a whole number.
                size_t eq = w.text.find('=');
                auto v = eq == std::string::npos ? std::nullopt
                                                 : ToInt(std::string_view(w.text).substr(eq + 1));
                std::string key = w.text.substr(0, eq);
                if (!v)
                    Fail(w.line, w.column, "expected program=, channel=, volume= or pan=");
// GCC 12 loses track of the [[noreturn]] Fail above when inlining and thinks v may be empty.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
                if (key == "program" && *v >= 0 && *v <= 127) {
                    s.track.program = *v;
                } else if (key == "channel" && *v >= 1 && *v <= 16) {
                    s.track.channel = *v;
                    haveChannel = true;
                } else if (key == "volume" && *v >= 0 && *v <= 127) {
                    s.track.volume = *v;
                } else if (key == "pan" && *v >= 0 && *v <= 127) {
                    s.track.pan = *v;
                } else if (key == "program" || key == "volume" || key == "pan") {
                    // In-range values were taken by the branches above, so a known name that gets
                    // here has a bad number.
                    Fail(w.line, w.column, key + " must be 0-127");
                } else if (key == "channel") {
                    Fail(w.line, w.column, "channel must be 1-16 (drums: 10)");
                } else {
                    Fail(w.line, w.column, "unknown track setting '" + key + "'");
                }
#pragma GCC diagnostic pop
            }
            // The channel is the one setting that must be given; program is filled in below, and
            // volume and pan keep the TrackDef defaults.
            if (!haveChannel)
                Fail(line, col, "track '" + s.name + "' needs channel=1-16");
            // A negative program means none was given. Melodic tracks then use 0, which also lets
            // CheckChannels treat a missing program and program=0 as equal. Drum tracks stay
            // negative.
            if (s.track.program < 0 && s.track.channel != kDrumChannel)
                s.track.program = 0;
        } else {
            if (words.size() > 2)
                Fail(words[2].line, words[2].column, "a phrase takes only a name");
            for (const Section& o : sections_)
                if (!o.isTrack && o.name == s.name)
                    Fail(line, col, "phrase '" + s.name + "' again");
        }
        sections_.push_back(std::move(s));
        // Adding a section may move the whole vector and leave old pointers dangling, so the list
        // is rebuilt each time. It stays valid during layout, when no sections are added.
        tracks_.clear();
        for (Section& o : sections_)
            if (o.isTrack)
                tracks_.push_back(&o);
    }

    // ---- pass 2: tokens to items ----

    std::vector<Item> ParseItems(const std::vector<Token>& tokens, size_t& i, bool inGroup,
                                 const Token* open) {
        // Reads items up to the end of the tokens or, in a group, up to its ')'. It leaves i just
        // past that token, where ParseItem finds it again at i - 1.
        std::vector<Item> items;
        while (i < tokens.size()) {
            const Token& t = tokens[i];
            if (t.text[0] == ')') {
                if (!inGroup)
                    Fail(t.line, t.column, "')' without '('");
                ++i;
                return items;
            }
            // Advance first: a group or chord reads on from i and moves it past its own closing
            // token.
            ++i;
            items.push_back(ParseItem(t, tokens, i));
        }
        // open is null outside a group, so it may be used only under this test.
        if (inGroup)
            Fail(open->line, open->column, "'(' is never closed");
        return items;
    }

    // Turns the token t, already consumed, into one item. Groups call back into ParseItems, so
    // they can nest. Phrase names are not looked up here but in Emit, which lets a phrase be
    // defined after its first use.
    Item ParseItem(const Token& t, const std::vector<Token>& tokens, size_t& i) {
        Item it;
        it.line = t.line;
        it.column = t.column;
        const std::string& s = t.text;
        if (s == "|") {
            it.kind = Item::kBar;
        } else if (s == "(") {
            it.kind = Item::kGroup;
            it.children = ParseItems(tokens, i, true, &t);
            // ParseItems returns from a group only after consuming its ')', so this is that token,
            // with the repeat count attached.
            const Token& close = tokens[i - 1];
            std::string_view suffix = std::string_view(close.text).substr(1);
            // The count is required: "(C4 D4)x2" plays the pair twice, while a plain ")" fails, as
            // does ")2".
            auto n = suffix.starts_with("x") ? ToInt(suffix.substr(1)) : std::nullopt;
            if (!n || *n < 1 || *n > 64)
                Fail(close.line, close.column, "a repeat ends with ')xN', N = 1-64");
            it.count = *n;
        } else if (s == "[") {
            it.kind = Item::kNotes;
            bool closed = false;
            while (i < tokens.size()) {
                const Token& m = tokens[i++];
                if (m.text[0] == ']') {
                    std::string_view suffix = std::string_view(m.text).substr(1);
                    // Without a suffix the duration stays 0 and the chord takes the current one.
                    if (!suffix.empty())
                        it.duration = DurationSuffix(suffix, m);
                    closed = true;
                    break;
                }
                // A chord has one length for all its keys, so "C4/8" inside the brackets is
                // refused.
                if (m.text.find('/') != std::string::npos)
                    Fail(m.line, m.column, "give the chord's duration after ']', as in [C4 E4]/2");
                // Takes pitches and drum names only, so rests, bar lines, settings and '$' names
                // inside a chord end in an error.
                AddKey(it, m.text, m);
            }
            if (!closed)
                Fail(t.line, t.column, "'[' is never closed");
            if (it.keys.empty())
                Fail(t.line, t.column, "an empty chord");
        } else if (s[0] == ']') {
            Fail(t.line, t.column, "']' without '['");
        } else if (s[0] == '$') {
            it.kind = Item::kRef;
            it.name = s.substr(1);
            if (it.name.empty())
                Fail(t.line, t.column, "'$' needs a phrase name");
        } else if (s.find('=') != std::string::npos) {
            it.kind = Item::kSet;
            size_t eq = s.find('=');
            it.name = s.substr(0, eq);
            auto v = ToDouble(std::string_view(s).substr(eq + 1));
            if (!v)
                Fail(t.line, t.column, "'" + it.name + "=' needs a number");
            it.value = *v;
            // vel and transpose must be whole numbers. gate may have a fraction, which Emit cuts
            // off: 72.5 acts as 72. tempo keeps its fraction.
            bool ok = (it.name == "vel" && *v >= 1 && *v <= 127 && *v == std::floor(*v)) ||
                      (it.name == "gate" && *v >= 5 && *v <= 100) ||
                      (it.name == "tempo" && *v >= 20 && *v <= 400) ||
                      (it.name == "transpose" && *v >= -48 && *v <= 48 && *v == std::floor(*v));
            if (!ok) {
                // Known names get the list of ranges; any other name is reported as unknown.
                if (it.name == "vel" || it.name == "gate" || it.name == "tempo" ||
                    it.name == "transpose")
                    Fail(t.line, t.column,
                         "out of range: vel=1-127, gate=5-100, tempo=20-400, transpose=-48-48");
                Fail(t.line, t.column, "unknown setting '" + it.name + "='");
            }
        } else {
            size_t slash = s.find('/');
            // Without a slash, substr up to npos gives the whole word. "C4/8." splits into "C4"
            // and "8.".
            std::string_view head = std::string_view(s).substr(0, slash);
            if (slash != std::string::npos)
                it.duration = DurationSuffix(std::string_view(s).substr(slash + 1), t);
            if (head == "r") {
                it.kind = Item::kRest;
            } else {
                it.kind = Item::kNotes;
                AddKey(it, head, t);
            }
        }
        return it;
    }

    // A chord passes its suffix with the slash, "/2", and a note passes just "2", so one leading
    // slash is dropped. An empty suffix, as in "C4/", is an error.
    int64_t DurationSuffix(std::string_view text, const Token& t) {
        if (text.starts_with("/"))
            text.remove_prefix(1);
        auto d = ParseDuration(text);
        if (!d)
            Fail(t.line, t.column,
                 "bad duration '/" + std::string(text) +
                     "' (use /1 /2 /4 /8 /16 /32, '.', 't', '+')");
        return *d;
    }

    // Tries a pitch, then a drum name, and records which it was so that transposing can skip
    // drums. Words starting with A to G get the pitch error: "G#9" would be key 128, while "H4" is
    // an unknown word.
    void AddKey(Item& it, std::string_view word, const Token& t) {
        if (auto k = ParsePitch(word)) {
            it.keys.push_back(*k);
            it.isDrum.push_back(false);
        } else if (auto d = DrumKey(word)) {
            it.keys.push_back(*d);
            it.isDrum.push_back(true);
        } else if (!word.empty() && word[0] >= 'A' && word[0] <= 'G') {
            Fail(t.line, t.column,
                 "bad pitch '" + std::string(word) + "' (a letter, # or b, octave -1-9, up to G9)");
        } else {
            Fail(t.line, t.column, "unknown word '" + std::string(word) + "'");
        }
    }

    // ---- pass 3: items laid out in time ----

    struct State {
        // The running position and settings of one track. Every track starts from these defaults,
        // but groups and phrases share the state by reference, so what they change stays in force
        // after them.
        int64_t tick = 0;
        int64_t duration = kTicksPerQuarter;
        int velocity = 90;
        // Percentage of the duration that a note sounds.
        int gate = 90;
        int transpose = 0;
        int64_t lastBar = 0;  // ticks after the pickup of the last bar line passed
    };

    // Lays out one track from its tokens and moves it into the song, so a section can be laid out
    // only once.
    void LayOut(Section& s) {
        size_t i = 0;
        std::vector<Item> items = ParseItems(s.tokens, i, false, nullptr);
        State st;
        Emit(items, s.track, st);
        if (s.track.notes.empty())
            Fail(s.line, 1, "track '" + s.name + "' has no notes");
        // The position after the last item, so a closing rest counts towards the track's end even
        // though no note sounds there.
        s.track.endTick = st.tick;
        song_.tracks.push_back(std::move(s.track));
    }

    // Walks the items in order, adding notes to track and moving st along. It calls itself for
    // groups and phrases, so nested content lands at the current position.
    void Emit(const std::vector<Item>& items, TrackDef& track, State& st) {
        for (const Item& it : items) {
            switch (it.kind) {
                case Item::kNotes:
                case Item::kRest: {
                    // A given duration sticks: "C4/8 D4 E4" is three eighths.
                    if (it.duration)
                        st.duration = it.duration;
                    if (it.kind == Item::kNotes) {
                        // Gate shortens only the sound: 120 ticks at gate 90 last 108, and the
                        // next note still starts 120 later. The minimum of 1 keeps a very short
                        // note from ending up with no length.
                        int64_t length = std::max<int64_t>(1, st.duration * st.gate / 100);
                        for (size_t k = 0; k < it.keys.size(); ++k) {
                            // Drum keys choose an instrument rather than a pitch, so transposing
                            // must not shift them.
                            int key = it.keys[k] + (it.isDrum[k] ? 0 : st.transpose);
                            if (key < 0 || key > 127)
                                Fail(it.line, it.column, "transposed out of the MIDI range");
                            // All keys of a chord get the same tick and sit next to each other,
                            // which MeasureMelody relies on to count them once.
                            track.notes.push_back({st.tick, key, st.velocity, length, it.line});
                        }
                    }
                    st.tick += st.duration;
                    break;
                }
                case Item::kBar: {
                    int64_t bar = song_.BarTicks();
                    // Bars are counted from the end of the pickup, so at is negative inside it and
                    // 0 at the bar line that closes it.
                    int64_t at = st.tick - song_.pickupTicks;
                    if (at < 0) {
                        // Inside the pickup, a bar line is allowed only at the very start of the
                        // track.
                        if (st.tick != 0)
                            Fail(it.line, it.column,
                                 "bar line inside the pickup, " + DescribeTicks(-at) + " early");
                        break;
                    }
                    int64_t content = at - st.lastBar;
                    // Any whole number of bars may lie between two bar lines, zero included. In
                    // 4/4, 3 quarters are reported as 1 too short and 5 as 1 too long.
                    if (content % bar != 0) {
                        // lastBar is a multiple of the bar length, so after two full bars this
                        // gives 3. The pickup has no number of its own.
                        int64_t barNo = st.lastBar / bar + 1;
                        std::string what = content < bar
                                               ? DescribeTicks(bar - content) + " too short"
                                               : DescribeTicks(content % bar) + " too long";
                        Fail(it.line, it.column,
                             "bar line is off the beat: bar " + std::to_string(barNo) + " is " +
                                 what);
                    }
                    st.lastBar = at;
                    break;
                }
                case Item::kGroup:
                    // The state carries over between rounds: in "(C4 D4/8)x2" the second C4 is an
                    // eighth, whatever the first one was.
                    for (int n = 0; n < it.count; ++n)
                        Emit(it.children, track, st);
                    break;
                case Item::kRef: {
                    auto p = std::find_if(
                        sections_.begin(), sections_.end(),
                        [&](const Section& s) { return !s.isTrack && s.name == it.name; });
                    if (p == sections_.end())
                        Fail(it.line, it.column, "no phrase '" + it.name + "'");
                    // The stack holds the phrases now being expanded, so this also catches loops
                    // through others, such as a using b using a. Without it the recursion would
                    // never end.
                    for (const auto& [name, line] : refStack_)
                        if (name == it.name)
                            Fail(it.line, it.column, "phrase '" + it.name + "' uses itself");
                    // Parsed on first use and kept for later ones. The reference survives phrases
                    // added by the nested Emit below, because inserting into a std::map does not
                    // move its entries.
                    auto& cached = phraseItems_[it.name];
                    if (!cached) {
                        size_t i = 0;
                        // On the stack during parsing too, so that a syntax error in the phrase
                        // names it and the line that used it.
                        refStack_.push_back({it.name, it.line});
                        cached = ParseItems(p->tokens, i, false, nullptr);
                        refStack_.pop_back();
                    }
                    // Pushed again with the line of this use, which differs from one use to the
                    // next while the parsed items stay the same.
                    refStack_.push_back({it.name, it.line});
                    Emit(*cached, track, st);
                    refStack_.pop_back();
                    break;
                }
                case Item::kSet:
                    if (it.name == "vel") {
                        st.velocity = int(it.value);
                    } else if (it.name == "gate") {
                        st.gate = int(it.value);
                    } else if (it.name == "transpose") {
                        st.transpose = int(it.value);
                    } else {
                        // ParseItem lets four names through, so this is tempo. Unlike the other
                        // three, which affect this track only, it applies to the whole song.
                        AddTempo(st.tick, it.value, it.line, it.column);
                    }
                    break;
            }
        }
    }

    // Repeating the same tempo at a tick is ignored, so several tracks can use a phrase that sets
    // it. A different value at that tick is an error, since all tracks share one tempo map.
    void AddTempo(int64_t tick, double bpm, int line, int column) {
        for (const TempoChange& t : song_.tempos) {
            if (t.tick == tick && t.bpm != bpm)
                Fail(line, column, "a different tempo is already set at this point");
            if (t.tick == tick)
                return;
        }
        song_.tempos.push_back({tick, bpm});
    }

    void FinishTempos() {
        // Changes were added track by track, so a later track may have put an early tick at the
        // end. SecondsAt needs them in ascending order.
        std::stable_sort(
            song_.tempos.begin(), song_.tempos.end(),
            [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });
    }

    // A MIDI channel has one program at a time, so tracks may share a channel only if their
    // programs agree.
    void CheckChannels() {
        std::map<int, const TrackDef*> byChannel;
        for (const TrackDef& t : song_.tracks) {
            // emplace keeps the first track on a channel, and each later one is compared with it.
            // The pointers hold because the track list no longer changes.
            auto [it, fresh] = byChannel.emplace(t.channel, &t);
            if (!fresh && it->second->program != t.program)
                Fail(t.line, 1,
                     "tracks '" + it->second->name + "' and '" + t.name + "' share channel " +
                         std::to_string(t.channel) + " with different programs");
        }
    }

    std::string_view text_;
    std::string_view source_;
    Song song_;
    std::set<std::string> seenHeaders_;
    std::vector<Section> sections_;
    // Points into sections_; rebuilt by StartSection after every addition.
    std::vector<Section*> tracks_;
    // An entry is empty until its phrase has been parsed.
    std::map<std::string, std::optional<std::vector<Item>>> phraseItems_;
    // Name and line of use for each phrase being expanded, outermost first. Read by Fail and by
    // the check for loops in Emit.
    std::vector<std::pair<std::string, int>> refStack_;
    int lastLine_ = 1;
    int pickupLine_ = 1;
};

}  // namespace

// what() reads "source:line:column: message". The base is built before the members, so message is
// still whole there and is moved only afterwards.
SongError::SongError(std::string source, int line, int column, std::string message)
    : std::runtime_error(source + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " +
                         message),
      line_(line),
      column_(column),
      message_(std::move(message)) {}

// Gives 0 for a song without tracks.
int64_t Song::EndTick() const {
    int64_t end = 0;
    for (const TrackDef& t : tracks)
        end = std::max(end, t.endTick);
    return end;
}

// Adds up the time of each stretch of constant tempo before the tick. With 120 BPM from the start
// and 60 from quarter 4, quarter 6 is at 4 x 0.5 + 2 x 1 = 4 s. The tempos must be sorted by tick.
double Song::SecondsAt(int64_t tick) const {
    double seconds = 0;
    int64_t from = 0;
    // 120 BPM is what MIDI assumes when no tempo is given.
    double bpm = tempos.empty() ? 120 : tempos.front().bpm;
    for (const TempoChange& t : tempos) {
        // A change exactly at the tick affects only what follows it, so stopping here gives the
        // same result.
        if (t.tick >= tick)
            break;
        seconds += double(t.tick - from) / kTicksPerQuarter * 60.0 / bpm;
        from = t.tick;
        bpm = t.bpm;
    }
    return seconds + double(tick - from) / kTicksPerQuarter * 60.0 / bpm;
}

// Adds up terms joined by '+', each a note value with optional dots or a 't': "4+16" is a quarter
// plus a sixteenth. The leading slash must already be gone.
std::optional<int64_t> ParseDuration(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    int64_t total = 0;
    while (true) {
        size_t plus = text.find('+');
        std::string_view term = text.substr(0, plus);
        size_t digits = 0;
        while (digits < term.size() && term[digits] >= '0' && term[digits] <= '9')
            ++digits;
        auto n = ToInt(term.substr(0, digits));
        if (!n || (*n != 1 && *n != 2 && *n != 4 && *n != 8 && *n != 16 && *n != 32 && *n != 64))
            return std::nullopt;
        // A whole note is four quarters, so 8 gives half a quarter.
        int64_t ticks = int64_t(kTicksPerQuarter) * 4 / *n;
        std::string_view mark = term.substr(digits);
        if (mark == "." || mark == "..") {
            int64_t add = ticks;
            // Each dot adds half of what was added before: "4." is 1.5 quarters and "4.." is 1.75.
            for (size_t d = 0; d < mark.size(); ++d) {
                // A length that can't be halved exactly is refused rather than rounded, since
                // rounding would push later bar lines off the beat.
                if (add % 2)
                    return std::nullopt;
                add /= 2;
                ticks += add;
            }
        } else if (mark == "t") {
            // Three triplet notes take the time of two plain ones, so "8t" is a third of a
            // quarter. Here too, a remainder is refused.
            if (ticks * 2 % 3)
                return std::nullopt;
            ticks = ticks * 2 / 3;
        } else if (!mark.empty()) {
            return std::nullopt;
        }
        total += ticks;
        if (plus == std::string_view::npos)
            break;
        // After a trailing '+', as in "4+", the rest is empty and the next round fails on its
        // missing number.
        text = text.substr(plus + 1);
    }
    return total;
}

// Returns the MIDI key number: "C4" is (4 + 1) * 12 + 0 = 60 and "Bb3" is 4 * 12 + 11 - 1 = 58.
std::optional<int> ParsePitch(std::string_view text) {
    // Semitones above C. Octaves start at C, so A and B have the highest steps although they come
    // first.
    static constexpr int kSteps[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (text.size() < 2 || text[0] < 'A' || text[0] > 'G')
        return std::nullopt;
    int pc = kSteps[text[0] - 'A'];
    size_t i = 1;
    int accidentals = 0;
    // Takes at most two accidentals; a third is left for the octave, which then fails to parse.
    while (i < text.size() && (text[i] == '#' || text[i] == 'b') && accidentals < 2) {
        pc += text[i] == '#' ? 1 : -1;
        ++i;
        ++accidentals;
    }
    auto octave = ToInt(text.substr(i));
    if (!octave || *octave < -1 || *octave > 9)
        return std::nullopt;
    // An accidental may cross into the next octave: "Cb4" is 60 - 1 = 59, the same key as "B3".
    int key = (*octave + 1) * 12 + pc;
    // Checked after the accidentals: "G9" is 127 and passes, but "G#9" and "Cb-1" fall just
    // outside.
    if (key < 0 || key > 127)
        return std::nullopt;
    return key;
}

// The name must match exactly, in lower case; nullopt lets AddKey choose the error.
std::optional<int> DrumKey(std::string_view name) {
    auto it = DrumNames().find(name);
    if (it == DrumNames().end())
        return std::nullopt;
    return it->second;
}

// The views need to last only for this call.
Song ParseSong(std::string_view text, std::string_view source) {
    return Parser(text, source).Run();
}

Song ParseSongFile(const std::string& path) {
    // Binary mode keeps the bytes as they are on every platform; the parser treats '\r' as blank
    // itself.
    std::ifstream in(path, std::ios::binary);
    // Nothing has been read yet, so line and column are given as 0.
    if (!in)
        throw SongError(path, 0, 0, "cannot read the file");
    std::ostringstream buf;
    buf << in.rdbuf();
    std::string text = buf.str();
    return ParseSong(text, path);
}

}  // namespace zv::songc
