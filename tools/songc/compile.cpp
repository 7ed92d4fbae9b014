/*
 * Writes a parsed Song out as MIDI bytes, measures its first track, and formats its row of the
 * song table. The functions share no state: they read a Song whose tempos are already in tick
 * order and whose notes run forward in time within a track. The first track serves as the melody
 * and, in the MIDI output, also carries the song-wide events.
 */
#include "compile.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "platform/midi/writer.h"

namespace zv::songc {

std::vector<uint8_t> CompileSong(const Song& song) {
    midi::SongWriter writer(kTicksPerQuarter);
    const int64_t end = song.EndTick();
    for (size_t i = 0; i < song.tracks.size(); ++i) {
        const TrackDef& t = song.tracks[i];
        midi::SongWriter::Track& out = writer.AddTrack(t.name);
        if (i == 0) {
            // Readers take the tempo map from the first track of a format 1 file.
            out.Text(0, song.title);
            out.Text(0, song.origin);
            out.TimeSignature(0, song.numerator, song.denominator);
            if (song.key)
                out.KeySignature(0, song.key->sharps, song.key->minor);
            for (const TempoChange& tempo : song.tempos)
                out.Tempo(tempo.tick, tempo.bpm);
        }
        // Songs number channels from 1 and the writer gets them from 0, so channel 10 is passed as
        // 9.
        const int channel = t.channel - 1;
        // A drum track without a program stays negative and gets no program change.
        if (t.program >= 0)
            out.Program(0, channel, t.program);
        out.Controller(0, channel, 7, t.volume);
        out.Controller(0, channel, 10, t.pan);
        for (const Note& n : t.notes)
            out.Note(n.tick, channel, n.key, n.velocity, n.length);
        // Every track gets the same end tick, that of the longest one.
        out.EndAt(end);
    }
    return writer.Bytes();
}

MelodyStats MeasureMelody(const Song& song, double speed) {
    MelodyStats s;
    if (song.tracks.empty())
        return s;
    std::vector<double> times;
    int64_t last = -1;
    for (const Note& n : song.tracks.front().notes) {
        // The notes of a chord share a tick and count once.
        if (n.tick == last)
            continue;
        last = n.tick;
        times.push_back(song.SecondsAt(n.tick) * 1000.0 / speed);
    }
    s.notes = times.size();
    if (times.empty())
        return s;
    double span = (times.back() - times.front()) / 1000.0;
    // Five notes over 2 s make four intervals, so 2.0 per second.
    s.notesPerSecond = span > 0 ? double(times.size() - 1) / span : 0;
    s.shortestGapMs = times.size() > 1 ? std::numeric_limits<double>::max() : 0;
    for (size_t i = 1; i < times.size(); ++i)
        s.shortestGapMs = std::min(s.shortestGapMs, times[i] - times[i - 1]);
    auto kept = [&](double interval) {
        size_t n = 1;
        double prev = times.front();
        for (size_t i = 1; i < times.size(); ++i) {
            // Measured from the last kept note: 0, 60 and 120 ms at an interval of 100 keep 0 and
            // 120.
            if (times[i] - prev < interval)
                continue;
            prev = times[i];
            ++n;
        }
        return n;
    };
    s.keptAt100Ms = kept(100);
    s.keptAt500Ms = kept(500);
    return s;
}

std::string TsvHeader() {
    return "file\ttitle\tartist\tgenre\tdifficulty\tmode\tduration\tmelody_track";
}

std::string TsvRow(const Song& song, const std::string& fileName) {
    std::ostringstream o;
    std::string genres;
    for (const std::string& g : song.genres)
        genres += (genres.empty() ? "" : ",") + g;
    // Column order must match TsvHeader; origin goes under "artist".
    o << fileName << '\t' << song.title << '\t' << song.origin << '\t' << genres << '\t'
      << song.difficulty << '\t' << song.mode << '\t';
    o.setf(std::ios::fixed);
    o.precision(2);
    // The closing 0 is melody_track, the index of the first track.
    o << song.DurationSeconds() << '\t' << 0;
    return o.str();
}

}  // namespace zv::songc
