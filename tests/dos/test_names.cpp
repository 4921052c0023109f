// DOS names on host folders: 8.3 forms, case, forbidden characters, and the
// drive folder as a boundary nothing escapes.
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/dos/internal.h"
#include "platform/dosrt/dos.h"
#include "tests/fuzz/mutator.h"
#include "tests/support/machine_fixture.h"

namespace {

// Checks how DOS paths map to host files, from single names up to whole paths. The first tests
// call the name functions directly with tables; the path tests open or create files on a machine
// whose host folder holds symlinks and a sibling folder outside the drive. The last test feeds
// mutated paths to the resolver and checks the host path of each one accepted. Together they hold
// the rule that a DOS path ends inside the drive's folder or gets an error.
struct name_case {
    const char* in;
    bool wild;
    int error;
    const char* out;
};

TEST(DosNames, NormalizeTable) {
    const name_case cases[] = {
        {"readme.txt", false, 0, "README.TXT"},
        {"README.", false, 0, "README"},              // trailing dot: no extension
        {"LongFileName.text", false, 0, "LONGFILE.TEX"},  // DOS truncates each half
        {"a", false, 0, "A"},
        {"\x82t\x82.doc", false, 0, "\x82T\x82.DOC"},  // code page bytes pass unchanged
        {"*.*", true, 0, "????????.???"},
        {"SET?.C*", true, 0, "SET?.C??"},
        {"*.*", false, 2, ""},
        {"a.b.c", false, 2, ""},
        {".cfg", false, 2, ""},
        {"", false, 2, ""},
        {"a b", false, 2, ""},
        {"a+b", false, 2, ""},
        {"a|b", false, 2, ""},
        {"a<b", false, 2, ""},
        {"a\"b", false, 2, ""},
        {"a\x01z", false, 2, ""},
        {"..", false, 2, ""},
    };
    for (const name_case& c : cases) {
        std::string out;
        int err = pc::dos_normalize_name(c.in, c.wild, out);
        EXPECT_EQ(err, c.error) << c.in;
        // The output is compared only on success; a refused name promises nothing about it.
        if (err == 0) {
            EXPECT_EQ(out, c.out) << c.in;
        }
    }
}

TEST(DosNames, WildMatchUsesDirectoryForm) {
    EXPECT_TRUE(pc::dos_wild_match(pc::dos_fcb_name("????????.???"), pc::dos_fcb_name("AUTOEXEC.BAT")));
    // In directory form both halves are padded with blanks to eight and three characters, and a
    // question mark matches a blank. README therefore fits the full pattern, while the blank
    // extension of DISK? does not fit ZIP.
    EXPECT_TRUE(pc::dos_wild_match(pc::dos_fcb_name("????????.???"), pc::dos_fcb_name("README")));
    EXPECT_TRUE(pc::dos_wild_match(pc::dos_fcb_name("DISK?"), pc::dos_fcb_name("DISK1")));
    EXPECT_FALSE(pc::dos_wild_match(pc::dos_fcb_name("DISK?"), pc::dos_fcb_name("DISK1.ZIP")));
    EXPECT_FALSE(pc::dos_wild_match(pc::dos_fcb_name("*.BAT"), pc::dos_fcb_name("CONFIG.SYS")));
}

struct open_case {
    const char* path;
    int error;
};

TEST(DosPaths, OpenResolvesCaseInsensitivelyAndStaysInsideTheDrive) {
    kit_test::test_machine tm;
    // Lower case on the host, so the spellings in the table can match only if case is ignored.
    tm.write("C:\\kex16\\tonekit.cfg", "x");
    tm.write("C:\\ROOT.TXT", "r");
    ::mkdir((tm.root + "/outside").c_str(), 0755);
    tm.write("C:\\..\\outside\\SECRET.TXT", "s");  // beside the drive folder
    ::symlink((tm.root + "/outside").c_str(), tm.host("C:\\LINKDIR").c_str());
    ::symlink((tm.root + "/outside/SECRET.TXT").c_str(), tm.host("C:\\LINK.TXT").c_str());
    tm.write("C:\\longfilename.txt", "hidden from DOS");

    // An unknown last name gives 2, a folder on the way that cannot be entered gives 3, and an
    // unmapped drive gives 15. That is why the linked folder gives 3 but the linked file 2.
    const open_case cases[] = {
        {"C:\\KEX16\\TONEKIT.CFG", 0},
        {"c:\\Kex16\\ToneKit.Cfg", 0},
        {"C:/kex16/tonekit.cfg", 0},
        {"\\KEX16\\.\\TONEKIT.CFG", 0},
        {"C:\\KEX16\\..\\ROOT.TXT", 0},
        {"C:\\ROOT.TXT.", 2},               // "ROOT.TXT." is no name
        {"C:\\ROOT.", 2},
        {"C:\\..\\outside\\SECRET.TXT", 3},  // never above the root
        {"C:\\KEX16\\..\\..\\ROOT.TXT", 3},
        {"C:\\LINKDIR\\SECRET.TXT", 3},      // symlinks are not followed
        {"C:\\LINK.TXT", 2},
        {"C:\\LONGFILE.TXT", 2},             // long host names are not truncated into view
        {"C:\\NOPE\\ROOT.TXT", 3},
        {"C:\\RO*T.TXT", 2},
        {"Q:\\ROOT.TXT", 15},
    };
    // A path past DOS's length is refused, never cut down to a shorter name.
    std::string deep = "C:\\ROOT.TXT";
    while (deep.size() < 140) deep.insert(2, "\\KEX16\\..");
    int h = -1;
    dos::regs r;
    dos::far_addr buf = dos::far_malloc(256);
    // Each round adds nine characters, so the 11 of C:\ROOT.TXT grow to 146. The path still leads
    // to an existing file, which leaves its length as the reason for the error.
    dos::far_write(buf, deep.c_str(), deep.size() + 1);
    r.ax = 0x3D00;
    r.ds = dos::FP_SEG(buf);
    r.dx = dos::FP_OFF(buf);
    // Goes to the interrupt directly, so the refusal is seen from DOS itself and not only from the
    // runtime's wrapper, which is tried next.
    dos::int86(0x21, r);
    EXPECT_TRUE(r.carry());
    EXPECT_EQ(r.ax, 3);
    dos::far_free(buf);
    EXPECT_EQ(dos::open_file(deep.c_str(), dos::O_READ, h), 3);
    for (const open_case& c : cases) {
        int h = -1;
        int err = dos::open_file(c.path, dos::O_READ, h);
        EXPECT_EQ(err, c.error) << c.path;
        if (err == 0) dos::close_file(h);
    }
}

TEST(DosPaths, CreateNeverReplacesASymlinkAndMakesUpperCaseNames) {
    kit_test::test_machine tm;
    ::mkdir((tm.root + "/outside").c_str(), 0755);
    tm.write("C:\\..\\outside\\TARGET.TXT", "keep");
    ::symlink((tm.root + "/outside/TARGET.TXT").c_str(), tm.host("C:\\EVIL.TXT").c_str());
    int h = -1;
    EXPECT_EQ(dos::create_file("C:\\EVIL.TXT", 0, h), 5);
    // A create that followed the link would have emptied this file.
    EXPECT_EQ(tm.read("C:\\..\\outside\\TARGET.TXT"), "keep");

    ASSERT_EQ(dos::create_file("c:\\new.txt", 0, h), 0);
    dos::close_file(h);
    // Looks on the host side, where the name made from new.txt has to be in upper case.
    EXPECT_TRUE(tm.exists("C:\\NEW.TXT"));
    EXPECT_EQ(dos::open_file("C:\\NEW.TXT", dos::O_READ, h), 0);
    dos::close_file(h);
}

TEST(DosPaths, FuzzedPathsNeverResolveOutsideTheDrive) {
    kit_test::test_machine tm;
    tm.write("C:\\KEX16\\TONEKIT.CFG", "x");
    ::mkdir((tm.root + "/outside").c_str(), 0755);
    ::symlink((tm.root + "/outside").c_str(), tm.host("C:\\KEX16\\OUT").c_str());
    ASSERT_EQ(dos::change_dir("C:\\KEX16"), 0);
    // The host folder behind C:, which accepted paths must start with.
    const std::string root = tm.drive_folder('C');
    std::vector<fuzz::bytes> seeds;
    // Starting points for the mutations: a plain path, climbs above the root, a way through the
    // symlink, a wildcard and another drive.
    for (const char* s : {"C:\\KEX16\\TONEKIT.CFG", "..\\..\\outside", "OUT\\..\\..\\X", "c:/kex16/./*.*", "A:X"})
        seeds.push_back(fuzz::from_string(s));
    fuzz::run(seeds, 3000, [&](const fuzz::bytes& b) {
        std::string path(b.begin(), b.end());
        // DOS paths end at the first zero byte, so the rest of the mutated bytes is dropped.
        path = path.substr(0, path.find('\0'));
        pc::resolved_path p;
        // A refusal is a fine answer for a mangled path; the checks below concern accepted ones.
        if (pc::dos_resolve(*tm.m.dos, path, pc::resolve_for::read, true, p) != 0) return;
        ASSERT_EQ(p.host_path.compare(0, root.size(), root), 0) << path;
        // A parent step left in the host path could lead out of the folder even though the start
        // of the string matches.
        ASSERT_EQ(p.host_path.find("/.."), std::string::npos) << path;
        // OUT is the symlink, so passing through it would leave the drive while the text still
        // looks inside.
        ASSERT_EQ(p.host_path.find("/OUT/"), std::string::npos) << path;
        char full[128];
        // Only has to cope with the mangled text within its buffer; its result is not compared.
        dos::full_path(path.c_str(), full, sizeof full);
    });
}

}  // namespace
