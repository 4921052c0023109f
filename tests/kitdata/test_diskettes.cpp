// The installation diskettes as the build assembles them, read the way the
// set-up program reads them: each in drive A:, its list parsed by the
// program's own parser, its archives opened as the machine's unpacker opens them.
#include <gtest/gtest.h>
#include <elf.h>
#include <zip.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/kernel.h"
#include "platform/dos/module_file.h"
#include "platform/dosrt/dos.h"
#include "platform/dossys/command/command.h"
#include "setup/cdrom_db.h"
#include "setup/disk_list.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/pcsim_machine.h"

namespace {

namespace fs = std::filesystem;
using namespace setup;

constexpr int DISK_COUNT = 3;

fs::path kit_disk(int disk) { return fs::path(KIT_DISK_DIR) / ("disk" + std::to_string(disk)); }

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// A program as the kit carries it: the build's module without its debug information.
std::string built_module(const std::string& name) { return kit_test::read_host_file(fs::path(KIT_STRIPPED_DIR) / name); }

// An archive's members by name; a failure when it does not open or an entry
// is no name the unpacker extracts as it stands.
std::map<std::string, std::string> archive_members(const fs::path& zip_path) {
    std::map<std::string, std::string> members;
    int err = 0;
    zip_t* z = zip_open(zip_path.c_str(), ZIP_RDONLY, &err);
    if (!z) {
        ADD_FAILURE() << zip_path << " does not open (libzip error " << err << ")";
        return members;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
        std::string name = zip_get_name(z, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        std::string dos_name;
        EXPECT_TRUE(pc::archive_entry_name(name, dos_name) && dos_name == name)
            << zip_path << ": \"" << name << "\" is no upper-case 8.3 name";
        zip_stat_t st;
        zip_file_t* f = zip_fopen_index(z, zip_uint64_t(i), 0);
        if (!f || zip_stat_index(z, zip_uint64_t(i), 0, &st) != 0) {
            ADD_FAILURE() << zip_path << ": " << name << " does not read";
            if (f) zip_fclose(f);
            continue;
        }
        std::string data(size_t(st.size), '\0');
        EXPECT_EQ(zip_fread(f, data.data(), st.size), zip_int64_t(st.size)) << zip_path << ": " << name;
        zip_fclose(f);
        members[name] = data;
    }
    zip_discard(z);
    return members;
}

// Drive A: of a lean machine, write-protected, holding one built diskette.
struct diskette_drive {
    kit_test::test_machine tm;

    void insert(int disk) {
        pc::dos_map_drive(tm.m, 'A', kit_disk(disk).string(), pc::DRIVE_REMOVABLE | pc::DRIVE_WRITE_PROTECTED);
    }
    bool has(const std::string& name) {
        dos::ffblk f;
        return dos::find_first(("A:\\" + name).c_str(), 0, f) == 0;
    }
    // The host file behind a DOS name, found as DOS matches names.
    fs::path host_file(int disk, const std::string& name) {
        for (const auto& e : fs::directory_iterator(kit_disk(disk)))
            if (upper(e.path().filename().string()) == upper(name)) return e.path();
        return {};
    }
};

// Every archive of every list, unpacked: members by subdirectory ("-" is the
// home directory) and name.
struct installed_kit {
    install_lists first;  // DISK1's list, the whole installation description
    std::map<std::string, std::map<std::string, std::string>> by_subdir;
};

installed_kit read_kit(diskette_drive& drive) {
    installed_kit kit;
    for (int disk = 1; disk <= DISK_COUNT; ++disk) {
        drive.insert(disk);
        install_lists lists;
        int16_t count = parse_disk_list(lists, "A:", disk, false);
        EXPECT_GT(count, 0) << "DISK" << disk;
        for (const install_file_entry& e : lists.files) {
            fs::path zip = drive.host_file(disk, e.name);
            if (zip.empty()) continue;
            for (auto& [name, data] : archive_members(zip)) kit.by_subdir[e.subdir][name] = data;
        }
        if (disk == 1) kit.first = lists;
    }
    return kit;
}

TEST(kit_diskettes, every_list_reads_and_its_archives_are_on_its_diskette) {
    diskette_drive drive;
    for (int disk = 1; disk <= DISK_COUNT; ++disk) {
        SCOPED_TRACE("diskette " + std::to_string(disk));
        drive.insert(disk);
        install_lists lists;
        int16_t count = parse_disk_list(lists, "A:", disk, false);
        ASSERT_GT(count, 0);
        ASSERT_EQ(lists.files.size(), size_t(count));
        if (disk == 1) {
            EXPECT_EQ(lists.disk_count, DISK_COUNT);
        }
        std::set<std::string> listed;
        for (const install_file_entry& e : lists.files) {
            EXPECT_TRUE(drive.has(e.name)) << e.name;
            listed.insert(upper(e.name));
        }
        // An archive no list names would never be installed.
        for (const auto& f : fs::directory_iterator(kit_disk(disk))) {
            std::string name = upper(f.path().filename().string());
            if (!name.ends_with(".ZIP")) continue;
            EXPECT_TRUE(listed.count(name)) << name << " is named by no list";
            EXPECT_FALSE(archive_members(f.path()).empty()) << name;
        }
    }
}

TEST(kit_diskettes, diskette_one_holds_what_the_installer_copies_by_name) {
    diskette_drive drive;
    drive.insert(1);
    for (const char* name : {"audprep1.exe", "pkunzip.exe", "escdfix.exe", "readme.txt", "cdrom.cfg", "install.dat",
                             "logo.bmp", "TONEKIT.cfg", "config.txt"})
        EXPECT_TRUE(drive.has(name)) << name;
    // The programs are the built ones, not stand-ins.
    for (const char* name : {"AUDPREP1.EXE", "ESCDFIX.EXE"})
        EXPECT_EQ(kit_test::read_host_file(drive.host_file(1, name)), built_module(name)) << name;
}

TEST(kit_diskettes, archives_hold_what_the_installed_kit_needs) {
    diskette_drive drive;
    installed_kit kit = read_kit(drive);
    auto holds = [&](const std::string& subdir, const std::string& name) {
        return kit.by_subdir[subdir].count(upper(name)) > 0;
    };
    const install_custom& custom = kit.first.custom;

    // The programs AUTOEXEC.BAT starts from the home directory, and the copy
    // DOSSTART.BAT starts: the built set-up program.
    for (const install_line_entry& line : kit.first.autoexec_lines) {
        if (!line.add) continue;
        std::string program = line.text;
        program = program.substr(0, program.find(' ')) + ".EXE";
        EXPECT_TRUE(holds("-", program)) << program;
    }
    EXPECT_EQ(kit.by_subdir["-"]["AUDPREP1.EXE"], built_module("AUDPREP1.EXE"));
    EXPECT_EQ(kit.by_subdir["-"]["CARDTUNE.EXE"], built_module("AUDPREP1.EXE"));

    // Every driver cdrom.cfg can write into CONFIG.SYS, and the interface driver before them.
    EXPECT_EQ(kit.by_subdir["-"]["DSKINIT.SYS"], built_module("DSKINIT.SYS"));
    drive.insert(1);
    cdrom_database db;
    std::vector<std::string> labels;
    ASSERT_GT(load_cdrom_database(db, "A:", labels), 1);
    for (const cdrom_drive_type& t : db.types) {
        if (upper(t.driver_file) != "NONE") {
            EXPECT_TRUE(holds("-", t.driver_file)) << t.driver_file;
        }
    }

    for (const char* sound : {"DEMO8.WAV", "DEMO16.WAV"}) EXPECT_TRUE(holds("-", sound)) << sound;

    // The Windows files the later steps copy, rename and edit.
    EXPECT_TRUE(holds("windrv", custom.windrv));
    EXPECT_TRUE(holds("windrv", custom.vxd));
    EXPECT_TRUE(holds("windrv", std::string("midimap.") + custom.backup));
    for (const install_name_entry& w : kit.first.window_names) EXPECT_TRUE(holds("winapp", w.name)) << w.name;
    EXPECT_TRUE(holds("winapp", "custapp0.ini"));
}

// The section names of a 64-bit ELF module, as the host loader sees it.
std::vector<std::string> elf_section_names(const std::string& image) {
    std::vector<std::string> names;
    Elf64_Ehdr eh;
    if (image.size() < sizeof eh) return names;
    std::memcpy(&eh, image.data(), sizeof eh);
    if (eh.e_shoff + uint64_t(eh.e_shnum) * sizeof(Elf64_Shdr) > image.size() || eh.e_shstrndx >= eh.e_shnum)
        return names;
    auto section = [&](size_t i) {
        Elf64_Shdr sh;
        std::memcpy(&sh, image.data() + eh.e_shoff + i * sizeof sh, sizeof sh);
        return sh;
    };
    Elf64_Shdr strings = section(eh.e_shstrndx);
    for (size_t i = 0; i < eh.e_shnum; ++i) {
        uint64_t at = strings.sh_offset + section(i).sh_name;
        if (at < image.size()) names.emplace_back(image.c_str() + at);
    }
    return names;
}

// 1.44 MB: 2847 clusters of 512 bytes for the files, 224 root directory entries.
TEST(kit_diskettes, each_folder_of_the_kit_fits_a_144_mb_diskette) {
    if (KIT_SANITIZED) GTEST_SKIP() << "a sanitizer build's programs are several times their size: no diskettes";
    constexpr uint64_t CLUSTERS = 2847, CLUSTER_BYTES = 512, ROOT_ENTRIES = 224;
    const fs::path folders[] = {kit_disk(1), kit_disk(2), kit_disk(3), fs::path(KIT_CDROM_FLOPPY_DIR)};
    for (const fs::path& folder : folders) {
        ASSERT_TRUE(fs::is_directory(folder)) << folder;
        uint64_t clusters = 0, entries = 0;
        for (const auto& e : fs::directory_iterator(folder)) {
            ++entries;
            EXPECT_TRUE(e.is_regular_file()) << e.path() << ": a diskette of the kit holds files only";
            if (e.is_regular_file()) clusters += (e.file_size() + CLUSTER_BYTES - 1) / CLUSTER_BYTES;
        }
        EXPECT_LE(clusters, CLUSTERS) << folder;
        EXPECT_LE(entries, ROOT_ENTRIES) << folder;
    }
}

TEST(kit_diskettes, the_kits_programs_carry_no_debug_information) {
    const fs::path folders[] = {kit_disk(1), kit_disk(2), fs::path(KIT_CDROM_FLOPPY_DIR)};
    int programs = 0;
    for (const fs::path& folder : folders)
        for (const auto& e : fs::directory_iterator(folder)) {
            std::string name = upper(e.path().filename().string());
            if (!name.ends_with(".EXE") && !name.ends_with(".SYS")) continue;
            std::string image = kit_test::read_host_file(e.path());
            if (image.compare(0, 4, "\x7F" "ELF") != 0) continue;  // a stand-in text
            ++programs;
            std::vector<std::string> sections = elf_section_names(image);
            EXPECT_FALSE(sections.empty()) << e.path();
            for (const std::string& s : sections) EXPECT_FALSE(s.starts_with(".debug")) << e.path() << ": " << s;
            EXPECT_TRUE(pc::is_kit_module_file(e.path().string())) << e.path() << ": still a program pcsim loads";
        }
    EXPECT_EQ(programs, 5) << "AUDPREP1, ESCDFIX; INSTALL, QLFN.SYS, MSCDEX";
    // The build's own modules keep theirs, for the debugger, in a build that makes it.
    bool debug_kept = false;
    for (const std::string& s : elf_section_names(kit_test::read_host_file(fs::path(KIT_MODULE_DIR) / "AUDPREP1.EXE")))
        debug_kept = debug_kept || s.starts_with(".debug");
    EXPECT_EQ(debug_kept, KIT_MODULES_DEBUG_INFO != 0);
}

}  // namespace
