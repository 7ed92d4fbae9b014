/*
 * Turns request bodies into level and score records, or into a message that tells the client what
 * is wrong; an empty string means success. JSON is parsed first, then the plain fields are
 * checked, and a level's song is decoded and read last, as the costliest step. The record is
 * filled before it is checked, so it may hold refused values unless the result is empty. Text
 * meant for logs is escaped here too.
 */
#include "server/requests.h"

#include <exception>
#include <tuple>

#include "core/base64.h"
#include "platform/midi/reader.h"
#include "platform/net/json_record.h"
#include "server/midi_check.h"

namespace zv::server {
namespace {

constexpr size_t kMaxLevelId = 16;
constexpr size_t kMaxBoardId = 64;
constexpr size_t kMaxUserName = 48;
constexpr size_t kMaxTitle = 200;
constexpr size_t kMaxText = 1000;
constexpr size_t kMaxListLength = 256;

bool IsCodeChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

template <class T>
std::string ReadJson(const std::string& body, T& out) {
    if (body.empty())
        return "the request has no body";
    try {
        FromJson(body, out);
        return "";
    } catch (const std::exception& e) {
        // The parser's message can quote the body, so it is escaped before it goes into an answer.
        return "malformed JSON: " + Printable(e.what());
    }
}

// Counts bytes, not characters: an accented letter takes two or more in UTF-8.
std::string CheckText(const char* member, const std::string& s, size_t max) {
    if (s.size() > max)
        return std::string(member) + " is longer than " + std::to_string(max) + " bytes";
    return "";
}

}  // namespace

std::string CheckLevelId(const std::string& id) {
    bool ok = !id.empty() && id.size() <= kMaxLevelId;
    for (char c : id)
        ok = ok && IsCodeChar(c);
    if (!ok)
        return "a level id is 1 to 16 characters 0-9 or A-Z";
    return "";
}

// Wider than CheckLevelId, so each published level's code is also a valid board id.
std::string CheckBoardId(const std::string& levelId) {
    bool ok = !levelId.empty() && levelId.size() <= kMaxBoardId;
    for (char c : levelId)
        ok = ok && (IsCodeChar(c) || (c >= 'a' && c <= 'z') || c == '-');
    if (!ok)
        return "levelId is 1 to 64 characters 0-9, A-Z, a-z or '-'";
    return "";
}

std::string CheckUserName(const std::string& name) {
    if (name.empty() || name.size() > kMaxUserName)
        return "a user name is 1 to " + std::to_string(kMaxUserName) + " bytes";
    if (name.front() == ' ' || name.back() == ' ')
        return "a user name does not start or end with a space";
    // The unsigned type matters: where char is signed, bytes above 0x7F would be negative, fall
    // below 0x20 and make names with accents fail.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F)
            return "a user name has no control characters";
    // The JSON reader only lets valid UTF-8 through, so the bytes above 0x7F are whole characters.
    return "";
}

std::string ParsePublish(const std::string& body, const RequestLimits& limits, LevelInfo& out,
                         int64_t* notes) {
    if (std::string e = ReadJson(body, out); !e.empty())
        return e;
    if (std::string e = CheckLevelId(out.id); !e.empty())
        return e;
    if (out.levelInfoType != LevelInfoType::UserDefined)
        return "levelInfoType must be 1: only levels made in the editor are published";
    if (!IsValid(out.hardness))
        return "hardness is not a LevelDifficulty";
    if (!IsValid(out.mode))
        return "mode is not a LevelMode";
    // Masking off the known flags must leave nothing, so one unknown bit is enough to refuse the
    // value.
    if ((int(out.genres) & ~int(kAllSectionBits)) != 0 || int(out.genres) < 0)
        return "genres holds bits that are not MusicSection flags";
    // Written as !(in range) so that a NaN is refused as well.
    if (!(out.speed >= kMinLevelSpeed && out.speed <= kMaxLevelSpeed))
        return "speed is outside " + std::to_string(kMinLevelSpeed).substr(0, 4) + " to " +
               std::to_string(kMaxLevelSpeed).substr(0, 4);
    // std::to_string writes six decimals, so the message cuts the bounds: 1.5 becomes "1.500000"
    // and, at three characters, "1.5".
    if (!(out.maxHorizontalSpeed >= kMinHorizontalSpeed &&
          out.maxHorizontalSpeed <= kMaxHorizontalSpeed))
        return "maxHorizontalSpeed is outside " + std::to_string(kMinHorizontalSpeed).substr(0, 3) +
               " to " + std::to_string(kMaxHorizontalSpeed).substr(0, 4);
    if (!(out.duration >= 0 && out.duration <= 86400))
        return "duration is outside 0 to 86400 seconds";
    // The first entry spells out its type, which fixes the element type for the braced entries
    // after it.
    for (auto [member, value] : {std::pair{"diamondsToUnlock", out.diamondsToUnlock},
                                 {"scaledDiamondsToUnlock", out.scaledDiamondsToUnlock},
                                 {"playCount", out.playCount}})
        if (value < 0)
            return std::string(member) + " is negative";
    if (out.extras.size() > kMaxListLength)
        return "too many extras";
    for (LevelExtra x : out.extras)
        if (!IsValid(x))
            return "extras holds a value that is not a LevelExtra";
    if (out.activeTracks.size() > kMaxListLength || out.interactiveChannels.size() > kMaxListLength)
        return "too many tracks or channels";
    // The header of a MIDI file counts its tracks in 16 bits, hence the upper bound.
    for (int t : out.activeTracks)
        if (t < 0 || t > 65535)
            return "activeTracks holds a track number out of range";
    for (int c : out.interactiveChannels)
        if (c < 0 || c > 15)
            return "interactiveChannels holds a channel outside 0-15";
    // A level may go without a creator; only a name that is given must keep the user name rules.
    if (!out.creator.empty())
        if (std::string e = CheckUserName(out.creator); !e.empty())
            return "creator: " + e;
    // The table holds pointers into `out`, so no text is copied to measure it.
    for (auto [member, text, max] : {std::tuple{"name", &out.name, kMaxTitle},
                                     {"artist", &out.artist, kMaxTitle},
                                     {"filename", &out.filename, kMaxText},
                                     {"createdAt", &out.createdAt, kMaxText},
                                     {"localId", &out.localId, kMaxText},
                                     {"creatorId", &out.creatorId, kMaxText},
                                     {"previewUrl", &out.previewUrl, kMaxText},
                                     {"url", &out.url, kMaxText},
                                     {"localPath", &out.localPath, kMaxText},
                                     {"verificationId", &out.verificationId, kMaxText}}) {
        if (std::string e = CheckText(member, *text, max); !e.empty())
            return e;
    }
    if (out.dataString.empty())
        return "dataString is empty: a level needs its song";
    // Base64 writes 3 bytes as 4 characters, rounded up. For a limit of 1048576 bytes this allows
    // 349526 * 4 = 1398104 characters, and a longer text is refused before it costs a decode.
    if (out.dataString.size() > (limits.maxMidiBytes + 2) / 3 * 4)
        return "the song is larger than " + std::to_string(limits.maxMidiBytes) + " bytes";
    auto bytes = DecodeBase64(out.dataString);
    if (!bytes)
        return "dataString is not Base64";
    // The rounding above lets slightly too much through: 1398104 characters can hold 1048578
    // bytes, two over that limit, so the decoded size is checked as well.
    if (bytes->size() > limits.maxMidiBytes)
        return "the song is larger than " + std::to_string(limits.maxMidiBytes) + " bytes";
    if (std::string e = CheckStandardMidi(*bytes); !e.empty())
        return "dataString is not a Standard MIDI File: " + e;
    midi::ReadOptions read;
    read.maxBytes = limits.maxMidiBytes;
    midi::ReadResult song = midi::ReadSong(*bytes, read);
    if (!song)
        return "the game cannot play the song: " + song.error;
    int64_t count = PlayableNotes(*song.song);
    if (count == 0)
        return "the song has no notes to play";
    // Written only when every check has passed; after a refusal the caller's value is unchanged.
    if (notes)
        *notes = count;
    return "";
}

// Parses the body on its own, apart from the record. A missing member or a body that is not an
// object is no error and leaves the secret empty, but a member of another type, null included, is
// refused.
std::string ReadUserSecret(const std::string& body, std::string& secret) {
    secret.clear();
    try {
        json::Json doc = json::Parse(body);
        if (!doc.is_object())
            return "";
        auto it = doc.find("userSecret");
        if (it == doc.end())
            return "";
        // Looks at the text by reference, so an overlong one is not copied before it is refused.
        if (!it->is_string() || it->get_ref<const std::string&>().size() > 128)
            return "userSecret is a text of at most 128 bytes";
        secret = it->get<std::string>();
    } catch (const std::exception&) {
        // The record's own reader reports malformed JSON.
    }
    return "";
}

// Walks the text by whole characters. A line feed becomes \x0a, and a backslash is doubled so that
// a typed "\x0a" cannot be mistaken for an escape made here.
std::string Printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    auto hex = [&](unsigned char c) {
        const char* digits = "0123456789abcdef";
        out += "\\x";
        // One digit for each half of the byte: 0x1B gives 1 and b.
        out += digits[c >> 4];
        out += digits[c & 15];
    };
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) {
            hex(c);
            ++i;
        } else if (c == '\\') {
            out += "\\\\";
            ++i;
        } else if (c < 0x80) {
            out += char(c);
            ++i;
        } else {
            // A whole, shortest-form UTF-8 sequence passes; any other byte is escaped.
            size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
            // A length of 0 marks a byte that cannot start a sequence. The size test must come
            // before the loop, which reads up to text[i + n - 1].
            bool ok = n > 0 && c <= 0xF4 && i + n <= text.size();
            for (size_t k = 1; ok && k < n; ++k)
                ok = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
            // After 0xE0 a byte below 0xA0 would be an overlong form; after 0xED one from 0xA0 up
            // would be a surrogate.
            if (ok && n == 3) {
                unsigned char d = static_cast<unsigned char>(text[i + 1]);
                ok = !(c == 0xE0 && d < 0xA0) && !(c == 0xED && d >= 0xA0);
            }
            // After 0xF0 a byte below 0x90 would be overlong; after 0xF4 one from 0x90 up would
            // pass U+10FFFF.
            if (ok && n == 4) {
                unsigned char d = static_cast<unsigned char>(text[i + 1]);
                ok = !(c == 0xF0 && d < 0x90) && !(c == 0xF4 && d >= 0x90);
            }
            if (!ok) {
                // Only the first byte is escaped and the scan goes on at the next, so a good
                // character after a broken one survives.
                hex(c);
                ++i;
                continue;
            }
            // C1 controls (U+0080-U+009F) steer some terminals too.
            if (n == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
                // Both bytes are escaped: U+009B comes out as \xc2\x9b.
                hex(c);
                hex(static_cast<unsigned char>(text[i + 1]));
            } else {
                out.append(text, i, n);
            }
            i += n;
        }
    }
    return out;
}

// The body is read twice, once for the record and once for the secret, which reaches the caller
// only when everything is accepted.
std::string ParseScore(const std::string& body, ScoreInfo& out, std::string* secret) {
    if (std::string e = ReadJson(body, out); !e.empty())
        return e;
    if (std::string e = CheckBoardId(out.levelId); !e.empty())
        return e;
    if (std::string e = CheckUserName(out.username); !e.empty())
        return "username: " + e;
    if (out.score < 0)
        return "score is negative";
    std::string found;
    if (std::string e = ReadUserSecret(body, found); !e.empty())
        return e;
    if (secret)
        *secret = std::move(found);
    return "";
}

}  // namespace zv::server
