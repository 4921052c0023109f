// mkdisc: makes disc images for machine directories with the image maker.
//   mkdisc iso OUT SECTORS [--sparse] [--volume ID] [--file HOSTFILE[=NAME]]...
//   mkdisc cue DIR BASE [--catalog DIGITS] [--volume ID] [--file HOSTFILE[=NAME]]... TRACK...
//     TRACK: data:SECTORS | audio:SECTORS[:PREGAP] | session (later tracks start a new session)
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <string>
#include <vector>

#include "platform/cdrom/image_maker.h"

namespace {

int usage() {
    std::fputs("usage: mkdisc iso OUT SECTORS [--sparse] [--volume ID] [--file HOSTFILE[=NAME]]...\n"
               "       mkdisc cue DIR BASE [--catalog DIGITS] [--volume ID] [--file HOSTFILE[=NAME]]... TRACK...\n"
               "       TRACK: data:SECTORS | audio:SECTORS[:PREGAP] | session\n",
               stderr);
    return 2;
}

// Appends to out in blocks of up to 4096 bytes. An empty file still succeeds and adds nothing; the
// false result comes from a file that cannot be opened.
bool read_host_file(const std::string& path, std::vector<uint8_t>& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return true;
}

bool add_file(pc::volume_layout& v, const std::string& arg) {
    size_t eq = arg.find('=');
    std::string host = arg.substr(0, eq);
    // Without '=' both searches lean on npos: substr(0, npos) takes the whole argument as the host
    // path, and npos + 1 wraps to 0 when the path has no slash. So "games/foo.exe" is stored as
    // FOO.EXE, and "a.txt=readme.txt" reads a.txt and stores README.TXT.
    std::string name = eq == std::string::npos ? host.substr(host.find_last_of('/') + 1) : arg.substr(eq + 1);
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    pc::iso_file f{name, {}};
    if (!read_host_file(host, f.data)) {
        std::fprintf(stderr, "mkdisc: %s: cannot read\n", host.c_str());
        return false;
    }
    v.files.push_back(std::move(f));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return usage();
    std::string mode = argv[1];
    pc::volume_layout volume;
    pc::cue_image_layout layout;
    bool sparse = false;
    uint8_t session = 1;
    // Both modes take two positional arguments after the mode, so options start at index 4. An
    // option that is last and lacks its value fails its own test and falls through to the usage
    // message.
    for (int i = 4; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--sparse") sparse = true;
        else if (a == "--volume" && i + 1 < argc) volume.volume_id = argv[++i];
        else if (a == "--catalog" && i + 1 < argc) layout.catalog = argv[++i];
        else if (a == "--file" && i + 1 < argc) {
            if (!add_file(volume, argv[++i])) return 1;
        } else if (a == "session") ++session;
        else if (a.rfind("data:", 0) == 0 || a.rfind("audio:", 0) == 0) {
            pc::cue_track_layout t;
            t.audio = a[0] == 'a';
            unsigned long sectors = 0, pregap = 0;
            // The offset skips "data:" or "audio:". One converted number is enough, which leaves
            // pregap at 0: "audio:300" gives 300 and 0, "audio:300:150" gives 300 and 150.
            if (std::sscanf(a.c_str() + (t.audio ? 6 : 5), "%lu:%lu", &sectors, &pregap) < 1 || sectors == 0) return usage();
            t.sectors = uint32_t(sectors);
            t.pregap_in_file = uint32_t(pregap);
            // Each track takes the count as it stands, so "data:300 session audio:200" puts the
            // tracks in sessions 1 and 2.
            t.session = session;
            layout.tracks.push_back(t);
        } else {
            return usage();
        }
    }
    if (mode == "iso") {
        unsigned long sectors = std::strtoul(argv[3], nullptr, 10);
        // Text that is not a number comes out of strtoul as 0, so the lower limit rejects it too.
        if (sectors < 32 || !pc::make_iso_image(argv[2], uint32_t(sectors), volume, sparse)) {
            std::fprintf(stderr, "mkdisc: %s: cannot make the image\n", argv[2]);
            return 1;
        }
        std::puts(argv[2]);
        return 0;
    }
    if (mode != "cue" || layout.tracks.empty()) return usage();
    // The volume name and files go to the first data track alone; later data tracks keep the
    // default volume.
    for (auto& t : layout.tracks)
        if (!t.audio) {
            t.volume = volume;
            break;
        }
    std::string cue = pc::make_bin_cue_image(argv[2], argv[3], layout);
    if (cue.empty()) {
        std::fprintf(stderr, "mkdisc: %s/%s: cannot make the image\n", argv[2], argv[3]);
        return 1;
    }
    std::puts(cue.c_str());
    return 0;
}
