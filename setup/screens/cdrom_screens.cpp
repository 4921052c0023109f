// The CD-ROM set-up screens and the MSCDEX search.
#include "setup/screens/cdrom_screens.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/dosrt/dos.h"
#include "platform/realmode/ide_channels.h"
#include "setup/cdrom_db.h"
#include "setup/dos_files.h"
#include "setup/file_ops.h"
#include "setup/option_list.h"
#include "setup/pnp_client.h"
#include "setup/run_state.h"
#include "setup/screens/mode_selection.h"
#include "setup/screens/screen_parts.h"
#include "setup/strutil.h"

namespace setup {

// State that outlives one screen: the chosen type, the highlighted rows, the DOS version and the
// found MSCDEX paths pass from one CD-ROM screen to the next through it. Only reset_cdrom_screens
// puts the whole of it back.
cdrom_screen_state cdrom_setup;

// The text and value tables run in parallel, so one choice number must mean the same row in both.
// Choice 2 for the port, for example, is "330" and 0x330. Code below also uses rows by number (0,
// 1 and 4), so reordering a table means changing those too.
const char* const CDROM_PORT_TEXTS[CDROM_PORT_CHOICES] = {"340", "320", "330", "360", "N/A"};
const char* const CDROM_IRQ_TEXTS[CDROM_IRQ_CHOICES] = {"Disabled", "10", "5", "7", "9", "11"};
const char* const CDROM_DMA_TEXTS[CDROM_DMA_CHOICES] = {"Disabled", "0", "1", "3"};
// The last row, "N/A", still carries a real port, 0x340, so storing that choice never hands an
// invalid port on.
const uint16_t CDROM_PORT_VALUES[CDROM_PORT_CHOICES] = {0x340, 0x320, 0x330, 0x360, 0x340};
// -1 is the value for "Disabled" here and in the DMA table.
const int16_t CDROM_IRQ_VALUES[CDROM_IRQ_CHOICES] = {-1, 10, 5, 7, 9, 11};
const int16_t CDROM_DMA_VALUES[CDROM_DMA_CHOICES] = {-1, 0, 1, 3};

namespace {

constexpr int DOS_PATH_SIZE = 261;
constexpr uint8_t LIST_OPTION_SCROLL = 0x10;
constexpr int CHOICE_ITEM_WIDTH = 75, CHOICE_ITEM_HEIGHT = 14;

// How cdrom_type_ok reads assign_ide_cdrom's result. IDE_RETRY earns one release and a second
// attempt, not a loop.
enum ide_assign_result : int { IDE_REFUSED = 0, IDE_ASSIGNED = 1, IDE_RETRY = 2 };

// Everything the CD-ROM screen on show built; freed when it ends.
struct choice_list {
    // Assigning an empty choice_list replaces the members in this order, so the list goes before
    // the labels and the pointer array it was given.
    std::unique_ptr<option_list> list;
    std::vector<std::unique_ptr<gui::label>> items;
    std::vector<gui::object*> array;
};

struct cdrom_objects {
    parts::owned_objects objects;
    gui::scroll_list* list = nullptr;   // drive types or MSCDEX paths
    // Points into `objects`, which owns the label, so it must be nulled whenever `objects` is
    // cleared.
    gui::label* shown = nullptr;        // the list's current item, beside it
    choice_list port, irq, dma;
} built;

// Strips the focusable bit and the focus mark: 0xC1 becomes position 1, the same as 0x81.
int position_of(const gui::object& o) { return o.id & ID_POSITION_MASK; }

// Changes only the texts to show. The values go separately through set_cdrom_resources, so a
// caller that changes one has to see to the other.
void set_texts(const char* port, const char* irq, const char* dma) {
    copy_bounded(run.cdrom_port_text, sizeof run.cdrom_port_text, port);
    copy_bounded(run.cdrom_irq_text, sizeof run.cdrom_irq_text, irq);
    copy_bounded(run.cdrom_dma_text, sizeof run.cdrom_dma_text, dma);
}

// These are row numbers in the tables above, not ports or channels: (4, 0, 0) means "N/A",
// "Disabled", "Disabled".
void set_choices(uint16_t port, uint16_t irq, uint16_t dma) {
    run.cdrom_port_choice = port;
    run.cdrom_irq_choice = irq;
    run.cdrom_dma_choice = dma;
}

// The first blank-separated word of a drive type's label ("None" or the maker).
std::string first_word_of_label(uint16_t id) {
    // Type 0 reads as "None" even when no labels are loaded; any other id past the end gives an
    // empty word.
    if (id >= run.cdrom_labels.size()) return id == 0 ? "None" : "";
    const std::string& label = run.cdrom_labels[id];
    size_t start = label.find_first_not_of(' ');
    if (start == std::string::npos) return "";
    // For "  ABC drive" the start is 2 and the next blank is at 5, so three characters are taken.
    // With no later blank, find gives npos and substr cuts the huge count down to the rest of the
    // label.
    return label.substr(start, label.find(' ', start) - start);
}

// Also called by reset_cdrom_screens, when there may be nothing built. The framework's parts go in
// the reverse of the order the screens make them: column, box, frame.
void free_built() {
    built.objects.clear();
    built.port = {};
    built.irq = {};
    built.dma = {};
    // Clears the plain pointers `list` and `shown` as well, which would otherwise point at freed
    // controls until the next screen is built.
    built = cdrom_objects{};
    free_text_column();
    free_screen_box();
    free_screen_frame();
}

// The CD-ROM screens' common start: the key handler and the page in its frame.
void begin_screen(screen_context& c, int page, int left, int bottom, int right, int top) {
    c.window->notify = message_box_keys;
    // Registered before any notice can open, because the OK of a BOX_CDROM_NOTICE closes the
    // screen through this pointer.
    screens.close_cdrom_screen = close_cdrom_screen;
    parts::show_page_frame(c, page, left, bottom, right, top, 1);
}

int finish_screen(screen_context& c, int focus_count, int first) {
    // The handlers use the built controls for as long as the modal loop runs, so freeing has to
    // wait until it has returned. `first` is the position that starts with the focus.
    int result = parts::run_screen(c, focus_count, first);
    free_built();
    return result;
}

// An INSTALL.DAT page in a CD-ROM notice box, whose OK closes the screen.
void page_notice(gui::window& w, int page) {
    // The caller must set screens.screen_state first: the box's OK only posts the close event, and
    // the screen loop then goes by the state it finds.
    char title[PAGE_TITLE_SIZE] = {};
    int lines = parts::load_page(page, title, sizeof title);
    show_message_box(w, title, run.line_buffers.data(), lines, BOX_CDROM_NOTICE);
}

// `l` keeps ownership of the list and its labels, and the window only gets a reference, so `l`
// must last as long as the window shows them. `current` is the row to start on.
void build_choice_list(choice_list& l, gui::window& w, gui::rect area, const char* const* texts, int count,
                       uint16_t current, uint16_t id, gui::handler h) {
    for (int i = 0; i < count; ++i) {
        auto item = std::make_unique<gui::label>(gui::point{}, texts[i]);
        // The corners are inclusive, hence the -1: from x0 = 0, a width of 75 ends at x1 = 74.
        item->area.x1 = int16_t(item->area.x0 + CHOICE_ITEM_WIDTH - 1);
        item->area.y1 = int16_t(item->area.y0 + CHOICE_ITEM_HEIGHT - 1);
        l.items.push_back(std::move(item));
    }
    // The pointer array is completed before its data() is handed over, since a later push_back
    // could move its storage.
    for (auto& item : l.items) l.array.push_back(item.get());
    l.list = option_list_create(area, 0x21, draw_option_item, 16, count, "");
    l.list->set_items(l.array.data());
    l.list->id = id;
    l.list->on_event = h;
    // A choice outside the table leaves the list's own starting row. `current` and `chosen` are
    // set together, so the highlighted row and the chosen one agree.
    if (current < count) {
        l.list->set_current(current);
        l.list->chosen = current;
    }
    w.insert(*l.list);
}

// Needs a list already built with a valid current row. Dropping the focusable bit turns id 0x83
// into 0x03, which keeps the position number but takes the list out of keyboard focus. The caller
// must lower its focus count to match.
void disable_choice_list(choice_list& l) {
    l.list->state &= uint8_t(~gui::STATE_ENABLED);
    l.list->id &= ID_POSITION_MASK;
    set_item_enabled_look(*l.array[size_t(l.list->current)], 0);
}

// A list's choice, and the focus frame kept on it when it has the keys.
int list_chosen(const gui::event& e, gui::object& control, uint16_t& choice) {
    // The row goes into `choice` at once, before any OK. The result is 0 whether or not the event
    // was of use.
    if (e.cls != gui::EV_CONTROL || e.code != gui::CODE_CHOOSE) return 0;
    auto& list = static_cast<gui::item_list&>(control);
    choice = uint16_t(list.current);
    // The frame is drawn only when the list already has the keys, so a choice made elsewhere does
    // not pull the frame over to it.
    if (list.owner && list.owner->key_target == &list)
        draw_focus_frame(*list.owner, list.id & ID_POSITION_MASK, true, false);
    return 0;
}

// What a scrolling list shows beside it: its current item's text.
void show_current(const gui::scroll_list& list) {
    // The list is put in the window before its label exists, so a paint can come while `shown` is
    // still null. An empty list or a negative row also leaves the label alone.
    if (!built.shown || list.current < 0 || list.current >= int(list.texts.size())) return;
    parts::replace_label_text(*built.shown, list.texts[size_t(list.current)].c_str());
}

// Keeps three things in step with the list: the focus, the label beside it and `highlighted`,
// which the OK handler reads later.
int scroll_list_changed(const gui::event& e, gui::object& control, uint16_t& highlighted) {
    if (e.cls != gui::EV_CONTROL) return 0;
    if (e.code != gui::CODE_PAINT && e.code != gui::CODE_LIST_CHANGED && e.code != gui::CODE_LIST_SCROLLED) return 0;
    auto& list = static_cast<gui::scroll_list&>(control);
    // A paint refreshes the label but must not move the focus, or simply drawing the screen would
    // take it away from OK.
    if (e.code != gui::CODE_PAINT) set_focus_item(position_of(list));
    show_current(list);
    // With no current row, the negative index becomes 0 and not a huge unsigned number.
    highlighted = uint16_t(std::max(list.current, 0));
    return 0;
}

// The key handler moves the list itself before it reports the change, and
// its report carries no index: only the mouse's reports select.
class keyed_scroll_list : public gui::scroll_list {
public:
    using gui::scroll_list::scroll_list;
    int handle_event(const gui::event& e) override {
        // Only this one report is diverted, and only while the key handler is passing a key on.
        // Every other event takes the scroll list's normal path.
        if (screens.key_busy && e.cls == gui::EV_CONTROL && e.code == gui::CODE_LIST_CHANGED)
            return gui::object::handle_event(e);
        return gui::scroll_list::handle_event(e);
    }
};

gui::scroll_list& add_scroll_list(gui::window& w, gui::rect area, gui::rect bar, const std::vector<std::string>& texts,
                                  int current, uint16_t id, gui::handler h) {
    // built.objects owns the list, so the returned reference ends with free_built.
    auto& list = built.objects.add(w, std::make_unique<keyed_scroll_list>(area, bar, 0x24, texts));
    list.options |= LIST_OPTION_SCROLL;
    // The handler is installed only after this, so the starting selection does not go through it.
    // The screens therefore set their highlighted field themselves.
    list.select(current);
    list.id = id;
    list.on_event = h;
    built.list = &list;
    return list;
}

}  // namespace

// Reads run.current_cdrom_id once, on the first call. Later changes to that field are not seen
// until reset_cdrom_screens.
uint16_t cdrom_type_id() {
    if (!cdrom_setup.type_id_loaded) {
        cdrom_setup.cdrom_type_id = run.current_cdrom_id;
        cdrom_setup.type_id_loaded = true;
    }
    return cdrom_setup.cdrom_type_id;
}

void reset_cdrom_screens() {
    // Controls go first, then the state they were built from. Clearing the state also lets the
    // next run load the type id and search for MSCDEX afresh.
    free_built();
    cdrom_setup = cdrom_screen_state{};
}

void add_cdrom_screens(screen_table& table) {
    table[STATE_CDROM_TYPE] = cdrom_type_screen;
    table[STATE_CDROM_DEFAULT] = cdrom_defaults_screen;
    table[STATE_CDROM_CUSTOM] = cdrom_custom_screen;
    table[STATE_MSCDEX_LIST] = mscdex_list_screen;
    table[STATE_CDROM_MESSAGE] = cdrom_message_screen;
}

// Posts the close without touching screen_state, unlike leave_screen, so the next state must
// already be set.
void close_cdrom_screen(screen_context& c) { post_close(*c.window); }

// ---- choices -------------------------------------------------------------------------------------
void set_cdrom_defaults(bool store) {
    // These two kinds run without an interrupt: row 0, "Disabled", -1. Others get row 1, "10", 10.
    // Choices, texts and values all have to tell the same story here.
    const bool no_irq = run.cdrom_kind == KIND_SONY || run.cdrom_kind == KIND_PANASONIC;
    set_choices(0, no_irq ? 0 : 1, 0);
    set_texts("340", no_irq ? "Disabled" : "10", "Disabled");
    // With `store` false the drive's own settings stay as they were, so the custom screen can show
    // the defaults and leave storing them to its OK.
    if (store) set_cdrom_resources(run.cdrom, 0x340, no_irq ? -1 : 10, -1);
}

void apply_cdrom_choices(int texts_only) {
    // A choice outside the tables (from a value start-up could not place) is taken as the first.
    const int port = run.cdrom_port_choice < CDROM_PORT_CHOICES ? run.cdrom_port_choice : 0;
    const int irq = run.cdrom_irq_choice < CDROM_IRQ_CHOICES ? run.cdrom_irq_choice : 0;
    const int dma = run.cdrom_dma_choice < CDROM_DMA_CHOICES ? run.cdrom_dma_choice : 0;
    // Choices 2, 1, 0 give the texts "330", "10", "Disabled" and, when stored, 0x330, 10 and -1.
    set_texts(CDROM_PORT_TEXTS[port], CDROM_IRQ_TEXTS[irq], CDROM_DMA_TEXTS[dma]);
    // Only the low byte counts: 1 sets the texts alone, any other value stores the resources too.
    if ((texts_only & 0xFF) != 1)
        set_cdrom_resources(run.cdrom, CDROM_PORT_VALUES[port], CDROM_IRQ_VALUES[irq], CDROM_DMA_VALUES[dma]);
}

// True for 5.x and for 6.0 to 6.20; false for 6.22, for 7 and for anything before 5.
bool dos_takes_kit_mscdex(int major, int minor) { return major == 5 || (major == 6 && minor <= 20); }

// `r` is the number of MSCDEX copies found, or -1 when no search was needed. -1 and 1 go to the
// defaults, 2 or more to the list, and 0 depends on the DOS version.
int cdrom_next_state(int r, bool dos_takes_kit_copy, uint16_t kind) {
    int next;
    if (r != 0) next = r <= 1 ? STATE_CDROM_DEFAULT : STATE_MSCDEX_LIST;
    else next = dos_takes_kit_copy ? STATE_CDROM_DEFAULT : STATE_CDROM_MESSAGE;
    // IDE drives have no settings to choose, so they skip the defaults. The list and message
    // states are kept, and those screens make the same IDE check when they close. With r = 3 an
    // IDE drive still gets the list; with r = 1 it goes to mode selection.
    if (kind == KIND_IDE && next == STATE_CDROM_DEFAULT) next = STATE_MODE_SELECTION;
    return next;
}

// ---- MSCDEX search ---------------------------------------------------------------------------------
void search_tree(const char* name, const char* directory, int drive, std::vector<std::string>& found) {
    // Walks the tree depth first by really changing directory, so each call must put back the
    // directory it started in before it returns.
    char remembered[DOS_PATH_SIZE] = "\\";
    if (dos::get_cwd(drive, remembered, sizeof remembered) != 0) copy_bounded(remembered, sizeof remembered, "\\");
    // Nothing has changed yet when this fails, so there is nothing to restore.
    if (dos::change_dir(directory) != 0) return;

    dos::ffblk f;
    // Attribute 0 matches ordinary files only. One match is enough, because a name without
    // wildcards can occur just once in a directory.
    if (dos::find_first(name, 0, f) == 0) {
        char path[DOS_PATH_SIZE];
        // The name is resolved against the current directory, so this has to happen before going
        // any deeper.
        if (dos::full_path(f.name, path, sizeof path) == 0) found.emplace_back(path);
    }
    // FA_DIREC adds directories to the ordinary files and does not exclude the files, hence the
    // attribute check on each entry.
    for (int at = dos::find_first("*.*", dos::FA_DIREC, f); at == 0; at = dos::find_next(f)) {
        uint8_t attributes = 0;
        if (dos::get_attributes(f.name, attributes) != 0 || !(attributes & dos::FA_DIREC)) continue;
        // Without this skip, "." would enter the same directory again and ".." would climb back
        // up, and the recursion would not end.
        if (std::strcmp(f.name, ".") == 0 || std::strcmp(f.name, "..") == 0) continue;
        // `f` is local to each call, so the inner search does not disturb this one. The names are
        // relative, so the loop also relies on the inner call returning to this directory.
        search_tree(name, f.name, drive, found);
    }
    char back[DOS_PATH_SIZE + 1];
    // Adds the leading backslash where it is missing: "DOS" becomes "\DOS", an empty root path
    // becomes "\", and "\DOS" stays as it is. The extra byte in `back` is for this.
    std::snprintf(back, sizeof back, "%s%s", remembered[0] == '\\' ? "" : "\\", remembered);
    dos::change_dir(back);
}

// Replaces whatever `out` held. Paths come in the order of run.fixed_drives, and removable drives
// are passed over.
int search_all_drives(const char* name, int rows, std::vector<std::string>& out) {
    const int current = dos::get_drive();
    out.clear();
    for (int row = 0; row < rows && row < int(run.fixed_drives.size()); ++row) {
        const drive_entry& d = run.fixed_drives[size_t(row)];
        if (d.removable) continue;
        // Table entries count from 1 and set_drive from 0, so drive 3 (C:) is selected as 2.
        dos::set_drive(d.drive - 1);
        char remembered[DOS_PATH_SIZE] = "\\";
        // Drive 0 means the current drive, which was selected just above. DOS keeps a directory
        // for each drive, and the search can only restore the root it starts from, so the user's
        // own directory is saved here.
        if (dos::get_cwd(0, remembered, sizeof remembered) != 0) copy_bounded(remembered, sizeof remembered, "\\");
        if (dos::change_dir("\\") != 0) continue;
        search_tree(name, "\\", d.drive, out);
        char back[DOS_PATH_SIZE + 1];
        std::snprintf(back, sizeof back, "%s%s", remembered[0] == '\\' ? "" : "\\", remembered);
        dos::change_dir(back);
    }
    // Reached after skipped drives too, so the program's current drive comes back whatever
    // happened in the loop.
    dos::set_drive(current);
    return int(out.size());
}

int find_mscdex_files() {
    std::vector<std::string>& found = cdrom_setup.mscdex_found_paths;
    const int count = search_all_drives("MSCDEX.EXE", int(run.fixed_drives.size()), found);
    // A single copy needs no question: it becomes the selection and the list is emptied. Callers
    // must therefore go by the returned count, not the list's size. With several, the paths stay
    // for the MSCDEX list screen; with none, the selection is left alone.
    if (count == 1) {
        copy_bounded(run.mscdex_selection, sizeof run.mscdex_selection, found[0].c_str());
        found.clear();
    }
    return count;
}

// ---- drive type (state 5) -----------------------------------------------------------------------
int cdrom_type_screen(screen_context& c) {
    gui::window& w = *c.window;
    begin_screen(c, 5, 200, 0, 200, 180);
    // Must run before OK can be pressed, since cdrom_type_ok picks the next state by this version.
    get_dos_version(cdrom_setup.major_dos_version, cdrom_setup.minor_dos_version);
    create_screen_box(c, w, "Select your CD-ROM drive type", 200, 180, 200, -10);

    const uint16_t id = cdrom_type_id();
    // Matches the row the list starts on, so pressing OK straight away counts as no change.
    cdrom_setup.highlighted_drive_type = id;
    built.objects.add(w, std::make_unique<gui::panel>(parts::centred(20, 180, -80, -60), gui::PANEL_RAISED));
    add_scroll_list(w, parts::centred(-180, -20, -160, -60), parts::centred(-18, 2, -160, -60), run.cdrom_labels, id,
                    ID_FOCUSABLE + 0, cdrom_list_changed);
    parts::add_label(built.objects, w, parts::centred_point(-170, -60), "CD-ROM Drive List:");
    parts::add_label(built.objects, w, parts::centred_point(30, -60), "Your CD Drive:");
    built.shown = &parts::add_label(built.objects, w, parts::centred_point(24, -77),
                                    id < run.cdrom_labels.size() ? run.cdrom_labels[id].c_str() : "");
    parts::add_button(built.objects, w, parts::centred(20, 120, -130, -110), "~O~K", ID_FOCUSABLE + 1, cdrom_type_ok);
    // Focus starts at position 1, the OK button, not on the list.
    return finish_screen(c, 2, 1);
}

int cdrom_list_changed(const gui::event& e, gui::object& control) {
    return scroll_list_changed(e, control, cdrom_setup.highlighted_drive_type);
}

int cdrom_type_ok(const gui::event& e, gui::object& control) {
    if (!parts::is_click(e) || !control.owner) return 0;
    gui::window& w = *control.owner;
    screen_context* c = screens.screen;
    set_focus_item(position_of(control));
    // Called only for its effect: it makes sure the stored id is loaded before the comparison
    // below.
    cdrom_type_id();
    if (cdrom_setup.highlighted_drive_type != cdrom_setup.cdrom_type_id) {
        // A different drive makes the old custom choices meaningless; with this cleared, the
        // custom screen starts from the new kind's defaults.
        run.cdrom_texts_ready = 0;
        cdrom_setup.cdrom_type_id = cdrom_setup.highlighted_drive_type;
    }
    run.cdrom_kind = select_cdrom_type(run.cdrom, cdrom_setup.cdrom_type_id);

    // No drive: the port shows "N/A" (row 4) while 0x340 is stored, and both the MSCDEX search and
    // the settings screens are skipped.
    if (cdrom_setup.cdrom_type_id == 0) {
        set_choices(4, 0, 0);
        set_texts("N/A", "Disabled", "Disabled");
        set_cdrom_resources(run.cdrom, 0x340, -1, -1);
        run.no_mscdex_line = 1;
        leave_screen(w, STATE_MODE_SELECTION);
        return 1;
    }
    run.no_mscdex_line = 0;
    // Without a configuration manager the IDE interface needs no assignment.
    if (run.cdrom_kind == KIND_IDE && run.settings.edition != EDITION_NON_PNP) {
        int got = assign_ide_cdrom();
        if (got == IDE_RETRY) {
            release_ide_cdrom();
            // The second attempt has to succeed outright; another IDE_RETRY counts as refused.
            got = assign_ide_cdrom() == IDE_ASSIGNED ? IDE_ASSIGNED : IDE_REFUSED;
        }
        if (got == IDE_REFUSED) {
            // A refusal falls back to the "no drive" settings. The id is cleared as well, so the
            // type screen starts on row 0 if it is shown again.
            cdrom_setup.cdrom_type_id = 0;
            run.cdrom_kind = select_cdrom_type(run.cdrom, 0);
            release_ide_cdrom();
            set_choices(4, 0, 0);
            set_texts("N/A", "N/A", "N/A");
            set_cdrom_resources(run.cdrom, 0x340, -1, -1);
            run.no_mscdex_line = 1;
            // Set directly, without leave_screen, because posting the close now would end the
            // screen before the notice has been read. The notice's OK does the closing.
            screens.screen_state = STATE_MODE_SELECTION;
            page_notice(w, 31);
            return 1;
        }
    }

    bool page23 = false;
    int r;
    const cdrom_drive_type* type = get_selected_cdrom(run.cdrom);
    // A driver template of "NONE" needs neither an MSCDEX line nor a search; the user is told so
    // by a page before the screen closes.
    if (type && std::strcmp(type->driver_template, "NONE") == 0) {
        run.no_mscdex_line = 1;
        r = -1;
        page23 = true;
    } else if (cdrom_setup.mscdex_search_done) {
        r = -1;
    } else {
        cdrom_setup.mscdex_search_done = 1;
        // Only a result of exactly 1 counts as a line already present; the slow disk search is
        // then left out.
        run.user_mscdex_found = uint8_t(fix_mscdex_line("c:\\autoexec.bat", false) == 1);
        if (run.user_mscdex_found) {
            r = -1;
        } else {
            // The panel belongs to this block and goes when the search is over; the labels belong
            // to built.objects and stay until the screen ends.
            auto searching = std::make_unique<gui::panel>(parts::centred(-220, 220, -40, 30), gui::PANEL_RAISED);
            w.insert(*searching);
            const gui::text_style notice_style{gui::COLOUR_YELLOW, gui::COLOUR_YELLOW, 1, 0};
            parts::add_label(built.objects, w, parts::centred_point(-180, 0),
                             "Searching for MSCDEX.EXE(s) on your system.").style = notice_style;
            parts::add_label(built.objects, w, parts::centred_point(-180, -20), "Please wait...").style = notice_style;
            // The search runs inside this click handler, so the modal loop cannot paint until it
            // is done. Without a redraw here the message would not show in time.
            redraw_control(w);
            r = find_mscdex_files();
        }
    }

    int next = cdrom_next_state(r, dos_takes_kit_mscdex(cdrom_setup.major_dos_version, cdrom_setup.minor_dos_version),
                                run.cdrom_kind);
    // No copy on any drive, so the kit's own mscdex.62 is to serve as mscdex.exe in the home
    // directory, unless the message screen comes next.
    if (r == 0) {
        char path[RUN_PATH_SIZE + 16];
        std::snprintf(path, sizeof path, "%s\\mscdex.exe", run.home_dir);
        // A DOS rename fails when the target name exists, so an old file has to go first.
        dos::delete_file(path);
        copy_bounded(run.mscdex_selection, sizeof run.mscdex_selection, path);
        // Tests the next state and not the DOS version; an IDE drive bound for mode selection
        // still gets the renamed copy.
        if (next == STATE_CDROM_MESSAGE) {
            copy_bounded(run.mscdex_selection, sizeof run.mscdex_selection, "1");
        } else {
            char kit_copy[RUN_PATH_SIZE + 16];
            std::snprintf(kit_copy, sizeof kit_copy, "%s\\mscdex.62", run.home_dir);
            dos::rename_file(kit_copy, path);
        }
    }
    // Comes after the no-drive and refused cases have returned. The texts are fixed and not taken
    // from the tables; apply_cdrom_choices with row 4 would turn them into "N/A" and 0x340.
    if (run.cdrom_kind == KIND_IDE) {
        set_choices(4, 0, 0);
        set_texts("170/IDE", "15/IDE", "Disabled");
        set_cdrom_resources(run.cdrom, pc::CARD_CDROM_COMMAND_PORT, -1, -1);
    }
    // Has to come before either way of closing, as both only post the event.
    screens.screen_state = int16_t(next);
    if (page23) page_notice(w, 23);
    else if (c) close_cdrom_screen(*c);
    else post_close(w);
    return 1;
}

// ---- default settings (state 6) -------------------------------------------------------------------
int cdrom_defaults_screen(screen_context& c) {
    gui::window& w = *c.window;
    begin_screen(c, 6, 200, 0, 200, 180);
    create_screen_box(c, w, "Accept DEFAULT settings or CUSTOMIZE settings", 200, 180, 200, -10);
    built.objects.add(w, std::make_unique<gui::panel>(parts::centred(-180, 80, -160, -80), gui::PANEL_RAISED));
    parts::add_button(built.objects, w, parts::centred(90, 190, -110, -90), "~O~K", ID_FOCUSABLE + 0, defaults_button);
    parts::add_button(built.objects, w, parts::centred(90, 190, -150, -130), "~C~USTOMIZE", ID_FOCUSABLE + 1,
                      defaults_button);
    std::string caption = "Default settings for " + first_word_of_label(cdrom_type_id()) + ":";
    parts::add_label(built.objects, w, parts::centred_point(-178, -77), caption.c_str());
    // The text column repeats what set_cdrom_defaults stores, so a change to the defaults must be
    // made in both places.
    const bool no_irq = run.cdrom_kind == KIND_SONY || run.cdrom_kind == KIND_PANASONIC;
    const char* const column[] = {"   I/O address:       340",
                                  no_irq ? "   Interrupt:         Disabled" : "   Interrupt:         10",
                                  "   DMA channel:       Disabled"};
    const gui::point at = parts::centred_point(-180, -110);
    create_text_column(at.x, at.y, 3, column, w);
    return finish_screen(c, 2, 0);
}

int defaults_button(const gui::event& e, gui::object& control) {
    if (!parts::is_click(e) || !control.owner) return 0;
    set_focus_item(position_of(control));
    switch (position_of(control)) {
    case 0:
        // Stores the defaults at once. CUSTOMIZE stores nothing and leaves the starting choices to
        // the custom screen.
        set_cdrom_defaults(true);
        leave_screen(*control.owner, STATE_MODE_SELECTION);
        break;
    case 1: leave_screen(*control.owner, STATE_CDROM_CUSTOM); break;
    default: break;
    }
    return 1;
}

// ---- custom settings (state 7) ----------------------------------------------------------------------
int cdrom_custom_screen(screen_context& c) {
    gui::window& w = *c.window;
    begin_screen(c, 7, 200, -40, 200, 180);
    create_screen_box(c, w, "Configure your CD-ROM", 200, 160, 200, 10);
    const uint16_t kind = run.cdrom_kind;
    const bool no_irq = kind == KIND_SONY || kind == KIND_PANASONIC;
    // Done only on the first visit after a change of drive, so coming back keeps the user's
    // choices. It must precede the lists, which take their starting rows from these fields.
    if (!run.cdrom_texts_ready) {
        run.cdrom_texts_ready = 1;
        set_choices(0, no_irq ? 0 : 1, 0);
    }
    built.objects.add(w, std::make_unique<gui::panel>(parts::centred(-180, 100, -140, -60), gui::PANEL_RAISED));
    parts::add_button(built.objects, w, parts::centred(110, 190, -90, -70), "~O~K", ID_FOCUSABLE + 0, custom_button);
    parts::add_button(built.objects, w, parts::centred(110, 190, -130, -110), "~D~EFAULTS", ID_FOCUSABLE + 1,
                      custom_button);
    std::string caption = "The settings for your " + first_word_of_label(cdrom_type_id()) + ":";
    parts::add_label(built.objects, w, parts::centred_point(-178, -57), caption.c_str());
    build_choice_list(built.port, w, parts::centred(-30, 85, -90, -74), CDROM_PORT_TEXTS, CDROM_PORT_CHOICES,
                      run.cdrom_port_choice, ID_FOCUSABLE + 2, port_list_changed);
    build_choice_list(built.irq, w, parts::centred(-30, 85, -110, -94), CDROM_IRQ_TEXTS, CDROM_IRQ_CHOICES,
                      run.cdrom_irq_choice, ID_FOCUSABLE + 3, irq_list_changed);
    // Its own position, so that all three lists take turns when none is greyed.
    build_choice_list(built.dma, w, parts::centred(-30, 85, -130, -114), CDROM_DMA_TEXTS, CDROM_DMA_CHOICES,
                      run.cdrom_dma_choice, ID_FOCUSABLE + 4, dma_list_changed);
    const char* const column[] = {" I/O port address:", " Interrupt:       ", " DMA channel:     "};
    const gui::point at = parts::centred_point(-180, -90);
    create_text_column(at.x, at.y, 3, column, w);

    // Two buttons and three lists hold positions 0 to 4. The lists that can be greyed come last,
    // so the remaining positions stay unbroken: 0 to 2 without interrupt and DMA, 0 to 3 without
    // DMA alone.
    int focus_count = 5;
    if (no_irq) {
        disable_choice_list(built.irq);
        disable_choice_list(built.dma);
        focus_count = 3;
    } else if (kind == KIND_MITSUMI) {
        disable_choice_list(built.dma);
        focus_count = 4;
    }
    return finish_screen(c, focus_count, 0);
}

int custom_button(const gui::event& e, gui::object& control) {
    if (!parts::is_click(e) || !control.owner) return 0;
    set_focus_item(position_of(control));
    if (position_of(control) == 0) {
        // The lists have been writing their rows into run all along; this turns them into texts
        // and stored values.
        apply_cdrom_choices(0);
        leave_screen(*control.owner, STATE_MODE_SELECTION);
    } else if (position_of(control) == 1) {
        // Shows the defaults without storing them in the drive's settings; OK does that.
        set_cdrom_defaults(false);
        const uint16_t choices[] = {run.cdrom_port_choice, run.cdrom_irq_choice, run.cdrom_dma_choice};
        choice_list* lists[] = {&built.port, &built.irq, &built.dma};
        for (int i = 0; i < 3; ++i) {
            if (!lists[i]->list) continue;
            // Changing the fields in run does not move the lists, so each is set by hand and
            // redrawn. Greyed lists are included.
            lists[i]->list->set_current(choices[i]);
            lists[i]->list->chosen = choices[i];
            redraw_control(*lists[i]->list);
        }
    }
    return 1;
}

// Each of these three handlers ties its list to one field of run, where the custom screen finds
// the row again on its next visit.
int port_list_changed(const gui::event& e, gui::object& control) {
    return list_chosen(e, control, run.cdrom_port_choice);
}
int irq_list_changed(const gui::event& e, gui::object& control) { return list_chosen(e, control, run.cdrom_irq_choice); }
int dma_list_changed(const gui::event& e, gui::object& control) { return list_chosen(e, control, run.cdrom_dma_choice); }

// ---- MSCDEX list (state 13) ---------------------------------------------------------------------------
int mscdex_list_screen(screen_context& c) {
    gui::window& w = *c.window;
    begin_screen(c, 13, 220, -15, 220, 200);
    create_screen_box(c, w, "MSCDEX List", 220, 200, 220, -5);
    // Must agree with the row 0 passed to the list below, as OK picks the path by this number.
    cdrom_setup.highlighted_mscdex = 0;
    add_scroll_list(w, parts::centred(-200, 80, -180, -100), parts::centred(82, 102, -180, -100),
                    cdrom_setup.mscdex_found_paths, 0, ID_FOCUSABLE + 0, mscdex_list_changed);
    built.objects.add(w, std::make_unique<gui::panel>(parts::centred(-200, 102, -78, -55), gui::PANEL_RAISED));
    parts::add_label(built.objects, w, parts::centred_point(-190, -100), "MSCDEX File List:");
    parts::add_label(built.objects, w, parts::centred_point(-190, -55), "Your Selection:");
    built.shown = &parts::add_label(
        built.objects, w, parts::centred_point(-195, -74),
        cdrom_setup.mscdex_found_paths.empty() ? "" : cdrom_setup.mscdex_found_paths[0].c_str());
    parts::add_button(built.objects, w, parts::centred(122, 200, -160, -140), "~O~K", ID_FOCUSABLE + 1,
                      mscdex_list_ok);
    return finish_screen(c, 2, 1);
}

int mscdex_list_changed(const gui::event& e, gui::object& control) {
    return scroll_list_changed(e, control, cdrom_setup.highlighted_mscdex);
}

int mscdex_list_ok(const gui::event& e, gui::object& control) {
    if (!parts::is_click(e) || !control.owner) return 0;
    set_focus_item(position_of(control));
    std::vector<std::string>& paths = cdrom_setup.mscdex_found_paths;
    // If the row is past the end, as with an empty list, the earlier selection stays.
    if (cdrom_setup.highlighted_mscdex < paths.size())
        copy_bounded(run.mscdex_selection, sizeof run.mscdex_selection,
                     paths[cdrom_setup.highlighted_mscdex].c_str());
    // Only after the copy above, which reads from this vector.
    paths.clear();
    // IDE drives go past the defaults here as well, in line with cdrom_next_state.
    leave_screen(*control.owner, run.cdrom_kind == KIND_IDE ? STATE_MODE_SELECTION : STATE_CDROM_DEFAULT);
    return 1;
}

// ---- CD-ROM message (state 14) -------------------------------------------------------------------------
int cdrom_message_screen(screen_context& c) {
    gui::window& w = *c.window;
    begin_screen(c, 14, 210, 140, 210, 140);
    parts::add_button(built.objects, w, parts::centred(-50, 50, -120, -90), "~O~K", ID_FOCUSABLE + 0,
                      cdrom_message_ok);
    return finish_screen(c, 1, 0);
}

int cdrom_message_ok(const gui::event& e, gui::object& control) {
    if (!parts::is_click(e) || !control.owner) return 0;
    // A click from any other position is taken but does nothing.
    if (position_of(control) != 0) return 1;
    leave_screen(*control.owner, run.cdrom_kind == KIND_IDE ? STATE_MODE_SELECTION : STATE_CDROM_DEFAULT);
    return 1;
}

}  // namespace setup
