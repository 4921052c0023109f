/*
 * Parses cdrom.cfg into a list of drive types, keeps track of the chosen one and writes that
 * choice back. Loading runs the lines through a small state machine: "#" opens a record of key
 * lines, and "$" opens the trailer that holds CURRENT_ID. Identifiers are 1-based positions in the
 * type list, so 0 means none and lookups index with id - 1. Saving writes the identifier picked
 * through select_cdrom_type, not the one read from the file, and copies the other lines as they
 * stand.
 */
#include "setup/cdrom_db.h"

#include <cstdio>
#include <cstring>

#include "platform/dosrt/dos.h"
#include "platform/doslib/safe_write.h"
#include "setup/strutil.h"

namespace setup {

namespace {

enum class reader_state { BETWEEN, IN_RECORD, TRAILER };

// A record ends by count, not by a closing mark: after this many key lines the reader expects "#"
// or "$" again.
constexpr int KEY_LINES = 4;

void cfg_paths(const char* dir, const char* name, char* out, size_t size) {
    if (dir[0] == '\0')
        copy_bounded(out, size, name);
    else
        std::snprintf(out, size, "%s\\%s", dir, name);
}

// The text after the first "=", or empty.
const char* value_after_eq(const char* line) {
    const char* eq = std::strchr(line, '=');
    return eq ? eq + 1 : "";
}

// Works on a copy, because save_cdrom_current_id must write the lines that do not match back
// unchanged.
bool is_current_id_line(const char* raw) {
    char line[CDROM_LINE_SIZE];
    copy_bounded(line, sizeof line, raw);
    strip_blanks(line);
    return starts_with(line, "CURRENT_I");
}

// Both "PANASONIC" and "PANAS" are found through "PANA"; a value that matches no entry gives
// KIND_NONE, which read_key_line refuses.
uint16_t kind_of(const char* value) {
    struct name_kind {
        const char* name;
        uint16_t kind;
    };
    static constexpr name_kind KINDS[] = {
        {"SONY", KIND_SONY}, {"PANAS", KIND_PANASONIC}, {"MITSU", KIND_MITSUMI}, {"IDE", KIND_IDE}};
    // Four characters decide, so "IDE" must be the whole value.
    for (const name_kind& k : KINDS)
        if (std::strncmp(value, k.name, 4) == 0) return k.kind;
    return KIND_NONE;
}

// The value runs from the first "=" to a second one, if there is one. A value "DRV.SYS /A:1" is
// kept whole as the template, while driver_file becomes "drv.sys".
bool read_device(cdrom_drive_type& t, char* line) {
    squeeze_blanks(line, "= \t");
    const char* value = value_after_eq(line);
    const char* second = std::strchr(value, '=');
    char text[CDROM_LINE_SIZE];
    copy_span(text, sizeof text, value, second ? size_t(second - value) : std::strlen(value));
    trim_blanks(text);
    copy_bounded(t.driver_template, sizeof t.driver_template, text);
    const char* blank = std::strchr(text, ' ');
    copy_span(t.driver_file, sizeof t.driver_file, text, blank ? size_t(blank - text) : std::strlen(text));
    lower_case(t.driver_file);
    return true;
}

// Keys are told apart by their first four characters and may come in a different order. False, for
// an unknown key or an unknown kind, makes the loader return CDROM_DB_SYNTAX.
bool read_key_line(cdrom_drive_type& t, char* line) {
    char* name = starts_with(line, "MANU") ? t.maker : starts_with(line, "MODE") ? t.model : nullptr;
    if (name) {
        strip_blanks(line);
        copy_bounded(name, CDROM_NAME_SIZE, value_after_eq(line));
        return true;
    }
    if (starts_with(line, "Zelt")) {
        strip_blanks(line);
        t.kind = kind_of(value_after_eq(line));
        return t.kind != KIND_NONE;
    }
    if (starts_with(line, "DEVI")) return read_device(t, line);
    return false;
}

}  // namespace

void build_cdrom_labels(const cdrom_database& db, std::vector<std::string>& labels) {
    if (db.types.empty()) return;
    labels.clear();
    // With "None" at index 0, the index of a label equals the id of its type.
    labels.emplace_back("None");
    for (const cdrom_drive_type& t : db.types) labels.push_back(std::string(t.maker) + "  " + t.model);
}

void free_cdrom_database(cdrom_database& db, std::vector<std::string>* labels) {
    // Tested before the types are cleared, since the test reads them; a database that is already
    // empty leaves the labels alone.
    if (!db.types.empty() && labels) labels->clear();
    db.types.clear();
}

int16_t load_cdrom_database(cdrom_database& db, const char* dir, std::vector<std::string>& labels) {
    char path[CDROM_LINE_SIZE];
    cfg_paths(dir, "cdrom.cfg", path, sizeof path);
    dos::FILE* f = dos::fopen(path, "r");
    if (!f) return CDROM_DB_NOT_FOUND;
    // The old contents go only once the file is open; a missing file returns above without
    // touching db.
    db.types.clear();
    db.current_id = 0;
    reader_state state = reader_state::BETWEEN;
    int keys = 0;
    bool ok = true;
    char line[CDROM_LINE_SIZE];
    while (ok && dos::fgets(line, sizeof line, f)) {
        trim_blanks(line);
        // Skipped before the state is looked at, so blank and comment lines do not count towards
        // the key lines of a record.
        if (line[0] == '\0' || line[0] == ';') continue;
        if (char* comment = std::strchr(line, ';')) {
            *comment = '\0';
            trim_blanks(line);
        }
        switch (state) {
        case reader_state::BETWEEN:
            if (line[0] == '#') {
                state = reader_state::IN_RECORD;
                keys = 0;
            } else if (line[0] == '$') {
                state = reader_state::TRAILER;
            } else {
                ok = false;
            }
            break;
        // No state follows the trailer: after "$" only CURRENT_ID lines are accepted.
        case reader_state::TRAILER:
            strip_blanks(line);
            if (starts_with(line, "CURRENT_I"))
                db.current_id = uint16_t(parse_decimal(value_after_eq(line)));
            else
                ok = false;
            break;
        case reader_state::IN_RECORD:
            if (keys == 0) {
                db.types.emplace_back();
                // The size already includes the new record, so the first one gets id 1.
                db.types.back().id = uint16_t(db.types.size());
            }
            ok = read_key_line(db.types.back(), line);
            if (++keys == KEY_LINES) state = reader_state::BETWEEN;
            break;
        }
    }
    dos::fclose(f);
    // A file that stops inside a record returns 0, apart from the syntax code, and the half-read
    // record is dropped with the rest.
    if (!ok || state == reader_state::IN_RECORD) {
        db.types.clear();
        db.current_id = 0;
        return ok ? 0 : CDROM_DB_SYNTAX;
    }
    build_cdrom_labels(db, labels);
    // The extra one counts "None": three types return 4.
    return int16_t(db.types.size() + 1);
}

int save_cdrom_current_id(const cdrom_database& db, const char* dir) {
    char path[CDROM_LINE_SIZE], temp[safe_write::PATH_SIZE];
    cfg_paths(dir, "cdrom.cfg", path, sizeof path);
    dos::FILE* in = dos::fopen(path, "r");
    if (!in) return -1;
    // The new file is made under a name no file has: nothing of the user's is emptied.
    dos::FILE* out = safe_write::open_working_file(path, temp, "w");
    if (!out) {
        dos::fclose(in);
        return -1;
    }
    const cdrom_drive_type* selected = get_selected_cdrom(db);
    char id_line[32];
    std::snprintf(id_line, sizeof id_line, "CURRENT_ID = %d\n", selected ? int(selected->id) : 0);
    bool ok = true;
    char line[CDROM_LINE_SIZE];
    while (ok && dos::fgets(line, sizeof line, in))
        ok = dos::fputs(is_current_id_line(line) ? id_line : line, out) >= 0;
    // fgets ends the loop on a read error just as it does at the end of the file; without this
    // test a shortened copy would replace cdrom.cfg.
    ok = ok && dos::ferror(in) == 0;
    dos::fclose(in);
    // Closing writes out what is still buffered, so a full disk may show only here.
    if (dos::fclose(out) != 0) ok = false;
    if (!ok) {
        dos::delete_file(temp);
        return -1;
    }
    return safe_write::replace_file(path, temp);
}

uint16_t select_cdrom_type(cdrom_database& db, uint16_t id) {
    db.selected_id = id >= 1 && id <= db.types.size() ? id : 0;
    const cdrom_drive_type* t = get_selected_cdrom(db);
    return t ? t->kind : uint16_t(KIND_NONE);
}

void set_cdrom_resources(cdrom_database& db, uint16_t port, int16_t irq, int16_t dma) {
    db.port = port;
    db.irq = irq;
    db.dma = dma;
}

void get_cdrom_resources(const cdrom_database& db, uint16_t& port, int16_t& irq, int16_t& dma) {
    port = db.port;
    irq = db.irq;
    dma = db.dma;
}

const cdrom_drive_type* get_selected_cdrom(const cdrom_database& db) {
    // Loading and freeing leave selected_id as it was, so it can lie beyond the present list and
    // is checked on each lookup.
    if (db.selected_id == 0 || db.selected_id > db.types.size()) return nullptr;
    return &db.types[db.selected_id - 1];
}

const cdrom_drive_type* find_current_cdrom(const cdrom_database& db) {
    // current_id is taken from the file without a range check, so an identifier beyond the list
    // counts as none here.
    if (db.current_id == 0 || db.current_id > db.types.size()) return nullptr;
    return &db.types[db.current_id - 1];
}

uint16_t get_current_cdrom_id(const cdrom_database& db) { return db.current_id; }

}  // namespace setup
