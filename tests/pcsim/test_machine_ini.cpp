/*
 * Checks how the text of a machine's configuration becomes a machine_config, and how that reaches
 * the IDE settings and a powered-on machine. Most tests parse a string in memory: good text goes
 * through parse_ok and has its fields compared, while bad text must fail with a one-line message
 * naming the place. Later tests carry the parsed result on through ide_settings_from_config and
 * power_on, or load a real file from a temporary directory. The last one feeds mutated text to the
 * parser and checks that each outcome is either values in range or a proper message.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/core/machine.h"
#include "platform/ide/ide.h"
#include "platform/pcsim/power_on.h"
#include "platform/pcsim/machine_ini.h"
#include "tests/fuzz/mutator.h"

namespace {

using pc::machine_config;

// The directory is set before parsing because relative folders and images are resolved against it
// during the parse. A failure is reported with its message, but the configuration is still
// returned and the test goes on.
machine_config parse_ok(const std::string& text) {
    machine_config c;
    c.dir = "/machines/m";
    pc::config_error e;
    EXPECT_TRUE(pc::parse_machine_ini(text, "machine.ini", c, e)) << e.message;
    return c;
}

TEST(machine_ini, reads_every_section_of_the_contract) {
    // The text mixes the forms the parser must take: a comment line, "=" with and without blanks,
    // keys in either case, drive options before and after other drives, and a section it does not
    // know.
    machine_config c = parse_ok(
        "; a machine\n"
        "[machine]\nclock = real\nconventional_kb = 512\nextended_kb=15360\nmax_seconds = 30\n"
        "[dos]\nversion = 7.10\n"
        "[windows]\nmode = Enhanced\n"
        "[drives]\nA = floppy\nC = c\nc_remote = yes\nA_readonly = yes\nD = /machines/m/d\nc_size_kb = 20480\n"
        "[ide]\nsecondary_master = cdrom\nsecondary_master_image = disc.iso\nsecondary_irq = 11\n"
        "[card]\npresent = yes\ncodec = AD1848\naudio_irq = 7\n[pnp]\nmanager = no\n"
        "[pnp_devices]\nPrinter = PNP0400 378/8 irq7\n"
        "[later]\nsome_key = some value\n");
    EXPECT_EQ(c.clock, pc::clock_mode::real);
    EXPECT_EQ(c.conventional_kb, 512u);
    EXPECT_EQ(c.extended_kb, 15360u);
    EXPECT_EQ(c.max_seconds, 30u);
    EXPECT_EQ(c.dos_major, 7);
    EXPECT_EQ(c.dos_minor, 10);
    EXPECT_EQ(c.windows, pc::windows_mode::enhanced);
    // One entry per letter, in the order the folders appear; the option lines such as c_remote add
    // to an entry instead of making one.
    ASSERT_EQ(c.drives.size(), 3u);
    EXPECT_EQ(c.drives[0].letter, 'A');
    // A relative folder is joined to the machine directory.
    EXPECT_EQ(c.drives[0].host_path, "/machines/m/floppy");
    EXPECT_TRUE(c.drives[0].readonly);
    EXPECT_EQ(c.drives[1].letter, 'C');
    EXPECT_TRUE(c.drives[1].remote);
    EXPECT_EQ(c.drives[1].size_kb, 20480u);
    EXPECT_EQ(c.drives[0].size_kb, 0u);  // the default of its kind
    // An absolute path is kept as written, provided it lies inside the machine directory.
    EXPECT_EQ(c.drives[2].host_path, "/machines/m/d");
    // Positions are numbered two to a channel, master first, so the secondary master is 1 * 2 + 0
    // = 2.
    EXPECT_EQ(c.ide[2].device, pc::ide_device::cdrom);
    EXPECT_EQ(c.ide[2].image, "/machines/m/disc.iso");
    // Interrupts are indexed by channel, not by position. The file sets the secondary one alone,
    // so the primary keeps its default of 14.
    EXPECT_EQ(c.ide_irq[1], 11);
    EXPECT_EQ(c.ide_irq[0], 14);
    EXPECT_TRUE(c.card_present);
    using kv = std::pair<std::string, std::string>;
    // Card keys stay in file order with their values in lower case. The "present" key is not among
    // them, as it has its own field.
    EXPECT_EQ(c.card_keys, (std::vector<kv>{{"codec", "ad1848"}, {"audio_irq", "7"}}));
    EXPECT_FALSE(c.pnp_manager);
    // A section the parser does not know is kept for others to read, whereas an unknown key in a
    // known section is an error.
    EXPECT_EQ(c.other["later"]["some_key"], "some value");
    // The device's name is lowered, but its description keeps its case.
    EXPECT_EQ(c.other["pnp_devices"]["printer"], "PNP0400 378/8 irq7");
}

// The bus's last ports and the DMA channels either side of the cascade.
TEST(machine_ini, pnp_devices_reach_the_last_port) {
    // A range ends at its first port plus its count less one: FFF8h + 8 - 1 and FFFFh + 1 - 1 are
    // both FFFFh, the last port allowed. Channels 3 and 5 lie next to 4, which is refused.
    machine_config c = parse_ok("[pnp_devices]\nlast = PNP0400 FFF8/8 dma3\nhigh = PNP0401 FFFF/1 dma5\n");
    EXPECT_EQ(c.other["pnp_devices"].size(), 2u);
}

TEST(machine_ini, defaults_without_a_file) {
    // Empty text is valid, so a machine needs no key at all to get its defaults.
    machine_config c = parse_ok("");
    EXPECT_FALSE(c.clock.has_value()) << "unwritten, so that the display decides";
    EXPECT_EQ(c.conventional_kb, 640u);
    EXPECT_EQ(c.max_seconds, 3600u);
    EXPECT_EQ(c.dos_major, 6);
    EXPECT_EQ(c.dos_minor, 22);
    EXPECT_TRUE(c.drives.empty());
}

// Each text has one fault, or a first fault that must be the one reported, and the message has to
// carry the given part.
TEST(machine_ini, errors_name_file_line_and_key) {
    struct bad_case {
        const char* text;
        const char* message_part;
    };
    // Keys are quoted as the user wrote them, though they are compared without case: "c" repeats
    // "C", and "Port" repeats "port" even when the section is opened twice. A repeat names both
    // lines. FFF9/8 is refused because FFF9h + 7 = 10000h is one past the last port. Folders are
    // judged after their ".." steps are followed, so "c/../../m2" goes into c, back out, and then
    // above the machine directory.
    const bad_case cases[] = {
        {"[machine]\nclok = fast\n", "machine.ini:2: [machine] clok: unknown key"},
        {"[machine]\nclock = slow\n", "[machine] clock: bad value \"slow\""},
        {"[machine]\nconventional_kb = 1024\n", "[machine] conventional_kb: bad value"},
        {"[machine]\nmax_seconds = -3\n", "[machine] max_seconds: bad value"},
        {"[dos]\nversion = six\n", "[dos] version: bad value"},
        {"[windows]\nmode = 95\n", "[windows] mode: bad value"},
        {"[drives]\nC =\n", "[drives] C: bad value"},
        {"[drives]\nC = c\nc_size_kb = 8\n", "[drives] c_size_kb: bad value"},
        {"[drives]\nC = c\nc_size_kb = 2097121\n", "[drives] c_size_kb: bad value"},
        {"[drives]\nc_hidden = yes\n", "[drives] c_hidden: unknown key"},
        {"[drives]\n1 = x\n", "[drives] 1: unknown key"},
        {"[ide]\nprimary_master = tape\n", "[ide] primary_master: bad value"},
        {"[ide]\nquinary_master = disk\n", "[ide] quinary_master: unknown key"},
        {"[card]\npresent = maybe\n", "[card] present: bad value"},
        {"[card]\ncodec = es1688\n",
         "[card] codec: bad value \"es1688\" (expected ad1848, ad1845, cs4231, other or none)"},
        {"[card]\nsb_prot = 220\n", "[card] sb_prot: unknown key"},
        {"[card]\nsb_port = 10000\n", "[card] sb_port: bad value \"10000\" (expected a hex port from 0 to FFFF)"},
        {"[card]\nAudio_IRQ = 16\n", "[card] Audio_IRQ: bad value \"16\" (expected a number from 0 to 15)"},
        {"[card]\ndma = 5\n", "[card] dma: bad value \"5\" (expected a number from 0 to 4)"},
        {"[card]\ndsp = fine\n", "[card] dsp: bad value \"fine\" (expected ok or dead)"},
        {"[drives]\nC_size_kb = 8\n", "[drives] C_size_kb: bad value"},
        {"[drives]\nC = c\nD = d\nc = e\n", "machine.ini:4: [drives] c: set again (first on line 2)"},
        {"[pnp_devices]\nport = PNP0400 378/8\n[pnp_devices]\nPort = PNP0400 278/8\n",
         "machine.ini:4: [pnp_devices] Port: set again (first on line 2)"},
        {"[pnp_devices]\ny = ZZZZZZZ\n",
         "machine.ini:2: [pnp_devices] y: bad value \"ZZZZZZZ\" (expected a device such as PNP0400 378/8 irq7 dma3)"},
        {"[pnp]\nmanager = yes\n[pnp_devices]\nPrinter = PNP0400 378/8 irq7\nx = PNP0400 378/0 irq99\n",
         "machine.ini:5: [pnp_devices] x: bad value \"PNP0400 378/0 irq99\""},
        // Ports past the bus's last and the DMA cascade parse, yet no device can have them.
        {"[pnp_devices]\nPort = PNP0400 FFFF/8 irq7\n",
         "machine.ini:2: [pnp_devices] Port: port range FFFF/8 passes FFFFh"},
        {"[pnp_devices]\np = PNP0400 378/8\nq = PNP0501 3E8/8 FFF9/8\n",
         "machine.ini:3: [pnp_devices] q: port range FFF9/8 passes FFFFh"},
        {"[pnp_devices]\nCascade = PNP0400 378/8 irq7 dma4\n",
         "machine.ini:2: [pnp_devices] Cascade: DMA channel 4 is the cascade"},
        {"[drives]\nC = /etc\n", "[drives] C: \"/etc\" is outside the machine directory"},
        {"[drives]\nC = ../..\n", "[drives] C: \"../..\" is outside the machine directory"},
        {"[drives]\nC = c/../../m2\n", "[drives] C: \"c/../../m2\" is outside the machine directory"},
        {"[ide]\nsecondary_master_image = /tmp/disc.iso\n",
         "[ide] secondary_master_image: \"/tmp/disc.iso\" is outside"},
        {"[ide]\nsecondary_master_image = ../disc.iso\n", "[ide] secondary_master_image: \"../disc.iso\" is outside"},
        {"[machine]\nclock = f\xC3\xA4st\n", "bad value \"f\\xC3\\xA4st\""},
        {"clock = fast\n", "outside a section"},
        {"[machine\n", "bad section header"},
        {"[machine]\njust words\n", "expected key = value"},
    };
    for (const auto& c : cases) {
        // A fresh configuration for each case keeps the values of one text from counting as set in
        // the next. The directory is not filled in here, and the paths outside it are refused all
        // the same.
        machine_config cfg;
        pc::config_error e;
        EXPECT_FALSE(pc::parse_machine_ini(c.text, "machine.ini", cfg, e)) << c.text;
        EXPECT_NE(e.message.find(c.message_part), std::string::npos) << c.text << " gave: " << e.message;
        // The text quoted in a message comes from the user, so a line break in it must not split
        // the report in two.
        EXPECT_EQ(e.message.find('\n'), std::string::npos) << "one line: " << e.message;
    }
    // A NUL byte would cut the folder's host name short: the drive would be another folder.
    for (const char* key : {"C", "secondary_master_image"}) {
        // The NUL is added as a character, since a string literal passed as a pointer would end
        // there; this is also why the case is not in the table above. The image key has no CD-ROM
        // drive in this text, so the bad value is reported ahead of the missing device.
        std::string text = std::string(key[0] == 'C' ? "[drives]\n" : "[ide]\n") + key + " = c" + '\0' + "/x\n";
        machine_config cfg;
        pc::config_error e;
        EXPECT_FALSE(pc::parse_machine_ini(text, "machine.ini", cfg, e)) << key;
        // The byte is shown as an escape, as the non-ASCII bytes are in the table, so the message
        // itself holds no NUL.
        EXPECT_NE(e.message.find(std::string(key) + ": bad value \"c\\x00/x\""), std::string::npos) << e.message;
    }
}

// DOS reports its version as a major and hundredths: a minor is read as
// written, one digit being tenths.
TEST(machine_ini, dos_version_minor_is_read_as_written) {
    struct version_case {
        const char* value;
        int major, minor;
    };
    // A single digit counts as tenths, so "3.3" gives 30 just as "3.30" does, while the two digits
    // of "4.01" give 1. A version without a point has a minor of 0.
    const version_case cases[] = {
        {"3.3", 3, 30}, {"3.30", 3, 30}, {"7.1", 7, 10}, {"7.10", 7, 10}, {"6.22", 6, 22},
        {"5.0", 5, 0},  {"5.00", 5, 0},  {"5", 5, 0},    {"4.01", 4, 1},  {"2.11", 2, 11},
    };
    for (const auto& c : cases) {
        machine_config cfg = parse_ok(std::string("[dos]\nversion = ") + c.value + "\n");
        EXPECT_EQ(cfg.dos_major, c.major) << c.value;
        EXPECT_EQ(cfg.dos_minor, c.minor) << c.value;
    }
}

TEST(machine_ini, clock_is_kept_only_where_written) {
    // The value is matched without case.
    EXPECT_EQ(parse_ok("[machine]\nclock = FAST\n").clock, pc::clock_mode::fast);
    EXPECT_EQ(parse_ok("[machine]\nclock = real\n").clock, pc::clock_mode::real);
    // Writing some other key of the section must not fill in a clock, because a reader has to tell
    // an unwritten clock from one that was chosen.
    EXPECT_FALSE(parse_ok("[machine]\nmouse = no\n").clock.has_value());
}

// A drive's options without its folder, and a disc image at a position that
// holds no CD-ROM drive, are refused at the key as written, wherever in the
// file the device would be given.
TEST(machine_ini, keys_without_their_device_are_refused_at_their_line) {
    // Unlike the table of general errors, these messages are compared from their first character,
    // so the file, the line and the start of the reason are all fixed.
    struct bad_case {
        const char* text;
        const char* message;
    };
    const bad_case cases[] = {
        {"[ide]\nsecondary_master_image = nothere.iso\n",
         "machine.ini:2: [ide] secondary_master_image: a disc image needs a CD-ROM drive, and secondary_master has "
         "none (secondary_master = cdrom)"},
        {"[ide]\nSecondary_Master_Image = disc.iso\nsecondary_master = disk\n",
         "machine.ini:2: [ide] Secondary_Master_Image: a disc image needs a CD-ROM drive, and secondary_master is a "
         "disk (secondary_master = cdrom)"},
        {"[ide]\nsecondary_master = cdrom\nprimary_slave_image =\n",
         "machine.ini:3: [ide] primary_slave_image: a disc image needs a CD-ROM drive, and primary_slave has none"},
        {"[ide]\nquaternary_slave = disk\nquaternary_master = cdrom\nquaternary_slave_image = d.cue\n",
         "machine.ini:4: [ide] quaternary_slave_image: a disc image needs a CD-ROM drive, and quaternary_slave is a "
         "disk"},
        {"[drives]\nC = c\nA_readonly = yes\n", "machine.ini:3: [drives] A_readonly: drive A: has no folder (A = FOLDER)"},
        {"[drives]\nb_size_kb = 720\nB_remote = no\nC = c\n", "machine.ini:2: [drives] b_size_kb: drive B: has no folder"},
    };
    for (const auto& c : cases) {
        machine_config cfg;
        cfg.dir = "/machines/m";
        pc::config_error e;
        EXPECT_FALSE(pc::parse_machine_ini(c.text, "machine.ini", cfg, e)) << c.text;
        // Searching backwards from position 0 can match at the start alone, which makes this a
        // test for a prefix. Several expected texts leave out the end of the message.
        EXPECT_EQ(e.message.rfind(c.message, 0), 0u) << c.text << " gave: " << e.message;
    }
    // The device given after its keys.
    machine_config c = parse_ok("[ide]\nsecondary_master_image = disc.iso\nsecondary_master = cdrom\n"
                                "[drives]\na_readonly = yes\nA = floppy\n");
    // These keys come before their device and are accepted, so the check for a missing device has
    // to wait until the whole text is read. Moving it to the line where the option is met would
    // break this.
    EXPECT_EQ(c.ide[2].image, "/machines/m/disc.iso");
    ASSERT_EQ(c.drives.size(), 1u);
    EXPECT_TRUE(c.drives[0].readonly);
}

TEST(machine_ini, ide_drive_keys_reach_the_ide_settings) {
    using settings = pc::ide_position_settings;
    struct good_case {
        const char* line;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        bool (*holds)(const settings&);
    };
    // Both ends of the ranges are tried: spin-up from 0 to 60000 ms, long seeks at 10000 ms, and
    // speeds from 150 to 65535. Times are written in milliseconds and held in nanoseconds, so 7
    // becomes 7 * NS_PER_MS. Switches are given in both states, and "off" is taken like "no".
    const good_case cases[] = {
        {"secondary_master_tray = open", [](const settings& p) { return p.tray_open; }},
        {"secondary_master_tray = CLOSED", [](const settings& p) { return !p.tray_open; }},
        {"secondary_master_locked = yes", [](const settings& p) { return p.locked; }},
        {"secondary_master_locked = no", [](const settings& p) { return !p.locked; }},
        {"secondary_master_interrupt_drq = yes", [](const settings& p) { return p.interrupt_drq; }},
        {"secondary_master_interrupt_drq = off", [](const settings& p) { return !p.interrupt_drq; }},
        {"secondary_master_spin_up_ms = 0", [](const settings& p) { return p.mechanics.spin_up_ns == 0; }},
        {"secondary_master_spin_up_ms = 60000",
         [](const settings& p) { return p.mechanics.spin_up_ns == 60000 * pc::NS_PER_MS; }},
        {"secondary_master_seek_short_ms = 7",
         [](const settings& p) { return p.mechanics.seek_short_ns == 7 * pc::NS_PER_MS; }},
        {"secondary_master_seek_long_ms = 10000",
         [](const settings& p) { return p.mechanics.seek_long_ns == 10000 * pc::NS_PER_MS; }},
        {"secondary_master_max_speed_kbs = 150", [](const settings& p) { return p.mechanics.max_speed_kbs == 150; }},
        {"secondary_master_max_speed_kbs = 65535",
         [](const settings& p) { return p.mechanics.max_speed_kbs == 65535; }},
    };
    for (const auto& c : cases) {
        machine_config cfg = parse_ok(std::string("[ide]\nsecondary_master = cdrom\n") + c.line + "\n");
        // The conversion turns the flat list of positions into channels, so the secondary master
        // is found at channel 1.
        pc::ide_settings s = pc::ide_settings_from_config(cfg);
        EXPECT_TRUE(c.holds(s.channel[1].position[pc::IDE_MASTER])) << c.line;
        // The key is the position's own: its neighbour keeps the defaults.
        const settings& other = s.channel[1].position[pc::IDE_SLAVE];
        // A key stored at the wrong index would turn up here, on the slave that shares the
        // channel.
        EXPECT_FALSE(other.tray_open || other.locked || other.interrupt_drq) << c.line;
        EXPECT_EQ(other.mechanics.spin_up_ns, pc::DEFAULT_SPIN_UP_NS) << c.line;
        EXPECT_EQ(other.mechanics.max_speed_kbs, pc::DEFAULT_MAX_SPEED_KBS) << c.line;
    }
    // Without the timing keys the model's defaults stay.
    pc::drive_mechanics m = pc::ide_settings_from_config(parse_ok("[ide]\nprimary_slave = cdrom\n"))
                                .channel[0].position[pc::IDE_SLAVE].mechanics;
    // A drive given without timing keys must not end up with zeros, which for spin-up would be a
    // valid value and so would go unnoticed.
    EXPECT_EQ(m.spin_up_ns, pc::DEFAULT_SPIN_UP_NS);
    EXPECT_EQ(m.seek_short_ns, pc::DEFAULT_SEEK_SHORT_NS);
    EXPECT_EQ(m.seek_long_ns, pc::DEFAULT_SEEK_LONG_NS);
    EXPECT_EQ(m.max_speed_kbs, pc::DEFAULT_MAX_SPEED_KBS);

    // Several values lie one step outside the limits accepted above: 60001, 10001, 149 and 65536.
    // Others are not whole numbers or are far too large, the switches get words that are neither
    // yes nor no, and the last key ends in a unit that does not exist.
    const char* bad[] = {
        "primary_slave_tray = ajar",       "primary_slave_tray =",
        "primary_slave_locked = maybe",    "primary_slave_interrupt_drq = 2",
        "primary_slave_spin_up_ms = -1",   "primary_slave_spin_up_ms = 60001",
        "primary_slave_seek_short_ms = x", "primary_slave_seek_short_ms = 10001",
        "primary_slave_seek_long_ms = 1.5", "primary_slave_seek_long_ms = 99999999999",
        "primary_slave_max_speed_kbs = 149", "primary_slave_max_speed_kbs = 65536",
        "primary_slave_max_speed_kbs = 0",  "primary_slave_spin_up_s = 1",
    };
    for (const char* line : bad) {
        machine_config cfg;
        pc::config_error e;
        EXPECT_FALSE(pc::parse_machine_ini(std::string("[ide]\n") + line + "\n", "machine.ini", cfg, e)) << line;
        std::string key = std::string(line).substr(0, std::string(line).find(' '));
        EXPECT_NE(e.message.find("machine.ini:2: [ide] " + key + ": "), std::string::npos) << line << " gave: " << e.message;
        EXPECT_EQ(e.message.find('\n'), std::string::npos) << "one line: " << e.message;
    }
}

// Power-on builds the drives from the keys: the tray and the lock are the
// model's own state afterwards.
TEST(machine_ini, tray_and_lock_keys_reach_the_powered_on_drive) {
    namespace fs = std::filesystem;
    // The process number in the name keeps test processes that run at the same time out of each
    // other's directories.
    fs::path dir = fs::temp_directory_path() / ("pcsim_ini_tray_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    machine_config c = parse_ok(
        "[ide]\nsecondary_master = cdrom\nsecondary_master_tray = open\n"
        "secondary_slave = cdrom\nsecondary_slave_locked = yes\n");
    // This has to follow the parse, because parse_ok puts its own made-up directory in the
    // configuration and power-on gets a real one instead.
    c.dir = dir.string();
    pc::machine m;
    std::string error;
    ASSERT_TRUE(pc::power_on(m, c, error)) << error;
    pc::atapi_drive* open = pc::ide_cdrom(m, 1, pc::IDE_MASTER);
    pc::atapi_drive* locked = pc::ide_cdrom(m, 1, pc::IDE_SLAVE);
    // A fatal check, as both pointers are dereferenced below.
    ASSERT_TRUE(open && locked);
    EXPECT_TRUE(pc::cdrom_tray_open(*open));
    // Each drive is also checked for the state it was not given, so a key that set both, or that
    // reached the wrong drive, would fail.
    EXPECT_FALSE(pc::cdrom_locked(*open));
    EXPECT_FALSE(pc::cdrom_tray_open(*locked));
    EXPECT_TRUE(pc::cdrom_locked(*locked));
    // The lock has to act on the running drive and not just be reported by it.
    EXPECT_FALSE(pc::cdrom_open_tray(*locked)) << "the eject button is refused while locked";
    fs::remove_all(dir);
}

TEST(machine_ini, missing_drive_folder_is_named) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("pcsim_ini_" + std::to_string(::getpid()));
    // Folder c is created and the one for A is not, so A is the one drive that can fail.
    fs::create_directories(dir / "c");
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before the file is loaded. Held in a named variable, it might still be in the buffer.
    std::ofstream(dir / "machine.ini") << "[drives]\nC = c\nA = nowhere\n";
    machine_config c;
    pc::config_error e;
    // Loading from a directory goes further than parsing text: it also needs the drive folders to
    // exist on the host. The parse tests use folders that are not there and still succeed.
    EXPECT_FALSE(pc::load_machine_config(dir.string(), c, e));
    EXPECT_NE(e.message.find("[drives] A"), std::string::npos) << e.message;
    EXPECT_NE(e.message.find("nowhere"), std::string::npos) << e.message;
    std::ofstream(dir / "machine.ini") << "[drives]\nC = c\n";
    // The same configuration object is used again after the failed load, and what that load left
    // in it must not make this one fail.
    EXPECT_TRUE(pc::load_machine_config(dir.string(), c, e)) << e.message;
    fs::remove_all(dir);
}

TEST(machine_ini, fuzzed_text_never_crashes) {
    // The seed touches several sections with plausible keys and values, so a small change often
    // gives text that is nearly right and gets past the first checks.
    std::string seed =
        "[machine]\nclock = fast\nconventional_kb = 640\n[drives]\nC = c\nc_remote = yes\n"
        "[ide]\nprimary_slave = cdrom\nprimary_slave_image = x.cue\n[dos]\nversion = 6.22\n";
    // Text either gives a machine inside the documented ranges or one reason
    // line that names the file.
    fuzz::run({fuzz::bytes(seed.begin(), seed.end())}, 3000, [](const fuzz::bytes& b) {
        machine_config c;
        pc::config_error e;
        // The string is built from the whole range of bytes, so NUL bytes in the mutated text
        // reach the parser instead of ending it early.
        if (pc::parse_machine_ini(std::string(b.begin(), b.end()), "machine.ini", c, e)) {
            // Accepted text must respect the limits whatever was changed in it, including numbers
            // that grew extra digits or lost some. A key that the mutation removed falls back on
            // its default, which lies inside the limits too.
            EXPECT_GE(c.conventional_kb, 64u);
            EXPECT_LE(c.conventional_kb, 640u);
            EXPECT_LE(c.extended_kb, 65535u);
            EXPECT_GE(c.max_seconds, 1u);
        } else {
            // Refused text must still give a usable report: an empty message would fail here, and
            // so would one that let a raw line break through from the text.
            EXPECT_NE(e.message.find("machine.ini"), std::string::npos) << e.message;
            EXPECT_EQ(e.message.find('\n'), std::string::npos) << e.message;
        }
    });
}

}  // namespace
