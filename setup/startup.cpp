/*
 * Takes the program from its entry to the set-up screens, and from the screens to its exit code.
 * audprep1_main resets the shared state, refuses to run under Windows, lets startup_init choose a
 * run mode, and then goes either straight to finish_run or through the screens to it. Nearly
 * everything passes between the steps through the global `run`, so their order matters: the source
 * decides the directories, these lead to the configuration file, and its settings are then
 * overwritten by what the configuration manager reports. Most start-up failures print their own
 * message and end the program on the spot instead of returning.
 */
#include "setup/startup.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dosrt/dos.h"
#include "setup/card.h"
#include "setup/cfg_file.h"
#include "setup/chip.h"
#include "setup/cmdline.h"
#include "setup/dos_files.h"
#include "setup/file_swap.h"
#include "setup/handoff.h"
#include "setup/pnp_client.h"
#include "setup/run_state.h"
#include "setup/strutil.h"

namespace setup {

namespace {

constexpr uint8_t MULTIPLEX_INT = 0x2F;
constexpr uint16_t WINDOWS_ENHANCED_CHECK = 0x1600;
constexpr uint16_t WINDOWS_OTHER_CHECK = 0x4680;
constexpr uint8_t NO_WINDOWS_ANSWER = 0x80;

// These are the double-line frame characters of the PC's OEM character set, so the box only looks
// right on a text screen using such a code page.
constexpr char BOX_TOP_LEFT = char(0xC9), BOX_TOP_RIGHT = char(0xBB);
constexpr char BOX_BOTTOM_LEFT = char(0xC8), BOX_BOTTOM_RIGHT = char(0xBC);
constexpr char BOX_HORIZONTAL = char(0xCD), BOX_VERTICAL = char(0xBA);
constexpr const char* BOX_INDENT = "       ";

// The frame is drawn to this width and the texts are not padded, so every line below must be
// exactly 54 characters long or the right border goes out of line.
constexpr int WINDOWS_BOX_WIDTH = 54;
constexpr const char* WINDOWS_BOX[] = {
    "  Warning! This program cannot be executed under a    ",
    "  Windows MS-DOS Prompt Session. Please type EXIT     ",
    "  to return to Windows and quit your Windows session  ",
    "  before running this program again.                  ",
};

constexpr int MEMORY_BOX_WIDTH = 55;
// A paragraph is 16 bytes, so these limits are 98,400 and 134,400 bytes in one free block. The KB
// figures further down are only printed and take no part in the test.
constexpr uint16_t CONFIGURE_MIN_PARAGRAPHS = 6150;
constexpr uint16_t INSTALLER_MIN_PARAGRAPHS = 8400;
constexpr int CONFIGURE_RECOMMENDED_KB = 490;
constexpr int INSTALLER_RECOMMENDED_KB = 525;

constexpr const char* HOME_VARIABLE = "TONEKIT";
constexpr const char* INSTALLER_PROBE_FILE = "\\vorna.exe";

constexpr int STATE_WELCOME = 1;
constexpr int STATE_VOLUME = 12;
constexpr int16_t DIALOG_INSTALLER = 1;

constexpr uint8_t BIOS_DISK_INT = 0x13;
constexpr uint16_t DISK_RESET_ONE = 0x0001;  // AH 00h reset, 1 in the low byte
constexpr uint16_t FIRST_HARD_DISK = 0x0080;
constexpr long REBOOT_WAIT_S = 5;
constexpr long SECONDS_PER_DAY = 86400;
// A bound far above five seconds of timer ticks, should the clock stand still.
constexpr uint32_t REBOOT_WAIT_PASSES = 5'000'000;

// Compares just the letter and the colon, ignoring case, so "c:" matches "C:\TOOLS". An empty
// string does not match a real drive, because its terminator already differs from the letter.
bool same_drive(const char* a, const char* b) {
    for (int i = 0; i < 2; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Both helpers touch only the current value of a row. The first value stays as the file gave it
// and can be written back unchanged.
int setting(int row) { return run.settings.table[row].current; }
void set_setting(int row, int value) { run.settings.table[row].current = value; }

// The settings follow what the configuration manager gives the card.
void take_device_resources() {
    int value = 0;
    get_device_io(PNP_AUDIO, 0, value, nullptr);
    set_setting(ROW_PORT1, value);
    get_device_io(PNP_AUDIO, 1, value, nullptr);
    set_setting(ROW_PORT2, value);
    // The device has one interrupt for both modes, so IRQ1 and IRQ2 receive the same number. The
    // first DMA channel likewise fills DRQ1 and DRQ2.
    get_device_irq(PNP_AUDIO, 0, value);
    set_setting(ROW_IRQ1, value);
    set_setting(ROW_IRQ2, value);
    get_device_dma(PNP_AUDIO, 0, value);
    set_setting(ROW_DRQ1, value);
    set_setting(ROW_DRQ2, value);
    get_device_dma(PNP_AUDIO, 1, value);
    // An answer of -1 means there is no second channel, and DRQ3 then repeats DRQ2. With a first
    // channel of 1 and no second, all three rows become 1.
    set_setting(ROW_DRQ3, value == -1 ? setting(ROW_DRQ2) : value);

    // Devices are assigned or released here only while PNP is still 0. startup_init sets that bit
    // later, so this call has to come before it does.
    if (setting(ROW_PNP) == 0) {
        // GAMEPORT counts the other way round from MPU401 and COMM: 0 means the port is enabled,
        // while for the other two 1 does.
        if (setting(ROW_GAMEPORT) == 0) assign_gameport();
        else release_gameport();
        if (setting(ROW_MPU401) == 1) {
            assign_mpu401();
            get_device_io(PNP_MPU401, 0, value, nullptr);
            // A port of 0x310 is given back and asked for once more. There is no loop, so the
            // second answer is kept whatever it is.
            if (value == 0x310) {
                release_mpu401();
                assign_mpu401();
                get_device_io(PNP_MPU401, 0, value, nullptr);
            }
            set_setting(ROW_PORT3, value);
            get_device_irq(PNP_MPU401, 0, value);
            set_setting(ROW_IRQ3, value);
        } else {
            release_mpu401();
        }
    }

    // The status of each device is asked again after the assignments, so the rows show what is
    // really active and not what the file wanted. A flag of 0 means active. Ports and interrupts
    // are read only for active devices; the rows of an inactive one keep their earlier numbers.
    int flag = 0;
    pnp_device_status(PNP_GAMEPORT, &flag);
    set_setting(ROW_GAMEPORT, flag == 0 ? 0 : 1);
    pnp_device_status(PNP_MPU401, &flag);
    set_setting(ROW_MPU401, flag == 0 ? 1 : 0);
    if (flag == 0) {
        get_device_io(PNP_MPU401, 0, value, nullptr);
        set_setting(ROW_PORT3, value);
        get_device_irq(PNP_MPU401, 0, value);
        set_setting(ROW_IRQ3, value);
    }
    pnp_device_status(PNP_MODEM, &flag);
    set_setting(ROW_COMM, flag == 0 ? 1 : 0);
    if (flag == 0) {
        get_device_io(PNP_MODEM, 0, value, nullptr);
        set_setting(ROW_COMM_PORT, value);
        get_device_irq(PNP_MODEM, 0, value);
        set_setting(ROW_COMM_IRQ, value);
    }
}

bool io_moved(int d, int n) {
    int proposed = 0;
    return get_device_io(d, n, proposed, nullptr) != proposed;
}

bool irq_moved(int d) {
    int proposed = 0;
    return get_device_irq(d, 0, proposed) != proposed;
}

// A resource of the modem, game port, MPU-401 or IDE interface moved.
bool other_resources_moved() {
    return io_moved(PNP_MODEM, 0) || irq_moved(PNP_MODEM) || io_moved(PNP_GAMEPORT, 0) || io_moved(PNP_MPU401, 0) ||
           irq_moved(PNP_MPU401) || io_moved(PNP_IDE_CDROM, 0) || io_moved(PNP_IDE_CDROM, 1) ||
           irq_moved(PNP_IDE_CDROM);
}

long seconds_of_day() {
    dos::date_time t = dos::get_date_time();
    return long(t.hour) * 3600 + long(t.minute) * 60 + long(t.second);
}

}  // namespace

// The installer reads DISK1 from its diskette and takes its destination from
// the list.
void start_installer() {
    for (const drive_entry& d : run.fixed_drives) {
        char name[4];
        // The drive numbers count from 1, so 3 gives "C:". The names are added in the order of
        // fixed_drives, and the search for the destination below relies on one index fitting both
        // lists.
        std::snprintf(name, sizeof name, "%c:", char(d.drive + 0x40));
        run.fixed_drive_names.emplace_back(name);
    }
    // Until the list has been read, dest_drive still holds the drive the installer was started
    // from. dos::set_drive is given a number counted from 0 here, so 'A' becomes 0; anything that
    // is not a letter leaves the current drive alone.
    int letter = std::toupper(static_cast<unsigned char>(run.dest_drive[0]));
    if (letter >= 'A' && letter <= 'Z') dos::set_drive(letter - 'A');
    // The backslash makes the change go to the root of the drive and not to its current directory.
    // source_dir was copied from dest_drive earlier, in set_run_defaults, and so does not get it.
    append_bounded(run.dest_drive, sizeof run.dest_drive, "\\");
    dos::change_dir(run.dest_drive);

    int16_t files = parse_disk_list(run.lists, run.source_dir, 1, false);
    if (files < 0) {
        if (files == DISK_LIST_NOT_FOUND) dos::printf("\nCould not find list file for DISK 1\n");
        else if (files == DISK_LIST_SYNTAX) dos::printf("\nInstaller Could not find DISK 1; please insert DISK 1 in floppy.\n\n");
        else dos::printf("\nInstaller error: Out of memory\n\n");
        dos::exit(0);
    }
    run.disk1_files = files;
    copy_bounded(run.window_title, sizeof run.window_title, run.lists.title);
    run.settings.cdrom_option = run.lists.custom.cdrom;
    run.settings.modem_option = run.lists.custom.modem;
    copy_bounded(run.home_variable, sizeof run.home_variable, run.lists.custom.set_home);
    copy_bounded(run.home_dir, sizeof run.home_dir, run.lists.custom.home);

    // The destination is the home directory's drive and folder.
    char probe[RUN_PATH_SIZE + 16];
    // A file name is added so that the last folder of the home directory is taken as a directory
    // when the path is split. A home of "C:\KIT" becomes "C:\KIT\vorna.exe", which leaves "C:" for
    // the drive and "\KIT" for the folder.
    std::snprintf(probe, sizeof probe, "%s%s", run.home_dir, INSTALLER_PROBE_FILE);
    const char* rest = probe;
    run.dest_drive[0] = '\0';
    if (probe[0] && probe[1] == ':') {
        copy_span(run.dest_drive, sizeof run.dest_drive, probe, 2);
        rest = probe + 2;
    }
    path_directory(rest, run.dest_dir, sizeof run.dest_dir);
    size_t n = std::strlen(run.dest_dir);
    // The folder is kept without a closing backslash because other code joins drive and folder
    // directly and adds its own separator. A home in the root leaves an empty folder.
    if (n > 0 && run.dest_dir[n - 1] == '\\') run.dest_dir[n - 1] = '\0';

    // An index equal to the number of names means that no fixed drive matches the destination. In
    // that case dest_free_bytes is not set here either.
    run.dest_drive_index = run.fixed_drive_names.size();
    for (size_t i = 0; i < run.fixed_drive_names.size(); ++i) {
        if (same_drive(run.fixed_drive_names[i].c_str(), run.dest_drive)) {
            run.dest_drive_index = i;
            run.dest_free_bytes = run.fixed_drives[i].free_bytes;
            break;
        }
    }
    std::snprintf(run.cfg_path, sizeof run.cfg_path, "%s\\%s.cfg", run.dest_drive, run.home_variable);
}

// Configure mode finds its home through the environment.
void start_configure() {
    copy_bounded(run.home_variable, sizeof run.home_variable, HOME_VARIABLE);
    const char* home = dos::getenv(run.home_variable);
    if (!home) {
        dos::printf("\nSound Card Initialization Error!\n");
        dos::printf("\nYour SET %s environment variable is not defined. \n", run.home_variable);
        dos::printf("Please verify that the above variable is defined in your AUTOEXEC.BAT file.\n\n");
        dos::exit(0);
    }
    copy_bounded(run.home_dir, sizeof run.home_dir, home);
    std::snprintf(run.cfg_path, sizeof run.cfg_path, "%s\\%s.cfg", run.home_dir, run.home_variable);
    // The CD-ROM database and INSTALL.DAT are later looked for in source_dir, so outside the
    // installer both come from the home directory.
    copy_bounded(run.source_dir, sizeof run.source_dir, run.home_dir);
}

void check_memory(uint16_t needed_paragraphs, int recommended_kb) {
    // Only the largest single block counts; smaller free blocks are not added to it.
    if (largest_free_block() >= needed_paragraphs) return;
    // The buffer holds exactly one box line and its terminator. The text comes to 55 characters
    // only with a three-digit figure such as 490 or 525; a shorter or longer one would shift the
    // border.
    char recommended[MEMORY_BOX_WIDTH + 1];
    std::snprintf(recommended, sizeof recommended, "  have the recommended %d KBytes of conventional      ",
                  recommended_kb);
    const char* const lines[] = {
        "  Warning! This program has detected that you do not   ",
        recommended,
        "  memory available to run this program. Please remove  ",
        "  any memory resident programs that reside in your     ",
        "  system and run this program again. Consult your      ",
        "  operating system manual for details on increasing    ",
        "  the conventional memory in your system.              ",
    };
    print_warning_box(lines, int(std::size(lines)), MEMORY_BOX_WIDTH);
    dos::exit(1);
}

// The GUI kit reads its display choice from the environment when it starts.
void set_video_defaults() {
    // A variable that is already set wins, so users can choose another display. This has to happen
    // before the screens start, since the kit looks at the variables only then.
    if (!dos::getenv("FG_DISPLAY")) dos::putenv("FG_DISPLAY=FG_VGA12");
    if (!dos::getenv("MGDMGR")) dos::putenv("MGDMGR=_VRES16COLOR");
}

void decide_installer_mode(int argc, char** argv) {
    // Besides the mode, this sets the drive that set_run_defaults and start_installer build on, so
    // it has to be the first start-up step.
    run.installer_mode = uint8_t(find_install_source(argc, argv, run.source));
    copy_bounded(run.dest_drive, sizeof run.dest_drive, run.source.drive);
}

void set_run_defaults() {
    // The settings defaults have to be in place before the file is parsed, so that anything the
    // file does not mention still has a value. start_installer also needs the fixed drives listed
    // here.
    copy_bounded(run.source_dir, sizeof run.source_dir, run.dest_drive);
    copy_bounded(run.dest_dir, sizeof run.dest_dir, "\\KEX16");
    copy_bounded(run.windows_dir, sizeof run.windows_dir, "C:\\WINDOWS");
    init_settings_defaults(run.settings);
    run.fixed_drives = list_fixed_drives();
}

void read_audio_cfg() {
    // The path is handed over with its buffer size, as a writable buffer, and 0 is the only result
    // that lets the program go on.
    if (parse_audio_cfg(run.settings, run.cfg_path, sizeof run.cfg_path) == 0) return;
    dos::printf("\nInitialization Error!\n");
    dos::printf("The Audio Configuration file %s.cfg could not be found at the\n", run.home_variable);
    if (run.installer_mode == 1) dos::printf("installation disk. \n");
    else dos::printf("following location:  %s ", run.home_dir);
    dos::exit(1);
}

void load_cdrom_types() {
    int16_t loaded = load_cdrom_database(run.cdrom, run.source_dir, run.cdrom_labels);
    if (loaded == CDROM_DB_NO_MEMORY) {
        dos::printf("\nError! Not enough memory to run program.\n");
        dos::exit(1);
    }
    if (loaded == CDROM_DB_NOT_FOUND) {
        dos::printf("\nInitialization Error!\n");
        dos::printf("The CDROM Configuration file CDROM.CFG could not be found \n");
        dos::printf("at the following location:  %s ", run.home_dir);
        dos::exit(1);
    }
    // The id decides in startup_init whether the IDE interface is released, and later selects the
    // drive type in load_cdrom_interface.
    run.current_cdrom_id = get_current_cdrom_id(run.cdrom);
}

void load_install_pages() {
    if (index_install_dat(run.pages, run.source_dir) == -1) {
        dos::printf("\n\tINSTALL.DAT not found. Program Aborted.\n");
        dos::exit(1);
    }
    allocate_line_buffers();
}

int update_dosstart_for_run() {
    char program_dir[RUN_PATH_SIZE + DRIVE_TEXT_SIZE];
    std::snprintf(program_dir, sizeof program_dir, "%s%s", run.dest_drive, run.dest_dir);
    // A null pointer stands for a run outside the installer, where the program is already in its
    // home directory. The installer passes drive and folder joined, such as "C:" and "\KIT" as
    // "C:\KIT".
    return update_dosstart_bat(run.installer_mode == 1 ? program_dir : nullptr);
}

// Two answers tell: 1600h says nothing (00h or 80h) outside enhanced mode, and
// only 80h from 4680h rules out the other modes.
bool windows_running() {
    dos::regs r;
    r.ax = WINDOWS_ENHANCED_CHECK;
    dos::int86(MULTIPLEX_INT, r);
    if (r.al() != 0x00 && r.al() != NO_WINDOWS_ANSWER) return true;
    // The registers are cleared because the first call has left its answer in them. When nothing
    // handles these calls AX comes back unchanged, so AL reads 00h after 1600h and 80h after
    // 4680h, and both are taken as no Windows.
    r = dos::regs{};
    r.ax = WINDOWS_OTHER_CHECK;
    dos::int86(MULTIPLEX_INT, r);
    return r.al() != NO_WINDOWS_ANSWER;
}

void print_warning_box(const char* const* lines, int count, int width) {
    std::string box = "\n\n";
    std::string rule(size_t(width), BOX_HORIZONTAL);
    box += std::string(BOX_INDENT) + BOX_TOP_LEFT + rule + BOX_TOP_RIGHT + "\n";
    for (int i = 0; i < count; ++i) box += std::string(BOX_INDENT) + BOX_VERTICAL + lines[i] + BOX_VERTICAL + "\n";
    box += std::string(BOX_INDENT) + BOX_BOTTOM_LEFT + rule + BOX_BOTTOM_RIGHT + "\n\n\n";
    // The finished box goes through "%s" so that a percent sign in a line is printed and not read
    // as a format.
    dos::printf("%s", box.c_str());
}

int startup_init(int argc, char** argv) {
    // Everything below depends on the mode: the directories, the place of the configuration file,
    // the wording of errors and the memory limit.
    decide_installer_mode(argc, argv);

    int status = pnp_device_status(PNP_AUDIO, nullptr);
    if (status == 3) {
        dos::printf("\n\tError! Sound Card is not installed. Program aborted.\n\n");
        dos::exit(1);
    }
    if (status == -1) {
        dos::printf("\n\tError! Plug & Play System Configuration Manger not detected. \n\tAUDPREP1 aborted.\n\n");
        dos::exit(1);
    }

    set_run_defaults();
    if (run.installer_mode == 1) start_installer();
    else start_configure();
    read_audio_cfg();

    int control_base = 0, fm_base = 0, codec_base = 0;
    run.pnp_start_result = int16_t(pnp_startup(run.installer_mode, run.settings, control_base, fm_base, codec_base));
    // The base addresses are valid for the card defaults only after these two results. An unusable
    // audio device ends the installer, but configure mode carries on without the defaults.
    if (run.pnp_start_result == PNP_START_UNCHANGED || run.pnp_start_result == PNP_START_CHANGED) {
        init_card_defaults(uint16_t(control_base), uint16_t(fm_base), uint16_t(codec_base));
    } else if (run.pnp_start_result == PNP_START_AUDIO_UNUSABLE && run.installer_mode == 1) {
        dos::printf("\n\tError! Unable to enable Sound Card's AUDIO device, there may be a \n");
        dos::printf("\tresource conflict with another device on your system. Please run\n");
        dos::printf("\tyour system PNP resource manager to resolve the conflict before\n");
        dos::printf("\tretrying the installation.\n");
        dos::exit(1);
    }

    // This has to follow both the parsing and the Plug and Play start, since the resources really
    // in force must replace the current values read from the file.
    take_device_resources();

    load_cdrom_types();
    // The id 0 means that no CD-ROM type is chosen, so the IDE interface is given up. The test
    // needs load_cdrom_types before it and the PNP bit below still unset.
    if (setting(ROW_PNP) == 0 && run.current_cdrom_id == 0) release_ide_cdrom();

    run.resources_changed = other_resources_moved() ? 1 : 0;
    // Resources are placed by the program at most once, at the first start
    // after the file asked for it.
    set_setting(ROW_PNP, setting(ROW_PNP) | 1);
    // The installer already has its title from the disk list, so the headline of the file is used
    // only outside it.
    if (run.installer_mode == 0) copy_bounded(run.window_title, sizeof run.window_title, run.settings.headline);

    load_install_pages();

    // The installer does not interpret the command line and always goes to the screens.
    int mode = RUN_SCREENS;
    if (run.installer_mode == 0)
        mode = command_line_mode(argv, argc, run.pnp_start_result, run.resources_changed) & 0xFF;
    if (mode == RUN_VOLUME) run.volume_mode = 1;
    // A run that only initialises the card shows no screens, so it leaves before the memory check
    // and the display variables. finish_run then does the remaining work on the card.
    if (mode == RUN_CARD_INITIALISED) return RUN_CARD_INITIALISED;

    if (run.installer_mode == 0) {
        // The card is programmed at once only when its resources are unchanged. After a change the
        // settings are merely stored for it, and finish_run skips its card steps too.
        if (run.pnp_start_result == PNP_START_UNCHANGED) {
            apply_settings_to_card();
            set_mixer_from_settings();
        } else if (run.pnp_start_result == PNP_START_CHANGED) {
            store_settings_for_card();
        }
    }
    if (run.installer_mode == 1) check_memory(INSTALLER_MIN_PARAGRAPHS, INSTALLER_RECOMMENDED_KB);
    else check_memory(CONFIGURE_MIN_PARAGRAPHS, CONFIGURE_RECOMMENDED_KB);
    set_video_defaults();
    return mode;
}

void cdrom_choices_from_chip(uint16_t port, uint16_t irq, uint16_t dma, uint16_t& port_choice, uint16_t& irq_choice,
                             uint16_t& dma_choice) {
    // The choices follow the order of the screen lists, not that of the numbers: 0x340 comes first
    // as 0. Port 0x330 with IRQ 10 and DMA 3 gives the choices 2, 1 and 3.
    switch (port) {
    case 0x320: port_choice = 1; break;
    case 0x330: port_choice = 2; break;
    case 0x340: port_choice = 0; break;
    case 0x360: port_choice = 3; break;
    default: break;
    }
    switch (irq) {
    case 0: irq_choice = 0; break;
    case 5: irq_choice = 2; break;
    case 7: irq_choice = 3; break;
    case 9: irq_choice = 4; break;
    case 10: irq_choice = 1; break;
    case 11: irq_choice = 5; break;
    default: break;
    }
    switch (dma) {
    case 0: dma_choice = 1; break;
    case 1: dma_choice = 2; break;
    case 3: dma_choice = 3; break;
    // Channel 4 stands for no DMA and becomes choice 0, because channel 0 is a real one and needs
    // a choice of its own.
    case 4: dma_choice = 0; break;
    default: break;
    }
}

void load_cdrom_interface() {
    run.cdrom_kind = select_cdrom_type(run.cdrom, run.current_cdrom_id);
    uint8_t kind = 0;
    uint16_t port = 0, irq = 0, dma = 0;
    get_cdrom_interface(kind, port, irq, dma);
    if (run.cdrom_kind == KIND_NONE || run.cdrom_kind == KIND_IDE) {
        // Choice 4 lies outside the 0 to 3 that the chip's ports map to, so it marks a drive
        // without a port of this interface. The values read from the chip are not used in this
        // branch.
        run.cdrom_port_choice = 4;
        run.cdrom_irq_choice = 0;
        run.cdrom_dma_choice = 0;
        bool ide = run.cdrom_kind == KIND_IDE;
        copy_bounded(run.cdrom_port_text, sizeof run.cdrom_port_text, ide ? "170/IDE" : "N/A   ");
        copy_bounded(run.cdrom_irq_text, sizeof run.cdrom_irq_text, ide ? "15/IDE" : "Disabled");
        copy_bounded(run.cdrom_dma_text, sizeof run.cdrom_dma_text, "Disabled");
    } else {
        // The texts of these choices are the CD-ROM screens' to build.
        cdrom_choices_from_chip(port, irq, dma, run.cdrom_port_choice, run.cdrom_irq_choice, run.cdrom_dma_choice);
    }
    run.cdrom_texts_ready = 1;
}

// The pointer stays null until a module with the screens sets it, which lets this code link
// without them.
void (*screen_loop)(int first_state) = nullptr;

int run_screens_then(int first_state, int (*finish)()) {
    // Without screens the finishing steps are skipped as well, so the card and DOSSTART.BAT are
    // left as they are and the exit code is 1.
    if (!screen_loop) {
        dos::printf("The set-up screens (state %d) are not available in this build.\n", first_state);
        return 1;
    }
    screen_loop(first_state);
    return finish();
}

int run_screens(int first_state) { return run_screens_then(first_state, finish_run); }

void wait_for_key() {
    if (dos::getch() == 0) dos::getch();
}

void reboot_system() {
    dos::regs r;
    r.ax = DISK_RESET_ONE;
    r.dx = FIRST_HARD_DISK;
    dos::int86(BIOS_DISK_INT, r);
    dos::printf("Rebooting System, please wait");
    long start = seconds_of_day();
    long shown = 0;
    for (uint32_t pass = 0; pass < REBOOT_WAIT_PASSES; ++pass) {
        // Adding a day before the remainder keeps the count right across midnight. From 86398 to 1
        // the result is 3 seconds, not a large negative number.
        long elapsed = (seconds_of_day() - start + SECONDS_PER_DAY) % SECONDS_PER_DAY;
        // A dot appears when the count of seconds grows, so a jump of two seconds prints one dot.
        if (elapsed > shown) {
            dos::printf(".");
            shown = elapsed;
        }
        if (elapsed >= REBOOT_WAIT_S) break;
        dos::idle();
    }
    restart_machine();
}

// After the screens, or at once after the command-line initialisation.
int finish_run() {
    if (run.pnp_start_result == PNP_START_UNCHANGED) {
        finish_card_setup();
        update_dosstart_for_run();
    }
    if (run.chosen_sb_irq == 9 || run.chosen_sb_irq == 11) {
        dos::printf("\nYour current Sound Blaster IRQ setting is %d. This setting is not\n", run.chosen_sb_irq);
        dos::printf("supported by most DOS games. To run DOS games, please use ICU \n");
        dos::printf("to set Sound Blaster irq to 5, 7, or 10.\n\n");
        dos::printf("Hit any key to continue.\n");
        wait_for_key();
    }
    // The hand-off comes before the restart because the restart does not return. When the hand-off
    // takes over the program, the restart below is not reached.
    if (run.handoff_pending) hand_off_pnp_update(run.home_dir);
    if (run.reboot_pending) reboot_system();
    return 0;
}

void reset_program_state() {
    // Whole objects are replaced and not single fields, so a value left from an earlier run in the
    // same process cannot reach this one. It has to be the first step, since all later ones write
    // to this state.
    reset_run_state();
    reset_pnp_client();
    chip = chip_state{};
    card_opts = card_options{};
    card = card_settings{};
}

bool refuse_windows_session() {
    if (!windows_running()) return false;
    print_warning_box(WINDOWS_BOX, int(std::size(WINDOWS_BOX)), WINDOWS_BOX_WIDTH);
    return true;
}

int audprep1_main(int argc, char** argv) {
    reset_program_state();
    if (refuse_windows_session()) return 1;
    int mode = startup_init(argc, argv);
    if (mode == RUN_CARD_INITIALISED) return finish_run();
    // Choosing the first state also prepares it, by setting the dialog type or loading the CD-ROM
    // values, so it must be done before the screens run.
    return run_screens(first_screen_state());
}

int first_screen_state() {
    // Volume mode is tested first, so the volume control opens without the CD-ROM interface being
    // read from the chip.
    if (run.volume_mode) return STATE_VOLUME;
    if (run.installer_mode) {
        run.dialog_type = DIALOG_INSTALLER;
    } else {
        load_cdrom_interface();
    }
    return STATE_WELCOME;
}

}  // namespace setup
