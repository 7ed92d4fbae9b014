// zorvane-catfont OUT.sf2: writes the cat SoundFont (see catfont.h).
#include <cstdio>
#include <string>

#include "catfont.h"

// Writes the SoundFont to the single path given and echoes that path. Exits 1 when writing fails,
// 2 on a wrong argument count, 0 for --help.
int main(int argc, char** argv) {
    if (argc != 2 || std::string(argv[1]) == "--help") {
        std::fprintf(stderr, "usage: zorvane-catfont OUT.sf2\n");
        return argc == 2 ? 0 : 2;
    }
    std::string error;
    if (!zv::catfont::WriteSoundFont(argv[1], &error)) {
        std::fprintf(stderr, "zorvane-catfont: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", argv[1]);
    return 0;
}
